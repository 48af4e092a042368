/*
 * Keeps the canvases' selection, the controller's scheme and the saved preference in step. Being
 * selected sets activo, lights the button and then stores its scheme; each frame works the other
 * way, selecting the button whose name matches tipoControll. Because activo outlives the event
 * that set it, the frame update relights a chosen button after the pointer has left it, while a
 * button that was only hovered stays unlit.
 */
#include "screens/button_brother.h"

#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/scene.h"
#include "game_flow/saved_data.h"

namespace {

using Scheme = GameControll::ControllType;

const char* const kCompanionName = "Mouse";

// The scheme a button stands for, by its object name ("Keyboard" or "Mix"); false for any other name.
bool scheme_of(const std::string& name, std::string& text, Scheme& scheme) {
    std::optional<Scheme> named = saved::scheme_from_text(name);
    // The empty result is tested before it is dereferenced. Both outputs are written only on
    // success, so a caller must not read them after false.
    if (!named || (*named != Scheme::KeyBoard && *named != Scheme::Mixto)) return false;
    text = saved::scheme_text(*named);
    scheme = *named;
    return true;
}

}  // namespace

void buttonBrother::on_start() {
    _gameControll = scene().find_component<GameControll>();
    _boton = object().get_component<hl::Button>();
    if (hl::GameObject* first = object().child(0)) _child = first->get_component<hl::Button>();
    EvaluarEstadoInicial();
}

void buttonBrother::on_update() {
    EvaluarEstadoInicial();
    _gameControll = scene().find_component<GameControll>();
    ActivarBoton();
}

void buttonBrother::on_select() {
    activo = true;
    ActivarBoton();
    CambiarControll();
}

void buttonBrother::on_deselect() {
    activo = false;
    DesactivarBoton();
}

void buttonBrother::on_pointer_enter() {
    MarcarBoton();
}

void buttonBrother::on_pointer_leave() {
    DesactivarBoton();
}

void buttonBrother::on_pointer_down() {
    // A press marks and lights the button but does not store the scheme; that is done in
    // on_select.
    activo = true;
    ActivarBoton();
}

void buttonBrother::EvaluarEstadoInicial() {
    GameControll* game = _gameControll.get();
    hl::Button* boton = _boton.get();
    hl::Canvases* canvases = engine().service<hl::Canvases>();
    // Start runs this right after its lookups, and any of them may have found nothing; the
    // selection then stays as it is.
    if (!game || !boton || !canvases) return;
    const std::string& name = boton->object().name();
    if (game->tipoControll == Scheme::KeyBoard && name == "Keyboard")
        canvases->set_selected(&boton->object());
    if (game->tipoControll == Scheme::Mixto && name == "Mix") canvases->set_selected(&boton->object());
}

void buttonBrother::ActivarBoton() {
    if (activo) MarcarBoton();
}

void buttonBrother::MarcarBoton() {
    hl::Button* boton = _boton.get();
    if (!boton) return;
    boton->show_look(hl::Selectable::Look::Selected);
    boton_lit_ = true;
    // A true answer also means that _child resolves to a button, which is why it is dereferenced
    // here without another test.
    if (companion_is_mouse()) {
        _child->show_look(hl::Selectable::Look::Selected);
        child_lit_ = true;
    }
}

void buttonBrother::DesactivarBoton() {
    hl::Button* boton = _boton.get();
    if (!boton) return;
    boton->show_look(hl::Selectable::Look::Normal);
    boton_lit_ = false;
    if (companion_is_mouse()) {
        _child->show_look(hl::Selectable::Look::Normal);
        child_lit_ = false;
    }
}

void buttonBrother::CambiarControll() {
    std::string text;
    Scheme scheme;
    // Leaves before scheme is read, since it has no value when the name stands for neither scheme.
    if (!scheme_of(object().name(), text, scheme)) return;
    controll = text;
    // The preference is written even when there is no controller to update, so the choice is still
    // kept.
    engine().prefs().set_string(saved::kControll, controll);
    if (GameControll* game = _gameControll.get()) game->tipoControll = scheme;
}

bool buttonBrother::companion_is_mouse() const {
    hl::Button* child = _child.get();
    return child && child->object().name() == kCompanionName;
}

HL_REGISTER_COMPONENT(buttonBrother) {
    b.op("EvaluarEstadoInicial", &buttonBrother::EvaluarEstadoInicial);
    b.op("ActivarBoton", &buttonBrother::ActivarBoton);
    b.op("MarcarBoton", &buttonBrother::MarcarBoton);
    b.op("DesactivarBoton", &buttonBrother::DesactivarBoton);
    b.op("CambiarControll", &buttonBrother::CambiarControll);
}
