/*
 * Waits for the controller to reach Ended, then builds the result screen in one pass.
 * EvaluaMessage judges the level by its type and fills the message and the matching panel;
 * ActivarUI then reveals that panel together with the children common to all level types. The
 * "BotonNext" button is left out of that reveal, because the evaluate functions show it only for a
 * passed level. A passed Riot level is also recorded in the preferences.
 */
#include "screens/end_ui.h"

#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "game_flow/saved_data.h"

namespace {

const char* panel_name(GameControll::LevelType type) {
    switch (type) {
        case GameControll::LevelType::Race:
            return "Race";
        case GameControll::LevelType::Riot:
            return "Riot";
        case GameControll::LevelType::Mision:
            return "Mision";
    }
    return "";
}

// Names the children that must not be shown for every level type: the three panels and the next
// button. Any other child, such as "Message", counts as common.
bool is_distinguished(const std::string& name) {
    return name == "Race" || name == "Riot" || name == "Mision" || name == "BotonNext";
}

void set_text(hl::GameObject* parent, const char* child, const std::string& text) {
    // Accepting null lets callers pass a find_child result straight in; a missing panel, child or
    // Text just skips that line.
    if (!parent) return;
    if (hl::GameObject* o = parent->find_child(child))
        if (auto* field = o->get_component<hl::Text>()) field->SetText(text);
}

// A label followed by a figure, as the panels print them.
std::string figure(const char* label, int value) {
    return label + std::to_string(value);
}

void show(hl::GameObject* o, bool state) {
    if (o) o->set_active(state);
}

}  // namespace

void EndUI::on_start() {
    _game = scene().find("GameController");
    DesactivarUI(false);
}

void EndUI::on_update() {
    hl::GameObject* game = _game.get();
    // Refreshed before the state test, so that EvaluaMessage and ActivarUI below work on this
    // frame's controller.
    _gameControll = game ? game->get_component<GameControll>() : nullptr;
    GameControll* controller = _gameControll.get();
    // isshu limits the notification, the verdict and the reveal to a single frame, although the
    // state may stay Ended for many.
    if (!controller || controller->estado != GameControll::GameState::Ended || isshu) return;
    engine().host().notify("GameEnd");
    EvaluaMessage();
    ActivarUI(true);
    isshu = true;
}

void EndUI::DesactivarUI(bool state) {
    for (size_t i = 0; i < object().child_count(); ++i) object().child(i)->set_active(state);
}

void EndUI::ActivarUI(bool state) {
    engine().app().set_cursor_visible(true);
    GameControll* controller = _gameControll.get();
    const std::string own_panel = controller ? panel_name(controller->tipoScoreNivel) : "";
    for (size_t i = 0; i < object().child_count(); ++i) {
        hl::GameObject& child = *object().child(i);
        // The level's own panel is tested first because its name is also a distinguished one. On a
        // Race level "Race" is switched, while "Riot", "Mision" and "BotonNext" keep the flag they
        // had.
        if (child.name() == own_panel)
            child.set_active(state);
        else if (!is_distinguished(child.name()))
            child.set_active(state);
    }
}

void EndUI::EvaluaMessage() {
    GameControll* controller = _gameControll.get();
    if (!controller) return;
    // May be null when the screen has no such child; show() then does nothing.
    hl::GameObject* next = object().find_child("BotonNext");
    switch (controller->tipoScoreNivel) {
        case GameControll::LevelType::Race:
            evaluate_race(*controller, next);
            break;
        case GameControll::LevelType::Riot:
            evaluate_riot(*controller, next);
            break;
        case GameControll::LevelType::Mision:
            evaluate_mision(*controller, next);
            break;
    }
}

void EndUI::evaluate_race(GameControll& game, hl::GameObject* next) {
    show(next, false);
    // Finishing exactly on the limit passes: with a limit of 60, a finishTime of 60 succeeds and
    // 61 fails.
    if (game.finishTime > game.limTime) {
        misionText = "测试失败!";
    } else {
        misionText = "测试成功! ";
        show(next, true);
    }
    set_text(&object(), "Message", misionText);
    hl::GameObject* panel = object().find_child("Race");
    set_text(panel, "TiempoAct", figure("结束时间 ................................... ", game.finishTime));
    set_text(panel, "Citizens", figure("解散的公民 ................ ", game.konumRiot));
    // The record comes from the preferences here, whereas the Mision panel takes its record from
    // the controller.
    set_text(panel, "Record",
             figure("记录 ..................................... ", engine().prefs().get_int(saved::kHighScore1)));
    set_text(panel, "Score", "");
}

void EndUI::evaluate_riot(GameControll& game, hl::GameObject* next) {
    const int P = game.scorePlayer, K = game.konumRiot, R = game.scoreRiot;
    // Hidden up front so that only the passing branch has to deal with the button.
    show(next, false);
    // The order of the tests matters, as each relies on the earlier ones having failed. With P=5
    // and K=2, an R of 8 exceeds 7 and stops here, 6 exceeds only P and stops at the next test,
    // and 5 or less goes on to the later ones.
    if (R > P + K) {
        misionText = "不受控制的干扰!";
    } else if (R > P) {
        misionText = "表现失控!";
    } else if (P < K) {
        // R is at most P from here on. More knocked down than dispersed fails the level even when
        // few got through: P=2, K=5, R=1 ends here.
        misionText = "糟糕的警察行动!";
    } else if (R < P + K) {
        // P=5, K=2, R=5 passes, since 5 is below 7. With counts of zero or more, this test can
        // fail only when K is 0 and R equals P, for example P=4, K=0, R=4.
        misionText = "分散表现!";
        // Written only on a pass; a failed attempt leaves any earlier stored value in place.
        engine().prefs().set_int(saved::finish(2), 1);
        show(next, true);
    } else {
        // As many reached the assault as were dispersed and knocked down together (all of them none,
        // for one): the crowd was not brought under control, so the level is not passed.
        misionText = "表现失控!";
    }
    set_text(&object(), "Message", misionText);
    hl::GameObject* panel = object().find_child("Riot");
    set_text(panel, "Repelidos", figure("公民解散  ............ ", P));
    set_text(panel, "KO", figure("公民击倒 ........................... ", K));
    set_text(panel, "Asalto", figure("袭击中的公民 ....... ", R));
    // Knocked down citizens do not enter the total, and it can be negative: P=4 and R=6 print -2.
    set_text(panel, "Total", figure("总体成绩 ........................ ", P - R));
}

void EndUI::evaluate_mision(GameControll& game, hl::GameObject* next) {
    // Uses limTimeM, the same limit the level clock shows for this type, and again a finish
    // exactly on the limit passes. Both branches set the button, so its earlier state does not
    // matter.
    if (game.finishTime > game.limTimeM) {
        misionText = "你花了太长时间。\n他们录下了你！";
        show(next, false);
    } else {
        misionText = "解散乐队！已恢复订单";
        show(next, true);
    }
    set_text(&object(), "Message", misionText);
    hl::GameObject* panel = object().find_child("Mision");
    set_text(panel, "Repelidos", figure("公民解散  ........................ ", game.scorePlayer));
    set_text(panel, "KO", figure("公民击倒 ..................................... ", game.konumRiot));
    set_text(panel, "Time", figure("结束时间 ......................................... ", game.finishTime));
    set_text(panel, "Record", figure("你的记录是: ............................. ", game.recordTimeM));
}

HL_REGISTER_COMPONENT(EndUI) {
    b.field("_gameControll", &EndUI::_gameControll);
    b.field("_game", &EndUI::_game);
    b.field("misionText", &EndUI::misionText);
    b.field("botonNivel", &EndUI::botonNivel);
    b.field("isshu", &EndUI::isshu);
    b.field("isying", &EndUI::isying);
    b.op("DesactivarUI", &EndUI::DesactivarUI);
    b.op("ActivarUI", &EndUI::ActivarUI);
    b.op("EvaluaMessage", &EndUI::EvaluaMessage);
}
