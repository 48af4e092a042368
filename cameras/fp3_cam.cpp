/*
 * Each physics step reads the parent afresh and then turns that parent, not the rig, so a rig
 * moved under another object steers its new parent from the next step on.
 */
#include "cameras/fp3_cam.h"

#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/time.h"
#include "player/player_control.h"

void FP3Cam::on_start() {
    if (const hl::Camera* main = hl::Camera::main()) screen = main->rect;
    _cam = object().get_component<hl::Camera>();
}

void FP3Cam::on_physics_step() {
    player = object().parent();
    ViewOrientation();
}

void FP3Cam::ViewOrientation() {
    hl::GameObject* officer = player.get();
    const PlayerControl* controller = officer ? officer->get_component<PlayerControl>() : nullptr;
    if (!controller || !controller->_camFP) return;
    const hl::Camera* main = hl::Camera::main();
    if (!main) return;
    const hl::Vec2 pointer = engine().input().pointer();
    const hl::Vec3 aim = main->screen_point_to_ray({pointer.x, pointer.y, 0}).point(kAimDistance);
    // The ray starts at the main camera, but the direction is measured from the officer, so it is
    // the officer who ends up facing the aim point.
    const hl::Vec3 direction = (aim - officer->position()).normalized();
    if (direction == hl::Vec3::zero()) return;
    // Holds the full aim, not the part-way orientation set below; the early returns leave the
    // previous value in place.
    rotTarget = hl::Quat::look_rotation(direction, hl::Vec3::up());
    officer->set_rotation(
        hl::slerp(officer->local_rotation(), rotTarget, engine().time().fixed_step() * speedSmoothCam));
}

HL_REGISTER_COMPONENT(FP3Cam) {
    b.field("speedSmoothCam", &FP3Cam::speedSmoothCam);
    b.field("player", &FP3Cam::player);
    b.op("ViewOrientation", &FP3Cam::ViewOrientation);
}
