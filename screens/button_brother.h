// buttonBrother: a control-scheme button of the menu's scheme panel ("Keyboard" or "Mix").
//
// Becoming the current selection of the canvases makes the button's scheme the controller's tipoControll
// and saves it under "Controll" ("Keyboard" -> KeyBoard, "Mix" -> Mixto; other names change nothing).
// At start and every frame the button of the current scheme takes the selection back, so the chosen
// scheme stays selected. Its lit look extends to a companion button, its first child when that child is
// named "Mouse": the two light and unlight together. Hover lights a button without choosing it; leaving
// unlights it, even the chosen one, which the next frame lights again.
//
// Looks: "lit" is the button's selected look and "unlit" its normal look, shown without changing the
// current selection (Selectable::show_look); the hovered and pressed looks keep their own colours.
#pragma once

#include <string>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/reflect.h"
#include "engine_api/ui.h"
#include "game_flow/game_controll.h"

class buttonBrother : public hl::Component {
public:
    // Selects this button when it stands for the controller's current scheme (KeyBoard or Mixto).
    void EvaluarEstadoInicial();
    // Lights the button and its "Mouse" companion while it is the chosen one.
    void ActivarBoton();
    // Lights the button and its "Mouse" companion.
    void MarcarBoton();
    // Unlights the button and its "Mouse" companion.
    void DesactivarBoton();
    // Saves the button's scheme under "Controll" and sets it as the controller's tipoControll.
    void CambiarControll();

    // ---- read-outs, for tests and tools ----
    bool chosen() const { return activo; }
    bool lit() const { return boton_lit_; }
    bool companion_lit() const { return child_lit_; }
    const std::string& saved_scheme() const { return controll; }
    hl::Button* button() const { return _boton.get(); }
    hl::Button* companion() const { return _child.get(); }

    void on_start() override;
    void on_update() override;
    void on_select() override;
    void on_deselect() override;
    void on_pointer_enter() override;
    void on_pointer_leave() override;
    void on_pointer_down() override;

private:
    bool companion_is_mouse() const;

    hl::Ref<GameControll> _gameControll;  // the first game flow controller, found at start and every frame
    bool activo = false;         // the button is the chosen one (selected or pressed, not deselected)
    hl::Ref<hl::Button> _boton;  // the button on this object
    hl::Ref<hl::Button> _child;  // the button on the first child, if it carries one
    std::string controll;        // the scheme text this button last saved

    bool boton_lit_ = false, child_lit_ = false;  // the look last shown
};
