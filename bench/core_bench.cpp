// Core costs: a headless frame over many objects, finding by tag, loading a large scene file, and a scene
// that changes while it runs (objects made, removed and retagged every frame).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"

namespace {

// The update does nothing, so a frame over many of these measures the cost of reaching each
// component rather than any work inside it. Registering the type and its field lets the scene file
// benchmark name them in JSON.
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

// Adds no registered subsystems, so the frames timed here run without that step, unlike those of
// the headless front end.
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
    // Counts one item per object per frame, so the reported rate is objects per second and stays
    // comparable when n changes.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameOverObjects)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FindByTag(benchmark::State& state) {
    auto core = make_core();
    const int n = static_cast<int>(state.range(0));
    core->load_scene_with("Bench", [n](hl::Scene& s) {
        // Only the last object made gets "Wanted", so with 10,000 objects O9999 is its sole match,
        // while "Crowd" already matches O0. Each iteration times both lookups together.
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

// Places in a list, drawn from a fixed sequence.
struct Picks {
    uint32_t seed;
    // Unsigned arithmetic wraps at 32 bits, and the shift drops the low bits, which vary least in
    // this kind of generator. From seed 3 the next seed is 1018897798, shifted 3980069, so a list
    // of 100 gives place 69. The size must not be zero, since it is the divisor.
    size_t operator()(size_t size) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<size_t>(seed >> 8) % size;
    }
};

// 10,000 objects, each with a component that runs every frame, spread over 100 groups of 100 children:
// the scene a changing-scene frame starts from.
void fill_changing(hl::Scene& s, int n) {
    const int groups = 100;
    std::vector<hl::GameObject*> group;
    for (int g = 0; g < groups; ++g) group.push_back(s.create_object(numbered("Group", g)));
    for (int i = 0; i < n; ++i) {
        // Children are dealt out in turn, so O205 goes under Group5, and n = 10,000 gives each
        // group exactly 100.
        auto* o = s.create_object(numbered("O", i), group[static_cast<size_t>(i % groups)]);
        o->set_tag("Crowd");
        o->add_component<EmptyStep>();
    }
}

// One frame in which one object is made (a child of a group in the middle of scene order, with its
// component), one removed from the middle of scene order and one retagged.
void BM_ChangingSceneFrame(benchmark::State& state) {
    auto core = make_core();
    const int n = static_cast<int>(state.range(0));
    core->load_scene_with("Bench", [n](hl::Scene& s) { fill_changing(s, n); });
    hl::Scene& s = core->scene();
    // The fixed seed makes every run draw the same sequence of numbers, which keeps results
    // comparable.
    Picks pick{3};
    int made = 0;
    for (auto _ : state) {
        hl::GameObject* group = s.root(pick(s.root_count()));
        auto* o = s.create_object(numbered("New", made++), group);
        o->set_tag("Crowd");
        o->add_component<EmptyStep>();
        // Draws again until the pick has no children, so a group that still holds objects is not
        // removed along with them. The object just made can be picked too.
        hl::GameObject* victim = nullptr;
        while (!victim || victim->child_count() > 0) victim = s.ordered()[pick(s.ordered().size())];
        s.remove(victim);
        hl::GameObject* retagged = s.ordered()[pick(s.ordered().size())];
        // Anything not tagged "Crowd" becomes "Crowd", so a group, which starts without that tag,
        // joins the crowd when first picked.
        retagged->set_tag(retagged->tag() == "Crowd" ? "Wanted" : "Crowd");
        core->run_frame(1.0f / 60);
    }
    // The scene starts with 10,100 objects for n = 10,000, groups included. Each frame makes one
    // and removes one, so a count far from that means the load drifted during the run.
    state.counters["objects"] = static_cast<double>(s.ordered().size());
}
BENCHMARK(BM_ChangingSceneFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Finding by tag right after a change of the same kinds (the change itself is not timed).
void BM_FindByTagAfterChange(benchmark::State& state) {
    auto core = make_core();
    const int n = static_cast<int>(state.range(0));
    core->load_scene_with("Bench", [n](hl::Scene& s) { fill_changing(s, n); });
    hl::Scene& s = core->scene();
    // This is the only "Wanted" object, and the changes below neither remove it nor retag it, so
    // the timed lookup has exactly one match throughout.
    s.ordered().back()->set_tag("Wanted");
    Picks pick{5};
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* o = s.create_object(numbered("New", made++), s.root(pick(s.root_count())));
        o->set_tag("Crowd");
        hl::GameObject* victim = s.ordered()[pick(s.ordered().size())];
        // An unsuitable pick is skipped rather than redrawn, so that iteration removes nothing. At
        // the start that is about 1 in 100 picks (100 groups and the wanted object among 10,100),
        // and the scene grows slowly.
        if (victim->child_count() == 0 && victim->tag() != "Wanted") s.remove_now(victim);
        // Drawn from the list after the removal, because a pointer taken earlier could be to the
        // object just removed.
        hl::GameObject* retagged = s.ordered()[pick(s.ordered().size())];
        if (retagged->tag() != "Wanted") retagged->set_tag(retagged->tag() == "Crowd" ? "Other" : "Crowd");
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.find_with_tag("Wanted"));
    }
}
BENCHMARK(BM_FindByTagAfterChange)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LoadSceneFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto dir = std::filesystem::temp_directory_path() / "holdline_bench_content";
    std::filesystem::create_directories(dir / "scenes");
    nlohmann::json objects = nlohmann::json::array();
    // n counts groups and parts together: 5,000 gives 1,000 groups of four parts each. A remainder
    // is dropped, so 5,003 builds the same file.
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
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the first load reads it.
    std::ofstream(file) << nlohmann::json{{"scene", "Big"}, {"objects", objects}}.dump();
    auto core = make_core();
    for (auto _ : state) {
        std::string error;
        // The loader runs inside the callback, so its message is carried out through the captured
        // error string.
        core->load_scene_with(
            "Big", [&](hl::Scene& s) { error = hl::load_scene_file(file.string(), dir.string(), s); });
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_LoadSceneFile)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies the program's main; the other benchmark files only register theirs, and a second main
// in the same executable would not link.
BENCHMARK_MAIN();
