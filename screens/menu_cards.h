// MenuCards: what the menu's level cards say besides their own text. On the menu canvas, beside MainUI.
// While the menu's buttons show, a level still locked shows its placeholder card "Bloqueo" followed by
// the level's number (dimmed, with a lock and how to unlock it) where its level button would stand; a
// level button pressed once shows its child "Llamada", the call to press it again.
#pragma once

#include "engine_api/component.h"
#include "engine_api/reflect.h"

class MenuCards : public hl::Component {
public:
    void on_update() override;
};
