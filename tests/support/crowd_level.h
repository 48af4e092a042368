// The crowd level of the navigation tests and benchmarks: a square of ground with a NavSurface and a grid
// of 4 x 2 x 4 blocks every 14 m, and the points on it where people may stand.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine_api/math.h"
#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/scene.h"

namespace hl::test {

constexpr float kBlockSpacing = 14;

// A level of `side` x `side` metres centred on the origin; blocks stand wherever a whole block and a
// 3 m margin fit, on a 14 m grid through (7, 7).
inline GameObject* make_crowd_level(Scene& s, float side) {
    auto* level = s.create_object("Level");
    level->add_component<NavSurface>();
    s.create_object("Ground", level)->add_component<PlaneVolume>()->size = {side, 0, side};
    const int per_side = static_cast<int>(std::floor((side / 2 - 5) / kBlockSpacing + 0.5f));
    for (int i = -per_side; i < per_side; ++i)
        for (int j = -per_side; j < per_side; ++j) {
            auto* o = s.create_object("Block", level);
            o->set_position({(i + 0.5f) * kBlockSpacing, 1, (j + 0.5f) * kBlockSpacing});
            o->add_component<BoxVolume>()->size = {4, 2, 4};
        }
    return level;
}

// Points drawn from a fixed sequence.
struct CrowdPoints {
    uint32_t seed;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
    // A point of the ground within `half` metres of the middle across x and z, clear of the blocks.
    Vec3 point(float half) {
        for (;;) {
            float x = half * (2 * next() - 1), z = half * (2 * next() - 1);
            auto clear = [](float v) { return std::fabs(std::remainder(v - kBlockSpacing / 2, kBlockSpacing)) > 3; };
            if (clear(x) || clear(z)) return {x, 0, z};
        }
    }
};

}  // namespace hl::test
