// A small level scene built in code, and a fixture that runs it in a headless core.
//
// Scene order: GameController (GameControll, ZDYscript), TitleCamera, Player (PlayerControl; FPCamera,
// 3Camera), Escenario0..2 (tagged "Nivel", each with Cameras/MainCamera, StartPointPlayer, RespawnPoint,
// Finish, Exit, Stay points and `protesters` protesters), Respawn, Controles, CanvasMainUI (MainUI;
// Boton0..2, ControlButton), CanvasMision (CanvasMisionUI; Mision, Comenzar); template "Protester"
// (IAControll, tagged "Enemy").
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine_api/camera.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "player/player_control.h"
#include "protesters/ia_controll.h"
#include "screens/canvas_mision_ui.h"
#include "screens/main_ui.h"

namespace game_flow_test {

struct LevelOptions {
    bool menu = true;            // CanvasMainUI with its buttons
    bool banner = true;          // CanvasMision
    bool player = true;          // Player with PlayerControl
    bool levels = true;          // Escenario0..2
    bool respawn_parent = true;  // the object tagged "Respawn"
    int protesters = 0;          // protesters placed in every level from the start
    int numRiotMax = 20;
    float secToRespawn = 10;
};

void build_level(hl::Scene& scene, const LevelOptions& options);

class LevelTest : public testing::Test {
protected:
    LevelTest();

    // Loads the code-built level; reloads requested by the game rebuild it with the same options.
    void load(const LevelOptions& options = {});
    void frame() { core->run_frame(dt); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Runs frames until the clock has counted `ticks` (at most `limit` frames).
    void run_until_time(int ticks, int limit = 100000);
    // Holds a key during the next frame only.
    void tap(int key);
    // Makes the next frame count no clock tick.
    void no_tick_next_frame();

    hl::Scene& scene() { return core->scene(); }
    GameControll& gc();
    hl::GameObject* obj(const std::string& path);  // by '/'-separated path from a root, active or not
    bool camera_on(const std::string& path);       // enabled camera on an object active in the scene
    int count_tag(const std::string& tag) { return static_cast<int>(scene().find_all_with_tag(tag).size()); }

    hl::Prefs& prefs() { return core->prefs(); }
    hl::HostEvents* events = nullptr;
    std::unique_ptr<hl::Core> core;
    LevelOptions options_;
    float dt = 1.0f / 60;
};

}  // namespace game_flow_test
