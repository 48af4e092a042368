// The animation subsystem: registers the animation components and advances them each frame.
#include <atomic>

#include "engine/core/core.h"
#include "engine_api/animation.h"
#include "engine_api/reflect.h"

namespace hl {
// A clip's shared tracks read and write as a plain list.
template <class T>
struct ValueTraits<SharedList<T>> {
    static TypeDesc type() { return ValueTraits<std::vector<T>>::type(); }
    static Value to(const SharedList<T>& list) { return ValueTraits<std::vector<T>>::to(list.items()); }
    static SharedList<T> from(const Value& v) { return SharedList<T>(ValueTraits<std::vector<T>>::from(v)); }
};
}  // namespace hl

// These are the five properties apply_pose switches on; a new one needs an entry here and a case
// there, or its tracks are sampled without effect.
HL_ENUM(hl::AnimatedProperty, {"Position", 0}, {"Rotation", 1}, {"Scale", 2}, {"Color", 3}, {"Active", 4});
// A new easing also needs a case in eased, which otherwise falls through to linear.
HL_ENUM(hl::Ease, {"Linear", 0}, {"EaseIn", 1}, {"EaseOut", 2}, {"EaseInOut", 3}, {"Step", 4});
HL_RECORD(hl::AnimationKey, hl::make_field<hl::AnimationKey>("time", &hl::AnimationKey::time),
          hl::make_field<hl::AnimationKey>("value", &hl::AnimationKey::value),
          hl::make_field<hl::AnimationKey>("color", &hl::AnimationKey::color),
          hl::make_field<hl::AnimationKey>("active", &hl::AnimationKey::active));
HL_RECORD(hl::AnimationTrack, hl::make_field<hl::AnimationTrack>("path", &hl::AnimationTrack::path),
          hl::make_field<hl::AnimationTrack>("property", &hl::AnimationTrack::property),
          hl::make_field<hl::AnimationTrack>("keys", &hl::AnimationTrack::keys));
// A length of zero or less is not an empty clip: duration() then takes the time of the latest key
// over all tracks.
HL_RECORD(hl::AnimationClip, hl::make_field<hl::AnimationClip>("length", &hl::AnimationClip::length),
          hl::make_field<hl::AnimationClip>("loop", &hl::AnimationClip::loop),
          hl::make_field<hl::AnimationClip>("ease", &hl::AnimationClip::ease),
          hl::make_field<hl::AnimationClip>("tracks", &hl::AnimationClip::tracks));
HL_RECORD(hl::AnimatorState, hl::make_field<hl::AnimatorState>("name", &hl::AnimatorState::name),
          hl::make_field<hl::AnimatorState>("clip", &hl::AnimatorState::clip),
          hl::make_field<hl::AnimatorState>("speed", &hl::AnimatorState::speed),
          hl::make_field<hl::AnimatorState>("moveSpeed", &hl::AnimatorState::moveSpeed),
          hl::make_field<hl::AnimatorState>("next", &hl::AnimatorState::next));

namespace hl {

HL_REGISTER_COMPONENT(Animator) {
    b.field("states", &Animator::states);
    b.field("defaultState", &Animator::defaultState);
    b.field("crossFade", &Animator::crossFade);
    b.field("walkState", &Animator::walkState);
    b.field("runState", &Animator::runState);
    b.field("walkAbove", &Animator::walkAbove);
    b.field("runAbove", &Animator::runAbove);
    b.op("Play", &Animator::Play);
    b.op("PlayFromStart", &Animator::PlayFromStart);
    b.op("CurrentState", &Animator::CurrentState);
}

HL_REGISTER_COMPONENT(ClipAnimation) {
    b.field("clip", &ClipAnimation::clip);
    b.field("playOnWake", &ClipAnimation::playOnWake);
    b.field("speed", &ClipAnimation::speed);
    b.op("Play", &ClipAnimation::Play);
    b.op("Stop", &ClipAnimation::Stop);
    b.op("isPlaying", &ClipAnimation::isPlaying);
}

// The animation subsystem's way into the Animator's two halves of a frame.
struct AnimationPhase {
    static void prepare(Animator& a, float seconds) { a.prepare(seconds); }
    static void apply_prepared(Animator& a) { a.apply_prepared(); }
    // Applying its prepared pose may wake or disable objects (an Active value), with their notices.
    static bool may_stir(const Animator& a) { return a.prepared_ && a.pose_sets_active_; }
};

namespace {

class AnimationSystem : public Subsystem {
    static constexpr size_t kSmallestRun = 32;  // animators a worker takes at the least

public:
    explicit AnimationSystem(Core& core) : core_(core) {}
    void advance(float seconds) override {
        ready_.clear();
        const auto& animators = core_.scene().find_components<Animator>();
        if (animators.size() >= 2 * kSmallestRun) core_.workers().heads_up();  // while the list is made
        for (Animator* a : animators)
            if (a->active_and_enabled()) ready_.push_back(a);
        // Each animator's pose from its own state and clips: nothing else is written meanwhile.
        std::atomic<bool> stirs{false};
        core_.workers().run(
            ready_.size(),
            [&](size_t begin, size_t end) {
                bool any = false;
                for (size_t i = begin; i < end; ++i) {
                    AnimationPhase::prepare(*ready_[i], seconds);
                    any = any || AnimationPhase::may_stir(*ready_[i]);
                }
                if (any) stirs.store(true, std::memory_order_relaxed);
            },
            kSmallestRun);
        if (!stirs.load(std::memory_order_relaxed)) {
            // Positions, rotations, scales and colours are stored and send no notices.
            for (Animator* a : ready_) AnimationPhase::apply_prepared(*a);
        } else {
            // Handles: an animated Active property wakes and disables objects, whose notices may remove
            // or switch off the animators after this one.
            animators_.assign(ready_.begin(), ready_.end());
            for (const Ref<Animator>& ref : animators_)
                if (Animator* a = ref.get(); a && a->active_and_enabled()) AnimationPhase::apply_prepared(*a);
        }
        clips_.clear();
        for (ClipAnimation* c : core_.scene().find_components<ClipAnimation>()) clips_.emplace_back(c);
        for (const Ref<ClipAnimation>& ref : clips_)
            if (ClipAnimation* c = ref.get(); c && c->active_and_enabled()) CoreAccess::advance(*c, seconds);
    }

private:
    Core& core_;
    std::vector<Animator*> ready_;          // the animators of the frame, reused between frames
    std::vector<Ref<Animator>> animators_;  // the same as handles, when applying may remove some
    std::vector<Ref<ClipAnimation>> clips_;
};

// A namespace-scope object, so it is constructed with the program's other static objects, before
// there is a core to work with. That is why it carries a factory: the system itself is made when
// the lambda is called with a core, and each call makes a separate one with its own lists.
SubsystemRegistration animation_registration{"animation", 40, [](Core& core) -> std::unique_ptr<Subsystem> {
                                                 return std::make_unique<AnimationSystem>(core);
                                             }};

}  // namespace

}  // namespace hl
