/*
 * Runs small scenes through the engine and compares the contact notices, positions, velocities and
 * query results with expected values, then checks the trigger pass against Bullet's own pairwise
 * test. Listener components append text lines to one journal shared by the whole process; a test
 * clears it, loads a scene, moves objects, runs frames of one fixed step and takes the lines for
 * comparison. Because the journal outlives each engine, it has to be cleared before a scene is
 * loaded. The trigger pass tests skip the engine for the most part: they feed bare Bullet shapes
 * in the order begin, add, find, and compare the pairs with a test of every pair or with a pass
 * that has other workers.
 */
#include "engine_api/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/workers.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/trigger_overlaps.h"
#include "engine_api/camera.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "tests/support/crowd_level.h"
#include "tests/support/test_engine.h"

namespace {

using hl::Vec3;

// The function-local static is built on first use and then shared by all listeners and tests in
// the process. Lines left over from one case would show up in the next, so the tests clear it
// before they load a scene.
std::vector<std::string>& contact_journal() {
    static std::vector<std::string> j;
    return j;
}

// Writes every contact notice it receives as "object:notice:other object".
class ContactJournal : public hl::Component {
public:
    // An empty function is skipped, so plain listeners need no handler. It gets the journal
    // component itself, so a lambda without captures can still reach the scene and the object's
    // parent.
    std::function<void(ContactJournal&, hl::Volume&)> on_enter;  // an optional handler, run after logging

    // The line is written before the handler runs, because a handler may remove the other object
    // at once, and its name could not be read from v afterwards.
    void on_trigger_enter(hl::Volume& v) override {
        note("enter", v);
        if (on_enter) on_enter(*this, v);
    }
    void on_trigger_stay(hl::Volume& v) override { note("stay", v); }
    void on_trigger_exit(hl::Volume& v) override { note("exit", v); }
    // Contacts between solids get words of their own, so that a pair reported as a touch instead
    // of a trigger overlap fails the comparison.
    void on_touch_start(hl::Volume& v) override { note("touch", v); }
    void on_touch_end(hl::Volume& v) override { note("untouch", v); }

private:
    // The first name is the listener's object, the last is the object holding the other volume,
    // which need not be the one with the body. For a body M with its volume on child Mc, M writes
    // "M:enter:S" while S writes "S:enter:Mc".
    void note(const char* what, hl::Volume& other) {
        contact_journal().push_back(object().name() + ":" + what + ":" + other.object().name());
    }
};
HL_REGISTER_COMPONENT(ContactJournal) {}

// The notices of one step, sorted so that a case does not depend on their order within the step.
std::vector<std::string> take_journal() {
    // Copies the lines and empties the journal, so the next call returns just what was heard since
    // this one. Duplicates survive the sort, so a notice sent twice still fails a comparison.
    auto j = contact_journal();
    contact_journal().clear();
    std::sort(j.begin(), j.end());
    return j;
}

}  // namespace

// Pairs of volumes, one moved through its transform across four steps: far, overlapping, overlapping, far.
TEST(PhysicsContacts, NoticesFollowTheRulesForEachKindOfPair) {
    // One scene with the full journal expected after each step. The lists are compared whole, so a
    // surplus notice fails as surely as a lost one.
    struct Case {
        const char* name;
        std::function<void(hl::Scene&)> build;  // makes "S" at the origin and the mover "M"
        // Entry i belongs to path[i] below. The lines in an entry must stand in sorted order,
        // since take_journal sorts what it returns, and there may be no more entries than points
        // in the path.
        std::vector<std::vector<std::string>> steps;
    };
    // Both sides of a pair get a listener, so the cases also show which side hears nothing.
    auto with_log = [](hl::Scene& s, const char* name, hl::GameObject* parent = nullptr) {
        auto* o = s.create_object(name, parent);
        o->add_component<ContactJournal>();
        return o;
    };
    // A size of 2 reaches 1 m from the centre on each axis.
    auto box = [](hl::GameObject* o, bool trigger) {
        auto* v = o->add_component<hl::BoxVolume>();
        v->isTrigger = trigger;
        v->size = {2, 2, 2};
    };
    auto sphere = [](hl::GameObject* o, bool trigger) {
        o->add_component<hl::SphereVolume>()->isTrigger = trigger;
    };
    // Gravity is off so that a dynamic mover stays where the path puts it instead of falling
    // between steps.
    auto body = [](hl::GameObject* o, bool kinematic) {
        auto* b = o->add_component<hl::Body>();
        b->isKinematic = kinematic;
        b->useGravity = false;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"static trigger, solid on a body",
         [&](hl::Scene& s) {
             // One body in the pair is enough for trigger notices, and the side without a body
             // hears them too.
             box(with_log(s, "S"), true);
             auto* m = with_log(s, "M");
             body(m, true);
             sphere(m, false);
         },
         {none, {"M:enter:S", "S:enter:M"}, {"M:stay:S", "S:stay:M"}, {"M:exit:S", "S:exit:M"}}},
        {"trigger with trigger on a body",
         [&](hl::Scene& s) {
             // Two triggers pair just like a trigger with a solid; it is the body that matters.
             box(with_log(s, "S"), true);
             auto* m = with_log(s, "M");
             body(m, true);
             sphere(m, true);
         },
         {none, {"M:enter:S", "S:enter:M"}, {"M:stay:S", "S:stay:M"}, {"M:exit:S", "S:exit:M"}}},
        {"volume on a child of the body: the child and the body's object both hear",
         [&](hl::Scene& s) {
             box(with_log(s, "S"), true);
             auto* m = with_log(s, "M");
             body(m, true);
             // The volume sits on the child, so one overlap gives three lines: the child and the
             // body's object both hear about S, while S hears once, about the child.
             sphere(with_log(s, "Mc", m), false);
         },
         {none,
          {"M:enter:S", "Mc:enter:S", "S:enter:Mc"},
          {"M:stay:S", "Mc:stay:S", "S:stay:Mc"},
          {"M:exit:S", "Mc:exit:S", "S:exit:Mc"}}},
        {"static with static gives nothing",
         [&](hl::Scene& s) {
             box(with_log(s, "S"), true);
             // M is moved through its transform but has no Body, so it counts as static and the
             // overlap stays silent although S is a trigger.
             sphere(with_log(s, "M"), false);
         },
         {none, none, none, none}},
        {"kinematic solid with static solid gives nothing",
         [&](hl::Scene& s) {
             box(with_log(s, "S"), false);
             auto* m = with_log(s, "M");
             // A kinematic body does not react to contacts, so against a static solid there is no
             // touch to report. The next case differs only in the kinematic flag.
             body(m, true);
             sphere(m, false);
         },
         {none, none, none, none}},
        {"dynamic solid with static solid touches",
         [&](hl::Scene& s) {
             box(with_log(s, "S"), false);
             auto* m = with_log(s, "M");
             // With a dynamic body the same pair touches. A touch is reported when it starts and
             // when it ends, with nothing in between, hence the empty third step.
             body(m, false);
             sphere(m, false);
         },
         {none, {"M:touch:S", "S:touch:M"}, none, {"M:untouch:S", "S:untouch:M"}}},
        {"two volumes of one body never pair",
         [&](hl::Scene& s) {
             // M's solid sphere and trigger box overlap at every step, but both belong to M's
             // body. S has no volume here and cannot take part.
             auto* m = with_log(s, "M");
             body(m, true);
             sphere(m, false);
             box(m, true);
             with_log(s, "S");
         },
         {none, none, none, none}},
    };
    // At 6 m the box reaches 1 m and the sphere 0.5 m, which leaves a gap of 4.5 m. The middle
    // point appears twice so that the second overlapping step tells a stay from another enter.
    const Vec3 path[] = {{-6, 0, 0}, {0, 0, 0}, {0, 0, 0}, {6, 0, 0}};
    for (const Case& c : cases) {
        // A new engine for each case keeps pairs and bodies of the previous scene out of this one.
        hl::test::TestEngine engine;
        contact_journal().clear();
        engine.core->load_scene_with("Contacts", c.build);
        hl::GameObject* m = engine.scene().find("M");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            m->set_position(path[i]);
            // The frame lasts one fixed step, so the journal taken below holds the notices of a
            // single step.
            engine.core->run_frame(hl::Time::kFixedStep);
            EXPECT_EQ(take_journal(), c.steps[i]) << c.name << ", step " << i;
        }
    }
}

namespace {

// A static trigger "S" and a kinematic body "M" with a solid sphere, overlapping after one step.
struct Overlap : ::testing::Test {
    hl::test::TestEngine engine;
    hl::GameObject* s = nullptr;
    hl::GameObject* m = nullptr;
    hl::SphereVolume* mv = nullptr;
    // Each test of this fixture starts after the entry has been reported and taken from the
    // journal, so whatever it reads later comes from its own changes.
    Overlap() {
        contact_journal().clear();
        engine.core->load_scene_with("Overlap", [this](hl::Scene& scene) {
            s = scene.create_object("S");
            s->add_component<ContactJournal>();
            s->add_component<hl::BoxVolume>()->isTrigger = true;
            m = scene.create_object("M");
            m->add_component<ContactJournal>();
            auto* b = m->add_component<hl::Body>();
            b->isKinematic = true;
            mv = m->add_component<hl::SphereVolume>();
        });
        step();
        // Confirms the starting state. Without a reported entry, the tests below that expect
        // silence would pass for the wrong reason.
        EXPECT_EQ(take_journal(), (std::vector<std::string>{"M:enter:S", "S:enter:M"}));
    }
    void step() { engine.core->run_frame(hl::Time::kFixedStep); }
};

}  // namespace

// Disabling drops the pair without a word, and it is also forgotten: after enabling, the unchanged
// overlap is reported as an enter and not as a stay.
TEST_F(Overlap, DisabledVolumeSendsNoExitAndEntersAfreshWhenEnabled) {
    mv->set_enabled(false);
    step();
    step();
    EXPECT_TRUE(take_journal().empty());
    mv->set_enabled(true);
    step();
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"M:enter:S", "S:enter:M"}));
}

// Switching off the whole object is as silent as disabling its volume, and S, which stays active,
// is not told either.
TEST_F(Overlap, InactiveObjectSendsNoExit) {
    m->set_active(false);
    step();
    EXPECT_TRUE(take_journal().empty());
}

// The removal is deferred, so M still takes part in the step of the frame that follows the call.
// That step gives one last stay, and the later ones give nothing, not even an exit.
TEST_F(Overlap, BodyRemovedMidOverlapSendsNothing) {
    engine.scene().remove(m);  // at the end of this frame
    step();
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"M:stay:S", "S:stay:M"}));
    step();
    step();
    EXPECT_TRUE(take_journal().empty());
}

TEST(PhysicsContactHandlers, HandlerThatRemovesTheOtherObjectStopsItsNotices) {
    hl::test::TestEngine engine;
    contact_journal().clear();
    engine.core->load_scene_with("Handlers", [](hl::Scene& scene) {
        // S is told before the mover in each pair. The expected lines depend on that order: the
        // handler removes the mover before the mover's own notice is due.
        auto* s = scene.create_object("S");
        auto* j = s->add_component<ContactJournal>();
        j->on_enter = [](ContactJournal& self, hl::Volume& other) {
            // Remove the other object at once and make a new trigger where it stood.
            self.scene().remove_now(&other.object());
            // Creating an object with a volume inside a handler changes the scene while the step's
            // notices are still being sent, and the pair with M2 must still be delivered after it.
            auto* fresh = self.scene().create_object("Fresh");
            fresh->add_component<ContactJournal>();
            fresh->add_component<hl::SphereVolume>()->isTrigger = true;
        };
        s->add_component<hl::BoxVolume>()->isTrigger = true;
        // Two movers enter in the same step, so removing M1 in the first notice must not disturb
        // the delivery of the second.
        for (const char* name : {"M1", "M2"}) {
            auto* m = scene.create_object(name);
            m->add_component<ContactJournal>();
            m->add_component<hl::Body>()->isKinematic = true;
            m->add_component<hl::SphereVolume>();
        }
    });
    engine.core->run_frame(hl::Time::kFixedStep);
    // S heard both entries (each removed its mover before the mover's own notice went out).
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"S:enter:M1", "S:enter:M2"}));
    // The removal took effect at once; nothing has to wait for the end of a frame.
    EXPECT_EQ(engine.scene().find("M1"), nullptr);
    for (int i = 0; i < 3; ++i) engine.core->run_frame(hl::Time::kFixedStep);
    // Two fresh static triggers overlap S, a static trigger: no body on either side, no notices.
    EXPECT_TRUE(take_journal().empty());
}

// S hears first and disables M's volume, so M's own enter, due later in the same step, is dropped.
// The second frame shows that no stay or exit follows.
TEST(PhysicsContactHandlers, HandlerThatDisablesAVolumeSilencesItForTheRestOfTheStep) {
    hl::test::TestEngine engine;
    contact_journal().clear();
    engine.core->load_scene_with("Handlers", [](hl::Scene& scene) {
        auto* s = scene.create_object("S");
        auto* j = s->add_component<ContactJournal>();
        j->on_enter = [](ContactJournal&, hl::Volume& other) { other.set_enabled(false); };
        s->add_component<hl::BoxVolume>()->isTrigger = true;
        auto* m = scene.create_object("M");
        m->add_component<ContactJournal>();
        m->add_component<hl::Body>()->isKinematic = true;
        m->add_component<hl::SphereVolume>();
    });
    engine.core->run_frame(hl::Time::kFixedStep);
    engine.core->run_frame(hl::Time::kFixedStep);
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"S:enter:M"}));
}

// B has the body but no listener at first, while its child Eye has the trigger and the journal.
// Listeners must be looked up when a notice is sent, since a list made at the start of the step
// would miss the one added to B.
TEST(PhysicsContactHandlers, ListenerAddedToTheBodyMidStepHearsTheRestOfTheStep) {
    hl::test::TestEngine engine;
    contact_journal().clear();
    engine.core->load_scene_with("Handlers", [](hl::Scene& scene) {
        auto* b = scene.create_object("B");
        b->add_component<hl::Body>()->isKinematic = true;
        auto* eye = scene.create_object("Eye", b);
        eye->add_component<hl::SphereVolume>()->isTrigger = true;
        // Entering W2 (after W1 in the step) gives the body's object a listener of its own.
        eye->add_component<ContactJournal>()->on_enter = [](ContactJournal& self, hl::Volume& other) {
            // Eye hears about W2 before B does, so a listener added here is in time for B's notice
            // of the same pair. The check for an existing component prevents a second one, which
            // would double B's lines.
            hl::GameObject* body_object = self.object().parent();
            if (other.object().name() == "W2" && !body_object->get_component<ContactJournal>())
                body_object->add_component<ContactJournal>();
        };
        // W1 is created first and so comes first in the step. The boxes span 0 to 1 and -1 to 0 on
        // x, so Eye's sphere at the origin overlaps both.
        for (float x : {0.5f, -0.5f}) {
            auto* w = scene.create_object(x > 0 ? "W1" : "W2");
            w->set_position({x, 0, 0});
            w->add_component<hl::BoxVolume>();
        }
    });
    engine.core->run_frame(hl::Time::kFixedStep);
    // B misses W1, whose notices had already gone out, and hears W2. From the next step on it
    // hears both, as stays.
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"B:enter:W2", "Eye:enter:W1", "Eye:enter:W2"}));
    engine.core->run_frame(hl::Time::kFixedStep);
    EXPECT_EQ(take_journal(),
              (std::vector<std::string>{"B:stay:W1", "B:stay:W2", "Eye:stay:W1", "Eye:stay:W2"}));
}

// The journal is read once after 120 frames of falling and resting, so a touch repeated while the
// ball lies on the ground would appear as an extra line.
TEST(PhysicsContacts, BodyLandingOnGroundTouchesOnce) {
    hl::test::TestEngine engine;
    contact_journal().clear();
    hl::Body* body = nullptr;
    engine.core->load_scene_with("Drop", [&](hl::Scene& scene) {
        auto* ground = scene.create_object("Ground");
        ground->add_component<ContactJournal>();
        ground->add_component<hl::PlaneVolume>();
        auto* ball = scene.create_object("Ball");
        ball->set_position({0, 2, 0});
        ball->add_component<ContactJournal>();
        body = ball->add_component<hl::Body>();
        body->freezeRotation = true;
        ball->add_component<hl::SphereVolume>()->radius = 0.5f;
    });
    engine.frames(120);
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"Ball:touch:Ground", "Ground:touch:Ball"}));
    // At rest the centre is one radius, 0.5 m, above the plane.
    EXPECT_NEAR(body->object().position().y, 0.5f, 0.05f);
    // Lifting the ball through its transform must end the contact just as bouncing off would, with
    // one notice to each side.
    body->object().set_position({0, 5, 0});
    engine.frames(2);
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"Ball:untouch:Ground", "Ground:untouch:Ball"}));
}

// Force and Acceleration are gathered and act during the next step, while Impulse and
// VelocityChange alter the velocity at once. Force and Impulse divide by the mass, the other two
// do not.
TEST(PhysicsBodies, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        hl::ForceMode mode;
        float mass;
        Vec3 force;
        Vec3 at_once;     // velocity before the next step
        Vec3 after_step;  // velocity after it
    };
    const float dt = hl::Time::kFixedStep;
    // With mass 2, an impulse of 10 gives 10 / 2 = 5 m/s straight away, and a force of 10 gives 10
    // * dt / 2 after one step. The velocity change of -3 ignores the mass and stays -3.
    const Case cases[] = {
        {hl::ForceMode::Force, 2, {10, 0, 0}, {0, 0, 0}, {10 * dt / 2, 0, 0}},
        {hl::ForceMode::Impulse, 2, {10, 0, 0}, {5, 0, 0}, {5, 0, 0}},
        {hl::ForceMode::Acceleration, 2, {0, 10, 0}, {0, 0, 0}, {0, 10 * dt, 0}},
        {hl::ForceMode::VelocityChange, 2, {0, 0, -3}, {0, 0, -3}, {0, 0, -3}},
    };
    for (const Case& c : cases) {
        hl::test::TestEngine engine;
        hl::Body* b = nullptr;
        engine.core->load_scene_with("Forces", [&](hl::Scene& scene) {
            auto* o = scene.create_object("B");
            b = o->add_component<hl::Body>();
            b->mass = c.mass;
            // Without this, gravity would add to the velocity in each step and hide the effect of
            // the force.
            b->useGravity = false;
            o->add_component<hl::SphereVolume>();
        });
        b->add_force(c.force, c.mode);
        EXPECT_LT((b->velocity() - c.at_once).length(), 1e-4f) << static_cast<int>(c.mode);
        engine.core->run_frame(dt);
        EXPECT_LT((b->velocity() - c.after_step).length(), 1e-4f) << static_cast<int>(c.mode);
        engine.core->run_frame(dt);  // a force acts over one step only
        EXPECT_LT((b->velocity() - c.after_step).length(), 1e-4f) << static_cast<int>(c.mode);
    }
}

TEST(PhysicsBodies, GravityDragAndKinematicBodies) {
    hl::test::TestEngine engine;
    hl::Body *falling = nullptr, *dragged = nullptr, *kinematic = nullptr;
    engine.core->load_scene_with("Bodies", [&](hl::Scene& scene) {
        // The bodies stand 5 m apart, far more than their spheres reach, so they do not touch and
        // each shows one effect alone.
        auto make = [&](const char* name, float x) {
            auto* o = scene.create_object(name);
            o->set_position({x, 10, 0});
            o->add_component<hl::SphereVolume>();
            return o->add_component<hl::Body>();
        };
        falling = make("Falling", 0);
        dragged = make("Dragged", 5);
        dragged->useGravity = false;
        dragged->drag = 5;
        kinematic = make("Kinematic", 10);
        kinematic->isKinematic = true;
    });
    dragged->set_velocity({4, 0, 0});
    // A kinematic body must ignore forces; the exact comparison of its position after the step
    // relies on this.
    kinematic->add_force({100, 0, 0}, hl::ForceMode::VelocityChange);
    const float dt = hl::Time::kFixedStep;
    engine.core->run_frame(dt);
    EXPECT_NEAR(falling->velocity().y, -9.81f * dt, 1e-4f);
    EXPECT_LT(falling->object().position().y, 10);
    // Drag divides the velocity by 1 + drag * dt. For a step of 0.02 s that is 4 / 1.1 = 3.636,
    // while 4 * (1 - 0.1) = 3.6 would lie outside the tolerance.
    EXPECT_NEAR(dragged->velocity().x, 4 / (1 + 5 * dt), 1e-3f);
    EXPECT_EQ(kinematic->object().position(), Vec3(10, 10, 0));
    // A kinematic body follows its transform and pushes nothing through it.
    kinematic->object().set_position({12, 10, 0});
    engine.core->run_frame(dt);
    EXPECT_EQ(kinematic->object().position(), Vec3(12, 10, 0));
}

// Turning about x and z is locked and about y left free, so the capsule may face another way but
// not tip over. The spin given below has a part on each axis, and the locked parts must vanish
// even while the capsule moves over the ground.
TEST(PhysicsBodies, FrozenRotationKeepsACharacterUpright) {
    hl::test::TestEngine engine;
    hl::Body* b = nullptr;
    engine.core->load_scene_with("Upright", [&](hl::Scene& scene) {
        scene.create_object("Ground")->add_component<hl::PlaneVolume>();
        auto* o = scene.create_object("Character");
        o->set_position({0, 1.2f, 0});
        o->add_component<hl::CapsuleVolume>();
        b = o->add_component<hl::Body>();
        b->freezeRotationX = b->freezeRotationZ = true;
    });
    b->set_angular_velocity({90, 45, 90});
    b->set_velocity({3, 0, 0});
    engine.frames(60);
    Vec3 up = b->object().up();
    EXPECT_NEAR(up.y, 1, 1e-3f);
    EXPECT_NEAR(b->angular_velocity().x, 0, 1e-3f);
}

TEST(PhysicsQueries, RaysHitTheNearestSolidAndSkipTriggers) {
    hl::test::TestEngine engine;
    engine.core->load_scene_with("Rays", [](hl::Scene& scene) {
        // The boxes keep their default size, which reaches 0.5 m from the centre; the expected hit
        // distances below follow from that.
        auto place = [&](const char* name, Vec3 at, bool trigger) {
            auto* o = scene.create_object(name);
            o->set_position(at);
            o->add_component<hl::BoxVolume>()->isTrigger = trigger;
            return o;
        };
        place("Trigger", {3, 0, 0}, true);
        place("Near", {6, 0, 0}, false);
        place("Far", {9, 0, 0}, false);
        place("Distant", {5000, 0, 0}, false);
        // A solid volume on a child of a body: the hit names the child.
        auto* mover = scene.create_object("Mover");
        mover->set_position({0, 0, 8});
        mover->add_component<hl::Body>()->useGravity = false;
        auto* part = scene.create_object("Part", mover);
        part->set_local_position({0, 0, 1});
        part->add_component<hl::SphereVolume>();
    });
    hl::Physics& physics = *engine.core->service<hl::Physics>();

    // The direction has length 2 on purpose. The distance comes back in metres, 6 - 0.5 = 5.5, and
    // not in multiples of the direction, which would give 2.75. The trigger at 3 is passed over.
    auto hit = physics.raycast({0, 0, 0}, {2, 0, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Near");
    EXPECT_NEAR(hit->distance, 5.5f, 1e-3f);
    EXPECT_EQ(hit->point, Vec3(5.5f, 0, 0));
    EXPECT_EQ(hit->normal, Vec3(-1, 0, 0));

    // The limit of 5 m ends the ray half a metre before the near box.
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {1, 0, 0}, 5));
    hit = physics.raycast(hl::Ray{{20, 0, 0}, {1, 0, 0}});  // any distance
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Distant");
    // The mover stands at z = 8 and its part 1 m further on, so a sphere of radius 0.5 is hit at 9
    // - 0.5 = 8.5.
    hit = physics.raycast({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Part");
    EXPECT_NEAR(hit->distance, 8.5f, 1e-3f);
    // A direction of zero length cannot be normalised; it counts as a miss.
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 1, 0}));

    // Moved by its transform since the last step: the ray sees where it is now.
    engine.scene().find("Near")->set_position({6, 50, 0});
    // No frame is run between the move and the ray, so the query itself has to bring the moved
    // volumes up to date.
    hit = physics.raycast({0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Far");
    // The part keeps its local offset of 1 on z, so with the mover at z = -1 it lands on the y
    // axis at height 30 and is hit at 30 - 0.5 = 29.5. The ray finds the volume although only its
    // parent was moved.
    engine.scene().find("Mover")->set_position({0, 30, -1});  // and a body, into the way of a ray
    hit = physics.raycast({0, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Part");
    EXPECT_NEAR(hit->distance, 29.5f, 1e-3f);
}

TEST(PhysicsQueries, SphereOverlapFindsSolidVolumesAndTheirBodies) {
    hl::test::TestEngine engine;
    engine.core->load_scene_with("Overlap", [](hl::Scene& scene) {
        auto* wall = scene.create_object("Wall");
        wall->add_component<hl::BoxVolume>();
        auto* sensor = scene.create_object("Sensor");
        sensor->add_component<hl::BoxVolume>()->isTrigger = true;
        auto* walker = scene.create_object("Walker");
        // The arm's sphere starts at x = 0.9 - 0.5 = 0.4 and the wall ends at 0.5. The query
        // sphere spans 0.35 to 0.55 and reaches both.
        walker->set_position({0.9f, 0, 0});
        walker->add_component<hl::Body>()->useGravity = false;
        scene.create_object("Arm", walker)->add_component<hl::SphereVolume>()->radius = 0.5f;
    });
    hl::Physics& physics = *engine.core->service<hl::Physics>();
    std::vector<std::string> names;
    for (hl::GameObject* o : physics.objects_touching_sphere({0.45f, 0, 0}, 0.1f)) names.push_back(o->name());
    // Exactly three: the wall, the arm and the arm's body object, which has no volume of its own.
    // The count also excludes the sensor, a trigger, and any object listed twice.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Wall"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Arm"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Walker"), names.end());
    EXPECT_TRUE(physics.overlap_sphere({0, 20, 0}, 0.1f).empty());
}

// Builds bodies and volumes from zero, negative, NaN and out-of-range values, and asks just that
// positions and velocities stay finite over 60 frames. It does not fix which values are used in
// their place.
TEST(PhysicsBodies, DegenerateValuesNeitherCrashNorGiveNaN) {
    hl::test::TestEngine engine;
    std::vector<hl::GameObject*> objects;
    engine.core->load_scene_with("Degenerate", [&](hl::Scene& scene) {
        scene.create_object("Ground")->add_component<hl::PlaneVolume>()->size = {-4, 0, 0};
        auto add = [&](const char* name, float x) {
            auto* o = scene.create_object(name);
            o->set_position({x, 1, 0});
            objects.push_back(o);
            return o;
        };
        auto* a = add("ZeroMass", 0);
        a->add_component<hl::Body>()->mass = 0;
        a->add_component<hl::BoxVolume>()->size = {0, 0, 0};
        auto* b = add("NegativeMass", 1);
        auto* bb = b->add_component<hl::Body>();
        bb->mass = -5;
        bb->drag = -1;
        bb->angularDrag = std::nanf("");
        b->add_component<hl::SphereVolume>()->radius = -1;
        auto* c = add("ZeroCapsule", 2);
        c->add_component<hl::Body>()->mass = std::nanf("");
        auto* cap = c->add_component<hl::CapsuleVolume>();
        cap->height = 0;
        cap->radius = 0;
        // Elsewhere in these tests the direction is 0 or 2; 7 is a value that names no axis.
        cap->direction = 7;
        auto* d = add("EmptyMesh", 3);
        auto* mesh = d->add_component<hl::MeshVolume>();
        mesh->vertices = {{0, 0, 0}, {1, 0, 0}};
        // Index 5 lies beyond the two vertices, so building the mesh must not read past the end of
        // the list.
        mesh->triangles = {0, 1, 5};
        auto* e = add("ZeroScale", 4);
        e->set_local_scale({0, 0, 0});
        e->add_component<hl::Body>();
        e->add_component<hl::BoxVolume>();
        add("NoVolumes", 5)->add_component<hl::Body>();
    });
    // An impulse is divided by the mass, which is 0 in this body's field, so this is the direct
    // way to an infinite velocity.
    objects[0]->get_component<hl::Body>()->add_force({1, 1, 1}, hl::ForceMode::Impulse);
    engine.frames(60);
    for (hl::GameObject* o : objects) {
        Vec3 p = o->position();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << o->name();
        // The mesh object has no Body, so the velocity check is skipped for it.
        if (auto* b = o->get_component<hl::Body>()) {
            Vec3 v = b->velocity();
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << o->name();
        }
    }
    // The field keeps the value it was given; the mass used in the simulation must still be
    // positive.
    EXPECT_GT(objects[0]->get_component<hl::Body>()->effective_mass(), 0);
}

TEST(PhysicsBodies, TemplatesAndCopiesStartOutsideTheSimulation) {
    hl::test::TestEngine engine;
    hl::GameObject* original = nullptr;
    engine.core->load_scene_with("Copies", [&](hl::Scene& scene) {
        original = scene.create_template("ball", "Ball");
        original->add_component<hl::Body>()->mass = 3;
        original->add_component<hl::SphereVolume>()->radius = 0.25f;
    });
    auto* copy = engine.scene().instantiate(*original, {0, 5, 0}, hl::Quat::identity());
    auto* b = copy->get_component<hl::Body>();
    EXPECT_EQ(b->mass, 3);
    // The copied volume must find the copy's own body and not the original's. The template's
    // volume is attached to none, since the template is not simulated.
    EXPECT_EQ(copy->get_component<hl::SphereVolume>()->attached_body(), b);
    EXPECT_EQ(original->get_component<hl::SphereVolume>()->attached_body(), nullptr);
    engine.frames(10);
    EXPECT_LT(copy->position().y, 5);
    // After the same ten frames the copy has fallen, while the template has not moved, although
    // its body would fall if it were in the world.
    EXPECT_EQ(original->position(), Vec3(0, 0, 0));
}

// ---- the trigger pass (trigger overlaps found outside Bullet's broadphase) ----

namespace {

// A bare Bullet collision world as the truth for pairwise shape tests.
struct BulletTruth {
    // Members are built in the order they are declared. The dispatcher takes the address of the
    // configuration and the world takes all three, so the world must come last.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};

    // Whether Bullet finds the shapes within `gap` metres of each other.
    bool within(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                const btTransform& tb, float gap) {
        // The two objects live on the stack and are not added to the world: contactPairTest works
        // on the given pair directly, so nothing has to be taken out again.
        btCollisionObject oa, ob;
        oa.setCollisionShape(const_cast<btCollisionShape*>(&a));
        ob.setCollisionShape(const_cast<btCollisionShape*>(&b));
        oa.setWorldTransform(ta);
        ob.setWorldTransform(tb);
        struct Any : btCollisionWorld::ContactResultCallback {
            float gap = 0;
            bool hit = false;
            btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                     const btCollisionObjectWrapper*, int, int) override {
                // Bullet may report several points for one pair; a single one within the gap
                // settles the answer. The distance is negative where the shapes overlap, so a
                // negative gap asks for that much depth.
                if (cp.getDistance() <= gap) hit = true;
                return 0;
            }
        } cb;
        cb.gap = gap;
        // Without this threshold Bullet reports no points for shapes that are apart, and a pair
        // separated by less than the gap would count as a miss.
        cb.m_closestDistanceThreshold = gap;
        world.contactPairTest(&oa, &ob, cb);
        return cb.hit;
    }
};

// The axis may have any length but zero, since it is normalised here. Degrees are turned into
// radians for Bullet.
btTransform pose_at(btVector3 p, btVector3 axis = {0, 1, 0}, float degrees = 0) {
    return btTransform(btQuaternion(axis.normalized(), degrees * SIMD_PI / 180), p);
}

// The distance given to the trigger pass: shapes up to 1 mm apart still count as overlapping.
constexpr float kSlack = 1e-3f;
// The truth is asked twice, at kSlack - kEdge = -4 mm and at kSlack + kEdge = 6 mm. Where the two
// answers differ, the pair is too close to call and is left out.
constexpr float kEdge = 5e-3f;  // closer to the boundary than this, Bullet's own answer is not exact

}  // namespace

// The tests done by hand (sphere against sphere, capsule and box) and the ones left to Bullet agree with
// Bullet's pairwise test wherever the answer is not on the boundary.
TEST(PhysicsTriggerPass, ShapeTestsAgreeWithBulletOnATableOfShapes) {
    BulletTruth truth;
    btSphereShape sphere(1), small_sphere(0.3f);
    // Bullet measures a capsule's height between the centres of its caps, so this one is 1 + 2 *
    // 0.5 = 2 m tall.
    btCapsuleShape capsule_y(0.5f, 1);
    btCapsuleShapeX capsule_x(0.4f, 2);
    // Box shapes take half extents: this one measures 2 by 1 by 4 m.
    btBoxShape box({1, 0.5f, 2});
    btBoxShape flat({5, 0.5f, 5});
    struct Case {
        const char* name;
        const btCollisionShape* a;
        btTransform ta;
        const btCollisionShape* b;
        btVector3 b_axis;
        float b_degrees;
        btVector3 sweep;  // B moves from A's centre outwards along this
    };
    const Case cases[] = {
        {"sphere, sphere", &sphere, pose_at({0, 0, 0}), &small_sphere, {0, 1, 0}, 0, {1, 0.2f, 0.3f}},
        {"sphere, upright capsule", &sphere, pose_at({0, 0, 0}), &capsule_y, {0, 1, 0}, 0, {1, 0.7f, 0}},
        {"sphere, tilted capsule", &sphere, pose_at({1, 2, 3}), &capsule_x, {0, 0, 1}, 35, {0.2f, 1, 0.4f}},
        {"sphere, turned box", &sphere, pose_at({0, 0, 0}), &box, {0, 1, 0}, 40, {1, 0.1f, 0.6f}},
        {"sphere, box corner", &sphere, pose_at({0, 0, 0}), &box, {1, 1, 0}, 30, {1, 1, 1}},
        {"box, sphere (sphere second)",
         &box,
         pose_at({0, 0, 0}, {0, 1, 0}, 20),
         &sphere,
         {0, 1, 0},
         0,
         {0, 1, 0.3f}},
        {"capsule, box (Bullet's test)",
         &capsule_y,
         pose_at({0, 0, 0}),
         &box,
         {0, 1, 0},
         25,
         {1, 0.3f, 0.2f}},
        {"capsule, capsule (Bullet's test)",
         &capsule_y,
         pose_at({0, 0, 0}),
         &capsule_x,
         {0, 1, 0},
         60,
         {1, 0, 1}},
        {"box, ground (Bullet's test)", &box, pose_at({0, 0, 0}), &flat, {1, 0, 0}, 10, {0.1f, 1, 0}},
    };
    for (const Case& c : cases) {
        int checked = 0, hits = 0;
        // B starts at A's centre, deep inside, and leaves along the sweep in steps of 13 mm, so
        // each case passes through overlap, boundary and separation.
        for (float t = 0; t < 6; t += 0.013f) {
            btTransform tb = pose_at(c.ta.getOrigin() + c.sweep.normalized() * t, c.b_axis, c.b_degrees);
            bool inner = truth.within(*c.a, c.ta, *c.b, tb, kSlack - kEdge);
            bool outer = truth.within(*c.a, c.ta, *c.b, tb, kSlack + kEdge);
            if (inner != outer) continue;  // on the boundary
            // A new pass for each sample, so the answer cannot come from candidates found for an
            // earlier pose.
            hl::TriggerOverlaps pass(truth.world);
            hl::VolumeState va, vb;
            // The pass needs an address to tell bodies apart, and that of a local variable will
            // do. A is a trigger with a body and B a static solid, so the pair qualifies and the
            // shapes alone decide.
            int body = 0;
            pass.begin();
            pass.add(&va, c.a, nullptr, c.ta, &body, true, 1);
            pass.add(&vb, c.b, nullptr, tb, nullptr, false, 2);
            std::vector<std::pair<uint32_t, uint32_t>> found;
            pass.find(kSlack, found);
            EXPECT_EQ(!found.empty(), inner) << c.name << " at " << t;
            ++checked;
            hits += inner;
        }
        // Both outcomes must occur often enough; otherwise a pass that gave the same answer
        // throughout could succeed.
        EXPECT_GT(hits, 10) << c.name;
        EXPECT_GT(checked - hits, 10) << c.name;
    }
}

// On a crowd of mixed shapes (triggers and solids, shared bodies, statics, items much larger than a cell
// and one far away) the pass finds exactly the pairs that a test of every pair finds, in order of ids,
// step after step while the crowd drifts, jumps, loses a volume and has one listed under a new id.
TEST(PhysicsTriggerPass, FindsTheSamePairsAsTestingEveryPairStepAfterStep) {
    BulletTruth truth;
    // The fixed seed yields the same crowd on each run, so a failure can be repeated. The unsigned
    // multiplication wraps around by design.
    uint32_t seed = 3;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits and keeps 24, which a float holds exactly, so the result lies in
        // [0, 1) and is not rounded up to 1.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    // Owns the shapes. The entries below hold raw pointers to them, which stay valid when the
    // vector grows because the shapes are allocated one by one.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    struct Placed {
        btCollisionShape* shape;
        btTransform pose;
        const void* body;
        bool trigger;
        uint32_t id;
    };
    std::vector<Placed> placed;
    // Used for their addresses alone, as identities of bodies. About 280 of the 400 items share
    // these 40, so many pairs must be rejected for having the same body.
    int bodies[40];
    for (int i = 0; i < 400; ++i) {
        float kind = next();
        if (kind < 0.4f)
            shapes.push_back(std::make_unique<btSphereShape>(0.2f + 3 * next()));
        else if (kind < 0.7f)
            shapes.push_back(std::make_unique<btCapsuleShape>(0.2f + next(), 2 * next()));
        else
            shapes.push_back(
                std::make_unique<btBoxShape>(btVector3(0.1f + 2 * next(), 0.1f + next(), 0.1f + 2 * next())));
        btVector3 p(-30 + 60 * next(), -2 + 4 * next(), -30 + 60 * next());
        btVector3 axis(next() - 0.5f, next() - 0.5f, next() - 0.5f);
        // An axis close to zero length cannot be normalised, so such an item is left unturned.
        btTransform pose = axis.length2() > 1e-4f ? pose_at(p, axis, 360 * next()) : pose_at(p);
        float owner = next();
        const void* body = owner < 0.3f ? nullptr : &bodies[static_cast<int>(next() * 40) % 40];
        placed.push_back({shapes.back().get(), pose, body, next() < 0.5f, 0});
    }
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(200, 0.5f, 200)));  // ground: a big solid
    placed.push_back({shapes.back().get(), pose_at({0, -2, 0}), nullptr, false, 0});
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(40, 1, 3)));  // a big trigger on a body
    placed.push_back({shapes.back().get(), pose_at({0, 0, 5}, {0, 1, 0}, 15), &bodies[0], true, 0});
    shapes.push_back(std::make_unique<btSphereShape>(2));  // far away: the grid's cells grow
    placed.push_back({shapes.back().get(), pose_at({3000, 0, -2000}), &bodies[1], true, 0});
    // Uses the same sphere as the entry before, 1 m away from it. With a body on one side and a
    // trigger among the two, this far pair must be found.
    placed.push_back({shapes.back().get(), pose_at({3001, 0, -2000}), nullptr, false, 0});
    // Ids in an order of their own, so that the order of the pairs is not the order of the list.
    for (size_t i = 0; i < placed.size(); ++i) placed[i].id = static_cast<uint32_t>((i * 7919) % 1009 + 1);

    // Sized once and kept for the whole test, so each item hands the pass the same state address
    // at each step.
    std::vector<hl::VolumeState> states(placed.size());
    // One pass serves all the checks below, so the candidates it keeps between steps are put to
    // the test as well.
    hl::TriggerOverlaps pass(truth.world);
    std::vector<bool> listed(placed.size(), true);
    // Lists the present items anew, runs the pass and compares the result with every pair tested
    // by Bullet. It returns the pairs as indices into placed, the smaller one first.
    auto check = [&](const char* when) {
        pass.begin();
        // The pass names items by the order in which they were added. Once an item is left out the
        // numbers shift: with item 30 missing, number 30 means placed[31]. This table leads back.
        std::vector<size_t> added;  // placed index by item
        for (size_t i = 0; i < placed.size(); ++i)
            if (listed[i]) {
                pass.add(&states[i], placed[i].shape, nullptr, placed[i].pose, placed[i].body,
                         placed[i].trigger, placed[i].id);
                added.push_back(i);
            }
        std::vector<std::pair<uint32_t, uint32_t>> found;
        pass.find(kSlack, found);
        std::set<std::pair<size_t, size_t>> grid;
        uint64_t last_key = 0;
        for (auto [a, b] : found) {
            size_t i = added.at(a), j = added.at(b);
            // Packs both ids into one number, the first in the upper half, so comparing keys
            // compares pairs. Strictly rising keys rule out wrong order and duplicates at once;
            // ids start at 1, so the first key is above 0.
            uint64_t key = (uint64_t(placed[i].id) << 32) | placed[j].id;
            EXPECT_LT(placed[i].id, placed[j].id) << when;
            EXPECT_GT(key, last_key) << when << ": out of order or twice";
            last_key = key;
            grid.insert({std::min(i, j), std::max(i, j)});
        }
        size_t expected = 0, boundary = 0;
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j) {
                const Placed& a = placed[i];
                const Placed& b = placed[j];
                if (!listed[i] || !listed[j]) continue;
                // A pair counts if it has at least one trigger, at least one body, and not the
                // same body on both sides. The pass has to apply the same rules on its own.
                if (!a.trigger && !b.trigger) continue;
                if (!a.body && !b.body) continue;
                if (a.body && a.body == b.body) continue;
                // Bullet rounds a box's corners by its margin; the pass keeps them square.
                const bool box = a.shape->getShapeType() == BOX_SHAPE_PROXYTYPE ||
                                 b.shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
                // With a margin of 0.04, a square corner sticks out 0.04 * (sqrt(3) - 1), about 29
                // mm, beyond Bullet's rounded one. Only the outer limit is widened, since the pass
                // can just see such a pair earlier, not later.
                const float corner = box ? 0.04f * (std::sqrt(3.0f) - 1) : 0;
                bool inner = truth.within(*a.shape, a.pose, *b.shape, b.pose, kSlack - kEdge);
                bool outer = truth.within(*a.shape, a.pose, *b.shape, b.pose, kSlack + kEdge + corner);
                if (inner != outer) {
                    ++boundary;
                    continue;
                }
                EXPECT_EQ(grid.count({i, j}) == 1, inner) << when << ": pair " << i << ", " << j;
                expected += inner;
            }
        // Guards against a crowd so sparse that agreement would mean little.
        EXPECT_GT(expected, 200u) << when;
        // Pairs ruled out above are skipped before any comparison, so this bound on the total is
        // what limits them: beyond the confirmed pairs there is room only for those on the
        // boundary.
        EXPECT_LE(grid.size(), expected + boundary) << when;
        return grid;
    };
    auto grid = check("first step");
    EXPECT_TRUE(grid.count({placed.size() - 2, placed.size() - 1}));  // the far pair
    // Drifting a few centimetres a step: the candidates hold for most steps.
    const uint64_t searches = pass.candidate_searches();
    for (int step = 0; step < 12; ++step) {
        // Every third item of the random crowd moves by (0.04, -0.03), which is 5 cm a step. The
        // ground, the big trigger and the far pair stay where they are.
        for (size_t i = 0; i < 400; i += 3)
            placed[i].pose.setOrigin(placed[i].pose.getOrigin() + btVector3(0.04f, 0, -0.03f));
        check("drifting");
    }
    // Fewer than 6 searches in 12 steps: the pass must reuse its candidates, while the checks
    // above show that no pair is lost by it.
    EXPECT_LT(pass.candidate_searches() - searches, 6u);
    // One jumps across the crowd, one leaves, one comes back as a new registration, one turns trigger.
    placed[10].pose.setOrigin(placed[20].pose.getOrigin());
    // A jump goes far beyond a slow drift, so candidates kept from the last step no longer cover
    // this item.
    check("after a jump");
    // The item stays off the list for the remaining checks, which also shifts the numbers of the
    // items after it.
    listed[30] = false;
    check("after a removal");
    // 5000 lies above the other ids, so it stays unique, and the item's pairs move to new places
    // in the order. Its state and shape are the same as before.
    placed[40].id = 5000;
    check("under a new id");
    // Changes which pairs qualify without moving anything, so the pass may not rely on the trigger
    // flag of an earlier step.
    placed[50].trigger = !placed[50].trigger;
    check("after a trigger switch");
}

// A crowd large enough for the workers to take the candidates' tests and their search in parts: the
// pairs come out the same, in the same order, with one thread, two or four, step after step as the
// people walk (and the candidates are searched for anew).
TEST(PhysicsTriggerPass, WorkersFindTheSamePairsInTheSameOrderAsOneThread) {
    BulletTruth truth;
    hl::test::CrowdPoints random{11};
    auto next = [&random] { return random.next(); };
    btSphereShape sight(3);
    btCapsuleShape person(0.5f, 1);
    btBoxShape ground(btVector3(60, 0.5f, 60)), block(btVector3(2, 1, 2));
    struct Placed {
        btCollisionShape* shape;
        btTransform pose;
        const void* body;
        bool trigger;
        btVector3 walk;  // metres a step
    };
    std::vector<Placed> placed;
    // Has its final size from the start, since the addresses of the elements serve as body
    // identities.
    std::vector<int> bodies(1200);
    for (int& b : bodies) {
        const btVector3 at(-25 + 50 * next(), 0, -25 + 50 * next());
        const float heading = 2 * SIMD_PI * next();
        const btVector3 walk = btVector3(std::cos(heading), 0, std::sin(heading)) * (0.03f + 0.05f * next());
        // A person and the sight around it share one body and must not pair. A sight without a
        // body can still pair with people, but not with another sight that has none.
        const void* body = next() < 0.05f ? nullptr : &b;  // a few sights stand on their own
        placed.push_back({&sight, pose_at(at), body, true, walk});
        placed.push_back({&person, pose_at(at + btVector3(0, 1, 0)), &b, false, walk});
    }
    placed.push_back({&ground, pose_at({0, -0.5f, 0}), nullptr, false, {0, 0, 0}});
    // Nine static blocks in three rows, at -21, -7 and 7 on both axes.
    for (int i = 0; i < 9; ++i)
        placed.push_back(
            {&block, pose_at({-21.0f + 14 * (i % 3), 1, -21.0f + 14 * (i / 3)}), nullptr, false, {0, 0, 0}});

    std::vector<hl::VolumeState> states(placed.size());
    // Declared before the passes, so the workers are destroyed after them; the passes hold
    // pointers to them.
    hl::Workers two(2), four(4);
    hl::TriggerOverlaps one_thread(truth.world), on_two(truth.world), on_four(truth.world);
    on_two.set_workers(&two);
    on_four.set_workers(&four);
    // Gives each pass the same items in the same order with the same ids, so the item numbers in
    // the results can be compared directly. The modulus 2411 is prime and above the 2410 items,
    // which keeps the ids distinct.
    auto find = [&](hl::TriggerOverlaps& pass) {
        pass.begin();
        for (size_t i = 0; i < placed.size(); ++i)
            pass.add(&states[i], placed[i].shape, nullptr, placed[i].pose, placed[i].body, placed[i].trigger,
                     static_cast<uint32_t>((i * 7919) % 2411 + 1));
        std::vector<std::pair<uint32_t, uint32_t>> found;
        pass.find(kSlack, found);
        return found;
    };
    for (int step = 0; step < 40; ++step) {
        const auto serial = find(one_thread);
        ASSERT_GT(serial.size(), 20000u);  // enough candidates for every part
        // Comparing the vectors checks the order as well as the pairs, so parts finished by
        // different threads must be put together in a fixed order.
        EXPECT_EQ(find(on_two), serial) << "step " << step;
        EXPECT_EQ(find(on_four), serial) << "step " << step;
        // Moves the people after all three passes have run, so that they see the same poses within
        // a step.
        for (Placed& p : placed) p.pose.setOrigin(p.pose.getOrigin() + p.walk);
    }
    // More than the first search has to happen, or the search in parts would hardly be exercised.
    // The next line shows that the decision to search does not depend on the number of workers.
    EXPECT_GE(on_four.candidate_searches(), 3u);
    EXPECT_EQ(on_four.candidate_searches(), one_thread.candidate_searches());
}

// The physics world hands its trigger pass the engine's workers: a walking crowd hears the same notices,
// in the same order, whatever their number.
TEST(PhysicsTriggerPass, ACrowdHearsTheSameNoticesInTheSameOrderWhateverTheWorkers) {
    // Plays the same walk with the given number of workers and returns the raw journal. It is not
    // sorted as in take_journal, because here the order of the notices is part of the result.
    auto walk = [](size_t workers) {
        hl::test::TestEngine engine;
        engine.core->workers().set_count(workers);
        contact_journal().clear();
        std::vector<hl::GameObject*> people;
        engine.core->load_scene_with("Crowd", [&](hl::Scene& s) {
            s.create_object("Ground")->add_component<hl::PlaneVolume>()->size = {80, 0, 80};
            // The same seed in each call places the people alike, whatever the number of workers.
            hl::test::CrowdPoints random{5};
            auto next = [&random] { return random.next(); };
            for (int i = 0; i < 900; ++i) {
                auto* o = s.create_object("P" + std::to_string(i));
                o->set_position({-20 + 40 * next(), 0, -20 + 40 * next()});
                auto* body = o->add_component<hl::Body>();
                body->isKinematic = true;
                o->add_component<hl::CapsuleVolume>()->center = {0, 1, 0};
                auto* sight = s.create_object("S" + std::to_string(i), o);
                auto* sphere = sight->add_component<hl::SphereVolume>();
                sphere->radius = 3;
                sphere->isTrigger = true;
                // Only the sights have a listener, so the journal holds what each sight hears and
                // no lines from the people or the ground.
                sight->add_component<ContactJournal>();
                people.push_back(o);
            }
        });
        for (int frame = 0; frame < 30; ++frame) {
            for (size_t i = 0; i < people.size(); ++i) {
                // The heading is worked out from the index and the frame alone, so two walks
                // follow the same paths. It turns slowly, and each person moves 8 cm a frame.
                const float heading = 0.37f * static_cast<float>(i) + 0.02f * static_cast<float>(frame);
                people[i]->translate(Vec3(std::cos(heading), 0, std::sin(heading)) * 0.08f);
            }
            engine.frames(1);
        }
        std::vector<std::string> journal;
        // Swapping hands over the long list without copying it and leaves the shared journal empty
        // for the next walk.
        journal.swap(contact_journal());
        return journal;
    };
    const std::vector<std::string> serial = walk(1);
    ASSERT_GT(serial.size(), 100000u);
    // Compared as a plain condition, so a mismatch reports false instead of printing two lists of
    // over a hundred thousand lines.
    EXPECT_TRUE(walk(4) == serial);
}

namespace {

// Hears trigger entries through a base class that overrides them.
class EntryBase : public hl::Component {
public:
    void on_trigger_enter(hl::Volume& v) override {
        contact_journal().push_back(object().name() + ":" + tag + ":" + v.object().name());
    }
    // Shows in the journal which class was attached; the derived class replaces it in its
    // constructor.
    std::string tag = "base";
};
// Overrides no handler itself. If listeners were recognised by the overrides of their own class
// alone, this one would be missed.
class InheritedEntry : public EntryBase {
public:
    InheritedEntry() { tag = "inherited"; }
};
HL_REGISTER_COMPONENT(InheritedEntry) {}
// Overrides only the touch notices.
class TouchOnly : public hl::Component {
public:
    // In the scene below its object takes part in trigger overlaps only, so a "touch-only" line in
    // the journal would mean a notice of the wrong kind.
    void on_touch_start(hl::Volume& v) override {
        contact_journal().push_back(object().name() + ":touch-only:" + v.object().name());
    }
};
HL_REGISTER_COMPONENT(TouchOnly) {}

}  // namespace

// More kinds of pairs through whole scenes: a trigger on a child of a moving body against a static
// mesh, a trigger much larger than the others, capsules, and who hears a notice.
TEST(PhysicsTriggerPass, ScenesOfMoreShapesAndListeners) {
    struct Case {
        const char* name;
        std::function<void(hl::Scene&)> build;  // makes "S" near the origin and the mover "M"
        std::vector<std::vector<std::string>> steps;
        // Cases without a path of their own use this one. The middle points are half a metre off
        // the centre, so the shapes overlap without being concentric.
        std::vector<Vec3> path{{-70, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0}, {70, 0, 0}};  // M, step by step
    };
    auto logged = [](hl::Scene& s, const char* name, hl::GameObject* parent = nullptr) {
        auto* o = s.create_object(name, parent);
        o->add_component<ContactJournal>();
        return o;
    };
    auto kinematic = [](hl::GameObject* o) {
        auto* b = o->add_component<hl::Body>();
        b->isKinematic = true;
        b->useGravity = false;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"trigger on a child of a dynamic body, static mesh",
         [&](hl::Scene& s) {
             auto* mesh = logged(s, "S")->add_component<hl::MeshVolume>();
             // A flat square of 4 by 4 m made of two triangles that share the diagonal from vertex
             // 0 to 2. It is solid and has no body.
             mesh->vertices = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
             mesh->triangles = {0, 2, 1, 0, 3, 2};
             auto* m = logged(s, "M");
             // The body is dynamic, but its one volume is a trigger, so nothing pushes it off the
             // path and the mesh sends no touch.
             auto* b = m->add_component<hl::Body>();
             b->useGravity = false;
             auto* sight = logged(s, "Mc", m);
             sight->add_component<hl::SphereVolume>()->isTrigger = true;
         },
         {none,
          {"M:enter:S", "Mc:enter:S", "S:enter:Mc"},
          {"M:stay:S", "Mc:stay:S", "S:stay:Mc"},
          {"M:exit:S", "Mc:exit:S", "S:exit:Mc"}}},
        {"a large static trigger, a capsule on a body",
         [&](hl::Scene& s) {
             auto* zone = logged(s, "S")->add_component<hl::BoxVolume>();
             zone->isTrigger = true;
             // The zone reaches 150 m either way on x and 4.5 m on z. The path crosses it almost
             // end to end, from -140 to 130, as one lasting overlap, and leaves only when z goes
             // to 8.
             zone->size = {300, 2, 9};
             auto* m = logged(s, "M");
             kinematic(m);
             m->add_component<hl::CapsuleVolume>()->direction = 2;
         },
         {{"M:enter:S", "S:enter:M"},
          {"M:stay:S", "S:stay:M"},
          {"M:stay:S", "S:stay:M"},
          {"M:exit:S", "S:exit:M"}},
         {{-140, 0, 0}, {0, 0, 3}, {130, 0, -3}, {130, 0, 8}}},
        {"capsule trigger on a body, capsule solid on another",
         [&](hl::Scene& s) {
             auto* so = logged(s, "S");
             // Both sides are kinematic here. That rules out touches, but trigger notices still go
             // to both.
             kinematic(so);
             so->add_component<hl::CapsuleVolume>();
             auto* m = logged(s, "M");
             kinematic(m);
             auto* c = m->add_component<hl::CapsuleVolume>();
             c->isTrigger = true;
             c->direction = 0;
         },
         {none, {"M:enter:S", "S:enter:M"}, {"M:stay:S", "S:stay:M"}, {"M:exit:S", "S:exit:M"}}},
        {"an inherited handler hears; a component for touches only does not hear triggers",
         [&](hl::Scene& s) {
             auto* so = s.create_object("S");
             // Two listeners on one object, of which just the inherited one handles entries.
             // Neither overrides stay or exit and M has no listener, so one line is expected for
             // the whole path.
             so->add_component<InheritedEntry>();
             so->add_component<TouchOnly>();
             so->add_component<hl::BoxVolume>()->isTrigger = true;
             auto* m = s.create_object("M");
             kinematic(m);
             m->add_component<hl::SphereVolume>();
         },
         {none, {"S:inherited:M"}, none, none}},
    };
    for (const Case& c : cases) {
        hl::test::TestEngine engine;
        contact_journal().clear();
        engine.core->load_scene_with("Contacts", c.build);
        hl::GameObject* m = engine.scene().find("M");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            m->set_position(c.path[i]);
            engine.core->run_frame(hl::Time::kFixedStep);
            EXPECT_EQ(take_journal(), c.steps[i]) << c.name << ", step " << i;
        }
    }
}

// Two handlers on one object: the first disables the second, which then hears nothing; enabled again,
// it hears the next notice.
TEST(PhysicsContactHandlers, HandlerThatDisablesTheNextListenerOnItsObjectSilencesIt) {
    hl::test::TestEngine engine;
    contact_journal().clear();
    ContactJournal* second = nullptr;
    engine.core->load_scene_with("Handlers", [&](hl::Scene& scene) {
        auto* s = scene.create_object("S");
        auto* first = s->add_component<ContactJournal>();
        second = s->add_component<ContactJournal>();
        first->on_enter = [&second](ContactJournal&, hl::Volume&) { second->set_enabled(false); };
        s->add_component<hl::BoxVolume>()->isTrigger = true;
        auto* m = scene.create_object("M");
        m->add_component<hl::Body>()->isKinematic = true;
        m->add_component<hl::SphereVolume>();
    });
    engine.core->run_frame(hl::Time::kFixedStep);
    // The one line comes from the first listener, which logs before it runs the handler; the
    // second would have written the same text again.
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"S:enter:M"}));
    second->set_enabled(true);
    engine.core->run_frame(hl::Time::kFixedStep);
    // Two equal lines, one from each listener. The second gets a stay although it missed the
    // enter, because the state of the overlap belongs to the pair of volumes and not to the
    // listener.
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"S:stay:M", "S:stay:M"}));
}

// A grenade made inside its thrower's capsule: while either body ignores the other, the two neither push
// each other nor send notices about their volumes (solid or trigger); other contacts go on as before.
TEST(PhysicsBodies, IgnoredBodyNeitherPushesNorNotifies) {
    enum class Who { Nobody, Grenade, Thrower };
    // The round with Nobody is the control: the same scene must then give the notices and the push
    // whose absence the other two rounds check.
    for (Who who : {Who::Nobody, Who::Grenade, Who::Thrower}) {
        hl::test::TestEngine engine;
        contact_journal().clear();
        hl::Body *thrower = nullptr, *grenade = nullptr;
        engine.core->load_scene_with("Throw", [&](hl::Scene& s) {
            auto* t = s.create_object("T");
            t->add_component<ContactJournal>();
            thrower = t->add_component<hl::Body>();
            thrower->useGravity = false;
            thrower->freezeRotation = true;
            t->add_component<hl::CapsuleVolume>();
            // The reach and the capsule belong to the same body, so they do not pair with each
            // other. The grenade starts inside both, which puts a solid and a trigger contact
            // under the same setting.
            auto* reach = t->add_component<hl::SphereVolume>();  // a trigger around the thrower
            reach->isTrigger = true;
            reach->radius = 1.5f;
            auto* g = s.create_object("G");
            g->set_position({0.1f, 0.2f, 0});
            g->add_component<ContactJournal>();
            grenade = g->add_component<hl::Body>();
            grenade->useGravity = false;
            grenade->mass = 0.4f;
            g->add_component<hl::SphereVolume>()->radius = 0.1f;
            auto* wall = s.create_object("W");  // ahead of the throw, still hit
            wall->set_position({3, 0, 0});
            wall->add_component<ContactJournal>();
            wall->add_component<hl::BoxVolume>();
        });
        // The setting is made on one side only in each round, and it has to silence both.
        if (who == Who::Grenade) grenade->ignore_contacts_with(thrower);
        if (who == Who::Thrower) thrower->ignore_contacts_with(grenade);
        grenade->set_velocity({2, 0, 0});
        std::vector<std::string> heard;
        for (int i = 0; i < 30; ++i) {  // half a second: out of the capsule, out of the trigger
            engine.core->run_frame(hl::Time::kFixedStep);
            // Stays repeat at each step, so a line is kept only the first time it is heard; the
            // checks below ask whether it came at all.
            for (auto& line : take_journal())
                if (std::find(heard.begin(), heard.end(), line) == heard.end()) heard.push_back(line);
        }
        const bool ignored = who != Who::Nobody;
        auto heard_line = [&](const std::string& line) {
            return std::find(heard.begin(), heard.end(), line) != heard.end();
        };
        // Both operands are booleans, so not equal means the line was heard exactly when nobody
        // was ignored.
        EXPECT_NE(heard_line("G:touch:T"), ignored) << static_cast<int>(who);
        EXPECT_NE(heard_line("T:enter:G") || heard_line("T:touch:G"), ignored) << static_cast<int>(who);
        EXPECT_NE(heard_line("G:enter:T"), ignored) << static_cast<int>(who);
        if (ignored) {
            EXPECT_NEAR(thrower->object().position().x, 0, 1e-4f);
            // Thirty steps of 0.02 s make 0.6 s; at an unhindered 2 m/s the grenade gets from 0.1
            // to 1.3 m.
            EXPECT_NEAR(grenade->object().position().x, 0.1f + 2 * 0.6f, 0.02f);
            EXPECT_NEAR(grenade->object().position().y, 0.2f, 1e-4f);
        } else {
            // The grenade was thrown along x without gravity, so a vertical speed or a shift of
            // the thrower can come only from the two pushing each other.
            EXPECT_GT(std::fabs(thrower->object().position().x) + std::fabs(grenade->velocity().y), 0.01f);
        }
    }
}

// Clearing the setting, or removing the ignored body, brings contacts back; a body never ignores itself.
TEST(PhysicsBodies, IgnoringEndsWhenClearedOrTheOtherBodyGoes) {
    hl::test::TestEngine engine;
    contact_journal().clear();
    hl::Body *a = nullptr, *b = nullptr;
    engine.core->load_scene_with("Pair", [&](hl::Scene& s) {
        for (const char* name : {"A", "B"}) {
            auto* o = s.create_object(name);
            o->add_component<ContactJournal>();
            auto* body = o->add_component<hl::Body>();
            body->useGravity = false;
            // A is dynamic, so the pair can touch at all; B is kinematic and stays at the origin
            // while A may be pushed away.
            body->isKinematic = std::string(name) == "B";
            o->add_component<hl::SphereVolume>();
            (std::string(name) == "A" ? a : b) = body;
        }
    });
    // Asking a body to ignore itself leaves the setting empty.
    a->ignore_contacts_with(a);
    EXPECT_EQ(a->ignored_body(), nullptr);
    a->ignore_contacts_with(b);
    EXPECT_EQ(a->ignored_body(), b);
    engine.core->run_frame(hl::Time::kFixedStep);
    EXPECT_TRUE(take_journal().empty());
    // Null clears the setting. The bodies have overlapped since the start, yet the contact is
    // reported as a new touch.
    a->ignore_contacts_with(nullptr);
    engine.core->run_frame(hl::Time::kFixedStep);
    EXPECT_EQ(take_journal(), (std::vector<std::string>{"A:touch:B", "B:touch:A"}));

    // The step before may have pushed A away, so it is put back on B at rest. The pair would then
    // still be touching if it were not for the setting.
    a->object().set_position({0, 0, 0});
    a->set_velocity({});
    a->ignore_contacts_with(b);
    engine.core->run_frame(hl::Time::kFixedStep);
    EXPECT_EQ(take_journal(), (std::vector<std::string>{}));  // the pair ends silently while ignored
    engine.scene().remove_now(&b->object());
    // The setting must not keep pointing at a body that is gone; it reads as null as soon as the
    // object is removed.
    EXPECT_EQ(a->ignored_body(), nullptr);
}
