#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"
#include "engine_api/object.h"

namespace hl {

using namespace physics;

// ---- the step ----

// Copies into Bullet every pose that game code changed through a transform since the last copy: a volume
// with an object of its own right after its placement is brought up to date (one walk over the volumes
// and their objects), the bodies once all of them are rebuilt.
void PhysicsWorld::sync() {
    for (size_t i = 0; i < volumes_.size(); ++i) {
        VolumeState& v = *volumes_[i];
        reconcile(v);
        copy_own_pose(v);
    }
    for (auto& b : bodies_) {
        apply_body_settings(*b, false);
        apply_ignored(*b);
        if (b->shape_dirty) rebuild_body(*b);
    }
    copy_body_poses();
}

void PhysicsWorld::copy_body_poses() {
    for (auto& b : bodies_) {
        GameObject& o = *b->object;
        uint64_t version = chain_version(o);
        bool place = version != b->synced_version;
        if (!b->compound && b->solids.size() == 1) {
            VolumeState* v = b->solids[0];
            uint64_t rel = chain_version(*v->object, &o);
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
                uint64_t rel = chain_version(*v->object, &o);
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
}

// Static solids and triggers.
void PhysicsWorld::copy_own_pose(VolumeState& v) {
    if (!v.own) return;
    uint64_t version = chain_version(*v.object);
    if (version == v.synced_version) return;
    v.synced_version = version;
    v.own->setWorldTransform(volume_world_transform(v));
    if (v.own_in_world) v.aabb_moved = ++aabb_moves_;
}

// Brings Bullet's bounds of everything moved since the last step up to date, for a query between steps
// (a step updates them all itself).
void PhysicsWorld::update_moved_bounds() {
    // With aabb_fresh_ at 5, two moves are stamped 6 and 7; both exceed 5 and are updated, then
    // aabb_fresh_ becomes 7.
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
        GameObject& o = *b->object;
        const btTransform t = b->rigid->getWorldTransform() * b->offset.inverse();
        Vec3 p = hv(t.getOrigin());
        Quat q = hq(t.getRotation());
        if (p != o.position() || q != o.rotation()) o.set_position_and_rotation(p, q);
        b->synced_version = chain_version(o);
    }
}

}  // namespace hl
