#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/access.h"
#include "engine/core/core.h"
#include "engine_api/camera.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"

namespace hl {

namespace {

// Broadphase groups: who may pair with whom.
constexpr int kStaticSolid = 1;
constexpr int kDynamicBody = 2;
constexpr int kBodyTrigger = 4;
constexpr int kStaticTrigger = 8;
constexpr int kEmptyBody = 16;  // a body without solid volumes pairs with nothing
constexpr int kKinematicBody = 32;

int mask_of(int group) {
    switch (group) {
        case kStaticSolid:
            return kDynamicBody | kBodyTrigger;
        case kDynamicBody:
            return kStaticSolid | kDynamicBody | kKinematicBody | kBodyTrigger | kStaticTrigger;
        case kKinematicBody:
            return kDynamicBody | kBodyTrigger | kStaticTrigger;
        case kBodyTrigger:
            return kStaticSolid | kDynamicBody | kKinematicBody | kBodyTrigger | kStaticTrigger;
        case kStaticTrigger:
            return kDynamicBody | kKinematicBody | kBodyTrigger;
        default:
            return 0;
    }
}

// What a collision object stands for, in its user index.
constexpr int kOwnObject = 1;   // user pointer: VolumeState
constexpr int kBodyObject = 2;  // user pointer: BodyState

constexpr float kMinExtent = 1e-3f;     // metres: the smallest half size a shape is given
constexpr float kPlaneDepth = 1.0f;     // metres of solid below a plane's surface
constexpr float kTriggerSlack = 1e-3f;  // a trigger overlaps when the gap is at most this
constexpr float kFarRay = 1e5f;         // metres: how far an unbounded ray looks

float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
Vec3 finite_or(Vec3 v, Vec3 fallback) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
}
float size_of(float v) {
    return std::max(std::fabs(finite_or(v, 0)), 2 * kMinExtent);
}

btVector3 bt(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3 hv(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion bt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
Quat hq(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// Sum of the transform versions from `o` up to, not including, `stop` (null: the root). Versions only
// grow, so any move of the object or of an ancestor changes the sum.
uint64_t chain_version(const GameObject& o, const GameObject* stop = nullptr) {
    uint64_t sum = 0;
    for (const GameObject* p = &o; p && p != stop; p = p->parent()) sum += p->transform_version() + 1;
    return sum;
}

uint64_t parent_hash(const GameObject& o) {
    uint64_t h = 1469598103934665603ull;
    for (const GameObject* p = o.parent(); p; p = p->parent()) {
        h ^= reinterpret_cast<uintptr_t>(p);
        h *= 1099511628211ull;
    }
    return h;
}

ShapeKey key_of(const Volume& v) {
    ShapeKey k;
    k.shape = v.shape();
    Vec3 s = v.object().lossy_scale();
    k.numbers = {v.center.x, v.center.y, v.center.z, s.x, s.y, s.z, 0, 0, 0, 0, 0, 0};
    switch (v.shape()) {
        case Volume::Shape::Box: {
            Vec3 z = static_cast<const BoxVolume&>(v).size;
            k.numbers[6] = z.x, k.numbers[7] = z.y, k.numbers[8] = z.z;
            break;
        }
        case Volume::Shape::Sphere:
            k.numbers[6] = static_cast<const SphereVolume&>(v).radius;
            break;
        case Volume::Shape::Capsule: {
            auto& c = static_cast<const CapsuleVolume&>(v);
            k.numbers[6] = c.radius, k.numbers[7] = c.height, k.numbers[8] = static_cast<float>(c.direction);
            break;
        }
        case Volume::Shape::Mesh: {
            auto& m = static_cast<const MeshVolume&>(v);
            k.mesh_vertices = m.vertices.size();
            k.mesh_indices = m.triangles.size();
            break;
        }
        case Volume::Shape::Plane: {
            Vec3 z = static_cast<const PlaneVolume&>(v).size;
            k.numbers[6] = z.x, k.numbers[7] = z.z;
            break;
        }
    }
    return k;
}

// Bullet's damping d scales velocity by (1 - d)^step; drag scales it by 1 / (1 + drag * step).
float damping_for(float drag, float step) {
    drag = std::max(0.0f, finite_or(drag, 0));
    if (drag == 0) return 0;
    float d = 1 - std::pow(1 + drag * step, -1 / step);
    return std::clamp(finite_or(d, 1), 0.0f, 1.0f);
}

}  // namespace

PhysicsWorld::PhysicsWorld() {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    // Pairs looked for once a step over the whole tree, not for each moved body as it moves: a crowd of
    // bodies moves every step.
    broadphase->m_deferedcollide = true;
    // Moving bodies' tree boxes reach a body's half size ahead along its motion: a walker's box is
    // re-filed in the tree every few steps instead of every step.
    broadphase->setVelocityPrediction(1.0f);
    broadphase_ = std::move(broadphase);
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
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
    auto state = std::make_unique<BodyState>();
    BodyState& b = *state;
    b.world = this;
    b.body = &body;
    b.index = bodies_.size();
    b.id = next_id_++;
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &empty_shape_);
    b.rigid = std::make_unique<btRigidBody>(info);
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
    auto state = std::make_unique<VolumeState>();
    state->world = this;
    state->volume = &volume;
    state->id = next_id_++;
    state->index = volumes_.size();
    volume.state_ = state.get();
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
    size_t i = v->index;
    std::swap(volumes_[i], volumes_.back());
    volumes_[i]->index = i;
    volumes_.pop_back();
    hearing_.pop_back();
    ++layout_;
}

BodyState* PhysicsWorld::find_body(GameObject& object) const {
    for (GameObject* o = &object; o; o = o->parent())
        for (Body* b : o->get_components<Body>())
            if (b->state_) return b->state_;
    return nullptr;
}

// ---- shapes and placement ----

void PhysicsWorld::build_shape(VolumeState& v) {
    const Volume& vol = *v.volume;
    Vec3 s = finite_or(vol.object().lossy_scale(), Vec3::one());
    Vec3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    v.shape.reset();
    v.mesh.reset();
    v.shape_offset = btVector3(0, 0, 0);
    v.shape_for_body = v.body != nullptr;
    switch (vol.shape()) {
        case Volume::Shape::Box: {
            Vec3 z = finite_or(static_cast<const BoxVolume&>(vol).size, Vec3::one());
            v.shape = std::make_unique<btBoxShape>(
                btVector3(size_of(z.x * as.x), size_of(z.y * as.y), size_of(z.z * as.z)) * 0.5f);
            break;
        }
        case Volume::Shape::Sphere: {
            float r = std::fabs(finite_or(static_cast<const SphereVolume&>(vol).radius, 0.5f));
            v.shape = std::make_unique<btSphereShape>(std::max(r * std::max({as.x, as.y, as.z}), kMinExtent));
            break;
        }
        case Volume::Shape::Capsule: {
            auto& c = static_cast<const CapsuleVolume&>(vol);
            int axis = std::clamp(c.direction, 0, 2);
            float along = axis == 0 ? as.x : axis == 1 ? as.y : as.z;
            float across = axis == 0   ? std::max(as.y, as.z)
                           : axis == 1 ? std::max(as.x, as.z)
                                       : std::max(as.x, as.y);
            float r = std::max(std::fabs(finite_or(c.radius, 0.5f)) * across, kMinExtent);
            float h = std::max(std::fabs(finite_or(c.height, 2)) * along, 2 * r);
            float cyl = h - 2 * r;
            if (axis == 0)
                v.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
            else if (axis == 1)
                v.shape = std::make_unique<btCapsuleShape>(r, cyl);
            else
                v.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
            break;
        }
        case Volume::Shape::Plane: {
            Vec3 z = finite_or(static_cast<const PlaneVolume&>(vol).size, Vec3(10, 0, 10));
            v.shape = std::make_unique<btBoxShape>(
                btVector3(size_of(z.x * as.x) * 0.5f, kPlaneDepth * 0.5f, size_of(z.z * as.z) * 0.5f));
            v.shape_offset = btVector3(0, -kPlaneDepth * 0.5f, 0);
            break;
        }
        case Volume::Shape::Mesh: {
            auto& m = static_cast<const MeshVolume&>(vol);
            v.mesh_vertices.clear();
            v.mesh_indices.clear();
            for (Vec3 p : m.vertices) {
                Vec3 q = scale(finite_or(p, {}), s);
                v.mesh_vertices.insert(v.mesh_vertices.end(), {q.x, q.y, q.z});
            }
            const int n = static_cast<int>(m.vertices.size());
            for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
                int a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
                if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
                v.mesh_indices.insert(v.mesh_indices.end(), {a, b, c});
            }
            if (v.mesh_indices.empty()) break;
            if (v.body) {
                // A moving mesh acts as the box around its vertices.
                btVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
                for (size_t i = 0; i < v.mesh_vertices.size(); i += 3) {
                    btVector3 p(v.mesh_vertices[i], v.mesh_vertices[i + 1], v.mesh_vertices[i + 2]);
                    lo.setMin(p);
                    hi.setMax(p);
                }
                btVector3 half = (hi - lo) * 0.5f;
                half.setMax(btVector3(kMinExtent, kMinExtent, kMinExtent));
                v.shape = std::make_unique<btBoxShape>(half);
                v.shape_offset = (hi + lo) * 0.5f;
                break;
            }
            v.mesh = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(v.mesh_indices.size() / 3), v.mesh_indices.data(), 3 * sizeof(int),
                static_cast<int>(v.mesh_vertices.size() / 3), v.mesh_vertices.data(), 3 * sizeof(float));
            v.shape = std::make_unique<btBvhTriangleMeshShape>(v.mesh.get(), true);
            break;
        }
    }
}

btTransform PhysicsWorld::volume_world_transform(const VolumeState& v) const {
    const GameObject& o = v.volume->object();
    Quat r = o.rotation();
    Vec3 p = o.transform_point(finite_or(v.volume->center, {}));
    btTransform t(bt(r), bt(p));
    t.setOrigin(t * v.shape_offset);
    return t;
}

btTransform PhysicsWorld::volume_relative_transform(const VolumeState& v) const {
    const GameObject& body = v.body->body->object();
    btTransform body_world(bt(body.rotation()), bt(body.position()));
    return body_world.inverse() * volume_world_transform(v);
}

void PhysicsWorld::place(VolumeState& v) {
    if (v.placed || !v.shape) return;
    v.placed = true;
    ++layout_;
    v.synced_version = ~0ull;
    if (!v.trigger && v.body) {
        v.body->solids.push_back(&v);
        v.body->shape_dirty = true;
        return;
    }
    v.own = std::make_unique<btCollisionObject>();
    v.own->setCollisionShape(v.shape.get());
    v.own->setUserIndex(kOwnObject);
    v.own->setUserPointer(&v);
    v.own->setWorldTransform(volume_world_transform(v));
    int group = kStaticSolid;
    if (v.trigger) {
        v.own->setCollisionFlags(v.own->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        v.own->forceActivationState(DISABLE_DEACTIVATION);
        group = v.body ? kBodyTrigger : kStaticTrigger;
    }
    if (v.body) v.body->triggers.push_back(&v);  // a volume on a body is always a trigger here
    if (!v.trigger) {
        // Triggers stay out of the Bullet world: TriggerOverlaps finds their pairs.
        world_->addCollisionObject(v.own.get(), group, mask_of(group));
        v.own_in_world = true;
    }
    v.synced_version = chain_version(v.volume->object());
}

void PhysicsWorld::unplace(VolumeState& v) {
    if (!v.placed) return;
    v.placed = false;
    ++layout_;
    if (v.own) {
        if (v.body) std::erase(v.body->triggers, &v);
        if (v.own_in_world) world_->removeCollisionObject(v.own.get());
        v.own_in_world = false;
        v.own.reset();
    } else if (v.body) {
        std::erase(v.body->solids, &v);
        v.body->shape_dirty = true;
    }
    v.child_index = -1;
}

// Brings a volume's placement up to date with its body, its trigger flag and its shape.
void PhysicsWorld::reconcile(VolumeState& v) {
    Volume& vol = *v.volume;
    GameObject& o = vol.object();
    uint64_t hash = parent_hash(o);
    BodyState* body = v.body;
    if (v.needs_lookup || hash != v.parent_hash) {
        body = find_body(o);
        v.parent_hash = hash;
        v.needs_lookup = false;
    }
    ShapeKey key = key_of(vol);
    bool changed_shape = !(key == v.key) || (!v.shape && v.key.shape != vol.shape());
    if (body == v.body && vol.isTrigger == v.trigger && !changed_shape && (v.placed || !v.shape)) return;
    unplace(v);
    v.body = body;
    v.trigger = vol.isTrigger;
    // A mesh's shape depends on whether it sits on a body.
    bool mesh_switch = vol.shape() == Volume::Shape::Mesh && v.shape_for_body != (body != nullptr);
    if (changed_shape || !v.shape || mesh_switch) {
        v.key = key;
        build_shape(v);
    }
    place(v);
}

void PhysicsWorld::apply_body_settings(BodyState& b, bool force) {
    Body& body = *b.body;
    float mass = body.effective_mass();
    float drag = std::max(0.0f, finite_or(body.drag, 0));
    float angular_drag = std::max(0.0f, finite_or(body.angularDrag, 0.05f));
    int freeze = (body.freezeRotation || body.freezeRotationX ? 1 : 0) |
                 (body.freezeRotation || body.freezeRotationY ? 2 : 0) |
                 (body.freezeRotation || body.freezeRotationZ ? 4 : 0);
    btRigidBody& r = *b.rigid;
    if (force || body.isKinematic != b.kinematic) {
        b.kinematic = body.isKinematic;
        int flags = r.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        r.setCollisionFlags(flags);
        if (b.kinematic) {
            r.setLinearVelocity(btVector3(0, 0, 0));
            r.setAngularVelocity(btVector3(0, 0, 0));
        }
        b.shape_dirty = true;  // the group changes and Bullet needs the body re-added
        b.mass = -1;
    }
    if (force || mass != b.mass) {
        b.mass = mass;
        btVector3 inertia(0, 0, 0);
        if (!b.kinematic) r.getCollisionShape()->calculateLocalInertia(mass, inertia);
        r.setMassProps(b.kinematic ? 0 : mass, inertia);
        r.updateInertiaTensor();
    }
    if (force || drag != b.drag || angular_drag != b.angular_drag) {
        b.drag = drag;
        b.angular_drag = angular_drag;
        r.setDamping(damping_for(drag, step_), damping_for(angular_drag, step_));
    }
    if (force || body.useGravity != b.gravity) {
        b.gravity = body.useGravity;
        r.setFlags(b.gravity ? r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                             : r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        r.setGravity(b.gravity ? bt(gravity_) : btVector3(0, 0, 0));
    }
    if (force || freeze != b.freeze) {
        b.freeze = freeze;
        r.setAngularFactor(btVector3(freeze & 1 ? 0 : 1, freeze & 2 ? 0 : 1, freeze & 4 ? 0 : 1));
        r.setAngularVelocity(r.getAngularVelocity() * r.getAngularFactor());
    }
}

// Tells Bullet which body this one ignores contacts with; the other body may have left or joined the
// simulation since (its rigid body changes then).
void PhysicsWorld::apply_ignored(BodyState& b) {
    Body* other = b.body->ignored_body();
    BodyState* o = other ? other->state_ : nullptr;
    const btCollisionObject* rigid = o ? o->rigid.get() : nullptr;
    const uint32_t id = o ? o->id : 0;
    if (id == b.ignored_id && rigid == b.ignored_rigid) return;
    if (b.ignored_rigid) b.rigid->setIgnoreCollisionCheck(b.ignored_rigid, false);
    if (rigid) b.rigid->setIgnoreCollisionCheck(rigid, true);
    // Contacts found before the change are dropped; the next step finds them again.
    if (b.in_world && b.rigid->getBroadphaseHandle())
        broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(b.rigid->getBroadphaseHandle(),
                                                                    dispatcher_.get());
    b.ignored_id = id;
    b.ignored_rigid = rigid;
}

void PhysicsWorld::rebuild_body(BodyState& b) {
    b.shape_dirty = false;
    if (b.in_world) world_->removeRigidBody(b.rigid.get());
    b.compound.reset();
    b.offset = btTransform::getIdentity();
    b.synced_version = ~0ull;  // the next pose copy places it
    if (b.solids.empty()) {
        b.rigid->setCollisionShape(&empty_shape_);
    } else if (b.solids.size() == 1) {
        VolumeState& v = *b.solids[0];
        v.child_index = -1;
        b.offset = volume_relative_transform(v);
        v.synced_version = chain_version(v.volume->object(), &b.body->object());
        b.rigid->setCollisionShape(v.shape.get());
    } else {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.solids.size()));
        for (size_t i = 0; i < b.solids.size(); ++i) {
            VolumeState& v = *b.solids[i];
            v.child_index = static_cast<int>(i);
            b.compound->addChildShape(volume_relative_transform(v), v.shape.get());
            v.synced_version = chain_version(v.volume->object(), &b.body->object());
        }
        b.rigid->setCollisionShape(b.compound.get());
    }
    int group = b.solids.empty() ? kEmptyBody : b.kinematic ? kKinematicBody : kDynamicBody;
    world_->addRigidBody(b.rigid.get(), group, mask_of(group));
    b.in_world = true;
    b.mass = -1;
    b.gravity = !b.body->useGravity;  // addRigidBody reset the gravity: apply it again
    apply_body_settings(b, false);
}

// ---- the step ----

void PhysicsWorld::sync() {
    for (size_t i = 0; i < volumes_.size(); ++i) reconcile(*volumes_[i]);
    for (auto& b : bodies_) {
        apply_body_settings(*b, false);
        apply_ignored(*b);
        if (b->shape_dirty) rebuild_body(*b);
    }
    copy_poses();
}

// Copies into Bullet every pose that game code changed through a transform since the last copy.
void PhysicsWorld::copy_poses() {
    for (auto& b : bodies_) {
        GameObject& o = b->body->object();
        uint64_t version = chain_version(o);
        bool place = version != b->synced_version;
        if (!b->compound && b->solids.size() == 1) {
            VolumeState* v = b->solids[0];
            uint64_t rel = chain_version(v->volume->object(), &o);
            if (rel != v->synced_version) {
                v->synced_version = rel;
                b->offset = volume_relative_transform(*v);
                place = true;
            }
        }
        if (place) {
            b->synced_version = version;
            btTransform t = btTransform(bt(o.rotation()), bt(o.position())) * b->offset;
            b->rigid->setWorldTransform(t);
            b->rigid->setInterpolationWorldTransform(t);
            b->aabb_moved = ++aabb_moves_;
        }
        if (b->compound) {
            bool moved = false;
            for (VolumeState* v : b->solids) {
                uint64_t rel = chain_version(v->volume->object(), &o);
                if (rel == v->synced_version) continue;
                v->synced_version = rel;
                b->compound->updateChildTransform(v->child_index, volume_relative_transform(*v), false);
                moved = true;
            }
            if (moved) {
                b->compound->recalculateLocalAabb();
                b->aabb_moved = ++aabb_moves_;
            }
        }
    }
    for (auto& v : volumes_) {
        if (!v->own) continue;
        uint64_t version = chain_version(v->volume->object());
        if (version == v->synced_version) continue;
        v->synced_version = version;
        v->own->setWorldTransform(volume_world_transform(*v));
        if (v->own_in_world) v->aabb_moved = ++aabb_moves_;
    }
}

// Brings Bullet's bounds of everything moved since the last step up to date, for a query between steps
// (a step updates them all itself).
void PhysicsWorld::update_moved_bounds() {
    if (aabb_moves_ == aabb_fresh_) return;
    for (auto& b : bodies_)
        if (b->in_world && b->aabb_moved > aabb_fresh_) world_->updateSingleAabb(b->rigid.get());
    for (auto& v : volumes_)
        if (v->own_in_world && v->aabb_moved > aabb_fresh_) world_->updateSingleAabb(v->own.get());
    aabb_fresh_ = aabb_moves_;
}

void PhysicsWorld::write_back() {
    for (auto& b : bodies_) {
        if (b->kinematic) continue;
        GameObject& o = b->body->object();
        const btTransform t = b->rigid->getWorldTransform() * b->offset.inverse();
        Vec3 p = hv(t.getOrigin());
        Quat q = hq(t.getRotation());
        if (p != o.position() || q != o.rotation()) o.set_position_and_rotation(p, q);
        b->synced_version = chain_version(o);
    }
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

void PhysicsWorld::find_trigger_pairs() {
    new_pairs_.clear();
    bool body_trigger = false, static_trigger = false;
    for (auto& v : volumes_) {
        if (!v->trigger || !v->placed) continue;
        (v->body ? body_trigger : static_trigger) = true;
    }
    if (!body_trigger && !static_trigger) return;
    trigger_pass_->begin();
    listed_.clear();
    for (auto& vp : volumes_) {
        VolumeState* v = vp.get();
        if (!v->placed || !v->shape) continue;
        if (v->own) {
            // Static solids pair only with triggers on bodies.
            if (!v->trigger && !v->body && !body_trigger) continue;
            trigger_pass_->add(v, v->shape.get(), v->own.get(), v->own->getWorldTransform(), v->body,
                               v->trigger, v->id);
            listed_.push_back({v->volume, v->id, static_cast<uint32_t>(v->index)});
            continue;
        }
        BodyState* b = v->body;
        if (!b || !b->in_world) continue;
        btTransform pose = b->rigid->getWorldTransform();
        if (b->compound) {
            if (v->child_index < 0 || v->child_index >= b->compound->getNumChildShapes()) continue;
            pose = pose * b->compound->getChildTransform(v->child_index);
        }
        trigger_pass_->add(v, v->shape.get(), nullptr, pose, b, false, v->id);
        listed_.push_back({v->volume, v->id, static_cast<uint32_t>(v->index)});
    }
    trigger_pass_->find(kTriggerSlack, trigger_found_);
    new_pairs_.reserve(trigger_found_.size());
    for (auto [i, j] : trigger_found_) {  // lower id first, in order
        const Listed& a = listed_[i];
        const Listed& b = listed_[j];
        if (ignored_pair(volumes_[a.index]->body, volumes_[b.index]->body)) continue;
        new_pairs_.push_back(
            {(uint64_t(a.id) << 32) | b.id, {}, {}, a.id, b.id, true, a.volume, b.volume, a.index, b.index});
    }
}

VolumeState* PhysicsWorld::resolve(const btCollisionObject* object, int child) const {
    if (object->getUserIndex() == kOwnObject) return static_cast<VolumeState*>(object->getUserPointer());
    if (object->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<BodyState*>(object->getUserPointer());
    if (child < 0 || child >= static_cast<int>(b->solids.size()))
        return b->solids.size() == 1 ? b->solids[0] : nullptr;
    return b->solids[child];
}

// Adds the touch pairs of this step's manifolds to the trigger pairs found before it, keeping the list in
// key order with each pair once.
void PhysicsWorld::collect_pairs() {
    touches_.clear();
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            VolumeState* a = resolve(o0, p.m_index0);
            VolumeState* b = resolve(o1, p.m_index1);
            if (!a || !b || a == b) continue;
            if (a->body && a->body == b->body) continue;
            if (ignored_pair(a->body, b->body)) continue;
            if (a->trigger || b->trigger) continue;  // triggers are not in the Bullet world
            bool dynamic = (a->body && !a->body->kinematic) || (b->body && !b->body->kinematic);
            if (!dynamic) continue;
            touches_.push_back(make_pair(*a, *b, false));
        }
    }
    if (touches_.empty()) return;
    // The trigger pairs are in order already; the touch pairs are sorted apart and merged in.
    const size_t n = touches_.size();
    sort_keys_.resize(n);
    for (size_t i = 0; i < n; ++i) sort_keys_[i] = {touches_[i].key, static_cast<uint32_t>(i)};
    sort_by_key(sort_keys_, sort_scratch_);
    sorted_pairs_.clear();
    size_t t = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pair& touch = touches_[sort_keys_[i].index];
        if (i > 0 && touch.key == sorted_pairs_.back().key) continue;
        while (t < new_pairs_.size() && new_pairs_[t].key < touch.key)
            sorted_pairs_.push_back(new_pairs_[t++]);
        sorted_pairs_.push_back(touch);
    }
    sorted_pairs_.insert(sorted_pairs_.end(), new_pairs_.begin() + static_cast<std::ptrdiff_t>(t),
                         new_pairs_.end());
    new_pairs_.swap(sorted_pairs_);
    // The handles are made in send_notices, taken over from the last step where the pair goes on.
}

PhysicsWorld::Pair PhysicsWorld::make_pair(VolumeState& a, VolumeState& b, bool trigger) const {
    VolumeState* lo = a.id < b.id ? &a : &b;
    VolumeState* hi = a.id < b.id ? &b : &a;
    return {(uint64_t(lo->id) << 32) | hi->id,
            {},
            {},
            lo->id,
            hi->id,
            trigger,
            lo->volume,
            hi->volume,
            static_cast<uint32_t>(lo->index),
            static_cast<uint32_t>(hi->index)};
}

bool PhysicsWorld::is_registered(const Ref<Volume>& ref, uint32_t id) {
    Volume* v = ref.get();
    return v && v->state_ && v->state_->id == id;
}

namespace {

// Whether a component's type overrides any contact notice (its registered description says so); an
// unregistered type counts as listening.
bool listens_for_contacts(const Component& c) {
    return !c.type_info() || c.type_info()->hears_contacts;
}

void count_listeners(const GameObject& o, Component*& first, uint32_t& count) {
    first = nullptr;
    count = 0;
    for (size_t i = 0; i < o.component_count(); ++i) {
        Component* c = o.component(i);
        if (!c || !listens_for_contacts(*c)) continue;
        if (count++ == 0) first = c;
    }
}

}  // namespace

Hearing& PhysicsWorld::refresh_hearing(size_t index, uint64_t epoch) {
    Hearing& h = hearing_[index];
    const VolumeState& v = *volumes_[index];
    GameObject& own = v.volume->object();
    h.epoch = epoch;
    h.layout = layout_;
    h.own_object = &own;
    count_listeners(own, h.own_first, h.own_count);
    h.body_object = v.body ? &v.body->body->object() : nullptr;
    if (h.body_object == &own) h.body_object = nullptr;
    h.body_first = nullptr;
    h.body_count = 0;
    if (h.body_object) count_listeners(*h.body_object, h.body_first, h.body_count);
    return h;
}

inline bool PhysicsWorld::deliver(GameObject& target, Component* first, uint32_t count, NoticeKind kind,
                                  Volume& other, const Ref<Volume>& other_ref) {
    if (count != 1) return deliver_several(target, kind, other_ref);
    if (!first->enabled() || !target.active_in_scene()) return false;  // `first` is on `target`
    call(*first, kind, other);  // the caller checked the other volume just now
    return true;
}

void PhysicsWorld::send_notices() {
    notices_.clear();
    // A notice for each side of a pair that something hears (no handler runs before they are all listed).
    hears_.resize(volumes_.size());
    const uint64_t epoch_then = detail::slot_epoch();
    for (size_t k = 0; k < volumes_.size(); ++k) hears_[k] = hearing_of(k, epoch_then).any();
    auto both = [this](size_t pair, bool ended_list, NoticeKind kind, uint32_t index_a, uint32_t index_b) {
        if (hears_[index_a]) notices_.push_back({static_cast<uint32_t>(pair), kind, ended_list, false});
        if (hears_[index_b]) notices_.push_back({static_cast<uint32_t>(pair), kind, ended_list, true});
    };
    auto ended = [&](size_t pair, NoticeKind kind) {
        const Pair& gone = pairs_[pair];
        both(pair, true, kind, static_cast<uint32_t>(gone.a->state_->index),
             static_cast<uint32_t>(gone.b->state_->index));
    };
    // Merge the sorted lists of the last step and this one.
    size_t i = 0, j = 0;
    while (i < pairs_.size() || j < new_pairs_.size()) {
        if (j == new_pairs_.size() || (i < pairs_.size() && pairs_[i].key < new_pairs_[j].key)) {
            const Pair& gone = pairs_[i];
            if (is_registered(gone.a, gone.id_a) && is_registered(gone.b, gone.id_b) &&
                !ignored_pair(gone.a->state_->body, gone.b->state_->body))
                ended(i, gone.trigger ? NoticeKind::Exit : NoticeKind::TouchEnd);
            ++i;
        } else if (i == pairs_.size() || new_pairs_[j].key < pairs_[i].key) {
            Pair& fresh = new_pairs_[j];
            fresh.a = Ref<Volume>(fresh.volume_a);
            fresh.b = Ref<Volume>(fresh.volume_b);
            both(j, false, fresh.trigger ? NoticeKind::Enter : NoticeKind::TouchStart, fresh.index_a,
                 fresh.index_b);
            ++j;
        } else {
            const Pair& before = pairs_[i];
            Pair& now = new_pairs_[j];
            // The same ids are the same registrations of the same volumes: the handles carry over.
            now.a = before.a;
            now.b = before.b;
            if (before.trigger != now.trigger) {
                both(i, true, before.trigger ? NoticeKind::Exit : NoticeKind::TouchEnd, now.index_a,
                     now.index_b);
                both(j, false, now.trigger ? NoticeKind::Enter : NoticeKind::TouchStart, now.index_a,
                     now.index_b);
            } else if (now.trigger) {
                both(j, false, NoticeKind::Stay, now.index_a, now.index_b);
            }
            ++i, ++j;
        }
    }
    pairs_.swap(new_pairs_);  // the last step's pairs stay in new_pairs_ until the notices are out

    // Handlers may change the world: every notice re-checks both volumes before it goes out. While no
    // volume has left the simulation, this step's pairs still name registered volumes at their places
    // in the list; otherwise the handles tell.
    std::vector<Notice> notices;
    notices.swap(notices_);
    const uint64_t removals = removals_;
    struct Side {
        uint32_t index;  // the hearing volume's place in the list
        Volume* other;
    };
    auto side = [&](const Notice& n, const Pair& p, Side& out) {
        if (!n.ended_list && removals_ == removals) {
            out = n.reversed ? Side{p.index_b, p.volume_a} : Side{p.index_a, p.volume_b};
            return true;
        }
        Volume* s = (n.reversed ? p.b : p.a).get();
        Volume* o = (n.reversed ? p.a : p.b).get();
        if (!s || !s->state_ || !o || !o->state_) return false;
        out = {static_cast<uint32_t>(s->state_->index), o};
        return true;
    };
    // Objects and components are made and removed only by handlers: the slot epoch is read again after
    // a handler ran.
    uint64_t epoch = detail::slot_epoch();
    for (const Notice& n : notices) {
        const Pair& p = n.ended_list ? new_pairs_[n.pair] : pairs_[n.pair];
        const Ref<Volume>& other_ref = n.reversed ? p.a : p.b;
        Side at;
        if (!side(n, p, at)) continue;
        Hearing* h = &hearing_of(at.index, epoch);
        if (h->own_count > 0 &&
            deliver(*h->own_object, h->own_first, h->own_count, n.kind, *at.other, other_ref)) {
            // A handler ran and may have removed or moved either volume or the body: look again.
            epoch = detail::slot_epoch();
            if (!side(n, p, at)) continue;
            h = &hearing_of(at.index, epoch);
        }
        if (h->body_count > 0 &&
            deliver(*h->body_object, h->body_first, h->body_count, n.kind, *at.other, other_ref))
            epoch = detail::slot_epoch();
    }
    notices.clear();
    if (notices_.empty()) notices_.swap(notices);  // keep the capacity
}

void PhysicsWorld::call(Component& c, NoticeKind kind, Volume& other) {
    switch (kind) {
        case NoticeKind::Enter:
            c.on_trigger_enter(other);
            break;
        case NoticeKind::Stay:
            c.on_trigger_stay(other);
            break;
        case NoticeKind::Exit:
            c.on_trigger_exit(other);
            break;
        case NoticeKind::TouchStart:
            c.on_touch_start(other);
            break;
        case NoticeKind::TouchEnd:
            c.on_touch_end(other);
            break;
    }
}

// Several listeners on one object: handlers may remove, enable or disable the ones after them, so each is
// looked up again.
bool PhysicsWorld::deliver_several(GameObject& target, NoticeKind kind, const Ref<Volume>& other_ref) {
    targets_.clear();
    if (!target.active_in_scene()) return false;
    for (size_t i = 0; i < target.component_count(); ++i) {
        Component* c = target.component(i);
        if (c && listens_for_contacts(*c)) targets_.push_back(ComponentRef(c));
    }
    std::vector<ComponentRef> list;
    list.swap(targets_);
    bool ran = false;
    for (const ComponentRef& ref : list) {
        Component* c = ref.get();
        Volume* o = other_ref.get();
        if (!o || !o->state_) break;
        if (!c || !c->active_and_enabled()) continue;
        call(*c, kind, *o);
        ran = true;
    }
    if (targets_.empty()) targets_.swap(list);
    return ran;
}

// ---- queries ----

namespace {

bool solid_proxy(const btBroadphaseProxy* proxy) {
    auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (co->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
    return proxy->m_collisionFilterGroup != kEmptyBody;
}

struct SolidRay : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    int child = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return solid_proxy(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }
};

struct SolidContacts : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    std::vector<std::pair<const btCollisionObject*, int>> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return solid_proxy(proxy); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 0) return 0;
        if (w0->getCollisionObject() == probe)
            found.emplace_back(w1->getCollisionObject(), index1);
        else
            found.emplace_back(w0->getCollisionObject(), index0);
        return 0;
    }
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance) {
    origin = finite_or(origin, {});
    Vec3 dir = finite_or(direction, {}).normalized();
    if (dir == Vec3::zero()) return std::nullopt;
    float reach =
        std::isfinite(max_distance) && max_distance >= 0 ? std::min(max_distance, kFarRay) : kFarRay;
    sync();  // volumes added and poses changed since the last step count
    update_moved_bounds();
    btVector3 from = bt(origin), to = bt(origin + dir * reach);
    SolidRay cb(from, to);
    world_->rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    VolumeState* v = resolve(cb.m_collisionObject, cb.child);
    if (!v) return std::nullopt;
    RaycastHit hit;
    hit.point = hv(cb.m_hitPointWorld);
    hit.normal = hv(cb.m_hitNormalWorld).normalized();
    if (dot(hit.normal, dir) > 0) hit.normal = -hit.normal;
    hit.distance = distance(origin, hit.point);
    hit.volume = v->volume;
    hit.object = &v->volume->object();
    return hit;
}

std::vector<Volume*> PhysicsWorld::overlap_sphere(Vec3 centre, float radius) {
    std::vector<Volume*> out;
    centre = finite_or(centre, {});
    radius = std::max(std::fabs(finite_or(radius, 0)), kMinExtent);
    sync();
    update_moved_bounds();
    btSphereShape shape(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre)));
    SolidContacts cb;
    cb.probe = &probe;
    world_->contactTest(&probe, cb);
    for (auto& [object, child] : cb.found) {
        VolumeState* v = resolve(object, child);
        if (v && std::find(out.begin(), out.end(), v->volume) == out.end()) out.push_back(v->volume);
    }
    return out;
}

// One broadphase pass over the box around all the spheres gives the candidates (in the broadphase's own
// order, which a narrower pass keeps); each sphere then meets only the candidates whose bounds it
// overlaps, through the same narrowphase test as overlap_sphere's contact test, so the answers match.
void PhysicsWorld::overlap_spheres(const std::vector<Vec3>& centres, const std::vector<float>& radii,
                                   std::vector<std::vector<Volume*>>& out) {
    const size_t n = std::min(centres.size(), radii.size());
    out.resize(centres.size());
    for (auto& list : out) list.clear();
    if (n == 0) return;
    sync();
    update_moved_bounds();
    std::vector<Vec3> at(n);
    std::vector<float> reach(n);
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (size_t i = 0; i < n; ++i) {
        at[i] = finite_or(centres[i], {});
        reach[i] = std::max(std::fabs(finite_or(radii[i], 0)), kMinExtent);
        btVector3 c = bt(at[i]), e(reach[i], reach[i], reach[i]);
        lo.setMin(c - e);
        hi.setMax(c + e);
    }
    struct Candidates : btBroadphaseAabbCallback {
        std::vector<btBroadphaseProxy*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            if (solid_proxy(proxy)) found.push_back(const_cast<btBroadphaseProxy*>(proxy));
            return true;
        }
    } candidates;
    world_->getBroadphase()->aabbTest(lo, hi, candidates);
    if (candidates.found.empty()) return;

    btSphereShape shape(1);
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    SolidContacts cb;
    cb.probe = &probe;
    for (size_t i = 0; i < n; ++i) {
        shape.setUnscaledRadius(reach[i]);
        const btVector3 c = bt(at[i]), e(reach[i], reach[i], reach[i]);
        const btVector3 s_lo = c - e, s_hi = c + e;
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), c));
        cb.found.clear();
        for (btBroadphaseProxy* proxy : candidates.found) {
            if (!TestAabbAgainstAabb2(s_lo, s_hi, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
            world_->contactPairTest(&probe, static_cast<btCollisionObject*>(proxy->m_clientObject), cb);
        }
        std::vector<Volume*>& list = out[i];
        for (auto& [object, child] : cb.found) {
            VolumeState* v = resolve(object, child);
            if (v && std::find(list.begin(), list.end(), v->volume) == list.end()) list.push_back(v->volume);
        }
    }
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
                                               core.provide<Physics>(world.get());
                                               core.provide<PhysicsWorld>(world.get());
                                               return world;
                                           }};
}  // namespace

}  // namespace hl
