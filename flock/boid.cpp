/*
 * Spawns a swarm member's body from the shared template and moves it by setting its position.
 * Steering changes only the desired velocity; UpdateBoid makes a second, private velocity chase it
 * and moves the body by that. With no body, position() gives the origin and UpdateBoid does
 * nothing.
 */
#include "flock/boid.h"

#include <string>

#include "engine_api/engine.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/random.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "flock/control.h"

Boid::Boid(int BoidID) {
    hl::Engine& engine = *hl::Engine::current();
    velocity = hl::Vec3::zero();
    if (hl::GameObject* tpl = Control::physBoid.get()) {
        body = engine.scene().instantiate(*tpl, RandomVector(30), hl::Quat::identity());
        if (auto* renderer = body->get_component<hl::MeshRenderer>()) {
            r = renderer;
            originalColor = renderer->color;
        }
    }
    ID = BoidID;
    if (body) body->set_name("Boid " + std::to_string(ID));
    // Can be as long as about 3.46 (2 on all three axes), above kMaxSpeed, until the first
    // UpdateBoid caps it.
    velocity = RandomVector(2);
    hl::log_line("Boid " + std::to_string(ID) + " created.");
}

hl::Vec3 Boid::position() const {
    return body ? body->position() : hl::Vec3::zero();
}

void Boid::SetColorIntensity(float amount) {
    // Scales the stored colour, not the current one, so repeated calls don't compound.
    if (r)
        r->color = hl::Color(originalColor.r * amount, originalColor.g * amount, originalColor.b * amount, 1);
}

void Boid::UpdateBoid(bool Use2D) {
    hl::GameObject* b = body.get();
    if (!b) return;
    float dt = b->scene().engine().time().delta();
    currentVelocity = hl::lerp(currentVelocity, velocity, dt * 4);
    hl::Vec3 p = b->position() + currentVelocity * dt;
    if (velocity.length() > kMaxSpeed) velocity = velocity.normalized() * kMaxSpeed;
    // Wraps to the opposite side: with radius 50, (60, 0, 0) becomes (-50, 0, 0), and the
    // unchanged velocity then leads back inwards.
    if (p.length() > Control::maxDistanceFromOrigin) p = -(p.normalized()) * Control::maxDistanceFromOrigin;
    if (Use2D) p.y = 0;
    b->set_position(p);
}

hl::Vec3 Boid::RandomVector(float minMax) {
    hl::Random& random = hl::Engine::current()->random();
    float x = random.range(-minMax, minMax);
    float y = random.range(-minMax, minMax);
    float z = random.range(-minMax, minMax);
    return {x, y, z};
}
