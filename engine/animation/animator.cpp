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

void Animator::on_wake() {
    std::string first = !defaultState.empty() ? defaultState : states.empty() ? "" : states.front().name;
    if (!first.empty()) PlayFromStart(first);
}

void Animator::Play(const std::string& state) {
    if (state == current_ && playing_) return;
    switch_to(state);
}

void Animator::PlayFromStart(const std::string& state) {
    switch_to(state);
}

void Animator::switch_to(const std::string& state) {
    if (!find(state)) {
        log_line(object().path() + ": Animator has no state \"" + state + "\"");
        return;
    }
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
    apply();
}

void Animator::advance(float seconds) {
    const AnimatorState* s = find(current_);
    if (!s) return;
    if (playing_) {
        time_ += seconds * std::max(0.0f, s->speed);
        if (!s->clip.loop && time_ >= s->clip.duration()) {
            time_ = s->clip.duration();
            playing_ = false;
        }
    }
    if (fade_left_ > 0) {
        if (const AnimatorState* p = find(previous_)) previous_time_ += seconds * std::max(0.0f, p->speed);
        fade_left_ -= seconds;
    }
    apply();
}

void Animator::apply() {
    const AnimatorState* s = find(current_);
    if (!s) return;
    Pose pose = sample_pose(s->clip, object(), time_);
    const AnimatorState* p = fade_left_ > 0 ? find(previous_) : nullptr;
    if (p)
        pose = blend_poses(sample_pose(p->clip, object(), previous_time_), pose, 1 - fade_left_ / crossFade);
    apply_pose(pose);
}

// ---- ClipAnimation ----

void ClipAnimation::on_wake() {
    if (playOnWake) Play();
}

void ClipAnimation::Play() {
    time_ = 0;
    playing_ = true;
    set_enabled(true);
    clip.sample(object(), 0);
}

void ClipAnimation::Stop() {
    playing_ = false;
}

void ClipAnimation::advance(float seconds) {
    if (!playing_) return;
    time_ += seconds * std::max(0.0f, speed);
    bool ended = !clip.loop && time_ >= clip.duration();
    if (ended) time_ = clip.duration();
    clip.sample(object(), time_);
    if (ended) {
        playing_ = false;
        set_enabled(false);
    }
}

}  // namespace hl
