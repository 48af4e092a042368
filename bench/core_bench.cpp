// Core costs: a headless frame over many objects, finding by tag, loading a large scene file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"

namespace {

class EmptyStep : public hl::Component {
public:
    int value = 0;
    void on_update() override {}
};
HL_REGISTER_COMPONENT(EmptyStep) {
    b.field("value", &EmptyStep::value);
}

std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

std::unique_ptr<hl::Core> make_core() {
    auto core =
        std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    core->set_headless(true);
    return core;
}

void BM_FrameOverObjects(benchmark::State& state) {
    auto core = make_core();
    const int n = static_cast<int>(state.range(0));
    core->load_scene_with("Bench", [n](hl::Scene& s) {
        for (int i = 0; i < n; ++i) s.create_object(numbered("O", i))->add_component<EmptyStep>();
    });
    for (auto _ : state) core->run_frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameOverObjects)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FindByTag(benchmark::State& state) {
    auto core = make_core();
    const int n = static_cast<int>(state.range(0));
    core->load_scene_with("Bench", [n](hl::Scene& s) {
        for (int i = 0; i < n; ++i)
            s.create_object(numbered("O", i))->set_tag(i == n - 1 ? "Wanted" : "Crowd");
    });
    hl::Scene& s = core->scene();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.find_with_tag("Wanted"));
        benchmark::DoNotOptimize(s.find_with_tag("Crowd"));
    }
}
BENCHMARK(BM_FindByTag)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FindAllByTag(benchmark::State& state) {
    auto core = make_core();
    const int n = static_cast<int>(state.range(0));
    core->load_scene_with("Bench", [n](hl::Scene& s) {
        for (int i = 0; i < n; ++i) s.create_object(numbered("O", i))->set_tag("Crowd");
    });
    for (auto _ : state) benchmark::DoNotOptimize(core->scene().find_all_with_tag("Crowd"));
}
BENCHMARK(BM_FindAllByTag)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LoadSceneFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto dir = std::filesystem::temp_directory_path() / "holdline_bench_content";
    std::filesystem::create_directories(dir / "scenes");
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < n / 5; ++i) {
        nlohmann::json children = nlohmann::json::array();
        for (int c = 0; c < 4; ++c)
            children.push_back({{"name", numbered("Part", c)},
                                {"position", {c, 0, 0}},
                                {"components", {{{"type", "EmptyStep"}, {"fields", {{"value", c}}}}}}});
        objects.push_back({{"name", numbered("Group", i)},
                           {"tag", "Enemy"},
                           {"position", {i, 0, 0}},
                           {"rotation", {0, 90, 0}},
                           {"children", children}});
    }
    auto file = dir / "scenes" / "big.json";
    std::ofstream(file) << nlohmann::json{{"scene", "Big"}, {"objects", objects}}.dump();
    auto core = make_core();
    for (auto _ : state) {
        std::string error;
        core->load_scene_with(
            "Big", [&](hl::Scene& s) { error = hl::load_scene_file(file.string(), dir.string(), s); });
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_LoadSceneFile)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
