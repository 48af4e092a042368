// The flocking swarm: a whole headless frame of the swarm scenes after ten seconds of flight at the
// scene's start sliders, with the neighbour grid, and the every-pair loop beside it on the same swarm.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bench/bench_window.h"
#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/platform/log_sink.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/scene_loader.h"
#include "flock/control.h"

namespace {

constexpr int kWarmUpFrames = 600;  // ten seconds at 60 frames a second

// The FlockLarge scene with `members` members, written beside the content so its paths resolve.
std::string swarm_scene(int members) {
    std::ifstream in(std::string(HOLDLINE_CONTENT_DIR) + "/scenes/flock_large.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    for (auto& o : scene["objects"])
        for (auto& c : o["components"])
            if (c.value("type", std::string()) == "Control") c["fields"]["numberOfBoids"] = members;
    scene["scene"] = "FlockBench";
    std::string path = (std::filesystem::temp_directory_path() /
                        ("holdline_flock_bench_" + std::to_string(members) + ".json"))
                           .string();
    std::ofstream(path) << scene.dump();
    return path;
}

struct SwarmRun {
    std::unique_ptr<hl::Core> core;
    Control* control = nullptr;

    explicit SwarmRun(int members, hl::WindowFrontend* window = nullptr) {
        hl::set_log_to_stderr(false);
        core = std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(),
                                          std::make_unique<hl::HostEvents>());
        core->set_headless(window == nullptr);
        core->set_content_dir(HOLDLINE_CONTENT_DIR);
        core->add_registered_subsystems();
        core->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
        if (window) window->attach(*core);
        std::string error = core->load_scene(members == 300     ? std::string("Flock")
                                             : members == 10000 ? std::string("FlockLarge")
                                                                : swarm_scene(members));
        if (!error.empty()) throw std::runtime_error(error);
        control = core->scene().find_component<Control>();
        for (int i = 0; i < kWarmUpFrames; ++i) core->run_frame(1.0f / 60);
    }
};

void run_frames(benchmark::State& state, SwarmRun& run) {
    for (auto _ : state) run.core->run_frame(1.0f / 60);
    state.counters["members"] = static_cast<double>(run.control->boids.size());
}

void BM_FlockFrame(benchmark::State& state) {
    SwarmRun run(static_cast<int>(state.range(0)));
    run_frames(state, run);
}
BENCHMARK(BM_FlockFrame)->Arg(300)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same swarm, flown with the grid, then timed with the every-pair loop.
void BM_FlockFrameEveryPair(benchmark::State& state) {
    SwarmRun run(static_cast<int>(state.range(0)));
    run.control->set_separation_index(false);
    run_frames(state, run);
}
BENCHMARK(BM_FlockFrameEveryPair)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Flock (300) and FlockLarge (10,000) drawn in a 1280 x 720 window. Needs a display (Xvfb will do):
//     xvfb-run -s "-screen 0 1920x1080x24" holdline_bench --benchmark_filter=FlockWindow
void BM_FlockWindow(benchmark::State& state) {
    hl::WindowFrontend window;
    if (std::string e = bench::open_window(window); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    {
        SwarmRun run(static_cast<int>(state.range(0)), &window);
        std::clock_t cpu_start = std::clock();
        for (auto _ : state) bench::show_frame(window, *run.core);
        double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        auto frames = static_cast<double>(state.iterations());
        state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
        state.counters["process_cpu_ms"] = cpu_ms / frames;
        state.counters["draw_calls"] = run.core->service<hl::render::GlRenderer>()->last_frame().draw_calls;
        window.detach();
    }
    window.close();
}
BENCHMARK(BM_FlockWindow)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
