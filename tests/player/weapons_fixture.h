// A headless engine running tests/fixtures/scenes/weapons.json: a disabled game flow controller (tests
// set its state), the player with its action sensor, sounds and weapon models, a wide ground plane, and
// the weapon templates of content/templates/weapons.json with a protester, an officer and two trigger
// zones to create where a test needs them. Frames last one physics step (0.02 s) unless a test says so.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/access.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "game_flow/game_controll.h"
#include "player/player_control.h"
#include "tests/support/test_engine.h"

namespace weapons_test {

inline const char* const kFixtureScene = HOLDLINE_SOURCE_DIR "/tests/fixtures/scenes/weapons.json";
constexpr float kStep = 0.02f;

class WeaponsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine.core->load_scene(kFixtureScene), ""); }
    void frames(int n = 1, float dt = kStep) { engine.frames(n, dt); }

    hl::Scene& scene() { return engine.scene(); }
    hl::GameObject& player() { return *scene().find("Player"); }
    PlayerControl& control() { return *player().get_component<PlayerControl>(); }
    GameControll& game() { return *scene().find("GameController")->get_component<GameControll>(); }
    double now() { return engine.core->time().time(); }

    // A fresh copy of the template `id` at `position`, woken at once and started with the next frame.
    hl::GameObject& make(const std::string& id, hl::Vec3 position, hl::GameObject* parent = nullptr) {
        hl::GameObject* t = scene().find_template(id);
        EXPECT_NE(t, nullptr) << id;
        return *scene().instantiate(*t, position, hl::Quat::identity(), parent);
    }
    // Routines the component runs now.
    static int routines(hl::Component& c) { return hl::CoreAccess::routine_count(c); }

    hl::test::TestEngine engine;
};

}  // namespace weapons_test
