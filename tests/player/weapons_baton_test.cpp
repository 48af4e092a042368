// The baton: the blow on a protester, the reach volumes that make a protester the target, the action
// sensor, and the goal flag that every trigger entry overwrites.
#include <gtest/gtest.h>

#include "engine_api/audio.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "player/sensor_accion_player.h"
#include "protesters/ia_controll.h"
#include "tests/player/weapons_fixture.h"

namespace weapons_test {
namespace {

class BatonTest : public WeaponsTest {
protected:
    hl::Color player_colour() { return player().get_component<hl::MeshRenderer>()->color; }
};

TEST_F(BatonTest, BlowPushesAwayWithTheDistanceAndCostsOneHealth) {
    struct Case {
        float distance;
        int health_before;
        bool loops;
    };
    for (Case c : {Case{1, 1, true}, Case{2, 3, false}}) {
        SCOPED_TRACE(c.distance);
        // To the player's right, level with it, clear of its capsule.
        hl::GameObject& protester = make("protester", player().position() + hl::Vec3{c.distance, 0, 0});
        protester.find_child("Alcance")->get_component<hl::SphereVolume>()->set_enabled(false);
        protester.get_component<IAControll>()->actHealth = c.health_before;
        control()._enemyTarget = &protester;

        control().Ataque1(&protester);

        auto* effect = protester.find_child("Golpe")->get_component<hl::ParticleSystem>();
        EXPECT_EQ(protester.get_component<IAControll>()->actHealth, c.health_before - 1);
        EXPECT_TRUE(protester.get_component<hl::AudioSource>()->isPlaying());
        EXPECT_TRUE(effect->isPlaying());
        EXPECT_EQ(effect->loop, c.loops);
        EXPECT_FALSE(control()._enemyTarget);
        frames();  // one physics step applies the continuous force
        const float mass = protester.get_component<hl::Body>()->mass;
        hl::Vec3 v = protester.get_component<hl::Body>()->velocity();
        EXPECT_NEAR(v.x, 200 * c.distance * kStep / mass, 1e-3f);
        EXPECT_NEAR(v.y, 0, 1e-4f);
        EXPECT_NEAR(v.z, 0, 1e-4f);
        scene().remove_now(&protester);
    }
}

TEST_F(BatonTest, BlowSkipsWhatTheTargetLacks) {
    hl::GameObject& bare = *scene().create_object("Bare");
    control()._enemyTarget = &bare;
    control().Ataque1(&bare);
    EXPECT_FALSE(control()._enemyTarget);

    // A body and an effect but no protester agent: pushed and shown, never set to loop.
    hl::GameObject& dummy = make("protester", {3, 1, 0});
    scene().remove_now(dummy.get_component<IAControll>());
    scene().remove_now(dummy.get_component<hl::AudioSource>());
    control().Ataque1(&dummy);
    auto* effect = dummy.get_component_in_children<hl::ParticleSystem>();
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_FALSE(effect->loop);
    frames();
    EXPECT_GT(dummy.get_component<hl::Body>()->velocity().x, 0);

    control().Ataque1(hl::ObjectRef());  // nothing at all: nothing happens
}

TEST_F(BatonTest, ReachVolumeSetsTheTargetWhileInsideAndClearsItOnLeaving) {
    frames();
    // The protester's reach volume overlaps the player; its own capsule stays clear of the player.
    hl::GameObject& protester = make("protester", {-2, 1, 0});
    frames(2);
    EXPECT_TRUE(control()._action);
    EXPECT_EQ(control()._enemyTarget.get(), &protester);
    EXPECT_EQ(player_colour(), hl::Color::red());

    // Every blow while inside hits: the next physics step sets the target again.
    for (int blow = 0; blow < 3; ++blow) {
        ASSERT_EQ(control()._enemyTarget.get(), &protester) << blow;
        control().Ataque1(control()._enemyTarget);
        EXPECT_FALSE(control()._enemyTarget);
        protester.get_component<hl::Body>()->set_velocity({});
        protester.set_position({-2, 1, 0});
        frames();
    }
    EXPECT_EQ(protester.get_component<IAControll>()->actHealth, 1);

    protester.set_position({-10, 1, 0});
    frames();
    EXPECT_FALSE(control()._action);
    EXPECT_FALSE(control()._enemyTarget);
    EXPECT_EQ(player_colour(), hl::Color::blue());
}

TEST_F(BatonTest, LeavingOneOfTwoReachVolumesClearsUntilTheNextStay) {
    frames();
    hl::GameObject& a = make("protester", {-2, 1, 0});
    hl::GameObject& b = make("protester", {-2, 1, 1});
    frames(2);
    ASSERT_TRUE(control()._action);

    // The exit of one volume clears everything, even with the other still inside ...
    control().on_trigger_exit(*a.find_child("Alcance")->get_component<hl::SphereVolume>());
    EXPECT_FALSE(control()._action);
    EXPECT_FALSE(control()._enemyTarget);
    EXPECT_EQ(player_colour(), hl::Color::blue());
    // ... until the next physics step, where the other one's stay sets it again.
    a.set_position({-10, 1, 0});
    frames();
    EXPECT_TRUE(control()._action);
    EXPECT_EQ(control()._enemyTarget.get(), &b);
    EXPECT_EQ(player_colour(), hl::Color::red());
}

TEST_F(BatonTest, SensorSetsTheTargetOnStayAndNeverClearsIt) {
    auto& sensor = *player().find_child("SensorAccion")->get_component<SensorAccionPlayer>();
    // Ahead of the player, inside the sensor; its reach volume switched off so only the sensor acts.
    hl::GameObject& protester = make("protester", {0, 1, 1.6f});
    protester.find_child("Alcance")->get_component<hl::SphereVolume>()->set_enabled(false);

    // The first frame's physics steps come before the sensor's first per-frame step: no controller yet.
    frames(1, 3 * kStep);
    EXPECT_FALSE(sensor.target);
    EXPECT_FALSE(control()._action);
    EXPECT_EQ(sensor._player.get(), &control());

    frames();
    EXPECT_EQ(sensor.target.get(), &protester);
    EXPECT_EQ(control()._enemyTarget.get(), &protester);
    EXPECT_TRUE(control()._action);

    protester.set_position({0, 1, 8});
    frames(2);
    EXPECT_TRUE(control()._action);
    EXPECT_EQ(control()._enemyTarget.get(), &protester);

    // Only protesters count.
    control()._action = false;
    control()._enemyTarget.reset();
    make("officer", {0, 1, 1.6f});
    frames(3);
    EXPECT_FALSE(control()._action);
}

TEST_F(BatonTest, EveryTriggerEntryOverwritesTheGoalFlag) {
    struct Case {
        std::vector<const char*> entered;
        bool goal;
    };
    const Case cases[] = {
        {{"goal"}, true},
        {{"goal", "plain-trigger"}, false},
        {{"plain-trigger", "goal"}, true},
        {{"goal", "protester"}, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(engine.core->load_scene(kFixtureScene), "");
        frames();
        float x = 0;
        for (const char* id : c.entered) {
            // Each zone is placed over the player in turn, one step after the other.
            make(id, id == std::string("protester") ? hl::Vec3{-2, 1, 0} : hl::Vec3{x, 1, 0});
            x += 0.01f;
            frames();
        }
        EXPECT_EQ(control()._goal, c.goal) << c.entered.size() << " " << c.entered.back();
    }
}

}  // namespace
}  // namespace weapons_test
