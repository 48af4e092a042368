// MainUI: the title and menu screen on the canvas object named "CanvasMainUI".
//
// The title shows the logo ("MainLogo": a clip-animation intro, then the prompt "Press"); a click, a touch,
// Space or Return opens the menu, which offers the level buttons already unlocked (saved "Finish0" ..
// "Finish2") and "ControlButton". Pressing a level button twice in a row asks the game flow controller to
// get that level ready; it then hides the canvas's children and shows the mission banner. A back request
// (setExit) closes the menu, or quits the program when made on the title. Once play runs, the canvas
// switches itself off until the scene is reloaded.
//
// Scene contract: direct children named "Boton" followed by their own child position are the level
// buttons; "ControlButton" is a direct child; "MainLogo" carries a ClipAnimation (its intro) and an
// Animator with the states "SubirMT" (menu opens) and "BajarMT" (menu closes); "Press" is active when the
// scene starts.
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
    bool controllClick = false;            // the control-scheme panel is open; clicks do not open the menu

    // Counts a press of level button `boton` (0..3) and clears the others; out of range clears all.
    void BotonClickPreRunning(int boton);
    // Asks to go back: the menu closes, or on the title the program quits (in the next frame).
    void setExit();
    void ToogleConfig();
    void ExitGame();
    // Sets the active flag of every direct child of the canvas.
    void DesactivarUI(bool state);
    // false: hides the level buttons and "ControlButton"; true: shows the unlocked level buttons and
    // "ControlButton". Other children are left alone.
    void DesactivarBotonesUI(bool state);
    // Opens the menu: the logo moves up, the prompt hides and the unlocked buttons show.
    void MainMenuTransition();

    void on_start() override;
    void on_update() override;

private:
    void update_title();
    // A click, touch, Space or Return released in this frame, whose press began on the screen showing
    // now: a press held while the screen appeared (Return on the menu's back button, the press that
    // reloaded the scene) is let go of without effect.
    bool open_requested();
    void watch_presses();   // notes the presses that began in this frame
    void forget_presses();  // a screen appeared: presses begun before it count for nothing
    void close_menu();
    void play_logo_state(const char* state);

    GameControll::GameState estado = GameControll::GameState::Start;  // the controller's estado, per frame
    hl::ObjectRef press;                                              // the prompt object "Press"
    // Per opening input (mouse buttons 0 and 1, Space, Return): pressed since the screen appeared.
    bool pressed_here_[4] = {false, false, false, false};
};
