/*
 * Checks the engine core through its public calls, from finds, removal and callbacks to physics
 * steps, transforms and proximity queries, with the random generator and pointer input tested on
 * their own. The core tests build a scene with the fixture's load, run frames of a chosen length,
 * and compare the scene's answers with literal values or with a plain scan. Probe components write
 * their callbacks to one shared journal, which tests clear just before the action whose events
 * they want to see.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/proximity.h"
#include "engine_api/random.h"
#include "engine_api/scene.h"
#include "tests/support/probe.h"
#include "tests/support/test_engine.h"

using hl::GameObject;
using hl::Scene;
using hl::test::TestEngine;

namespace {

// gtest builds a new CoreTest, and with it a new engine, for each test. The journal lives outside
// the fixture, so it has to be emptied separately.
struct CoreTest : ::testing::Test {
    TestEngine engine;
    void SetUp() override { probe_journal().clear(); }
    // Loaded components wake only after the callback returns, so an object can still be
    // deactivated or given values inside it before any of its callbacks run.
    void load(const std::function<void(Scene&)>& fill) { engine.core->load_scene_with("Test", fill); }
};

// Keeps the order of the list. The pointers are dereferenced unchecked, so none may be null.
std::vector<std::string> names(const std::vector<GameObject*>& objects) {
    std::vector<std::string> out;
    for (auto* o : objects) out.push_back(o->name());
    return out;
}

}  // namespace

// Scene order is depth first, parent before children: A, A1, B, then Late, which joins the tag
// list as soon as it is tagged. Hidden has the tag and a Probe too but is left out, which leaves
// four names and two probes.
TEST_F(CoreTest, FindsReturnActiveObjectsInSceneOrder) {
    load([](Scene& s) {
        auto* a = s.create_object("A");
        a->set_tag("T");
        auto* a1 = s.create_object("A1", a);
        a1->set_tag("T");
        a1->add_component<Probe>();
        auto* hidden = s.create_object("Hidden", a);
        hidden->set_tag("T");
        hidden->set_active(false);
        hidden->add_component<Probe>();
        auto* b = s.create_object("B");
        b->set_tag("T");
        b->add_component<Probe>();
    });
    Scene& s = engine.scene();
    auto* late = s.create_object("Late");
    late->set_tag("T");

    EXPECT_EQ(names(s.find_all_with_tag("T")), (std::vector<std::string>{"A", "A1", "B", "Late"}));
    EXPECT_EQ(s.find_with_tag("T")->name(), "A");
    EXPECT_EQ(s.find("Hidden"), nullptr);
    EXPECT_EQ(s.find_components<Probe>().size(), 2u);
    EXPECT_EQ(s.find_component<Probe>()->object().name(), "A1");
    // Direct children are found by name whatever their activity.
    ASSERT_NE(s.find("A")->find_child("Hidden"), nullptr);
    EXPECT_FALSE(s.find("A")->find_child("Hidden")->active_in_scene());
    // An inactive parent hides its children from finds.
    s.find("A")->set_active(false);
    EXPECT_EQ(s.find("A1"), nullptr);
    EXPECT_EQ(names(s.find_all_with_tag("T")), (std::vector<std::string>{"B", "Late"}));
}

// Both kinds of handle turn empty once the target is really gone. The raw pointer does not, so it
// must not be used after the frame below.
TEST_F(CoreTest, HandlesReadUnsetAfterRemoval) {
    load([](Scene& s) { s.create_object("A")->add_component<Probe>(); });
    GameObject* a = engine.scene().find("A");
    hl::ObjectRef object = a;
    hl::Ref<Probe> probe = a->get_component<Probe>();
    engine.scene().remove(a);
    EXPECT_TRUE(object) << "removal waits for the end of the frame";
    engine.frames(1);
    EXPECT_FALSE(object);
    EXPECT_FALSE(probe);
    EXPECT_EQ(probe.get(), nullptr);
    // A new object in the freed slot is not reached through the old handle.
    engine.scene().create_object("B");
    EXPECT_FALSE(object);
}

// Three removals with different moments: remove acts at the end of the frame, remove_after once
// the given game time has passed, remove_now before it returns.
TEST_F(CoreTest, RemovalTimings) {
    load([](Scene& s) {
        s.create_object("EndOfFrame");
        s.create_object("Delayed");
        s.create_object("AtOnce")->add_component<Probe>();
    });
    Scene& s = engine.scene();
    s.remove(s.find("EndOfFrame"));
    s.remove_after(s.find("Delayed"), 0.5f);
    // Drops the entries made by loading, so that the comparison below sees just what remove_now
    // causes.
    probe_journal().clear();
    s.remove_now(s.find("AtOnce"));
    EXPECT_EQ(s.find("AtOnce"), nullptr);
    EXPECT_EQ(probe_journal(), (std::vector<std::string>{"AtOnce:disable", "AtOnce:remove"}));

    // This frame already counts towards the delay: 0.1 s here and 0.3 s below stay short of 0.5 s.
    // The paused frames add nothing, and the last frame completes the 0.5 s.
    engine.frames(1, 0.1f);
    EXPECT_EQ(s.find("EndOfFrame"), nullptr);
    engine.frames(3, 0.1f);  // 0.4 s
    EXPECT_NE(s.find("Delayed"), nullptr);
    // Paused time does not count towards the delay.
    engine.core->time().set_scale(0);
    engine.frames(5, 0.1f);
    EXPECT_NE(s.find("Delayed"), nullptr);
    engine.core->time().set_scale(1);
    engine.frames(1, 0.1f);
    EXPECT_EQ(s.find("Delayed"), nullptr);
}

// Loading wakes and enables object by object, and starts follow in a second pass, after the other
// loaded objects have woken. Off is silent because it is already inactive when waking begins.
TEST_F(CoreTest, WakeStartUpdateOrderForLoadedSceneAndCreatedObject) {
    load([](Scene& s) {
        s.create_object("A")->add_component<Probe>();
        s.create_object("B")->add_component<Probe>();
        auto* off = s.create_object("Off");
        off->add_component<Probe>();
        off->set_active(false);
    });
    EXPECT_EQ(probe_journal(),
              (std::vector<std::string>{"A:wake", "A:enable", "B:wake", "B:enable", "A:start", "B:start"}));
    probe_journal().clear();
    engine.frames(1);
    EXPECT_EQ(probe_journal(), (std::vector<std::string>{"A:update", "B:update"}));

    // Created mid-frame: woken at once, started at the next frame's update phase.
    probe_journal().clear();
    engine.scene().create_object("C")->add_component<Probe>();
    EXPECT_EQ(probe_journal(), (std::vector<std::string>{"C:wake", "C:enable"}));
    probe_journal().clear();
    engine.frames(1);
    // C starts before A updates although it comes last in scene order: pending starts run ahead of
    // the whole round of updates, and C gets its first update in the same frame.
    EXPECT_EQ(probe_journal(), (std::vector<std::string>{"C:start", "A:update", "B:update", "C:update"}));

    // An inactive object wakes when it first becomes active.
    probe_journal().clear();
    engine.scene().find_any("Off")->set_active(true);
    EXPECT_EQ(probe_journal(), (std::vector<std::string>{"Off:wake", "Off:enable"}));
}

namespace {
class Ticker : public hl::Component {
public:
    std::vector<std::string> seen;
    // The two waits split the body into three legs, each logging the frame it ran in. It uses the
    // component's members after each wait, so it must not resume once the component is gone.
    hl::Routine frames_then_seconds() {
        seen.push_back("begin@" + std::to_string(engine().time().frame()));
        co_await hl::next_frame();
        seen.push_back("frame@" + std::to_string(engine().time().frame()));
        co_await hl::wait_seconds(0.5f);
        seen.push_back("seconds@" + std::to_string(engine().time().frame()));
    }
};
HL_REGISTER_COMPONENT(Ticker) {}
}  // namespace

// Frames are counted even at time scale 0: 1 + 10 paused + 4 + 1 makes the 16 in the last entry,
// while only the final five count towards the 0.5 s wait.
TEST_F(CoreTest, RoutinesResumeNextFrameAndAfterScaledSeconds) {
    load([](Scene& s) { s.create_object("A")->add_component<Ticker>(); });
    auto* t = engine.scene().find("A")->get_component<Ticker>();
    // start_routine runs the body up to its first wait before it returns, hence an entry for frame
    // 0 with no frame run.
    t->start_routine(t->frames_then_seconds());
    EXPECT_EQ(t->seen, (std::vector<std::string>{"begin@0"}));
    engine.frames(1, 0.1f);  // frame 1
    EXPECT_EQ(t->seen.back(), "frame@1");
    engine.core->time().set_scale(0);
    engine.frames(10, 0.1f);
    EXPECT_EQ(t->seen.size(), 2u) << "scaled waits stand still at time scale 0";
    engine.core->time().set_scale(1);
    engine.frames(4, 0.1f);  // 0.4 s of game time
    EXPECT_EQ(t->seen.size(), 2u);
    engine.frames(1, 0.1f);
    EXPECT_EQ(t->seen.back(), "seconds@16");
    EXPECT_EQ(engine.core->routine_count(), 0u);
}

TEST_F(CoreTest, RoutinesEndWithTheirOwner) {
    load([](Scene& s) {
        s.create_object("Removed")->add_component<Ticker>();
        s.create_object("Hidden")->add_component<Ticker>();
    });
    for (const char* name : {"Removed", "Hidden"}) {
        auto* t = engine.scene().find(name)->get_component<Ticker>();
        t->start_routine(t->frames_then_seconds());
    }
    auto* hidden = engine.scene().find("Hidden");
    engine.scene().remove(engine.scene().find("Removed"));
    hidden->set_active(false);
    hidden->set_active(true);  // reactivating does not revive the routine
    // Three frames are enough for a live routine to pass next_frame and log a second entry. The
    // removed component can no longer be asked, so the routine count covers it.
    engine.frames(3);
    EXPECT_EQ(hidden->get_component<Ticker>()->seen, (std::vector<std::string>{"begin@0"}));
    EXPECT_EQ(engine.core->routine_count(), 0u);
}

// Physics advances in steps of 0.02 s of scaled time and carries the rest to the next frame. A
// 0.05 s frame is worth 2.5 steps, so the test checks the sum over the frames. A 1 s frame, cut to
// 1/3 s, is worth 16.67 steps: three of them give 50 with the carry, but would give 48 without it.
TEST_F(CoreTest, PhysicsStepsPerFrame) {
    struct Case {
        float dt, scale;
        int frames;
        int total_steps;
    };
    const Case cases[] = {
        {0.02f, 1, 10, 10},      // one step a frame
        {1.0f / 60, 1, 60, 50},  // 50 steps a second
        {0.05f, 1, 4, 10},       // two or three steps a frame
        {0.02f, 0.5f, 10, 5},    // half speed
        {0.02f, 0, 10, 0},       // paused
        {1.0f, 1, 3, 50},        // long frames count as 1/3 s
    };
    for (const Case& c : cases) {
        load([](Scene&) {});
        engine.core->time().set_scale(c.scale);
        int total = 0;
        for (int i = 0; i < c.frames; ++i) {
            engine.core->run_frame(c.dt);
            total += engine.core->physics_steps_last_frame();
        }
        EXPECT_EQ(total, c.total_steps) << "dt " << c.dt << " scale " << c.scale;
        engine.core->time().set_scale(1);
    }
}

// core->load_scene runs the source before it returns, while app().load_scene leaves a request for
// after the frame. The source names its root after the scene, which shows which scene is in place.
TEST_F(CoreTest, SceneLoadRequestedMidFrameTakesEffectAfterTheFrame) {
    int loads = 0;
    engine.core->set_scene_source([&loads](const std::string& name, Scene& s) {
        ++loads;
        s.create_object(name + "Root")->add_component<Probe>();
        return std::string();
    });
    ASSERT_EQ(engine.core->load_scene("First"), "");
    engine.core->app().load_scene("Second");
    EXPECT_NE(engine.scene().find("FirstRoot"), nullptr) << "the request waits for the end of the frame";
    probe_journal().clear();
    // This one frame updates the old scene, removes it and brings the new one up to its start.
    // SecondRoot gets no update in it.
    engine.frames(1);
    EXPECT_EQ(engine.scene().find("FirstRoot"), nullptr);
    EXPECT_NE(engine.scene().find("SecondRoot"), nullptr);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(engine.core->app().active_scene_name(), "Second");
    // The old scene got its update and removal; the new one woke and started.
    EXPECT_EQ(probe_journal(),
              (std::vector<std::string>{"FirstRoot:update", "FirstRoot:disable", "FirstRoot:remove",
                                        "SecondRoot:wake", "SecondRoot:enable", "SecondRoot:start"}));
}

// Instantiating redirects references that point inside the template: target goes from the
// template's Head to the copy's Head, and the prefab in records from the template's root to the
// copy's root. Plain values are copied as they are.
TEST_F(CoreTest, InstancesKeepTheTemplateNameCopyFieldsAndPointIntoTheCopy) {
    load([](Scene& s) {
        // The first argument is the key for find_template, the second the object's name, which the
        // copy takes unchanged.
        auto* t = s.create_template("protester", "Manifestante");
        auto* head = s.create_object("Head", t);
        auto* p = t->add_component<Probe>();
        p->number = 7;
        p->label = "hola";
        p->target = head;
        p->records.push_back({t, 2});
        s.create_object("Outside");
    });
    Scene& s = engine.scene();
    GameObject* t = s.find_template("protester");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(s.find("Manifestante"), nullptr) << "templates are not in the scene";
    probe_journal().clear();
    GameObject* parent = s.find("Outside");
    GameObject* copy = s.instantiate(*t, {1, 2, 3}, hl::Quat::euler(0, 90, 0), parent);
    EXPECT_EQ(copy->name(), "Manifestante");
    EXPECT_EQ(copy->parent(), parent);
    EXPECT_EQ(copy->position(), hl::Vec3(1, 2, 3));
    EXPECT_EQ(copy->rotation(), hl::Quat::euler(0, 90, 0));
    auto* p = copy->get_component<Probe>();
    EXPECT_EQ(p->number, 7);
    EXPECT_EQ(p->label, "hola");
    EXPECT_EQ(p->target.get(), copy->find_child("Head"));
    EXPECT_EQ(p->records.at(0).prefab.get(), copy);
    EXPECT_EQ(p->records.at(0).count, 2);
    EXPECT_EQ(probe_journal(), (std::vector<std::string>{"Manifestante:wake", "Manifestante:enable"}));
    EXPECT_EQ(t->get_component<Probe>()->number, 7);
}

TEST_F(CoreTest, WorldTransformsFollowTheParent) {
    load([](Scene& s) {
        auto* p = s.create_object("P");
        p->set_local_position({10, 0, 0});
        p->set_local_rotation(hl::Quat::euler(0, 90, 0));
        p->set_local_scale({2, 2, 2});
        // In world terms the offset (0, 0, 1) is doubled to (0, 0, 2), turned to (2, 0, 0), then
        // moved by P to (12, 0, 0).
        s.create_object("C", p)->set_local_position({0, 0, 1});
    });
    GameObject* c = engine.scene().find("C");
    EXPECT_EQ(c->position(), hl::Vec3(12, 0, 0));  // forward turned to the right, doubled
    // The way back: (10, 5, 0) less P's position is (0, 5, 0), the turn about the vertical axis
    // leaves that alone, and dividing by the scale of 2 gives (0, 2.5, 0).
    c->set_position({10, 5, 0});
    EXPECT_EQ(c->local_position(), hl::Vec3(0, 2.5f, 0));
    c->set_parent(nullptr);
    EXPECT_EQ(c->position(), hl::Vec3(10, 5, 0)) << "reparenting keeps the world position";
}

// Physics, navigation and rendering notice moves by the transform version: it changes (and grows) with
// every change of the object's world transform, its own or an ancestor's, and stays while nothing moves.
TEST_F(CoreTest, TransformVersionsChangeWithTheWorldTransform) {
    load([](Scene& s) {
        auto* p = s.create_object("P");
        auto* c = s.create_object("C", p);
        s.create_object("G", c);
        s.create_object("Q");
    });
    Scene& s = engine.scene();
    GameObject *p = s.find("P"), *c = s.find("C"), *g = s.find("G"), *q = s.find("Q");
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool p, c, g, q;  // whose version changes
    };
    // The cases run in this order on the same objects and build on each other: after the fifth, C
    // hangs under Q, so moving Q reaches C and G while moving P no longer does. Inserting or
    // reordering cases can change what later ones must expect.
    const Case cases[] = {
        {"nothing", [] {}, false, false, false, false},
        {"parent moved",
         [&] {
             p->set_local_position({1, 0, 0});
         },
         true, true, true, false},
        {"child turned", [&] { c->set_local_rotation(hl::Quat::euler(0, 30, 0)); }, false, true, true, false},
        {"grandchild scaled",
         [&] {
             g->set_local_scale({2, 2, 2});
         },
         false, false, true, false},
        {"child moved to another parent", [&] { c->set_parent(q, false); }, false, true, true, false},
        {"new parent moved",
         [&] {
             q->set_position({0, 3, 0});
         },
         false, true, true, true},
        {"old parent moved",
         [&] {
             p->set_position({0, 0, 0});
         },
         true, false, false, false},
        {"child back to the root", [&] { c->set_parent(nullptr); }, false, true, true, false},
    };
    for (const Case& k : cases) {
        GameObject* all[] = {p, c, g, q};
        const bool expected[] = {k.p, k.c, k.g, k.q};
        uint64_t before[4];
        for (int i = 0; i < 4; ++i) before[i] = all[i]->transform_version();
        k.apply();
        for (int i = 0; i < 4; ++i) {
            uint64_t now = all[i]->transform_version();
            EXPECT_EQ(now != before[i], expected[i]) << k.change << ": " << all[i]->name();
            // Together with the check above this demands growth where a change is expected;
            // equality passes for objects that stay put.
            EXPECT_GE(now, before[i]) << k.change << ": " << all[i]->name();
        }
    }
}

namespace {

// The answers proximity queries must give: a scan over the tagged objects active in the scene, in scene
// order, keeping the first of equal distances.
GameObject* scan_nearest(const Scene& s, const std::string& tag, hl::Vec3 p, float max,
                         const GameObject* except) {
    GameObject* best = nullptr;
    float best_d2 = 0;
    for (GameObject* o : s.find_all_with_tag(tag)) {
        // Squared distances keep the same order without a square root. An object exactly at max is
        // in range: with max 2, 4 is not greater than 4. max must not be negative, since squaring
        // would hide the sign.
        float d2 = (o->position() - p).length_squared();
        if (o == except || d2 > max * max) continue;
        if (!best || d2 < best_d2) best = o, best_d2 = d2;
    }
    return best;
}
// The first of the least distances strictly below `range`, skipping one name.
GameObject* scan_nearest_not_named(const Scene& s, const std::string& tag, hl::Vec3 p, float range,
                                   const std::string& name) {
    GameObject* best = nullptr;
    // Starting from range makes the limit exclusive: with range 1, an object at distance 1 fails d
    // < best_d. scan_nearest includes its limit instead.
    float best_d = range;
    for (GameObject* o : s.find_all_with_tag(tag)) {
        if (o->name() == name) continue;
        float d = hl::distance(p, o->position());
        if (d < best_d) best = o, best_d = d;
    }
    return best;
}
// Lists matches in scene order, not by distance, and includes those exactly on the radius.
std::vector<GameObject*> scan_within(const Scene& s, const std::string& tag, hl::Vec3 c, float r) {
    std::vector<GameObject*> out;
    for (GameObject* o : s.find_all_with_tag(tag))
        if ((o->position() - c).length_squared() <= r * r) out.push_back(o);
    return out;
}

}  // namespace

// A crowd on a grid (so that many distances tie) changed between queries the ways a game changes it:
// moves (also of a parent), retags, objects made, removed, deactivated; the index answers as the scan.
TEST_F(CoreTest, ProximityQueriesAnswerAsAScanInSceneOrder) {
    load([](Scene& s) {
        auto* group = s.create_object("Group");
        // A grid of 20 by 15 points, one unit apart. Every third object hangs under Group, so
        // moving Group shifts many tagged objects without a call on any of them.
        for (int i = 0; i < 300; ++i) {
            auto* o = s.create_object("P" + std::to_string(i), i % 3 == 0 ? group : nullptr);
            o->set_tag(i % 7 == 0 ? "Police" : "Crowd");
            o->set_position({float(i % 20), float(i % 2), float(i / 20)});
            if (i % 5 == 0) o->set_name("Twin");  // names shared by many
        }
    });
    Scene& s = engine.scene();
    hl::Random& random = engine.core->random();
    auto pick = [&] {
        const auto& all = s.ordered();
        // The upper bound is exclusive, so the index stays inside the list. ordered() holds
        // inactive objects too, which lets the activation case switch some back on.
        return all[static_cast<size_t>(random.range(0, static_cast<int>(all.size())))];
    };
    int found = 0;
    for (int round = 0; round < 200; ++round) {
        switch (round % 6) {
            case 0:
                pick()->set_position({random.range(-5.0f, 25.0f), 0, random.range(-5.0f, 20.0f)});
                break;
            case 1:
                s.find("Group")->translate({0.5f, 0, 0});
                break;
            case 2:
                // Rounds 2, 8, 14 and 20 get here, where round % 4 is 2, 0, 2, 0, so the new tag
                // alternates between Crowd and Police.
                pick()->set_tag(round % 4 ? "Crowd" : "Police");
                break;
            case 3:
                s.create_object("New" + std::to_string(round))->set_tag("Crowd");
                break;
            case 4:
                s.remove_now(pick());
                break;
            case 5:
                pick()->set_active(round % 4 == 1);
                break;
        }
        for (int q = 0; q < 5; ++q) {
            // Whole-number points: distances to the grid tie often.
            hl::Vec3 p{float(random.range(-3, 24)), 0, float(random.range(-3, 17))};
            // The first query of each round uses kAnyRange, the others a whole number from 0 to 3,
            // so that grid objects can lie exactly on the limit, where inclusive and exclusive
            // tests differ.
            float max = q == 0 ? hl::kAnyRange : float(random.range(0, 4));
            GameObject* except = q == 1 ? pick() : nullptr;
            GameObject* want = scan_nearest(s, "Crowd", p, max, except);
            ASSERT_EQ(hl::find_nearest_with_tag(s, "Crowd", p, max, except), want) << round << " " << q;
            ASSERT_EQ(hl::find_with_tag_within(s, "Police", p, max), scan_within(s, "Police", p, max))
                << round << " " << q;
            const std::string skip = q == 2 ? "Twin" : pick()->name();
            // The not-named query has an exclusive limit and finds nothing at 0, so a wide range
            // is used there instead of comparing null with null.
            const float range = max > 0 ? max : 1000;
            ASSERT_EQ(hl::find_nearest_with_tag_not_named(s, "Crowd", p, range, skip),
                      scan_nearest_not_named(s, "Crowd", p, range, skip))
                << round << " " << q;
            found += want != nullptr;
        }
    }
    EXPECT_GT(found, 500);  // the cases mostly find something
}

// The grid cell just below the origin on both axes is a cell like any other: an object that leaves it
// is found once, where it went.
TEST_F(CoreTest, ProximityQueriesFollowAnObjectOutOfTheCellBelowTheOrigin) {
    load([](Scene& s) {
        // Others stand together far off, so that the queries read cells rather than every member.
        for (int i = 0; i < 24; ++i) {
            // A starts just below zero on both axes. The others stand about 14.1 from the origin,
            // outside the radius of 8 used below.
            GameObject* o = s.create_object(i == 0 ? "A" : i == 1 ? "B" : "C");
            o->set_tag("Crowd");
            o->set_position(i == 0 ? hl::Vec3{-0.3f, 0, -0.3f} : hl::Vec3{10, 0, 10});
        }
    });
    Scene& s = engine.scene();
    const std::vector<std::string> a{"A"}, b{"B"};
    EXPECT_EQ(names(hl::find_with_tag_within(s, "Crowd", {0, 0, 0}, 1)), a);
    s.find("A")->set_position({5, 0, 5});
    // A is now about 7.1 from the origin. If its old cell still held it, it could be listed twice
    // here.
    EXPECT_EQ(names(hl::find_with_tag_within(s, "Crowd", {0, 0, 0}, 8)), a);
    EXPECT_TRUE(hl::find_with_tag_within(s, "Crowd", {-0.3f, 0, -0.3f}, 1).empty());
    // B enters the cell below the origin and leaves it with no query in between. It ends about 6.7
    // from the origin, nearer than A, yet A is listed first because results follow scene order.
    s.find("B")->set_position({-0.4f, 0, -0.4f});
    s.find("B")->set_position({3, 0, 6});
    EXPECT_EQ(names(hl::find_with_tag_within(s, "Crowd", {0, 0, 0}, 8)),
              (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {3, 0, 6})->name(), "B");
}

// Bad queries, such as a NaN point or a negative or NaN range, give null or an empty list, just
// like a tag that no object has.
TEST_F(CoreTest, ProximityQueriesRefuseBadInputAndSkipInactiveOrUnknownTags) {
    load([](Scene& s) {
        auto* a = s.create_object("A");
        a->set_tag("Crowd");
        auto* b = s.create_object("B");
        b->set_tag("Crowd");
        b->set_position({1, 0, 0});
        auto* lost = s.create_object("Lost");  // a position that is not finite never matches
        lost->set_tag("Crowd");
        lost->set_position({NAN, 0, 0});
    });
    Scene& s = engine.scene();
    const float nan = std::nanf("");
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {nan, 0, 0}), nullptr);
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {0, 0, 0}, -1), nullptr);
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {0, 0, 0}, nan), nullptr);
    EXPECT_TRUE(hl::find_with_tag_within(s, "Crowd", {0, 0, 0}, nan).empty());
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Nobody", {0, 0, 0}), nullptr);
    EXPECT_EQ(hl::find_nearest_with_tag_not_named(s, "Crowd", {nan, 0, 0}, 10, "A"), nullptr);
    EXPECT_EQ(hl::find_nearest_with_tag_not_named(s, "Crowd", {0, 0, 0}, 0, "X"), nullptr);
    EXPECT_EQ(hl::find_nearest_with_tag_not_named(s, "Crowd", {0, 0, 0}, nan, "X"), nullptr);
    EXPECT_EQ(hl::find_nearest_with_tag_not_named(s, "Crowd", {0, 0, 0}, 10, "A")->name(), "B");
    // B at 1 m is not nearer than 1 m.
    EXPECT_EQ(hl::find_nearest_with_tag_not_named(s, "Crowd", {0, 0, 0}, 1, "A"), nullptr);
    EXPECT_EQ(names(hl::find_with_tag_within(s, "Crowd", {0, 0, 0}, hl::kAnyRange)),
              (std::vector<std::string>{"A", "B"}));
    // A is 0.4 away and B 0.6. Once A is off B is the answer, and a limit of 0.5 then leaves
    // nothing.
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {0.4f, 0, 0})->name(), "A");
    s.find("A")->set_active(false);
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {0.4f, 0, 0})->name(), "B");
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {0.4f, 0, 0}, 0.5f), nullptr);
    // The squared distance, about 2e60, is more than a float can hold, and B must be found all the
    // same.
    EXPECT_EQ(hl::find_nearest_with_tag(s, "Crowd", {1e30f, 0, -1e30f})->name(), "B");
}

// The scene's order and its name and tag lists, kept up to date change by change, agree with a walk of
// the hierarchy after every kind of change a game makes, in any mix.
TEST_F(CoreTest, SceneOrderAndFindsFollowEachChange) {
    // Child names and tags repeat across the six groups, so a lookup has several candidates and
    // the first in scene order must win.
    load([](Scene& s) {
        for (int g = 0; g < 6; ++g) {
            auto* group = s.create_object("G" + std::to_string(g));
            for (int i = 0; i < 5; ++i)
                s.create_object("C" + std::to_string(i), group)->set_tag("T" + std::to_string(i % 3));
        }
        auto* t = s.create_template("crate", "Crate");
        s.create_object("Lid", t)->set_tag("T1");
    });
    Scene& s = engine.scene();
    hl::Random& random = engine.core->random();
    // Visits each parent before its children, inactive objects included, reading the hierarchy
    // itself and not the lists under test.
    auto walk = [&] {
        std::vector<GameObject*> out;
        std::function<void(GameObject*)> visit = [&](GameObject* o) {
            out.push_back(o);
            for (size_t i = 0; i < o->child_count(); ++i) visit(o->child(i));
        };
        for (size_t i = 0; i < s.root_count(); ++i) visit(s.root(i));
        return out;
    };
    auto pick = [&] {
        std::vector<GameObject*> all = walk();
        return all[static_cast<size_t>(random.range(0, static_cast<int>(all.size())))];
    };
    const char* kinds[] = {"create root", "create child", "instantiate", "remove",
                           "rename",      "retag",        "reparent",    "deactivate"};
    for (int step = 0; step < 300; ++step) {
        const int kind = step % 8;
        switch (kind) {
            case 0:
                s.create_object("N" + std::to_string(step))->set_tag("T0");
                break;
            case 1:
                s.create_object("N" + std::to_string(step), pick())->set_tag("T2");
                break;
            case 2:
                s.instantiate(*s.find_template("crate"), pick());
                break;
            case 3:
                // pick indexes into the walk without checking for an empty one, so removals happen
                // only while more than three roots exist.
                if (s.root_count() > 3) s.remove_now(pick());
                break;
            case 4:
                pick()->set_name("C" + std::to_string(step % 4));
                break;
            case 5:
                pick()->set_tag("T" + std::to_string(step % 4));
                break;
            case 6: {
                GameObject* o = pick();
                GameObject* p = pick();
                // Hanging an object under itself or its own descendant would make a cycle, so such
                // a pair sends it to the root instead.
                o->set_parent(p == o || p->is_descendant_of(*o) ? nullptr : p);
                break;
            }
            case 7:
                pick()->set_active(step % 3 != 0);
                break;
        }
        // Expected results are rebuilt after each step, so a failure names the change that first
        // put the kept lists out of step.
        const std::vector<GameObject*> want = walk();
        ASSERT_EQ(s.ordered(), want) << "after " << kinds[kind] << ", step " << step;
        for (const char* tag : {"T0", "T1", "T2", "T3", "Untagged"}) {
            std::vector<GameObject*> tagged;
            for (GameObject* o : want)
                if (o->tag() == tag && o->active_in_scene()) tagged.push_back(o);
            ASSERT_EQ(s.find_all_with_tag(tag), tagged)
                << tag << " after " << kinds[kind] << ", step " << step;
            ASSERT_EQ(s.find_with_tag(tag), tagged.empty() ? nullptr : tagged.front()) << tag;
        }
        for (const char* name : {"C0", "C1", "C3", "Lid", "Crate"}) {
            // find gives the first active match and find_any the first of either kind; they differ
            // when an inactive namesake comes earlier.
            GameObject *active = nullptr, *any = nullptr;
            for (GameObject* o : want)
                if (o->name() == name) {
                    if (!any) any = o;
                    if (!active && o->active_in_scene()) active = o;
                }
            ASSERT_EQ(s.find(name), active) << name << " after " << kinds[kind] << ", step " << step;
            ASSERT_EQ(s.find_any(name), any) << name << " after " << kinds[kind] << ", step " << step;
        }
    }
    EXPECT_EQ(s.find_template("crate")->find_child("Lid")->tag(), "T1");  // templates stay out of the finds
}

// Integer ranges leave out the upper bound, float ranges may reach it: range(3, 6) gives 3, 4 or
// 5. When both bounds are equal, that value comes back.
TEST(Random, RangesFollowTheirBounds) {
    hl::Random r(42);
    bool saw_min = false, saw_max_minus_one = false;
    // With three possible values, 2000 draws make it practically certain that both ends turn up.
    for (int i = 0; i < 2000; ++i) {
        int v = r.range(3, 6);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 6);
        saw_min |= v == 3;
        saw_max_minus_one |= v == 5;
        float f = r.range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(saw_min && saw_max_minus_one);
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(2.0f, 2.0f), 2.0f);
    hl::Random a(7), b(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

// Motion is the change in position between samples, scaled so that 10 units read as 1.0. The first
// reported position only sets the reference; measured from (0, 0), it would read as a large jump.
TEST(InputPointer, FirstReportedPositionIsNoMotion) {
    hl::Input in;
    hl::InputFeed in_feed(in);
    // Sampling before any position is reported must not set a reference either.
    in_feed.sample(1.0f / 60);
    in_feed.move_pointer({500, 300});
    in_feed.sample(1.0f / 60);
    EXPECT_EQ(in.axis_raw("Mouse X"), 0.0f);
    EXPECT_EQ(in.pointer(), hl::Vec2(500, 300));
    in_feed.move_pointer({510, 290});
    in_feed.sample(1.0f / 60);
    EXPECT_FLOAT_EQ(in.axis_raw("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(in.axis_raw("Mouse Y"), -1.0f);
}

// The phase timing a benchmark reads: off until switched on, cleared whenever switched on, and the
// phases in frame order, named after their subsystems.
TEST_F(CoreTest, PhaseTimingNamesThePhasesInFrameOrder) {
    load([](Scene& s) { s.create_object("A")->add_component<Probe>(); });
    engine.frames(3);
    EXPECT_TRUE(engine.core->phase_times().empty());

    engine.core->set_phase_timing(true);
    engine.frames(30);
    std::vector<std::string> order;
    for (auto& [name, seconds] : engine.core->phase_times()) {
        EXPECT_GT(seconds, 0) << name;
        order.push_back(name);
    }
    // Gives a phase's index, or the list's size when the name is absent. The ASSERT_LT checks
    // against the size come first because a missing phase would otherwise count as last and could
    // pass an order check.
    auto at = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    ASSERT_LT(at("physics step"), static_cast<long>(order.size()));
    ASSERT_LT(at("updates"), static_cast<long>(order.size()));
    ASSERT_LT(at("physics"), static_cast<long>(order.size()));
    EXPECT_LT(at("physics step"), at("updates"));
    EXPECT_LT(at("updates"), at("physics"));

    // Timing is still on here, and switching it on again clears the times of the 30 frames all the
    // same.
    engine.core->set_phase_timing(true);
    EXPECT_TRUE(engine.core->phase_times().empty());
}
