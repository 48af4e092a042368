// PlayerControl's side of the weapon pick-ups: the weapon models it can hold and the take-over of a
// picked-up weapon.
#include "engine_api/object.h"
#include "engine_api/renderer.h"
#include "player/player_control.h"

void PlayerControl::GenerarBonus() {
    bonusesPlayer.assign(_bonus.size(), hl::ObjectRef());
    for (size_t i = 0; i < _bonus.size(); ++i)
        for (size_t c = 0; c < object().child_count(); ++c) {
            hl::GameObject* body = object().child(c);
            if (body->name() != "Body") continue;
            if (hl::GameObject* model = body->find_child(_bonus[i].name)) bonusesPlayer[i] = model->ref();
        }
    for (hl::ObjectRef& m : bonusesPlayer)
        if (m) m->set_active(false);
}

void PlayerControl::EvaluarBonus() {
    if (bonus.empty()) {
        iniciadoBonus = false;
        return;
    }
    if (iniciadoBonus) {
        // An entry without a template leaves no name to compare with: the weapon stays taken over, so
        // its ammunition is not handed out again every other frame.
        if (_prefb && _prefb->name() != bonus) iniciadoBonus = false;
        return;
    }
    for (const BonusType& entry : _bonus)
        if (entry.name == bonus) {
            _prefb = entry.prefab;
            municion = entry.usos;
        }
    if (_prefb) {
        if (porra)
            if (auto* r = porra->get_component<hl::MeshRenderer>()) r->set_enabled(false);
        for (hl::ObjectRef& m : bonusesPlayer)
            if (m) m->set_active(m->name() == _prefb->name());
    }
    iniciadoBonus = true;
}
