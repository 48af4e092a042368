// ClockUI: the level clock and the pause button. While the game flow controller is Running its direct
// children "Clock" (a Text showing strMin ":" strSec, such as 02:07) and "Pause" (the pause button) show;
// in every other state both are hidden.
#pragma once

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"

class ClockUI : public hl::Component {
public:
    hl::ObjectRef _game;  // the object named "GameController", found when the scene starts

    void on_start() override;
    void on_update() override;
};
