// EndUI: the end-of-level screen. It stays hidden while a level is played. In the first frame in which
// the game flow controller is Ended it tells the host ("GameEnd"), chooses the verdict, writes the level's
// figures into the panel of the level's type, and shows itself with that panel and the pointer cursor;
// the Next button shows only for a passed level. It never changes the game state, and it fills itself
// once per loading of the scene (leaving the level reloads the scene and brings a fresh screen).
//
// Direct children, found by name: "Message" (Text, the verdict), "BotonNext" (the Next button), and the
// panels "Race" (Texts "TiempoAct", "Citizens", "Record", "Score"), "Riot" ("Repelidos", "KO", "Asalto",
// "Total") and "Mision" ("Repelidos", "KO", "Time", "Record"). Every other child (background, title,
// other buttons) shows and hides with the screen.
#pragma once

#include <string>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"

class EndUI : public hl::Component {
public:
    hl::Ref<GameControll> _gameControll;  // the controller on _game, fetched again every frame
    hl::ObjectRef _game;                  // the object named "GameController", found when the scene starts
    std::string misionText;               // the verdict chosen by EvaluaMessage; "" until then
    std::vector<bool> botonNivel;         // level-button flags of the scene content; not read here
    bool isshu = false;                   // the screen has been filled and shown
    bool isying = false;                  // not used

    // Sets the active flag of every direct child, in child order.
    void DesactivarUI(bool state);
    // Shows the cursor; sets the panel of the level's type and every undistinguished child to `state`,
    // leaving the other panels and "BotonNext" as they are.
    void ActivarUI(bool state);
    // Chooses the verdict of the finished level, decides the Next button and fills the figures.
    void EvaluaMessage();

    void on_start() override;
    void on_update() override;

private:
    void evaluate_race(GameControll& game, hl::GameObject* next);
    void evaluate_riot(GameControll& game, hl::GameObject* next);
    void evaluate_mision(GameControll& game, hl::GameObject* next);
};
