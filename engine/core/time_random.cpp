/*
 * Advances the frame clocks and produces a repeatable random sequence, in which both range
 * overloads draw on next() and so share one state.
 */
#include <algorithm>

#include "engine_api/random.h"
#include "engine_api/time.h"

namespace hl {

void Time::begin_frame(float raw_seconds) {
    // The clamp comes before both clocks, so a long stall slows unscaled time too.
    float raw = std::clamp(raw_seconds, 0.0f, kMaxFrame);
    ++frame_;
    unscaled_delta_ = raw;
    unscaled_time_ += raw;
    delta_ = raw * scale_;
    time_ += delta_;
    smooth_delta_ += (delta_ - smooth_delta_) * 0.2f;
}

// xorshift128+, seeded through splitmix64: small, fast and the same on every platform.
void Random::set_seed(uint64_t seed) {
    auto splitmix = [&seed]() {
        uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    state_[0] = splitmix();
    state_[1] = splitmix();
}

uint64_t Random::next() {
    uint64_t s1 = state_[0];
    const uint64_t s0 = state_[1];
    state_[0] = s0;
    s1 ^= s1 << 23;
    state_[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return state_[1] + s0;
}

int Random::range(int min, int max) {
    if (max <= min) return min;
    // Widening first keeps the subtraction from overflowing on the full int range. The upper end
    // is excluded: range(0, 3) gives 0, 1 or 2.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(next() % span));
}

float Random::range(float min, float max) {
    // Written as a negation so that a NaN bound also returns min.
    if (!(max > min)) return min;
    // 24 random bits over [0, 1] inclusive.
    double unit = static_cast<double>(next() >> 40) / static_cast<double>((1u << 24) - 1);
    float v = static_cast<float>(min + (static_cast<double>(max) - min) * unit);
    return std::clamp(v, min, max);
}

}  // namespace hl
