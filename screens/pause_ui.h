// PauseUI: the pause screen, a panel whose direct children make up the screen. The Escape key (in every
// state but the title) or a pause button bound to EvaluarPausa toggles it: showing it pauses the game,
// hiding it resumes play. Whether it shows is read from its first child's own active flag. Its direct
// child "Mision" repeats the mission text of the level's type. It is the only component besides the
// game flow controller that writes the controller's estado.
#pragma once

#include <string>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"

class PauseUI : public hl::Component {
public:
    hl::Ref<GameControll> _gameControll;  // the controller on _game, taken when the scene starts
    hl::ObjectRef _game;                  // the object named "GameController"
    std::string misionText;               // the mission text of the level's type; "" until one is known

    // Chooses the mission text from the controller's level type and shows it on "Mision".
    void EvaluaMision();
    // Sets the active flag of every direct child.
    void DesactivarUI(bool state);
    // Showing: hides the screen and resumes (Running). Hidden: shows it with the cursor and pauses (Pause).
    void EvaluarPausa();

    void on_start() override;
    void on_update() override;
};
