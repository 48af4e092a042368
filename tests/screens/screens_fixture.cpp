/*
 * Plays the level scene as a user would: a click or key tap is pressed, given one frame, released
 * and given another, and the look-ups then read the result from the live scene. load() comes
 * first, and choose_level() expects the title it leaves behind. Objects are found anew on each
 * call, so the helpers keep working after a reload.
 */
#include "tests/screens/screens_fixture.h"

#include <algorithm>

#include "engine/platform/log_sink.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "game_flow/zdy_script.h"
#include "tests/support/object_path.h"

namespace screens_test {

ScreensTest::ScreensTest() {
    hl::set_log_to_stderr(false);
    ZDYscript::reset_for_tests();
}

void ScreensTest::load() {
    ASSERT_EQ(engine.core->load_scene("Level"), "");
    frame();
}

void ScreensTest::click(const std::string& path) {
    hl::GameObject* o = obj(path);
    ASSERT_NE(o, nullptr) << path;
    hl::Vec2 centre;
    // A failed ASSERT leaves this function, not the calling test, which carries on with its next
    // line.
    ASSERT_TRUE(engine.core->service<hl::Canvases>()->element_center(*o, centre))
        << path << " is not on screen";
    hl::InputFeed in = engine.core->input_feed();
    in.move_pointer(centre);
    in.press_button(0);
    frame();
    in.release_button(0);
    frame();
}

void ScreensTest::tap_key(int code) {
    hl::InputFeed in = engine.core->input_feed();
    in.press_key(code);
    frame();
    in.release_key(code);
    frame();
}

void ScreensTest::click_nowhere() {
    hl::InputFeed in = engine.core->input_feed();
    in.move_pointer({2, 2});
    in.press_button(0);
    frame();
    in.release_button(0);
    frame();
}

void ScreensTest::choose_level(int n) {
    frames(100);  // the logo's intro
    click_nowhere();
    click("CanvasMainUI/Boton" + std::to_string(n));
    click("CanvasMainUI/Boton" + std::to_string(n));
    frame();
}

hl::GameObject* ScreensTest::obj(const std::string& path) {
    return hl::test::object_at(engine.scene(), path);
}

// A path that leads to no object counts as not shown.
bool ScreensTest::shown(const std::string& path) {
    hl::GameObject* o = obj(path);
    return o && o->active_in_scene();
}

// When there is no Text, the result names the path, so a failed comparison tells which element was
// missing.
std::string ScreensTest::text(const std::string& path) {
    hl::GameObject* o = obj(path);
    hl::Text* t = o ? o->get_component<hl::Text>() : nullptr;
    return t ? t->text : "<no text at " + path + ">";
}

GameControll& ScreensTest::gc() {
    return *engine.scene().find_any("GameController")->get_component<GameControll>();
}

MainUI& ScreensTest::menu() {
    return *engine.scene().find_any("CanvasMainUI")->get_component<MainUI>();
}

int ScreensTest::events_named(const std::string& name) const {
    const auto& sent = engine.events->sent();
    return static_cast<int>(std::count(sent.begin(), sent.end(), name));
}

}  // namespace screens_test
