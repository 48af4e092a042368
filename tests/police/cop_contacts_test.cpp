// The officer's contact handlers and its sight and reach volumes, driven by real physics steps.
#include "tests/police/police_fixture.h"

namespace police_test {
namespace {

using hl::Vec3;
const Vec3 kFar{30, 0, 0};

// An officer at the origin; protesters far away until a case moves them in.
class CopContactsTest : public PoliceTest {
protected:
    void load_with(int agrePolicial, int protesters = 2) {
        load([&](hl::Scene& s) {
            make_controller(s, agrePolicial);
            make_officer(s, "Policia1", {0, 0, 0});
            for (int i = 0; i < protesters; ++i)
                make_protester(s, std::string(1, static_cast<char>('A' + i)), kFar + Vec3{0, 0, 3.0f * i});
        });
        step();
    }
    void place(const std::string& name, Vec3 at) { obj(name).set_position(at); }
};

TEST_F(CopContactsTest, StrikeHitsTheLatestStayTargetOnAnEntryOnceAggressionIsAboveTwo) {
    struct Case {
        int agrePolicial;
        int a_health;
    };
    for (const Case& c : {Case{3, 3}, Case{2, 4}}) {
        load_with(c.agrePolicial);
        place("A", {1, 0, 0});  // in reach
        step(3);
        EXPECT_TRUE(cop()._action);
        EXPECT_TRUE(cop()._vision);
        EXPECT_EQ(cop()._enemyTarget.get(), &obj("A"));
        EXPECT_EQ(protester("A").actHealth, 4) << "staying strikes nobody";
        place("B", {0, 0, 2});  // enters sight: the strike goes to A, the stay target
        step();
        EXPECT_EQ(protester("A").actHealth, c.a_health) << c.agrePolicial;
        EXPECT_EQ(protester("B").actHealth, 4) << c.agrePolicial;
        step(20);
        EXPECT_EQ(protester("A").actHealth, c.a_health) << "only entries strike";
    }
}

TEST_F(CopContactsTest, ProtesterEnteringBothVolumesInOneStepCountsTwice) {
    load_with(3);
    place("A", {0.5f, 0, 0});
    step();
    EXPECT_EQ(cop().numEnemyNear, 2);
    EXPECT_TRUE(cop().closeEnemy);
    step();
    EXPECT_TRUE(cop()._action);
    place("A", kFar);
    step();
    EXPECT_EQ(cop().numEnemyNear, 0);
    EXPECT_FALSE(cop().closeEnemy);
    EXPECT_FALSE(cop()._action);
    EXPECT_FALSE(cop()._vision);
}

TEST_F(CopContactsTest, CountOnlyRisesForNearEntriesAndClearsTheFlagOnlyAtZero) {
    struct Case {
        int near_before;
        int near_after;
        bool closeEnemy_after;
    };
    for (const Case& c : {Case{0, -1, true}, Case{1, 0, false}, Case{3, 2, true}}) {
        load_with(2);
        cop().distEnemy = 0.1f;  // nothing that enters counts as near
        place("A", {2, 0, 0});
        step(2);
        EXPECT_EQ(cop().numEnemyNear, 0);
        cop().numEnemyNear = c.near_before;
        cop().closeEnemy = true;
        place("A", kFar);
        step();
        EXPECT_EQ(cop().numEnemyNear, c.near_after) << c.near_before;
        EXPECT_EQ(cop().closeEnemy, c.closeEnemy_after) << c.near_before;
    }
}

// The order of notices within one physics step is the engine's, so the volumes' handlers are called
// directly here, as a step reports them: A leaves, B stays.
TEST_F(CopContactsTest, OneOfTwoLeavingDropsTheFlagUntilTheOthersNextStay) {
    struct Case {
        const char* volume;
        Vec3 a, b;                  // both inside the volume
        bool CopIAControll::*flag;  // the flag that volume keeps
    };
    const Case cases[] = {{"Vision", {2, 0, 0}, {0, 0, 2}, &CopIAControll::_vision},
                          {"Accion", {1, 0, 0}, {0, 0, 1}, &CopIAControll::_action}};
    for (const Case& c : cases) {
        load_with(2);
        place("A", c.a);
        place("B", c.b);
        step(2);
        EXPECT_TRUE(cop().*c.flag) << c.volume;
        hl::Component& sense = *obj("Policia1").find_child(c.volume)->get_component(c.volume);
        sense.on_trigger_exit(*obj("A").get_component<hl::CapsuleVolume>());
        EXPECT_FALSE(cop().*c.flag) << c.volume;
        sense.on_trigger_stay(*obj("B").get_component<hl::CapsuleVolume>());
        EXPECT_TRUE(cop().*c.flag) << c.volume;
        place("A", kFar);
        place("B", kFar);
        step();
        EXPECT_FALSE(cop().*c.flag) << c.volume << ": both gone";
    }
}

TEST_F(CopContactsTest, PartnersAndReachVolumesOfOthersMoveTheirFlags) {
    load([](hl::Scene& s) {
        make_controller(s, 2);
        make_officer(s, "Policia1", {0, 0, 0});
        make_officer(s, "Policia2", kFar);
        make_officer(s, "Policia1", kFar + Vec3{0, 0, 6});  // a namesake never counts as a partner
        auto* reach = s.create_object("Alcance");
        reach->set_tag("ActionEnemy");
        reach->set_position(kFar + Vec3{0, 0, -6});
        auto* body = reach->add_component<hl::Body>();
        body->isKinematic = true;
        reach->add_component<hl::SphereVolume>()->isTrigger = true;
    });
    step();
    hl::GameObject* namesake = scene().find_all_with_tag("Player")[2];
    namesake->set_position({0, 0, 2});
    step(2);
    EXPECT_FALSE(cop().closePartner) << "the namesake";
    place("Policia2", {2, 0, 0});
    step(2);
    EXPECT_TRUE(cop().closePartner);
    place("Policia2", kFar);
    step();
    EXPECT_FALSE(cop().closePartner);

    cop()._action = true;
    place("Alcance", {1, 0, 0});
    step(2);
    EXPECT_TRUE(cop()._action) << "entering and staying leave it";
    place("Alcance", kFar);
    step();
    EXPECT_FALSE(cop()._action) << "a reach volume leaving clears it";
}

TEST_F(CopContactsTest, StayReportsInSightPaintRedAndKeepTheTargetWithNoLivingProtester) {
    load_with(2, 1);
    place("A", {2, 0, 0});
    step(2);
    EXPECT_EQ(cop()._enemyTarget.get(), &obj("A"));
    protester("A").actHealth = 0;  // dead: CloseEnemy finds none, the target stays
    step();
    EXPECT_EQ(cop()._enemyTarget.get(), &obj("A"));
    // A stay report in sight paints red and an exit blue, until the frame's display runs again.
    EXPECT_EQ(colour(), hl::Color::yellow());
    hl::Volume& a = *obj("A").get_component<hl::CapsuleVolume>();
    cop().on_trigger_stay(a);
    EXPECT_EQ(colour(), hl::Color::red());
    step();
    EXPECT_EQ(colour(), hl::Color::yellow());
    cop().on_trigger_exit(a);
    EXPECT_EQ(colour(), hl::Color::blue());
    step();
    EXPECT_EQ(colour(), hl::Color::yellow());
}

TEST_F(PoliceTest, StrikeAsksTheControllerAboveTheOfficerThenTheScenesOne) {
    struct Case {
        const char* name;
        int above;     // agrePolicial of a controller above the officer; 0: none there
        int in_scene;  // of the scene's "GameController"; 0: none
        bool strikes;
    };
    const Case cases[] = {
        {"the one above wins", 3, 2, true},
        {"the one above holds back", 2, 3, false},
        {"only the scene's", 0, 3, true},
        {"none at all", 0, 0, false},
    };
    for (const Case& c : cases) {
        load([&](hl::Scene& s) {
            hl::GameObject* holder = nullptr;
            if (c.above) {
                holder = s.create_object("Nivel");
                holder->add_component<GameControll>()->set_enabled(false);
                holder->get_component<GameControll>()->agrePolicial = c.above;
            }
            if (c.in_scene) make_controller(s, c.in_scene);
            make_officer(s, "Policia1", {0, 0, 0}, {.parent = holder});
            make_protester(s, "A", {1, 0, 0});
            make_protester(s, "B", kFar);
        });
        step(3);
        obj("B").set_position({0, 0, 2});
        step();
        EXPECT_EQ(protester("A").actHealth, c.strikes ? 3 : 4) << c.name;
    }
}

// In the Riot level the officer's reach volume belongs to the officer's body, so a protester's exit
// handler that hears it leave finds the officer and releases its strike; its sight volume does not.
TEST(PoliceRiotLevel, AProtestersExitHandlerReleasesTheStrikeThroughTheOfficersReachVolume) {
    hl::test::TestEngine engine;
    engine.core->prefs().set_string("Nivel", "Escenario1");
    ASSERT_EQ(engine.core->load_scene("Level"), "");
    engine.frames(2);
    hl::GameObject* officer = engine.scene().find("Policia1");
    hl::GameObject* protester = engine.scene().find_with_tag("Enemy");
    ASSERT_NE(officer, nullptr);
    ASSERT_NE(protester, nullptr);
    auto& cop = *officer->get_component<CopIAControll>();
    auto& reach = *officer->find_child("Accion")->get_component<hl::SphereVolume>();
    auto& sight = *officer->find_child("Vision")->get_component<hl::SphereVolume>();
    EXPECT_EQ(&reach.body_object(), officer);
    cop._action = true;
    protester->get_component<IAControll>()->on_trigger_exit(sight);
    EXPECT_TRUE(cop._action);
    protester->get_component<IAControll>()->on_trigger_exit(reach);
    EXPECT_FALSE(cop._action);
}

}  // namespace
}  // namespace police_test
