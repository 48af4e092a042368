// What a shown frame costs, and on which threads: the showcase in a 1280 x 720 window, once with every
// mesh hidden, so that what is left is the frame's fixed work (the crowd's updates, the shadow map's and
// the screen's clears, the sky, the canvases, the hand-over of the picture to the display), and once
// whole; and the start-up to the game's first frame on screen.
//     xvfb-run -s "-screen 0 1920x1080x24" holdline_bench --benchmark_filter=ShownFrame
// Counters: fps, process_cpu_ms (CPU time of every thread per frame), and that time split into
// raster_cpu_ms (the software rasteriser's threads) and game_cpu_ms (the others: the game's thread, which
// also prepares the draws).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_window.h"
#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"
#include "engine/window/window_frontend.h"
#include "engine_api/renderer.h"

namespace {

// Hides every mesh of the scene, those the crowd made included.
void hide_meshes(hl::Core& core) {
    for (hl::MeshRenderer* r : core.scene().find_components<hl::MeshRenderer>()) r->visible = false;
}

void run_showcase(benchmark::State& state, bool meshes) {
    auto core =
        std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    core->set_headless(false);
    core->add_registered_subsystems();
    core->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
    hl::WindowFrontend window;
    if (std::string e = bench::open_window(window); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    window.attach(*core);
    if (std::string e = core->load_scene("showcase"); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    bench::time_shown_frames(state, window, *core, [&] {
        if (!meshes) hide_meshes(*core);
    });
    window.detach();
    window.close();
}

void BM_ShownFrameFixedCost(benchmark::State& state) {
    run_showcase(state, false);
}
BENCHMARK(BM_ShownFrameFixedCost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ShownFrameByThread(benchmark::State& state) {
    run_showcase(state, true);
}
BENCHMARK(BM_ShownFrameByThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// From nothing to the game's first frame on screen: a core, its window, the start scene (the title
// menu, as the game opens), one frame drawn and shown. The window's closing is not counted.
void BM_ShownFrameStartUp(benchmark::State& state) {
    for (auto _ : state) {
        auto core = std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(),
                                               std::make_unique<hl::HostEvents>());
        core->set_headless(false);
        core->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
        hl::WindowFrontend window;
        if (std::string e = bench::open_window(window, HOLDLINE_CONTENT_DIR); !e.empty()) {
            state.SkipWithError(e.c_str());
            return;
        }
        window.attach(*core);
        core->add_registered_subsystems();
        if (std::string e = core->load_scene("Level"); !e.empty()) {
            state.SkipWithError(e.c_str());
            return;
        }
        bench::show_frame(window, *core);
        window.wait_shown();
        state.PauseTiming();
        window.detach();
        window.close();
        core.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShownFrameStartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
