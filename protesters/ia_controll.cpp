#include "protesters/ia_controll.h"

#include "engine_api/object.h"
#include "game_flow/game_controll.h"

void IAControll::on_start() {
    agent = object().get_component<hl::NavAgent>();
}

HL_REGISTER_COMPONENT(IAControll) {
    b.field("target", &IAControll::target);
    b.field("_target", &IAControll::_target);
    b.field("exit", &IAControll::exit);
    b.field("_exit", &IAControll::_exit);
    b.field("stayRiot", &IAControll::stayRiot);
    b.field("_stayRiot", &IAControll::_stayRiot);
    b.field("band", &IAControll::band);
    b.field("estado", &IAControll::estado);
    b.field("distPartner", &IAControll::distPartner);
    b.field("distEnemy", &IAControll::distEnemy);
    b.field("distEnemyper", &IAControll::distEnemyper);
    b.field("goal", &IAControll::goal);
    b.field("scaped", &IAControll::scaped);
    b.field("dead", &IAControll::dead);
    b.field("herido", &IAControll::herido);
    b.field("closePartner", &IAControll::closePartner);
    b.field("closeEnemy", &IAControll::closeEnemy);
    b.field("onGroup", &IAControll::onGroup);
    b.field("_onAvoid", &IAControll::_onAvoid);
    b.field("distanceToStay", &IAControll::distanceToStay);
    b.field("distanceToTarget", &IAControll::distanceToTarget);
    b.field("maxHealth", &IAControll::maxHealth);
    b.field("actHealth", &IAControll::actHealth);
    b.field("speed", &IAControll::speed);
    b.field("agent", &IAControll::agent);
}
