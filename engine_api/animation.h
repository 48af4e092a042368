// Keyframe animation over an object and its children: clips of tracks (position, rotation, scale, colour,
// active flag), the Animator state machine and the single-clip ClipAnimation. Both advance by the scaled
// frame time in the frame's advance phase (after the routines).
//
// A clip in a scene file (any field of type AnimationClip):
//     "clip": {"length": 1.2, "loop": true, "ease": "EaseInOut",
//              "tracks": [
//                {"path": "", "property": "Position", "keys": [{"time": 0, "value": [0, 0, 0]},
//                                                             {"time": 0.6, "value": [0, 1, 0]},
//                                                             {"time": 1.2, "value": [0, 0, 0]}]},
//                {"path": "Arm/Hand", "property": "Rotation", "keys": [{"time": 0, "value": [0, 0, 0]},
//                                                                     {"time": 1.2, "value": [0, 360, 0]}]},
//                {"path": "Body", "property": "Color", "keys": [{"time": 0, "color": [1, 0, 0]},
//                                                              {"time": 1.2, "color": [0, 0, 1]}]},
//                {"path": "Flash", "property": "Active", "keys": [{"time": 0, "active": false},
//                                                                {"time": 0.5, "active": true}]}]}
//
// `path` names a descendant by child names joined with '/' ("" is the animated object itself); a path
// that finds nothing makes its track do nothing. Positions, rotations (Euler degrees, interpolated
// angle by angle, so [0,360,0] is a whole turn) and scales are local. Colour sets the first
// MeshRenderer, Image or Text on the target. Active holds the value of the last key at or before the
// time. Before the first key a track holds the first key's value, after the last the last's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/math.h"
#include "engine_api/shared_list.h"

namespace hl {

class GameObject;

enum class AnimatedProperty { Position, Rotation, Scale, Color, Active };
// How the time between two keys maps onto the blend between their values.
enum class Ease { Linear, EaseIn, EaseOut, EaseInOut, Step };

struct AnimationKey {
    float time = 0;                // seconds from the clip's start, >= 0
    Vec3 value;                    // Position, Rotation (degrees), Scale
    Color color = Color::white();  // Color
    bool active = true;            // Active
};

struct AnimationTrack {
    AnimationTrack() = default;
    AnimationTrack(std::string path_, AnimatedProperty property_, std::vector<AnimationKey> keys_)
        : path(std::move(path_)), property(property_), keys(std::move(keys_)) {}

    std::string path;  // descendant of the animated object, "" for itself
    AnimatedProperty property = AnimatedProperty::Position;
    std::vector<AnimationKey> keys;  // in ascending time
};

// A clip's tracks and keys are shared by its copies (every instance of a template plays the same
// ones) until one copy is changed; what each player found for them is kept by the player.
struct AnimationClip {
    float length = 0;  // seconds; 0: the time of the last key
    bool loop = false;
    Ease ease = Ease::Linear;
    SharedList<AnimationTrack> tracks;

    float duration() const;  // length, or the last key's time when length is 0
    // Poses `root` and its descendants at `time` seconds (wrapped into the clip when it loops, else
    // clamped to 0..duration()), finding each track's target by its path on every call.
    void sample(GameObject& root, float time) const;
};

// Where the tracks of the clips one component plays found their targets below its object. Each clip
// has a slot (an Animator's state index); a slot's targets are found again when its clip's tracks
// changed (SharedList::version) or the object's hierarchy did (GameObject::hierarchy_version). A copy
// starts empty: a copied component animates other objects.
class ClipTargets {
public:
    ClipTargets() = default;
    ClipTargets(const ClipTargets&) {}
    ClipTargets& operator=(const ClipTargets&) {
        clear();
        return *this;
    }
    // The target of each track of `clip` below `root`, in track order; null where a path finds nothing.
    GameObject* const* find(size_t slot, const AnimationClip& clip, GameObject& root);
    void clear();

private:
    // A clip of a few tracks keeps its targets beside its versions, read together frame after frame;
    // a longer one keeps a run of targets_.
    struct Found {
        static constexpr uint32_t kNear = 6;
        bool valid = false;
        uint64_t tracks_version = 0;
        uint64_t hierarchy_version = 0;
        uint32_t first = 0;  // into targets_, when count > kNear
        uint32_t count = 0;
        GameObject* near[kNear] = {};
    };
    const GameObject* root_ = nullptr;
    std::vector<Found> slots_;
    std::vector<GameObject*> targets_;  // every slot's, one run each
};

// The values a clip gives its targets at one moment, so that two clips can be blended.
struct PoseValue {
    GameObject* target = nullptr;
    AnimatedProperty property = AnimatedProperty::Position;
    Vec3 vector;
    Color color;
    bool active = true;
    bool has_rotation = false;  // a Rotation's quaternion, worked out from `vector` or blended
    Quat rotation;
};
using Pose = std::vector<PoseValue>;

// A named state of an Animator: a clip played at a speed.
struct AnimatorState {
    std::string name;
    AnimationClip clip;
    float speed = 1;  // multiple of real clip time, >= 0
    // Ground speed (metres per second over x-z) at which the clip plays at `speed`; the clip then runs
    // in step with how fast the animated object really moves, so feet keep their hold on the ground.
    // 0: the clip's rate does not depend on motion.
    float moveSpeed = 0;
    std::string next;  // a clip that does not loop goes on to this state when it ends; "" holds its last pose
};

// Plays one state at a time; the first state (or defaultState) starts when it wakes.
// Each frame every animator active and enabled when the animation phase begins works out its pose
// from its own state and clips and the scene as it stands then (animators side by side, on the
// engine's workers); then the poses are applied, animator by animator in scene order.
// Locomotion: while the current state is the default one, walkState or runState, the animator picks
// among the three by the object's ground speed (below walkAbove: default, below runAbove: walk, else run).
class Animator : public Component {
public:
    std::vector<AnimatorState> states;
    std::string defaultState;  // "" for the first state
    float crossFade = 0;       // seconds over which play() blends from the old state into the new one
    std::string walkState;     // "": no locomotion
    std::string runState;      // "": walking at every speed above walkAbove
    float walkAbove = 0.2f;    // metres per second
    float runAbove = 3;        // metres per second

    // Switches to `state` at once (blending over crossFade when it is above 0). A state that is already
    // playing is not restarted. An unknown name is logged and ignored.
    void Play(const std::string& state);
    // Switches to `state` and plays it from its start, even if it was playing.
    void PlayFromStart(const std::string& state);
    std::string CurrentState() const { return current_; }
    bool IsPlaying(const std::string& state) const { return current_ == state && playing_; }
    bool has_state(const std::string& state) const { return find(state) != nullptr; }
    float state_time() const { return time_; }            // seconds into the current state's clip
    float ground_speed() const { return ground_speed_; }  // metres per second, smoothed over a few frames

    void on_wake() override;

private:
    friend struct CoreAccess;
    friend struct AnimationPhase;
    void advance(float seconds);  // prepare and apply_prepared at once
    // The frame's advance in two halves. The first changes nothing but this animator: it moves the
    // clock and the state and works the pose out into pose_. The second applies that pose.
    void prepare(float seconds);
    void apply_prepared();

    const AnimatorState* find(const std::string& name) const;
    size_t slot(const AnimatorState& s) const { return static_cast<size_t>(&s - states.data()); }
    const AnimatorState* current_state();  // the state named current_, null when there is none
    bool compose();  // the current pose into pose_; false when there is no current state
    void apply();    // compose and apply at once
    void switch_to(const std::string& state, bool apply_now = true);
    void measure_ground_speed(float seconds);
    void choose_locomotion();
    float rate(const AnimatorState& s) const;

    std::string current_;
    size_t current_index_ = 0;  // where current_ was last found in states
    bool playing_ = false;      // a non-looping state stops at its end (holding its last pose)
    float time_ = 0;
    std::string previous_;  // blending out of this state while fade_left_ > 0
    float previous_time_ = 0;
    float fade_left_ = 0;
    bool has_last_position_ = false;
    Vec3 last_position_;
    float ground_speed_ = 0;
    ClipTargets targets_;            // slot: the state's index in states
    Pose pose_, previous_pose_;      // reused from frame to frame
    bool prepared_ = false;          // pose_ holds a pose prepare() worked out, not applied yet
    bool pose_sets_active_ = false;  // pose_ holds an Active value: applying it may send notices
};

// Plays one clip; switches itself off when a clip that does not loop has ended.
class ClipAnimation : public Component {
public:
    AnimationClip clip;
    bool playOnWake = true;
    float speed = 1;  // multiple of real clip time, >= 0

    void Play();  // from the start; enables the component
    void Stop();  // stops where it is
    bool isPlaying() const { return playing_; }
    float time() const { return time_; }

    void on_wake() override;

private:
    friend struct CoreAccess;
    void advance(float seconds);  // the animation subsystem's, through CoreAccess

    bool playing_ = false;
    float time_ = 0;
    ClipTargets targets_;
};

}  // namespace hl
