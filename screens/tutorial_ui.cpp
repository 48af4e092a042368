/*
 * Rebuilds the lesson display from nothing each frame: DefinirMensajes hides all panels, then
 * on_update shows those that fit the level, the state and the carried weapon. The three ini flags
 * are the only record of what has been dismissed, set either by EvaluarInput from held keys or by
 * the SetActive operations. Showing a panel by hand lasts only until the next frame's rebuild.
 */
#include "screens/tutorial_ui.h"

#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"

const char* TutorialUI::move_text(GameControll::ControllType scheme) {
    switch (scheme) {
        case GameControll::ControllType::KeyBoard: return "使用箭头移动和空格键点击";
        case GameControll::ControllType::Mixto: return "使用箭头移动。\n并使用鼠标指向。\n用鼠标按钮点击";
        case GameControll::ControllType::Mobile: return "点击以设置目的地。\n按住以控制移动。\n双击即可命中。";
        case GameControll::ControllType::Joysticks: return "使用轮盘移动并按下按钮进行点击";
    }
    // Reached only by a value outside the cases above; DefinirMensajes then leaves the panel's
    // text as it was.
    return nullptr;
}

void TutorialUI::on_start() {
    game = scene().find_component<GameControll>();
    if (game) game->returnControll();
    _player = scene().find_component<PlayerControl>();
    lessons.assign(object().child_count(), hl::ObjectRef());
    DefinirMensajes();
}

void TutorialUI::on_update() {
    _player = scene().find_component<PlayerControl>();
    GameControll* controller = game.get();
    if (controller) controller->returnControll();
    DefinirMensajes();
    // This return comes after the hiding, so switching the tutorial off or being in another level
    // leaves no panel on screen.
    if (!tutorial || !controller || controller->nivelAct != tagScene) return;
    if (controller->estado == GameControll::GameState::Running) {
        // Input goes first, so a lesson dismissed in this frame is not shown again by the tests
        // that follow.
        EvaluarInput();
        if (!iniMove) actLesson(tagMove, false);
    }
    // The weapon lessons do not depend on Running: a pending one also shows in other states, but
    // keys can dismiss it only while the level runs.
    const std::string& bonus = carried_bonus();
    if (bonus == tagGrenade) {
        if (!iniGrenade) actLesson(tagGrenade, false);
    } else if (bonus == tagShotgun && !iniShotgun) {
        actLesson(tagShotgun, false);
    }
}

void TutorialUI::DefinirMensajes() {
    // The child count is taken again on each call, so panels added or removed since the start are
    // followed.
    lessons.resize(object().child_count());
    const GameControll* controller = game.get();
    for (size_t i = 0; i < object().child_count(); ++i) {
        hl::GameObject& panel = *object().child(i);
        lessons[i] = &panel;
        if (panel.name() == tagMove) {
            if (controller)
                if (const char* text = move_text(controller->tipoControll)) write_message(panel, text);
        } else if (panel.name() == tagGrenade) {
            write_message(panel, kGrenadeText);
        } else if (panel.name() == tagShotgun) {
            write_message(panel, kShotgunText);
        }
        panel.set_active(false);
    }
}

void TutorialUI::actLesson(const std::string& lesson, bool check) {
    // The flag means already done; on_update tests the ini flags itself and passes false.
    if (check) return;
    for (const hl::ObjectRef& panel : lessons)
        if (panel && panel->name() == lesson) panel->set_active(true);
}

void TutorialUI::DeactLesson(const std::string& lesson) {
    for (const hl::ObjectRef& panel : lessons)
        if (panel && panel->name() == lesson) panel->set_active(false);
}

// One held key can dismiss two lessons at once: carrying "Granada" with Return down sets
// iniGrenade and iniMove, while iniShotgun stays pending until that weapon is carried. Keys are
// read as held, not as newly pressed.
void TutorialUI::EvaluarInput() {
    const std::string& bonus = carried_bonus();
    if (bonus == tagGrenade && !iniGrenade && dismiss_key_held()) {
        iniGrenade = true;
        DeactLesson(tagGrenade);
    }
    if (bonus == tagShotgun && !iniShotgun && dismiss_key_held()) {
        iniShotgun = true;
        DeactLesson(tagShotgun);
    }
    if (dismiss_key_held()) {
        DeactLesson(tagMove);
        iniMove = true;
    }
}

void TutorialUI::SetActiveTutorial(bool active) {
    tutorial = active;
}

// Passing false makes the lesson pending again, and on_update shows it once its conditions hold;
// the grenade and shotgun versions work alike.
void TutorialUI::SetActiveMove(bool active) {
    engine().host().notify("SetActiveMove");
    iniMove = active;
}

void TutorialUI::SetActiveGrenade(bool active) {
    engine().host().notify("SetActiveGrenade");
    iniGrenade = active;
}

void TutorialUI::SetActiveShotgun(bool active) {
    engine().host().notify("SetActiveShotgun");
    iniShotgun = active;
}

bool TutorialUI::dismiss_key_held() const {
    const hl::Input& in = engine().input();
    return in.key(hl::key::Return) || in.key(hl::key::Escape) || in.key(hl::key::Space);
}

const std::string& TutorialUI::carried_bonus() const {
    // Static, so the returned reference stays valid after the call when there is no player.
    static const std::string none;
    const PlayerControl* player = _player.get();
    return player ? player->bonus : none;
}

void TutorialUI::write_message(hl::GameObject& panel, const std::string& text) {
    hl::GameObject* message = panel.find_child("Message");
    // A panel lacking "Message", or a "Message" without a Text, is passed over.
    if (hl::Text* label = message ? message->get_component<hl::Text>() : nullptr) label->SetText(text);
}

HL_REGISTER_COMPONENT(TutorialUI) {
    b.field("tutorial", &TutorialUI::tutorial);
    b.field("iniMove", &TutorialUI::iniMove);
    b.field("iniShotgun", &TutorialUI::iniShotgun);
    b.field("iniGrenade", &TutorialUI::iniGrenade);
    b.op("DefinirMensajes", &TutorialUI::DefinirMensajes);
    b.op("DeactLesson", &TutorialUI::DeactLesson);
    b.op("EvaluarInput", &TutorialUI::EvaluarInput);
    b.op("SetActiveTutorial", &TutorialUI::SetActiveTutorial);
    b.op("SetActiveMove", &TutorialUI::SetActiveMove);
    b.op("SetActiveGrenade", &TutorialUI::SetActiveGrenade);
    b.op("SetActiveShotgun", &TutorialUI::SetActiveShotgun);
}
