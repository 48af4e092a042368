#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/core.h"
#include "engine/physics/physics_internal.h"
#include "engine_api/object.h"

namespace hl {

using namespace physics;

namespace {

// Bullet's world, but for the velocities of kinematic bodies. Bullet works them out each step from the
// pose a kinematic body had at the last step to the pose it has now; ours are placed with both poses at
// once (sync), so that they always come out zero, at the cost of a matrix inversion and a rotation
// extraction per body. Here they are set to zero directly, as Bullet would leave them, with the last pose
// taken to be the present one.
class KinematicAtRestWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void saveKinematicState(btScalar step) override {
        if (step == btScalar(0)) return;
        const btVector3 zero(0, 0, 0);
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) continue;
            body->setLinearVelocity(zero);
            body->setAngularVelocity(zero);
            body->setInterpolationLinearVelocity(zero);
            body->setInterpolationAngularVelocity(zero);
            body->setInterpolationWorldTransform(body->getWorldTransform());
        }
    }
};

}  // namespace

PhysicsWorld::PhysicsWorld() {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    // Pairs looked for as each body's box is filed anew in the tree, which with the prediction below
    // happens every few steps: the whole tree against itself every step costs a walking crowd of kinematic
    // bodies more (they pair with no one but dynamic bodies, yet their boxes overlap).
    broadphase->m_deferedcollide = false;
    // Moving bodies' tree boxes reach a body's half size ahead along its motion: a walker's box is
    // re-filed in the tree every few steps instead of every step.
    broadphase->setVelocityPrediction(1.0f);
    broadphase_ = std::move(broadphase);
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<KinematicAtRestWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                    config_.get());
    world_->setGravity(bt(gravity_));
    world_->setForceUpdateAllAabbs(false);
    trigger_pass_ = std::make_unique<TriggerOverlaps>(*world_);
}

PhysicsWorld::~PhysicsWorld() {
    // Components outliving the world (they should not) forget it.
    for (auto& v : volumes_) {
        unplace(*v);
        v->volume->state_ = nullptr;
    }
    for (auto& b : bodies_) {
        if (b->in_world) world_->removeRigidBody(b->rigid.get());
        b->body->state_ = nullptr;
    }
}

void PhysicsWorld::set_gravity(Vec3 g) {
    gravity_ = finite_or(g, gravity_);
    world_->setGravity(bt(gravity_));
    for (auto& b : bodies_) apply_body_settings(*b, true);
}

// ---- registration ----

void PhysicsWorld::add_body(Body& body) {
    if (body.state_) return;
    auto state = body_pool_.make();
    BodyState& b = *state;
    b.world = this;
    b.body = &body;
    b.object = &body.object();
    b.index = bodies_.size();
    b.id = next_id_++;
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &empty_shape_);
    b.rigid = rigid_pool_.make(info);
    b.rigid->setUserIndex(kBodyObject);
    b.rigid->setUserPointer(&b);
    b.rigid->forceActivationState(DISABLE_DEACTIVATION);
    body.state_ = &b;
    bodies_.push_back(std::move(state));

    GameObject& o = body.object();
    b.rigid->setWorldTransform(btTransform(bt(o.rotation()), bt(o.position())));
    apply_body_settings(b, true);
    b.rigid->setLinearVelocity(bt(finite_or(body.velocity_, {})));
    b.rigid->setAngularVelocity(bt(finite_or(body.angular_velocity_, {}) * kDegToRad) *
                                b.rigid->getAngularFactor());
    rebuild_body(b);
    // Volumes below it may belong to it now.
    for (Volume* v : o.get_components_in_children<Volume>(true))
        if (v->state_) v->state_->needs_lookup = true;
}

void PhysicsWorld::remove_body(Body& body) {
    BodyState* b = body.state_;
    if (!b) return;
    ++removals_;
    body.velocity_ = hv(b->rigid->getLinearVelocity());
    body.angular_velocity_ = hv(b->rigid->getAngularVelocity()) * kRadToDeg;
    for (auto* list : {&b->solids, &b->triggers})
        for (VolumeState* v : std::vector<VolumeState*>(*list)) {
            unplace(*v);
            v->body = nullptr;
            v->needs_lookup = true;
        }
    if (b->in_world) world_->removeRigidBody(b->rigid.get());
    body.state_ = nullptr;
    size_t i = b->index;
    std::swap(bodies_[i], bodies_.back());
    bodies_[i]->index = i;
    bodies_.pop_back();
}

void PhysicsWorld::add_volume(Volume& volume) {
    if (volume.state_) return;
    auto state = volume_pool_.make();
    state->world = this;
    state->volume = &volume;
    state->object = &volume.object();
    state->id = next_id_++;
    state->index = volumes_.size();
    volume.state_ = state.get();
    volume_ids_.emplace(state->id, state.get());
    volume_of_.push_back(&volume);
    volumes_.push_back(std::move(state));
    hearing_.emplace_back();
    ++layout_;
    reconcile(*volumes_.back());
}

void PhysicsWorld::remove_volume(Volume& volume) {
    VolumeState* v = volume.state_;
    if (!v) return;
    ++removals_;
    unplace(*v);
    volume.state_ = nullptr;
    volume_ids_.erase(v->id);
    size_t i = v->index;
    std::swap(volumes_[i], volumes_.back());
    volumes_[i]->index = i;
    volumes_.pop_back();
    volume_of_[i] = volume_of_.back();
    volume_of_.pop_back();
    hearing_.pop_back();
    ++layout_;
}

BodyState* PhysicsWorld::find_body(GameObject& object) const {
    for (GameObject* o = &object; o; o = o->parent())
        for (Body* b : o->get_components<Body>())
            if (b->state_) return b->state_;
    return nullptr;
}

void PhysicsWorld::scene_starting(Scene&) {
    pairs_.clear();
}

void PhysicsWorld::before_physics_step(float step) {
    // The body settings game code changed count for the forces it adds in its physics step; shapes and
    // poses are synchronised when the step runs (and by any query before it).
    step_ = step;
    for (auto& b : bodies_) apply_body_settings(*b, false);
}

void PhysicsWorld::physics_step(float step) {
    step_ = step;
    sync();
    // Trigger pairs on the poses the step starts from, as Bullet's own contacts are.
    find_trigger_pairs();
    world_->stepSimulation(step, 0, step);
    aabb_fresh_ = aabb_moves_;
    write_back();
    collect_pairs();
    send_notices();
}

// ---- body access ----

Vec3 PhysicsWorld::body_velocity(const Body& body) const {
    return hv(body.state_->rigid->getLinearVelocity());
}

void PhysicsWorld::set_body_velocity(Body& body, Vec3 v) {
    body.state_->rigid->setLinearVelocity(bt(finite_or(v, {})));
}

Vec3 PhysicsWorld::body_angular_velocity(const Body& body) const {
    return hv(body.state_->rigid->getAngularVelocity()) * kRadToDeg;
}

void PhysicsWorld::set_body_angular_velocity(Body& body, Vec3 deg_per_s) {
    // Frozen axes keep still whatever is written.
    btRigidBody& r = *body.state_->rigid;
    r.setAngularVelocity(bt(finite_or(deg_per_s, {}) * kDegToRad) * r.getAngularFactor());
}

void PhysicsWorld::add_body_force(Body& body, Vec3 force, ForceMode mode) {
    BodyState& b = *body.state_;
    if (b.kinematic) return;
    force = finite_or(force, {});
    btRigidBody& r = *b.rigid;
    float m = body.effective_mass();
    switch (mode) {
        case ForceMode::Force:
            r.applyCentralForce(bt(force));
            break;
        case ForceMode::Acceleration:
            r.applyCentralForce(bt(force * m));
            break;
        case ForceMode::Impulse:
            r.setLinearVelocity(r.getLinearVelocity() + bt(force / m));
            break;
        case ForceMode::VelocityChange:
            r.setLinearVelocity(r.getLinearVelocity() + bt(force));
            break;
    }
}

// ---- the subsystem ----

namespace {
SubsystemRegistration physics_registration{"physics", 10, [](Core& core) -> std::unique_ptr<Subsystem> {
                                               auto world = std::make_unique<PhysicsWorld>();
                                               world->set_workers(&core.workers());
                                               core.provide<Physics>(world.get());
                                               core.provide<PhysicsWorld>(world.get());
                                               return world;
                                           }};
}  // namespace

}  // namespace hl
