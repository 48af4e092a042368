// Keyframe clips, the Animator state machine and ClipAnimation.
#include "engine_api/animation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "engine_api/renderer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"

namespace {

using hl::AnimatedProperty;
using hl::AnimationClip;
using hl::AnimationKey;
using hl::Ease;
using hl::Vec3;

AnimationKey at(float time, Vec3 value) {
    return {time, value, hl::Color::white(), true};
}

// Rises 2 m over the first second, then turns a whole turn; the child "Lamp" changes colour and
// switches on at 0.5 s.
AnimationClip rise_clip(Ease ease = Ease::Linear, bool loop = false) {
    AnimationClip c;
    c.loop = loop;
    c.ease = ease;
    c.tracks.push_back({"", AnimatedProperty::Position, {at(0, {0, 0, 0}), at(1, {0, 2, 0})}});
    c.tracks.push_back({"", AnimatedProperty::Rotation, {at(1, {0, 0, 0}), at(2, {0, 360, 0})}});
    AnimationKey red{0, {}, hl::Color::red(), false}, blue{2, {}, hl::Color::blue(), true};
    AnimationKey on{0.5f, {}, hl::Color::blue(), true};
    c.tracks.push_back({"Lamp", AnimatedProperty::Color, {red, blue}});
    c.tracks.push_back({"Lamp", AnimatedProperty::Active, {red, on}});
    c.tracks.push_back({"Nobody/Here", AnimatedProperty::Scale, {at(0, {2, 2, 2})}});  // finds nothing
    return c;
}

struct AnimationFixture : ::testing::Test {
    hl::test::TestEngine engine;
    hl::GameObject* root = nullptr;
    hl::GameObject* lamp = nullptr;

    template <class T>
    T* build() {
        T* component = nullptr;
        engine.core->load_scene_with("Anim", [&](hl::Scene& s) {
            root = s.create_object("Root");
            lamp = s.create_object("Lamp", root);
            lamp->add_component<hl::MeshRenderer>();
            component = root->add_component<T>();
        });
        return component;
    }
};

TEST_F(AnimationFixture, ClipsSampleAtKeysAndBetweenThem) {
    build<hl::Animator>();
    struct Case {
        Ease ease;
        float time;
        float height, turn;  // y position, y angle
        bool lamp_on;
    };
    const Case cases[] = {
        {Ease::Linear, 0, 0, 0, false},
        {Ease::Linear, 0.25f, 0.5f, 0, false},
        {Ease::Linear, 0.5f, 1, 0, true},
        {Ease::Linear, 1, 2, 0, true},
        {Ease::Linear, 1.25f, 2, 90, true},
        {Ease::Linear, 5, 2, 0, true},  // held at the end: 360 reads as 0
        {Ease::EaseIn, 0.5f, 0.5f, 0, true},
        {Ease::EaseOut, 0.5f, 1.5f, 0, true},
        {Ease::EaseInOut, 0.25f, 0.3125f, 0, false},
        {Ease::Step, 0.99f, 0, 0, true},
        {Ease::Linear, -1, 0, 0, false},  // before the first key
    };
    for (const Case& c : cases) {
        rise_clip(c.ease).sample(*root, c.time);
        std::string what = "ease " + std::to_string(int(c.ease)) + " at " + std::to_string(c.time);
        EXPECT_NEAR(root->local_position().y, c.height, 1e-4) << what;
        EXPECT_EQ(root->local_rotation(), hl::Quat::euler(0, c.turn, 0)) << what;
        EXPECT_EQ(lamp->active_self(), c.lamp_on) << what;
    }
    rise_clip().sample(*root, 1);
    EXPECT_EQ(lamp->get_component<hl::MeshRenderer>()->color, hl::Color(0.5f, 0, 0.5f, 1));
    // A looping clip wraps: 2.5 s into a 2 s clip is 0.5 s.
    rise_clip(Ease::Linear, true).sample(*root, 2.5f);
    EXPECT_NEAR(root->local_position().y, 1, 1e-4);
}

TEST_F(AnimationFixture, PlayingTheCurrentStateDoesNotRestartIt) {
    auto* animator = build<hl::Animator>();
    AnimationClip idle;
    idle.loop = true;
    idle.tracks.push_back({"", AnimatedProperty::Position, {at(0, {0, 0, 0}), at(1, {0, 0, 10})}});
    animator->states = {{"Walk", rise_clip(Ease::Linear, true), 1, 0, ""}, {"Idle", idle, 1, 0, ""}};
    animator->PlayFromStart("Walk");
    engine.frames(30);
    EXPECT_EQ(animator->CurrentState(), "Walk");
    EXPECT_NEAR(animator->state_time(), 0.5f, 1e-3);
    animator->Play("Walk");
    EXPECT_NEAR(animator->state_time(), 0.5f, 1e-3);
    animator->Play("Idle");  // switches at once
    EXPECT_EQ(animator->CurrentState(), "Idle");
    EXPECT_EQ(animator->state_time(), 0);
    engine.frames(6);
    EXPECT_NEAR(root->local_position().z, 1, 1e-3);
    animator->Play("Nowhere");  // unknown: ignored
    EXPECT_EQ(animator->CurrentState(), "Idle");

    // A cross-fade blends from the old state into the new one.
    animator->crossFade = 0.5f;
    animator->Play("Walk");  // Walk keeps z at 0; Idle, at z 1 now, moves on while it fades out
    engine.frames(15);       // halfway through the fade: Idle at 0.35 s gives z 3.5, weighed by half
    EXPECT_NEAR(root->local_position().z, 1.75f, 1e-3);
    engine.frames(30);
    EXPECT_NEAR(root->local_position().z, 0, 1e-4);
    EXPECT_TRUE(animator->IsPlaying("Walk"));
}

// A figure walked across the ground: its stride clips run at the rate its ground speed asks for, it
// picks idle, walk or run by that speed, and a strike goes back to locomotion when it ends.
TEST_F(AnimationFixture, LocomotionFollowsTheGroundSpeed) {
    auto* animator = build<hl::Animator>();
    AnimationClip still, stride, strike;
    still.loop = stride.loop = true;
    still.length = stride.length = 100;  // long clips: the state time reads as clip time without wrapping
    strike.length = 0.4f;
    animator->states = {{"Idle", still, 1, 0, ""},
                        {"Walk", stride, 1, 1.5f, ""},
                        {"Run", stride, 1, 4, ""},
                        {"Strike", strike, 1, 0, "Idle"}};
    animator->walkState = "Walk";
    animator->runState = "Run";
    animator->runAbove = 3;
    animator->PlayFromStart("Idle");
    float x = 0;
    auto walk = [&](float speed, int frames) {
        for (int i = 0; i < frames; ++i) {
            x += speed / 60;
            root->set_position({x, 0, 0});
            engine.frames(1);
        }
    };
    struct Case {
        float speed;  // metres per second
        const char* state;
        float clip_seconds_per_second;  // speed / moveSpeed for stride states, 1 for idle
    };
    const Case cases[] = {{0, "Idle", 1},       {0.75f, "Walk", 0.5f}, {1.5f, "Walk", 1},
                          {2.4f, "Walk", 1.6f}, {5, "Run", 1.25f},     {0, "Idle", 1}};
    for (const Case& c : cases) {
        walk(c.speed, 60);  // the measured speed settles
        float before = animator->state_time();
        walk(c.speed, 30);
        EXPECT_EQ(animator->CurrentState(), c.state) << c.speed << " m/s";
        EXPECT_NEAR(animator->state_time() - before, 0.5f * c.clip_seconds_per_second, 0.01f) << c.speed;
        EXPECT_NEAR(animator->ground_speed(), c.speed, 0.01f);
    }
    // A strike while walking plays out whatever the speed, then hands back to the walk.
    walk(1.5f, 60);
    animator->PlayFromStart("Strike");
    walk(1.5f, 20);
    EXPECT_EQ(animator->CurrentState(), "Strike");
    for (int i = 0; i < 10 && animator->CurrentState() == "Strike"; ++i) walk(1.5f, 1);
    EXPECT_EQ(animator->CurrentState(), "Idle");  // the clip's end: its next state
    EXPECT_NEAR(animator->state_time(), 0, 1e-6);
    walk(1.5f, 1);
    EXPECT_EQ(animator->CurrentState(), "Walk");
    // A jump (a respawn, an object placed by hand) reads as no more than a fast run.
    root->set_position({x + 500, 0, 0});
    engine.frames(1);
    EXPECT_LE(animator->ground_speed(), 12);
    // Without a walk state nothing chooses: the strike ending with no next state holds its last pose.
    animator->walkState.clear();
    animator->states[3].next.clear();
    animator->PlayFromStart("Strike");
    walk(5, 60);
    EXPECT_EQ(animator->CurrentState(), "Strike");
    EXPECT_FALSE(animator->IsPlaying("Strike"));
}

TEST_F(AnimationFixture, ClipAnimationPlaysOnWakeAndSwitchesItselfOff) {
    auto* anim = build<hl::ClipAnimation>();
    anim->clip = rise_clip();
    // Built before waking? The component was added to an inactive scene being loaded: it woke at load.
    EXPECT_TRUE(anim->isPlaying());
    engine.frames(60);
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_TRUE(anim->enabled());
    engine.frames(61);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_FALSE(anim->enabled());
    EXPECT_NEAR(root->local_position().y, 2, 1e-4);  // holds the last pose
    anim->clip.loop = true;
    anim->Play();
    EXPECT_TRUE(anim->enabled());
    engine.frames(300);
    EXPECT_TRUE(anim->isPlaying());
}

// The Animator finds a track's target by its path once and keeps it; whatever changes the hierarchy
// below the animated object (objects made, removed, renamed, moved to another parent) makes it look again.
TEST_F(AnimationFixture, TrackTargetsFollowChangesOfTheHierarchy) {
    // A clip of one track, and one of more tracks than a slot keeps beside its versions.
    for (int others : {0, 8}) {
        SCOPED_TRACE(std::to_string(others) + " other tracks");
        auto* animator = build<hl::Animator>();
        AnimationClip lift;
        lift.loop = true;
        lift.length = 1;
        lift.tracks.push_back({"Arm/Hand", AnimatedProperty::Position, {at(0, {0, 5, 0})}});
        for (int k = 0; k < others; ++k)
            lift.tracks.push_back(
                {"Nobody/" + std::to_string(k), AnimatedProperty::Scale, {at(0, {2, 2, 2})}});
        animator->states = {{"Lift", lift, 1, 0, ""}};
        animator->PlayFromStart("Lift");
        hl::Scene& s = engine.scene();
        hl::GameObject* arm = s.create_object("Arm", root);
        hl::GameObject* hand = s.create_object("Hand", arm);
        // Which of `objects` one frame lifts (their positions reset first).
        auto lifted = [&](std::vector<hl::GameObject*> objects) {
            for (hl::GameObject* o : objects) o->set_local_position({0, 0, 0});
            engine.frames(1);
            std::vector<bool> out;
            for (hl::GameObject* o : objects) out.push_back(o->local_position().y == 5);
            return out;
        };
        using Lifted = std::vector<bool>;
        EXPECT_EQ(lifted({hand}), Lifted{true});
        hand->set_name("Palm");
        EXPECT_EQ(lifted({hand}), Lifted{false}) << "renamed away";
        hl::GameObject* second = s.create_object("Hand", arm);
        EXPECT_EQ(lifted({hand, second}), (Lifted{false, true})) << "a new object on the path";
        s.remove_now(second);
        hand->set_name("Hand");
        EXPECT_EQ(lifted({hand}), Lifted{true}) << "the new one removed, the first renamed back";
        hand->set_parent(root);
        EXPECT_EQ(lifted({hand}), Lifted{false}) << "moved off the path";
        hand->set_parent(arm);
        EXPECT_EQ(lifted({hand}), Lifted{true}) << "moved back";
        arm->set_name("Leg");
        EXPECT_EQ(lifted({hand}), Lifted{false}) << "a parent on the path renamed";
        arm->set_name("Arm");
        EXPECT_EQ(lifted({hand}), Lifted{true});
        hl::GameObject* other_arm = s.create_object("Arm");
        hand->set_parent(other_arm);
        EXPECT_EQ(lifted({hand}), Lifted{false}) << "moved below another object of the same name";
        hl::GameObject* third = s.create_object("Hand", arm);
        EXPECT_EQ(lifted({hand, third}), (Lifted{false, true}));
        s.remove_now(arm);  // the target and its parent gone: the frame must not reach the removed objects
        EXPECT_EQ(lifted({hand}), Lifted{false});
        arm = s.create_object("Arm", root);
        hand->set_parent(arm);
        EXPECT_EQ(lifted({hand}), Lifted{true}) << "a new parent of the old name";
        hl::GameObject* palm = s.create_object("Palm", arm);
        animator->states[0].clip.tracks[0].path = "Arm/Palm";
        EXPECT_EQ(lifted({hand, palm}), (Lifted{false, true})) << "the track's path changed in place";
        animator->states[0].clip.tracks[0].path = "Arm/Hand";

        // A copy of the animated object lifts its own hand, whatever the original had found.
        hl::GameObject* copy = s.instantiate(*root);
        animator->set_enabled(false);
        hl::GameObject* copied_hand = copy->find_child("Arm")->find_child("Hand");
        EXPECT_EQ(lifted({hand, copied_hand}), (Lifted{false, true}));
        // One clip posed below two objects in turn poses each one's own hand.
        for (hl::GameObject* o : {hand, copied_hand}) o->set_local_position({0, 0, 0});
        lift.sample(*root, 0);
        EXPECT_EQ(hand->local_position().y, 5);
        EXPECT_EQ(copied_hand->local_position().y, 0);
        lift.sample(*copy, 0);
        EXPECT_EQ(copied_hand->local_position().y, 5);
    }
}

// Copies of a clip read one set of tracks and keys until one of them is changed; the change stays its own.
TEST_F(AnimationFixture, CopiesShareTracksUntilOneIsChanged) {
    auto* animator = build<hl::Animator>();
    animator->states = {{"Rise", rise_clip(Ease::Linear, true), 1, 0, ""}};
    animator->PlayFromStart("Rise");
    hl::GameObject* template_root = engine.scene().create_template("", "Figure");
    template_root->add_component<hl::Animator>()->states = animator->states;
    hl::GameObject* lamp_model = engine.scene().create_object("Lamp", template_root);
    lamp_model->add_component<hl::MeshRenderer>();
    std::vector<hl::GameObject*> copies;
    for (int i = 0; i < 3; ++i)
        copies.push_back(
            engine.scene().instantiate(*template_root, hl::Vec3{}, hl::Quat::identity(), nullptr));
    const hl::SharedList<hl::AnimationTrack>& original = std::as_const(*animator).states[0].clip.tracks;
    for (hl::GameObject* c : copies) {
        const auto& tracks = std::as_const(*c->get_component<hl::Animator>()).states[0].clip.tracks;
        EXPECT_TRUE(tracks.shares_items_with(original));
        EXPECT_EQ(tracks.version(), original.version());
    }
    engine.frames(30);  // half a second: each copy rises its own way, reading the shared keys
    for (hl::GameObject* c : copies) EXPECT_NEAR(c->local_position().y, root->local_position().y, 1e-5);

    auto* changed = copies[1]->get_component<hl::Animator>();
    changed->states[0].clip.tracks[0].keys[1].value = {0, 4, 0};
    const auto& changed_tracks = std::as_const(*changed).states[0].clip.tracks;
    EXPECT_FALSE(changed_tracks.shares_items_with(original));
    EXPECT_NE(changed_tracks.version(), original.version());
    EXPECT_EQ(original[0].keys[1].value, (Vec3{0, 2, 0})) << "the original keeps its keys";
    for (hl::GameObject* o : {root, copies[0], copies[1]}) o->set_local_position({});
    animator->PlayFromStart("Rise");
    for (hl::GameObject* c : copies) c->get_component<hl::Animator>()->PlayFromStart("Rise");
    engine.frames(30);
    EXPECT_NEAR(copies[1]->local_position().y, 2 * copies[0]->local_position().y, 1e-4);
    EXPECT_NEAR(copies[0]->local_position().y, root->local_position().y, 1e-5);
}

TEST(AnimationSceneFile, ClipsAreWrittenAsRecordsAndLists) {
    namespace fs = std::filesystem;
    const hl::test::TempDir temp("holdline_anim");
    const fs::path& dir = temp.path();
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "anim.json") << R"({
      "scene": "Anim",
      "objects": [
        {"name": "Door", "children": [{"name": "Panel"}], "components": [
          {"type": "Animator", "fields": {"crossFade": 0.2, "defaultState": "Closed", "states": [
            {"name": "Closed", "clip": {"tracks": [
               {"path": "Panel", "property": "Position", "keys": [{"time": 0, "value": [0, 0, 0]}]}]}},
            {"name": "Open", "clip": {"length": 1, "ease": "EaseOut", "tracks": [
               {"path": "Panel", "property": "Position",
                "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [2, 0, 0]}]}]}}]}}]}
      ]})";
    hl::test::TestEngine engine(dir.string());
    ASSERT_EQ(engine.core->load_scene("Anim"), "");
    auto* animator = engine.scene().find("Door")->get_component<hl::Animator>();
    ASSERT_EQ(animator->states.size(), 2u);
    EXPECT_EQ(animator->CurrentState(), "Closed");
    EXPECT_EQ(animator->states[1].clip.ease, Ease::EaseOut);
    animator->Play("Open");
    engine.frames(90);
    EXPECT_NEAR(engine.scene().find("Panel")->local_position().x, 2, 1e-4);
    engine.core->load_scene_with("Empty", [](hl::Scene&) {});
}

}  // namespace
