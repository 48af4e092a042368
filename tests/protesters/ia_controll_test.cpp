// The protester's frame: speed, health display, choice of points, the decision and the movement orders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_api/animation.h"
#include "engine_api/navigation.h"
#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "tests/protesters/protester_fixture.h"

namespace protesters_test {
namespace {

// These colours are compared with EXPECT_EQ, without a tolerance, so their digits have to match
// what the protester sets exactly.
const hl::Color kGreen{0, 1, 0, 1};
const hl::Color kYellow{1, 0.9215686f, 0.0156863f, 1};
const hl::Color kMagenta{1, 0, 1, 1};

// Compares axis by axis with a tolerance of 1e-4, and `what` names the failing order in the log.
void expect_vec(hl::Vec3 got, hl::Vec3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

// The agent's speed is the protester's factor times 0.444 for each point of health: at factor 1,
// health 4 gives 1.776 and health 1 gives 0.444. The second half raises the factor through the
// controller's aggression.
TEST_F(ProtesterTest, AgentSpeedFollowsHealthAndTheCrowdAggression) {
    build([](hl::Scene& s) { add_protester(s, "P", {}); });
    IAControll& p = ia("P");
    EXPECT_FLOAT_EQ(p.agent->speed, 1);  // at creation: the speed factor itself
    struct Case {
        int health;
        float agent_speed;
    };
    for (Case c : {Case{4, 1.776f}, Case{3, 1.332f}, Case{2, 0.888f}, Case{1, 0.444f}}) {
        p.actHealth = c.health;
        frames(1);
        EXPECT_NEAR(p.agent->speed, c.agent_speed, 1e-5) << "health " << c.health;
    }

    p.actHealth = 4;
    frames(1);
    gc().agreManifestantes = 3;
    // With aggression 3 the factor climbs by 1 a frame, from 1 to 9 in eight frames. During the
    // climb the agent is not updated, so it still walks at the 1.776 of factor 1.
    for (int frame = 1; frame <= 8; ++frame) {
        frames(1);
        EXPECT_FLOAT_EQ(p.speed, 1.0f + frame);
        EXPECT_NEAR(p.agent->speed, 1.776f, 1e-5) << "the agent keeps its speed while the factor climbs";
    }
    // The ninth frame no longer climbs, and the agent at last takes the new factor: 9 * 1.776 =
    // 15.984.
    frames(1);
    EXPECT_FLOAT_EQ(p.speed, 9);
    EXPECT_NEAR(p.agent->speed, 15.984f, 1e-4);
    // The climb is one way: dropping the aggression to 0 leaves the factor at 9.
    gc().agreManifestantes = 0;
    frames(3);
    EXPECT_FLOAT_EQ(p.speed, 9);
    EXPECT_NEAR(p.agent->speed, 15.984f, 1e-4);
}

TEST_F(ProtesterTest, HealthFallingFrameByFrameCountsEachEventOnce) {
    build([](hl::Scene& s) {
        add_tagged(s, "Goal", "Finish", {0, 0, 20});
        add_protester(s, "P", {});
    });
    IAControll& p = ia("P");
    auto* mesh = find("P")->get_component<hl::MeshRenderer>();
    struct Case {
        int health;
        hl::Color colour;
        int injured, knocked_out, in_play;
    };
    // The injury is counted on the step from 4 to 3 and not again at 2 or 1. The knock-out at 0
    // also takes the protester out of the 10 in play. Health 3 and 2 share yellow, and 1 shows
    // magenta.
    const Case cases[] = {
        {4, kGreen, 0, 0, 10},   {3, kYellow, 1, 0, 10}, {2, kYellow, 1, 0, 10},
        {1, kMagenta, 1, 0, 10}, {0, kMagenta, 1, 1, 9},  // dying keeps the last colour
    };
    for (const Case& c : cases) {
        p.actHealth = c.health;
        frames(1);
        EXPECT_EQ(mesh->color, c.colour) << "health " << c.health;
        EXPECT_EQ(gc().heridosnumRiot, c.injured) << "health " << c.health;
        EXPECT_EQ(gc().konumRiot, c.knocked_out) << "health " << c.health;
        EXPECT_EQ(gc().actnumRiot, c.in_play) << "health " << c.health;
    }
    EXPECT_TRUE(p.dead);
    EXPECT_TRUE(p.herido);
    EXPECT_EQ(p.estado, State::Quieto);
    // No volume is left on the protester or its children, so nothing can touch or sense it through
    // them any more.
    EXPECT_TRUE(find("P")->get_components_in_children<hl::Volume>(true).empty());
    EXPECT_EQ(find("P")->get_component<hl::Animator>()->CurrentState(), "Muerte");

    // Later frames hold it still for good: a goal in reach and full health change nothing.
    auto* body = find("P")->get_component<hl::Body>();
    // A push and full health are given after death; the frames that follow must cancel the
    // velocity and must not revive the protester or count it again.
    body->set_velocity({5, 0, 0});
    p.actHealth = 4;
    frames(3);
    EXPECT_EQ(p.estado, State::Quieto);
    EXPECT_TRUE(p.agent->isStopped);
    EXPECT_FLOAT_EQ(p.agent->angularSpeed, 0);
    EXPECT_EQ(body->velocity(), hl::Vec3::zero());
    EXPECT_EQ(gc().konumRiot, 1);
    EXPECT_EQ(gc().actnumRiot, 9);
}

TEST_F(ProtesterTest, FullHealthStraightToOneIsNeverCountedAsInjured) {
    build([](hl::Scene& s) { add_protester(s, "P", {}); });
    frames(1);
    // Skips 3 and 2. The injury belongs to the yellow stage, so a protester that jumps past it
    // turns magenta with herido still false and the injured count at 0.
    ia("P").actHealth = 1;
    // A second frame gives a late count the chance to show.
    frames(2);
    EXPECT_EQ(find("P")->get_component<hl::MeshRenderer>()->color, kMagenta);
    EXPECT_FALSE(ia("P").herido);
    EXPECT_EQ(gc().heridosnumRiot, 0);
}

TEST_F(ProtesterTest, PointsAreTheNearestTheFirstOnTiesAndWhenAllAreFar) {
    build([](hl::Scene& s) {
        add_protester(s, "P", {});
        // Distances from the protester at the origin: A and B 5, C and D 2, Far1 1500, Far2 1200,
        // Edge 1000. The pairs at equal distance make the ties.
        for (auto [name, x, z] : {std::tuple{"A", 5.f, 0.f},
                                  {"B", 0.f, 5.f},
                                  {"C", 2.f, 0.f},
                                  {"D", 0.f, 2.f},
                                  {"Far1", 1500.f, 0.f},
                                  {"Far2", 0.f, 1200.f},
                                  {"Edge", 1000.f, 0.f}})
            add_tagged(s, name, "Untagged", {x, 0, z});
    });
    IAControll& p = ia("P");
    struct Case {
        std::vector<std::string> points;
        std::string chosen;
    };
    // The choice falls back on the first point when none is nearer than 1000, even if a later one
    // is closer: Far1 at 1500 is taken before Far2 at 1200. A list with points thus gives a point,
    // unlike the search for officers and partners, which can come back empty.
    const Case cases[] = {
        {{"A", "B"}, "A"},             // equally near: the first
        {{"A", "C", "D"}, "C"},        // strictly nearer wins, the tie that follows does not
        {{"Far1", "Far2"}, "Far1"},    // none within 1000: the first
        {{"Far2", "Edge", "A"}, "A"},  // exactly 1000 is not within reach
        {{"Edge", "Far1"}, "Edge"},    // none nearer than 1000: the first
    };
    for (const Case& c : cases) {
        std::vector<hl::ObjectRef> list;
        for (const std::string& n : c.points) list.push_back(find(n));
        // The three lists get the same points, because outside the title the three choices follow
        // one rule.
        p.target = p.exit = p.stayRiot = list;
        EXPECT_EQ(p.ElegirTarget()->name(), c.chosen);
        EXPECT_EQ(p.ElegirExit()->name(), c.chosen);
        EXPECT_EQ(p.ElegirStay()->name(), c.chosen);
    }
    gc().estado = GameState::Start;  // the title: the first stay point whatever the distances
    // C is far nearer than Far1, so the two answers below differ only because the title changes
    // the stay choice and leaves the goal choice alone.
    p.target = p.stayRiot = {find("Far1"), find("C")};
    EXPECT_EQ(p.ElegirStay()->name(), "Far1");
    EXPECT_EQ(p.ElegirTarget()->name(), "C");
}

TEST_F(ProtesterTest, StandingExactlyOnTheTargetKeepsTheState) {
    build([](hl::Scene& s) {
        add_tagged(s, "Goal", "Finish", {5, 0, 5});
        add_protester(s, "P", {5, 0, 5});
    });
    IAControll& p = ia("P");
    // Covertura is not what a healthy protester alone would choose, so it survives two frames only
    // if a distance of 0 to the target skips the decision.
    p.estado = State::Covertura;
    frames(2);
    EXPECT_EQ(p.estado, State::Covertura);
    // One metre is enough to let the decision run again, and alone at full health it gives Asalto.
    find("Goal")->set_position({5, 0, 6});
    frames(1);
    EXPECT_EQ(p.estado, State::Asalto);
}

TEST_F(ProtesterTest, NearestOfficerAndPartnerSkipTheOwnNameAndTakeTheFirstOnTies) {
    build([](hl::Scene& s) {
        add_protester(s, "P", {});
        // At 1 m this officer is nearer than CopA and CopB, both at 2 m, so choosing it would show
        // that the name was not checked.
        add_tagged(s, "P", "Player", {1, 0, 0});  // an officer bearing the protester's name: unseen
        add_tagged(s, "CopA", "Player", {0, 0, 2});
        add_tagged(s, "CopB", "Player", {2, 0, 0});
        add_protester(s, "P", {0.5f, 0, 0});  // from the same template: never a partner
        add_protester(s, "Dead", {3, 0, 0});
        add_protester(s, "Other", {0, 0, -3});
    });
    // Two protesters and an officer are named "P", so the one under test is taken by its place in
    // the scene, as the first with the tag "Enemy".
    IAControll& p = *scene().find_all_with_tag("Enemy")[0]->get_component<IAControll>();
    ia("Dead").dead = true;
    EXPECT_EQ(p.CloseEnemy()->name(), "CopA");
    // "Dead" at (3, 0, 0) and "Other" at (0, 0, -3) are equally near, and creation order decides.
    EXPECT_EQ(p.CloserPartner()->name(), "Dead");  // dead partners count; the first of two at 3 m

    find("CopA")->set_position({0, 0, 1000});  // exactly 1000 m is out of range
    find("CopB")->set_position({1500, 0, 0});
    // At 999 m it is the one partner left in range; moved to 1000 below, it drops out as well.
    find("Dead")->set_position({-999, 0, 0});
    find("Other")->set_position({0, 0, 1000});
    EXPECT_FALSE(p.CloseEnemy());
    EXPECT_EQ(p.CloserPartner()->name(), "Dead");
    find("Dead")->set_position({-1000, 0, 0});
    EXPECT_FALSE(p.CloserPartner());
}

// The nearest officer and partner come from the engine's proximity query; they must be what a scan of
// every tagged object in scene order gives: same-named objects skipped, strictly nearer than 1000 m, the
// first of equals. Positions on a coarse grid make ties common; some lie beyond the range.
TEST_F(ProtesterTest, NearestOfficerAndPartnerAreThoseOfAScan) {
    // Twenty protesters share each name, and three of the twelve officers are called
    // "Manifestante", so skipping by name matters for partners and for officers.
    const char* names[] = {"Manifestante", "ManifestanteLento", "Otro"};
    build([&](hl::Scene& s) {
        for (int i = 0; i < 60; ++i) add_protester(s, names[i % 3], {});
        for (int i = 0; i < 12; ++i) add_tagged(s, i % 4 ? "Policia" : "Manifestante", "Player", {});
    });
    auto scan = [&](const IAControll& asker, const std::string& tag) {
        float best = 1000;
        hl::GameObject* nearest = nullptr;
        for (hl::GameObject* o : scene().find_all_with_tag(tag)) {
            // Skipping by name also leaves out the asker itself, which would otherwise win the
            // partner scan at distance 0.
            if (o->name() == asker.object().name()) continue;
            float d = hl::distance(asker.object().position(), o->position());
            if (d < best) {
                best = d;
                nearest = o;
            }
        }
        return nearest;
    };
    uint32_t seed = 5;
    auto next = [&seed](int n) {
        // Unsigned arithmetic wraps without undefined behaviour, and the fixed seed gives the same
        // positions in each run. The lowest 8 bits are dropped because in a generator of this kind
        // they repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    auto cell = [&] {
        bool far = next(10) == 0;
        // Most positions lie on a 2 m grid from 0 to 16. About one in ten gets x in steps of 300
        // up to 2400, which puts some pairs more than 1000 m apart.
        return hl::Vec3{static_cast<float>(next(9) * (far ? 300 : 2)), 0, static_cast<float>(next(9) * 2)};
    };
    int answered = 0;
    for (int round = 0; round < 40; ++round) {
        for (hl::GameObject* o : scene().ordered())
            if (o->tag() == "Enemy" || o->tag() == "Player") o->set_position(cell());
        for (hl::GameObject* o : scene().find_all_with_tag("Enemy")) {
            IAControll& p = *o->get_component<IAControll>();
            // Compares the objects and not just the distances, so a tie settled differently from
            // the scan fails.
            ASSERT_EQ(p.CloseEnemy().get(), scan(p, "Player")) << "round " << round;
            ASSERT_EQ(p.CloserPartner().get(), scan(p, "Enemy")) << "round " << round;
            answered += p.CloserPartner() ? 1 : 0;
        }
    }
    // There are 40 * 60 = 2400 partner questions. Without this check the test could pass by
    // comparing empty answers with empty answers.
    EXPECT_GT(answered, 1000);  // most questions have an answer
}

// The decision alone, from prepared senses. The protester stands at the origin, its target 10 m ahead
// at (0, 0, 10); its nearest partner "Mate" at (1, 0, 0). The chance test holds when the officer is
// farther from the target than 10 m (or absent).
TEST_F(ProtesterTest, DecisionFollowsSensesHealthAndItsMixedBounds) {
    build([](hl::Scene& s) {
        // Left without the "Finish" tag, since the loop below hands the target over itself.
        add_tagged(s, "Goal", "Untagged", {0, 0, 10});
        add_tagged(s, "Cop", "Player", {});
        add_protester(s, "P", {});
        add_protester(s, "Mate", {1, 0, 0});
    });
    // Beyond the 1000 m search range, so CloseEnemy finds nobody, whatever closeEnemy says.
    const hl::Vec3 kNoOfficer{5000, 0, 0};
    const hl::Vec3 kNearAhead{0, 0, 2.5f};    // 2.5 m away, 7.5 m from the target: no chance
    const hl::Vec3 kNearBehind{0, 0, -2.5f};  // 2.5 m away, 12.5 m from the target: a chance
    const hl::Vec3 kAtReachBehind{0, 0, -3};  // exactly distEnemy, behind
    const hl::Vec3 kFarAhead{0, 0, 5};        // 5 m away, no chance
    // 5 m from the protester and 15 m from the target, so the chance test holds.
    const hl::Vec3 kFarBehind{0, 0, -5};
    // The four flags go into onGroup, closePartner, closeEnemy and _onAvoid. `full` is the maximum
    // health: rows out of 20 place a bound more finely than 4 points allow.
    struct Case {
        const char* what;
        bool group, partner, enemy, avoid;
        int health, full;
        hl::Vec3 officer;
        int mate_health;
        State before, after;
        bool avoid_after;
    };
    // The bounds are mixed. Alone without senses, 7 of 20 retreats and 8 of 20 attacks. In a band
    // with an officer nearer than distEnemy, 10 of 20 keeps attacking and 11 of 20 evades, so the
    // healthier one steps aside. An officer at exactly 3 m counts as not close. Band rows leave
    // _onAvoid as it was, while an officer near a lone protester without a partner sets it.
    const Case cases[] = {
        // alone, no senses
        {"alone healthy", false, false, false, false, 4, 4, kNoOfficer, 4, State::Esperando, State::Asalto,
         false},
        {"alone at 2", false, false, false, false, 2, 4, kNoOfficer, 4, State::Esperando, State::Asalto,
         false},
        {"alone at 1", false, false, false, false, 1, 4, kNoOfficer, 4, State::Asalto, State::Retirada,
         false},
        {"alone 7 of 20", false, false, false, false, 7, 20, kNoOfficer, 4, State::Asalto, State::Retirada,
         false},
        {"alone 8 of 20", false, false, false, false, 8, 20, kNoOfficer, 4, State::Retirada, State::Asalto,
         false},
        // alone with a partner near: above half and a chance to attack
        {"partner, chance", false, true, false, false, 3, 4, kFarBehind, 4, State::Retirada, State::Asalto,
         false},
        {"partner, half", false, true, false, false, 2, 4, kFarBehind, 4, State::Asalto, State::Covertura,
         false},
        {"partner, no chance", false, true, false, false, 3, 4, kFarAhead, 4, State::Asalto, State::Covertura,
         false},
        {"partner and officer, weak", false, true, true, false, 1, 4, kNearAhead, 4, State::Asalto,
         State::Covertura, true},
        {"partner and officer", false, true, true, false, 2, 4, kNearAhead, 4, State::Asalto,
         State::Covertura, false},
        // alone with an officer near
        {"officer, weak", false, false, true, false, 1, 4, kNearAhead, 4, State::Asalto, State::Retirada,
         true},
        {"officer close", false, false, true, false, 4, 4, kNearAhead, 4, State::Asalto, State::Evitando,
         true},
        {"officer close, chance", false, false, true, false, 2, 4, kNearBehind, 4, State::Covertura,
         State::Asalto, true},
        {"officer at reach", false, false, true, false, 4, 4, kAtReachBehind, 4, State::Covertura,
         State::Covertura, true},
        {"officer gone", false, false, true, false, 4, 4, kNoOfficer, 4, State::Covertura, State::Covertura,
         true},
        // in a band, no officer near
        {"band at 1", true, false, false, false, 1, 4, kNoOfficer, 4, State::Asalto, State::Retirada, false},
        {"band, chance", true, false, false, false, 2, 4, kNoOfficer, 4, State::Retirada, State::Asalto,
         false},
        {"band, no chance", true, false, false, false, 2, 4, kFarAhead, 4, State::Asalto, State::Covertura,
         false},
        {"band, avoiding", true, false, false, true, 4, 4, kFarAhead, 4, State::Esperando, State::Esperando,
         true},
        // in a band with an officer near
        {"band, officer close", true, false, true, false, 3, 4, kNearAhead, 4, State::Asalto, State::Evitando,
         false},
        {"band, officer close, half", true, false, true, false, 2, 4, kNearAhead, 4, State::Asalto,
         State::Asalto, false},
        {"band, officer close, weak", true, false, true, false, 1, 4, kNearAhead, 4, State::Asalto,
         State::Retirada, false},
        {"band, officer close, 10 of 20", true, false, true, false, 10, 20, kNearAhead, 4, State::Asalto,
         State::Asalto, false},
        {"band, officer close, 11 of 20", true, false, true, false, 11, 20, kNearAhead, 4, State::Asalto,
         State::Evitando, false},
        {"band, officer at reach", true, false, true, false, 4, 4, kAtReachBehind, 4, State::Covertura,
         State::Covertura, false},
        {"band, officer at reach, weak", true, false, true, false, 1, 4, kAtReachBehind, 4, State::Covertura,
         State::Retirada, false},
        {"band, officer far, weak", true, false, true, false, 1, 4, kFarBehind, 4, State::Asalto,
         State::Retirada, false},
        {"band, officer far, chance", true, false, true, false, 2, 4, kFarBehind, 4, State::Retirada,
         State::Asalto, false},
        {"band, officer far, partner", true, true, true, false, 2, 4, kFarAhead, 4, State::Asalto,
         State::Covertura, false},
        {"band, officer far, partner down", true, true, true, false, 2, 4, kFarAhead, 0, State::Asalto,
         State::Asalto, false},
        {"band, officer far, partner, avoiding", true, true, true, true, 4, 4, kFarAhead, 4, State::Asalto,
         State::Asalto, true},
        {"band, officer far alone", true, false, true, false, 2, 4, kFarAhead, 4, State::Retirada,
         State::Asalto, false},
        {"band, officer gone", true, false, true, false, 2, 4, kNoOfficer, 4, State::Retirada, State::Asalto,
         false},
    };
    IAControll& p = ia("P");
    for (const Case& c : cases) {
        find("Cop")->set_position(c.officer);
        // The health of the partner matters in a band with a far officer and no chance: with
        // "Mate" at 4 the protester takes cover, with "Mate" at 0 it attacks.
        ia("Mate").actHealth = c.mate_health;
        // One protester serves the whole table, so the inputs are written again in each pass; a
        // flag such as _onAvoid would otherwise carry over from the row before.
        p.onGroup = c.group;
        p.closePartner = c.partner;
        p.closeEnemy = c.enemy;
        p._onAvoid = c.avoid;
        p.actHealth = c.health;
        p.maxHealth = c.full;
        p.estado = c.before;
        p._target = find("Goal");
        // No frame measures the distance here, so it is set to match the goal at (0, 0, 10). The
        // chance test compares it with the officer's distance to the target: 7.5 for kNearAhead
        // fails, 12.5 for kNearBehind holds.
        p.distanceToTarget = 10;
        p.EvaluarAccion();
        EXPECT_EQ(p.estado, c.after) << c.what;
        EXPECT_EQ(p._onAvoid, c.avoid_after) << c.what;
    }
}

TEST_F(ProtesterTest, AtTheGoalARiotProtesterLeavesOthersWaitUntilBadlyHurt) {
    struct Case {
        LevelType level;
        int health, full;
        bool removed;
        State after;
    };
    // The bound at the goal is lower than on the way: 7 of 20 still waits here, though a lone
    // protester retreats with it, and 6 of 20 leaves. In the Riot row the protester is removed, so
    // its `after` is not checked.
    const Case cases[] = {
        {LevelType::Riot, 4, 4, true, State::Esperando},
        {LevelType::Race, 2, 4, false, State::Esperando},
        {LevelType::Race, 1, 4, false, State::Retirada},
        {LevelType::Mision, 7, 20, false, State::Esperando},
        {LevelType::Mision, 6, 20, false, State::Retirada},
    };
    for (const Case& c : cases) {
        build([](hl::Scene& s) {
            add_tagged(s, "Goal", "Finish", {0, 0, 10});
            add_protester(s, "P", {});
        });
        gc().tipoScoreNivel = c.level;
        // One ordinary frame comes first, so the protester has gone through its normal setup
        // before the arrival is faked.
        frames(1);
        IAControll& p = ia("P");
        // Set by hand, with the goal still 10 m away, so that the result depends on the flag and
        // not on a contact.
        p.goal = true;
        p.maxHealth = c.full;
        p.actHealth = c.health;
        frames(1);
        // Looked up again by name, because p may refer to a removed protester; p is read below
        // only if the object is still there.
        hl::GameObject* still = scene().find("P");
        EXPECT_EQ(still == nullptr, c.removed) << "health " << c.health;
        if (still) {
            EXPECT_EQ(p.estado, c.after) << "health " << c.health << " of " << c.full;
        }
    }
}

// With no object tagged "Finish" the stay point becomes the target, so the decision still has a
// distance to work with: from z 2 to z 8 is 6 m.
TEST_F(ProtesterTest, StayPointStandsInForAMissingGoal) {
    build([](hl::Scene& s) {
        add_tagged(s, "Plaza", "Stay", {0, 0, 8});
        add_protester(s, "P", {0, 0, 2});
    });
    frames(2);
    IAControll& p = ia("P");
    // Asserted because the next line reads the name through the reference.
    ASSERT_TRUE(p._target);
    EXPECT_EQ(p._target->name(), "Plaza");
    EXPECT_FLOAT_EQ(p.distanceToTarget, 6);
    EXPECT_FLOAT_EQ(p.distanceToStay, 6);
    EXPECT_EQ(p.estado, State::Asalto);
    EXPECT_FALSE(p.agent->has_destination()) << "the assault walks to goal points only";
}

TEST_F(ProtesterTest, AssaultAndRetreatWalkToTheirPointsOnTheGround) {
    build([](hl::Scene& s) {
        add_tagged(s, "Goal", "Finish", {50, 3, 60});
        add_tagged(s, "Out", "Exit", {-40, 2, 70});
        add_protester(s, "P", {0, 0, 0});
    });
    IAControll& p = ia("P");
    frames(1);
    EXPECT_EQ(p.estado, State::Asalto);
    // The goal lies at height 3, but the order keeps the protester's own height of 0; the exit at
    // height 2 is treated in the same way.
    expect_vec(p.agent->destination(), {50, 0, 60}, "assault");
    // Health 1 of 4 makes the decision choose the retreat.
    p.actHealth = 1;
    frames(1);  // the decision retreats; the next frame walks
    frames(1);
    EXPECT_EQ(p.estado, State::Retirada);
    expect_vec(p.agent->destination(), {-40, 0, 70}, "retreat");

    // Without an exit point the retreat resumes the agent and keeps its destination.
    find("Out")->set_active(false);
    p.exit.clear();
    // The exit already chosen is cleared along with the list, or the retreat could go on using it.
    p._exit.reset();
    // Stopped by hand, so that the check below shows the retreat itself setting the agent going
    // again.
    p.agent->isStopped = true;
    frames(1);
    EXPECT_FALSE(p.agent->isStopped);
    expect_vec(p.agent->destination(), {-40, 0, 70}, "retreat with no exit");
}

TEST_F(ProtesterTest, MovementOrdersAreWorldPointsNearTheProtester) {
    build([](hl::Scene& s) {
        add_protester(s, "P", {});
        add_protester(s, "A", {});
        add_protester(s, "B", {});
        add_tagged(s, "Cop", "Player", {});
    });
    IAControll& p = ia("P");
    hl::GameObject* self = find("P");
    hl::GameObject* a = find("A");
    hl::GameObject* b = find("B");
    hl::GameObject* cop = find("Cop");
    auto place = [](hl::GameObject* o, hl::Vec3 v) { o->set_position(v); };

    struct Meeting {
        hl::Vec3 own, first, second;
        std::vector<hl::GameObject*> band;
        hl::Vec3 point;
    };
    // The point is the mean of the protester and its band: (6 + 0 + 3) / 3 = 3. The second row
    // moves everybody by 100 and expects 103, which proves a world position and not an offset.
    // Counting the repeated member twice would give (6 + 0 + 0 + 3) / 4 = 2.25.
    const Meeting meetings[] = {
        {{6, 0, 0}, {0, 0, 0}, {3, 0, 0}, {a, b}, {3, 0, 0}},
        {{106, 0, 0}, {100, 0, 0}, {103, 0, 0}, {a, b}, {103, 0, 0}},
        {{6, 0, 0}, {0, 0, 0}, {3, 0, 0}, {a, a, b}, {3, 0, 0}},  // a member listed twice counts once
        {{6, 0, 0}, {0, 0, 0}, {3, 0, 0}, {a}, {3, 0, 0}},
        {{6, 0, 0}, {0, 0, 0}, {3, 0, 0}, {}, {6, 0, 0}},  // no member: it holds
    };
    for (const Meeting& m : meetings) {
        place(self, m.own);
        place(a, m.first);
        place(b, m.second);
        p.band.clear();
        for (hl::GameObject* o : m.band) p.band.push_back(o);
        p.MovimientoGrupo();
        expect_vec(p.agent->destination(), m.point, "meeting point");
    }

    struct Step {
        hl::Vec3 own, other, destination;
    };
    // The officer and "B" are put out of the 1000 m range, so "A" is the nearest partner in the
    // steps that follow.
    place(cop, {5000, 0, 0});
    place(b, {5000, 0, 0});
    // The order covers a third of the way, the gap divided by distPartner: from (0, 0, 0) towards
    // (9, 0, 3) it is (3, 0, 1), and from x 100 it is 103.
    for (Step s : {Step{{0, 0, 0}, {9, 0, 3}, {3, 0, 1}}, Step{{100, 0, 0}, {109, 0, 3}, {103, 0, 1}}}) {
        place(self, s.own);
        place(a, s.other);
        p.MoveCloserPartner();
        expect_vec(p.agent->destination(), s.destination, "closer to the partner");
    }
    // With the officer 1 m away the order lies 2 m in the opposite direction: from 2 with the
    // officer at 3 it is 0, and from 100 with the officer at 99 it is 102.
    for (Step s : {Step{{2, 0, 0}, {3, 0, 0}, {0, 0, 0}}, Step{{100, 0, 0}, {99, 0, 0}, {102, 0, 0}}}) {
        place(self, s.own);
        place(cop, s.other);
        p.AvoidEnemy();
        expect_vec(p.agent->destination(), s.destination, "away from the officer");
    }

    // Nobody to close on or to flee from, or a divisor of 0: the destination stays as it was.
    p.agent->set_destination({7, 0, 7});
    // The protester still stands at (100, 0, 0), so the officer is about 1005 m away and out of
    // range.
    place(cop, {0, 0, 1000});
    p.AvoidEnemy();
    // "A" is still within range at (109, 0, 3), so the divisor of 0 is the one reason for giving
    // no order.
    p.distPartner = 0;
    p.MoveCloserPartner();
    place(a, {0, 0, 1000});
    // The divisor is valid again, so this time the missing partner alone has to keep the
    // destination.
    p.distPartner = 3;
    p.MoveCloserPartner();
    expect_vec(p.agent->destination(), {7, 0, 7}, "kept");
}

}  // namespace
}  // namespace protesters_test
