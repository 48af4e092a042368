/*
 * Builds a small scene in code and drives the game flow controller through it for the tests. The
 * constructor sets up a headless core with preferences in memory and registers build_level() as
 * the scene source. Each scene load, whether from load() or from a reload the controller asks for,
 * then rebuilds the scene with the options last stored. The other methods step frames, feed keys
 * and look up objects, so load() has to come first.
 */
#include "tests/game_flow/level_fixture.h"

#include "engine/platform/log_sink.h"
#include "game_flow/zdy_script.h"
#include "tests/support/object_path.h"

namespace game_flow_test {

namespace {

// The position is relative to the parent: {5, 0, 5} under a level at x = 200 ends up at (205, 0,
// 5).
hl::GameObject* add(hl::Scene& scene, const std::string& name, const std::string& tag, hl::GameObject* parent,
                    hl::Vec3 position = {}) {
    hl::GameObject* o = scene.create_object(name, parent);
    o->set_tag(tag);
    o->set_local_position(position);
    return o;
}

hl::Camera* add_camera(hl::Scene& scene, const std::string& name, const std::string& tag,
                       hl::GameObject* parent) {
    return add(scene, name, tag, parent)->add_component<hl::Camera>();
}

}  // namespace

void build_level(hl::Scene& scene, const LevelOptions& options) {
    hl::GameObject* controller = add(scene, "GameController", "GameController", nullptr);
    auto* gc = controller->add_component<GameControll>();
    controller->add_component<ZDYscript>();
    gc->numRiotMax = options.numRiotMax;
    gc->secToRespawn = options.secToRespawn;
    gc->_StartcamCam = add_camera(scene, "TitleCamera", "Untagged", nullptr);

    // The first-person cameras ride on the player and come before the levels' cameras in scene order, so
    // that the index of "FPCamera" taken at start-up stays right when the level cameras come and go.
    hl::GameObject* player = nullptr;
    if (options.player) {
        player = add(scene, "Player", "Player", nullptr, {-50, 0, -50});
        player->add_component<PlayerControl>();
        gc->_player = player;
    }
    // Without a player the parent is null and both cameras become top-level objects.
    add_camera(scene, "FPCamera", "MainCamera", player);
    add_camera(scene, "3Camera", "MainCamera", player);
    if (options.levels) {
        for (int n = 0; n < 3; ++n) {
            float x = 100.0f * n;
            hl::GameObject* level = add(scene, "Escenario" + std::to_string(n), "Nivel", nullptr, {x, 0, 0});
            hl::GameObject* level_cameras = add(scene, "Cameras", "Untagged", level);
            // The level's camera stays off until the flow activates this parent.
            level_cameras->set_active(false);
            add_camera(scene, "MainCamera", "MainCamera", level_cameras);
            add(scene, "StartPointPlayer", "Untagged", level, {1, 0, 2});
            add(scene, "RespawnPoint", "Untagged", level, {5, 0, 5});
            add(scene, "Goal", "Finish", level, {0, 0, 40});
            add(scene, "Salida", "Exit", level, {0, 0, -40});
            add(scene, "Plaza", "Stay", level, {10, 0, 10});
            for (int i = 0; i < options.protesters; ++i)
                add(scene, "Manifestante", "Enemy", level, {float(i), 0, 20})->add_component<IAControll>();
        }
    }
    if (options.respawn_parent) add(scene, "Respawn", "Respawn", nullptr);
    gc->Controles = add(scene, "Controles", "Untagged", nullptr);
    if (options.menu) {
        hl::GameObject* menu = add(scene, "CanvasMainUI", "Untagged", nullptr);
        auto* ui = menu->add_component<MainUI>();
        for (int i = 0; i < 3; ++i) add(scene, "Boton" + std::to_string(i), "Untagged", menu);
        add(scene, "ControlButton", "Untagged", menu);
        gc->_BotonStart = ui;
    }
    if (options.banner) {
        hl::GameObject* banner = add(scene, "CanvasMision", "Untagged", nullptr);
        banner->add_component<CanvasMisionUI>();
        add(scene, "Mision", "Untagged", banner);
        add(scene, "Comenzar", "Untagged", banner);
    }
    // Tagged like the placed protesters, yet the template itself is not counted among the scene's
    // enemies.
    hl::GameObject* protester = scene.create_template("protester", "Protester");
    protester->set_tag("Enemy");
    protester->add_component<IAControll>();
    gc->prefab.push_back(ManifType{protester});
}

LevelTest::LevelTest() {
    hl::set_log_to_stderr(false);
    // Static state would otherwise carry over from an earlier test in the same process.
    ZDYscript::reset_for_tests();
    auto host = std::make_unique<hl::HostEvents>();
    // Taken before the move below empties host. Core owns the object, so the pointer is good only
    // while core lives.
    events = host.get();
    core = std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::move(host));
    core->set_headless(true);
    core->add_registered_subsystems();
    core->set_scene_source([this](const std::string&, hl::Scene& into) {
        build_level(into, options_);
        return std::string();
    });
}

void LevelTest::load(const LevelOptions& options) {
    // Must be stored before loading, because the scene source reads it during the load.
    options_ = options;
    core->load_scene("Level");
}

// The limit ends the loop when the clock stands still. A clock already past the target fails too,
// and the assertion leaves only this helper, not the calling test.
void LevelTest::run_until_time(int ticks, int limit) {
    for (int i = 0; i < limit && gc().time < ticks; ++i) frame();
    ASSERT_EQ(gc().time, ticks);
}

void LevelTest::tap(int key) {
    core->input_feed().press_key(key);
    frame();
    core->input_feed().release_key(key);
}

void LevelTest::no_tick_next_frame() {
    // Works out the second the next frame will reach and marks it as counted. At 3.9 with dt 0.25
    // and scale 1 that is 4.15, so _lastTime becomes 4 and no tick follows.
    double next = core->time().time() + double(dt) * core->time().scale();
    gc()._lastTime = static_cast<int>(next);
}

// Looked up on every call, since a reload replaces the controller; don't keep the reference across
// one.
GameControll& LevelTest::gc() {
    return *scene().find_any("GameController")->get_component<GameControll>();
}

hl::GameObject* LevelTest::obj(const std::string& path) {
    return hl::test::object_at(scene(), path);
}

// A missing object or camera reads as off.
bool LevelTest::camera_on(const std::string& path) {
    hl::GameObject* o = obj(path);
    hl::Camera* c = o ? o->get_component<hl::Camera>() : nullptr;
    return c && c->active_and_enabled();
}

}  // namespace game_flow_test
