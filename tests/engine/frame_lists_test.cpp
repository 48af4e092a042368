// The frame loop calls only the components whose type overrides a phase's notice, and finds by component
// type read an index; both must follow the scene as it changes, also from inside handlers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_api/animation.h"
#include "engine_api/camera.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "tests/support/test_engine.h"

namespace {

// The function-local static is made on first use and then shared by every component and test in
// the process. It outlives each fixture, so SetUp() and frame() have to clear it.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}
// An entry is the object's name, a colon and the notice, such as "A:update". The component must
// already sit on an object, since the name is read through it at the time of the call.
void note(const hl::Component& c, const char* what) {
    journal().push_back(c.object().name() + ":" + what);
}

// Each overrides the notices its name says.
class StepOnly : public hl::Component {
public:
    void on_physics_step() override { note(*this, "step"); }
};
class UpdateOnly : public hl::Component {
public:
    void on_update() override { note(*this, "update"); }
};
class LateOnly : public hl::Component {
public:
    void on_late_update() override { note(*this, "late"); }
};
class GuiOnly : public hl::Component {
public:
    void on_gui() override { note(*this, "gui"); }
};
class EveryPhase : public hl::Component {
public:
    void on_update() override { note(*this, "update"); }
    void on_late_update() override { note(*this, "late"); }
    void on_gui() override { note(*this, "gui"); }
};
class Quiet : public hl::Component {};
// Overrides nothing itself, but its base does.
class InheritsUpdate : public UpdateOnly {};
// Not registered: the loop cannot know what it overrides.
class Unregistered : public hl::Component {
public:
    void on_physics_step() override { note(*this, "step"); }
    void on_late_update() override { note(*this, "late"); }
};
// Runs the action given for the current frame in its update (frame 1 is the first after the load).
class Director : public hl::Component {
public:
    // Entry 0 belongs to frame 1. An empty function is skipped, so a frame can be left without an
    // action.
    std::vector<std::function<void(hl::Scene&)>> frames;
    // Counts this component's own updates, not the engine's frames: it stands still while the
    // component gets no update.
    int frame = 0;
    void on_update() override {
        // The increment comes first, so the first update makes frame 1 and runs frames[0]. The
        // size is compared before the index is used; once the list is used up, updates do nothing.
        if (++frame <= static_cast<int>(frames.size()) && frames[frame - 1]) frames[frame - 1](scene());
    }
};

// Finds by type: a base type, one derived and registered, one derived and unregistered.
class Marker : public hl::Component {};
class DerivedMarker : public Marker {};
class UnregisteredMarker : public Marker {};

// Unregistered and UnregisteredMarker are left out of this list on purpose. The tests put them on
// objects with attach() and a ready-made instance, not with add_component().
HL_REGISTER_COMPONENT(StepOnly) {}
HL_REGISTER_COMPONENT(UpdateOnly) {}
HL_REGISTER_COMPONENT(LateOnly) {}
HL_REGISTER_COMPONENT(GuiOnly) {}
HL_REGISTER_COMPONENT(EveryPhase) {}
HL_REGISTER_COMPONENT(Quiet) {}
HL_REGISTER_COMPONENT(InheritsUpdate) {}
HL_REGISTER_COMPONENT(Director) {}
HL_REGISTER_COMPONENT(Marker) {}
HL_REGISTER_COMPONENT(DerivedMarker) {}

using Journal = std::vector<std::string>;

// googletest makes a new fixture, and with it a new engine, for each test; only the journal
// carries over.
struct FrameLists : ::testing::Test {
    hl::test::TestEngine engine;
    void SetUp() override { journal().clear(); }
    void load(const std::function<void(hl::Scene&)>& fill) { engine.core->load_scene_with("Lists", fill); }
    // One frame with one physics step; returns what it journaled.
    Journal frame() {
        // Drops whatever was noted since the last frame, so the result holds this frame's calls
        // alone.
        journal().clear();
        // A frame exactly one fixed step long makes one physics step due, so each step notice
        // appears once.
        engine.core->run_frame(hl::Time::kFixedStep);
        return journal();
    }
    // Gives one name per component found, in the order of the find. An object carrying two
    // matching components is therefore listed twice, as A1 is in the removal test.
    template <class T>
    std::vector<std::string> found() {
        std::vector<std::string> out;
        for (T* t : engine.scene().find_components<T>()) out.push_back(t->object().name());
        return out;
    }
};

}  // namespace

TEST_F(FrameLists, OverridingTypesAreCalledInSceneOrderPhaseByPhase) {
    load([](hl::Scene& s) {
        auto* a = s.create_object("A");
        a->add_component<Quiet>();
        a->add_component<LateOnly>();
        a->add_component<UpdateOnly>();
        auto* b = s.create_object("B");
        b->attach(std::make_unique<Unregistered>());
        s.create_object("C", a)->add_component<InheritsUpdate>();  // after A, before B in scene order
        s.create_object("D")->add_component<GuiOnly>();
        s.create_object("E")->add_component<StepOnly>();
        s.create_object("Idle")->add_component<Quiet>();
    });
    // Each phase finishes for the whole scene before the next begins: step, update, late, gui. B
    // is called in both of its phases although its type is unregistered, and C through the
    // override it inherits. Quiet adds nothing.
    EXPECT_EQ(frame(), (Journal{"B:step", "E:step", "A:update", "C:update", "A:late", "B:late", "D:gui"}));
    // A frame without a physics step calls no physics-step notice.
    journal().clear();
    // The frame before used up its whole step, so a quarter of a step is not enough for another
    // one. The other phases still run once.
    engine.core->run_frame(hl::Time::kFixedStep / 4);
    EXPECT_EQ(journal(), (Journal{"A:update", "C:update", "A:late", "B:late", "D:gui"}));
}

TEST_F(FrameLists, HandlersChangingTheSceneMidFrameAreSeenAtTheRightTime) {
    load([](hl::Scene& s) {
        // The order of creation matters here. Dozer stands before Director and has had its update
        // when the action runs; all the objects created after Director are still waiting for
        // theirs.
        s.create_object("Dozer")->add_component<EveryPhase>();
        auto* director = s.create_object("Director")->add_component<Director>();
        s.create_object("Victim")->add_component<EveryPhase>();
        auto* sleeper = s.create_object("Sleeper");
        sleeper->add_component<EveryPhase>();
        sleeper->set_active(false);
        s.create_object("Muted")->add_component<EveryPhase>();
        s.create_object("Host")->add_component<Quiet>();
        s.create_object("Witness")->add_component<EveryPhase>();
        director->frames.push_back([](hl::Scene& scene) {
            scene.find("Dozer")->set_active(false);       // updated already: no late or gui notice
            scene.remove_now(scene.find("Victim"));       // gone before its turn
            scene.find_any("Sleeper")->set_active(true);  // active too late for this frame
            scene.find("Muted")->get_component<EveryPhase>()->set_enabled(false);
            scene.find("Host")->add_component<EveryPhase>();  // starts next frame
            scene.create_object("Newcomer")->add_component<UpdateOnly>();
        });
    });
    // Witness stands behind every object that was changed and still gets all three calls, so
    // altering the lists in mid-walk must not skip or repeat those that follow.
    EXPECT_EQ(frame(), (Journal{"Dozer:update", "Witness:update", "Witness:late", "Witness:gui"}));
    // Director has only one action, so this frame changes nothing. Sleeper and Host take their
    // places in scene order, not in the order they became active or were added; Newcomer, the last
    // root created, comes last.
    EXPECT_EQ(frame(),
              (Journal{"Sleeper:update", "Host:update", "Witness:update", "Newcomer:update", "Sleeper:late",
                       "Host:late", "Witness:late", "Sleeper:gui", "Host:gui", "Witness:gui"}));
}

TEST_F(FrameLists, CallsFollowReparentingAndSceneReloads) {
    load([](hl::Scene& s) {
        s.create_object("A")->add_component<UpdateOnly>();
        s.create_object("B")->add_component<UpdateOnly>();
    });
    EXPECT_EQ(frame(), (Journal{"A:update", "B:update"}));
    // A parent comes before its children in scene order, so A moves from before B to behind it.
    engine.scene().find("A")->set_parent(engine.scene().find("B"));
    EXPECT_EQ(frame(), (Journal{"B:update", "A:update"}));
    // Disabling a component silences that component alone; A is now a child of B and is still
    // called.
    engine.scene().find("B")->get_component<UpdateOnly>()->set_enabled(false);
    EXPECT_EQ(frame(), (Journal{"A:update"}));

    // The new scene replaces the old one, so neither A nor B may remain in the calls.
    load([](hl::Scene& s) { s.create_object("Next")->add_component<UpdateOnly>(); });
    EXPECT_EQ(frame(), (Journal{"Next:update"}));
    load([](hl::Scene&) {});
    EXPECT_EQ(frame(), Journal{});
}

TEST_F(FrameLists, FindsByTypeFollowTheSceneAsItChanges) {
    load([](hl::Scene& s) {
        s.create_object("A")->add_component<Marker>();
        s.create_object("B")->add_component<DerivedMarker>();
        auto* hidden = s.create_object("Hidden");
        hidden->add_component<Marker>();
        hidden->set_active(false);
        // "t" is the id used to look the template up and "T" the object's name, which its
        // instances carry in the finds below.
        s.create_template("t", "T")->add_component<Marker>();
    });
    hl::Scene& s = engine.scene();
    using Names = std::vector<std::string>;
    EXPECT_EQ(found<Marker>(), (Names{"A", "B"})) << "templates and inactive objects are never found";
    EXPECT_EQ(found<DerivedMarker>(), (Names{"B"}));

    // A find by the base type must also return a derived type that was never registered.
    s.create_object("C")->attach(std::make_unique<UnregisteredMarker>());
    EXPECT_EQ(found<Marker>(), (Names{"A", "B", "C"}));
    s.find("C")->get_component<Marker>()->set_enabled(false);
    EXPECT_EQ(found<Marker>(), (Names{"A", "B", "C"})) << "finds see disabled components too";

    s.find("A")->set_active(false);
    EXPECT_EQ(found<Marker>(), (Names{"B", "C"}));
    // The single find returns the first match in scene order. A would be first but is inactive,
    // which leaves B.
    EXPECT_EQ(s.find_component<Marker>()->object().name(), "B");
    // An inactive object has to be fetched with find_any(). Once it is active again, find() on the
    // next line returns it.
    s.find_any("A")->set_active(true);
    s.find("A")->set_parent(s.find("C"));
    EXPECT_EQ(found<Marker>(), (Names{"B", "C", "A"}));

    // Takes away the component and leaves object B in place. B must drop out of the finds by
    // Marker as well, which the check after the instantiation shows.
    s.remove_now(s.find("B")->get_component<DerivedMarker>());
    EXPECT_EQ(found<DerivedMarker>(), Names{});
    s.instantiate(*s.find_template("t"));
    EXPECT_EQ(found<Marker>(), (Names{"C", "A", "T"}));
    // A registered type with no component in the scene gives an empty list.
    EXPECT_EQ(found<Quiet>(), Names{});

    load([](hl::Scene& next) { next.create_object("Fresh")->add_component<DerivedMarker>(); });
    EXPECT_EQ(found<Marker>(), (Names{"Fresh"}));
}

TEST_F(FrameLists, MainCameraFollowsSceneOrder) {
    hl::Camera *first = nullptr, *second = nullptr;
    load([&](hl::Scene& s) {
        for (const char* name : {"First", "Second"}) {
            auto* o = s.create_object(name);
            o->set_tag("MainCamera");
            (o->name() == "First" ? first : second) = o->add_component<hl::Camera>();
        }
    });
    EXPECT_EQ(hl::Camera::main(), first);
    // Both cameras keep their tag and stay active. Only the order changes: First becomes a child
    // of Second and so comes after it.
    first->object().set_parent(&second->object());
    EXPECT_EQ(hl::Camera::main(), second);
}

// The animation subsystem reaches its components through the index: a clip added, removed, disabled or
// deactivated by a handler during the update is advanced, or not, in that same frame.
TEST_F(FrameLists, AnimationsAddedOrDroppedDuringTheUpdateAreAdvancedAccordingly) {
    // The length of 100 keeps the clip's end out of play, as the largest time expected below is
    // two fixed steps.
    auto add_clip = [](hl::GameObject& o) {
        auto* c = o.add_component<hl::ClipAnimation>();
        c->clip.length = 100;
        return c;
    };
    // Declared outside the fill because the director's actions use both in later frames, long
    // after the fill has returned. The first action sets late.
    hl::ClipAnimation *mover = nullptr, *late = nullptr;
    load([&](hl::Scene& s) {
        mover = add_clip(*s.create_object("Mover"));
        auto* director = s.create_object("Director")->add_component<Director>();
        director->frames = {
            [&](hl::Scene& scene) { late = add_clip(*scene.create_object("Late")); },
            [&](hl::Scene& scene) { scene.find("Late")->set_active(false); },
            [&](hl::Scene& scene) {
                scene.find_any("Late")->set_active(true);
                // This destroys the component mover points to, so the pointer must not be used
                // from frame 3 on.
                scene.remove_now(mover);
            },
            [&](hl::Scene&) { late->set_enabled(false); },
        };
    });
    const float dt = hl::Time::kFixedStep;
    struct Step {
        float mover, late;  // clip times after the frame; -1: removed
    };
    // Late is created during the update of frame 1 and already advanced to dt in it. Deactivated
    // in frame 2, it stays at dt; reactivated in frame 3, it reaches 2 * dt; disabled in frame 4,
    // it stays there.
    const Step steps[] = {{dt, dt}, {2 * dt, dt}, {-1, 2 * dt}, {-1, 2 * dt}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        frame();
        // A negative time marks the removed component, whose pointer no longer leads anywhere.
        if (steps[i].mover >= 0) {
            EXPECT_FLOAT_EQ(mover->time(), steps[i].mover) << "frame " << i + 1;
        }
        // An ASSERT, since the next line dereferences the pointer and the test cannot go on
        // without it.
        ASSERT_NE(late, nullptr);
        EXPECT_FLOAT_EQ(late->time(), steps[i].late) << "frame " << i + 1;
    }
}

namespace {
// Its removal notice removes another object, or makes one.
class RemovalNotice : public hl::Component {
public:
    // Name of the object to remove; empty for none.
    std::string victim;
    bool make = false;
    void on_remove() override {
        // Starts a second removal while the first is still under way. A name that finds nothing
        // removes nothing.
        if (hl::GameObject* o = victim.empty() ? nullptr : scene().find_any(victim)) scene().remove_now(o);
        if (make) scene().create_object("Born")->add_component<Marker>();
    }
};
HL_REGISTER_COMPONENT(RemovalNotice) {}
}  // namespace

// A removal takes its components out of the indexes by type and out of the per-frame calls in place; what
// it takes out (a subtree, one component, objects a removal notice removes) is gone from the finds and the
// calls, and nothing else is.
TEST_F(FrameLists, FindsByTypeAndCallsFollowRemovals) {
    load([](hl::Scene& s) {
        auto* a = s.create_object("A");
        a->add_component<Marker>();
        auto* a1 = s.create_object("A1", a);
        a1->add_component<Marker>();
        // A1 now holds two components that match Marker, which separates removing one component
        // from removing its object.
        a1->add_component<DerivedMarker>();
        s.create_object("A2", a)->add_component<Marker>();
        s.create_object("B")->add_component<DerivedMarker>();
        auto* c = s.create_object("C");
        c->add_component<Marker>();
        // E has a child, so this one notice must take out E and E1, both of which stand behind D.
        c->add_component<RemovalNotice>()->victim = "E";
        s.create_object("D")->add_component<Marker>();
        auto* e = s.create_object("E");
        e->add_component<Marker>();
        s.create_object("E1", e)->add_component<Marker>();
        auto* f = s.create_object("F");
        f->add_component<Marker>();
        f->add_component<RemovalNotice>()->make = true;
        s.create_object("G")->add_component<Marker>();
        // These are added in a separate pass after the whole tree exists; the calls must still
        // come in scene order.
        for (const char* name : {"A2", "B", "C", "D", "E1", "G"})
            s.find_any(name)->add_component<UpdateOnly>();
    });
    hl::Scene& s = engine.scene();
    using Names = std::vector<std::string>;
    EXPECT_EQ(frame(), (Journal{"A2:update", "B:update", "C:update", "D:update", "E1:update", "G:update"}));
    EXPECT_EQ(found<Marker>(), (Names{"A", "A1", "A1", "A2", "B", "C", "D", "E", "E1", "F", "G"}));
    EXPECT_EQ(found<DerivedMarker>(), (Names{"A1", "B"}));
    // Only one of A1's two entries may go from the finds by Marker.
    s.remove_now(s.find("A1")->get_component<DerivedMarker>());
    EXPECT_EQ(found<Marker>(), (Names{"A", "A1", "A2", "B", "C", "D", "E", "E1", "F", "G"}));
    EXPECT_EQ(found<DerivedMarker>(), (Names{"B"}));
    // Takes the subtree with it: A1 and A2 leave the finds, and A2 leaves the update calls.
    s.remove_now(s.find("A"));
    EXPECT_EQ(found<Marker>(), (Names{"B", "C", "D", "E", "E1", "F", "G"}));
    EXPECT_EQ(frame(), (Journal{"B:update", "C:update", "D:update", "E1:update", "G:update"}));
    // Unlike remove_now(), this removal is given a frame before its result is checked. What that
    // frame journals is ignored.
    s.remove(s.find("C"));
    frame();
    EXPECT_EQ(found<Marker>(), (Names{"B", "D", "F", "G"})) << "C's notice removed E and E1";
    EXPECT_EQ(frame(), (Journal{"B:update", "D:update", "G:update"}));
    // Born is added to the index while F is being taken out of it, and must survive that.
    s.remove_now(s.find("F"));
    EXPECT_EQ(found<Marker>(), (Names{"B", "D", "G", "Born"})) << "F's notice made Born";
    // G loses its components one by one and stays in the scene as an object, while D goes as a
    // whole.
    s.remove_now(s.find("G")->get_component<UpdateOnly>());
    s.remove_now(s.find("G")->get_component<Marker>());
    s.remove_now(s.find("D"));
    EXPECT_EQ(found<Marker>(), (Names{"B", "Born"}));
    EXPECT_EQ(frame(), (Journal{"B:update"}));
    // B was never touched, so it must still be found after all the removals around it.
    EXPECT_EQ(found<DerivedMarker>(), (Names{"B"}));
    EXPECT_EQ(found<RemovalNotice>(), Names{});
}
