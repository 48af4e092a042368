// The camera rigs in small scenes built in code: how ControlCamera turns towards its target, where
// FollowCam puts its camera, and how FP3Cam steers the player in first-person view.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "cameras/control_camera.h"
#include "cameras/follow_cam.h"
#include "cameras/fp3_cam.h"
#include "engine_api/camera.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "player/player_control.h"
#include "tests/support/test_engine.h"

namespace {

using hl::Quat;
using hl::Vec3;

// Angle in degrees between the object's forward axis and the direction to `point`.
float angle_to(const hl::GameObject& o, Vec3 point) {
    // Roll about the forward axis does not change this angle, so tests that care about an upright
    // view check right().y or up().y as well.
    return hl::angle_between(o.forward(), point - o.position());
}

// googletest builds a new fixture, and with it a new engine, for each test. Loops inside one test
// share that engine and load their scene again instead.
class RigTest : public testing::Test {
protected:
    void load(const std::function<void(hl::Scene&)>& fill) { engine.core->load_scene_with("Rigs", fill); }
    void frame(float dt = 1.0f / 60) { engine.core->run_frame(dt); }
    // Looks the object up in the current scene on each call, so the helpers built on it stay valid
    // after another load, while pointers kept from an earlier scene do not.
    hl::GameObject* obj(const std::string& name) { return engine.scene().find_any(name); }
    // The object named "Player", with a player controller.
    static hl::GameObject* add_player(hl::Scene& s, Vec3 at) {
        hl::GameObject* p = s.create_object("Player");
        p->set_tag("Player");
        p->set_position(at);
        p->add_component<PlayerControl>();
        return p;
    }

    hl::test::TestEngine engine;
};

// ---- ControlCamera ----

class ControlCameraTest : public RigTest {
protected:
    // A rig at the origin facing +z, and a target at `at`.
    ControlCamera& load_rig(Vec3 at, bool smooth = true, float damping = 6) {
        // The default target at (10, 0, 0) lies 90 degrees to the right of the rig's +z forward
        // axis, which is where the 90 in the expected angles comes from.
        load([&](hl::Scene& s) {
            hl::GameObject* target = s.create_object("Target");
            target->set_position(at);
            auto* rig = s.create_object("Rig")->add_component<ControlCamera>();
            rig->target = target;
            rig->smooth = smooth;
            rig->damping = damping;
        });
        // Fetched from the loaded scene, so the reference belongs to the latest load and must not
        // be used after the next one.
        return *obj("Rig")->get_component<ControlCamera>();
    }
    hl::GameObject& rig() { return *obj("Rig"); }
};

TEST_F(ControlCameraTest, SmoothTurningCoversFrameTimeTimesDampingOfTheRemainingAngle) {
    struct Case {
        float damping;
        float dt;
        float turned;  // degrees after one frame, out of 90
    };
    // The share turned is dt * damping, capped at 1. 6 / 60 = 0.1 of 90 degrees gives 9, 6 / 30 =
    // 0.2 gives 18, 60 / 60 = 1 gives the full 90. 500 / 60 is about 8.3 and must stop at 90
    // instead of swinging past the target, and 0 does not turn at all.
    for (Case c : {Case{6, 1.0f / 60, 9}, Case{6, 1.0f / 30, 18}, Case{60, 1.0f / 60, 90},
                   Case{500, 1.0f / 60, 90}, Case{0, 1.0f / 60, 0}}) {
        load_rig({10, 0, 0}, true, c.damping);
        frame(c.dt);
        EXPECT_NEAR(hl::angle_between(rig().rotation(), Quat::identity()), c.turned, 0.01f)
            << "damping " << c.damping << ", dt " << c.dt;
        // The check above measures how far the rig turned from its start; this one shows that it
        // turned towards the target and not some other way.
        EXPECT_NEAR(angle_to(rig(), {10, 0, 0}), 90 - c.turned, 0.01f) << "damping " << c.damping;
    }
}

TEST_F(ControlCameraTest, SmoothTurningKeepsATenthOfTheRestEachFrameAndSettlesOnTheTarget) {
    load_rig({10, 0, 0});
    frame();
    frame();
    // Each frame closes a tenth of the angle left and keeps nine tenths: 90, then 81, then 72.9
    // degrees.
    EXPECT_NEAR(angle_to(rig(), {10, 0, 0}), 72.9f, 0.01f);
    // The rest shrinks by a factor of 0.9 per frame, so after 200 more frames it is far below the
    // tolerance. The loop shows that the turning neither stalls early nor swings around the
    // target.
    for (int i = 0; i < 200; ++i) frame();
    EXPECT_NEAR(angle_to(rig(), {10, 0, 0}), 0, 0.05f);
    EXPECT_NEAR(rig().up().y, 1, 1e-4f);  // upright
}

TEST_F(ControlCameraTest, InstantModeFacesItsTargetUpright) {
    struct Case {
        const char* what;
        Vec3 at;
    };
    // The hard directions: behind is a half turn, where the way round is ambiguous, and straight
    // above makes the view direction parallel to the world's up axis, where an upright orientation
    // is not defined by the up axis alone.
    for (Case c : {Case{"behind", {0, 0, -5}}, Case{"above", {0, 5, 0}}, Case{"ahead and below", {3, -4, 8}},
                   Case{"beside", {-7, 0, 0}}}) {
        load_rig(c.at, false);
        frame();
        EXPECT_NEAR(angle_to(rig(), c.at), 0, 0.01f) << c.what;
        EXPECT_NEAR(rig().right().y, 0, 1e-4f) << c.what << ": no roll";
        // Facing straight up leaves the rig's own up axis horizontal, so its y is about 0 there.
        // The check therefore asks for not negative instead of close to 1.
        EXPECT_GE(rig().up().y, -1e-4f) << c.what << ": not upside down";
    }
}

TEST_F(ControlCameraTest, TurningWaitsUntilTheTargetHasMovedInTheFrame) {
    // Moves the target during the frame's update, from the rig's right to behind it.
    struct Mover : hl::Component {
        void on_update() override { object().set_position({0, 0, -5}); }
    };
    load_rig({10, 0, 0}, false);
    obj("Target")->attach(std::make_unique<Mover>());
    frame();
    // A rig that turned before the target's update would face (10, 0, 0) and be 90 degrees off
    // here.
    EXPECT_NEAR(angle_to(rig(), {0, 0, -5}), 0, 0.01f);
}

TEST_F(ControlCameraTest, NoTargetOrOneAtItsOwnPositionLeavesTheOrientationAsItIs) {
    // Neither the identity nor a direction towards the target, so both a reset and a turn would
    // show as a change.
    const Quat start = Quat::euler(10, 20, 0);
    struct Case {
        const char* what;
        std::function<void(ControlCamera&)> arrange;
    };
    const Case cases[] = {
        {"unset", [](ControlCamera& c) { c.target.reset(); }},
        {"removed", [&](ControlCamera&) { engine.scene().remove_now(obj("Target")); }},
        {"at the rig",
         [&](ControlCamera&) {
             // The direction to the target becomes the zero vector, which cannot be normalised;
             // dividing by its length would put NaN into the rotation.
             obj("Target")->set_position({0, 0, 0});
         }},
    };
    for (const Case& c : cases)
        for (bool smooth : {true, false}) {
            ControlCamera& cam = load_rig({10, 0, 0}, smooth);
            // Set after the load and before the first frame, so the rig has not yet turned towards
            // its target when the case is arranged.
            rig().set_rotation(start);
            c.arrange(cam);
            for (int i = 0; i < 5; ++i) frame();
            EXPECT_EQ(rig().rotation(), start) << c.what << (smooth ? ", smooth" : ", instant");
            EXPECT_TRUE(hl::is_finite(rig().rotation())) << c.what;
        }
}

TEST_F(ControlCameraTest, CopiesThePlayersFirstPersonFlagAndFindsThePlayerEachFrame) {
    ControlCamera& cam = load_rig({10, 0, 0});
    // The scene from load_rig has no player, so the reference starts out unset.
    EXPECT_FALSE(cam.player);
    engine.core->load_scene_with("Rigs", [&](hl::Scene& s) {
        add_player(s, {0, 0, 0});
        s.create_object("Rig")->add_component<ControlCamera>();
    });
    // Taken anew because the second load replaced the scene; `cam` belongs to the earlier one and
    // is not used again.
    ControlCamera& rig_cam = *obj("Rig")->get_component<ControlCamera>();
    PlayerControl& pc = *obj("Player")->get_component<PlayerControl>();
    frame();
    EXPECT_EQ(rig_cam.player.get(), obj("Player"));
    EXPECT_EQ(rig_cam.my_transform().get(), obj("Rig"));
    EXPECT_FALSE(rig_cam._FP);
    // The flag is changed on the player alone, and a frame has to run before the rig's copy
    // follows.
    pc._camFP = true;
    frame();
    EXPECT_TRUE(rig_cam._FP);
    pc._camFP = false;
    frame();
    EXPECT_FALSE(rig_cam._FP);

    // A player gone: the reference reads as unset and the flag keeps its last value.
    pc._camFP = true;
    // Copies true into the rig before the player goes. Without this frame the flag would still be
    // false, and the last check could not tell a kept value from the default.
    frame();
    engine.scene().remove_now(obj("Player"));
    frame();
    EXPECT_FALSE(rig_cam.player);
    EXPECT_TRUE(rig_cam._FP);
}

// ---- FollowCam ----

class FollowCamTest : public RigTest {
protected:
    // Both positions are given in world space, and no frame has run on return, so a test can still
    // look at or change the starting state.
    void load_rig(Vec3 camera_at, Vec3 player_at) {
        load([&](hl::Scene& s) {
            add_player(s, player_at);
            hl::GameObject* cam = s.create_object("MainCamera");
            cam->set_tag("MainCamera");
            cam->set_position(camera_at);
            cam->add_component<hl::Camera>()->set_enabled(false);  // runs whether or not it is shown
            cam->add_component<FollowCam>();
        });
    }
    hl::GameObject& cam() { return *obj("MainCamera"); }
    hl::GameObject& player() { return *obj("Player"); }
};

TEST_F(FollowCamTest, StandsThreeBehindThePlayerAtItsOwnHeightLookingAtThePlayer) {
    // The heights lie below and above the camera's 12, so the camera has to look down for some and
    // up for 30 while its own height stays put.
    for (float player_height : {1.0f, 0.0f, -4.0f, 11.0f, 30.0f}) {
        load_rig({5, 12, 40}, {2, player_height, -7});
        // Checked before the first frame: the start position must be recorded by the time the
        // scene is loaded, before following moves the camera.
        EXPECT_EQ(cam().get_component<FollowCam>()->start_position(), Vec3(5, 12, 40));
        frame();
        // x comes from the player, y from the camera's start, and z is the player's -7 minus 3, so
        // -10.
        EXPECT_EQ(cam().position(), Vec3(2, 12, -10)) << "player at height " << player_height;
        EXPECT_NEAR(angle_to(cam(), player().position()), 0, 0.01f) << "player at height " << player_height;
        EXPECT_NEAR(cam().right().y, 0, 1e-4f) << "no roll";
    }
}

TEST_F(FollowCamTest, FollowsAMovingPlayerAndNeverChangesItsHeight) {
    load_rig({0, 12, -40}, {0, 1, 0});
    frame();
    for (Vec3 at : {Vec3(4, 1, 6), Vec3(-9, 3.5f, 20), Vec3(0, -2, -15)}) {
        player().set_position(at);
        frame();
        // For the player at (4, 1, 6) the camera stands at (4, 12, 3) after a single frame, so the
        // position is set at once and not eased.
        EXPECT_EQ(cam().position(), Vec3(at.x, 12, at.z - 3));
        EXPECT_NEAR(angle_to(cam(), at), 0, 0.01f);
    }
    EXPECT_EQ(cam().get_component<FollowCam>()->followed().get(), &player());
}

TEST_F(FollowCamTest, WithoutAPlayerItStaysWhereItIs) {
    load_rig({5, 12, 40}, {0, 1, 0});
    cam().set_rotation(Quat::euler(30, 0, 0));
    // Removed before any frame has run, so the rig has never followed anyone. Had it done so, the
    // camera would stand at (0, 12, -3).
    engine.scene().remove_now(&player());
    frame();
    EXPECT_EQ(cam().position(), Vec3(5, 12, 40));
    EXPECT_EQ(cam().rotation(), Quat::euler(30, 0, 0));
}

// ---- FP3Cam ----

// A main camera at the player's position facing +x (90 degrees to the player's right), and the player's
// own first-person camera with its rig, disabled so that the first one is the main camera.
class FP3CamTest : public RigTest {
protected:
    // Also called by hand from a test that needs the scene built again, so it must not rely on
    // running once per fixture.
    void SetUp() override {
        load([&](hl::Scene& s) {
            hl::GameObject* view = s.create_object("MainCamera");
            view->set_tag("MainCamera");
            view->set_rotation(Quat::euler(0, 90, 0));
            view->add_component<hl::Camera>();
            hl::GameObject* p = add_player(s, {0, 0, 0});
            hl::GameObject* fp = s.create_object("FPCamera", p);
            // Both cameras carry the tag MainCamera, so it is the enabled state that decides which
            // of them is the main one.
            fp->set_tag("MainCamera");
            fp->set_local_position({0, 0, 0.3f});
            fp->add_component<hl::Camera>()->set_enabled(false);
            fp->add_component<FP3Cam>();
        });
        // With the pointer in the middle, the aim ray runs along the main camera's forward axis,
        // +x. A pointer left elsewhere by an earlier row would bend it.
        centre_pointer();
        // First-person view is still off in this frame, so the player keeps facing +z, and the
        // tests start 90 degrees away from the aim point.
        frame(0.02f);
    }
    void centre_pointer() {
        engine.core->input_feed().move_pointer(
            {hl::Camera::screen_width() / 2.0f, hl::Camera::screen_height() / 2.0f});
    }
    // One frame of one physics step.
    void step() {
        // The turning goes by physics steps, so a frame exactly one fixed step long lets the tests
        // count turns. The assertion catches a frame that runs none or two; being in a helper, it
        // ends the helper and not the calling test.
        frame(hl::Time::kFixedStep);
        ASSERT_EQ(engine.core->physics_steps_last_frame(), 1);
    }
    hl::GameObject& player() { return *obj("Player"); }
    PlayerControl& pc() { return *player().get_component<PlayerControl>(); }
    FP3Cam& rig() { return *obj("FPCamera")->get_component<FP3Cam>(); }
    // The distance makes no difference to the angle while the player stands at the origin, but it
    // does for the case that puts the player on this very point.
    Vec3 aim() { return {50.3f, 0, 0}; }  // 50 along the centre ray, which starts on the near plane
};

TEST_F(FP3CamTest, FirstPersonOnTurnsThePlayerATenthOfTheRemainingAnglePerStep) {
    pc()._camFP = true;
    EXPECT_NEAR(angle_to(player(), aim()), 90, 0.01f);
    // Nine tenths of the angle remain after each step: 90 * 0.9 = 81, then 72.9, then 65.61.
    for (float remaining : {81.0f, 72.9f, 65.61f}) {
        step();
        EXPECT_NEAR(angle_to(player(), aim()), remaining, 0.01f);
    }
    EXPECT_EQ(rig().player.get(), &player());
    // The target is the full 90 degree turn, even though the player has covered only part of it
    // after three steps.
    EXPECT_EQ(rig().rotation_target(), Quat::euler(0, 90, 0));
    EXPECT_EQ(rig().own_camera().get(), obj("FPCamera")->get_component<hl::Camera>());
    EXPECT_NEAR(rig().main_viewport().width, 1, 1e-6f);
}

TEST_F(FP3CamTest, ThePlayerTurnsAndPitchesTowardsThePointUnderThePointer) {
    pc()._camFP = true;
    const hl::Camera& view = *obj("MainCamera")->get_component<hl::Camera>();
    for (hl::Vec2 pointer : {hl::Vec2(1500, 540), hl::Vec2(960, 1000), hl::Vec2(100, 80)}) {
        // Each pointer position starts from the same orientation, so the result does not depend on
        // where the previous one left the player.
        player().set_rotation(Quat::identity());
        engine.core->input_feed().move_pointer(pointer);
        // 0.9 to the power of 150 is about 1e-7, so even a half turn shrinks to far less than the
        // tolerance allowed below.
        for (int i = 0; i < 150; ++i) step();
        // The same 50 units along the ray as in aim(), here for the pointer's own ray, so the
        // expected direction has a vertical part and the player must pitch as well as turn.
        const Vec3 point = view.screen_point_to_ray({pointer.x, pointer.y, 0}).point(50);
        EXPECT_NEAR(angle_to(player(), point), 0, 0.05f) << pointer.x << ", " << pointer.y;
        EXPECT_NEAR(player().right().y, 0, 1e-4f) << "no roll";
    }
}

TEST_F(FP3CamTest, NothingTurnsWithoutFirstPersonViewAStepOrAnAimPoint) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"first-person view off", [&] { pc()._camFP = false; }},
        {"time stopped",
         [&] {
             pc()._camFP = true;
             // A time scale of 0 lets frames run without physics steps, and without a step nothing
             // may turn.
             engine.core->time().set_scale(0);
         }},
        {"no main camera",
         [&] {
             pc()._camFP = true;
             // The player's own camera is disabled, so with this object inactive there is no
             // camera left to cast the aim ray from.
             obj("MainCamera")->set_active(false);
         }},
        {"aim point at the player",
         [&] {
             pc()._camFP = true;
             // The direction from the player to the aim point has length zero here, so turning
             // towards it could produce NaN.
             player().set_position(aim());
         }},
        {"no player controller",
         [&] {
             pc()._camFP = true;
             // Removes the controller component alone; the object named Player stays in the scene,
             // so its rotation can still be checked.
             engine.scene().remove_now(&pc());
         }},
    };
    for (const Case& c : cases) {
        // Rebuilds the scene, because the cases move the player, switch off a camera or remove a
        // component.
        SetUp();
        // Facing -30 degrees is 120 degrees away from the aim along +x, so a single unwanted step
        // would already turn the player by 12 degrees.
        const Quat start = Quat::euler(0, -30, 0);
        player().set_rotation(start);
        c.arrange();
        // Uses frame() and not step(), whose assertion of one physics step would fail while time
        // is stopped.
        for (int i = 0; i < 5; ++i) frame(hl::Time::kFixedStep);
        EXPECT_EQ(player().rotation(), start) << c.what;
        EXPECT_TRUE(hl::is_finite(player().rotation())) << c.what;
    }
}

// ---- the level scene's rigs ----

TEST(LevelCameraRigs, EachLevelsPlayCameraFollowsAndThePlayersCamerasCarryOneRigEach) {
    hl::test::TestEngine engine;
    ASSERT_EQ(engine.core->load_scene("Level"), "");
    hl::Scene& scene = engine.scene();
    hl::GameObject* player = scene.find_any("Player");
    ASSERT_NE(player, nullptr);

    // One first-person rig only: a second one would turn the player twice as fast.
    int fp_rigs = 0;
    // Adds up the rigs on each object instead of counting objects, so two rigs on the same camera
    // would be found as well.
    for (hl::GameObject* o : scene.ordered()) fp_rigs += static_cast<int>(o->get_components<FP3Cam>().size());
    EXPECT_EQ(fp_rigs, 1);
    EXPECT_NE(player->find_child("FPCamera")->get_component<FP3Cam>(), nullptr);

    const ControlCamera* third = player->find_child("3Camera")->get_component<ControlCamera>();
    ASSERT_NE(third, nullptr);
    // The third-person camera is a child of the object it looks at, so it is carried along with
    // the player while its rig turns it.
    EXPECT_EQ(third->target.get(), player);
    EXPECT_TRUE(third->smooth);

    for (const char* level : {"Escenario0", "Escenario1", "Escenario2"}) {
        hl::GameObject* cameras = scene.find_any(level)->find_child("Cameras");
        ASSERT_NE(cameras, nullptr) << level;
        hl::GameObject* play = cameras->find_child("MainCamera");
        ASSERT_NE(play, nullptr) << level;
        EXPECT_NE(play->get_component<FollowCam>(), nullptr) << level;
        // FollowCam keeps the height its camera starts with, so the height placed in the scene is
        // the one used throughout play.
        EXPECT_NEAR(play->position().y, 12, 0.5f) << level;
    }
}

}  // namespace
