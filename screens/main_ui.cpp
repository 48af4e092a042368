/*
 * Runs the title and the menu as one screen with two states: preexit is true on the title and
 * false once the menu is open. Each frame copies the controller's estado; in Start it notes
 * presses, opens the menu on a matching release, then serves a pending back request. Button
 * operations mostly set flags and counters that a later frame or another component reads, so their
 * effect is not immediate.
 */
#include "screens/main_ui.h"

#include <iterator>
#include <string>

#include "engine_api/animation.h"
#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/scene.h"
#include "game_flow/saved_data.h"

namespace {
// The inputs whose release opens the menu: mouse buttons 0 and 1 (a touch is button 0), Space, Return.
constexpr int kMouseInputs = 2;
constexpr int kOpeningKeys[] = {hl::key::Space, hl::key::Return};

bool is_level_button(const hl::GameObject& child, size_t position) {
    return child.name() == "Boton" + std::to_string(position);
}
}  // namespace

void MainUI::on_start() {
    DesactivarBotonesUI(false);
    // The handle is kept because MainMenuTransition hides the prompt and update_title shows it
    // again later.
    press = scene().find("Press");
}

void MainUI::on_update() {
    hl::GameObject* game = scene().find("GameController");
    GameControll* controller = game ? game->get_component<GameControll>() : nullptr;
    // Without a controller estado keeps its last value, at first Start, so the title still works.
    if (controller) estado = controller->estado;

    if (estado == GameControll::GameState::Start) update_title();
    if (estado == GameControll::GameState::Running && object().name() == "CanvasMainUI")
        object().set_active(false);
    if (estado == GameControll::GameState::Pause) engine().app().set_cursor_visible(true);
}

void MainUI::update_title() {
    // The prompt comes (back) once the logo's intro has played.
    if (preexit)
        if (hl::GameObject* logo = scene().find("MainLogo"))
            if (auto* intro = logo->get_component<hl::ClipAnimation>(); intro && !intro->active_and_enabled())
                if (hl::GameObject* p = press.get()) p->set_active(true);

    // Presses are noted before releases are tested, so a press and release reported in the same
    // frame still count as a click.
    watch_presses();
    // The control-scheme panel is a screen of its own: what is pressed there stays there.
    if (controllClick) forget_presses();
    // open_requested stands first so that it runs, and uses up the release, even when exit or the
    // control panel then blocks the opening.
    if (open_requested() && !exit && !controllClick) MainMenuTransition();

    // One request makes one step back: close_menu clears exit and sets preexit, so quitting from
    // the menu takes a second request.
    if (exit) {
        if (preexit)
            ExitGame();
        else
            close_menu();
    }
}

void MainUI::watch_presses() {
    const hl::Input& in = engine().input();
    for (int b = 0; b < kMouseInputs; ++b)
        if (in.mouse_button_down(b)) pressed_here_[b] = true;
    // Keys follow the mouse buttons in pressed_here_: Space uses slot 2 and Return slot 3. Another
    // opening input needs a larger array.
    for (size_t k = 0; k < std::size(kOpeningKeys); ++k)
        if (in.key_down(kOpeningKeys[k])) pressed_here_[kMouseInputs + k] = true;
}

void MainUI::forget_presses() {
    for (bool& p : pressed_here_) p = false;
}

// Scans every input instead of returning at the first hit, so two inputs released in the same
// frame are both used up and neither is left over for a later frame.
bool MainUI::open_requested() {
    const hl::Input& in = engine().input();
    bool released = false;
    for (int b = 0; b < kMouseInputs; ++b)
        if (in.mouse_button_up(b) && pressed_here_[b]) released = true, pressed_here_[b] = false;
    for (size_t k = 0; k < std::size(kOpeningKeys); ++k)
        if (in.key_up(kOpeningKeys[k]) && pressed_here_[kMouseInputs + k])
            released = true, pressed_here_[kMouseInputs + k] = false;
    return released;
}

void MainUI::close_menu() {
    forget_presses();
    exit = false;
    preexit = true;
    play_logo_state("BajarMT");
    DesactivarBotonesUI(false);
    // Without this, a press made before closing would pair with one made after reopening and count
    // as the second press.
    for (int& presses : botones) presses = 0;
}

void MainUI::play_logo_state(const char* state) {
    // Further clicks in the open menu ask for "SubirMT" again: the logo keeps the pose it has reached
    // instead of replaying the transition.
    if (hl::GameObject* logo = scene().find("MainLogo"))
        if (auto* animator = logo->get_component<hl::Animator>();
            animator && animator->CurrentState() != state)
            animator->Play(state);
}

// From {0, 1, 0, 0}, pressing 1 gives {0, 2, 0, 0}, and pressing 2 after that gives {0, 0, 1, 0}.
// A number such as 4 matches no index, so all counters become 0, though botonpulsado still takes
// it.
void MainUI::BotonClickPreRunning(int boton) {
    engine().host().notify("BotonClickPreRunning");
    botonpulsado = boton;
    for (size_t i = 0; i < botones.size(); ++i)
        botones[i] = static_cast<int>(i) == boton ? botones[i] + 1 : 0;
}

void MainUI::setExit() {
    engine().host().notify("setExit");
    exit = true;
}

void MainUI::ToogleConfig() {
    controllClick = !controllClick;
}

void MainUI::ExitGame() {
    engine().app().quit();
}

void MainUI::DesactivarUI(bool state) {
    for (size_t i = 0; i < object().child_count(); ++i) object().child(i)->set_active(state);
}

void MainUI::DesactivarBotonesUI(bool state) {
    for (size_t i = 0; i < object().child_count(); ++i) {
        hl::GameObject& child = *object().child(i);
        // The name must agree with the child's position: the child at index 2 counts only as
        // "Boton2". Reordering the canvas's children therefore changes which ones are handled
        // here.
        if (is_level_button(child, i)) {
            if (!state)
                child.set_active(false);
            else if (engine().prefs().get_int(saved::finish(i)) != 0)
                child.set_active(true);
        } else if (child.name() == "ControlButton") {
            child.set_active(state);
        }
    }
}

// May run again while the menu is open, since later clicks also pass open_requested. preexit
// separates the first call, which tells the host and forgets presses, from repeats, which only
// refresh the buttons; it is therefore cleared last.
void MainUI::MainMenuTransition() {
    if (preexit) engine().host().notify("MainMenuTransition");
    play_logo_state("SubirMT");
    if (hl::GameObject* p = press.get()) p->set_active(false);
    DesactivarBotonesUI(true);
    // Another input still held while the menu opens must not count when it is let go.
    if (preexit) forget_presses();
    preexit = false;
}

HL_REGISTER_COMPONENT(MainUI) {
    b.field("preexit", &MainUI::preexit);
    b.field("exit", &MainUI::exit);
    b.field("botones", &MainUI::botones);
    b.field("botonpulsado", &MainUI::botonpulsado);
    b.field("controllClick", &MainUI::controllClick);
    b.op("BotonClickPreRunning", &MainUI::BotonClickPreRunning);
    b.op("setExit", &MainUI::setExit);
    b.op("ToogleConfig", &MainUI::ToogleConfig);
    b.op("ExitGame", &MainUI::ExitGame);
    b.op("DesactivarUI", &MainUI::DesactivarUI);
    b.op("DesactivarBotonesUI", &MainUI::DesactivarBotonesUI);
    b.op("MainMenuTransition", &MainUI::MainMenuTransition);
}
