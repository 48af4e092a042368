// CanvasMisionUI: the mission banner on the object named "CanvasMision". It starts hidden; the game flow
// controller shows it when play is about to begin. Its direct child "Mision" carries the mission text.
#pragma once

#include <string>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"

class CanvasMisionUI : public hl::Component {
public:
    hl::Ref<GameControll> _gameControll;  // the controller on "GameController", fetched every frame
    hl::ObjectRef _game;                  // not used by the banner
    std::string misionText;               // the mission text of the level's type

    // Sets the active flag of every direct child.
    void DesactivarUI(bool state);

    void on_start() override;
};
