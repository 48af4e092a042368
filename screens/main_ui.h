// MainUI: the title and menu screen on the canvas object named "CanvasMainUI".
//
// The title shows the logo and a prompt; a click or key opens the menu, which offers the level buttons
// already unlocked (saved "Finish0".."Finish2"). Pressing a level button twice in a row asks the game flow
// controller to get that level ready. Direct children of the canvas named "Boton" followed by their own
// child position are the level buttons; "ControlButton" opens the control-scheme choice.
#pragma once

#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/reflect.h"
#include "game_flow/game_controll.h"

class MainUI : public hl::Component {
public:
    bool preexit = true;                   // the title shows and the menu is closed
    bool exit = false;                     // a back request is pending for the next frame
    std::vector<int> botones{0, 0, 0, 0};  // consecutive presses of each level button
    int botonpulsado = 0;                  // number of the level button pressed last
    bool controllClick = false;            // the control-scheme panel is open

    // Counts a press of level button `boton` (0..3) and clears the others; out of range clears all.
    void BotonClickPreRunning(int boton);
    void setExit();
    void ToogleConfig();
    void ExitGame();
    // Sets the active flag of every direct child of the canvas.
    void DesactivarUI(bool state);
    // false: hides the level buttons and "ControlButton"; true: shows the unlocked level buttons and
    // "ControlButton". Other children are left alone.
    void DesactivarBotonesUI(bool state);
    // Opens the menu: hides the prompt and shows the unlocked buttons.
    void MainMenuTransition();

    void on_start() override;

private:
    GameControll::GameState estado = GameControll::GameState::Start;  // the controller's estado, per frame
    hl::ObjectRef press;                                              // the prompt object "Press"
};
