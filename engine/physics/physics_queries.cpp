#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"
#include "engine_api/camera.h"
#include "engine_api/object.h"

namespace hl {

using namespace physics;

namespace {
constexpr float kFarRay = 1e5f;  // metres: how far an unbounded ray looks
}  // namespace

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
// A plain capsule (the crowd's shape) or box (walls, ground) is measured directly, and only a sphere
// within kShapeBand of its surface goes on to the narrowphase, whose own tolerance is far finer.
void PhysicsWorld::overlap_spheres(const std::vector<Vec3>& centres, const std::vector<float>& radii,
                                   std::vector<std::vector<Volume*>>& out) {
    constexpr float kShapeBand = 1e-3f;  // metres either side of a measured shape's surface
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
    // How a candidate is measured before (or instead of) the narrowphase.
    enum class Kind { Other, Capsule, Box };
    struct Candidate {
        btCollisionObject* object;
        btVector3 lo, hi;  // its broadphase bounds
        Kind kind;
        btVector3 a, b;        // capsule: its axis, end to end of its cylinder, world
        float radius;          // capsule: its radius; box: its margin
        btTransform to_local;  // box: world to its frame
        btVector3 half;        // box: half extents inside the margin
    };
    struct Candidates : btBroadphaseAabbCallback {
        std::vector<Candidate> found;
        bool process(const btBroadphaseProxy* proxy) override {
            if (!solid_proxy(proxy)) return true;
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            Candidate c{o, proxy->m_aabbMin, proxy->m_aabbMax, Kind::Other, {}, {}, 0, {}, {}};
            const btTransform& t = o->getWorldTransform();
            const int type = o->getCollisionShape()->getShapeType();
            if (type == CAPSULE_SHAPE_PROXYTYPE) {
                auto* cap = static_cast<const btCapsuleShape*>(o->getCollisionShape());
                btVector3 half(0, 0, 0);
                half[cap->getUpAxis()] = cap->getHalfHeight();
                c.kind = Kind::Capsule;
                c.a = t * -half;
                c.b = t * half;
                c.radius = cap->getRadius();
            } else if (type == BOX_SHAPE_PROXYTYPE) {
                // The narrowphase sees the box inside its margin, grown by the margin all round.
                auto* box = static_cast<const btBoxShape*>(o->getCollisionShape());
                c.kind = Kind::Box;
                c.to_local = t.inverse();
                c.half = box->getHalfExtentsWithoutMargin();
                c.radius = box->getMargin();
            }
            found.push_back(c);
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
        for (const Candidate& k : candidates.found) {
            if (!TestAabbAgainstAabb2(s_lo, s_hi, k.lo, k.hi)) continue;
            if (k.kind != Kind::Other) {
                btScalar away;  // from the sphere's centre to the shape inside its rounding
                if (k.kind == Kind::Capsule) {
                    const btVector3 axis = k.b - k.a;
                    const btScalar len2 = axis.length2();
                    const btScalar t =
                        len2 > 0 ? btClamped((c - k.a).dot(axis) / len2, btScalar(0), btScalar(1)) : 0;
                    away = (c - (k.a + axis * t)).length();
                } else {
                    const btVector3 p = k.to_local * c;
                    btVector3 q = p;
                    q.setMax(-k.half);
                    q.setMin(k.half);
                    away = (p - q).length();
                }
                const btScalar gap = away - k.radius - reach[i];
                if (gap > kShapeBand) continue;
                if (gap < -kShapeBand) {
                    cb.found.emplace_back(k.object, -1);
                    continue;
                }
            }
            world_->contactPairTest(&probe, k.object, cb);
        }
        std::vector<Volume*>& list = out[i];
        for (auto& [object, child] : cb.found) {
            VolumeState* v = resolve(object, child);
            if (v && std::find(list.begin(), list.end(), v->volume) == list.end()) list.push_back(v->volume);
        }
    }
}

}  // namespace hl
