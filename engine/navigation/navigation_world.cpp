#include "engine/navigation/navigation_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/core.h"
#include "engine_api/object.h"

namespace hl {

namespace {

constexpr float kMaxAgentRadius = 4;       // metres
constexpr float kJoinReach = 5;            // metres: how far from the mesh an agent may stand and still join
constexpr float kDestinationReach = 1e4f;  // metres: destinations anywhere are projected onto the mesh
constexpr float kTurnSpeed = 0.05f;        // m/s: slower than this an agent does not turn
constexpr int kFirstCapacity = 64;
// Metres: a crowd is made for agents at least this wide. Its neighbour grid has cells three times as wide,
// and a neighbour search reads at most 32 agents from the cells it covers: wider cells would fill that in
// a dense crowd before the nearest were read.
constexpr float kLeastCrowdRadius = 1;
constexpr float kOffSurfaceSlack = 0.1f;  // metres beyond the agent's radius that still count as on the mesh

float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
Vec3 from(const float* f) {
    return {f[0], f[1], f[2]};
}
float flat_distance(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

bool planning(const dtCrowdAgent& ca) {
    return ca.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ca.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ca.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

NavigationWorld::~NavigationWorld() {
    for (auto& a : agents_) a->agent->state_ = nullptr;
    for (NavSurface* s : surfaces_) s->state_->world = nullptr;
}

// ---- surfaces ----

void NavigationWorld::add_surface(NavSurface& surface) {
    if (surface.state_ && surface.state_->world == this) return;
    surface.state_ = std::make_unique<NavSurfaceState>();
    surface.state_->world = this;
    surface.state_->surface = &surface;
    surfaces_.push_back(&surface);
}

void NavigationWorld::remove_surface(NavSurface& surface) {
    if (!surface.state_ || surface.state_->world != this) return;
    for (auto& a : agents_)
        if (a->surface == surface.state_.get()) leave(*a);
    std::erase(surfaces_, &surface);
    surface.state_->world = nullptr;
}

NavSurfaceState* NavigationWorld::active_state() const {
    for (NavSurface* s : surfaces_)
        if (s->enabled() && s->object().active_in_scene() && s->state_->polygons > 0) return s->state_.get();
    return nullptr;
}

NavSurface* NavigationWorld::active_surface() const {
    NavSurfaceState* s = active_state();
    return s ? s->surface : nullptr;
}

std::optional<Vec3> NavigationWorld::nearest_point(Vec3 p, float reach) const {
    dtPolyRef ref;
    Vec3 out;
    if (NavSurfaceState* s = active_state(); s && s->nearest(p, reach, ref, out)) return out;
    return std::nullopt;
}

size_t NavigationWorld::agent_count() const {
    NavSurfaceState* s = active_state();
    return s ? static_cast<size_t>(s->member_count) : 0;
}

// ---- crowds ----

bool NavigationWorld::ensure_crowd(NavSurfaceState& s, float radius) {
    if (!s.mesh) return false;
    if (s.crowd && s.member_count < s.capacity && radius <= s.max_radius) return true;
    int capacity =
        s.crowd && s.member_count >= s.capacity ? s.capacity * 2 : std::max(s.capacity, kFirstCapacity);
    rebuild_crowd(s, capacity, std::max({s.max_radius, radius, kLeastCrowdRadius}));
    return s.crowd != nullptr;
}

// Makes a new crowd and moves the members over, where they stand.
void NavigationWorld::configure_crowd(dtCrowd& crowd, const dtQueryFilter& filter) {
    dtObstacleAvoidanceParams avoid = *crowd.getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 1;
    crowd.setObstacleAvoidanceParams(0, &avoid);
    *crowd.getEditableFilter(0) = filter;
}

void NavigationWorld::rebuild_crowd(NavSurfaceState& s, int capacity, float max_radius) {
    std::vector<std::pair<NavAgentState*, Vec3>> members;
    for (NavAgentState* a : s.members)
        if (a) members.emplace_back(a, from(s.crowd->getAgent(a->crowd_index)->npos));
    for (auto& [a, p] : members) {
        a->surface = nullptr;
        a->crowd_index = -1;
        a->target_sent = false;
    }
    s.crowd.reset(dtAllocCrowd());
    if (!s.crowd || !s.crowd->init(capacity, max_radius, s.mesh.get())) {
        s.crowd.reset();
        s.capacity = 0;
        s.members.clear();
        s.member_count = 0;
        return;
    }
    configure_crowd(*s.crowd, s.filter);
    s.capacity = capacity;
    s.max_radius = max_radius;
    s.members.assign(capacity, nullptr);
    s.member_count = 0;
    for (auto& [a, p] : members) {
        a->params = params_for(*a->agent);
        int idx = s.crowd->addAgent(&p.x, &a->params);
        if (idx < 0) continue;
        a->surface = &s;
        a->crowd_index = idx;
        s.members[idx] = a;
        ++s.member_count;
    }
}

dtCrowdAgentParams NavigationWorld::params_for(const NavAgent& agent) {
    dtCrowdAgentParams p{};
    p.radius = std::clamp(finite_or(agent.radius, 0.5f), 0.05f, kMaxAgentRadius);
    p.height = std::clamp(finite_or(agent.height, 2), 0.1f, 20.0f);
    p.maxAcceleration = std::max(0.0f, finite_or(agent.acceleration, 8));
    p.maxSpeed = std::max(0.0f, finite_or(agent.speed, 3.5f));
    // Neighbours and walls within 3 m at the usual radius: agents walking head-on at full speed still see
    // each other in time to step aside, and the neighbour search and avoidance cost a fifth less than at 4 m.
    p.collisionQueryRange = p.radius * 6;
    p.pathOptimizationRange = p.radius * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.separationWeight = 2;
    p.queryFilterType = 0;
    return p;
}

void NavigationWorld::join(NavAgentState& a, NavSurfaceState& s) {
    NavAgent& agent = *a.agent;
    dtCrowdAgentParams params = params_for(agent);
    if (!ensure_crowd(s, params.radius)) return;
    GameObject& o = agent.object();
    dtPolyRef ref;
    Vec3 p;
    if (!on_surface(s, agent, params, ref, p)) return;
    a.params = params;
    int idx = s.crowd->addAgent(&p.x, &a.params);
    if (idx < 0) return;
    a.surface = &s;
    a.crowd_index = idx;
    s.members[idx] = &a;
    ++s.member_count;
    a.target_sent = false;
    a.holding = false;
    a.written = o.position();
    a.written_version = o.transform_version();
    if (agent.has_destination_) {
        dtPolyRef tref;
        Vec3 t;
        if (s.nearest(agent.destination_, kDestinationReach, tref, t)) {
            a.target = t;
            a.target_ref = tref;
            agent.destination_ = t;
        } else {
            a.target_ref = 0;
        }
    }
    if (agent.velocity_ != Vec3::zero()) set_agent_velocity(agent, agent.velocity_);
}

bool NavigationWorld::on_surface(const NavSurfaceState& s, const NavAgent& agent,
                                 const dtCrowdAgentParams& params, dtPolyRef& ref, Vec3& p) {
    Vec3 feet = agent.object().position() - Vec3(0, finite_or(agent.baseOffset, 0), 0);
    if (!s.nearest(feet, kJoinReach, ref, p)) return false;
    return flat_distance(feet, p) <= params.radius + kOffSurfaceSlack &&
           std::fabs(feet.y - p.y) <= params.height;
}

void NavigationWorld::leave(NavAgentState& a) {
    if (a.crowd_index >= 0 && a.surface && a.surface->crowd) {
        a.agent->velocity_ = from(a.surface->crowd->getAgent(a.crowd_index)->vel);
        a.surface->crowd->removeAgent(a.crowd_index);
        a.surface->members[a.crowd_index] = nullptr;
        --a.surface->member_count;
    }
    a.surface = nullptr;
    a.crowd_index = -1;
    a.target_sent = false;
    a.holding = false;
}

// ---- agents ----

void NavigationWorld::add_agent(NavAgent& agent) {
    if (agent.state_) return;
    auto state = agent_pool_.make();
    state->world = this;
    state->agent = &agent;
    state->object = &agent.object();
    state->index = agents_.size();
    agent.state_ = state.get();
    agents_.push_back(std::move(state));
    if (NavSurfaceState* s = active_state()) join(*agents_.back(), *s);
}

void NavigationWorld::remove_agent(NavAgent& agent) {
    NavAgentState* a = agent.state_;
    if (!a) return;
    leave(*a);
    agent.state_ = nullptr;
    size_t i = a->index;
    std::swap(agents_[i], agents_.back());
    agents_[i]->index = i;
    agents_.pop_back();
}

void NavigationWorld::send_target(NavAgentState& a) {
    if (a.crowd_index < 0 || !a.target_ref) return;
    a.surface->crowd->requestMoveTarget(a.crowd_index, a.target_ref, &a.target.x);
    a.target_sent = true;
}

void NavigationWorld::destination_changed(NavAgent& agent) {
    NavAgentState& a = *agent.state_;
    if (!agent.has_destination_) {
        if (a.target_sent) a.surface->crowd->resetMoveTarget(a.crowd_index);
        a.target_sent = false;
        a.holding = false;
        return;
    }
    NavSurfaceState* s = a.crowd_index >= 0 ? a.surface : active_state();
    dtPolyRef ref;
    Vec3 t;
    if (!s || !s->nearest(agent.destination_, kDestinationReach, ref, t)) return;
    agent.destination_ = t;
    if (a.crowd_index < 0) return;  // sent when the agent joins the crowd
    // The same destination again (game code sets it every frame) keeps the path being walked.
    if ((a.target_sent || a.holding) && ref == a.target_ref && (t - a.target).length_squared() < 1e-6f)
        return;
    a.target = t;
    a.target_ref = ref;
    a.holding = false;
    a.target_sent = false;
    if (!agent.isStopped) send_target(a);
}

// Puts the crowd agent at `p`, keeping its destination and, with `keep_velocity`, its velocity. The crowd
// has no call that moves an agent: it leaves the crowd and joins again there (perhaps under another index).
void NavigationWorld::place_agent(NavAgentState& a, Vec3 p, bool keep_velocity) {
    NavSurfaceState& s = *a.surface;
    const Vec3 velocity = from(s.crowd->getAgent(a.crowd_index)->vel);
    s.crowd->removeAgent(a.crowd_index);
    s.members[a.crowd_index] = nullptr;
    const int idx = s.crowd->addAgent(&p.x, &a.params);
    if (idx < 0) {  // cannot happen while the slot just given back is free; leave the crowd cleanly
        --s.member_count;
        a.surface = nullptr;
        a.crowd_index = -1;
        a.target_sent = false;
        return;
    }
    a.crowd_index = idx;
    s.members[idx] = &a;
    if (a.target_sent) send_target(a);
    if (keep_velocity) write_velocity(s, idx, velocity);
}

// The crowd has no call that sets an agent's velocity (it joins at rest): this is the one write into its
// agent state, for NavAgent::set_velocity and for an agent placed while it walks.
void NavigationWorld::write_velocity(NavSurfaceState& s, int index, Vec3 v) {
    std::memcpy(s.crowd->getEditableAgent(index)->vel, &v.x, sizeof(float) * 3);
}

// When something else moved the object (its transform, a push on its body), the agent goes on from where
// the object stands now; moved off the surface, it leaves the crowd and holds still until it is back.
void NavigationWorld::follow_object(NavAgentState& a) {
    GameObject& o = *a.object;
    if (o.transform_version() == a.written_version) return;
    a.written_version = o.transform_version();
    Vec3 pos = o.position();
    const bool moved = flat_distance(pos, a.written) >= 1e-3f;  // else only a turn, or a lift the mesh undoes
    a.written = pos;
    if (!moved) return;
    dtPolyRef ref;
    Vec3 p;
    if (on_surface(*a.surface, *a.agent, a.params, ref, p)) {
        place_agent(a, p, true);
    } else {
        leave(a);
        a.agent->velocity_ = Vec3::zero();
    }
}

void NavigationWorld::update_params(NavAgentState& a) {
    dtCrowdAgentParams p = params_for(*a.agent);
    if (p.radius == a.params.radius && p.height == a.params.height && p.maxSpeed == a.params.maxSpeed &&
        p.maxAcceleration == a.params.maxAcceleration)
        return;
    if (p.radius > a.surface->max_radius) {
        NavSurfaceState& s = *a.surface;
        bool sent = a.target_sent;
        rebuild_crowd(s, s.capacity, p.radius);
        if (a.crowd_index < 0) return;
        if (sent && !a.agent->isStopped) send_target(a);
    }
    a.params = p;
    a.surface->crowd->updateAgentParameters(a.crowd_index, &a.params);
}

void NavigationWorld::write_object(NavAgentState& a, float dt) {
    NavAgent& agent = *a.agent;
    GameObject& o = *a.object;
    const dtCrowdAgent* ca = a.surface->crowd->getAgent(a.crowd_index);
    Vec3 p = from(ca->npos) + Vec3(0, finite_or(agent.baseOffset, 0), 0);
    if (p != o.position()) o.set_position(p);
    Vec3 flat(ca->vel[0], 0, ca->vel[2]);
    float turn = std::max(0.0f, finite_or(agent.angularSpeed, 0)) * dt;
    if (flat.length() > kTurnSpeed && turn > 0) {
        Quat now = o.rotation();
        Quat q;
        if (std::fabs(now.x) < 1e-6f && std::fabs(now.z) < 1e-6f) {
            // Upright, as agents stand: turning is a change of heading about +y, which is what
            // rotate_towards gives between two headings, without its general quaternion work.
            float heading = 2 * std::atan2(now.y, now.w) * kRadToDeg;
            float wanted = std::atan2(flat.x, flat.z) * kRadToDeg;
            float left = std::remainder(wanted - heading, 360.0f);
            q = Quat::angle_axis(heading + std::clamp(left, -turn, turn), Vec3::up());
        } else {
            q = rotate_towards(now, Quat::look_rotation(flat), turn);
        }
        if (q != now) o.set_rotation(q);
    }
    a.written = o.position();
    a.written_version = o.transform_version();
}

void NavigationWorld::advance(float dt) {
    if (!(dt > 0)) return;
    NavSurfaceState* active = active_state();
    for (size_t i = 0; i < agents_.size(); ++i) {
        NavAgentState& a = *agents_[i];
        NavAgent& agent = *a.agent;
        if (a.surface != active || a.crowd_index < 0) {
            leave(a);
            if (active) join(a, *active);
        }
        if (a.crowd_index < 0) continue;
        follow_object(a);
        if (a.crowd_index < 0) continue;
        update_params(a);
        if (a.crowd_index < 0) continue;
        dtCrowd& crowd = *a.surface->crowd;
        if (agent.isStopped) {
            if (a.target_sent) crowd.resetMoveTarget(a.crowd_index);
            a.target_sent = false;
            continue;
        }
        if (!agent.has_destination_) continue;
        if (a.holding) {
            float reach =
                std::max(0.0f, finite_or(agent.stoppingDistance, 0)) + std::max(a.params.radius, 0.25f);
            if (flat_distance(from(crowd.getAgent(a.crowd_index)->npos), a.target) > reach) a.holding = false;
        }
        if (!a.target_sent && !a.holding) send_target(a);
    }
    if (!active || !active->crowd || active->member_count == 0) return;

    // The crowd steers every agent in every frame.
    active->crowd->update(dt, nullptr);

    // Placing an agent may give it another index: walk a list taken first.
    members_.clear();
    for (NavAgentState* a : active->members)
        if (a) members_.push_back(a);
    for (NavAgentState* a : members_) {
        NavAgent& agent = *a->agent;
        const dtCrowdAgent* ca = active->crowd->getAgent(a->crowd_index);
        if (agent.isStopped) {
            // Others may have pushed it in the crowd; its object stays, and so does the agent.
            Vec3 feet = a->object->position() - Vec3(0, finite_or(agent.baseOffset, 0), 0);
            if (flat_distance(from(ca->npos), feet) > 1e-3f || ca->vel[0] != 0 || ca->vel[2] != 0) {
                dtPolyRef ref;
                Vec3 p;
                if (active->nearest(feet, kJoinReach, ref, p)) place_agent(*a, p, false);
            }
            continue;
        }
        float stop = std::max(0.0f, finite_or(agent.stoppingDistance, 0));
        if (a->target_sent && stop > 0 && !path_pending(agent) && remaining_distance(agent) <= stop) {
            // It stops where it is: no braking run past the stopping distance.
            active->crowd->resetMoveTarget(a->crowd_index);
            a->target_sent = false;
            a->holding = true;
            place_agent(*a, from(ca->npos), false);
        }
        write_object(*a, dt);
    }
}

void NavigationWorld::warp(NavAgent& agent, Vec3 p) {
    NavAgentState& a = *agent.state_;
    GameObject& o = agent.object();
    float offset = finite_or(agent.baseOffset, 0);
    dtPolyRef ref;
    Vec3 q;
    if (a.crowd_index >= 0 && a.surface->nearest(p, kJoinReach, ref, q)) {
        place_agent(a, q, false);
        o.set_position(q + Vec3(0, offset, 0));
        a.written = o.position();
        a.written_version = o.transform_version();
    } else {
        o.set_position(p + Vec3(0, offset, 0));
    }
}

// ---- queries ----

Vec3 NavigationWorld::agent_velocity(const NavAgent& agent) const {
    const NavAgentState& a = *agent.state_;
    if (a.crowd_index < 0 || agent.isStopped) return Vec3::zero();
    return from(a.surface->crowd->getAgent(a.crowd_index)->vel);
}

void NavigationWorld::set_agent_velocity(NavAgent& agent, Vec3 v) {
    NavAgentState& a = *agent.state_;
    if (a.crowd_index < 0) {
        agent.velocity_ = v;
        return;
    }
    write_velocity(*a.surface, a.crowd_index, v);
}

float NavigationWorld::remaining_distance(const NavAgent& agent) const {
    const NavAgentState& a = *agent.state_;
    if (a.crowd_index < 0)
        return distance(agent.object().position() - Vec3(0, finite_or(agent.baseOffset, 0), 0),
                        agent.destination_);
    const dtCrowdAgent& ca = *a.surface->crowd->getAgent(a.crowd_index);
    Vec3 at = from(ca.npos);
    if (!a.target_sent || planning(ca) || ca.targetState != DT_CROWDAGENT_TARGET_VALID || ca.ncorners == 0)
        return distance(at, agent.destination_);
    float sum = 0;
    Vec3 prev = at;
    for (int i = 0; i < ca.ncorners; ++i) {
        Vec3 c = from(&ca.cornerVerts[i * 3]);
        sum += distance(prev, c);
        prev = c;
    }
    if (!(ca.cornerFlags[ca.ncorners - 1] & DT_STRAIGHTPATH_END))
        sum += distance(prev, from(ca.corridor.getTarget()));
    return sum;
}

bool NavigationWorld::has_path(const NavAgent& agent) const {
    const NavAgentState& a = *agent.state_;
    if (a.crowd_index < 0 || !agent.has_destination_) return false;
    if (a.holding || agent.isStopped) return true;
    return a.target_sent &&
           a.surface->crowd->getAgent(a.crowd_index)->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool NavigationWorld::path_pending(const NavAgent& agent) const {
    const NavAgentState& a = *agent.state_;
    return a.crowd_index >= 0 && a.target_sent && planning(*a.surface->crowd->getAgent(a.crowd_index));
}

// ---- the subsystem ----

namespace {
SubsystemRegistration navigation_registration{"navigation", 20, [](Core& core) -> std::unique_ptr<Subsystem> {
                                                  auto world = std::make_unique<NavigationWorld>();
                                                  core.provide<Navigation>(world.get());
                                                  core.provide<NavigationWorld>(world.get());
                                                  return world;
                                              }};
}  // namespace

}  // namespace hl
