/*
 * Feeds scene JSON to the loader and checks both outcomes: the objects built from good input and
 * the message returned for bad input. An empty string stands for success, so the tests compare the
 * error with "" before they look into the scene. The full fixture is read from the source tree;
 * the failing files and the reference files are written to a temporary directory and loaded
 * through load_fixture. EarlyOwner and LateTarget exist for the last test, which needs a reference
 * to a type that registers after the one holding it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "tests/support/probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"

using hl::GameObject;
using hl::test::TestEngine;
namespace fs = std::filesystem;

// A component whose reference field names a type that registers after it (below, in this file).
class LateTarget;
class EarlyOwner : public hl::Component {
public:
    hl::Ref<LateTarget> target;
};
// LateTarget is still an incomplete type at this point, so the field is described without its
// definition. The tie to the registered type has to be made later, which the last test checks
// through unresolved_references.
HL_REGISTER_COMPONENT(EarlyOwner) {
    b.field("target", &EarlyOwner::target);
}
class LateTarget : public hl::Component {};
// There are no fields to describe, but the entry is still needed: the scene text below names this
// type, and EarlyOwner's reference has to find it.
HL_REGISTER_COMPONENT(LateTarget) {}

namespace {
const std::string kSource = HOLDLINE_SOURCE_DIR;

std::string load_fixture(TestEngine& engine, const std::string& path) {
    return hl::load_scene_file(path, HOLDLINE_CONTENT_DIR, engine.scene());
}
}  // namespace

TEST(SceneLoader, LoadsObjectsTemplatesInstancesAndEveryValueKind) {
    TestEngine engine;
    std::string error;
    // The scene is opened as "x" while the name expected below is "CoreFixture", so loading the
    // file has to set it. The callback returns nothing, which is why the message leaves through a
    // captured string.
    engine.core->load_scene_with("x", [&](hl::Scene& s) {
        error = hl::load_scene_file(kSource + "/tests/fixtures/scenes/core_fixture.json",
                                    kSource + "/tests/fixtures", s);
    });
    ASSERT_EQ(error, "");
    hl::Scene& s = engine.scene();
    EXPECT_EQ(s.name(), "CoreFixture");
    GameObject* gc = s.find("GameController");
    // ASSERT, because the next lines read through this pointer and a failed EXPECT would carry on
    // into a null access.
    ASSERT_NE(gc, nullptr);
    auto* p = gc->get_component<Probe>();
    EXPECT_EQ(p->number, 3);
    EXPECT_FLOAT_EQ(p->real, 1.5f);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->label, "进入游戏");
    EXPECT_EQ(p->point, hl::Vec3(1, 2, 3));
    EXPECT_EQ(p->tint, hl::Color::red());
    EXPECT_EQ(p->mode, ProbeMode::Busy);
    GameObject* level = s.find("Escenario0");
    // One reference leads to the object and the other to the Probe on that same object, so the two
    // kinds are told apart.
    EXPECT_EQ(p->target.get(), level);
    EXPECT_EQ(p->partner.get(), level->get_component<Probe>());
    EXPECT_EQ(p->numbers, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(p->records.size(), 1u);
    // A reference may also lead to a template; those are looked up with find_template, apart from
    // the scene's objects.
    EXPECT_EQ(p->records[0].prefab.get(), s.find_template("walker"));
    EXPECT_EQ(p->records[0].count, 4);
    ASSERT_EQ(p->on_click.size(), 2u);
    EXPECT_EQ(p->on_click[1].component, "Probe");
    EXPECT_EQ(p->on_click[1].args.at(0).number, 5);

    EXPECT_FALSE(level->get_component<Probe>()->enabled());
    EXPECT_EQ(level->rotation(), hl::Quat::euler(0, 90, 0));
    EXPECT_FALSE(level->find_child("Cameras")->active_in_scene());
    // The instance of "crowd" holds two walkers, each pointing at its own head.
    GameObject* crowd = level->find_child("Crowd");
    ASSERT_NE(crowd, nullptr);
    ASSERT_EQ(crowd->child_count(), 2u);
    EXPECT_EQ(crowd->child(0)->name(), "Leader");
    EXPECT_EQ(crowd->child(1)->name(), "Walker");
    for (size_t i = 0; i < 2; ++i) {
        auto* w = crowd->child(i)->get_component<Probe>();
        EXPECT_EQ(w->number, 9);
        // A reference left pointing into the template, or at the first copy's Head, would fail at
        // least one of these two comparisons.
        EXPECT_EQ(w->target.get(), crowd->child(i)->find_child("Head"));
    }
    EXPECT_EQ(s.find_all_with_tag("Enemy").size(), 2u);
}

TEST(SceneLoader, BadFilesAreReportedWithFileAndPlace) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;  // expected part of the error
    };
    // Places in the messages are paths with indices from zero: /objects/1/id is the id of the
    // second object, so a duplicate is reported where it is repeated, not where it first appears.
    const Case cases[] = {
        {"not json", "{\"objects\": [", "not valid JSON"},
        {"unknown top key", R"({"objetcs": []})", "at /objetcs: unknown key \"objetcs\""},
        {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "at /objects/0/components/0/type: unknown component type \"Nope\""},
        {"unknown field", R"({"objects": [{"components": [{"type": "Probe", "fields": {"nmber": 1}}]}]})",
         "at /objects/0/components/0/fields/nmber: Probe has no field \"nmber\""},
        {"wrong type", R"({"objects": [{"components": [{"type": "Probe", "fields": {"number": "three"}}]}]})",
         "at /objects/0/components/0/fields/number: expected int, found text"},
        {"fraction for int",
         R"({"objects": [{"components": [{"type": "Probe", "fields": {"number": 1.5}}]}]})",
         "fields/number: expected int, found float"},
        {"bad enum", R"({"objects": [{"components": [{"type": "Probe", "fields": {"mode": "Sleepy"}}]}]})",
         "expected ProbeMode (Idle, Busy), found \"Sleepy\""},
        {"dangling ref",
         R"({"objects": [{"components": [{"type": "Probe", "fields": {"target": {"ref": "ghost"}}}]}]})",
         "fields/target/ref: dangling reference: no object or template with id \"ghost\""},
        {"duplicate id", R"({"objects": [{"id": "a"}, {"id": "a"}]})",
         "at /objects/1/id: duplicate id \"a\""},
        {"template cycle",
         R"({"templates": [{"id": "a", "children": [{"instance": "b"}]}, {"id": "b", "children": [{"instance": "a"}]}]})",
         "templates form a cycle"},
        {"include leaves content", R"({"include": ["../../etc/passwd"]})", "leaves the content directory"},
        {"absolute include", R"({"include": ["/etc/passwd"]})", "not an absolute path"},
        {"bad vector", R"({"objects": [{"position": [1, 2]}]})", "at /objects/0/position: expected a vector"},
        {"unknown op",
         R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"on_click": [{"target": {"ref": "a"}, "component": "Probe", "op": "Explode"}]}}]}]})",
         "on_click/0/op: Probe has no operation \"Explode\""},
        {"missing arg",
         R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"on_click": [{"target": {"ref": "a"}, "component": "Probe", "op": "Add"}]}}]}]})",
         "Add needs an \"arg\" (int)"},
        {"wrong arg",
         R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"on_click": [{"target": {"ref": "a"}, "op": "SetActive", "arg": 1}]}}]}]})",
         "on_click/0/arg: expected bool, found int"},
        {"int out of range",
         R"({"objects": [{"components": [{"type": "Probe", "fields": {"number": 9999999999}}]}]})",
         "expected a 32-bit int"},
    };
    const hl::test::TempDir temp("holdline_loader");
    const fs::path& dir = temp.path();
    for (const Case& c : cases) {
        fs::path file = dir / "bad.json";
        // The stream is a temporary that ends with this statement, so the text is flushed and the
        // file closed before the loader opens it. Opening it also truncates the file, which lets
        // the cases share one path.
        std::ofstream(file) << c.text;
        // A new engine for each case, so that nothing a failed load may have left in a scene
        // reaches the next one.
        TestEngine engine;
        std::string error = load_fixture(engine, file.string());
        EXPECT_NE(error.find(file.string() + ":"), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(SceneLoader, ScenesAreFoundByNameOrPath) {
    hl::SceneFiles files(HOLDLINE_CONTENT_DIR);
    std::string error;
    // Failure is an empty result, with the reason in the string passed in.
    EXPECT_EQ(files.resolve("NoSuchScene", error), "");
    EXPECT_NE(error.find("no scene named \"NoSuchScene\""), std::string::npos);
    error.clear();
    // A path comes back as it was given instead of being looked up as a scene name.
    EXPECT_EQ(files.resolve(kSource + "/tests/fixtures/scenes/core_fixture.json", error),
              kSource + "/tests/fixtures/scenes/core_fixture.json");
}

TEST(SceneLoader, ComponentReferencesKeepTheirTypeWhateverTheRegistrationOrder) {
    // Checked before any file is loaded, so that a failure here points at registration and not at
    // the loader.
    EXPECT_EQ(hl::Registry::instance().unresolved_references(), "");

    const hl::test::TempDir dir("holdline_loader_refs");
    const std::string file = (dir / "refs.json").string();
    // The holder's component list is the one part that varies. The holder is object 0 and the
    // owner object 1, which is where /objects/1/components/0/fields/target in the error check
    // comes from.
    auto load = [&](const std::string& holder_components, TestEngine& engine) {
        std::ofstream(file) << R"({"objects": [{"id": "holder", "name": "Holder", "components": [)"
                            << holder_components
                            << R"(]}, {"name": "Owner", "components": [{"type": "EarlyOwner", "fields": )"
                            << R"({"target": {"ref": "holder"}}}]}]})";
        return load_fixture(engine, file);
    };

    TestEngine engine;
    // Probe stands first on the holder on purpose: a loader that took the first component instead
    // of matching the type would bind the wrong one.
    ASSERT_EQ(load(R"({"type": "Probe"}, {"type": "LateTarget"})", engine), "");
    GameObject* holder = engine.scene().find("Holder");
    EXPECT_EQ(engine.scene().find("Owner")->get_component<EarlyOwner>()->target.get(),
              holder->get_component<LateTarget>());

    TestEngine other;
    // The reference still finds its object here, but no component of the right type on it. That
    // has to be an error, not a field quietly left null.
    const std::string error = load(R"({"type": "Probe"})", other);
    EXPECT_NE(error.find(file + ": at /objects/1/components/0/fields/target"), std::string::npos) << error;
    EXPECT_NE(error.find("carries no LateTarget"), std::string::npos) << error;
}
