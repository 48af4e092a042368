/*
 * Splits the work between two callbacks: the per-frame step looks up the player and copies its
 * view flag, and the late step turns the rig using none of what the first one stored.
 */
#include "cameras/control_camera.h"

#include "engine_api/engine.h"
#include "engine_api/math.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "player/player_control.h"

void ControlCamera::on_update() {
    _myTransform = &object();
    player = scene().find("Player");
    if (!player) return;
    // With no player, or no controller on it, _FP keeps its last value.
    if (const PlayerControl* controller = player->get_component<PlayerControl>()) _FP = controller->_camFP;
}

void ControlCamera::on_late_update() {
    const hl::GameObject* aim = target.get();
    if (!aim) return;
    const hl::Vec3 direction = (aim->position() - object().position()).normalized();
    if (direction == hl::Vec3::zero()) return;
    const hl::Quat facing = hl::Quat::look_rotation(direction, hl::Vec3::up());
    // Each frame takes a share of the angle still left: at 60 frames a second with damping 6, a
    // tenth.
    if (smooth)
        object().set_rotation(hl::slerp(object().rotation(), facing, engine().time().delta() * damping));
    else
        object().set_rotation(facing);
}

HL_REGISTER_COMPONENT(ControlCamera) {
    b.field("target", &ControlCamera::target);
    b.field("player", &ControlCamera::player);
    b.field("smooth", &ControlCamera::smooth);
    b.field("minDistance", &ControlCamera::minDistance);
    b.field("damping", &ControlCamera::damping);
    b.field("_FP", &ControlCamera::_FP);
}
