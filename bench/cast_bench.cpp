// The riot level as it ships, drawn in a 1280 x 720 window: the player, the squad of five, the crowd
// the level spawns (up to its 12 in play) with their clothes, placards and strides, the pick-ups. Needs a
// display; on a machine without one run it under Xvfb (Mesa's llvmpipe draws):
//     xvfb-run -s "-screen 0 1920x1080x24" holdline_bench --benchmark_filter=RiotLevelWindow
// Arg first_person 0: the play camera above the player; 1: the first-person camera looking into the crowd.
// Counters: fps (frames per wall-clock second), draw_calls (the world pass per frame), instances (meshes
// drawn), triangles (colour pass) and protesters (in the scene while measured).
#include <benchmark/benchmark.h>

#include "bench/bench_window.h"

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/platform/log_sink.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/scene_loader.h"
#include "engine/window/window_frontend.h"
#include "engine_api/camera.h"
#include "game_flow/game_controll.h"

namespace {

void BM_RiotLevelWindow(benchmark::State& state) {
    hl::set_log_to_stderr(false);
    hl::Core core(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    core.set_headless(false);
    core.add_registered_subsystems();
    core.set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
    core.prefs().set_string("Nivel", "Escenario1");  // straight into play in the riot level
    hl::WindowFrontend window;
    if (std::string e = bench::open_window(window, HOLDLINE_CONTENT_DIR); !e.empty()) {  // the models
        state.SkipWithError(e.c_str());
        return;
    }
    window.attach(core);
    if (std::string e = core.load_scene("Level"); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    auto frame = [&] { bench::show_frame(window, core); };
    // Twenty seconds of play: the crowd spawned and marching on the line.
    for (int i = 0; i < 1200; ++i) frame();
    // Arg 1: the first-person camera, facing down the square into the crowd, the way Tab selects it.
    if (state.range(0) == 1) {
        auto* game = core.scene().find_any("GameController")->get_component<GameControll>();
        for (const hl::ObjectRef& o : game->cameras)
            if (auto* camera = o ? o->get_component<hl::Camera>() : nullptr)
                camera->set_enabled(o->name() == "FPCamera");
        frame();
    }
    for (auto _ : state) frame();
    const auto& stats = core.service<hl::render::GlRenderer>()->last_frame();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = stats.draw_calls;
    state.counters["instances"] = stats.instances;
    state.counters["triangles"] = static_cast<double>(stats.triangles);
    state.counters["protesters"] = static_cast<double>(core.scene().find_all_with_tag("Enemy").size());
    window.detach();
    window.close();
}
BENCHMARK(BM_RiotLevelWindow)
    ->ArgName("first_person")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace
