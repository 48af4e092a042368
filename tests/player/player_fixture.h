// A headless engine running tests/fixtures/scenes/player.json: the game flow controller and sound switch,
// a ground plane, "TopCamera" 30 m straight above the player, the player at (150, 0, -30) facing +z with
// its "Body" models (porra, Shotgun, Granada), "BulletStart", "FPCamera" and "3Camera", the pick-ups
// "Granada" and "Shotgun", "Respawn", and a canvas with the button "BotonPausa" in the top-left corner and
// the on-screen stick "Stick" in the bottom-left one. Templates: the grenade ("Granada"), the shotgun
// ("Shotgun"), the bullet ("Bala", tagged "Bullet"), the click marker ("ClickMarker", turned 30 degrees about
// y) and a protester ("Manifestante").
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine_api/camera.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "player/bonus.h"
#include "player/player_control.h"
#include "tests/support/test_engine.h"

namespace player_test {

inline const char* const kPlayerScene = HOLDLINE_SOURCE_DIR "/tests/fixtures/scenes/player.json";

using Scheme = GameControll::ControllType;
using State = GameControll::GameState;

class PlayerTest : public testing::Test {
protected:
    // Loads the fixture, runs the controller's first (title) frame, then sets Running with `scheme` and
    // makes "TopCamera" the only camera.
    void load(Scheme scheme = Scheme::KeyBoard) {
        in().release_all();
        ASSERT_EQ(engine.core->load_scene(kPlayerScene), "");
        frames(1);
        gc().estado = State::Running;
        gc().tipoControll = scheme;
        use_camera("TopCamera");
    }
    void frames(int n = 1) { engine.frames(n, dt); }
    // Makes the camera on the object at `path` the only enabled one ("" switches every camera off).
    void use_camera(const std::string& path) {
        for (hl::Camera* c : scene().find_components<hl::Camera>())
            c->set_enabled(c->object().path() == path);
    }
    // Arms the player with a picked-up weapon ("Granada" or "Shotgun") and runs the frame that takes it
    // over; then sets the ammunition.
    void arm(const std::string& weapon, int ammunition) {
        pc().bonus = weapon;
        frames(1);
        pc().municion = ammunition;
    }

    // ---- input, sampled at the next frame ----
    hl::InputFeed in() { return engine.core->input_feed(); }
    void hold_key(int k) { in().press_key(k); }
    void release_key(int k) { in().release_key(k); }
    // Presses the key for the next frame only (the release reaches the frame after).
    void tap_key(int k) {
        in().press_key(k);
        frames(1);
        in().release_key(k);
    }
    void pointer(float x, float y) { in().move_pointer({x, y}); }
    // A full tap of mouse button b: pressed in one frame, released in the next.
    void click(int b = 0) {
        in().press_button(b);
        frames(1);
        in().release_button(b);
        frames(1);
    }

    // ---- the scene ----
    hl::Scene& scene() { return engine.scene(); }
    hl::GameObject* obj(const std::string& path) {
        hl::GameObject* o = nullptr;
        size_t begin = 0;
        while (begin <= path.size()) {
            size_t end = path.find('/', begin);
            std::string part = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            o = o ? o->find_child(part) : scene().find_any(part);
            if (!o || end == std::string::npos) break;
            begin = end + 1;
        }
        return o;
    }
    hl::GameObject& player() { return *obj("Player"); }
    PlayerControl& pc() { return *player().get_component<PlayerControl>(); }
    GameControll& gc() { return *obj("GameController")->get_component<GameControll>(); }
    hl::Camera* camera(const std::string& path) { return obj(path)->get_component<hl::Camera>(); }
    // Created instances of a template: root objects of that name that are not pick-ups.
    int instances(const std::string& name) {
        int n = 0;
        for (size_t i = 0; i < scene().root_count(); ++i) {
            hl::GameObject* r = scene().root(i);
            n += r->name() == name && !r->get_component<Bonus>() ? 1 : 0;
        }
        return n;
    }

    hl::test::TestEngine engine;
    float dt = 1.0f / 60;
};

// Positions and directions compared per axis within `tol`.
constexpr float kTol = 1e-4f;

inline void expect_near(hl::Vec3 actual, hl::Vec3 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

}  // namespace player_test
