/*
 * Connects an agent component to the navigation world, which does the actual steering. Enabling
 * hands the agent to the world and disabling or destroying takes it out; between those, state_
 * links the two and requests are forwarded through it. Without state_ the component still keeps
 * its settings and destination, and answers from them alone.
 */
#include <algorithm>
#include <cmath>

#include "engine/navigation/navigation_world.h"
#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"

namespace hl {

// state_ is deliberately not copied: it ties one agent to the world, so the copy must join by its
// own on_enable. The destination does carry over.
NavAgent::NavAgent(const NavAgent& other)
    : Component(other),
      speed(other.speed),
      angularSpeed(other.angularSpeed),
      acceleration(other.acceleration),
      stoppingDistance(other.stoppingDistance),
      radius(other.radius),
      height(other.height),
      baseOffset(other.baseOffset),
      isStopped(other.isStopped),
      destination_(other.destination_),
      has_destination_(other.has_destination_) {}

NavAgent::~NavAgent() {
    if (state_) state_->world->remove_agent(*this);
}

void NavAgent::on_enable() {
    if (auto* world = engine().service<NavigationWorld>()) world->add_agent(*this);
}

void NavAgent::on_disable() {
    if (state_) state_->world->remove_agent(*this);
}

void NavAgent::set_destination(Vec3 target) {
    // A non-finite target is dropped and the earlier destination stays in force.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return;
    destination_ = target;
    has_destination_ = true;
    if (state_) state_->world->destination_changed(*this);
}

void NavAgent::reset_path() {
    has_destination_ = false;
    if (state_) state_->world->destination_changed(*this);
}

Vec3 NavAgent::velocity() const {
    return state_ ? state_->world->agent_velocity(*this) : Vec3::zero();
}

void NavAgent::set_velocity(Vec3 v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return;
    if (state_) state_->world->set_agent_velocity(*this, v);
}

float NavAgent::remaining_distance() const {
    if (!has_destination_) return 0;
    if (state_) return state_->world->remaining_distance(*this);
    // The agent's object sits baseOffset above the ground point, so that is taken off before
    // measuring the straight line.
    return distance(object().position() - Vec3(0, baseOffset, 0), destination_);
}

bool NavAgent::has_path() const {
    return state_ && state_->world->has_path(*this);
}
bool NavAgent::path_pending() const {
    return state_ && state_->world->path_pending(*this);
}

bool NavAgent::arrived() const {
    float reach = std::isfinite(stoppingDistance) ? std::max(stoppingDistance, 0.05f) : 0.05f;
    if (!has_destination_) return true;
    // Asked before the distance, so an agent still waiting for its path does not count as arrived.
    if (path_pending()) return false;
    float left = remaining_distance();
    if (left <= reach) return true;
    float r = std::isfinite(radius) ? std::max(radius, 0.05f) : 0.5f;
    // Accepts an agent that has come to rest close by, for instance beside a crowded goal. With
    // stoppingDistance 0 and radius 0.5, a distance of 0.4 misses the reach of 0.05 but passes
    // 0.55 once the speed is below 0.05.
    return left <= r + 0.05f && velocity().length() < 0.05f;
}

// A negative crowd_index means the agent has no place in a crowd, even if the world knows it.
bool NavAgent::on_mesh() const {
    return state_ && state_->crowd_index >= 0;
}

void NavAgent::warp(Vec3 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    if (state_)
        state_->world->warp(*this, p);
    else
        object().set_position(p + Vec3(0, baseOffset, 0));
}

HL_REGISTER_COMPONENT(NavAgent) {
    b.field("speed", &NavAgent::speed);
    b.field("angularSpeed", &NavAgent::angularSpeed);
    b.field("acceleration", &NavAgent::acceleration);
    b.field("stoppingDistance", &NavAgent::stoppingDistance);
    b.field("radius", &NavAgent::radius);
    b.field("height", &NavAgent::height);
    b.field("baseOffset", &NavAgent::baseOffset);
    b.field("isStopped", &NavAgent::isStopped);
    b.op("set_destination", &NavAgent::set_destination);
}

}  // namespace hl
