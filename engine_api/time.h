// Game time. Game time and frame time are scaled by the time scale; with the scale at 0 they stand
// still and no physics step runs. A frame longer than 1/3 s counts as 1/3 s.
#pragma once

#include <cstdint>

namespace hl {

class Time {
public:
    static constexpr float kFixedStep = 0.02f;    // seconds per physics step
    static constexpr float kMaxFrame = 1.0f / 3;  // longest frame that counts

    double time() const { return time_; }  // scaled seconds since the program started
    double unscaled_time() const { return unscaled_time_; }
    float delta() const { return delta_; }  // scaled seconds of this frame
    float unscaled_delta() const { return unscaled_delta_; }
    float smooth_delta() const { return smooth_delta_; }  // scaled, averaged over recent frames
    float fixed_step() const { return kFixedStep; }
    float scale() const { return scale_; }
    void set_scale(float scale) { scale_ = scale < 0 ? 0 : scale; }
    int64_t frame() const { return frame_; }  // frames begun since the program started

    // For the frame loop: starts a frame that lasted `raw_seconds` of real time.
    void begin_frame(float raw_seconds);

private:
    double time_ = 0;
    double unscaled_time_ = 0;
    float delta_ = 0;
    float unscaled_delta_ = 0;
    float smooth_delta_ = 1.0f / 60;
    float scale_ = 1;
    int64_t frame_ = 0;
};

}  // namespace hl
