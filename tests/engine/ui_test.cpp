// Canvases without a window: layout, hit tests, pointer and selection notices, keyboard navigation,
// bindings, sliders, on-screen controls, scene files, and the CJK font lookup.
#include "engine_api/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/ui/canvas_painter.h"
#include "engine/ui/canvas_system.h"
#include "engine/ui/cjk_font.h"
#include "engine/window/window_frontend.h"
#include "engine_api/camera.h"
#include "engine_api/particles.h"
#include "engine_api/reflect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"
#include "tests/window/display_fixture.h"

namespace {

using hl::GameObject;
using hl::Rect;
using hl::Vec2;
using hl::Vec3;

// Records canvas notices as "object:notice" and offers an operation for each argument type.
class UiProbe : public hl::Component {
public:
    // One list shared by the probes of all objects, so notices from different objects keep the
    // order in which they were sent. It lives as long as the process, which is why SetUp clears it
    // before each test.
    static std::vector<std::string>& journal() {
        static std::vector<std::string> j;
        return j;
    }
    void on_select() override { note("select"); }
    void on_deselect() override { note("deselect"); }
    void on_pointer_enter() override { note("enter"); }
    void on_pointer_leave() override { note("leave"); }
    void on_pointer_down() override { note("down"); }
    void on_pointer_up() override { note("up"); }
    void on_pointer_click() override { note("click"); }

    void Ping() { note("Ping"); }
    void TakeBool(bool b) { note(b ? "bool:true" : "bool:false"); }
    void TakeInt(int i) { note("int:" + std::to_string(i)); }
    // The argument is recorded after conversion, so the journal shows what the operation really
    // received. std::to_string writes six decimals: 2 appears as "float:2.000000".
    void TakeFloat(float f) { note("float:" + std::to_string(f)); }
    void TakeString(std::string s) { note("string:" + s); }

private:
    // The object's name is the only mark of the sender, so probes in one scene need different
    // names to be told apart.
    void note(const std::string& what) { journal().push_back(object().name() + ":" + what); }
};

// Bound calls find operations by these strings, so they have to match the names used in the tests'
// call lists. The notices need no entry, since they are overrides of virtual methods.
HL_REGISTER_COMPONENT(UiProbe) {
    b.op("Ping", &UiProbe::Ping);
    b.op("TakeBool", &UiProbe::TakeBool);
    b.op("TakeInt", &UiProbe::TakeInt);
    b.op("TakeFloat", &UiProbe::TakeFloat);
    b.op("TakeString", &UiProbe::TakeString);
}

// Gives an object a Layout in reference units, with y running down. With the default anchors and
// pivot, position is the offset from the parent's centre to the element's centre: {0, -150, 0}
// directly on a 1920 x 1080 canvas puts the centre at pixel (960, 390). Where the two anchors
// differ on an axis, the element stretches between them and size is added to that span.
hl::Layout* place(GameObject* o, Vec3 position, Vec3 size, Vec3 anchor_min = {0.5f, 0.5f, 0},
                  Vec3 anchor_max = {0.5f, 0.5f, 0}, Vec3 pivot = {0.5f, 0.5f, 0}) {
    auto* l = o->add_component<hl::Layout>();
    l->anchorMin = anchor_min;
    l->anchorMax = anchor_max;
    l->pivot = pivot;
    l->position = position;
    l->size = size;
    return l;
}

struct UiFixture : ::testing::Test {
    hl::test::TestEngine engine;
    hl::ScreenSize screen;
    hl::Canvases* canvases = nullptr;

    void SetUp() override {
        UiProbe::journal().clear();
        // The engine gets a pointer to the fixture's own struct, so a test changes the window size
        // by assigning to screen. Tests that leave it alone use pixel numbers for 1920 x 1080 and
        // depend on its defaults matching that.
        engine.core->provide<hl::ScreenSize>(&screen);
        canvases = engine.core->service<hl::Canvases>();
        ASSERT_NE(canvases, nullptr);
    }
    // Members are destroyed in reverse order, so screen goes before the engine. Withdrawing the
    // pointer here keeps the engine from holding one to a dead object while it shuts down.
    void TearDown() override { engine.core->provide<hl::ScreenSize>(nullptr); }

    // An object that is switched off is not found this way; find_any is the call that reaches it.
    GameObject* find(const std::string& name) { return engine.scene().find(name); }
    Rect rect(const std::string& name) {
        // The name must belong to an object in the loaded scene. A missing rectangle is noted with
        // EXPECT and replaced by an empty one, because ASSERT cannot be used in a function that
        // returns a value.
        std::optional<Rect> r = canvases->element_rect(*find(name));
        EXPECT_TRUE(r.has_value()) << name;
        return r.value_or(Rect{});
    }
    // Moves the pointer to pixel (x, y), top-left origin.
    void point_at(float x, float y) {
        // Input positions count y from the bottom, so the top-left coordinate is turned over: on a
        // screen 1080 high, y 0 becomes 1080 and y 390 becomes 690.
        engine.core->input_feed().move_pointer({x, static_cast<float>(screen.height) - y});
    }
    void point_at(const std::string& name) {
        Vec2 c;
        // The centre goes to the input feed as it is, without the flip used above. A failed ASSERT
        // leaves only this helper; the test itself goes on.
        ASSERT_TRUE(canvases->element_center(*find(name), c)) << name;
        engine.core->input_feed().move_pointer(c);
    }
    // Press and release act on the input feed alone. A frame has to run after each for the canvas
    // to see them as two steps.
    void press() { engine.core->input_feed().press_button(0); }
    void release() { engine.core->input_feed().release_button(0); }
    void key(int code) {
        // One full stroke takes two frames, one with the key down and one after its release, so
        // the same key pressed again counts as a new stroke.
        engine.core->input_feed().press_key(code);
        engine.frames(1);
        engine.core->input_feed().release_key(code);
        engine.frames(1);
    }
    // Hands over the notices gathered so far and leaves the list empty, so each check covers only
    // what happened since the last call. A bare call throws away notices left from setting up.
    std::vector<std::string> journal() { return std::exchange(UiProbe::journal(), {}); }
};

void expect_rect(Rect r, Rect want, const std::string& what) {
    // The tolerance of a hundredth of a pixel takes up float rounding, such as the thirds that
    // come from the 1280 x 720 scale.
    EXPECT_NEAR(r.x, want.x, 0.01) << what;
    EXPECT_NEAR(r.y, want.y, 0.01) << what;
    EXPECT_NEAR(r.width, want.width, 0.01) << what;
    EXPECT_NEAR(r.height, want.height, 0.01) << what;
}

TEST_F(UiFixture, LayoutScalesTheReferenceScreenToTheWindow) {
    engine.core->load_scene_with("Ui", [](hl::Scene& s) {
        GameObject* canvas = s.create_object("Canvas");
        canvas->add_component<hl::Canvas>();
        place(s.create_object("Centre", canvas), {0, 0, 0}, {400, 80, 0});
        GameObject* strip = s.create_object("Strip", canvas);
        // The x anchors 0 and 1 tie the strip to both canvas edges, so a width of 0 means exactly
        // as wide as the canvas. The y anchors coincide, which makes the height 100, and pivot y 0
        // puts the strip's top edge on the anchor.
        place(strip, {0, 0, 0}, {0, 100, 0}, {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0});
        // Bottom-right corner of the strip, 20 in from its right edge.
        place(s.create_object("Corner", strip), {-20, 0, 0}, {50, 50, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0});
        s.create_object("Fill", strip);  // no layout: its parent's rectangle
    });
    struct Case {
        int width, height;
        Rect centre, strip, corner;
    };
    // Centre at 1920 x 1080 starts at 960 - 200 = 760 and 540 - 40 = 500. At 1280 x 720 the scale
    // is 2/3, so 760 becomes 1520/3 and the width 400 becomes 800/3. At 2560 x 1080 the scale is 1
    // again but the canvas is 2560 wide: Centre starts at 1280 - 200 = 1080 and Corner at 2560 -
    // 20 - 50 = 2490.
    const Case cases[] = {
        {1920, 1080, {760, 500, 400, 80}, {0, 0, 1920, 100}, {1850, 50, 50, 50}},
        {1280,
         720,
         {1520.0f / 3, 1000.0f / 3, 800.0f / 3, 160.0f / 3},
         {0, 0, 1280, 200.0f / 3},
         {1280 - 140.0f / 3, 100.0f / 3, 100.0f / 3, 100.0f / 3}},
        // Wider than 16:9: the height sets the scale and the canvas grows wider.
        {2560, 1080, {1080, 500, 400, 80}, {0, 0, 2560, 100}, {2490, 50, 50, 50}},
    };
    for (const Case& c : cases) {
        // No frame runs between this and the queries, so the rectangles have to follow the screen
        // size at the moment they are asked for.
        screen = {c.width, c.height};
        std::string at = std::to_string(c.width) + "x" + std::to_string(c.height);
        expect_rect(rect("Centre"), c.centre, "Centre at " + at);
        expect_rect(rect("Strip"), c.strip, "Strip at " + at);
        expect_rect(rect("Corner"), c.corner, "Corner at " + at);
        expect_rect(rect("Fill"), c.strip, "Fill at " + at);
    }
    EXPECT_FALSE(canvases->element_rect(*find("Canvas")->child(0)->parent()->child(0)) == std::nullopt);
}

TEST_F(UiFixture, HitTestsTakeTheLastDrawnElementThatTakesHits) {
    engine.core->load_scene_with("Ui", [](hl::Scene& s) {
        GameObject* back = s.create_object("Back");
        back->add_component<hl::Canvas>()->sortOrder = 0;
        back->add_component<hl::Image>()->raycastTarget = false;  // full-screen backdrop, no hits
        GameObject* button = s.create_object("Button", back);
        place(button, {0, 0, 0}, {400, 100, 0});
        button->add_component<hl::Button>();
        GameObject* label = s.create_object("Label", button);  // text over the button takes no hits
        label->add_component<hl::Text>()->text = "开始";
        GameObject* cover = s.create_object("Cover", back);  // drawn after the button, over its right half
        place(cover, {150, 0, 0}, {100, 100, 0});
        cover->add_component<hl::Image>();
        GameObject* front = s.create_object("Front");
        front->add_component<hl::Canvas>()->sortOrder = 5;  // drawn last although listed... after Back
        GameObject* popup = s.create_object("Popup", front);
        place(popup, {-150, 0, 0}, {100, 100, 0});
        popup->add_component<hl::Panel>();
        GameObject* hidden = s.create_object("Hidden", front);
        place(hidden, {0, 0, 0}, {400, 100, 0});
        hidden->add_component<hl::Button>();
        // This button covers the whole of Button from the canvas in front. If inactive objects
        // took part in hit tests, it would win at (960, 540).
        hidden->set_active(false);
    });
    struct Case {
        float x, y;
        const char* want;  // "" for nothing
    };
    // Button spans x 760 to 1160 and y 490 to 590. Cover takes x 1060 to 1160 of it and Popup x
    // 760 to 860. (960, 700) lies below them over the backdrop, which takes no hits, and (1000,
    // 495) is just inside the button's top edge.
    const Case cases[] = {
        {960, 540, "Button"},  // the label on it passes the hit to the button
        {1110, 540, "Cover"}, {810, 540, "Popup"}, {960, 700, ""}, {1000, 495, "Button"},
    };
    for (const Case& c : cases) {
        // The cases count y from the top and element_at from the bottom, hence the flip.
        GameObject* got = canvases->element_at({c.x, 1080 - c.y});
        EXPECT_EQ(got ? got->name() : "", c.want) << "at " << c.x << "," << c.y;
    }
}

// A canvas with three buttons in a column, each with a probe, and a plain image.
void three_buttons(hl::Scene& s) {
    GameObject* canvas = s.create_object("Canvas");
    canvas->add_component<hl::Canvas>();
    for (int i = 0; i < 3; ++i) {
        GameObject* b = s.create_object("B" + std::to_string(i), canvas);
        // On a 1920 x 1080 screen the centres lie at y 390, 540 and 690, with 50 free between
        // neighbours. B0 is the topmost, so the Down key runs from B0 towards B2.
        place(b, {0, -150.0f + 150 * i, 0}, {300, 100, 0});
        b->add_component<hl::Button>();
        b->add_component<UiProbe>();
    }
    GameObject* image = s.create_object("Picture", canvas);
    place(image, {600, 0, 0}, {200, 200, 0});
    // An image takes hits but cannot be selected, which lets a test press something without moving
    // the selection.
    image->add_component<hl::Image>();
    image->add_component<UiProbe>();
}

TEST_F(UiFixture, PointerNoticesFollowThePointerAndTheButton) {
    engine.core->load_scene_with("Ui", three_buttons);
    point_at("B0");
    engine.frames(1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"B0:enter"}));
    press();
    engine.frames(1);
    // The selection moves with the press, after the down notice, and does not wait for the click.
    EXPECT_EQ(journal(), (std::vector<std::string>{"B0:down", "B0:select"}));
    EXPECT_EQ(canvases->selected(), find("B0"));
    EXPECT_EQ(find("B0")->get_component<hl::Button>()->look(), hl::Selectable::Look::Pressed);
    release();
    engine.frames(1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"B0:up", "B0:click"}));
    // B0 is both selected and under the pointer now, and hover decides the look. Further down B1
    // is selected with the pointer elsewhere and shows Selected.
    EXPECT_EQ(find("B0")->get_component<hl::Button>()->look(), hl::Selectable::Look::Highlighted);

    // Pressed on B1, released over the picture: no click; the selection moves with the press only.
    point_at("B1");
    engine.frames(1);
    press();
    engine.frames(1);
    // The move and the release fall into one frame. The leave and enter notices come before the
    // up, and the up still goes to B1, which took the press, not to the picture under the pointer.
    point_at("Picture");
    release();
    engine.frames(1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"B0:leave", "B1:enter", "B1:down", "B0:deselect",
                                                   "B1:select", "B1:leave", "Picture:enter", "B1:up"}));
    EXPECT_EQ(find("B1")->get_component<hl::Button>()->look(), hl::Selectable::Look::Selected);
    // A press on something that cannot be selected keeps the selection.
    press();
    engine.frames(1);
    release();
    engine.frames(1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"Picture:down", "Picture:up", "Picture:click"}));
    EXPECT_EQ(canvases->selected(), find("B1"));
}

TEST_F(UiFixture, TheLookAskedForWinsOverHoverButNotOverPressOrDisabled) {
    using Look = hl::Selectable::Look;
    engine.core->load_scene_with("Ui", three_buttons);
    auto* b0 = find("B0")->get_component<hl::Button>();
    struct Case {
        std::optional<Look> asked;
        bool hover, press, interactable;
        Look want;
    };
    // Disabled wins over Pressed, Pressed over the look asked for, and that over hover. An empty
    // request hands the choice back to the button's own state, so the third row shows Highlighted
    // again.
    const Case cases[] = {
        {Look::Selected, true, false, true, Look::Selected},  // a scheme button lit under the pointer
        {Look::Normal, true, false, true, Look::Normal},
        {std::nullopt, true, false, true, Look::Highlighted},
        {Look::Selected, true, true, true, Look::Pressed},
        {Look::Selected, true, false, false, Look::Disabled},
        {Look::Selected, false, false, true, Look::Selected},
    };
    for (const Case& c : cases) {
        b0->show_look(c.asked);
        b0->interactable = c.interactable;
        // The top-left corner is clear of the buttons and the picture, so nothing is hovered
        // there.
        c.hover ? point_at("B0") : point_at(0, 0);
        if (c.press) press();
        engine.frames(1);
        EXPECT_EQ(b0->look(), c.want) << "asked " << (c.asked ? static_cast<int>(*c.asked) : -1) << " hover "
                                     << c.hover << " press " << c.press << " interactable " << c.interactable;
        if (c.want == Look::Selected) EXPECT_EQ(b0->look_color(), b0->selectedColor);
        // The rows share one button. Without this release and the frame after it, the press would
        // still be held in the next row.
        if (c.press) release();
        engine.frames(1);
    }
}

TEST_F(UiFixture, SelectionNoticesAndNoneForTheElementAlreadySelected) {
    engine.core->load_scene_with("Ui", three_buttons);
    // The notices are sent from inside set_selected: no frame runs before the journal is read.
    canvases->set_selected(find("B2"));
    canvases->set_selected(find("B2"));
    EXPECT_EQ(journal(), (std::vector<std::string>{"B2:select"}));
    canvases->set_selected(find("B0"));
    // Null clears the selection and sends only the deselect. With nothing selected, a second null
    // sends nothing.
    canvases->set_selected(nullptr);
    canvases->set_selected(nullptr);
    EXPECT_EQ(journal(), (std::vector<std::string>{"B2:deselect", "B0:select", "B0:deselect"}));
    // Pressing the selected element again sends its pointer notices but no new selection notice.
    canvases->set_selected(find("B1"));
    point_at("B1");
    press();
    engine.frames(1);
    release();
    engine.frames(1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"B1:select", "B1:enter", "B1:down", "B1:up", "B1:click"}));
}

TEST_F(UiFixture, ArrowKeysMoveTheSelectionAndReturnSubmits) {
    engine.core->load_scene_with("Ui", [](hl::Scene& s) {
        three_buttons(s);
        for (int i = 0; i < 3; ++i) {
            GameObject* b = s.find_any("B" + std::to_string(i));
            // Each button passes its own index, so "B2:int:2" in the journal proves which button
            // was submitted as well as that the call ran.
            b->get_component<hl::Button>()->onClick = {
                {hl::ObjectRef(b), "UiProbe", "TakeInt", {hl::Value::of_int(i)}}};
        }
        s.find_any("B1")->get_component<hl::Button>()->interactable = false;  // skipped by the keys
    });
    key(hl::key::Down);  // nothing selected: the first in drawing order
    EXPECT_EQ(canvases->selected(), find("B0"));
    key(hl::key::Down);
    EXPECT_EQ(canvases->selected(), find("B2"));
    key(hl::key::Down);  // nothing further down
    EXPECT_EQ(canvases->selected(), find("B2"));
    // Return runs the onClick list without acting out a press: the journal gets "B2:int:2" but no
    // down, up or click notice.
    key(hl::key::Return);
    // B1 is passed over on the way up as well, so the selection goes from B2 straight to B0.
    key(hl::key::Up);
    key(hl::key::Return);
    EXPECT_EQ(journal(), (std::vector<std::string>{"B0:select", "B0:deselect", "B2:select", "B2:int:2",
                                                   "B2:deselect", "B0:select", "B0:int:0"}));
}

TEST_F(UiFixture, KeyboardNavigationSwitchedOffLeavesTheKeysButNotThePointer) {
    auto with_clicks = [](hl::Scene& s) {
        three_buttons(s);
        for (int i = 0; i < 3; ++i) {
            GameObject* b = s.find_any("B" + std::to_string(i));
            b->get_component<hl::Button>()->onClick = {
                {hl::ObjectRef(b), "UiProbe", "TakeInt", {hl::Value::of_int(i)}}};
        }
    };
    engine.core->load_scene_with("Ui", with_clicks);
    canvases->set_selected(find("B0"));
    // Drops the select notice from the line above, so that the check after the keys can ask for an
    // empty journal.
    journal();
    canvases->set_keyboard_navigation(false);
    EXPECT_FALSE(canvases->keyboard_navigation());
    // Return is among them because B0 is selected and has a call bound: if the key still worked,
    // "B0:int:0" would appear.
    for (int k : {hl::key::Down, hl::key::Up, hl::key::Left, hl::key::Right, hl::key::Return}) key(k);
    EXPECT_EQ(canvases->selected(), find("B0"));
    EXPECT_EQ(journal(), std::vector<std::string>{});

    point_at("B1");
    press();
    engine.frames(1);
    release();
    engine.frames(1);
    // With the keys off, a press still moves the selection and a click still runs the binding,
    // whose entry comes between the up and click notices.
    EXPECT_EQ(journal(), (std::vector<std::string>{"B1:enter", "B1:down", "B0:deselect", "B1:select", "B1:up",
                                                   "B1:int:1", "B1:click"}));

    // Each scene starts with the keys driving the selection again.
    engine.core->load_scene_with("Ui", with_clicks);
    EXPECT_TRUE(canvases->keyboard_navigation());
    // Takes the pointer away from B1 and lets a frame deliver what that causes. The journal is
    // then emptied, so the last check sees the two keys alone. Nothing is selected in the new
    // scene, so Down starts at B0.
    point_at(0, 0);
    engine.frames(1);
    journal();
    key(hl::key::Down);
    key(hl::key::Return);
    EXPECT_EQ(journal(), (std::vector<std::string>{"B0:select", "B0:int:0"}));
}

TEST_F(UiFixture, BindingsCallOperationsWithEachArgumentType) {
    engine.core->load_scene_with("Ui", [](hl::Scene& s) {
        s.create_object("Target")->add_component<UiProbe>();
        s.create_object("Door");
    });
    hl::ObjectRef target(find("Target")), door(find("Door"));
    using hl::Value;
    // An empty component name addresses the object itself, which has operations of its own such as
    // SetActive.
    hl::CallList calls = {
        {target, "UiProbe", "Ping", {}},
        {target, "UiProbe", "TakeBool", {Value::of_bool(true)}},
        {target, "UiProbe", "TakeInt", {Value::of_int(7)}},
        {target, "UiProbe", "TakeFloat", {Value::of_int(2)}},  // an int fits a float argument
        {target, "UiProbe", "TakeString", {Value::of_string("你好")}},
        {door, "", "SetActive", {Value::of_bool(false)}},
    };
    EXPECT_EQ(hl::invoke(calls, *engine.core), "");
    EXPECT_EQ(journal(), (std::vector<std::string>{"Target:Ping", "Target:bool:true", "Target:int:7",
                                                   "Target:float:2.000000", "Target:string:你好"}));
    // The call has just switched the door off, so find_any is needed to reach it.
    EXPECT_FALSE(find("Target")->scene().find_any("Door")->active_self());

    // Calls that do not fit are skipped with a message; the others still run.
    struct Case {
        hl::BoundCall call;
        const char* error_part;
    };
    // The "needs an argument" row fails because invoke is given no changed value here. At the end
    // of the test one is passed, and a call with an equally empty argument list takes it.
    const Case bad[] = {
        {{target, "UiProbe", "TakeInt", {Value::of_string("x")}}, "expected int"},
        {{target, "UiProbe", "TakeInt", {}}, "needs an argument"},
        {{target, "UiProbe", "Nope", {}}, "no such operation"},
        {{target, "Button", "Click", {}}, "carries no Button"},
        {{target, "", "Explode", {}}, "unknown object operation"},
        {{hl::ObjectRef(), "UiProbe", "Ping", {}}, "target object is gone"},
    };
    for (const Case& c : bad) {
        // The faulty call stands before a good Ping. A single "Target:Ping" in the journal shows
        // both that the faulty call did nothing and that it did not stop the list.
        std::string error = hl::invoke({c.call, {target, "UiProbe", "Ping", {}}}, *engine.core);
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        EXPECT_EQ(journal(), (std::vector<std::string>{"Target:Ping"})) << c.error_part;
    }
    // A call written without an argument receives the changed value.
    Value changed = Value::of_float(0.5);
    EXPECT_EQ(hl::invoke({{target, "UiProbe", "TakeFloat", {}}}, *engine.core, &changed), "");
    EXPECT_EQ(journal(), (std::vector<std::string>{"Target:float:0.500000"}));
}

TEST_F(UiFixture, SliderValuesAreClampedAndRoundedAndReportChanges) {
    engine.core->load_scene_with("Ui", [](hl::Scene& s) {
        GameObject* canvas = s.create_object("Canvas");
        canvas->add_component<hl::Canvas>();
        GameObject* o = s.create_object("Volume", canvas);
        place(o, {0, 0, 0}, {1000, 40, 0});
        o->add_component<UiProbe>();
        auto* slider = o->add_component<hl::Slider>();
        slider->minValue = 0;
        slider->maxValue = 10;
        // The argument list is left empty on purpose, so the slider's new value is filled in when
        // the call runs. A fixed argument here would be sent in its place.
        slider->onValueChanged = {{hl::ObjectRef(o), "UiProbe", "TakeFloat", {}}};
    });
    auto* slider = find("Volume")->get_component<hl::Slider>();
    struct Case {
        bool whole;
        float set, want;
    };
    // With whole numbers 3.4 goes to 3 and 3.6 to 4. Values outside 0 to 10 end at the nearer
    // limit, so 11.2 gives 10 and -0.2 gives 0.
    const Case cases[] = {{false, 3.25f, 3.25f}, {false, -4, 0},    {false, 12, 10}, {true, 3.4f, 3},
                          {true, 3.6f, 4},       {true, 11.2f, 10}, {true, -0.2f, 0}};
    for (const Case& c : cases) {
        slider->wholeNumbers = c.whole;
        // Writing the field directly goes round SetValue, so -1 stays although it is below the
        // minimum. No clamped result can equal it.
        slider->value = -1;  // so that every case is a change
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->GetValue(), c.want) << c.set << (c.whole ? " whole" : "");
    }
    journal();
    slider->SetValue(slider->GetValue());  // no change, no call
    EXPECT_TRUE(journal().empty());

    // Pressing and dragging along the track sets the value from the pointer.
    slider->wholeNumbers = true;
    Rect r = rect("Volume");
    // The track is 1000 pixels wide, so 0.32 of it is 3.2 on the range 0 to 10, which whole
    // numbers turn into 3. The last case left the value at 0, so this counts as a change and is
    // reported.
    point_at(r.x + r.width * 0.32f, r.y + 20);
    press();
    engine.frames(1);
    EXPECT_FLOAT_EQ(slider->GetValue(), 3);
    // The slider keeps following the pointer after it has left the track, because the press began
    // there. Two track widths from the left edge is far past the end and clamps to 10. The release
    // happens outside, so an up notice follows but no click.
    point_at(r.x + r.width * 2, r.y + 200);  // dragged past the end
    engine.frames(1);
    release();
    engine.frames(1);
    EXPECT_FLOAT_EQ(slider->GetValue(), 10);
    // Whole numbers arrive as ints, converted for the float operation.
    EXPECT_EQ(journal(), (std::vector<std::string>{"Volume:enter", "Volume:down", "Volume:select",
                                                   "Volume:float:3.000000", "Volume:leave",
                                                   "Volume:float:10.000000", "Volume:up"}));
}

TEST_F(UiFixture, ToggleFlipsOnClickAndSubmit) {
    engine.core->load_scene_with("Ui", [](hl::Scene& s) {
        GameObject* canvas = s.create_object("Canvas");
        canvas->add_component<hl::Canvas>();
        GameObject* o = s.create_object("Sound", canvas);
        place(o, {0, 0, 0}, {80, 80, 0});
        o->add_component<UiProbe>();
        o->add_component<hl::Toggle>()->onValueChanged = {{hl::ObjectRef(o), "UiProbe", "TakeBool", {}}};
    });
    point_at("Sound");
    press();
    engine.frames(1);
    release();
    engine.frames(1);
    // The press above also selected the toggle, so Return submits it. The click turns it on and
    // the key turns it off again, which gives one true and one false.
    key(hl::key::Return);
    std::vector<std::string> j = journal();
    // Counting the two entries leaves the pointer notices out of the check, since they are
    // recorded in the same journal.
    EXPECT_EQ(std::count(j.begin(), j.end(), "Sound:bool:true"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "Sound:bool:false"), 1);
    EXPECT_FALSE(find("Sound")->get_component<hl::Toggle>()->isOn);
}

TEST_F(UiFixture, OnScreenControlsFeedTheVirtualInput) {
    engine.core->load_scene_with("Ui", [](hl::Scene& s) {
        GameObject* canvas = s.create_object("Canvas");
        canvas->add_component<hl::Canvas>();
        GameObject* stick = s.create_object("Stick", canvas);
        // Anchored to the bottom-left corner, 200 in from both edges. On a 1920 x 1080 screen the
        // stick covers x 50 to 350 and y 730 to 1030.
        place(stick, {200, -200, 0}, {300, 300, 0}, {0, 1, 0}, {0, 1, 0});
        stick->add_component<hl::Joystick>();
        GameObject* fire = s.create_object("Fire", canvas);
        place(fire, {-200, -200, 0}, {200, 200, 0}, {1, 1, 0}, {1, 1, 0});
        // No name is set for the button, so the checks on "Fire1" below also fix its default.
        fire->add_component<hl::VirtualButton>();
    });
    hl::Input& in = engine.core->input();
    Rect r = rect("Stick");
    // The middle of the stick is its zero, so a press there must not move the axes.
    point_at(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    press();
    engine.frames(1);
    EXPECT_NEAR(in.virtual_axis("Horizontal"), 0, 1e-4);
    // The pointer is half a radius right and a full radius up, (0.5, 1), whose length is the root
    // of 1.25, about 1.118. That is beyond the rim, so it is scaled back to length 1: about 0.447
    // across and 0.894 up. Vertical grows upwards although y in the rectangle runs down.
    point_at(r.x + r.width * 0.75f, r.y);  // right and up
    engine.frames(1);
    EXPECT_NEAR(in.virtual_axis("Horizontal"), 0.5f / std::sqrt(1.25f), 1e-4);
    EXPECT_NEAR(in.virtual_axis("Vertical"), 1.0f / std::sqrt(1.25f), 1e-4);
    release();
    engine.frames(1);
    // Letting go returns the stick to zero at once, so the comparison is exact.
    EXPECT_EQ(in.virtual_axis("Horizontal"), 0);
    EXPECT_EQ(in.virtual_axis("Vertical"), 0);

    point_at("Fire");
    press();
    engine.frames(2);  // the virtual button takes effect at the next sample
    EXPECT_TRUE(in.virtual_button("Fire1"));
    release();
    engine.frames(2);
    EXPECT_FALSE(in.virtual_button("Fire1"));
    EXPECT_TRUE(in.virtual_button_up("Fire1") || !in.virtual_button("Fire1"));
}

TEST(UiSceneFile, ButtonsAndTextsFromASceneFile) {
    namespace fs = std::filesystem;
    const hl::test::TempDir temp("holdline_ui");
    const fs::path& dir = temp.path();
    fs::create_directories(dir / "scenes");
    // Start refers to the id "hint", which comes later in the file, so references cannot be
    // resolved until the objects they name have been read. Its onClick mixes both kinds of target:
    // an operation on a component and, with no component named, one on the object.
    std::ofstream(dir / "scenes" / "menu.json") << R"({
      "scene": "Menu",
      "objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"id": "title", "name": "Title", "components": [
            {"type": "Layout", "fields": {"anchorMin": [0, 0, 0], "anchorMax": [1, 0, 0], "pivot": [0.5, 0, 0],
                                          "size": [0, 120, 0]}},
            {"type": "Text", "fields": {"text": "防线\n第一关", "fontSize": 48, "alignment": "MiddleCenter"}}]},
          {"name": "Start", "components": [
            {"type": "Layout", "fields": {"size": [300, 90, 0]}},
            {"type": "Image", "fields": {"color": [1, 1, 1]}},
            {"type": "Button", "fields": {"onClick": [
              {"target": {"ref": "title"}, "component": "Text", "op": "SetText", "arg": "开始"},
              {"target": {"ref": "hint"}, "op": "SetActive", "arg": false}]}}]},
          {"id": "hint", "name": "Hint", "components": [{"type": "Text", "fields": {"text": "按回车"}}]}
        ]}
      ]})";
    hl::test::TestEngine engine(dir.string());
    // The scene is asked for by the value of its "scene" key; the file itself is called menu.json.
    ASSERT_EQ(engine.core->load_scene("Menu"), "");
    GameObject* title = engine.scene().find("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->get_component<hl::Text>()->displayed_text(), "防线\n第一关");

    // What the scenario runner's `click` does, through the locator it uses.
    auto* locator = engine.core->service<hl::ElementLocator>();
    ASSERT_NE(locator, nullptr);
    std::optional<Vec2> centre = locator->element_centre(*engine.scene().find("Start"));
    ASSERT_TRUE(centre.has_value());
    // The test sets no screen size. The middle expected here is that of a 1920 x 1080 screen,
    // because Start has the default anchors and no offset.
    EXPECT_NEAR(centre->x, 960, 0.01);
    EXPECT_NEAR(centre->y, 540, 0.01);
    engine.core->input_feed().move_pointer(*centre);
    engine.core->input_feed().press_button(0);
    engine.frames(1);
    engine.core->input_feed().release_button(0);
    engine.frames(1);
    // Both calls of the one onClick list have to run: the first changes the title, the second
    // switches the hint off, after which find no longer returns it.
    EXPECT_EQ(title->get_component<hl::Text>()->displayed_text(), "开始");
    EXPECT_EQ(engine.scene().find("Hint"), nullptr);
    engine.core->load_scene_with("Empty", [](hl::Scene&) {});
}

TEST(UiText, TheCjkFontIsFoundThroughFontconfig) {
    hl::ui::FontFile font = hl::ui::find_cjk_font();
    // This depends on the machine, not just the code: the font package has to be installed. The
    // next check looks for a part of the path, so the directory may differ.
    ASSERT_EQ(font.error, "") << "fonts-wqy-microhei is part of the set-up";
    EXPECT_NE(font.path.find("wqy"), std::string::npos) << font.path;
}

TEST(UiText, Utf8DecodesChineseAndReplacesBrokenBytes) {
    struct Case {
        std::string text;
        std::u32string want;
    };
    // The character 防 is the three bytes E9 98 B2. With the last one cut off, each of the two left
    // over gives a replacement mark of its own, not one for the pair. The four-byte sequence at
    // the end lies beyond 16 bits and still has to come out as a single code point.
    const Case cases[] = {
        {"Ab", U"Ab"},
        {"防线 1", U"防线 1"},
        {"\xE9\x98", U"\uFFFD\uFFFD"},  // cut short
        {"a\xFFz", U"a\uFFFDz"},        // not a lead byte
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
    };
    for (const Case& c : cases) EXPECT_EQ(hl::ui::decode_utf8(c.text), c.want) << c.text;
}

TEST(UiText, GlyphHeightsAreTheLadderStepAtOrAboveTheTextUpToTheCap) {
    struct Case {
        float height;
        int cap;
        int want;
    };
    // The next step above 36 here is 39, so 36.5 goes up to it, while 36.004 is close enough to
    // stay at 36. A cap of 100 is not a step itself, so the result is 96, the nearest step below.
    // Heights under the lowest step give 8, and so must a NaN, although every ordered comparison
    // with it is false.
    const Case cases[] = {
        {36, hl::ui::kMaxGlyphPixels, 36},       // a ladder step draws from itself
        {36.004f, hl::ui::kMaxGlyphPixels, 36},  // a scale a hair above 1
        {36.5f, hl::ui::kMaxGlyphPixels, 39},
        {190, hl::ui::kMaxGlyphPixels, 192},     // the title logo at 1920 x 1080
        {126.7f, hl::ui::kMaxGlyphPixels, 128},  // the same at 1280 x 720
        {1000, hl::ui::kMaxGlyphPixels, 256},    // above the cap: enlarged from it
        {190, 100, 96},                          // a lowered cap: the step at or below it
        {3, hl::ui::kMaxGlyphPixels, 8},
        {-5, hl::ui::kMaxGlyphPixels, 8},
        {std::nanf(""), hl::ui::kMaxGlyphPixels, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(hl::ui::glyph_pixels_for(c.height, c.cap), c.want) << c.height;
    // Never enlarged, shrunk by a few percent at most, at every height the ladder covers.
    for (float h = 8; h <= 256; h += 0.37f) {
        int p = hl::ui::glyph_pixels_for(h);
        EXPECT_GE(p, h - 0.01f);
        // The factor allows for the distance between steps and the added pixel for rounding to
        // whole numbers, which weighs most at small heights. For 36.5 the limit is about 40, and
        // 39 passes.
        EXPECT_LE(p, h * 1.07f + 1) << h;
    }
    EXPECT_EQ(hl::ui::glyph_pixels_below(36), 34);
    // At the bottom of the ladder the step below is the step itself, so the result never leaves
    // the ladder.
    EXPECT_EQ(hl::ui::glyph_pixels_below(hl::ui::kMinGlyphPixels), hl::ui::kMinGlyphPixels);
}

TEST(UiText, GlyphPlanGrowsOnlyForNewHeightsAndGlyphs) {
    hl::ui::GlyphPlan plan;
    // Returns the glyph height to draw with and notes the text's glyphs under it. From then on
    // changed() reports true until mark_built is called, even if later texts add nothing.
    EXPECT_EQ(plan.use("得分 3", 36), 36);
    EXPECT_TRUE(plan.changed());
    plan.mark_built();
    plan.next_frame();
    plan.use("得分 3", 36);
    plan.use("得分 1250", 36);  // digits come with every height: a counter does not rebuild
    EXPECT_FALSE(plan.changed());
    plan.use("时间", 36);
    EXPECT_TRUE(plan.changed()) << "a new glyph";
    plan.mark_built();
    plan.use("得分", 192);
    EXPECT_TRUE(plan.changed()) << "a new height";
    const auto& tall = plan.sizes().at(192).glyphs;
    EXPECT_TRUE(tall.count(U'得') && tall.count(U'5'));
    EXPECT_FALSE(tall.count(U'时')) << "a height holds only what is drawn at it";
    plan.use("\xF0\x9F\x98\x80\n", 36);  // beyond 16 bits: kept as the fallback; controls are not glyphs
    EXPECT_TRUE(plan.sizes().at(36).glyphs.count(0xFFFD));
    EXPECT_FALSE(plan.sizes().at(36).glyphs.count(U'\n'));

    // Heights left unused (a resized window) are forgotten; those in use stay.
    plan.mark_built();
    // Ten frames use 36 alone, so 192 has been idle for all of them. That is less than the 20
    // allowed by the first call below and more than the 5 allowed by the second, which drops it.
    // The plan then counts as changed, since the atlas no longer matches it.
    for (int i = 0; i < 10; ++i) {
        plan.next_frame();
        plan.use("得分", 36);
    }
    EXPECT_FALSE(plan.forget_unused(20));
    EXPECT_TRUE(plan.forget_unused(5));
    EXPECT_EQ(plan.sizes().size(), 1u);
    EXPECT_TRUE(plan.changed());

    // A lowered cap moves the tallest height's glyphs down, and later texts stop at it.
    plan.use("防线", 192);
    // The step below 192 is 182, and the glyphs noted for 192 have to turn up there. A text 190
    // high would take the 192 step, but now stops at the cap.
    ASSERT_TRUE(plan.lower_cap());
    EXPECT_EQ(plan.cap(), 182);
    EXPECT_FALSE(plan.sizes().count(192));
    EXPECT_TRUE(plan.sizes().at(182).glyphs.count(U'防'));
    EXPECT_EQ(plan.use("防线", 190), 182);
    // Lowering goes on until it is refused at the smallest step. The heights merge on the way
    // down, so one set is left, and it still holds 时, which was first noted at 36.
    while (plan.lower_cap()) {
    }
    EXPECT_EQ(plan.cap(), hl::ui::kMinGlyphPixels);
    EXPECT_EQ(plan.sizes().size(), 1u);
    EXPECT_TRUE(plan.sizes().at(hl::ui::kMinGlyphPixels).glyphs.count(U'时'));
}

// Draws a label and a box in the immediate-mode pass.
class GuiProbe : public hl::Component {
public:
    void on_gui() override {
        // The box is drawn before the text so that the text ends up on top of it. The number shown
        // counts calls of on_gui, starting at 1.
        hl::gui::texture(Rect{10, 10, 300, 44}, hl::Color(0, 0, 0, 0.6f));
        hl::gui::label(Rect{18, 16, 300, 40}, "即时绘制：帧 " + std::to_string(++frames), 26,
                       hl::Color::yellow());
    }
    int frames = 0;
};

// Anchors and pivot stay in the middle of the parent. A caller that wants a corner sets the
// anchors afterwards, as the stick and the fire button below do.
GameObject* element(hl::Scene& s, const std::string& name, GameObject* parent, Vec3 position, Vec3 size) {
    GameObject* o = s.create_object(name, parent);
    place(o, position, size);
    return o;
}

void label(hl::Scene& s, GameObject* parent, const std::string& text, float size, hl::Text::Alignment a) {
    // No Layout is added, so the text gets its parent's whole rectangle and the alignment works
    // within that.
    auto* t = s.create_object("Label", parent)->add_component<hl::Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = a;
}

// Under Xvfb (or a real display): the showcase with a canvas of Chinese text, buttons in every look, a
// slider, a toggle, on-screen controls and a particle fountain. Saves two pictures for a person to look at
// (their paths are printed) and checks that the canvas drew where it should.
TEST(UiWindow, CanvasWithChineseTextButtonsSliderAndParticlesOverTheShowcase) {
    std::string why = hl::test::ensure_display();
    // A machine without a display skips the test and gives the reason, so it does not count as a
    // failure.
    if (!why.empty()) GTEST_SKIP() << why;
    // The core is put together by hand here because this test draws into a real window and needs
    // headless mode off.
    hl::Core core(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    core.set_headless(false);
    core.add_registered_subsystems();
    core.set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
    hl::WindowFrontend window;
    hl::WindowOptions options;
    options.windowed = true;
    options.width = 1280;
    options.height = 720;
    // Time advances by the fixed step passed to run_frame, so there is no need to wait for the
    // display between frames.
    options.vsync = false;
    options.content_dir = HOLDLINE_CONTENT_DIR;
    ASSERT_EQ(window.open(options), "");
    window.attach(core);
    ASSERT_EQ(core.load_scene("showcase"), "");

    hl::Scene& s = core.scene();
    using A = hl::Text::Alignment;
    GameObject* canvas = s.create_object("Canvas");
    canvas->add_component<hl::Canvas>();
    GameObject* banner = s.create_object("Banner", canvas);
    place(banner, {0, 30, 0}, {1200, 190, 0}, {0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0});
    banner->add_component<hl::Panel>();
    label(s, banner, "防线 · 第一关\n驱散游行的市民，守住警戒线！", 56, A::MiddleCenter);
    const char* looks[] = {"正常", "高亮", "按下", "选中", "禁用"};
    for (int i = 0; i < 5; ++i) {
        // The centres run from -640 to 640 in steps of 320, and a width of 280 leaves gaps of 40.
        // The outer edges at 780 from the middle stay within the canvas's half width of 960.
        GameObject* b = element(s, std::string("Look") + std::to_string(i), canvas,
                                {-640.0f + 320 * i, 40, 0}, {280, 100, 0});
        b->add_component<hl::Image>();
        // Only the last button gets its look from a setting. The others depend on the pointer and
        // the selection, which are arranged before each picture.
        b->add_component<hl::Button>()->interactable = i != 4;
        label(s, b, looks[i], 44, A::MiddleCenter);
    }
    // The volume row sits on a panel: bare white text over the crowd loses strokes to white figures.
    element(s, "VolumeRow", canvas, {-210, 220, 0}, {1060, 80, 0})->add_component<hl::Panel>();
    GameObject* slider = element(s, "Volume", canvas, {-160, 220, 0}, {600, 50, 0});
    auto* sl = slider->add_component<hl::Slider>();
    sl->maxValue = 100;
    sl->wholeNumbers = true;
    // The label beside the slider is fixed text, so its 65 has to be changed together with this
    // value.
    sl->value = 65;
    label(s, element(s, "VolumeLabel", canvas, {-600, 220, 0}, {260, 50, 0}), "音量 65", 40, A::MiddleRight);
    GameObject* toggle = element(s, "Sound", canvas, {250, 220, 0}, {300, 60, 0});
    toggle->add_component<hl::Toggle>()->isOn = true;
    label(s, element(s, "SoundLabel", toggle, {30, 0, 0}, {220, 60, 0}), "声音", 40, A::MiddleLeft);
    GameObject* stick = element(s, "Stick", canvas, {200, -200, 0}, {260, 260, 0});
    // Both anchors go to the same corner. Moving just one would stretch the stick between the
    // corner and the middle of the canvas.
    stick->get_component<hl::Layout>()->anchorMin = stick->get_component<hl::Layout>()->anchorMax = {0, 1, 0};
    stick->add_component<hl::Joystick>();
    GameObject* fire = element(s, "Fire", canvas, {-200, -200, 0}, {200, 200, 0});
    fire->get_component<hl::Layout>()->anchorMin = fire->get_component<hl::Layout>()->anchorMax = {1, 1, 0};
    fire->add_component<hl::VirtualButton>();
    label(s, fire, "开火", 44, A::MiddleCenter);
    canvas->add_component<GuiProbe>();

    GameObject* fountain = s.create_object("Fountain");
    fountain->set_position({0, 9, 0});
    fountain->set_euler_angles({-90, 0, 0});  // forward points up
    auto* ps = fountain->add_component<hl::ParticleSystem>();
    ps->emissionRate = 150;
    ps->startSpeed = 9;
    ps->coneAngle = 25;
    ps->gravityModifier = 0.6f;
    ps->lifetime = 2.5f;
    ps->startSize = 1.2f;
    ps->endSize = 0.3f;
    ps->startColor = hl::Color(1, 0.8f, 0.2f, 1);
    ps->endColor = hl::Color(1, 0.2f, 0.1f, 0);

    auto* canvases = core.service<hl::Canvases>();
    // The last frame is drawn but not presented, so that the screenshot is taken from it first.
    // The caller then presents it before drawing more.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(window.pump_events(core));
            ASSERT_EQ(core.run_frame(1.0f / 60), "");
            if (i + 1 < n) window.present();
        }
    };
    auto pointer_on = [&](const char* name) {
        Vec2 c;
        ASSERT_TRUE(canvases->element_center(*s.find(name), c));
        core.input_feed().move_pointer(c);
    };
    canvases->set_selected(s.find("Look3"));
    pointer_on("Look2");
    // This press also takes the selection from Look3, so the first set of checks leaves Look3 out.
    core.input_feed().press_button(0);  // held: the pressed look
    // At 1/60 s a frame this is 1.5 seconds, enough for the fountain to fill before the first
    // picture.
    frames(90);
    EXPECT_EQ(s.find("Look0")->get_component<hl::Button>()->look(), hl::Selectable::Look::Normal);
    EXPECT_EQ(s.find("Look2")->get_component<hl::Button>()->look(), hl::Selectable::Look::Pressed);
    EXPECT_EQ(s.find("Look4")->get_component<hl::Button>()->look(), hl::Selectable::Look::Disabled);
    std::string first = (std::filesystem::path(::testing::TempDir()) / "holdline_ui_pressed.png").string();
    ASSERT_TRUE(window.screenshot(first));
    window.present();
    core.input_feed().release_button(0);
    // The press on Look2 moved the selection there, so Look3 has to be selected anew for the
    // second picture.
    canvases->set_selected(s.find("Look3"));
    pointer_on("Look1");
    frames(3);
    EXPECT_EQ(s.find("Look1")->get_component<hl::Button>()->look(), hl::Selectable::Look::Highlighted);
    EXPECT_EQ(s.find("Look3")->get_component<hl::Button>()->look(), hl::Selectable::Look::Selected);
    std::string second =
        (std::filesystem::path(::testing::TempDir()) / "holdline_ui_highlighted.png").string();
    ASSERT_TRUE(window.screenshot(second));
    std::cout << "canvas pictures: " << first << " " << second << "\n";
    // 150 a second over 93 frames of 1/60 s comes to about 232 particles, none of them yet older
    // than the lifetime of 2.5 seconds, so 100 leaves ample room.
    EXPECT_GT(ps->particleCount(), 100);

    // A painter of its own over the same canvas: every text height has its glyph height in the atlas,
    // which stays within the size allowed.
    auto* system = core.service<hl::ui::CanvasSystem>();
    auto painter = hl::ui::make_canvas_painter();
    // The atlas is read only after a paint, because painting is what tells the painter which texts
    // and heights it needs.
    painter->paint(*system, system->layout(), {});
    hl::ui::AtlasInfo atlas = painter->atlas();
    std::cout << "glyph atlas: " << atlas.width << " x " << atlas.height << ", " << atlas.glyphs
              << " glyphs\n";
    EXPECT_EQ(atlas.builds, 2) << "one at the start, one for the canvas's texts";
    EXPECT_GT(atlas.limit, 0);
    EXPECT_LE(atlas.width, atlas.limit);
    EXPECT_LE(atlas.height, atlas.limit);
    for (float size : {56.0f, 44.0f, 40.0f}) {
        // Font sizes are in reference units, so they are scaled to pixels before the step is
        // chosen. At 1280 x 720 the scale is 2/3: size 56 is drawn about 37.3 pixels high and
        // needs the step 39.
        int want = hl::ui::glyph_pixels_for(size * canvases->scale());
        EXPECT_NE(std::find(atlas.heights.begin(), atlas.heights.end(), want), atlas.heights.end()) << size;
    }
    painter->paint(*system, system->layout(), {});
    EXPECT_EQ(painter->atlas().builds, 2) << "nothing new: no rebuild";
    // Undoes the attach above while both the window and the core still exist.
    window.detach();
}

}  // namespace
