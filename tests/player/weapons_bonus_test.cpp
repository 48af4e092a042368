// Weapon pick-ups: hidden, waiting, shown and taken; the wait in game time; who may take one.
#include <gtest/gtest.h>

#include <set>

#include "engine_api/audio.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "player/bonus.h"
#include "tests/player/weapons_fixture.h"

namespace weapons_test {
namespace {

using State = GameControll::GameState;

class BonusTest : public WeaponsTest {
protected:
    // A "Granada" pick-up 6 m ahead of the player, out of its reach.
    void SetUp() override {
        WeaponsTest::SetUp();
        pickup = &make("bonus-granada", {0, 0, 6});
        frames();  // its start: hidden
    }
    Bonus& bonus() { return *pickup->get_component<Bonus>(); }
    // Shown: the box can be entered and every visible part is drawn.
    void expect_shown(bool shown) {
        EXPECT_EQ(pickup->get_component<hl::BoxVolume>()->enabled(), shown);
        int parts = 0;
        for (size_t i = 0; i < pickup->child_count(); ++i)
            if (auto* r = pickup->child(i)->get_component<hl::MeshRenderer>()) {
                EXPECT_EQ(r->enabled(), shown) << pickup->child(i)->name();
                ++parts;
            }
        EXPECT_GE(parts, 2);
    }
    void expect_state(bool activado, bool contadorAct) {
        EXPECT_EQ(bonus().activado, activado);
        EXPECT_EQ(bonus().contadorAct, contadorAct);
        expect_shown(activado);
    }
    // Frames until the pick-up shows, at most `limit` seconds; the game seconds it took.
    double run_until_shown(double limit) {
        const double from = now();
        while (!bonus().activado && now() - from < limit) frames(1, 0.05f);
        return now() - from;
    }
    void walk_player_in() {
        player().set_position(pickup->position() + hl::Vec3{0, 1, 0});
        frames();
    }

    hl::GameObject* pickup = nullptr;
};

TEST_F(BonusTest, GoesFromHiddenThroughWaitingAndShownToTakenAndBack) {
    const int wait = bonus().respawn_seconds();
    expect_state(false, false);
    frames(10);
    expect_state(false, false);  // no wait before play begins

    game().estado = State::Running;
    frames();
    expect_state(false, true);
    EXPECT_NEAR(run_until_shown(20), wait, 0.1);
    expect_state(true, true);

    walk_player_in();
    EXPECT_EQ(control().bonus, "Granada");
    expect_state(false, true);
    EXPECT_TRUE(pickup->get_component_in_children<hl::ParticleSystem>()->isPlaying());  // the sparkle
    EXPECT_TRUE(player().find_child("PickupSound")->get_component<hl::AudioSource>()->isPlaying());
    frames(20 * 20);
    expect_state(false, true);  // taken: no new wait while the weapon is in use

    // The ammunition ran out: the same wait again, then shown again (with the player inside it).
    control().bonus.clear();
    bonus().contadorAct = false;
    frames();
    expect_state(false, true);
    EXPECT_NEAR(run_until_shown(20), wait, 0.1);
    EXPECT_EQ(bonus().respawn_seconds(), wait);
    frames();
    EXPECT_EQ(control().bonus, "Granada");  // re-enabled around the player: taken at once
}

TEST_F(BonusTest, WaitStandsStillWhilePausedWhileShownPickUpsKeepTurning) {
    hl::GameObject& other = make("bonus-shotgun", {10, 0, 6});
    frames();
    game().estado = State::Running;
    frames();
    // Show the other one at once; pause the first one's wait.
    other.get_component<Bonus>()->SetVisibleBonus();
    engine.core->time().set_scale(0);
    const double before = now();
    const hl::Quat turned = other.local_rotation();
    frames(600);
    EXPECT_EQ(now(), before);
    EXPECT_FALSE(bonus().activado);
    EXPECT_EQ(other.local_rotation(), turned * hl::Quat::euler({0, 600, 0}));

    engine.core->time().set_scale(1);
    EXPECT_NEAR(run_until_shown(20), bonus().respawn_seconds(), 0.1);
}

TEST_F(BonusTest, OnlyAPlayerNamedPlayerTakesItAndOnlyWhileShown) {
    game().estado = State::Running;
    frames();
    bonus().SetVisibleBonus();
    // An officer (tagged "Player", another name) walks in: nothing.
    make("officer", pickup->position() + hl::Vec3{0, 1, 0});
    frames(3);
    EXPECT_TRUE(bonus().activado);
    EXPECT_EQ(control().bonus, "");

    // A hidden pick-up gives nothing, even when told of the player's entry.
    bonus().SetHideBonus();
    bonus().on_trigger_enter(*player().get_component<hl::CapsuleVolume>());
    EXPECT_EQ(control().bonus, "");

    // A body named "Player" without a controller: nothing, and the pick-up stays.
    bonus().SetVisibleBonus();
    hl::GameObject& impostor = *scene().create_object("Player");
    auto* capsule = impostor.add_component<hl::CapsuleVolume>();
    bonus().on_trigger_enter(*capsule);
    EXPECT_TRUE(bonus().activado);

    walk_player_in();
    EXPECT_EQ(control().bonus, "Granada");
}

TEST_F(BonusTest, WaitsAreDrawnFromFiveToFourteenSecondsByTheSeededGame) {
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        engine.core->set_seed(seed);
        ASSERT_EQ(engine.core->load_scene(kFixtureScene), "");
        hl::GameObject& p = make("bonus-granada", {0, 0, 6});
        frames();
        int wait = p.get_component<Bonus>()->respawn_seconds();
        EXPECT_GE(wait, Bonus::kMinRespawn);
        EXPECT_LT(wait, Bonus::kMaxRespawn);
        seen.insert(wait);
    }
    EXPECT_GE(seen.size(), 6u);
}

TEST_F(BonusTest, WithoutAGameControllerItNeverShows) {
    scene().remove_now(scene().find("GameController"));
    frames(20 * 60, 0.05f);
    EXPECT_FALSE(bonus().activado);
    EXPECT_FALSE(bonus().contadorAct);
}

}  // namespace
}  // namespace weapons_test
