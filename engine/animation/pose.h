// Poses: sampling clips into the values they give their targets, blending two of them, applying them.
#pragma once

#include <string>
#include <vector>

#include "engine_api/animation.h"

namespace hl {

// The descendant of `root` at `path` (child names joined by '/', "" for root); null when none.
GameObject* descendant(GameObject& root, const std::string& path);

// `time` wrapped into the clip when it loops, else clamped to 0..duration().
float clip_time(const AnimationClip& clip, float time);
// `clip` at `time` into `pose` (its earlier values dropped), for its tracks' `targets` (one a track, in
// track order, null for none: ClipTargets::find).
void sample_pose(const AnimationClip& clip, GameObject* const* targets, float time, Pose& pose);
// Blends `to` over `from` in place (weight 0: from, 1: to) where both animate the same target and property.
void blend_poses(const Pose& from, Pose& to, float weight);
// Works out the quaternion of each Rotation that has none yet, so that applying only stores values.
void settle_rotations(Pose& pose);
void apply_pose(const Pose& pose);
// Samples `clip` at `time` and applies each value to its track's target at once.
void pose_clip(const AnimationClip& clip, GameObject* const* targets, float time);

}  // namespace hl
