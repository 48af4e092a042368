/*
 * Refreshes the goal text each frame, whether or not the banner is showing, so "Mision" does not
 * depend on the moment of display. Visibility is handled apart from that by DesactivarUI, which
 * despite its name shows the children when given true. It switches the children only and leaves
 * the active flag of the banner's own object alone.
 */
#include "screens/canvas_mision_ui.h"

#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"

const char* mision_text_for(GameControll::LevelType type) {
    switch (type) {
        case GameControll::LevelType::Race:
            return "你必须尽快达到目标!";
        case GameControll::LevelType::Riot:
            return "尽快分散激进分子，防止他们越界!";
        case GameControll::LevelType::Mision:
            return "尽快清理公园。。。小心不要被记录下来!";
    }
    // Reached only by a value that matches no case. Test for null before making a std::string from
    // the result.
    return nullptr;
}

void show_mision_text(hl::GameObject& screen, const std::string& text) {
    if (hl::GameObject* mision = screen.find_child("Mision"))
        if (auto* field = mision->get_component<hl::Text>()) field->SetText(text);
}

void CanvasMisionUI::on_start() {
    DesactivarUI(false);
}

void CanvasMisionUI::on_update() {
    hl::GameObject* game = scene().find("GameController");
    _gameControll = game ? game->get_component<GameControll>() : nullptr;
    EvaluaMision();
}

void CanvasMisionUI::EvaluaMision() {
    // With no controller, or with a type that has no text, misionText keeps its last value and
    // that is shown again.
    if (GameControll* controller = _gameControll.get())
        if (const char* text = mision_text_for(controller->tipoScoreNivel)) misionText = text;
    show_mision_text(object(), misionText);
}

void CanvasMisionUI::DesactivarUI(bool state) {
    for (size_t i = 0; i < object().child_count(); ++i) object().child(i)->set_active(state);
    // Shown, the banner's button takes the keyboard's focus, so that Return starts play.
    if (!state) return;
    hl::Canvases* canvases = engine().service<hl::Canvases>();
    // Takes the first direct child, in child order, whose button is interactable; buttons nested
    // deeper are not considered. With no canvases service the loop ends at once and the selection
    // is unchanged.
    for (size_t i = 0; canvases && i < object().child_count(); ++i)
        if (auto* button = object().child(i)->get_component<hl::Button>(); button && button->interactable) {
            canvases->set_selected(&button->object());
            return;
        }
}

HL_REGISTER_COMPONENT(CanvasMisionUI) {
    b.field("_gameControll", &CanvasMisionUI::_gameControll);
    b.field("_game", &CanvasMisionUI::_game);
    b.field("misionText", &CanvasMisionUI::misionText);
    b.op("EvaluaMision", &CanvasMisionUI::EvaluaMision);
    b.op("DesactivarUI", &CanvasMisionUI::DesactivarUI);
}
