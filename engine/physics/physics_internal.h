// What the files of the physics world share: broadphase groups, what a collision object stands for,
// conversions between our maths and Bullet's, and the transform chain versions that tell moves apart.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>

#include "engine_api/math.h"
#include "engine_api/object.h"

namespace hl::physics {

// Broadphase groups: who may pair with whom.
constexpr int kStaticSolid = 1;
constexpr int kDynamicBody = 2;
constexpr int kBodyTrigger = 4;
constexpr int kStaticTrigger = 8;
constexpr int kEmptyBody = 16;  // a body without solid volumes pairs with nothing
constexpr int kKinematicBody = 32;

inline int mask_of(int group) {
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

constexpr float kMinExtent = 1e-3f;  // metres: the smallest half size a shape is given

inline float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
inline Vec3 finite_or(Vec3 v, Vec3 fallback) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
}
inline btVector3 bt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 hv(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion bt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat hq(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// Sum of the transform versions from `o` up to, not including, `stop` (null: the root). Versions only
// grow, so any move of the object or of an ancestor changes the sum.
inline uint64_t chain_version(const GameObject& o, const GameObject* stop = nullptr) {
    uint64_t sum = 0;
    for (const GameObject* p = &o; p && p != stop; p = p->parent()) sum += p->transform_version() + 1;
    return sum;
}

}  // namespace hl::physics
