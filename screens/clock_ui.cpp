#include "screens/clock_ui.h"

#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "game_flow/game_controll.h"

void ClockUI::on_start() {
    _game = scene().find("GameController");
}

void ClockUI::on_update() {
    hl::GameObject* game = _game.get();
    GameControll* controller = game ? game->get_component<GameControll>() : nullptr;
    const bool running = controller && controller->estado == GameControll::GameState::Running;
    hl::GameObject* clock = object().find_child("Clock");
    if (clock) clock->set_active(running);
    if (hl::GameObject* pause = object().find_child("Pause")) pause->set_active(running);
    if (running && clock)
        if (auto* field = clock->get_component<hl::Text>())
            field->SetText(controller->strMin + ":" + controller->strSec);
}

HL_REGISTER_COMPONENT(ClockUI) {
    b.field("_game", &ClockUI::_game);
}
