// Taking a pick-up arms the player: the weapon's template, ammunition and model come from the list of
// weapons; odd lists (no entry, several, no model, no ammunition) and a swap between two pick-ups.
#include <gtest/gtest.h>

#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "player/bonus.h"
#include "tests/player/weapons_fixture.h"

namespace weapons_test {
namespace {

class ArmingTest : public WeaponsTest {
protected:
    // Both pick-ups in front of the player, the play running.
    void SetUp() override {
        WeaponsTest::SetUp();
        grenades = &make("bonus-granada", {-3, 0, 8});
        shotgun = &make("bonus-shotgun", {3, 0, 8});
        frames();
        game().estado = GameControll::GameState::Running;
        frames();
    }
    // The player's list of weapons, and its models collected again as its start does.
    void weapons(std::vector<BonusType> list) {
        control()._bonus = std::move(list);
        control().GenerarBonus();
    }
    BonusType entry(const char* id, const char* name, int usos) {
        return {scene().find_template(id), name, usos};
    }
    // Waits for the pick-up to show, walks into it for one frame, then back to the start.
    void take(hl::GameObject& pickup) {
        for (int i = 0; i < 50 * Bonus::kMaxRespawn && !pickup.get_component<Bonus>()->activado; ++i)
            frames();
        ASSERT_TRUE(pickup.get_component<Bonus>()->activado);
        player().set_position(pickup.position() + hl::Vec3{0, 1, 0});
        frames();
        player().set_position({0, 1, 0});
    }
    bool model_shown(const char* name) {
        return player().find_child("Body")->find_child(name)->active_self();
    }
    bool baton_shown() {
        return player().find_child("Body")->find_child("porra")->get_component<hl::MeshRenderer>()->enabled();
    }
    Bonus& pickup_of(hl::GameObject* p) { return *p->get_component<Bonus>(); }
    // Given back: hidden now, shown again once its wait has passed (and not before).
    void expect_given_back(hl::GameObject* p) {
        Bonus& b = pickup_of(p);
        EXPECT_FALSE(b.activado);
        const double from = now();
        while (!b.activado && now() - from < Bonus::kMaxRespawn + 1) frames();
        EXPECT_TRUE(b.activado);
        EXPECT_NEAR(now() - from, b.respawn_seconds(), 0.05);  // counted from the frame it was given back
    }

    hl::GameObject* grenades = nullptr;
    hl::GameObject* shotgun = nullptr;
};

TEST_F(ArmingTest, TheLastMatchingEntryArmsAndItsModelReplacesTheBaton) {
    weapons({entry("granada", "Granada", 3), entry("shotgun", "Shotgun", 8), entry("granada", "Granada", 5)});
    take(*grenades);
    EXPECT_EQ(control().bonus, "Granada");
    EXPECT_TRUE(control().iniciadoBonus);
    EXPECT_EQ(control().municion, 5);
    EXPECT_EQ(control()._prefb.get(), scene().find_template("granada"));
    EXPECT_TRUE(model_shown("Granada"));
    EXPECT_FALSE(model_shown("Shotgun"));
    EXPECT_FALSE(baton_shown());
}

TEST_F(ArmingTest, ANameWithoutEntryKeepsTheBatonAndGivesThePickUpBack) {
    weapons({entry("shotgun", "Shotgun", 8)});
    take(*grenades);
    // Nothing to arm with and no ammunition: the same frame's check empties the weapon and re-arms it.
    EXPECT_EQ(control().bonus, "");
    EXPECT_EQ(control().municion, 0);
    EXPECT_FALSE(control()._prefb);
    EXPECT_TRUE(baton_shown());
    expect_given_back(grenades);
}

TEST_F(ArmingTest, AWeaponWithoutModelArmsAndShowsNoModel) {
    scene().remove_now(player().find_child("Body")->find_child("Shotgun"));
    weapons({entry("granada", "Granada", 3), entry("shotgun", "Shotgun", 8)});
    take(*shotgun);
    EXPECT_EQ(control().municion, 8);
    EXPECT_TRUE(control().iniciadoBonus);
    EXPECT_FALSE(model_shown("Granada"));
    EXPECT_FALSE(baton_shown());
}

TEST_F(ArmingTest, NoAmmunitionShowsTheBatonAgainInTheSameFrame) {
    weapons({entry("granada", "Granada", 0)});
    take(*grenades);
    EXPECT_EQ(control().bonus, "");
    EXPECT_FALSE(model_shown("Granada"));
    EXPECT_TRUE(baton_shown());
    expect_given_back(grenades);
}

TEST_F(ArmingTest, SwappingGoesThroughOneUnarmedFrameAndNeverGivesTheFirstPickUpBack) {
    weapons({entry("granada", "Granada", 3), entry("shotgun", "Shotgun", 8)});
    take(*grenades);
    control().municion = 2;  // one grenade thrown
    take(*shotgun);
    EXPECT_EQ(control().bonus, "Shotgun");
    EXPECT_FALSE(control().iniciadoBonus);
    EXPECT_EQ(control().municion, 2);  // the old ammunition for the one frame in between
    frames();
    EXPECT_TRUE(control().iniciadoBonus);
    EXPECT_EQ(control().municion, 8);
    EXPECT_TRUE(model_shown("Shotgun"));
    EXPECT_FALSE(model_shown("Granada"));

    // The shotgun used up: only its own pick-up comes back; the grenade pick-up stays taken.
    control().municion = 0;
    frames();
    EXPECT_EQ(control().bonus, "");
    expect_given_back(shotgun);
    EXPECT_FALSE(pickup_of(grenades).activado);
    EXPECT_TRUE(pickup_of(grenades).contadorAct);
}

}  // namespace
}  // namespace weapons_test
