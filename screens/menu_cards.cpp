/*
 * Reads the menu's state from what MainUI leaves on the canvas: an active "ControlButton" means
 * the menu is open, an active level button means its level is unlocked. It keeps no state itself.
 */
#include "screens/menu_cards.h"

#include <string>

#include "engine_api/object.h"
#include "screens/main_ui.h"

void MenuCards::on_update() {
    MainUI* menu = object().get_component<MainUI>();
    hl::GameObject* control = object().find_child("ControlButton");
    const bool menu_open = control && control->active_self();
    for (size_t i = 0; menu && i < menu->botones.size(); ++i) {
        const std::string n = std::to_string(i);
        hl::GameObject* card = object().find_child("Boton" + n);
        const bool unlocked = card && card->active_self();
        if (hl::GameObject* locked = object().find_child("Bloqueo" + n))
            locked->set_active(menu_open && !unlocked);
        // Exactly 1: a second press makes the count 2 and hides the call.
        if (hl::GameObject* call = card ? card->find_child("Llamada") : nullptr)
            call->set_active(unlocked && menu->botones[i] == 1);
    }
}

HL_REGISTER_COMPONENT(MenuCards) {
    (void)b;
}
