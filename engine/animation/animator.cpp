/*
 * Plays named states on an object's descendants, fading from one state's clip to the next. A frame
 * has two halves: prepare measures the ground speed, may switch between idle, walk and run, moves
 * the clocks and composes a pose, and apply_prepared writes that pose to the targets. The first
 * half writes only the animator's own state, so many can be prepared at once on workers. Play and
 * PlayFromStart compose and apply straight away instead. ClipAnimation is the simpler player: one
 * clip, no fade, each value written as it is sampled.
 */
#include "engine/animation/pose.h"
#include "engine_api/animation.h"
#include "engine_api/log.h"
#include "engine_api/object.h"

namespace hl {

const AnimatorState* Animator::find(const std::string& name) const {
    for (const AnimatorState& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

// The stored index is only a hint, checked by name, so an edited or reordered list falls back to
// the search.
const AnimatorState* Animator::current_state() {
    if (current_index_ < states.size() && states[current_index_].name == current_)
        return &states[current_index_];
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == current_) {
            current_index_ = i;
            return &states[i];
        }
    return nullptr;
}

void Animator::on_wake() {
    std::string first = !defaultState.empty() ? defaultState : states.empty() ? "" : states.front().name;
    if (!first.empty()) PlayFromStart(first);
}

// A state that has run to its end is no longer playing, so asking for it again restarts it.
void Animator::Play(const std::string& state) {
    if (state == current_ && playing_) return;
    switch_to(state);
}

void Animator::PlayFromStart(const std::string& state) {
    switch_to(state);
}

// An unknown name is logged and leaves the current state running. prepare passes apply_now as
// false because it composes the pose itself and must not touch the targets.
void Animator::switch_to(const std::string& state, bool apply_now) {
    if (!find(state)) {
        log_line(object().path() + ": Animator has no state \"" + state + "\"");
        return;
    }
    // Restarting the same state cuts without a fade. A switch during a fade starts a new one from
    // the current state and drops the older clip.
    if (crossFade > 0 && !current_.empty() && current_ != state) {
        previous_ = current_;
        previous_time_ = time_;
        fade_left_ = crossFade;
    } else {
        fade_left_ = 0;
    }
    current_ = state;
    time_ = 0;
    playing_ = true;
    if (apply_now) apply();
}

// Height is left out, so falling or climbing does not count as walking. A step of 0 seconds keeps
// the old speed, avoiding a division by zero, but still records the position.
void Animator::measure_ground_speed(float seconds) {
    Vec3 p = object().position();
    if (seconds > 0) {
        // A placed or respawned object jumps: no figure walks faster than this.
        constexpr float kFastest = 12;
        float measured = has_last_position_
                             ? Vec3{p.x - last_position_.x, 0, p.z - last_position_.z}.length() / seconds
                             : 0;
        measured = std::min(measured, kFastest);
        // Moves a part of the way to the measured speed to smooth out jitter. At 1/60 s the part
        // is 0.2, so a speed of 0 with 5 measured becomes 1; steps of 1/12 s or longer take the
        // measured speed whole.
        ground_speed_ += (measured - ground_speed_) * std::min(1.0f, seconds * 12);
    }
    last_position_ = p;
    has_last_position_ = true;
}

void Animator::choose_locomotion() {
    if (walkState.empty()) return;
    static const std::string none;
    const std::string& idle = !defaultState.empty() ? defaultState
                              : states.empty()      ? none
                                                    : states.front().name;
    // Any other state was asked for by name and must not be interrupted by walking.
    if (current_ != idle && current_ != walkState && current_ != runState) return;
    const std::string& wanted = ground_speed_ < walkAbove                      ? idle
                                : runState.empty() || ground_speed_ < runAbove ? walkState
                                                                               : runState;
    // The find keeps a missing state from being logged again each frame.
    if (wanted != current_ && find(wanted)) switch_to(wanted, false);
}

// Ties the clip's pace to the ground covered: speed 1, moveSpeed 2 and ground speed 3 give 1.5,
// and standing still freezes the clip. A negative speed counts as 0, so clips do not run
// backwards.
float Animator::rate(const AnimatorState& s) const {
    float r = std::max(0.0f, s.speed);
    return s.moveSpeed > 0 ? r * ground_speed_ / s.moveSpeed : r;
}

void Animator::advance(float seconds) {
    prepare(seconds);
    apply_prepared();
}

// A state switched to here is not applied at its start: the pose worked out at the end covers the
// same targets.
void Animator::prepare(float seconds) {
    // Cleared first, so an early return leaves no old pose to apply.
    prepared_ = false;
    measure_ground_speed(seconds);
    choose_locomotion();
    const AnimatorState* s = current_state();
    if (!s) return;
    if (playing_) {
        time_ += seconds * rate(*s);
        if (!s->clip.loop && time_ >= s->clip.duration()) {
            time_ = s->clip.duration();
            playing_ = false;
            if (!s->next.empty() && find(s->next)) {
                // Returns before the fade clock moves, so a fade to `next` starts at weight 0,
                // from the ended clip's last pose. Without a valid next state, that last pose is
                // held.
                switch_to(s->next, false);
                prepared_ = compose();
                return;
            }
        }
    }
    if (fade_left_ > 0) {
        // The outgoing clip keeps moving during the fade, at its own rate.
        if (const AnimatorState* p = find(previous_)) previous_time_ += seconds * rate(*p);
        fade_left_ -= seconds;
    }
    prepared_ = compose();
}

void Animator::apply_prepared() {
    if (prepared_) apply_pose(pose_);
    prepared_ = false;
}

bool Animator::compose() {
    const AnimatorState* s = current_state();
    if (!s) return false;
    sample_pose(s->clip, targets_.find(slot(*s), s->clip, object()), time_, pose_);
    if (const AnimatorState* p = fade_left_ > 0 ? find(previous_) : nullptr) {
        sample_pose(p->clip, targets_.find(slot(*p), p->clip, object()), previous_time_, previous_pose_);
        // With crossFade 0.3 and 0.075 left, the current state's weight is 0.75.
        blend_poses(previous_pose_, pose_, 1 - fade_left_ / crossFade);
    }
    // Done here rather than while applying, so the conversion from Euler angles runs on the
    // workers. The flag below tells the animation system whether applying may wake or disable
    // objects.
    settle_rotations(pose_);
    pose_sets_active_ = false;
    for (const PoseValue& v : pose_)
        pose_sets_active_ = pose_sets_active_ || v.property == AnimatedProperty::Active;
    return true;
}

void Animator::apply() {
    if (compose()) apply_pose(pose_);
}

// ---- ClipAnimation ----

void ClipAnimation::on_wake() {
    if (playOnWake) Play();
}

// Enables the component because a clip that ends switches it off, and shows the first pose at once
// instead of at the next frame.
void ClipAnimation::Play() {
    time_ = 0;
    playing_ = true;
    set_enabled(true);
    pose_clip(clip, targets_.find(0, clip, object()), 0);
}

void ClipAnimation::Stop() {
    playing_ = false;
}

void ClipAnimation::advance(float seconds) {
    if (!playing_) return;
    time_ += seconds * std::max(0.0f, speed);
    // The final pose is sampled at exactly the duration before the component goes off, so a long
    // frame cannot skip it. A looping clip's time_ just grows; clip_time wraps it.
    bool ended = !clip.loop && time_ >= clip.duration();
    if (ended) time_ = clip.duration();
    pose_clip(clip, targets_.find(0, clip, object()), time_);
    if (ended) {
        playing_ = false;
        set_enabled(false);
    }
}

}  // namespace hl
