// Poses: the values a clip gives its targets at one moment, so that two clips can be blended.
#pragma once

#include <string>
#include <vector>

#include "engine_api/animation.h"

namespace hl {

struct PoseValue {
    GameObject* target = nullptr;
    AnimatedProperty property = AnimatedProperty::Position;
    Vec3 vector;
    Color color;
    bool active = true;
    bool has_blended_rotation = false;  // set by blend_poses for rotations
    Quat blended_rotation;
};
using Pose = std::vector<PoseValue>;

// The descendant of `root` at `path` (child names joined by '/', "" for root); null when none.
GameObject* descendant(GameObject& root, const std::string& path);

// `time` wrapped into the clip when it loops, else clamped to 0..duration().
float clip_time(const AnimationClip& clip, float time);
Pose sample_pose(const AnimationClip& clip, GameObject& root, float time);
// `to` blended over `from` (weight 0: from, 1: to) where both animate the same target and property.
Pose blend_poses(const Pose& from, const Pose& to, float weight);
void apply_pose(const Pose& pose);

}  // namespace hl
