/*
 * Switches the pause panel and the controller's estado together, and refreshes the mission text
 * every frame, even while the panel is hidden. No separate flag records whether it shows:
 * EvaluarPausa reads the first child, so the children must be switched together through
 * DesactivarUI.
 */
#include "screens/pause_ui.h"

#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "screens/canvas_mision_ui.h"

void PauseUI::on_start() {
    _game = scene().find("GameController");
    _gameControll = _game ? _game->get_component<GameControll>() : nullptr;
    // Makes the first EvaluarPausa a pause, whatever the scene content left active.
    DesactivarUI(false);
}

void PauseUI::on_update() {
    EvaluaMision();
    GameControll* controller = _gameControll.get();
    if (engine().input().key_down(hl::key::Escape) && controller &&
        controller->estado != GameControll::GameState::Start)
        EvaluarPausa();
}

void PauseUI::EvaluaMision() {
    if (GameControll* controller = _gameControll.get())
        if (const char* text = mision_text_for(controller->tipoScoreNivel)) misionText = text;
    show_mision_text(object(), misionText);
}

void PauseUI::DesactivarUI(bool state) {
    for (size_t i = 0; i < object().child_count(); ++i) object().child(i)->set_active(state);
}

void PauseUI::EvaluarPausa() {
    engine().host().notify("EvaluarPausa");
    // A panel without children counts as hidden, so the call takes the pausing branch.
    const bool showing = object().child_count() > 0 && object().child(0)->active_self();
    GameControll* controller = _gameControll.get();
    if (showing) {
        DesactivarUI(false);
        if (controller) controller->estado = GameControll::GameState::Running;
    } else {
        DesactivarUI(true);
        engine().app().set_cursor_visible(true);
        if (controller) controller->estado = GameControll::GameState::Pause;
    }
}

HL_REGISTER_COMPONENT(PauseUI) {
    b.field("_gameControll", &PauseUI::_gameControll);
    b.field("_game", &PauseUI::_game);
    b.field("misionText", &PauseUI::misionText);
    b.op("EvaluaMision", &PauseUI::EvaluaMision);
    b.op("DesactivarUI", &PauseUI::DesactivarUI);
    b.op("EvaluarPausa", &PauseUI::EvaluarPausa);
}
