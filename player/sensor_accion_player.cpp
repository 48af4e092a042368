/*
 * Looks up the parent's PlayerControl each frame and, on a stay report from an object tagged
 * Enemy, makes that object its baton target and sets its reach flag.
 */
#include "player/sensor_accion_player.h"

#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "player/player_control.h"

void SensorAccionPlayer::on_update() {
    hl::GameObject* parent = object().parent();
    _player = parent ? parent->get_component<PlayerControl>() : nullptr;
}

void SensorAccionPlayer::on_trigger_stay(hl::Volume& other) {
    // Reports are ignored while the latest update found no controller.
    if (!_player || !other.object().compare_tag("Enemy")) return;
    target = &other.object();
    _player->_enemyTarget = target;
    _player->_action = true;
}

HL_REGISTER_COMPONENT(SensorAccionPlayer) {
    b.field("_player", &SensorAccionPlayer::_player);
    b.field("target", &SensorAccionPlayer::target);
}
