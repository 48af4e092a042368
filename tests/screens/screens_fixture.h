// The level scene file in a headless engine, with the input a player gives the screens: clicks on
// canvas elements through the pointer, key taps, mouse releases elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game_flow/game_controll.h"
#include "screens/main_ui.h"
#include "tests/support/test_engine.h"

namespace screens_test {

using State = GameControll::GameState;
using Type = GameControll::LevelType;

class ScreensTest : public testing::Test {
protected:
    ScreensTest();

    // Loads content/scenes/level.json and runs its first frame.
    void load();
    void frame() { engine.frames(1); }
    void frames(int n) { engine.frames(n); }

    // Presses mouse button 0 over the centre of the element and releases it in the next frame, as a
    // player's click (two frames). Fails the test when the element is not on screen.
    void click(const std::string& path);
    // Holds a key during the next frame, then releases it (two frames).
    void tap_key(int code);
    // Releases mouse button 0 over an empty corner of the screen (two frames).
    void click_nowhere();
    // The title to the mission banner of level `n` through the menu's buttons.
    void choose_level(int n);
    // The banner's start button: play runs.
    void start_play() { click("CanvasMision/Comenzar"); }

    hl::GameObject* obj(const std::string& path);  // '/'-separated from a root, active or not
    bool shown(const std::string& path);           // active in the scene
    std::string text(const std::string& path);     // what its Text shows
    GameControll& gc();
    MainUI& menu();
    int events_named(const std::string& name) const;
    hl::Prefs& prefs() { return engine.core->prefs(); }

    hl::test::TestEngine engine;
};

}  // namespace screens_test
