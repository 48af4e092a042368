/*
 * Lets a body keep its own velocities until a physics world simulates it, and forwards to that
 * world from then on. Enabling the body asks the engine's PhysicsWorld to add it; while state_ is
 * set, velocity reads, writes and forces go through state_->world, and otherwise the local fields
 * serve. Disabling or destroying the body takes it out of the world again.
 */
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine_api/engine.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"

namespace hl {

// Velocities are read through the getters, so a copy of a simulated body starts with its current
// motion, not with the local fields. The source's state_ is not taken over.
Body::Body(const Body& other)
    : Component(other),
      mass(other.mass),
      drag(other.drag),
      angularDrag(other.angularDrag),
      useGravity(other.useGravity),
      isKinematic(other.isKinematic),
      freezeRotation(other.freezeRotation),
      freezeRotationX(other.freezeRotationX),
      freezeRotationY(other.freezeRotationY),
      freezeRotationZ(other.freezeRotationZ),
      velocity_(other.velocity()),
      angular_velocity_(other.angular_velocity()) {}

Body::~Body() {
    if (state_) state_->world->remove_body(*this);
}

float Body::effective_mass() const {
    // A NaN or infinite mass counts as 1, and zero, negative or tiny masses become 0.001, so
    // add_force never divides by zero: an impulse of 2 on mass 0 adds 2 / 0.001 = 2000.
    return std::isfinite(mass) ? std::max(mass, 0.001f) : 1.0f;
}

Vec3 Body::velocity() const {
    return state_ ? state_->world->body_velocity(*this) : velocity_;
}

void Body::set_velocity(Vec3 v) {
    if (state_)
        state_->world->set_body_velocity(*this, v);
    else
        velocity_ = v;
}

Vec3 Body::angular_velocity() const {
    return state_ ? state_->world->body_angular_velocity(*this) : angular_velocity_;
}

void Body::set_angular_velocity(Vec3 deg_per_s) {
    if (state_)
        state_->world->set_body_angular_velocity(*this, deg_per_s);
    else
        angular_velocity_ = deg_per_s;
}

void Body::add_force(Vec3 force, ForceMode mode) {
    if (state_) return state_->world->add_body_force(*this, force, mode);
    // Out of the simulation only the changes that act at once are kept.
    if (isKinematic) return;
    if (mode == ForceMode::Impulse) velocity_ += force / effective_mass();
    if (mode == ForceMode::VelocityChange) velocity_ += force;
}

void Body::on_enable() {
    if (auto* world = engine().service<PhysicsWorld>()) world->add_body(*this);
}

void Body::on_disable() {
    if (state_) state_->world->remove_body(*this);
}

HL_REGISTER_COMPONENT(Body) {
    b.field("mass", &Body::mass);
    b.field("drag", &Body::drag);
    b.field("angularDrag", &Body::angularDrag);
    b.field("useGravity", &Body::useGravity);
    b.field("isKinematic", &Body::isKinematic);
    b.field("freezeRotation", &Body::freezeRotation);
    b.field("freezeRotationX", &Body::freezeRotationX);
    b.field("freezeRotationY", &Body::freezeRotationY);
    b.field("freezeRotationZ", &Body::freezeRotationZ);
}

}  // namespace hl
