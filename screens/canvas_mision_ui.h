// CanvasMisionUI: the mission banner on the object named "CanvasMision". It starts hidden; the game flow
// controller shows it when play is about to begin, and a button bound in the scene hides it again. Its
// direct child "Mision" carries a Text showing the goal of the level's type.
#pragma once

#include <string>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"

namespace hl {
class GameObject;
}

// The goal of a level of type `type`, as the banner and the pause screen state it; null for a value
// outside the level types.
const char* mision_text_for(GameControll::LevelType type);
// Shows `text` on the Text of the direct child "Mision" of `screen` (skipped when there is none).
void show_mision_text(hl::GameObject& screen, const std::string& text);

class CanvasMisionUI : public hl::Component {
public:
    hl::Ref<GameControll> _gameControll;  // the controller on "GameController", fetched every frame
    hl::ObjectRef _game;                  // not used by the banner
    std::string misionText;               // the mission text of the level's type; "" until one is known

    // Chooses the mission text from the controller's level type and shows it on "Mision".
    void EvaluaMision();
    // Sets the active flag of every direct child; shown, its first button takes the keyboard's focus.
    void DesactivarUI(bool state);

    void on_start() override;
    void on_update() override;
};
