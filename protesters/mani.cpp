/*
 * Looks up the controller component again each frame through the object remembered at start, so a
 * missing object or component hides the label. While play runs, the figure is rewritten each
 * frame, because actnumRiot falls as protesters leave or reach their goal.
 */
#include "protesters/mani.h"

#include <string>

#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "game_flow/game_controll.h"

void Mani::on_start() {
    _game = scene().find("GameController");
}

void Mani::on_update() {
    hl::GameObject* label = object().find_child("Mani");
    if (!label) return;
    GameControll* game = _game ? _game->get_component<GameControll>() : nullptr;
    bool running = game && game->estado == GameControll::GameState::Running;
    label->set_active(running);
    if (!running) return;
    if (hl::Text* text = label->get_component<hl::Text>()) text->SetText(std::to_string(game->actnumRiot));
}

HL_REGISTER_COMPONENT(Mani) {}
