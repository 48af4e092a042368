// ZDYscript: the start-up component of a level scene. When its object wakes it tells the host "进入游戏"
// once per run of the program (the flag survives scene reloads), then sets the screen to 1920 x 1080,
// full screen, every time.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class ZDYscript : public hl::Component {
public:
    // Process-wide: true until the first ZDYscript of the run has woken.
    static bool isA;
    // Starts a new "run of the program" (tests only).
    static void reset_for_tests() { isA = true; }

    void on_wake() override;
};
