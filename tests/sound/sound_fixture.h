// A headless engine running the small scene tests/fixtures/scenes/controls_and_sound.json: the
// controller with its music source and sound switch, a player with four effect sources, one level with a
// protester, the menu canvas with "ControlButton", and instances of the control-scheme panel
// ("CanvasControll", inactive) and of the sound button ("CanvasSound/Sound") from
// content/templates/controls_and_sound.json.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_api/animation.h"
#include "engine_api/audio.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "game_flow/game_controll.h"
#include "screens/main_ui.h"
#include "sound/sound_controll.h"
#include "tests/support/object_path.h"
#include "tests/support/test_engine.h"

namespace sound_test {

inline const char* const kFixtureScene = HOLDLINE_SOURCE_DIR "/tests/fixtures/scenes/controls_and_sound.json";

class SoundSceneTest : public testing::Test {
protected:
    // Loads (or reloads) the fixture scene; its wakes and starts run, no frame.
    void load() { ASSERT_EQ(engine.core->load_scene(kFixtureScene), ""); }
    void frames(int n = 1) { engine.frames(n); }

    hl::Scene& scene() { return engine.scene(); }
    hl::Prefs& prefs() { return engine.core->prefs(); }
    hl::GameObject* obj(const std::string& path) { return hl::test::object_at(scene(), path); }
    GameControll& gc() { return *obj("GameController")->get_component<GameControll>(); }
    SoundControll& sound() { return *obj("GameController")->get_component<SoundControll>(); }
    hl::AudioSource& music() { return *obj("GameController")->get_component<hl::AudioSource>(); }
    std::string button_state() {
        return obj("CanvasSound/Sound")->get_component<hl::Animator>()->CurrentState();
    }
    std::vector<hl::AudioSource*> sources() { return scene().find_components<hl::AudioSource>(); }
    int events_named(const std::string& name) {
        int n = 0;
        for (const std::string& e : engine.events->sent()) n += e == name ? 1 : 0;
        return n;
    }

    hl::test::TestEngine engine;
};

}  // namespace sound_test
