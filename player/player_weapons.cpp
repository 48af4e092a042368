// The player's weapons: the baton blow, the grenade flight, the bullet push and the reach and goal
// volumes that tell the controller a protester is within reach or a goal was entered.
#include <cmath>

#include "engine_api/audio.h"
#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "engine_api/time.h"
#include "player/player_control.h"
#include "protesters/ia_controll.h"

namespace {

constexpr float kBatonPush = -200;              // force per metre between player and protester, newtons
constexpr float kDegToRadLaunch = 0.01745329f;  // the launch angle's degrees to radians
constexpr float kMinThrowDistance = 1e-4f;      // metres; nearer aims leave the grenade where it is

// The named child of the player whose audio source plays a sound of its own.
void play_child_sound(const hl::GameObject& player, const char* child) {
    if (hl::GameObject* o = player.find_child(child))
        if (auto* source = o->get_component<hl::AudioSource>()) source->Play();
}

// The launch of one grenade flight; `valid` is false when the numbers give no finite arc.
struct Launch {
    bool valid = false;
    float vx = 0;        // speed along the grenade's forward axis, m/s
    float vy = 0;        // launch speed along its up axis, m/s
    float duration = 0;  // flight time, seconds
};

Launch launch_for(float distance, float angle_deg, float gravity) {
    Launch l;
    if (!(angle_deg > 0 && angle_deg < 90) || !(gravity > 0) || !(distance >= kMinThrowDistance) ||
        !std::isfinite(distance))
        return l;
    const float theta = angle_deg * kDegToRadLaunch;
    const float v2 = distance / (std::sin(2 * theta) / gravity);
    l.vx = std::sqrt(v2) * std::cos(theta);
    l.vy = std::sqrt(v2) * std::sin(theta);
    l.duration = distance / l.vx;
    l.valid = std::isfinite(v2) && std::isfinite(l.vx) && std::isfinite(l.vy) && std::isfinite(l.duration) &&
              l.vx > 0;
    return l;
}

}  // namespace

void PlayerControl::Ataque1(hl::ObjectRef Enemy) {
    hl::GameObject* enemy = Enemy.get();
    if (!enemy) return;
    if (auto* body = enemy->get_component<hl::Body>())
        body->add_force((object().position() - enemy->position()) * kBatonPush, hl::ForceMode::Force);
    auto* agent = enemy->get_component<IAControll>();
    if (agent) agent->actHealth -= 1;
    if (auto* sound = enemy->get_component<hl::AudioSource>()) sound->Play();
    if (auto* effect = enemy->get_component_in_children<hl::ParticleSystem>()) {
        if (agent && agent->actHealth <= 0) effect->loop = true;
        effect->Play();
    }
    _enemyTarget.reset();
}

void PlayerControl::SimulateProjectile(hl::ObjectRef _Projectile, hl::Vec3 /*_target*/) {
    // The grenade is made inside the thrower's capsule, which would push it out sideways.
    if (hl::GameObject* grenade = _Projectile.get())
        if (auto* body = grenade->get_component<hl::Body>()) body->ignore_contacts_with(rigid.get());
    start_routine(projectile_flight(_Projectile));
}

hl::Routine PlayerControl::projectile_flight(hl::ObjectRef grenade) {
    co_await hl::next_frame();  // in first-person play the aim of this next frame counts
    if (!grenade) co_return;
    grenade->set_position(object().position());
    const hl::Vec3 target = posTarget;
    const float g = gravity;
    const Launch launch = launch_for(hl::distance(grenade->position(), target), firingAngle, g);
    if (!launch.valid) co_return;
    grenade->set_rotation(hl::Quat::look_rotation(target - grenade->position(), hl::Vec3::up()));
    float elapsed = 0;
    while (elapsed < launch.duration) {
        const float dt = engine().time().delta();
        grenade->translate(grenade->transform_direction({0, (launch.vy - g * elapsed) * dt, launch.vx * dt}));
        elapsed += dt;
        co_await hl::next_frame();
        if (!grenade) co_return;
    }
}

void PlayerControl::SimulateShoot(hl::ObjectRef _Bullet, hl::Vec3 _target) {
    play_child_sound(object(), "ShotSound");
    start_routine(bullet_push(_Bullet, _target));
}

hl::Routine PlayerControl::bullet_push(hl::ObjectRef bullet, hl::Vec3 target) {
    co_await hl::next_frame();
    if (!bullet) co_return;
    const float reach = shootSpeed;
    if (shotgun) bullet->set_rotation(hl::Quat::look_rotation(target - shotgun->position(), hl::Vec3::up()));
    // Towards the aim, as far as the reach allows: the push does not depend on where the level lies.
    const hl::Vec3 force = hl::clamp_length(target - bullet->position(), reach);
    if (auto* body = bullet->get_component<hl::Body>(); body && force != hl::Vec3::zero())
        body->add_force(force, hl::ForceMode::Force);
}

void PlayerControl::take_reach_volume(hl::Volume& other) {
    _action = true;
    if (auto* renderer = object().get_component<hl::MeshRenderer>()) renderer->SetColor(hl::Color::red());
    _enemyTarget = other.object().parent();
}

void PlayerControl::on_trigger_enter(hl::Volume& other) {
    _goal = other.object().compare_tag("PlayerGoal");
    if (other.object().compare_tag("ActionEnemy")) take_reach_volume(other);
}

void PlayerControl::on_trigger_stay(hl::Volume& other) {
    if (other.object().compare_tag("ActionEnemy")) take_reach_volume(other);
}

void PlayerControl::on_trigger_exit(hl::Volume& other) {
    if (!other.object().compare_tag("ActionEnemy")) return;
    _action = false;
    if (auto* renderer = object().get_component<hl::MeshRenderer>()) renderer->SetColor(hl::Color::blue());
    _enemyTarget.reset();
}
