#include "screens/canvas_mision_ui.h"

#include "engine_api/object.h"

void CanvasMisionUI::on_start() {
    DesactivarUI(false);
}

void CanvasMisionUI::DesactivarUI(bool state) {
    for (size_t i = 0; i < object().child_count(); ++i) object().child(i)->set_active(state);
}

HL_REGISTER_COMPONENT(CanvasMisionUI) {
    b.field("_gameControll", &CanvasMisionUI::_gameControll);
    b.field("_game", &CanvasMisionUI::_game);
    b.field("misionText", &CanvasMisionUI::misionText);
    b.op("DesactivarUI", &CanvasMisionUI::DesactivarUI);
}
