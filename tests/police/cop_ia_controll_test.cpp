// The police officer's own rules: speed, colour display, decision, movement orders, nearest living
// protester, meeting point and strike.
#include <cmath>
#include <random>
#include <string>

#include "tests/police/police_fixture.h"

namespace police_test {
namespace {

using hl::Vec3;
using State = CopIAControll::CopState;

// Compares the agent's speed after one frame with 1.776 times the officer's factor: 2.5 must give
// 4.44 and 0.5 must give 0.888, whatever the state. The last row runs at time scale 0, so the
// speed has to be set even while game time stands still.
TEST_F(PoliceTest, SpeedIsTheFullHealthFormulaInEveryStateAndWhilePaused) {
    struct Case {
        float speed;
        State state;
        float time_scale;
    };
    const Case cases[] = {{1, State::Inicio, 1},
                          {2.5f, State::Reagrupar, 1},
                          {1, State::Contener, 1},
                          {0.5f, State::Atacar, 1},
                          {2, State::Inicio, 0}};
    for (const Case& c : cases) {
        load([](hl::Scene& s) {
            make_ground(s);
            make_officer(s, "Policia1", {0, 1, 0}, {.nav_agent = true});
        });
        cop().speed = c.speed;
        // The tests read the state through state() and write it through the reflected field
        // "estado", which takes the enum as an engine value.
        cop().type_info()->field("estado")->set(&cop(), hl::ValueTraits<State>::to(c.state));
        engine.core->time().set_scale(c.time_scale);
        step();
        EXPECT_NEAR(cop().agent->speed, 1.776f * c.speed, 1e-5f) << c.speed;
        EXPECT_EQ(cop().health(), 4);
        // Normal time comes back before the next pass, because one engine serves the whole loop of
        // scenes.
        engine.core->time().set_scale(1);
    }
}

TEST_F(PoliceTest, ColourShowsSightAndReachEveryFrameWhateverAHandlerSet) {
    struct Case {
        bool vision, action;
        hl::Color shown;
    };
    // Sight is decided before reach: with _vision false the officer is blue even when _action is
    // true, and red needs both.
    const Case cases[] = {{false, false, hl::Color::blue()},
                          {false, true, hl::Color::blue()},
                          {true, false, hl::Color::yellow()},
                          {true, true, hl::Color::red()}};
    load([](hl::Scene& s) { make_officer(s, "Policia1", {0, 0, 0}); });
    for (const Case& c : cases) {
        cop()._vision = c.vision;
        cop()._action = c.action;
        // No row expects magenta, so a frame that leaves the colour alone fails, even in the
        // second row, where the frame before showed blue too.
        obj("Policia1").get_component<hl::MeshRenderer>()->color = hl::Color::magenta();
        step();
        EXPECT_EQ(colour(), c.shown) << c.vision << c.action;
    }
}

// The decision alone, with the officer `dh` from home along z and a living protester `enemy` metres
// beyond it along x.
TEST_F(PoliceTest, DecisionTableWithItsBounds) {
    // Rows that expect a change start in a different state, and rows that expect none start in a
    // state other than Contener, so a wrong move to Contener would show.
    struct Case {
        const char* name;
        bool closeEnemy, closePartner;
        float dh, enemy;
        int near;
        State before, after;
    };
    const float none = -1;  // no protester at all
    // Both distances from home are inclusive: 2.0 still regroups and 2.01 goes home, 1.0 still
    // contains and 1.01 leaves the state alone. The distance to the protester is exclusive, since
    // 2.9 contains and 3 does not. The count has to be positive, and without closeEnemy the
    // officer goes home even with closePartner set.
    const Case cases[] = {
        {"nothing near: home", false, true, 0, 1, 1, State::Contener, State::Inicio},
        {"partner, 2.0 from home: regroup", true, true, 2.0f, 1, 1, State::Inicio, State::Reagrupar},
        {"partner, past 2.0: home", true, true, 2.01f, 1, 1, State::Reagrupar, State::Inicio},
        {"alone, 1.0 from home: contain", true, false, 1.0f, 2.9f, 1, State::Inicio, State::Contener},
        {"alone, past 1.0: unchanged", true, false, 1.01f, 2.9f, 1, State::Reagrupar, State::Reagrupar},
        {"alone, protester exactly distEnemy away: unchanged", true, false, 0, 3, 1, State::Inicio,
         State::Inicio},
        {"alone, count 0: unchanged", true, false, 0, 1, 0, State::Reagrupar, State::Reagrupar},
        {"alone, count negative: unchanged", true, false, 0, 1, -2, State::Inicio, State::Inicio},
        {"alone, no living protester: unchanged", true, false, 0, none, 1, State::Reagrupar,
         State::Reagrupar},
    };
    for (const Case& c : cases) {
        load([&](hl::Scene& s) {
            make_officer(s, "Policia1", {0, 0, 0});
            // Sharing z with the officer's later position makes the gap equal `enemy`: for dh 1.0
            // and enemy 2.9 the protester is at (2.9, 0, 1) and the officer at (0, 0, 1).
            if (c.enemy != none) make_protester(s, "P", {c.enemy, 0, c.dh});
        });
        // Moved after load, because the start notice has by then taken the origin as home; the
        // distance to home is now dh.
        obj("Policia1").set_position({0, 0, c.dh});
        auto& k = cop();
        k.closeEnemy = c.closeEnemy;
        k.closePartner = c.closePartner;
        k.numEnemyNear = c.near;
        k.type_info()->field("estado")->set(&k, hl::ValueTraits<State>::to(c.before));
        // Called directly, without a frame, so physics cannot overwrite the senses set above and
        // no movement order takes part.
        k.EvaluarAccion();
        EXPECT_EQ(k.state(), c.after) << c.name;
    }
}

TEST_F(PoliceTest, ContainingAtHomeGoesForTheProtesterOrFallsBackHome) {
    struct Case {
        float distanceToTarget;
        State after;
        bool to_protester;
    };
    for (const Case& c : {Case{0, State::Contener, true}, Case{10, State::Inicio, false}}) {
        load([](hl::Scene& s) {
            make_ground(s);
            make_officer(s, "Policia1", {0, 1, 0}, {.nav_agent = true});
            make_protester(s, "P", {2.5f, 0, 0});  // in sight, out of reach, nearer than distEnemy
        });
        // The two cases differ in this value alone, so their results can differ only if the frame
        // uses it before measuring the distance afresh. At 10 the officer falls back to Inicio
        // although it stands at home.
        cop().distanceToTarget = c.distanceToTarget;
        step();
        EXPECT_TRUE(cop().closeEnemy);
        EXPECT_EQ(cop().numEnemyNear, 1);
        EXPECT_EQ(cop().state(), c.after) << c.distanceToTarget;
        const Vec3 d = cop().agent->destination();
        EXPECT_NEAR(d.x, c.to_protester ? 2.5f : 0, 1e-3f) << c.distanceToTarget;
    }
}

TEST_F(PoliceTest, RegroupingGivesTheMeetingPointOnlyWithinOneOfHome) {
    struct Case {
        float dh;
        bool new_destination;
    };
    // Both distances are within the 2.0 that keeps the officer regrouping, but the meeting point
    // is ordered at 1.0 and not at 1.5.
    for (const Case& c : {Case{1.5f, false}, Case{1.0f, true}}) {
        load([](hl::Scene& s) {
            make_ground(s);
            make_officer(s, "Policia1", {0, 1, 0}, {.nav_agent = true});
            make_officer(s, "Policia2", {0, 1, 8}, {.nav_agent = true});
        });
        hl::GameObject& o = obj("Policia1");
        o.set_position({0, 1, c.dh});
        auto& k = cop();
        k.closeEnemy = k.closePartner = true;
        k.type_info()->field("estado")->set(&k, hl::ValueTraits<State>::to(State::Reagrupar));
        // A destination well away from the meeting point, which lies at z (1 + 8) / 2 = 4.5 in the
        // second case, tells a kept order from a new one.
        k.agent->set_destination({-6, 0, -6});
        // Taken before the frame, because walking changes the officer's position and with it the
        // centroid.
        const Vec3 meeting = MeetingPoint(k);
        step();
        EXPECT_EQ(k.state(), State::Reagrupar) << c.dh;
        const Vec3 d = k.agent->destination();
        const Vec3 expected = c.new_destination ? meeting : Vec3{-6, 0, -6};
        EXPECT_NEAR(d.x, expected.x, 0.05f) << c.dh;
        EXPECT_NEAR(d.z, expected.z, 0.05f) << c.dh;
    }
}

TEST_F(PoliceTest, WithNothingNearAnOfficerWalksHomeAndStays) {
    load([](hl::Scene& s) {
        make_ground(s);
        make_officer(s, "Policia1", {3, 1, -2}, {.nav_agent = true});
    });
    // Home stays at (3, 1, -2), about 9.9 m away, and the 400 frames give the officer 8 seconds to
    // walk there.
    obj("Policia1").set_position({-4, 1, 5});
    step(400);
    const Vec3 p = obj("Policia1").position();
    EXPECT_NEAR(p.x, 3, 0.2f);
    EXPECT_NEAR(p.z, -2, 0.2f);
    EXPECT_EQ(cop().state(), State::Inicio);
    step(100);
    EXPECT_LT(hl::distance(obj("Policia1").position(), p), 0.05f);
    // Staying comes from having arrived, not from a stopped agent.
    EXPECT_FALSE(cop().agent->isStopped);
}

TEST_F(PoliceTest, CloseEnemyPicksTheNearestLivingProtesterWithAnotherName) {
    struct Placed {
        const char* name;
        float x;
        int health;
    };
    struct Case {
        const char* name;
        std::vector<Placed> protesters;
        const char* found;  // "" for none
    };
    // Health 1 counts as living, 0 and below do not, and the limit of 1000 is exclusive. The tie
    // row relies on protesters being created in the listed order.
    const Case cases[] = {
        {"nearest dead one skipped", {{"A", 1, 0}, {"B", 2, 1}, {"C", 3, 4}}, "B"},
        {"one named like the officer skipped", {{"Policia1", 1, 4}, {"B", 2, 4}}, "B"},
        {"tie: the first in scene order", {{"A", 2, 4}, {"B", -2, 4}}, "A"},
        {"only the dead", {{"A", 1, 0}, {"B", 2, -3}}, ""},
        {"none nearer than 1000", {{"A", 1000, 4}}, ""},
        {"just inside 1000", {{"A", 999, 4}}, "A"},
    };
    for (const Case& c : cases) {
        load([&](hl::Scene& s) {
            make_officer(s, "Policia1", {0, 0, 0});
            for (const Placed& p : c.protesters) make_protester(s, p.name, {p.x, 0, 0}, {.health = p.health});
        });
        hl::ObjectRef found = cop().CloseEnemy();
        EXPECT_EQ(found ? found->name() : std::string(), c.found) << c.name;
    }
}

// The rule as one scan over every protester in scene order.
hl::GameObject* nearest_living_by_scan(hl::Scene& s, const hl::GameObject& officer) {
    // Starting at 1000 with a strict comparison gives two rules at once: nothing at 1000 or beyond
    // is taken, and the first of equals stays.
    float best = 1000;
    hl::GameObject* nearest = nullptr;
    for (hl::GameObject* o : s.find_all_with_tag("Enemy")) {
        const float d = hl::distance(o->position(), officer.position());
        auto* ia = o->get_component<IAControll>();
        if (o->name() != officer.name() && d < best && ia && ia->actHealth >= 1) {
            best = d;
            nearest = o;
        }
    }
    return nearest;
}

TEST_F(PoliceTest, CloseEnemyGivesTheScansAnswerAsTheCrowdMovesDiesAndThins) {
    std::mt19937 rng(7);
    // Coordinates fall on 17 grid values from -range to range, which makes equal distances common.
    // With range 900 a corner is about 1273 m from the origin, so the limit of 1000 comes into
    // play.
    auto coord = [&](float range) { return std::uniform_int_distribution<int>(-8, 8)(rng) * range / 8; };
    for (float range : {3.0f, 40.0f, 900.0f}) {
        load([&](hl::Scene& s) {
            make_officer(s, "Policia1", {0, 0, 0});
            // Protesters 0, 17, 34 and 51 bear the officer's name. The officer is created before
            // them, since looking up "Policia1" must still give the officer.
            for (int i = 0; i < 60; ++i)
                make_protester(s, i % 17 == 0 ? "Policia1" : "P" + std::to_string(i),
                               {coord(range), 0, coord(range)}, {.health = i % 5 == 0 ? 0 : 4});
        });
        // Listed once up front, so a protester switched off in one round can still be picked and
        // switched on again later.
        auto protesters = scene().find_all_with_tag("Enemy");
        for (int round = 0; round < 40; ++round) {
            hl::GameObject* p =
                protesters[std::uniform_int_distribution<size_t>(0, protesters.size() - 1)(rng)];
            switch (round % 4) {
                case 0:
                    p->set_position({coord(range), 0, coord(range)});
                    break;
                case 1:
                    p->get_component<IAControll>()->actHealth = 0;
                    break;
                case 2:
                    p->set_active(!p->active_self());
                    break;
                case 3:
                    obj("Policia1").set_position({coord(range) / 2, 0, coord(range) / 2});
                    break;
            }
            // No frame runs between the change and the question, so CloseEnemy has to take in
            // moves, deaths and switches at once.
            EXPECT_EQ(cop().CloseEnemy().get(), nearest_living_by_scan(scene(), obj("Policia1")))
                << "range " << range << ", round " << round;
        }
    }
}

TEST_F(PoliceTest, MeetingPointIsTheCentroidOfTheOfficerAndItsBand) {
    struct Case {
        const char* name;
        std::vector<const char*> band;  // object names; "gone" is removed before the point is taken
        Vec3 expected;
    };
    // The officer stands at x 4 and counts once whether or not its band lists it: (4 + 1 + 2) / 3
    // = 7/3 and (4 + 2) / 2 = 3. Without the removed member (4 + 1) / 2 = 2.5 remains.
    const Case cases[] = {
        {"itself, the player and a partner", {"Policia1", "Player", "Policia2"}, {7.0f / 3, 0, 0}},
        {"one member", {"Policia2"}, {3, 0, 0}},
        {"none", {}, {4, 0, 0}},
        {"a member listed twice", {"Policia2", "Player", "Policia2"}, {7.0f / 3, 0, 0}},
        {"a removed member", {"Player", "gone"}, {2.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        load([](hl::Scene& s) {
            make_officer(s, "Policia1", {4, 0, 0});
            make_officer(s, "Policia2", {2, 0, 0});
            s.create_object("Player")->set_position({1, 0, 0});
            s.create_object("gone")->set_position({100, 0, 0});
        });
        auto& k = cop();
        k.band.clear();
        // The reference to "gone" is stored before the removal, which leaves a stale entry in the
        // band.
        for (const char* n : c.band) k.band.push_back(obj(n).ref());
        scene().remove_now(&obj("gone"));
        const Vec3 m = MeetingPoint(k);
        EXPECT_NEAR(m.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(m.y, c.expected.y, 1e-5f) << c.name;
        EXPECT_NEAR(m.z, c.expected.z, 1e-5f) << c.name;
    }
}

TEST_F(PoliceTest, StartTakesHomeAndTheBandOfEveryPlayerTaggedObject) {
    load([](hl::Scene& s) {
        s.create_object("Player")->set_tag("Player");
        make_officer(s, "Policia1", {4, 0, 1});
        make_officer(s, "Policia2", {2, 0, 0});
    });
    auto& k = cop();
    EXPECT_EQ(k.target, (Vec3{4, 0, 1}));
    // The officer belongs to its own band, and an object tagged "Player" without a CopIAControll
    // joins too. The size is asserted because the lines below index the band.
    ASSERT_EQ(k.band.size(), 3u);
    EXPECT_EQ(k.band[0]->name(), "Player");
    EXPECT_EQ(k.band[1]->name(), "Policia1");
    EXPECT_EQ(k.band[2]->name(), "Policia2");
    EXPECT_EQ(k._band.size(), 3u);
    EXPECT_EQ(k.state(), State::Inicio);
    EXPECT_EQ(k.health(), k.full_health());
}

TEST_F(PoliceTest, StrikePushesHurtsAndSetsTheProtestersEffectsGoing) {
    load([](hl::Scene& s) {
        make_officer(s, "Policia1", {0, 0, 0});
        make_protester(s, "P", {1, 0, 0}, {.dynamic = true, .health = 2});
    });
    auto& k = cop();
    hl::GameObject& p = obj("P");
    auto* effect = p.get_component_in_children<hl::ParticleSystem>();
    k._action = true;
    Ataque1(k, p.ref());
    EXPECT_EQ(protester("P").actHealth, 1);
    EXPECT_TRUE(p.get_component<hl::AudioSource>()->isPlaying());
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_FALSE(effect->loop);
    EXPECT_FALSE(k._action);
    EXPECT_EQ(obj("Policia1").get_component_in_children<hl::Animator>()->CurrentState(), "Golpe");
    // Force (80, 0, 0) over one step on 2 kg: a velocity change of 80 * 0.02 / 2.
    step();
    const Vec3 v = p.get_component<hl::Body>()->velocity();
    EXPECT_NEAR(v.x, 0.8f, 1e-4f);
    EXPECT_NEAR(v.y, 0, 1e-4f);
    EXPECT_NEAR(v.z, 0, 1e-4f);

    // Stopped first, so that the effect playing afterwards can only come from the second strike.
    effect->Stop();
    Ataque1(k, p.ref());  // to 0: the effect loops
    EXPECT_EQ(protester("P").actHealth, 0);
    EXPECT_TRUE(effect->loop);
    EXPECT_TRUE(effect->isPlaying());
    // The strikes after the first go ahead with _action already false, so Ataque1 depends neither
    // on that flag nor on the target's health.
    Ataque1(k, p.ref());  // a dead protester is struck again
    EXPECT_EQ(protester("P").actHealth, -1);
}

TEST_F(PoliceTest, StrikeOnNoProtesterDoesNothing) {
    struct Case {
        const char* name;
        std::function<hl::ObjectRef(hl::Scene&)> target;
    };
    const Case cases[] = {
        {"unset", [](hl::Scene&) { return hl::ObjectRef(); }},
        {"removed",
         [](hl::Scene& s) {
             hl::ObjectRef p = s.find("P")->ref();
             s.remove_now(p.get());
             return p;
         }},
        {"no protester component", [](hl::Scene& s) { return s.find("Post")->ref(); }},
    };
    for (const Case& c : cases) {
        load([](hl::Scene& s) {
            make_officer(s, "Policia1", {0, 0, 0});
            make_protester(s, "P", {1, 0, 0});
            s.create_object("Post")->set_tag("Enemy");
        });
        hl::ObjectRef target = c.target(scene());
        cop()._action = true;
        Ataque1(cop(), target);
        // A strike that lands clears _action and plays "Golpe"; here both stay untouched, so the
        // call has to give up before it changes the officer.
        EXPECT_TRUE(cop()._action) << c.name;
        EXPECT_NE(obj("Policia1").get_component_in_children<hl::Animator>()->CurrentState(), "Golpe")
            << c.name;
    }
}

}  // namespace
}  // namespace police_test
