/*
 * Moves the rig first and turns it second, so that it looks at the player from its new place; with
 * no player it stays as it was.
 */
#include "cameras/follow_cam.h"

#include "engine_api/object.h"
#include "engine_api/scene.h"

void FollowCam::on_start() {
    _iniPos = object().position();
}

void FollowCam::on_update() {
    player = scene().find("Player");
    if (!player) return;
    FollowPlayer(player);
    object().look_at(player->position(), hl::Vec3::up());
}

void FollowCam::FollowPlayer(hl::ObjectRef target) {
    if (!target) return;
    const hl::Vec3 at = target->position();
    object().set_position({at.x, object().position().y, at.z - kBehind});
}

HL_REGISTER_COMPONENT(FollowCam) {}
