/*
 * Ends a bullet in two independent steps: a timer started in on_start removes the object, while
 * the end of a touch only disables its sphere and leaves the timer running.
 */
#include "player/lifetime.h"

#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/scene.h"

void lifetime::on_start() {
    start_routine(KillBullet(_lifetime));
}

hl::Routine lifetime::KillBullet(int seconds) {
    co_await hl::wait_seconds(static_cast<float>(seconds));
    scene().remove(&object());
}

void lifetime::on_touch_end(hl::Volume&) {
    if (auto* sphere = object().get_component<hl::SphereVolume>()) sphere->set_enabled(false);
}

HL_REGISTER_COMPONENT(lifetime) {
    b.field("_lifetime", &lifetime::_lifetime);
}
