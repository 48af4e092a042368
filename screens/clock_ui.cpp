/*
 * Polls the controller each frame and derives the whole display from it, keeping only the
 * reference to the controller's object between frames. The clock's text is set first, then
 * show_limit compares the elapsed time with the level's limit and gives the clock and limit labels
 * one shared colour.
 */
#include "screens/clock_ui.h"

#include <string>

#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "game_flow/game_controll.h"

namespace {
const hl::Color kClockColour{0.96f, 0.97f, 1.0f, 1};
const hl::Color kNearColour{1.0f, 0.74f, 0.2f, 1};
const hl::Color kPastColour{1.0f, 0.36f, 0.3f, 1};

std::string two_digits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}
}  // namespace

int ClockUI::limit_of(const GameControll& game) {
    if (game.tipoScoreNivel == GameControll::LevelType::Race) return game.limTime;
    if (game.tipoScoreNivel == GameControll::LevelType::Mision) return game.limTimeM;
    // Zero means no limit; show_limit tests for it before each comparison, so such a level keeps
    // the plain clock colour.
    return 0;
}

std::string ClockUI::limit_text(int seconds) {
    // For example, 75 seconds give 1 and 15, shown as "01:15".
    return "限时 " + two_digits(seconds / 60) + ":" + two_digits(seconds % 60);
}

void ClockUI::show_limit(const GameControll& game, hl::GameObject* clock, bool running) {
    hl::GameObject* limit = object().find_child("Limite");
    const int seconds = limit_of(game);
    // Comes before the early return because the label must also be hidden when play is not
    // running.
    if (limit) limit->set_active(running && seconds > 0);
    if (!running) return;
    hl::Color colour = kClockColour;
    // With a limit of 45, a time of 34 leaves 11 seconds and stays plain, 35 to 45 is amber, and
    // 46 is red. The limit second itself does not count as past.
    if (seconds > 0 && game.time > seconds)
        colour = kPastColour;
    else if (seconds > 0 && seconds - game.time <= kWarnSeconds)
        colour = kNearColour;
    if (auto* field = clock ? clock->get_component<hl::Text>() : nullptr) field->color = colour;
    if (auto* field = limit ? limit->get_component<hl::Text>() : nullptr) {
        field->SetText(limit_text(seconds));
        field->color = colour;
    }
}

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
    if (controller) show_limit(*controller, clock, running);
}

HL_REGISTER_COMPONENT(ClockUI) {
    b.field("_game", &ClockUI::_game);
}
