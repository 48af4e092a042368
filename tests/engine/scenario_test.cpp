/*
 * Runs short text scripts against small in-memory scenes and compares the whole printed report and
 * the exit status with literal expectations. The components defined first give the scripts
 * something to read, write, call and wait for, and the scene functions place them in a known
 * order. A script goes through a headless host that builds the scene, steps frames and feeds
 * input, and the runner writes failures and a closing totals line to a string stream. Status 0
 * means that the checks passed, 1 that a check failed, and 2 that the script was refused or
 * stopped early. Expected texts hold script line numbers, so adding a line to a script shifts the
 * numbers after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/log_sink.h"
#include "engine/scenario/scenario_parser.h"
#include "engine/scenario/scenario_runner.h"
#include "engine/scenario/value_text.h"
#include "engine_api/app.h"
#include "engine_api/camera.h"
#include "engine_api/component.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/input.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/random.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "tests/support/temp_dir.h"

// ---- small components the scenarios below drive ----

enum class ScnMode { Idle, Running, Done };
// The names here are what scripts and scene files write, and the numbers work too: mode == Idle
// and mode == 0 both hold for a new probe. Refusal messages list the names in this order, so a
// change here also changes the expected text for "Flying".
HL_ENUM(ScnMode, {"Idle", 0}, {"Running", 1}, {"Done", 2});

// Declared early because ScnProbe holds a reference to this type, while its definition and
// registration come further down.
class ScnText;

// Offers scripts a field for the value kinds they can write, and operations that reach the random,
// host, log and app services. Scenarios depend on the default values below, so changing one
// changes expected reports.
class ScnProbe : public hl::Component {
public:
    bool flag = false;
    int count = 0;
    // 1.5 has an exact float form, so == 1.5 holds without a tolerance and the value prints back
    // as 1.5.
    float speed = 1.5f;
    std::string label;
    hl::Vec3 pos{1, 2, 3};
    // Left at its default, which reads as (0, 0, 0, 1). The three-part form (0, 0, 0) compares
    // equal to it, since a missing fourth part counts as 1.
    hl::Color tint;
    hl::Quat turn;
    ScnMode mode = ScnMode::Idle;
    // An object reference starts out unset and reads as none. It can be written with a path, and
    // paths can step on through it once it is set.
    hl::ObjectRef target;
    hl::Ref<ScnProbe> peer;
    hl::Ref<ScnText> shown;  // a type that registers after this one
    // Starts with two items so that order matters: [2, 1] must fail against [1, 2].
    std::vector<int> list{1, 2};
    // Goes up once per on_update call, which makes it the scripts' measure of how many frames this
    // component took part in.
    int updates = 0;
    float elapsed = 0;
    // With -1 the feature is off, because updates is at least 1 when the two are compared. The
    // field is not registered, so scripts cannot reach it; the "Spawn" scene sets it from C++.
    int spawn_at = -1;  // creates a root object "Late" at this update
    hl::Vec3 drift;     // moves the object by this much each update

    void on_update() override {
        // The count goes up before the spawn test below, so spawn_at = 3 acts during the third
        // update and not the fourth.
        ++updates;
        // The zero default skips the move, so probes without drift leave their object's position
        // alone. The step is per update and not scaled by time: drift (0, 0, 1) puts an object
        // from the origin at z = 5 after five updates.
        if (drift != hl::Vec3()) object().translate(drift);
        // Adds up float steps, so the sum can miss a round number slightly. Sixty frames of 1/60
        // are therefore checked with ~= 1 and not ==.
        elapsed += engine().time().delta();
        // The test for equality creates one "Late" and no more as updates passes the number. The
        // new object's own probe keeps spawn_at at -1, so it does not spawn another.
        if (updates == spawn_at) scene().create_object("Late")->add_component<ScnProbe>();
    }
    // Adds to count and returns nothing, so a script can see the effect only by reading count:
    // Add(3) and then Add(-1) leave 2.
    void Add(int n) { count += n; }
    // Returns a value and changes nothing, so scripts can use it in expect and print: Half(3)
    // gives 1.5.
    float Half(float x) const { return x / 2; }
    // Draws from the engine's generator, which the seed command sets. The wide range makes it
    // unlikely that two seeds print the same numbers.
    int Roll() { return engine().random().range(0, 1000000); }
    void Send(std::string event) { engine().host().notify(event); }
    void Log(std::string text) { hl::log_line(text); }
    // Only asks to quit. The run carries on and expect-quit reads the request later.
    void Quit() { engine().app().quit(); }
    // Only asks for the load. It is carried out while a later command runs frames, so a scene that
    // cannot be loaded is reported on the line of that frames command, not on the line of the
    // call.
    void Go(std::string scene_name) { engine().app().load_scene(scene_name); }
    void HideCursor() { engine().app().set_cursor_visible(false); }
};

// Scripts and scene files find members by the text names given here, and looking up a name that is
// not listed gives an error such as no field or operation "nothing". The enabled flag also works
// on this component although it is not listed, since components get it without registering it.
HL_REGISTER_COMPONENT(ScnProbe) {
    b.field("flag", &ScnProbe::flag);
    b.field("count", &ScnProbe::count);
    b.field("speed", &ScnProbe::speed);
    b.field("label", &ScnProbe::label);
    b.field("pos", &ScnProbe::pos);
    b.field("tint", &ScnProbe::tint);
    b.field("turn", &ScnProbe::turn);
    b.field("mode", &ScnProbe::mode);
    b.field("target", &ScnProbe::target);
    b.field("peer", &ScnProbe::peer);
    // ScnText is registered further down, so the referenced type has to be looked up by the time
    // the field is used, not at this point. Writing an object without a ScnText to this field is
    // refused.
    b.field("shown", &ScnProbe::shown);
    b.field("list", &ScnProbe::list);
    b.field("updates", &ScnProbe::updates);
    b.field("elapsed", &ScnProbe::elapsed);
    b.field("drift", &ScnProbe::drift);
    b.op("Add", &ScnProbe::Add);
    b.op("Half", &ScnProbe::Half);
    b.op("Roll", &ScnProbe::Roll);
    b.op("Send", &ScnProbe::Send);
    b.op("Log", &ScnProbe::Log);
    b.op("Quit", &ScnProbe::Quit);
    b.op("Go", &ScnProbe::Go);
    b.op("HideCursor", &ScnProbe::HideCursor);
}

// The one component here that shows text, which is what expect-text reads. An object without such
// a component gives "found no text element".
class ScnText : public hl::Component {
public:
    std::string text = "Score 0";
    // Returns the current text on each call, so a script that writes the text field sees the new
    // words in the next expect-text without running a frame.
    std::optional<std::string> displayed_text() const override { return text; }
};

HL_REGISTER_COMPONENT(ScnText) {
    b.field("text", &ScnText::text);
}

// Records, one letter per frame, what the game saw of Space, mouse button 0 and virtual button "Fire":
// d went down, h held, u released, . nothing.
class ScnKeys : public hl::Component {
public:
    // Each string grows by one letter per update, so its length is the number of frames this
    // component has seen since the scene was loaded.
    std::string keys, mouse, fire;
    // These hold the last frame's values only. A script must run a frame after pointer, axis or
    // vaxis before it reads them.
    float px = 0, py = 0, mouse_x = 0, steer = 0;

    void on_update() override {
        hl::Input& in = engine().input();
        // The three questions are asked in the same frame, so one letter sums up the state of the
        // key for that frame.
        keys += trace(in.key_down(hl::key::Space), in.key(hl::key::Space), in.key_up(hl::key::Space));
        mouse += trace(in.mouse_button_down(0), in.mouse_button(0), in.mouse_button_up(0));
        fire +=
            trace(in.virtual_button_down("Fire"), in.virtual_button("Fire"), in.virtual_button_up("Fire"));
        px = in.pointer().x;
        py = in.pointer().y;
        mouse_x = in.axis("Mouse X");
        steer = in.virtual_axis("Steer");
    }

private:
    // The order settles which letter wins when more than one flag is true: a key that went down in
    // this frame gives d even if it also counts as held. A tap followed by three frames gives
    // "du.".
    static char trace(bool down, bool held, bool up) { return down ? 'd' : held ? 'h' : up ? 'u' : '.'; }
};

HL_REGISTER_COMPONENT(ScnKeys) {
    b.field("keys", &ScnKeys::keys);
    b.field("mouse", &ScnKeys::mouse);
    b.field("fire", &ScnKeys::fire);
    b.field("px", &ScnKeys::px);
    b.field("py", &ScnKeys::py);
    b.field("mouse_x", &ScnKeys::mouse_x);
    b.field("steer", &ScnKeys::steer);
}

namespace hl {
namespace {

namespace fs = std::filesystem;

// Root (Group) [ScnProbe, ScnKeys]
//   Child (Item) [ScnProbe, ScnText]
//   "Boid 7" (Item) [ScnProbe]
//   Hidden (Item, inactive) [ScnProbe]
// Other (Item) [ScnProbe]
// "a.b" [ScnProbe]
// Leaf [ScnText]
//   Twig (inactive)
// Each probe's label is its object's name.
std::string fill_test_scene(Scene& s) {
    // Sets the tag, adds a probe whose label is the object's name, and hands the object back so
    // that the caller can go on adding to it. The label lets a script prove which object a path
    // found.
    auto probe = [](GameObject* o, const std::string& tag) {
        o->set_tag(tag);
        o->add_component<ScnProbe>()->label = o->name();
        return o;
    };
    // The order of creation below fixes the tag indexes that scripts use. Among active objects
    // tagged Item, Child is 0, "Boid 7" is 1 and Other is 2. Once Hidden is activated it takes
    // index 2, ahead of Other.
    GameObject* root = probe(s.create_object("Root"), "Group");
    root->add_component<ScnKeys>();
    // Child has to come before Leaf, because both hold a ScnText and @ScnText must find the one
    // that also has a probe.
    probe(s.create_object("Child", root), "Item")->add_component<ScnText>();
    probe(s.create_object("Boid 7", root), "Item");
    // An inactive object can still be reached by its name, but tag paths, count and set-all pass
    // over it. That is why count Item starts at 3 although four objects have the tag.
    probe(s.create_object("Hidden", root), "Item")->set_active(false);
    probe(s.create_object("Other"), "Item");
    // The dot in the name clashes with the dot that starts a component in a path, so scripts have
    // to write this name in quotes.
    probe(s.create_object("a.b"), "Untagged");
    GameObject* leaf = s.create_object("Leaf");
    leaf->add_component<ScnText>()->text = "leaf";
    // Other stays at the origin, so the distance between the two is the root of 1 + 0.25 + 4,
    // about 2.291288. The distance checks rely on that number.
    leaf->set_local_position({1, 0.5f, -2});
    // Twig keeps a local position of zero, so its world position equals Leaf's until one of them
    // is moved.
    s.create_object("Twig", leaf)->set_active(false);
    // The returned text is an error message, and an empty one reports that the scene was filled.
    return "";
}

// "Cam A" (MainCamera) [Camera]
// "Cam B" (MainCamera) [Camera]
// Ball [Body without gravity, SphereVolume], at the origin
std::string fill_rig_scene(Scene& s) {
    // Both cameras carry the MainCamera tag so that the choice between them can be tested: Cam A
    // is taken first, and Cam B takes over when Cam A's camera is disabled.
    for (const char* name : {"Cam A", "Cam B"}) {
        GameObject* cam = s.create_object(name);
        cam->set_tag("MainCamera");
        cam->add_component<Camera>();
    }
    GameObject* ball = s.create_object("Ball");
    // Without gravity the ball stays where a script puts it, so a position check some frames later
    // measures the placement and not a fall.
    ball->add_component<Body>()->useGravity = false;
    ball->add_component<SphereVolume>();
    return "";
}

// Maps scene names to the functions above, in place of scene files. A non-empty result is the
// reason for a failed load, and the runner prints it after cannot load scene "NAME".
SceneSource test_source() {
    return [](const std::string& name, Scene& s) -> std::string {
        if (name == "Test") return fill_test_scene(s);
        if (name == "Spawn") {
            fill_test_scene(s);
            // Set after the scene is filled, since the probe has to exist first. "Late" then
            // appears in the third frame, and the scenario that waits for it checks that Root has
            // had exactly 3 updates.
            s.find_any("Root")->get_component<ScnProbe>()->spawn_at = 3;
            return "";
        }
        if (name == "Rig") return fill_rig_scene(s);
        // Takes the form of a message about a damaged scene file, to show that the source's own
        // text reaches the report unchanged.
        if (name == "Bad") return "scenes/bad.json:3: expected an object";
        return "no scene named \"" + name + "\"";
    };
}

// Holds what a caller of the runner can observe: the exit status and everything written to the
// output stream.
struct Result {
    int status;
    std::string out;
};

// Gives the tests their runners. The host decides how long state lasts: run makes a new one for
// each script, while run_on leaves it to the caller.
class ScenarioTest : public testing::Test {
protected:
    // Some scripts write log lines on purpose, and this keeps them out of the test output.
    // TearDown switches the log back on so that the setting does not carry over to tests that run
    // later.
    void SetUp() override { set_log_to_stderr(false); }
    void TearDown() override { set_log_to_stderr(true); }

    // The host lives for this call only, so the scene, the input and the saved preferences of one
    // script cannot reach the next.
    static Result run(const std::string& text, ScenarioOptions options = {}) {
        HeadlessScenarioHost host("", "", test_source());
        return run_on(host, text, options);
    }
    // The options come in by value, so setting file and out here leaves the caller's copy alone,
    // while other settings such as the screenshot callback pass through.
    static Result run_on(ScenarioHost& host, const std::string& text, ScenarioOptions options = {}) {
        std::ostringstream out;
        // Serves only as the prefix of messages. The script text is passed in directly and no file
        // of this name is opened.
        options.file = "t.scn";
        // The runner writes through this pointer to a local stream, so the stream must stay alive
        // until the run has returned.
        options.out = &out;
        int status = run_scenario_text(text, options, host);
        return {status, out.str()};
    }
};

// One script with the full report it must print. The report is compared as a whole, so a missing,
// extra or reordered line fails the case.
struct Case {
    const char* name;
    const char* script;
    const char* output;
    int status;
};

// The runner is passed in so that a test can choose the host, as the click test does. The checks
// do not stop the loop, so one failing case does not hide the cases after it.
void run_cases(const std::vector<Case>& cases, const std::function<Result(const std::string&)>& runner) {
    for (const Case& c : cases) {
        // Adds the case name to any failure in this pass of the loop. Without it a failure would
        // show only the shared lines below.
        SCOPED_TRACE(c.name);
        Result r = runner(c.script);
        EXPECT_EQ(r.out, c.output);
        EXPECT_EQ(r.status, c.status);
    }
}

// Covers how values are written, compared and shown in messages. A failed check does not stop the
// run: the third case reports seven failures in a row.
TEST_F(ScenarioTest, ReadsAndComparesFieldsOfEveryType) {
    // For ~= a difference of 0.00009 passes and one of 0.0002 fails, while == refuses even the
    // 0.00005 in (1.00005, 2, 3). The float field set to 0.1 still equals the script's 0.1,
    // although 0.1f widened to double is a different number, so numbers must not be compared as
    // plain doubles.
    run_cases(
        {
            {"defaults pass",
             "load Test\n"
             "expect Root.ScnProbe.flag == false\n"
             "expect Root.ScnProbe.count == 0\n"
             "expect Root.ScnProbe.speed == 1.5\n"
             "expect Root.ScnProbe.label == Root\n"
             "expect Root.ScnProbe.label == \"Root\"\n"
             "expect Root.ScnProbe.pos == (1, 2, 3)\n"
             "expect Root.ScnProbe.tint == (0, 0, 0, 1)\n"
             "expect Root.ScnProbe.tint == (0, 0, 0)\n"
             "expect Root.ScnProbe.turn == (0, 0, 0)\n"
             "expect Root.ScnProbe.mode == Idle\n"
             "expect Root.ScnProbe.mode == 0\n"
             "expect Root.ScnProbe.target == none\n"
             "expect Root.ScnProbe.peer == none\n"
             "expect Root.ScnProbe.list == [1, 2]\n",
             "14 passed, 0 failed\n", 0},
            {"written values read back",
             "load Test\n"
             "set Root.ScnProbe.flag true\n"
             "set Root.ScnProbe.count 5\n"
             "set Root.ScnProbe.speed 2\n"
             "set Root.ScnProbe.label \"say \\\"hi\\\"\\n进入游戏\"\n"
             "set Root.ScnProbe.pos (4, -5.5, 6e1)\n"
             "set Root.ScnProbe.tint (1, 0.5, 0)\n"
             "set Root.ScnProbe.turn (0, 90, 0)\n"
             "set Root.ScnProbe.mode Running\n"
             "set Root.ScnProbe.target Root/\"Boid 7\"\n"
             "set Root.ScnProbe.peer #Item[2]\n"
             "set Root.ScnProbe.list []\n"
             "expect Root.ScnProbe.flag == true\n"
             "expect Root.ScnProbe.count == 5\n"
             "expect Root.ScnProbe.speed == 2.0\n"
             "expect Root.ScnProbe.label == \"say \\\"hi\\\"\\n进入游戏\"\n"
             "expect Root.ScnProbe.pos == (4, -5.5, 60)\n"
             "expect Root.ScnProbe.tint == (1, 0.5, 0, 1)\n"
             "expect Root.ScnProbe.turn == (0, 90, 0)\n"
             "expect Root.ScnProbe.mode == 1\n"
             "expect Root.ScnProbe.target == \"Root/Boid 7\"\n"
             "expect Root.ScnProbe.target == Root/\"Boid 7\"\n"
             "expect Root.ScnProbe.target == #Item[1]\n"
             "expect Root.ScnProbe.peer == Other\n"
             "expect Root.ScnProbe.list == []\n"
             "set Root.ScnProbe.target none\n"
             "expect Root.ScnProbe.target == none\n",
             "14 passed, 0 failed\n", 0},
            {"failures name the line, the expectation and what was found",
             "load Test\n"
             "expect Root.ScnProbe.mode == Running\n"
             "expect Root.ScnProbe.label == \"x y\"\n"
             "expect Root.ScnProbe.pos == (1, 2, 3.5)\n"
             "expect Root.ScnProbe.target == Other\n"
             "expect Root.ScnProbe.speed == 1.25\n"
             "expect Root.ScnProbe.list == [2, 1]\n"
             "expect Root.ScnProbe.flag != false\n",
             "t.scn:2: expected Root.ScnProbe.mode == Running, found Idle\n"
             "t.scn:3: expected Root.ScnProbe.label == \"x y\", found \"Root\"\n"
             "t.scn:4: expected Root.ScnProbe.pos == (1, 2, 3.5), found (1, 2, 3)\n"
             "t.scn:5: expected Root.ScnProbe.target == Other, found none\n"
             "t.scn:6: expected Root.ScnProbe.speed == 1.25, found 1.5\n"
             "t.scn:7: expected Root.ScnProbe.list == [2, 1], found [1, 2]\n"
             "t.scn:8: expected Root.ScnProbe.flag != false, found false\n"
             "0 passed, 7 failed\n",
             1},
            {"orderings and near equality",
             "load Test\n"
             "set Root.ScnProbe.speed 0.1\n"
             "expect Root.ScnProbe.speed == 0.1\n"
             "expect Root.ScnProbe.speed ~= 0.10009\n"
             "expect Root.ScnProbe.speed ~= 0.1002\n"
             "expect Root.ScnProbe.speed < 0.2\n"
             "expect Root.ScnProbe.speed <= 0.1\n"
             "expect Root.ScnProbe.speed > 0.1\n"
             "expect Root.ScnProbe.count >= 0\n"
             "expect Root.ScnProbe.pos ~= (1.00005, 2, 3)\n"
             "expect Root.ScnProbe.pos == (1.00005, 2, 3)\n",
             "t.scn:5: expected Root.ScnProbe.speed ~= 0.1002, found 0.1\n"
             "t.scn:8: expected Root.ScnProbe.speed > 0.1, found 0.1\n"
             "t.scn:11: expected Root.ScnProbe.pos == (1.00005, 2, 3), found (1, 2, 3)\n"
             "6 passed, 3 failed\n",
             1},
        },
        [](const std::string& s) { return run(s); });
}

// A path starts from a name, a #Tag with an index from 0, or an @Component, and goes on to
// children with a slash. A path that finds nothing stops the run with status 2, and the totals
// still count the checks made before it.
TEST_F(ScenarioTest, PathsFindObjectsByNameTagAndType) {
    // Writing a reference needs an object that is there, so set target Root/Nope is an error.
    // Comparing a reference with a plain path works on the text, so target != Gone/Away passes
    // although there is no such object.
    run_cases(
        {
            {"every form of path",
             "load Test\n"
             "expect Root/Child.ScnProbe.label == Child\n"
             "expect \"Boid 7\".ScnProbe.label == \"Boid 7\"\n"
             "expect Root/\"Boid 7\".ScnProbe.label == \"Boid 7\"\n"
             "expect Root/Hidden.ScnProbe.label == Hidden\n"
             "expect \"a.b\".ScnProbe.label == a.b\n"
             "expect #Item.ScnProbe.label == Child\n"
             "expect #Item[2].ScnProbe.label == Other\n"
             "expect #Group/Child.ScnProbe.label == Child\n"
             "expect @ScnText.ScnProbe.label == Child\n"
             "expect @ScnKeys/\"Boid 7\".ScnProbe.label == \"Boid 7\"\n",
             "10 passed, 0 failed\n", 0},
            {"a tag path skips inactive objects",
             "load Test\nactivate Root/Hidden true\nexpect #Item[2].ScnProbe.label == Hidden\n",
             "1 passed, 0 failed\n", 0},
            {"unknown name stops the run with the checks so far",
             "load Test\nexpect Root.ScnProbe.count == 0\nexpect Nope.ScnProbe.count == 0\nexpect "
             "Root.ScnProbe.count == 0\n",
             "t.scn:3: expect: no object at Nope: no object named \"Nope\"\n1 passed, 0 failed\n", 2},
            {"unknown child", "load Test\nset Root/Nope.ScnProbe.count 1\n",
             "t.scn:2: set: no object at Root/Nope: Root has no child named \"Nope\"\n0 passed, 0 failed\n",
             2},
            {"tag index past the end", "load Test\ncall #Item[3].ScnProbe.Add(1)\n",
             "t.scn:2: call: no object at #Item[3]: 3 object(s) active in the scene have tag \"Item\", none "
             "at index 3\n"
             "0 passed, 0 failed\n",
             2},
            {"no object with the component", "load Test\nprint @ScnKeys/Nope\n",
             "t.scn:2: print: no object at @ScnKeys/Nope: Root has no child named \"Nope\"\n0 passed, 0 "
             "failed\n",
             2},
            {"object without the component", "load Test\nexpect Other.ScnText.text == x\n",
             "t.scn:2: expect: Other has no ScnText component\n0 passed, 0 failed\n", 2},
            {"a reference value that finds nothing", "load Test\nset Root.ScnProbe.target Root/Nope\n",
             "t.scn:2: set: target: no object at Root/Nope: Root has no child named \"Nope\"\n0 passed, 0 "
             "failed\n",
             2},
            {"a plain path compares as text, even for an object that is not there",
             "load Test\nexpect Root.ScnProbe.target != Gone/Away\n", "1 passed, 0 failed\n", 0},
        },
        [](const std::string& s) { return run(s); });
}

// The script is read in full before its first command runs. The first line is well formed and
// would fail only at run time, and the absence of a message for it shows that nothing ran.
TEST_F(ScenarioTest, EveryWrongLineIsReportedBeforeAnythingRuns) {
    // The messages count these lines from 1, with comment lines and blank lines included. Put a
    // new bad line at the end of the bad ones, or renumber the expected messages that follow it.
    const char* script =
        "call Root.ScnProbe.Send(ran)\n"  // would fail at run time: nothing is loaded
        "jump 3\n"
        "frames x\n"
        "frames 1 2\n"
        "expect Root.ScnProbe.label == \"open\n"
        "expect Root.Nothing.count == 1\n"
        "expect Root.ScnProbe.nothing == 1\n"
        "call Root.ScnProbe.Nothing()\n"
        "set Root.ScnProbe.count \"seven\"\n"
        "set Root.ScnProbe.count 2.5\n"
        "set Root.ScnProbe.mode Flying\n"
        "set Root.ScnProbe.pos (1, 2)\n"
        "expect Root.ScnProbe.label < b\n"
        "expect Root.ScnProbe.count =< 1\n"
        "call Root.ScnProbe.Add()\n"
        "call Root.ScnProbe.Add(1, 2)\n"
        "call Root.ScnProbe.Add(x)\n"
        "call Root.ScnProbe.count\n"
        "expect Root.ScnProbe.Send(a) == 1\n"
        "set Root.ScnProbe.Add 1\n"
        "until frames 3 within 4\n"
        "until expect Root.ScnProbe.count == 1 within 0\n"
        "key Shift tap\n"
        "mouse 3 tap\n"
        "key Space press\n"
        "set-all Root.ScnProbe.count 1\n"
        "expect Root.ScnProbe.pos == (1, 2, 3\n"
        "expect @Nothing.ScnProbe.count == 1\n"
        "expect-pref float k 1\n"
        "dt 0\n"
        "expect Root.ScnProbe.label == \"a\\tb\"\n"
        "print Root.ScnProbe.count.more\n"
        "activate Root maybe\n"
        "expect-log two words\n"
        "   # a comment line, and a blank line next\n"
        "\n"
        "frames 1 # a trailing comment\n";
    // No scene is needed for these messages. Component types, members, value forms and argument
    // counts come from the registrations, while object names are left until the run because they
    // depend on the loaded scene.
    Result r = run(script);
    EXPECT_EQ(r.out,
              "t.scn:2: unknown command \"jump\"\n"
              "t.scn:3: frames: expected a number of frames (0 to 100000), found x\n"
              "t.scn:4: frames: too many arguments; expected frames N\n"
              "t.scn:5: expect: unclosed quote\n"
              "t.scn:6: expect: unknown component type \"Nothing\"\n"
              "t.scn:7: expect: ScnProbe has no field or operation \"nothing\"\n"
              "t.scn:8: call: ScnProbe has no operation \"Nothing\"\n"
              "t.scn:9: set: count: expected int, found \"seven\"\n"
              "t.scn:10: set: count: expected int, found float\n"
              "t.scn:11: set: mode: expected ScnMode (Idle, Running, Done), found \"Flying\"\n"
              "t.scn:12: set: pos: expected a vector (x, y, z), found (1, 2)\n"
              "t.scn:13: expect: < needs a number, not a value of type text\n"
              "t.scn:14: expect: unknown comparison \"=<\" (use == != < <= > >= ~=)\n"
              "t.scn:15: call: ScnProbe.Add takes one argument (int), found 0\n"
              "t.scn:16: call: ScnProbe.Add takes one argument (int), found 2\n"
              "t.scn:17: call: argument of Add: expected int, found x\n"
              "t.scn:18: call: count is a field of ScnProbe; use set to write it\n"
              "t.scn:19: expect: ScnProbe.Send returns nothing\n"
              "t.scn:20: set: Add is an operation of ScnProbe, not a field\n"
              "t.scn:21: until: expected a check to wait for (expect, expect-active, expect-text, count, "
              "...), found frames\n"
              "t.scn:22: until: expected a number of frames (1 to 100000), found 0\n"
              "t.scn:23: key: unknown key \"Shift\"\n"
              "t.scn:24: mouse: expected mouse button 0, 1 or 2, found 3\n"
              "t.scn:25: key: expected down, up or tap, found press\n"
              "t.scn:26: set-all: expected #Tag.Component.field, found Root.ScnProbe.count\n"
              "t.scn:27: expect: missing ')' or ']'\n"
              "t.scn:28: expect: unknown component type \"Nothing\"\n"
              "t.scn:29: expect-pref: expected expect-pref int KEY N, expect-pref string KEY TEXT or "
              "expect-pref absent KEY\n"
              "t.scn:30: dt: expected a frame time in seconds above 0, found 0\n"
              "t.scn:31: expect: unknown escape \\t in quoted text (use \\\", \\\\ or \\n)\n"
              "t.scn:32: print: ScnProbe.count is not a reference field (it holds int)\n"
              "t.scn:33: activate: expected true or false, found maybe\n"
              "t.scn:34: expect-log: too many arguments; expected expect-log TEXT (quote text with blanks)\n"
              "0 passed, 0 failed\n");
    // One wrong line is enough to refuse the script, and the totals line is still printed, with
    // both counts at zero.
    EXPECT_EQ(r.status, kScenarioNotRun);
}

// A scene that cannot be loaded ends the run, whether the script or the game asked for it. After a
// load that the game asked for, one frame leaves the new scene's probe at 0 updates.
TEST_F(ScenarioTest, LoadAndFileErrorsExitWithTwo) {
    // A script with no check is an error, so that an empty file cannot pass. The scripts here that
    // stop at a failed load have no checks either, and they report only the load.
    run_cases(
        {
            {"unknown scene", "frames 1\nload Nowhere\n",
             "t.scn:2: load: cannot load scene \"Nowhere\": no scene named \"Nowhere\"\n0 passed, 0 failed\n",
             2},
            {"damaged scene", "load Bad\n",
             "t.scn:1: load: cannot load scene \"Bad\": scenes/bad.json:3: expected an object\n0 passed, 0 "
             "failed\n",
             2},
            {"a load the game asks for fails", "load Test\ncall Root.ScnProbe.Go(Elsewhere)\nframes 3\n",
             "t.scn:3: frames: no scene named \"Elsewhere\"\n0 passed, 0 failed\n", 2},
            {"a load the game asks for works",
             "load Test\ncall Root.ScnProbe.Go(Spawn)\nframes 1\nexpect Root.ScnProbe.updates == 0\n",
             "1 passed, 0 failed\n", 0},
            {"nothing to run", "# only a comment\n",
             "t.scn: no checks: a scenario needs at least one check (expect, count, until, ...)\n0 passed, 0 "
             "failed\n",
             2},
        },
        [](const std::string& s) { return run(s); });

    std::ostringstream out;
    ScenarioOptions options;
    // This path must not exist on the machine that runs the test, since the expected message is
    // the one for a missing file.
    options.file = "/nonexistent/dir/x.scn";
    options.out = &out;
    HeadlessScenarioHost host("", "", test_source());
    // Unlike run_scenario_text, this call reads the script from options.file itself, which is the
    // step under test here.
    EXPECT_EQ(run_scenario(options, host), kScenarioNotRun);
    // The end of the first line is the system's own wording for a missing file. The totals line
    // follows even though no script was read.
    EXPECT_EQ(
        out.str(),
        "/nonexistent/dir/x.scn: cannot read the scenario: No such file or directory\n0 passed, 0 failed\n");
}

// Blanks inside the parentheses are ignored, so Add( -1 ) works. An operation's result can stand
// on the left of a comparison or be printed, and the print after the failed check shows that the
// run goes on.
TEST_F(ScenarioTest, OperationsTakeArgumentsAndReturnResults) {
    run_cases(
        {
            {"call then read",
             "load Test\n"
             "call Root.ScnProbe.Add(3)\n"
             "call Root.ScnProbe.Add( -1 )\n"
             "expect Root.ScnProbe.count == 2\n"
             "expect Root.ScnProbe.Half(3) == 1.5\n"
             "expect Root.ScnProbe.Half(2.5) ~= 1.25\n"
             "expect Root.ScnProbe.Half(3) > 2\n"
             "print Root.ScnProbe.Half(1)\n",
             "t.scn:7: expected Root.ScnProbe.Half(3) > 2, found 1.5\n"
             "Root.ScnProbe.Half(1) = 0.5\n"
             "3 passed, 1 failed\n",
             1},
        },
        [](const std::string& s) { return run(s); });
}

// The updates counter shows how many frames were run. Loading runs none, and until runs a frame
// before it looks for the first time, so updates >= 0 ends at 1 and not at 0.
TEST_F(ScenarioTest, FramesUntilAndFrameTime) {
    // How until ends depends on its last look. A check that is still false counts as one failed
    // check with status 1, while an object that is still missing is an error with status 2. Before
    // that last frame a missing object only means waiting longer, which is how "Late" is found in
    // frame 3.
    run_cases(
        {
            {"load runs no frame; frames N runs N",
             "load Test\nexpect Root.ScnProbe.updates == 0\nframes 3\nexpect Root.ScnProbe.updates == "
             "3\nframes 0\n"
             "expect Root.ScnProbe.updates == 3\n",
             "3 passed, 0 failed\n", 0},
            {"until stops in the frame the check holds",
             "load Test\nuntil expect Root.ScnProbe.updates == 4 within 10\nexpect Root.ScnProbe.updates == "
             "4\n",
             "2 passed, 0 failed\n", 0},
            {"until runs a frame before its first look",
             "load Test\nuntil expect Root.ScnProbe.updates >= 0 within 10\nexpect Root.ScnProbe.updates == "
             "1\n",
             "2 passed, 0 failed\n", 0},
            {"until gives up after N frames",
             "load Test\nuntil expect Root.ScnProbe.updates == 100 within 5\nexpect Root.ScnProbe.updates == "
             "5\n",
             "t.scn:2: expected Root.ScnProbe.updates == 100, found 5 (after 5 frames)\n1 passed, 1 failed\n",
             1},
            {"until waits for an object to appear",
             "load Spawn\nuntil expect Late.ScnProbe.count == 0 within 10\nexpect Root.ScnProbe.updates == "
             "3\n",
             "2 passed, 0 failed\n", 0},
            {"until on an object that never appears",
             "load Test\nuntil expect Late.ScnProbe.count == 0 within 3\n",
             "t.scn:2: until: no object at Late: no object named \"Late\"\n0 passed, 0 failed\n", 2},
            {"until with other checks",
             "load Test\nuntil expect-text Root/Child \"Score 0\" within 2\nuntil count Item > 2 within 2\n"
             "until expect-active Root/Hidden true within 2\n",
             "t.scn:4: expected Root/Hidden active, found inactive (after 2 frames)\n2 passed, 1 failed\n",
             1},
            {"default frame time is 1/60", "load Test\nframes 60\nexpect Root.ScnProbe.elapsed ~= 1\n",
             "1 passed, 0 failed\n", 0},
            {"dt sets the frame time", "load Test\ndt 0.25\nframes 2\nexpect Root.ScnProbe.elapsed ~= 0.5\n",
             "1 passed, 0 failed\n", 0},
        },
        [](const std::string& s) { return run(s); });
}

// The letters that ScnKeys records show the timing of input. Holding a key over two frames and
// then releasing it for two gives dhu. after the first idle frame, and a down that follows a tap
// cancels the tap's release, giving dhh.
TEST_F(ScenarioTest, InputTapsHoldForOneFrameAndReleaseInTheNext) {
    run_cases(
        {
            {"key tap", "load Test\nkey Space tap\nframes 3\nexpect Root.ScnKeys.keys == \"du.\"\n",
             "1 passed, 0 failed\n", 0},
            {"key by code", "load Test\nkey 32 tap\nframes 2\nexpect Root.ScnKeys.keys == du\n",
             "1 passed, 0 failed\n", 0},
            {"key down and up",
             "load Test\nframes 1\nkey Space down\nframes 2\nkey Space up\nframes 2\nexpect "
             "Root.ScnKeys.keys == .dhu.\n",
             "1 passed, 0 failed\n", 0},
            {"down after a tap keeps the key held",
             "load Test\nkey Space tap\nkey Space down\nframes 3\nexpect Root.ScnKeys.keys == dhh\n",
             "1 passed, 0 failed\n", 0},
            {"mouse tap", "load Test\nmouse 0 tap\nframes 3\nexpect Root.ScnKeys.mouse == du.\n",
             "1 passed, 0 failed\n", 0},
            {"virtual button tap and hold",
             "load Test\nvbutton Fire tap\nframes 3\nvbutton Fire down\nframes 2\nvbutton Fire up\nframes 1\n"
             "expect Root.ScnKeys.fire == du.dhu\n",
             "1 passed, 0 failed\n", 0},
            {"pointer, axis and virtual axis",
             "load Test\npointer 10 20.5\naxis \"Mouse X\" 0.5\nvaxis Steer -1\nframes 1\n"
             "expect Root.ScnKeys.px == 10\nexpect Root.ScnKeys.py == 20.5\nexpect Root.ScnKeys.mouse_x == "
             "0.5\n"
             "expect Root.ScnKeys.steer == -1\n",
             "4 passed, 0 failed\n", 0},
        },
        [](const std::string& s) { return run(s); });
    // Names and letters give the key's code, and a capital letter gives that of the small one.
    EXPECT_EQ(key_code("Return"), key::Return);
    EXPECT_EQ(key_code("a"), 'a');
    EXPECT_EQ(key_code("Q"), 'q');
    // A single digit means the key with that character, not the code 7. Longer numbers are read as
    // key codes, so "273" is the up arrow.
    EXPECT_EQ(key_code("7"), '7');
    EXPECT_EQ(key_code("273"), key::Up);
    EXPECT_EQ(key_code("F12"), key::F12);
    // -1 means that the name is unknown. The key command refuses the same name with a message when
    // the script is read.
    EXPECT_EQ(key_code("Shift"), -1);
}

// Events, log lines and the quit request are kept on the host side and have different lifetimes,
// which these cases pin down.
TEST_F(ScenarioTest, HostEventsLogAndQuit) {
    run_cases(
        {
            {"events since the previous expect-events, exactly and in order",
             "load Test\n"
             "expect-events\n"
             "call Root.ScnProbe.Send(a)\n"
             "call Root.ScnProbe.Send(\"进入 游戏\")\n"
             "expect-events a \"进入 游戏\"\n"
             "expect-events\n"
             "call Root.ScnProbe.Send(c)\n"
             "expect-events d\n"
             "expect-events\n"
             "call Root.ScnProbe.Send(a)\n"
             "call Root.ScnProbe.Send(b)\n"
             "expect-events b a\n"
             "call Root.ScnProbe.Send(a)\n"
             "expect-events\n"
             "call Root.ScnProbe.Send(a)\n"
             "call Root.ScnProbe.Send(a)\n"
             "expect-events a\n",
             "t.scn:8: expected events \"d\", found \"c\"\n"
             "t.scn:12: expected events \"b\", \"a\", found \"a\", \"b\"\n"
             "t.scn:14: expected events none, found \"a\"\n"
             "t.scn:17: expected events \"a\", found \"a\", \"a\"\n"
             "4 passed, 4 failed\n",
             1},
            {"log lines since the load",
             "load Test\n"
             "call Root.ScnProbe.Log(\"hello there\")\n"
             "expect-log \"lo th\"\n"
             "expect-log absent\n"
             "load Test\n"
             "expect-log \"hello there\"\n",
             "t.scn:4: expected a log line containing \"absent\" since the load, found none\n"
             "t.scn:6: expected a log line containing \"hello there\" since the load, found none\n"
             "1 passed, 2 failed\n",
             1},
            {"quit is recorded and the run goes on",
             "load Test\nexpect-quit false\ncall Root.ScnProbe.Quit()\nexpect-quit true\nframes "
             "2\nexpect-quit false\n",
             "t.scn:6: expected the game not to have asked to quit, it has\n2 passed, 1 failed\n", 1},
        },
        [](const std::string& s) { return run(s); });
}

// Preferences need no scene, so these scripts do not load one.
TEST_F(ScenarioTest, SavedPreferences) {
    // A read with the wrong type or of a missing key gives the default, 0 for int and empty text
    // for string, so only expect-pref absent can tell a missing key from a saved default. The last
    // case relies on the one before it having saved s, to show that the value is gone in a new
    // run.
    run_cases(
        {
            {"set, read as the game reads, delete, clear",
             "prefs int \"High Score1\" 1000\n"
             "expect-pref int \"High Score1\" 1000\n"
             "expect-pref string \"High Score1\" \"\"\n"
             "prefs string name Ann\n"
             "expect-pref string name Ann\n"
             "prefs delete name\n"
             "expect-pref absent name\n"
             "expect-pref string name \"\"\n"
             "prefs clear\n"
             "expect-pref int \"High Score1\" 0\n"
             "expect-pref absent \"High Score1\"\n",
             "7 passed, 0 failed\n", 0},
            {"failures",
             "expect-pref int k 5\nprefs string s x\nexpect-pref string s y\nexpect-pref absent s\n",
             "t.scn:1: expected pref int \"k\" == 5, found absent (reads as 0)\n"
             "t.scn:3: expected pref string \"s\" == \"y\", found \"x\"\n"
             "t.scn:4: expected pref \"s\" absent, found it saved\n"
             "0 passed, 3 failed\n",
             1},
            {"each run starts with a fresh store", "expect-pref absent s\n", "1 passed, 0 failed\n", 0},
        },
        [](const std::string& s) { return run(s); });

    // A named prefs file keeps its values from one run to the next; the temporary one is removed.
    const test::TempDir dir("holdline_scenario_prefs");
    // The hosts named first and second below are given this same path. It lies in a directory
    // owned by dir, which has to outlive them both.
    const std::string file = (dir / "prefs.json").string();
    // Declared outside the block because the path is needed once more after the host that used it
    // is gone.
    std::string temp_path;
    {
        // The block ends this host's life before the check that follows it, since its directory is
        // removed when the host is destroyed.
        HeadlessScenarioHost temp("", "", test_source());
        temp_path = temp.prefs_path();
        EXPECT_EQ(run_on(temp, "prefs int a 1\nexpect-pref int a 1\n").status, 0);
        // Checked while the host is alive. Without it the later check for absence would also pass
        // if the file had never been written.
        EXPECT_TRUE(fs::exists(temp_path));
    }
    // Looks at the parent directory and not only the file, so an empty directory left behind would
    // fail the test too.
    EXPECT_FALSE(fs::exists(fs::path(temp_path).parent_path()));
    {
        // This host is destroyed before the second one is made, so the value must come back from
        // the file and not from memory that they share.
        HeadlessScenarioHost first("", file, test_source());
        EXPECT_EQ(run_on(first, "prefs int a 7\nexpect-pref int a 7\n").status, 0);
    }
    HeadlessScenarioHost second("", file, test_source());
    // The script only reads, so the 7 can come only from the earlier run.
    EXPECT_EQ(run_on(second, "expect-pref int a 7\n").out, "1 passed, 0 failed\n");
}

// Activity here includes the parents: switching Root off makes Child inactive and brings count
// Item from 4 down to 1, with only Other left.
TEST_F(ScenarioTest, ActivityCountsTextsAndSetAll) {
    // Some checks treat a missing thing as a failure and let the run go on: expect-active on Nope
    // fails even with false, and expect-text on Root finds no text element. set-all accepts a tag
    // that matches nothing, and passes over tagged objects without the component, so "hi" reaches
    // only Child.
    run_cases(
        {
            {"activity and counts",
             "load Test\n"
             "expect-active Root/Child true\n"
             "expect-active Root/Hidden false\n"
             "count Item == 3\n"
             "count #Item == 3\n"
             "count Item > 3\n"
             "count Nothing == 0\n"
             "activate Root/Hidden true\n"
             "count Item == 4\n"
             "activate Root false\n"
             "expect-active Root/Child false\n"
             "count Item <= 1\n"
             "expect-active Root/Child true\n"
             "expect-active Nope false\n",
             "t.scn:6: expected count Item > 3, found 3\n"
             "t.scn:13: expected Root/Child active, found inactive\n"
             "t.scn:14: expected Nope inactive, found no object (no object named \"Nope\")\n"
             "8 passed, 3 failed\n",
             1},
            {"texts",
             "load Test\n"
             "expect-text Root/Child \"Score 0\"\n"
             "set Root/Child.ScnText.text \"进入游戏\"\n"
             "expect-text Root/Child 进入游戏\n"
             "expect-text Root/Child y\n"
             "expect-text Root z\n",
             "t.scn:5: expected text of Root/Child == \"y\", found \"进入游戏\"\n"
             "t.scn:6: expected text of Root == \"z\", found no text element\n"
             "2 passed, 2 failed\n",
             1},
            {"set-all writes every active object with the tag and the component",
             "load Test\n"
             "set-all #Item.ScnProbe.count 7\n"
             "set-all #Item.ScnText.text hi\n"
             "set-all #Nobody.ScnProbe.count 1\n"
             "expect Root/Child.ScnProbe.count == 7\n"
             "expect Root/\"Boid 7\".ScnProbe.count == 7\n"
             "expect Other.ScnProbe.count == 7\n"
             "expect Root/Hidden.ScnProbe.count == 0\n"
             "expect Root.ScnProbe.count == 0\n"
             "expect-text Root/Child hi\n",
             "6 passed, 0 failed\n", 0},
        },
        [](const std::string& s) { return run(s); });
}

// What print shows depends on how far the path goes: one value, a component with its fields, or an
// object with its components and children.
TEST_F(ScenarioTest, PrintShowsValuesComponentsAndSubtrees) {
    // The final expect-quit false is there because a scenario needs at least one check. Twig's
    // lines show the difference between the world position, which follows Leaf, and the local one,
    // which is zero.
    run_cases(
        {
            {"print",
             "load Test\n"
             "print Root/Child.ScnProbe.label\n"
             "print Root.ScnProbe.peer\n"
             "print Root/Child.ScnText\n"
             "print Leaf\n"
             "expect-quit false\n",
             "Root/Child.ScnProbe.label = \"Child\"\n"
             "Root.ScnProbe.peer = none\n"
             "Root/Child.ScnText: ScnText\n"
             "  text = \"Score 0\"\n"
             "Leaf (tag Untagged, active, at (1, 0.5, -2))\n"
             "  .Transform\n"
             "    position = (1, 0.5, -2)\n"
             "    local_position = (1, 0.5, -2)\n"
             "    rotation = (0, 0, 0)\n"
             "    forward = (0, 0, 1)\n"
             "  .ScnText\n"
             "    text = \"leaf\"\n"
             "  Twig (tag Untagged, inactive, at (1, 0.5, -2))\n"
             "    .Transform\n"
             "      position = (1, 0.5, -2)\n"
             "      local_position = (0, 0, 0)\n"
             "      rotation = (0, 0, 0)\n"
             "      forward = (0, 0, 1)\n"
             "1 passed, 0 failed\n",
             0},
        },
        [](const std::string& s) { return run(s); });
}

// Transform can be used in paths although nothing adds it to an object here. Rotations are
// compared by the turn they make, so 90 and -270 degrees about the same axis are equal.
TEST_F(ScenarioTest, EveryObjectAnswersToTransform) {
    // Leaf stands at (1, 0.5, -2), turned by 90 degrees, so its forward is (1, 0, 0). Putting Twig
    // at (1, 0.5, 0) makes a world offset of (0, 0, 2), which is (-2, 0, 0) in Leaf's turned axes.
    // When Leaf moves to the origin, Twig follows to (0, 0, 2). The Ball case needs the body to
    // take the new place too, since it is checked after three more frames.
    run_cases(
        {
            {"world and local positions, rotations compared as rotations",
             "load Test\n"
             "expect Leaf.Transform.position == (1, 0.5, -2)\n"
             "expect Leaf/Twig.Transform.position == (1, 0.5, -2)\n"
             "expect Leaf/Twig.Transform.local_position == (0, 0, 0)\n"
             "print Leaf/Twig.Transform\n"
             "set Leaf.Transform.rotation (0, 90, 0)\n"
             "expect Leaf.Transform.forward ~= (1, 0, 0)\n"
             "expect Leaf.Transform.rotation == (0, -270, 0)\n"
             "expect Leaf.Transform.rotation != (0, 0, 0)\n"
             "set Leaf/Twig.Transform.position (1, 0.5, 0)\n"
             "expect Leaf/Twig.Transform.local_position ~= (-2, 0, 0)\n"
             "set Leaf.Transform.local_position (0, 0, 0)\n"
             "expect Leaf/Twig.Transform.position ~= (0, 0, 2)\n"
             "set-all #Item.Transform.position (5, 5, 5)\n"
             "expect Other.Transform.position == (5, 5, 5)\n"
             "expect Root/Hidden.Transform.position == (0, 0, 0)\n"
             "expect Leaf.Transform.rotation == (0, 0, 0)\n",
             "Leaf/Twig.Transform: Transform\n"
             "  position = (1, 0.5, -2)\n"
             "  local_position = (0, 0, 0)\n"
             "  rotation = (0, 0, 0)\n"
             "  forward = (0, 0, 1)\n"
             "t.scn:17: expected Leaf.Transform.rotation == (0, 0, 0), found (0, 90, 0)\n"
             "10 passed, 1 failed\n",
             1},
            {"a body is placed where the transform is set",
             "load Rig\n"
             "frames 2\n"
             "set Ball.Transform.position (0, 10, 0)\n"
             "frames 3\n"
             "expect-distance Ball (0, 10, 0) < 0.01\n",
             "1 passed, 0 failed\n", 0},
            {"forward is read only; Transform has no other members",
             "set Leaf.Transform.forward (0, 0, 1)\n"
             "expect Leaf.Transform.scale == 1\n"
             "set Leaf.Transform.enabled false\n"
             "call Leaf.Transform.position\n",
             "t.scn:1: set: Transform.forward is read only\n"
             "t.scn:2: expect: Transform has no field or operation \"scale\"\n"
             "t.scn:3: set: Transform has no field or operation \"enabled\"\n"
             "t.scn:4: call: position is a field of Transform; use set to write it\n"
             "0 passed, 0 failed\n",
             2},
        },
        [](const std::string& s) { return run(s); });
}

// A disabled component stops getting updates while the rest of the scene goes on: Root's probe
// stays at 0 and Child's reaches 2. After it is enabled again, one frame brings it to 1, so the
// skipped frames are not made up.
TEST_F(ScenarioTest, EveryComponentHasAnEnabledFlag) {
    run_cases(
        {
            {"read, written, and a disabled component skips its updates",
             "load Test\n"
             "expect Root.ScnProbe.enabled == true\n"
             "set Root.ScnProbe.enabled false\n"
             "frames 2\n"
             "expect Root.ScnProbe.updates == 0\n"
             "expect Root.ScnProbe.enabled == false\n"
             "expect Root/Child.ScnProbe.updates == 2\n"
             "print Root.ScnProbe.enabled\n"
             "set Root.ScnProbe.enabled true\n"
             "frames 1\n"
             "expect Root.ScnProbe.updates == 1\n",
             "Root.ScnProbe.enabled = false\n5 passed, 0 failed\n", 0},
            {"engine components too",
             "load Rig\n"
             "expect-camera \"Cam A\"\n"
             "set \"Cam A\".Camera.enabled false\n"
             "expect-camera \"Cam B\"\n"
             "expect \"Cam A\".Camera.enabled == false\n",
             "3 passed, 0 failed\n", 0},
        },
        [](const std::string& s) { return run(s); });
}

// A reference field in the middle of a path stands for the object it points to, and the path can
// go on from there to a component or, with a slash, to a child.
TEST_F(ScenarioTest, PathsPassThroughReferenceFields) {
    // Whether a step is a reference field is known from its type, so count.ScnProbe is refused
    // when the script is read. Whether it is set is known only at run time, so that error comes
    // during the run, and until keeps trying for its frames first. In messages a reference on the
    // right side is shown as the object it led to, here Other.
    run_cases(
        {
            {"object and component references stand for their objects",
             "load Test\n"
             "set Root.ScnProbe.target Other\n"
             "set Other.ScnProbe.peer Root/Child\n"
             "expect Root.ScnProbe.target.ScnProbe.label == Other\n"
             "expect Root.ScnProbe.target.ScnProbe.peer.ScnProbe.label == Child\n"
             "set Root.ScnProbe.target.ScnProbe.count 7\n"
             "expect Other.ScnProbe.count == 7\n"
             "set Root.ScnProbe.peer Root.ScnProbe.target\n"
             "expect Root.ScnProbe.peer == Other\n"
             "expect Other.ScnProbe.target == Root.ScnProbe.target\n"
             "set Other.ScnProbe.target Leaf\n"
             "expect-active Other.ScnProbe.target/Twig false\n"
             "expect-text Root.ScnProbe.peer.ScnProbe.target \"leaf\"\n"
             "expect-distance Other.ScnProbe.target Root.ScnProbe.target ~= 2.29129\n"
             "print Other.ScnProbe.target.Transform.position\n",
             "t.scn:10: expected Other.ScnProbe.target == Other, found none\n"
             "Other.ScnProbe.target.Transform.position = (1, 0.5, -2)\n"
             "7 passed, 1 failed\n",
             1},
            {"a component reference takes the component of its declared type",
             "load Test\n"
             "set Root.ScnProbe.shown Root/Child\n"
             "expect Root.ScnProbe.shown == Root/Child\n"
             "expect Root.ScnProbe.shown.ScnText.text == \"Score 0\"\n"
             "set Root.ScnProbe.shown Other\n",
             "t.scn:5: set: shown: Other has no ScnText component\n2 passed, 0 failed\n", 2},
            {"an unset reference is an error naming the field",
             "load Test\nexpect Root.ScnProbe.target.ScnProbe.count == 0\n",
             "t.scn:2: expect: no object at Root.ScnProbe.target: Root.ScnProbe.target is unset (none)\n"
             "0 passed, 0 failed\n",
             2},
            {"until waits for a reference to be set",
             "load Test\nuntil expect Root.ScnProbe.target.ScnProbe.count == 0 within 2\n",
             "t.scn:2: until: no object at Root.ScnProbe.target: Root.ScnProbe.target is unset (none)\n"
             "0 passed, 0 failed\n",
             2},
            {"a step through a field that holds no reference is refused when the file is read",
             "expect Root.ScnProbe.count.ScnProbe.label == x\n"
             "expect Root.Nope.x.ScnProbe.count == 1\n"
             "expect-active Root.ScnProbe true\n"
             "expect Root.ScnProbe.nope.ScnProbe.count == 1\n"
             "set Root.ScnProbe.target.ScnProbe 1\n",
             "t.scn:1: expect: ScnProbe.count is not a reference field (it holds int)\n"
             "t.scn:2: expect: unknown component type \"Nope\"\n"
             "t.scn:3: expect-active: expected .ScnProbe.field (a reference field) in \"Root.ScnProbe\"\n"
             "t.scn:4: expect: ScnProbe has no field \"nope\"\n"
             "t.scn:5: set: expected PATH.Component.field, found Root.ScnProbe.target.ScnProbe (quote names "
             "that hold dots)\n"
             "0 passed, 0 failed\n",
             2},
        },
        [](const std::string& s) { return run(s); });
}

// expect-exists turns a missing object into an ordinary result, and an unset reference counts as
// nothing there. The distance check instead stops the run when one of its paths finds nothing.
TEST_F(ScenarioTest, ExistenceCameraCursorAndDistanceChecks) {
    // With a drift of 1 per update, Other is 1 away from (0, 0, 5) after four frames and at it
    // after five, so until ends with updates == 5. Two more frames bring it to z = 7, and its
    // distance to Leaf is the root of 1 + 0.25 + 81, about 9.069179, which is the number in the
    // message.
    run_cases(
        {
            {"exists",
             "load Test\n"
             "expect-exists Root/Hidden true\n"
             "expect-exists Root/Nope false\n"
             "expect-exists Root.ScnProbe.target false\n"
             "expect-exists Root/Nope true\n"
             "expect-exists Other false\n",
             "t.scn:5: expected an object at Root/Nope, found none (Root has no child named \"Nope\")\n"
             "t.scn:6: expected no object at Other, found Other\n"
             "3 passed, 2 failed\n",
             1},
            {"main camera",
             "load Rig\n"
             "expect-camera \"Cam B\"\n"
             "activate \"Cam A\" false\n"
             "activate \"Cam B\" false\n"
             "expect-camera \"Cam B\"\n",
             "t.scn:2: expected the main camera on \"Cam B\", found it on Cam A\n"
             "t.scn:5: expected the main camera on \"Cam B\", found no main camera\n"
             "0 passed, 2 failed\n",
             1},
            {"cursor",
             "load Test\n"
             "expect-cursor visible\n"
             "call Root.ScnProbe.HideCursor\n"
             "expect-cursor hidden\n"
             "expect-cursor visible\n",
             "t.scn:5: expected the cursor visible, found it hidden\n2 passed, 1 failed\n", 1},
            {"distance to a point or an object, in world positions, also in until",
             "load Test\n"
             "expect-distance Leaf (1, 0.5, 0) == 2\n"
             "expect-distance Leaf/Twig Other ~= 2.29129\n"
             "expect-distance Leaf (0, 0, 0) < 1\n"
             "set Other.ScnProbe.drift (0, 0, 1)\n"
             "until expect-distance Other (0, 0, 5) < 0.5 within 10\n"
             "expect Other.ScnProbe.updates == 5\n"
             "until expect-distance Other Leaf <= 0 within 2\n",
             "t.scn:4: expected distance from Leaf to (0, 0, 0) < 1, found 2.291288\n"
             "t.scn:8: expected distance from Other to Leaf <= 0, found 9.069179 (after 2 frames)\n"
             "4 passed, 2 failed\n",
             1},
            {"wrong lines",
             "expect-exists Root maybe\n"
             "expect-camera\n"
             "expect-cursor shown\n"
             "expect-distance Leaf (1, 2) < 1\n"
             "expect-distance Leaf Other == x\n"
             "expect-distance Leaf Other =< 1\n",
             "t.scn:1: expect-exists: expected true or false, found maybe\n"
             "t.scn:2: expect-camera: missing argument; expected expect-camera PATH\n"
             "t.scn:3: expect-cursor: expected visible or hidden, found shown\n"
             "t.scn:4: expect-distance: expected a vector (x, y, z), found (1, 2)\n"
             "t.scn:5: expect-distance: expected a distance in metres (0 or more), found x\n"
             "t.scn:6: expect-distance: unknown comparison \"=<\" (use == != < <= > >= ~=)\n"
             "0 passed, 0 failed\n",
             2},
            {"a path that finds nothing is an error for the camera and distance checks",
             "load Test\nexpect-distance Leaf Nope < 1\n",
             "t.scn:2: expect-distance: no object at Nope: no object named \"Nope\"\n0 passed, 0 failed\n",
             2},
        },
        [](const std::string& s) { return run(s); });
}

// Repeatable runs depend on the generator being seeded for each one and not carried over from the
// last.
TEST_F(ScenarioTest, SeedMakesRunsRepeatable) {
    // Two rolls are printed so that the comparison covers the sequence and not just the first
    // number.
    const std::string script = "load Test\nprint Root.ScnProbe.Roll()\nprint Root.ScnProbe.Roll()\n";
    // Each call to run makes its own host, so a and b can match only through the seed.
    Result a = run("seed 7\n" + script), b = run("seed 7\n" + script), c = run("seed 8\n" + script);
    Result d = run(script), e = run("seed 1\n" + script);
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);
    EXPECT_EQ(d.out, e.out);  // the default seed is 1
}

// Answers where an element is on screen without any canvas. Only Child has a centre, at (100, 50);
// the empty answer for others makes click report that the object is not a canvas element shown on
// screen.
class FakeLocator : public ElementLocator {
public:
    std::optional<Vec2> element_centre(const GameObject& element) override {
        if (element.name() == "Child") return Vec2(100, 50);
        return std::nullopt;
    }
};

// A click moves the pointer to the element's centre and runs two frames itself, one for the press
// and one for the release. That is why updates is 2 and the mouse record is "du" without a frames
// command.
TEST_F(ScenarioTest, ClickPressesOnTheElementCentreForTwoFrames) {
    run_cases({{"without canvases", "load Test\nclick Root/Child\n",
                "t.scn:2: click: not available in this build\n0 passed, 0 failed\n", 2}},
              [](const std::string& s) {
                  HeadlessScenarioHost host("", "", test_source());
                  host.core().provide<ElementLocator>(nullptr);  // a build without the canvas subsystem
                  return run_on(host, s);
              });

    // Declared before the runner because the hosts keep a pointer to it while they run. It holds
    // no state, so the cases can share it.
    FakeLocator locator;
    auto with_canvases = [&](const std::string& script) {
        HeadlessScenarioHost host("", "", test_source());
        // Has to come after the host is built and before the script runs, since click asks the
        // host for the locator while the script is running.
        host.core().provide<ElementLocator>(&locator);
        return run_on(host, script);
    };
    run_cases(
        {
            {"click",
             "load Test\nclick Root/Child\nexpect Root.ScnProbe.updates == 2\nexpect Root.ScnKeys.mouse == "
             "du\n"
             "expect Root.ScnKeys.px == 100\nexpect Root.ScnKeys.py == 50\n",
             "4 passed, 0 failed\n", 0},
            {"not an element", "load Test\nclick Other\n",
             "t.scn:2: click: Other is not a canvas element shown on screen\n0 passed, 0 failed\n", 2},
            {"no object", "load Test\nclick Nope\n",
             "t.scn:2: click: no object at Nope: no object named \"Nope\"\n0 passed, 0 failed\n", 2},
        },
        with_canvases);
}

// Screenshots depend on a callback in the options. Without one the command is passed over and the
// run can still succeed; with one, a false result stops the run.
TEST_F(ScenarioTest, ScreenshotsAreSkippedHeadless) {
    // The expect-quit line supplies the one check that a scenario needs, and it works without a
    // scene.
    EXPECT_EQ(run("screenshot shot.png\nexpect-quit false\n").out, "1 passed, 0 failed\n");

    std::vector<std::string> saved;
    ScenarioOptions options;
    // Records the path before it decides the result, so the failed call is in the list as well.
    options.screenshot = [&](const std::string& path) {
        saved.push_back(path);
        return path != "fail.png";
    };
    Result r = run("screenshot \"out dir/a.png\"\nscreenshot fail.png\n", options);
    // Both calls must arrive in script order, and the path with a blank must arrive without its
    // quotes.
    EXPECT_EQ(saved, (std::vector<std::string>{"out dir/a.png", "fail.png"}));
    EXPECT_EQ(r.out, "t.scn:2: screenshot: could not save fail.png\n0 passed, 0 failed\n");
    EXPECT_EQ(r.status, kScenarioNotRun);
}

// Built without a scene source, the host reads scenes from files, so this test covers the loading
// that test_source replaces elsewhere.
TEST_F(ScenarioTest, HeadlessHostLoadsSceneFilesFromTheContentDirectory) {
    const test::TempDir dir("holdline_scenario_content");
    const std::string pattern = dir.path().string();
    // The directories must exist first, because opening an output file does not create them.
    fs::create_directories(fs::path(pattern) / "scenes");
    // The stream is a temporary that ends with this statement, so the file is written out and
    // closed before the host looks for it. The mode is given by its name, which checks that scene
    // files accept enum names as scripts do.
    std::ofstream(fs::path(pattern) / "scenes" / "tiny.json")
        << R"({"scene": "Tiny", "objects": [{"name": "Root", "tag": "Item",)"
        << R"( "components": [{"type": "ScnProbe", "fields": {"count": 4, "mode": "Done"}}]}]})";
    {
        HeadlessScenarioHost host(pattern, "");
        Result ok =
            run_on(host, "load Tiny\nexpect Root.ScnProbe.count == 4\nexpect #Item.ScnProbe.mode == Done\n");
        EXPECT_EQ(ok.out, "2 passed, 0 failed\n");
        // Runs on the host that has just loaded Tiny, so a failed load has to be reported even
        // when an earlier scene is in place.
        Result missing = run_on(host, "load Missing\n");
        EXPECT_EQ(missing.status, kScenarioNotRun);
        // rfind with position 0 tests only the start of the text. The reason that follows comes
        // from the file loader, so its wording is left open.
        EXPECT_EQ(missing.out.rfind("t.scn:1: load: cannot load scene \"Missing\": ", 0), 0u) << missing.out;
    }
}

// Tests the step from text to typed value and back, without a scene or a script.
TEST_F(ScenarioTest, ValueText) {
    // The printed form is the normal one and not an echo of the input: 1e-3 comes back as 0.001,
    // and bare text gains quotes. 9999999999 must be refused because it is above 2147483647, the
    // largest 32-bit int.
    const struct {
        const char* text;
        TypeDesc type;
        const char* printed;  // "" when the text must be refused
    } cases[] = {
        {"42", ValueKind::Int, "42"},
        {"-3", ValueKind::Float, "-3"},
        {"0.1", ValueKind::Float, "0.1"},
        {"1e-3", ValueKind::Float, "0.001"},
        {"abc", ValueKind::Float, ""},
        {"1.5.2", ValueKind::Float, ""},
        {"9999999999", ValueKind::Int, ""},
        {"\"a\\\\b\"", ValueKind::String, "\"a\\\\b\""},
        {"bare", ValueKind::String, "\"bare\""},
        {"( 1 ,2, 3 )", ValueKind::Vec3, "(1, 2, 3)"},
        {"(1, 2, x)", ValueKind::Vec3, ""},
        {"[1, 2", ValueKind::Int, ""},
        {"yes", ValueKind::Bool, ""},
        {"(1, 2, 3) extra", ValueKind::Vec3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ValueSyntax s;
        Value v;
        // The first pass looks only at the form of the text and knows nothing of the wanted type.
        std::string error = parse_value_syntax(c.text, s);
        // Runs only when the form was good, since s is not usable otherwise. No scene is passed,
        // and none of the types in the table needs one to find an object.
        if (error.empty()) error = read_value(s, c.type, RefMode::Check, nullptr, v);
        // Tests the first character, so a row with empty text takes the branch for values that
        // must be refused.
        if (*c.printed) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(format_value(v, c.type), c.printed);
        } else {
            EXPECT_NE(error, "");
        }
    }
}

// Runs scripts from the source tree through the file-reading entry point, so the messages start
// with the full path and not with a short name.
TEST_F(ScenarioTest, FixtureFilesReportTheirErrors) {
    // The macro has to be defined by the build as the root of the sources, so the test does not
    // depend on the directory it is started from.
    const fs::path dir = fs::path(HOLDLINE_SOURCE_DIR) / "tests/fixtures/scenarios";
    const struct {
        const char* file;
        int status;
        // The path differs from one machine to another, so the rows hold only what follows it and
        // the loop puts options.file in front.
        std::vector<std::string> lines;  // the output, each line after the file name
    } cases[] = {
        {"syntax_errors.scn",
         2,
         {":4: unknown command \"wait\"", ":5: frames: expected a number of frames (0 to 100000), found ten",
          ":6: expect-text: unclosed quote", ":7: key: unknown key \"Enter\""}},
        {"failed_checks.scn",
         1,
         {":4: expected the game to have asked to quit, it has not",
          ":5: expected count Player == 1, found 0"}},
        {"unknown_scene.scn",
         2,
         {":3: load: cannot load scene \"NoSuchScene\": no scene named \"NoSuchScene\""}},
        {"missing_object.scn", 2, {":5: activate: no object at Nowhere/Child: no object named \"Nowhere\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ostringstream out;
        ScenarioOptions options;
        options.file = (dir / c.file).string();
        options.out = &out;
        // A new host for each file keeps one script's scene out of the next. Scene names come from
        // test_source, so NoSuchScene gets its wording from there.
        HeadlessScenarioHost host("", "", test_source());
        EXPECT_EQ(run_scenario(options, host), c.status);
        std::string expected;
        for (const std::string& line : c.lines) expected += options.file + line + "\n";
        std::istringstream lines(out.str());
        std::string last, all;
        // The loop stays one line behind: a line joins all only when another one follows it. For
        // output A, B, totals it leaves A and B in all and the totals in last. Blank lines are
        // dropped on the way.
        for (std::string line; std::getline(lines, line);) {
            if (!last.empty()) all += last + "\n";
            last = line;
        }
        EXPECT_EQ(all, expected);
        // Checks only that the report ends with a totals line, not the numbers in it. With no
        // output at all last stays empty and this fails.
        EXPECT_TRUE(last.find(" passed, ") != std::string::npos) << last;
    }
}

}  // namespace
}  // namespace hl
