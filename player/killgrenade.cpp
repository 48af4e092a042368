/*
 * Drives a grenade's smoke and hiss from ground contacts and one timer. on_start arms the timer,
 * so the smoke time counts from creation and not from landing.
 */
#include "player/killgrenade.h"

#include "engine_api/audio.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"

void killgrenade::on_start() {
    start_routine(KillProjectile(kSmokeSeconds));
}

hl::Routine killgrenade::KillProjectile(float seconds) {
    co_await hl::wait_seconds(seconds);
    if (auto* smoke = object().get_component<hl::ParticleSystem>()) smoke->Stop();
    if (auto* hiss = object().get_component<hl::AudioSource>()) hiss->Stop();
}

void killgrenade::on_update() {
    // Repeated every frame because a collision can give the body new spin at any time.
    if (auto* body = object().get_component<hl::Body>()) body->set_angular_velocity(hl::Vec3::zero());
}

void killgrenade::on_touch_start(hl::Volume& other) {
    if (!other.object().compare_tag("Ground")) return;
    if (auto* smoke = object().get_component<hl::ParticleSystem>()) smoke->Play();
    if (auto* hiss = object().get_component<hl::AudioSource>()) hiss->Play();
}

void killgrenade::on_touch_end(hl::Volume& other) {
    if (!other.object().compare_tag("Player")) return;
    // PlayerControl::throw_grenade creates the grenade at the player's own position, so the two
    // can overlap until this contact ends.
    if (auto* capsule = object().get_component<hl::CapsuleVolume>()) capsule->set_enabled(true);
}

HL_REGISTER_COMPONENT(killgrenade) {}
