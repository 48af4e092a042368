// The engine's workers and the animation phase they share out.
#include "engine/core/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "engine_api/animation.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"
#include "tests/support/test_engine.h"

namespace {

using hl::AnimatedProperty;
using hl::AnimationClip;
using hl::AnimationKey;
using hl::Vec3;

// Each index must be handed to the callback exactly once per run, so three runs leave every
// counter at 3. A skipped item would show less and an overlapping range more.
TEST(Workers, EveryItemIsTakenOnceWhateverTheCount) {
    struct Case {
        size_t workers, items, smallest;
    };
    // The counts sit around the edges: no items, fewer items than workers (4 workers, 7 items),
    // and 63 against 64 with a smallest of 32, where only 64 fills two pieces of 32. Nine workers
    // are expected to be cut to kMost if that is lower.
    const Case cases[] = {{1, 100, 1}, {2, 0, 1},     {2, 1, 1}, {2, 63, 32}, {2, 64, 32},
                          {3, 100, 1}, {4, 1000, 32}, {4, 7, 1}, {9, 50, 1},  {4, 5000, 0}};
    // One pool serves all the cases, so set_count is also exercised on workers that have already
    // run, both growing (4 to 9) and shrinking (9 to 4).
    hl::Workers workers(1);
    for (const Case& c : cases) {
        workers.set_count(c.workers);
        EXPECT_EQ(workers.count(), std::min<size_t>(c.workers, hl::Workers::kMost));
        // Atomics because several threads may add at once. They can't be copied or moved, so the
        // vector gets its final size here.
        std::vector<std::atomic<int>> taken(c.items);
        for (int round = 0; round < 3; ++round)
            workers.run(
                c.items,
                [&](size_t begin, size_t end) {
                    for (size_t i = begin; i < end; ++i) taken[i].fetch_add(1);
                },
                c.smallest);
        // The counters are read straight after run returns, which relies on run coming back only
        // when every range is done. The callback's reference to `taken` relies on it too.
        for (size_t i = 0; i < c.items; ++i)
            ASSERT_EQ(taken[i].load(), 3) << c.workers << " workers, " << c.items << " items, item " << i;
    }
    EXPECT_GE(hl::Workers::default_count(), 1u);
    EXPECT_LE(hl::Workers::default_count(), hl::Workers::kMost);
}

// Makes a key for the vector tracks. Colour and active flag get fixed values, so colour and Active
// tracks build their keys by hand.
AnimationKey at(float time, Vec3 value) {
    return {time, value, hl::Color::white(), true};
}

// A crowd of figures, each walked at its own changing pace: locomotion switches with cross-fades, a
// strike that hands back to idle, a colour track. Returns every figure's and limb's local transform and
// colour after `frames`, as raw bytes, with the engine's workers set to `workers`.
std::vector<unsigned char> walk_crowd(size_t workers, int frames) {
    hl::test::TestEngine engine;
    engine.core->workers().set_count(workers);
    std::vector<hl::GameObject*> figures;
    engine.core->load_scene_with("Crowd", [&](hl::Scene& s) {
        AnimationClip still, stride, run, strike;
        still.loop = stride.loop = run.loop = true;
        still.length = 2;
        stride.length = 1;
        run.length = 0.6f;
        strike.length = 0.4f;
        still.tracks.push_back(
            {"Body/Arm", AnimatedProperty::Rotation, {at(0, {4, 0, -4}), at(1, {-2, 0, -4})}});
        stride.tracks.push_back({"Body/Arm",
                                 AnimatedProperty::Rotation,
                                 {at(0, {30, 0, 0}), at(0.5f, {-30, 5, 0}), at(1, {30, 0, 0})}});
        // The last key is at 0.5 in a clip of length 1, so the second half of each loop has no key
        // of its own, unlike the arm track, which ends on its starting value at 1.
        stride.tracks.push_back(
            {"Body/Leg", AnimatedProperty::Rotation, {at(0, {-25, 0, 0}), at(0.5f, {25, 0, 0})}});
        stride.tracks.push_back(
            {"Body", AnimatedProperty::Position, {at(0, {0, 1, 0}), at(0.5f, {0, 1.05f, 0})}});
        run.tracks.push_back(
            {"Body/Leg", AnimatedProperty::Rotation, {at(0, {-50, 0, 0}), at(0.3f, {50, 0, 0})}});
        run.tracks.push_back({"Body", AnimatedProperty::Scale, {at(0, {1, 1, 1}), at(0.6f, {1, 0.9f, 1})}});
        AnimationKey red{0, {}, hl::Color::red(), true}, blue{0.4f, {}, hl::Color::blue(), true};
        strike.tracks.push_back({"Body", AnimatedProperty::Color, {red, blue}});
        strike.tracks.push_back(
            {"Body/Arm", AnimatedProperty::Rotation, {at(0, {0, 0, 0}), at(0.4f, {0, 0, 90})}});
        for (int i = 0; i < 300; ++i) {
            hl::GameObject* f = s.create_object("Figure");
            // The child names must match the track paths, which start below the figure that holds
            // the animator: "Body/Arm" is Arm under Body.
            hl::GameObject* body = s.create_object("Body", f);
            // The strike's colour track needs a renderer on Body, and its colour is read back into
            // the result.
            body->add_component<hl::MeshRenderer>();
            s.create_object("Arm", body);
            s.create_object("Leg", body);
            auto* a = f->add_component<hl::Animator>();
            a->states = {{"Idle", still, 1, 0, ""},
                         {"Walk", stride, 1, 1.5f, ""},
                         {"Run", run, 1, 4, ""},
                         {"Strike", strike, 1, 0, "Idle"}};
            a->walkState = "Walk";
            a->runState = "Run";
            a->crossFade = 0.15f;
            figures.push_back(f);
        }
    });
    std::vector<float> x(figures.size(), 0);
    for (int frame = 0; frame < frames; ++frame) {
        for (size_t i = 0; i < figures.size(); ++i) {
            // Pace runs from 0 to 5 in steps of 0.5 and changes every 40 frames. Figure 1 starts
            // at 7 % 11 = 7, pace 3.5; from frame 40 it has 10, pace 5; from frame 80 it has 13 %
            // 11 = 2, pace 1. It depends only on index and frame, so every run walks alike.
            float pace = static_cast<float>((i * 7 + static_cast<size_t>(frame / 40) * 3) % 11) * 0.5f;
            x[i] += pace / 60;
            figures[i]->set_position({x[i], 0, static_cast<float>(i)});
            // Strikes are staggered: frame 0 starts them on figures 0, 97, 194 and 291, frame 1 on
            // 96, 193 and 290. A given figure strikes again 97 frames later, whatever state it is
            // in.
            if ((i + static_cast<size_t>(frame)) % 97 == 0)
                figures[i]->get_component<hl::Animator>()->PlayFromStart("Strike");
        }
        engine.frames(1);
    }
    std::vector<unsigned char> out;
    auto put = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    };
    for (hl::GameObject* f : figures) {
        std::vector<hl::GameObject*> parts{f, f->find_child("Body")};
        parts.push_back(parts[1]->find_child("Arm"));
        parts.push_back(parts[1]->find_child("Leg"));
        for (hl::GameObject* o : parts) {
            Vec3 p = o->local_position(), s = o->local_scale();
            hl::Quat q = o->local_rotation();
            put(&p, sizeof p);
            put(&s, sizeof s);
            put(&q, sizeof q);
        }
        hl::Color c = parts[1]->get_component<hl::MeshRenderer>()->color;
        put(&c, sizeof c);
        // State names differ in length, so two crowds that end in different states may give
        // results of different sizes.
        std::string state = f->get_component<hl::Animator>()->CurrentState();
        put(state.data(), state.size());
    }
    return out;
}

// The animators' poses are worked out side by side on the workers: the crowd ends bit for bit as it
// does on one thread.
TEST(AnimationWorkers, ACrowdPosesTheSameOnOneThreadAndOnSeveral) {
    // The 240 frames span six pace phases of 40. The one-worker result is the reference for the
    // others.
    const std::vector<unsigned char> serial = walk_crowd(1, 240);
    for (size_t workers : {2, 4}) {
        const std::vector<unsigned char> parallel = walk_crowd(workers, 240);
        // Sizes must agree first, because memcmp reads serial.size() bytes from both buffers.
        ASSERT_EQ(parallel.size(), serial.size());
        EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), serial.size()), 0) << workers << " workers";
    }
}

// Removes the object named `victim` when it is switched off.
class RemovesWhenDisabled : public hl::Component {
public:
    std::string victim;
    // Runs while the object is being switched off and removes the victim at once, not at the end
    // of the frame. If no object has that name, nothing happens.
    void on_disable() override {
        if (hl::GameObject* o = scene().find_any(victim)) scene().remove_now(o);
    }
};
HL_REGISTER_COMPONENT(RemovesWhenDisabled) {}

// Poses are applied animator by animator: one that switches an object off keeps the animator on it from
// applying its pose that frame, and the notices that follow may remove animators not applied yet.
TEST(AnimationWorkers, AnActiveTrackStopsTheAnimatorsItSwitchesOffInThatFrame) {
    for (size_t workers : {1, 4}) {
        hl::test::TestEngine engine;
        engine.core->workers().set_count(workers);
        hl::GameObject *actor = nullptr, *extra = nullptr;
        engine.core->load_scene_with("Stage", [&](hl::Scene& s) {
            AnimationClip lights, slide;
            lights.length = slide.length = 10;
            // The flag turns false at 0.5, well inside the clip's length of 10. These keys are
            // written out because at() always sets the flag to true.
            lights.tracks.push_back(
                {"Actor",
                 AnimatedProperty::Active,
                 {{0, {}, hl::Color::white(), true}, {0.5f, {}, hl::Color::white(), false}}});
            // Ten units over a length of 10: x keeps changing while the slide is applied, so an
            // unchanged x shows that a pose was held back.
            slide.tracks.push_back({"", AnimatedProperty::Position, {at(0, {0, 0, 0}), at(10, {10, 0, 0})}});
            hl::GameObject* stage = s.create_object("Stage");
            // The stage's animator is created before the actor's and the extra's. The expectations
            // below depend on its pose being applied before theirs.
            stage->add_component<hl::Animator>()->states = {{"Lights", lights, 1, 0, ""}};
            actor = s.create_object("Actor", stage);
            actor->add_component<hl::Animator>()->states = {{"Slide", slide, 1, 0, ""}};
            // This completes the chain: the Lights track switches Actor off, Actor's notice
            // removes Extra, and Extra's own animator is still waiting for its turn.
            actor->add_component<RemovesWhenDisabled>()->victim = "Extra";
            // Many more figures, so that the poses are worked out on several workers.
            for (int i = 0; i < 100; ++i)
                s.create_object("Figure")->add_component<hl::Animator>()->states = {
                    {"Slide", slide, 1, 0, ""}};
            extra = s.create_object("Extra");
            extra->add_component<hl::Animator>()->states = {{"Slide", slide, 1, 0, ""}};
        });
        // The raw pointer can't be used once Extra is removed; the reference can still be tested
        // and then reads as false.
        hl::ObjectRef extra_ref(extra);
        float x = 0;
        for (int frame = 0; frame < 60 && actor->active_in_scene(); ++frame) {
            // Taken before each frame, so when the loop ends x holds the position from just before
            // the frame that switched the actor off. The limit of 60 frames ends the loop even if
            // that never happens.
            x = actor->local_position().x;
            engine.frames(1);
        }
        ASSERT_FALSE(actor->active_in_scene()) << workers << " workers";
        EXPECT_EQ(actor->local_position().x, x) << "switched off before its turn: the slide not applied";
        EXPECT_FALSE(extra_ref) << "removed by the notice, before its own turn";
        engine.frames(2);  // nothing is applied to what is gone or off
        EXPECT_EQ(actor->local_position().x, x);
    }
}

}  // namespace
