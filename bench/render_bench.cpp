// The showcase drawn in a 1280 x 720 window: a thousand walking people, shadows, fog and sky. Needs a
// display; on a machine without one run it under Xvfb (Mesa's llvmpipe draws):
//     xvfb-run -s "-screen 0 1920x1080x24" holdline_bench --benchmark_filter=Render
// Counters: fps (frames per wall-clock second), process_cpu_ms (CPU time of every thread per frame, the
// software rasteriser's included; split into raster_cpu_ms and game_cpu_ms), draw_calls (the whole world pass
// per frame, the crowd's included), instances (meshes drawn) and triangles (colour pass).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_window.h"
#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/scene_loader.h"
#include "engine/window/window_frontend.h"
#include "engine_api/renderer.h"

namespace {

std::unique_ptr<hl::Core> showcase_core(bool headless) {
    auto core =
        std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    core->set_headless(headless);
    core->add_registered_subsystems();
    core->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
    return core;
}

// Draws `scene` in a 1280 x 720 window for as long as the benchmark runs and reports the counters above.
void run_in_window(benchmark::State& state, hl::Core& core, const char* scene) {
    hl::WindowFrontend window;
    if (std::string e = bench::open_window(window, HOLDLINE_CONTENT_DIR); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    window.attach(core);
    if (std::string e = core.load_scene(scene); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    bench::time_shown_frames(state, window, core, [] {});

    const auto& stats = core.service<hl::render::GlRenderer>()->last_frame();
    state.counters["draw_calls"] = stats.draw_calls;
    state.counters["instances"] = stats.instances;
    state.counters["triangles"] = static_cast<double>(stats.triangles);
    window.detach();
    window.close();
}

void BM_RenderShowcaseWindow(benchmark::State& state) {
    auto core = showcase_core(false);
    run_in_window(state, *core, "showcase");
}
BENCHMARK(BM_RenderShowcaseWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// A level in play with its shipped crowd (0 the street, 1 the square with the police line, 2 the park),
// seen from the play camera.
void BM_RenderLevelWindow(benchmark::State& state) {
    auto core = showcase_core(false);
    core->prefs().set_string("Nivel", "Escenario" + std::to_string(state.range(0)));
    run_in_window(state, *core, "Level");
}
BENCHMARK(BM_RenderLevelWindow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same scene's frame without drawing: what the crowd's updates cost on their own.
void BM_ShowcaseFrameHeadless(benchmark::State& state) {
    auto core = showcase_core(true);
    if (std::string e = core->load_scene("showcase"); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    for (auto _ : state) core->run_frame(1.0f / 60);
}
BENCHMARK(BM_ShowcaseFrameHeadless)->Unit(benchmark::kMillisecond);

}  // namespace
