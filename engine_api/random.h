// The one seeded random generator. The same seed and the same input give the same game.
#pragma once

#include <cstdint>

namespace hl {

class Random {
public:
    explicit Random(uint64_t seed = 1) { set_seed(seed); }
    void set_seed(uint64_t seed);
    // Integer in [min, max); min when max <= min.
    int range(int min, int max);
    // Float in [min, max], both ends included; min when max <= min.
    float range(float min, float max);
    float value() { return range(0.0f, 1.0f); }  // in [0, 1]

private:
    uint64_t next();
    uint64_t state_[2] = {0, 0};
};

}  // namespace hl
