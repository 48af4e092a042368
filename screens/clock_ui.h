// ClockUI: the level clock and the pause button. While the game flow controller is Running its direct
// children "Clock" (a Text showing strMin ":" strSec, such as 02:07) and "Pause" (the pause button) show;
// in every other state both are hidden.
//
// Beside the clock, a level with a time limit (Race, Mision) shows that limit on the optional child
// "Limite" ("限时 00:45"); the clock and the limit turn amber in the last kWarnSeconds before it and red
// once the limit has passed. The clock's own text is never changed by that.
#pragma once

#include <string>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"

class ClockUI : public hl::Component {
public:
    hl::ObjectRef _game;  // the object named "GameController", found when the scene starts

    static constexpr int kWarnSeconds = 10;

    // The limit of the level, in seconds, or 0 for a level without one.
    static int limit_of(const GameControll& game);
    // "限时 " followed by the limit as MM:SS.
    static std::string limit_text(int seconds);

    void on_start() override;
    void on_update() override;

private:
    void show_limit(const GameControll& game, hl::GameObject* clock, bool running);
};
