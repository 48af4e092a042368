#include "screens/main_ui.h"

#include <string>

#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/scene.h"

namespace {
bool is_level_button(const hl::GameObject& child, size_t position) {
    return child.name() == "Boton" + std::to_string(position);
}
}  // namespace

void MainUI::on_start() {
    DesactivarBotonesUI(false);
    press = scene().find("Press");
}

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
        if (is_level_button(child, i)) {
            if (!state)
                child.set_active(false);
            else if (engine().prefs().get_int("Finish" + std::to_string(i)) != 0)
                child.set_active(true);
        } else if (child.name() == "ControlButton") {
            child.set_active(state);
        }
    }
}

void MainUI::MainMenuTransition() {
    if (preexit) engine().host().notify("MainMenuTransition");
    if (hl::GameObject* p = press.get()) p->set_active(false);
    DesactivarBotonesUI(true);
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
