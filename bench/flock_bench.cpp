// The flocking swarm: a whole headless frame of the swarm scenes after ten seconds of flight at the
// scene's start sliders, with the neighbour grid, and the every-pair loop beside it on the same swarm.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/platform/log_sink.h"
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

    explicit SwarmRun(int members) {
        hl::set_log_to_stderr(false);
        core = std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
        core->set_headless(true);
        core->set_content_dir(HOLDLINE_CONTENT_DIR);
        core->add_registered_subsystems();
        core->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
        std::string error = core->load_scene(members == 300 ? std::string("Flock") : swarm_scene(members));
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

}  // namespace
