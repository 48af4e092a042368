/*
 * Turns volumes and bodies into Bullet shapes, collision objects and rigid bodies, and carries
 * later changes of their settings over. A volume comes in through reconcile, which looks up its
 * body, compares its shape key and, on a change, runs unplace, then build_shape if the old shape
 * no longer fits, then place. A solid volume on a body is merely listed there with shape_dirty
 * set; rebuild_body then joins the listed solids into one Bullet shape and adds the rigid body
 * again. apply_body_settings and apply_ignored compare with the values last given to Bullet, so
 * unchanged settings cost little.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"
#include "engine_api/object.h"

namespace hl {

using namespace physics;

namespace {

constexpr float kPlaneDepth = 1.0f;  // metres of solid below a plane's surface

// A full box edge, made positive. The floor is twice kMinExtent because callers halve the result,
// so a zero or non-finite size still gives a half extent of kMinExtent.
float size_of(float v) {
    return std::max(std::fabs(finite_or(v, 0)), 2 * kMinExtent);
}

// Folds the addresses of the ancestors, nearest first, into one number, so that reconcile notices
// a new parent anywhere up the chain without searching for the body again. The object itself is
// left out; a root object gives the starting constant.
uint64_t parent_hash(const GameObject& o) {
    uint64_t h = 1469598103934665603ull;
    for (const GameObject* p = o.parent(); p; p = p->parent()) {
        h ^= reinterpret_cast<uintptr_t>(p);
        h *= 1099511628211ull;
    }
    return h;
}

// `o`: the volume's object.
ShapeKey key_of(const Volume& v, const GameObject& o) {
    ShapeKey k;
    k.shape = v.shape();
    Vec3 s = o.lossy_scale();
    // The centre belongs to the key although build_shape does not read it: a moved centre must
    // unplace and place the volume again to give it a new pose. Slots 6 to 8 mean something
    // different for each shape, which k.shape keeps apart; unused slots stay 0 so that keys
    // compare equal.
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
            // The y size is left out, as build_shape gives planes a fixed depth.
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
    // Solves (1 - d)^step = 1 / (1 + drag * step) for d. With drag 1 and step 0.02, d = 1 -
    // 1.02^-50, about 0.63, and one step then scales velocity by 0.37^0.02, about 0.98, which is 1
    // / 1.02.
    float d = 1 - std::pow(1 + drag * step, -1 / step);
    return std::clamp(finite_or(d, 1), 0.0f, 1.0f);
}

}  // namespace

// ---- shapes and placement ----

void PhysicsWorld::build_shape(VolumeState& v) {
    const Volume& vol = *v.volume;
    // A Bullet pose holds rotation and position but no scale, so the object's world scale is built
    // into the shape itself. Box, sphere, capsule and plane take its absolute value; mesh vertices
    // keep the sign, so a mirrored object mirrors its mesh.
    Vec3 s = finite_or(vol.object().lossy_scale(), Vec3::one());
    Vec3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    // The shape goes before the index array it points to. The volume must be unplaced by now,
    // since its old shape is destroyed here.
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
            // A sphere cannot stretch, so the largest axis scale counts: radius 0.5 under scale
            // (1, 2, 3) becomes 1.5.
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
            // The height counts both round caps, so it cannot be less than two radii.
            float h = std::max(std::fabs(finite_or(c.height, 2)) * along, 2 * r);
            // Bullet wants the length between the cap centres: height 2 with radius 0.5 gives 1.
            // Height 1 with radius 1 was raised to 2 above and gives 0, a plain sphere.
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
            // Lowers the box by half its depth, so that its top face, not its middle, lies on the
            // plane through the volume's centre.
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
            // Leftover indices that make no full triangle are dropped: with 7 indices the loop
            // takes those from 0 and 3 and stops at 6.
            for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
                int a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
                // Bullet reads vertices by these indices without a check, so a triangle that
                // points outside the list is skipped whole.
                if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
                v.mesh_indices.insert(v.mesh_indices.end(), {a, b, c});
            }
            // Without a usable triangle the shape stays null, and place then leaves the volume out
            // of the simulation.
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
                // A flat mesh has no extent along one axis; the floor gives the box some thickness
                // there.
                half.setMax(btVector3(kMinExtent, kMinExtent, kMinExtent));
                v.shape = std::make_unique<btBoxShape>(half);
                // Bullet boxes are centred on their origin, so the offset carries the box to the
                // vertices: corners (0, 0, 0) and (2, 4, 6) give half extents and offset (1, 2,
                // 3).
                v.shape_offset = (hi + lo) * 0.5f;
                break;
            }
            // Bullet keeps pointers into both vectors instead of copying them, so they must not
            // change while this shape lives.
            v.mesh = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(v.mesh_indices.size() / 3), v.mesh_indices.data(), 3 * sizeof(int),
                static_cast<int>(v.mesh_vertices.size() / 3), v.mesh_vertices.data(), 3 * sizeof(float));
            v.shape = std::make_unique<btBvhTriangleMeshShape>(v.mesh.get(), true);
            break;
        }
    }
}

btTransform PhysicsWorld::volume_world_transform(const VolumeState& v) const {
    const GameObject& o = *v.object;
    Quat r = o.rotation();
    Vec3 p = o.transform_point(finite_or(v.volume->center, {}));
    btTransform t(bt(r), bt(p));
    // The offset is in the volume's frame, so it is turned by the rotation before it is added. An
    // unrotated plane centred at height 3 gets its box at 2.5, with its top at 3.
    t.setOrigin(t * v.shape_offset);
    return t;
}

// The volume's pose seen from its body's object; v.body must be set. It stays the same while the
// two move together.
btTransform PhysicsWorld::volume_relative_transform(const VolumeState& v) const {
    const GameObject& body = *v.body->object;
    btTransform body_world(bt(body.rotation()), bt(body.position()));
    return body_world.inverse() * volume_world_transform(v);
}

// Does nothing for a volume already placed or without a shape. v.body and v.trigger must be set
// beforehand, as they decide where the volume goes.
void PhysicsWorld::place(VolumeState& v) {
    if (v.placed || !v.shape) return;
    v.placed = true;
    ++layout_;
    v.synced_version = ~0ull;
    if (!v.trigger && v.body) {
        // Bullet learns of this solid when rebuild_body runs; until then it is just listed.
        v.body->solids.push_back(&v);
        v.body->shape_dirty = true;
        return;
    }
    v.own = object_pool_.make();
    v.own->setCollisionShape(v.shape.get());
    v.own->setUserIndex(kOwnObject);
    // Leads from a Bullet object back to the volume; the user index tells which kind of state the
    // pointer means, as bodies set theirs too.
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
    // The pose was set above, so the volume counts as copied until something in its chain moves.
    v.synced_version = chain_version(*v.object);
}

// Undoes place, and needs v.body to be still the one the volume was placed with, to take it off
// the right list.
void PhysicsWorld::unplace(VolumeState& v) {
    if (!v.placed) return;
    v.placed = false;
    ++layout_;
    if (v.own) {
        if (v.body) std::erase(v.body->triggers, &v);
        // The Bullet world holds a plain pointer, so the object must leave it before it is
        // destroyed.
        if (v.own_in_world) world_->removeCollisionObject(v.own.get());
        v.own_in_world = false;
        v.own.reset();
    } else if (v.body) {
        std::erase(v.body->solids, &v);
        // The rigid body keeps pointing at its old shape until rebuild_body runs, which must come
        // before Bullet next uses the body.
        v.body->shape_dirty = true;
    }
    v.child_index = -1;
}

// Brings a volume's placement up to date with its body, its trigger flag and its shape.
void PhysicsWorld::reconcile(VolumeState& v) {
    Volume& vol = *v.volume;
    GameObject& o = *v.object;
    uint64_t hash = parent_hash(o);
    BodyState* body = v.body;
    // A changed parent chain shows in the hash; a body added to or removed from the same chain
    // does not, and needs_lookup covers that.
    if (v.needs_lookup || hash != v.parent_hash) {
        body = find_body(o);
        v.parent_hash = hash;
        v.needs_lookup = false;
    }
    ShapeKey key = key_of(vol, o);
    bool changed_shape = !(key == v.key) || (!v.shape && v.key.shape != vol.shape());
    // The usual way out, with nothing changed. A volume without a shape counts as settled too, or
    // an empty mesh would be tried anew each time.
    if (body == v.body && vol.isTrigger == v.trigger && !changed_shape && (v.placed || !v.shape)) return;
    // Comes before the new body is stored, since unplace works on the old one's lists.
    unplace(v);
    v.body = body;
    v.trigger = vol.isTrigger;
    // A mesh's shape depends on whether it sits on a body.
    bool mesh_switch = vol.shape() == Volume::Shape::Mesh && v.shape_for_body != (body != nullptr);
    // A change of trigger flag or body alone keeps the shape, except for a mesh, which is a box on
    // a body and triangles elsewhere.
    if (changed_shape || !v.shape || mesh_switch) {
        v.key = key;
        build_shape(v);
    }
    place(v);
}

// Passes on what differs from the values last given to Bullet, or everything when forced. The
// kinematic block stays ahead of the mass block, which it triggers by resetting b.mass.
void PhysicsWorld::apply_body_settings(BodyState& b, bool force) {
    Body& body = *b.body;
    float mass = body.effective_mass();
    float drag = std::max(0.0f, finite_or(body.drag, 0));
    float angular_drag = std::max(0.0f, finite_or(body.angularDrag, 0.05f));
    // One bit per axis: x and z frozen give 1 + 4 = 5, and from that the angular factor (0, 1, 0).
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
        // Bullet takes mass 0 as immovable, so contacts cannot push a kinematic body.
        r.setMassProps(b.kinematic ? 0 : mass, inertia);
        // setMassProps changes the inertia in the body's own frame; the world-space tensor the
        // solver uses has to be worked out from it.
        r.updateInertiaTensor();
    }
    if (force || drag != b.drag || angular_drag != b.angular_drag) {
        b.drag = drag;
        b.angular_drag = angular_drag;
        r.setDamping(damping_for(drag, step_), damping_for(angular_drag, step_));
    }
    if (force || body.useGravity != b.gravity) {
        b.gravity = body.useGravity;
        // Without this flag Bullet would give the body the world's gravity again whenever it is
        // added or the world's gravity is set.
        r.setFlags(b.gravity ? r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                             : r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        r.setGravity(b.gravity ? bt(gravity_) : btVector3(0, 0, 0));
    }
    if (force || freeze != b.freeze) {
        b.freeze = freeze;
        r.setAngularFactor(btVector3(freeze & 1 ? 0 : 1, freeze & 2 ? 0 : 1, freeze & 4 ? 0 : 1));
        // The factor holds back new turning impulses but not spin already there, so that is
        // removed on the frozen axes.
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
    // The id is compared as well as the address, because a later rigid body can be made where an
    // earlier one stood.
    if (id == b.ignored_id && rigid == b.ignored_rigid) return;
    // Bullet keeps a list of ignored objects per body, so the former one has to be taken off or it
    // would stay ignored.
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
    // Cleared first, because apply_body_settings at the end sets it again if it finds the
    // kinematic flag changed, and that request must survive.
    b.shape_dirty = false;
    // Bullet files a body under its collision group and bounds when it is added, so it leaves
    // before its shape changes and joins again below.
    if (b.in_world) world_->removeRigidBody(b.rigid.get());
    b.compound.reset();
    b.offset = btTransform::getIdentity();
    b.synced_version = ~0ull;  // the next pose copy places it
    if (b.solids.empty()) {
        // Bullet needs some shape on every rigid body; the group chosen below marks this one as
        // empty.
        b.rigid->setCollisionShape(&empty_shape_);
    } else if (b.solids.size() == 1) {
        VolumeState& v = *b.solids[0];
        v.child_index = -1;
        // The rigid body sits at the volume's pose, so its centre of mass is the shape's origin.
        // With a compound the offset stays identity and the centre of mass is the body object's
        // own position.
        b.offset = volume_relative_transform(v);
        v.synced_version = chain_version(*v.object, b.object);
        b.rigid->setCollisionShape(v.shape.get());
    } else {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.solids.size()));
        for (size_t i = 0; i < b.solids.size(); ++i) {
            VolumeState& v = *b.solids[i];
            // Children are added in list order, so this number is also the volume's place in the
            // compound.
            v.child_index = static_cast<int>(i);
            b.compound->addChildShape(volume_relative_transform(v), v.shape.get());
            v.synced_version = chain_version(*v.object, b.object);
        }
        b.rigid->setCollisionShape(b.compound.get());
    }
    int group = b.solids.empty() ? kEmptyBody : b.kinematic ? kKinematicBody : kDynamicBody;
    world_->addRigidBody(b.rigid.get(), group, mask_of(group));
    b.in_world = true;
    // Inertia follows from the shape, which has just changed; -1 makes the call below work out
    // mass and inertia again even when the mass is the same.
    b.mass = -1;
    b.gravity = !b.body->useGravity;  // addRigidBody reset the gravity: apply it again
    apply_body_settings(b, false);
}

}  // namespace hl
