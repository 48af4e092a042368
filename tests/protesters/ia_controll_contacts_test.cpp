// The protester's senses: trigger entries, stays and exits, bullet hits, pick-up releases and smoke.
#include <gtest/gtest.h>

#include "engine_api/audio.h"
#include "engine_api/navigation.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/scene.h"
#include "police/cop_ia_controll.h"
#include "tests/protesters/protester_fixture.h"

namespace protesters_test {
namespace {

class ContactTest : public ProtesterTest {
protected:
    // The protester "P" at the origin (tagged `own_tag`) and sources for the handlers.
    void build_with_sources(const std::string& own_tag = "Enemy") {
        build([&](hl::Scene& s) {
            add_protester(s, "P", {})->object().set_tag(own_tag);
            add_source(s, "Cop", "Player", {1, 0, 0});
            add_source(s, "FarCop", "Player", {3, 0, 0});  // exactly distEnemy away
            add_source(s, "Mate", "Enemy");
            add_source(s, "Mate2", "Enemy");
            add_source(s, "P", "Enemy");  // same template: same name
            add_source(s, "Eye", "Vision");
            add_source(s, "Goal", "Finish");
            add_source(s, "Out", "Exit");
            add_source(s, "Plaza", "Stay");
            add_source(s, "Bullet", "Bullet");
            add_source(s, "Bonus", "Bonus");
        });
    }
    hl::Volume& src(const std::string& name) {
        // Sources come after the protester, so the second object named "P" is the source.
        for (hl::GameObject* o : scene().ordered())
            if (o->name() == name && !o->active_self()) return *o->get_component<hl::Volume>();
        ADD_FAILURE() << "no source " << name;
        return *scene().ordered().front()->get_component<hl::Volume>();
    }
    IAControll& p() { return ia("P"); }
};

TEST_F(ContactTest, StayNoticesTestTheTagRememberedFromTheLatestEntry) {
    build_with_sources();
    p().on_trigger_enter(src("Cop"));
    EXPECT_TRUE(p().closeEnemy);
    p().on_trigger_exit(src("Cop"));
    EXPECT_FALSE(p().closeEnemy);
    p().on_trigger_stay(src("P"));  // a body with the own name is ignored
    EXPECT_FALSE(p().closeEnemy);
    p().on_trigger_stay(src("Mate"));  // any other staying body: the remembered "Player" tag counts
    EXPECT_TRUE(p().closeEnemy);

    p().on_trigger_exit(src("Cop"));
    p().on_trigger_enter(src("FarCop"));  // not nearer than distEnemy: no sense on entry
    EXPECT_FALSE(p().closeEnemy);
    p().on_trigger_stay(src("FarCop"));  // the stay does not measure
    EXPECT_TRUE(p().closeEnemy);

    // An "Enemy" protester fills no band through entries, but a stay after an "Enemy" entry joins it to
    // one, and the next "Enemy" exit leaves it again.
    p().on_trigger_enter(src("Mate"));
    EXPECT_TRUE(p().band.empty());
    EXPECT_FALSE(p().onGroup);
    EXPECT_FALSE(p().closePartner);
    p().on_trigger_stay(src("Cop"));
    EXPECT_TRUE(p().onGroup);
    p().on_trigger_exit(src("Mate"));
    EXPECT_FALSE(p().onGroup);
    EXPECT_TRUE(p().closeEnemy) << "only a \"Player\" exit clears it";
}

TEST_F(ContactTest, ASightProtesterKeepsItsBand) {
    build_with_sources("Vision");
    p().on_trigger_enter(src("Mate"));
    p().on_trigger_enter(src("Mate"));
    p().on_trigger_enter(src("P"));  // same name: not a member, but still a partner in sight
    p().on_trigger_enter(src("Mate2"));
    ASSERT_EQ(p().band.size(), 3u);
    EXPECT_EQ(p().band[0].get(), &src("Mate").object());
    EXPECT_EQ(p().band[2].get(), &src("Mate2").object());
    EXPECT_TRUE(p().onGroup);
    EXPECT_TRUE(p().closePartner);

    p().on_trigger_exit(src("Mate"));  // takes out the first entry only
    EXPECT_EQ(p().band.size(), 2u);
    p().on_trigger_exit(src("P"));
    EXPECT_EQ(p().band.size(), 2u);
    p().on_trigger_exit(src("Mate2"));
    p().on_trigger_exit(src("Mate"));
    EXPECT_TRUE(p().band.empty());
    EXPECT_FALSE(p().onGroup);
    EXPECT_FALSE(p().closePartner);

    // After a "Vision" entry the stays follow the band: empty, no partner near.
    p().on_trigger_enter(src("Eye"));
    EXPECT_TRUE(p().closePartner);
    p().on_trigger_stay(src("Eye"));
    EXPECT_FALSE(p().closePartner);
    p().on_trigger_enter(src("Mate"));
    p().on_trigger_enter(src("Eye"));
    p().on_trigger_stay(src("Eye"));
    EXPECT_TRUE(p().closePartner);
    p().on_trigger_exit(src("Eye"));
    EXPECT_TRUE(p().closePartner) << "a sight exit with a band left";
}

TEST_F(ContactTest, GoalExitAndStayPointsCountEachArrivalOnce) {
    build_with_sources();
    p().on_trigger_enter(src("Goal"));
    p().on_trigger_enter(src("Goal"));
    EXPECT_TRUE(p().goal);
    EXPECT_EQ(gc().scoreRiot, 1);
    EXPECT_EQ(gc().actnumRiot, 9);
    p().on_trigger_enter(src("Out"));
    p().on_trigger_enter(src("Out"));
    EXPECT_TRUE(p().scaped);
    EXPECT_EQ(p().estado, State::Retirada);
    EXPECT_EQ(gc().scorePlayer, 1);
    EXPECT_EQ(gc().scoreRiot, 1);
    EXPECT_EQ(gc().actnumRiot, 8);
    p().on_trigger_enter(src("Plaza"));
    EXPECT_EQ(p().estado, State::Esperando);
}

TEST_F(ContactTest, BulletsHurtAndTheFourthKills) {
    build_with_sources();
    frames(1);
    for (int i = 0; i < 3; ++i) p().on_touch_start(src("Bullet"));
    p().on_touch_start(src("Bonus"));
    EXPECT_EQ(p().actHealth, 1);
    EXPECT_TRUE(find("P")->get_component<hl::AudioSource>()->isPlaying());
    EXPECT_TRUE(find("P")->find_child("Hit")->get_component<hl::ParticleSystem>()->isPlaying());
    frames(1);
    EXPECT_FALSE(p().dead);
    p().on_touch_start(src("Bullet"));
    EXPECT_EQ(p().estado, State::Asalto) << "the damage itself changes no state";
    frames(1);
    EXPECT_TRUE(p().dead);
    EXPECT_EQ(gc().konumRiot, 1);
}

TEST_F(ContactTest, SmokeSendsAwayUntilAPickUpStopsTouching) {
    build_with_sources();
    p().on_particle_hit(src("Eye").object());
    EXPECT_TRUE(p()._onAvoid);
    EXPECT_EQ(p().estado, State::Retirada);
    p().on_touch_end(src("Bullet"));
    EXPECT_TRUE(p()._onAvoid);
    p().on_touch_end(src("Bonus"));
    EXPECT_FALSE(p()._onAvoid);
}

TEST_F(ContactTest, ADeadProtesterSensesNothing) {
    build_with_sources("Vision");
    p().actHealth = 0;
    frames(1);
    ASSERT_TRUE(p().dead);
    p().on_trigger_enter(src("Mate"));
    p().on_trigger_enter(src("Cop"));
    p().on_trigger_enter(src("Goal"));
    p().on_trigger_enter(src("Out"));
    p().on_trigger_stay(src("Mate"));
    p().on_touch_start(src("Bullet"));
    p().on_particle_hit(src("Eye").object());
    p().band.push_back(src("Mate").object().ref());
    p().onGroup = true;
    p().on_trigger_exit(src("Mate"));
    EXPECT_EQ(p().band.size(), 1u);
    EXPECT_TRUE(p().onGroup);
    EXPECT_FALSE(p().closeEnemy);
    EXPECT_FALSE(p().closePartner);
    EXPECT_FALSE(p().goal);
    EXPECT_FALSE(p().scaped);
    EXPECT_FALSE(p()._onAvoid);
    EXPECT_EQ(p().actHealth, 0);
    EXPECT_EQ(p().estado, State::Quieto);
    EXPECT_EQ(gc().scoreRiot + gc().scorePlayer, 0);
}

// An officer's reach volume (on its child, tagged "ActionEnemy") leaving the protester releases the
// officer's strike readiness; another protester's reach volume leaving changes nothing.
TEST_F(ContactTest, AnOfficersReachLeavingReleasesItsStrike) {
    build([](hl::Scene& s) {
        add_protester(s, "P", {});
        hl::GameObject* cop = add_tagged(s, "Cop", "Player", {500, 0, 500});
        cop->add_component<CopIAControll>();
        cop->add_component<hl::Body>()->isKinematic = true;
        hl::GameObject* reach = s.create_object("Accion", cop);
        reach->set_tag("ActionEnemy");
        reach->add_component<hl::SphereVolume>()->isTrigger = true;
        add_protester(s, "Q", {-500, 0, -500});
    });
    auto* cop = find("Cop")->get_component<CopIAControll>();
    auto& officer_reach = *find("Cop")->find_child("Accion")->get_component<hl::Volume>();
    auto& protester_reach = *find("Q")->find_child("Reach")->get_component<hl::Volume>();
    ASSERT_EQ(&officer_reach.body_object(), find("Cop"));
    cop->_action = true;
    p().on_trigger_exit(protester_reach);
    EXPECT_TRUE(cop->_action);
    p().on_trigger_exit(officer_reach);
    EXPECT_FALSE(cop->_action);
}

// The same senses through the physics engine: the reach volume meets an officer, the capsule and the
// reach volume both enter a goal volume, a plastic bullet strikes the capsule.
TEST_F(ContactTest, PhysicsContactsReachTheHandlers) {
    build([](hl::Scene& s) {
        add_protester(s, "P", {});
        hl::GameObject* cop = add_tagged(s, "Cop", "Player", {20, 0, 0});
        cop->add_component<hl::Body>()->isKinematic = true;
        cop->add_component<hl::CapsuleVolume>()->center = {0, 1, 0};
        hl::GameObject* goal = add_tagged(s, "Goal", "Finish", {-20, 0, 0});
        auto* zone = goal->add_component<hl::SphereVolume>();
        zone->isTrigger = true;
        zone->radius = 2;
    });
    frames(2);
    find("Cop")->set_position({1.8f, 0, 0});
    frames(3);
    EXPECT_TRUE(p().closeEnemy);
    find("Cop")->set_position({20, 0, 0});
    frames(3);
    EXPECT_FALSE(p().closeEnemy);

    find("Goal")->set_position({0, 0, 0.5f});
    frames(3);
    EXPECT_TRUE(p().goal);
    EXPECT_EQ(gc().scoreRiot, 1);

    hl::GameObject* bullet = scene().create_object("Bullet");
    bullet->set_tag("Bullet");
    bullet->set_position({-3, 1, 0});
    auto* body = bullet->add_component<hl::Body>();
    body->useGravity = false;
    bullet->add_component<hl::SphereVolume>()->radius = 0.1f;
    body->set_velocity({20, 0, 0});
    frames(20);
    EXPECT_EQ(p().actHealth, 3);
}

}  // namespace
}  // namespace protesters_test
