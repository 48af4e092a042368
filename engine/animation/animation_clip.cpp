// Keyframe clips: sampling tracks into poses and applying them.
#include <algorithm>
#include <cmath>

#include "engine/animation/pose.h"
#include "engine_api/animation.h"
#include "engine_api/object.h"
#include "engine_api/renderer.h"
#include "engine_api/ui.h"

namespace hl {

namespace {

// Maps the fraction of a span, 0..1, to the share of the change to apply. At 0.5, EaseIn gives
// 0.25, EaseOut 0.75 and EaseInOut 0.5. Each case turns 0 into 0, which sample_track relies on
// when it holds a key's value.
float eased(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::EaseIn:
            return t * t;
        case Ease::EaseOut:
            return 1 - (1 - t) * (1 - t);
        case Ease::EaseInOut:
            return t * t * (3 - 2 * t);
        case Ease::Step:
            // Holds the earlier key's value for the whole span; the jump comes when time reaches
            // the next key, which then becomes `a` in sample_track.
            return 0;
    }
    return t;
}

// Into `v`, a value made afresh: written in place, since a value returned by copy is written in parts
// and read back whole, which stalls.
void sample_track(const AnimationTrack& track, Ease ease, float time, PoseValue& v) {
    v.property = track.property;
    const std::vector<AnimationKey>& keys = track.keys;
    // The last key at or before `time`, and the one after it.
    size_t after = 0;
    while (after < keys.size() && keys[after].time <= time) ++after;
    // Needs at least one key, since size() - 1 would wrap round; callers skip empty tracks. With
    // keys at 0, 1 and 3 and time 2, `after` is 2, so a is the key at 1, b the key at 3 and t is
    // 0.5. Before the first key or past the last, a and b are the same key.
    const AnimationKey& a = keys[after == 0 ? 0 : after - 1];
    const AnimationKey& b = keys[std::min(after, keys.size() - 1)];
    float span = b.time - a.time;
    float t = (after == 0 || after == keys.size() || span <= 0) ? 0 : clamp01((time - a.time) / span);
    t = eased(ease, t);
    // Only the value the property applies.
    if (track.property == AnimatedProperty::Color)
        v.color = lerp(a.color, b.color, t);
    else if (track.property != AnimatedProperty::Active)
        v.vector = a.value + (b.value - a.value) * t;
    // A flag cannot be interpolated, so the earlier key's value holds until the next key's time.
    v.active = a.active;
}

}  // namespace

// Walks one name at a time and stops at the first that is not found. Empty names are skipped, so
// "a//b" and "/a/b/" lead to the same object as "a/b".
GameObject* descendant(GameObject& root, const std::string& path) {
    GameObject* o = &root;
    size_t start = 0;
    while (o && start < path.size()) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!name.empty()) o = o->find_child(name);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return o;
}

// A positive length overrides the keys, even when they run past it. Otherwise the latest key time
// counts, and a clip without keys lasts 0.
float AnimationClip::duration() const {
    if (length > 0) return length;
    float last = 0;
    for (const AnimationTrack& t : tracks)
        for (const AnimationKey& k : t.keys) last = std::max(last, k.time);
    return last;
}

// A clip of no duration returns 0 before the fmod, which would give NaN. fmod keeps the sign of
// `time`, hence the added d: with d = 2, time -0.5 becomes 1.5. A looping clip at exactly d is
// back at 0.
float clip_time(const AnimationClip& clip, float time) {
    float d = clip.duration();
    if (d <= 0) return 0;
    if (clip.loop) {
        float t = std::fmod(time, d);
        return t < 0 ? t + d : t;
    }
    return clamp(time, 0, d);
}

// Keeps the objects found for each slot's tracks, so paths are walked again only when the tracks
// or the hierarchy change. Missing objects are kept as null under the same rule. Use the returned
// array before the next call: growing slots_ or targets_ can move it.
GameObject* const* ClipTargets::find(size_t slot, const AnimationClip& clip, GameObject& root) {
    // The stored pointers belong to the earlier root's descendants, so another root drops them
    // all.
    if (root_ != &root) {
        clear();
        root_ = &root;
    }
    if (slot >= slots_.size()) slots_.resize(slot + 1);
    Found& f = slots_[slot];
    const uint64_t hierarchy = root.hierarchy_version();
    if (f.valid && f.tracks_version == clip.tracks.version() && f.hierarchy_version == hierarchy)
        return f.count <= Found::kNear ? f.near : targets_.data() + f.first;
    const auto count = static_cast<uint32_t>(clip.tracks.size());
    GameObject** out = f.near;
    // Up to kNear targets sit inside the slot itself; a longer list gets a run of `count` entries
    // in targets_. A valid slot with an unchanged count writes over its own run.
    if (count > Found::kNear) {
        if (!f.valid || f.count != count) {
            if (f.valid) {  // another number of tracks: every slot finds its run again, so none is left
                            // unused
                for (Found& other : slots_) other.valid = false;
                targets_.clear();
            }
            // Kept as an index, not a pointer, because a later resize can move targets_.
            f.first = static_cast<uint32_t>(targets_.size());
            targets_.resize(targets_.size() + count);
        }
        out = targets_.data() + f.first;
    }
    f.count = count;
    for (uint32_t i = 0; i < count; ++i) out[i] = descendant(root, clip.tracks[i].path);
    f.valid = true;
    f.tracks_version = clip.tracks.version();
    f.hierarchy_version = hierarchy;
    return out;
}

void ClipTargets::clear() {
    root_ = nullptr;
    slots_.clear();
    targets_.clear();
}

// Tracks without keys or without a target add no entry, so a pose's index is not a track's index.
// That is why blend_poses pairs entries by target and property.
void sample_pose(const AnimationClip& clip, GameObject* const* targets, float time, Pose& pose) {
    pose.clear();
    float t = clip_time(clip, time);
    const std::vector<AnimationTrack>& tracks = clip.tracks.items();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].keys.empty() || !targets[i]) continue;
        PoseValue& v = pose.emplace_back();
        sample_track(tracks[i], clip.ease, t, v);
        v.target = targets[i];
    }
}

// Entries found only in `to` keep their full value whatever the weight, and those only in `from`
// are dropped. With weight 0.25, a vector component going from 0 to 8 becomes 2.
void blend_poses(const Pose& from, Pose& to, float weight) {
    for (PoseValue& v : to)
        for (const PoseValue& f : from)
            if (f.target == v.target && f.property == v.property) {
                // Must come before v.vector is overwritten, as both vectors are still the sampled
                // Euler angles here. has_rotation then makes apply_value use the slerped
                // quaternion instead of the blended angles.
                if (v.property == AnimatedProperty::Rotation) {
                    v.rotation = slerp(Quat::euler(f.vector), Quat::euler(v.vector), weight);
                    v.has_rotation = true;
                }
                v.vector = f.vector + (v.vector - f.vector) * clamp01(weight);
                v.color = lerp(f.color, v.color, weight);
                // Flags switch over halfway through the fade.
                if (weight < 0.5f) v.active = f.active;
                break;
            }
}

namespace {

void apply_value(const PoseValue& v) {
    GameObject& o = *v.target;
    switch (v.property) {
        case AnimatedProperty::Position:
            o.set_local_position(v.vector);
            break;
        case AnimatedProperty::Rotation:
            o.set_local_rotation(v.has_rotation ? v.rotation : Quat::euler(v.vector));
            break;
        case AnimatedProperty::Scale:
            o.set_local_scale(v.vector);
            break;
        // Only one component takes the colour: the mesh if there is one, else the image, else the
        // text. A target with none of them is left alone.
        case AnimatedProperty::Color:
            if (auto* m = o.get_component<MeshRenderer>())
                m->SetColor(v.color);
            else if (auto* i = o.get_component<Image>())
                i->color = v.color;
            else if (auto* t = o.get_component<Text>())
                t->color = v.color;
            break;
        case AnimatedProperty::Active:
            // Setting an object active or inactive can send notices, so it is done only on a
            // change.
            if (o.active_self() != v.active) o.set_active(v.active);
            break;
    }
}

}  // namespace

// Rotations that blend_poses has worked out are skipped: converting v.vector again would replace
// their slerp with interpolated angles.
void settle_rotations(Pose& pose) {
    for (PoseValue& v : pose)
        if (v.property == AnimatedProperty::Rotation && !v.has_rotation) {
            v.rotation = Quat::euler(v.vector);
            v.has_rotation = true;
        }
}

void apply_pose(const Pose& pose) {
    for (const PoseValue& v : pose) apply_value(v);
}

// Applies values in track order without storing a pose, so of two tracks for the same target and
// property the later one wins.
void pose_clip(const AnimationClip& clip, GameObject* const* targets, float time) {
    float t = clip_time(clip, time);
    const std::vector<AnimationTrack>& tracks = clip.tracks.items();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].keys.empty() || !targets[i]) continue;
        PoseValue v;
        sample_track(tracks[i], clip.ease, t, v);
        v.target = targets[i];
        apply_value(v);
    }
}

// Walks every path again on each call; playing components go through ClipTargets to avoid that.
void AnimationClip::sample(GameObject& root, float time) const {
    std::vector<GameObject*> targets;
    for (const AnimationTrack& track : tracks) targets.push_back(descendant(root, track.path));
    pose_clip(*this, targets.data(), time);
}

}  // namespace hl
