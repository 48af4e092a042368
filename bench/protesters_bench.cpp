// Protester costs in the riot level, headless at 60 frames a second, every system on (full crowd
// steering, physics with contact notices, the police squad, the game flow):
//   BM_RiotFrame/protesters:250             the whole frame of the Level scene's riot level
//   BM_RiotProtesterSteps/protesters:250    the protesters' own work in those frames: their per-frame
//                                           steps and contact handlers (manual time, per frame)
//   BM_RiotLargeFrame/protesters:1000|2000  the whole frame of the RiotLarge scene, a 220 m square riot
//                                           level with the same points and squad, and each phase's
//                                           milliseconds a frame (the phases timed on their own)
// Each run starts the level straight into play (through the saved level name, as a restart does), adds
// protesters from the level's templates at random free spots, lets them walk for ten seconds, then
// measures 600 frames (ten seconds of play) of walking towards the goal and stay points.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/platform/log_sink.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/prefs.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "protesters/ia_controll.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60;
constexpr int kWarmUpFrames = 600;
constexpr int kMeasuredFrames = 600;

// Seconds spent in the protesters' own code during the measured frames.
double protester_seconds = 0;
long handler_calls = 0;  // contact notices handed to the protesters

// Runs a body and adds its time to protester_seconds.
template <class F>
void timed(F&& body) {
    auto start = Clock::now();
    body();
    protester_seconds += std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the place of the protesters' disabled IAControll components for the engine: on the controller
// it runs every protester's per-frame step in one timed pass; on a protester it hands the contact
// notices to the protester's own handlers, each timed.
class ProtesterRelay : public hl::Component {
public:
    std::vector<hl::Ref<IAControll>> protesters;  // on the controller's relay only (removed ones read unset)
    IAControll* own = nullptr;                    // on a protester's relay

    void on_update() override {
        if (protesters.empty()) return;
        timed([this] {
            for (const hl::Ref<IAControll>& p : protesters)
                if (p && p->object().active_in_scene()) p->on_update();
        });
    }
    void on_trigger_enter(hl::Volume& v) override {
        relay([&] { own->on_trigger_enter(v); });
    }
    void on_trigger_stay(hl::Volume& v) override {
        relay([&] { own->on_trigger_stay(v); });
    }
    void on_trigger_exit(hl::Volume& v) override {
        relay([&] { own->on_trigger_exit(v); });
    }
    void on_touch_start(hl::Volume& v) override {
        relay([&] { own->on_touch_start(v); });
    }
    void on_touch_end(hl::Volume& v) override {
        relay([&] { own->on_touch_end(v); });
    }
    void on_particle_hit(hl::GameObject& s) override {
        relay([&] { own->on_particle_hit(s); });
    }

private:
    template <class F>
    void relay(F&& call) {
        if (!own) return;
        ++handler_calls;
        timed(call);
    }
};
HL_REGISTER_COMPONENT(ProtesterRelay) {}

struct Riot {
    std::unique_ptr<hl::Core> core;
    GameControll* game = nullptr;
    std::vector<hl::Ref<IAControll>> protesters;
};

// A free spot on the level's ground: inside the walls, off the blocks, away from the squad's line.
hl::Vec3 free_spot(hl::Scene& scene, hl::Vec3 centre, float half, uint32_t& seed) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    auto* nav = scene.engine().service<hl::Navigation>();
    for (;;) {
        hl::Vec3 p{centre.x - half + 2 * half * next(), 0, centre.z - half + 2 * half * next()};
        if (!nav || nav->nearest_point(p, 0.1f)) return p;
    }
}

// Loads `scene_name` straight into play in its riot level and brings the crowd up to `count`.
Riot start_riot(const std::string& scene_name, int count, float half) {
    hl::set_log_to_stderr(false);
    Riot riot;
    riot.core =
        std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    riot.core->set_headless(true);
    riot.core->add_registered_subsystems();
    riot.core->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
    riot.core->prefs().set_string("Nivel", "Escenario1");
    if (std::string error = riot.core->load_scene(scene_name); !error.empty()) {
        fprintf(stderr, "%s\n", error.c_str());
        return riot;
    }
    hl::Scene& scene = riot.core->scene();
    riot.game = scene.find_any("GameController")->get_component<GameControll>();
    riot.game->numRiotMax = 0;  // a fixed crowd
    hl::GameObject* level = scene.find("Escenario1");
    hl::GameObject* parent = scene.find_with_tag("Respawn");
    uint32_t seed = 17;
    int have = static_cast<int>(scene.find_all_with_tag("Enemy").size());
    for (int i = have; i < count; ++i) {
        const ManifType& kind = riot.game->prefab[i % riot.game->prefab.size()];
        scene.instantiate(*kind.prefab, free_spot(scene, level->position(), half, seed), hl::Quat::identity(),
                          parent);
    }
    riot.core->run_frame(kFrame);
    for (hl::GameObject* o : scene.find_all_with_tag("Enemy"))
        riot.protesters.push_back(o->get_component<IAControll>());
    return riot;
}

void report(benchmark::State& state, Riot& riot) {
    int walking = 0, in_play = 0;
    for (hl::GameObject* o : riot.core->scene().find_all_with_tag("Enemy")) {
        auto* p = o->get_component<IAControll>();
        if (!p->dead && !p->scaped && !p->goal) ++in_play;
        if (p->agent && p->agent->velocity().length() > 0.2f) ++walking;
    }
    state.counters["in_play"] = in_play;
    state.counters["walking"] = walking;
    state.counters["state"] = static_cast<double>(riot.game->estado);
}

// Each phase's share of the measured frames, in milliseconds a frame ("physics_step_ms", "navigation_ms",
// "updates_ms", ...): where the frame goes as the crowd grows.
void report_phases(benchmark::State& state, Riot& riot) {
    for (auto [name, seconds] : riot.core->phase_times()) {
        const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
        if (ms < 1e-3) continue;  // under a microsecond a frame: a phase with nothing to do here
        for (char& c : name)
            if (c == ' ') c = '_';
        state.counters[name + "_ms"] = ms;
    }
}

void run_frames(Riot& riot, int n) {
    for (int i = 0; i < n; ++i) riot.core->run_frame(kFrame);
}

void BM_RiotFrame(benchmark::State& state) {
    Riot riot = start_riot("Level", static_cast<int>(state.range(0)), 36);
    run_frames(riot, kWarmUpFrames);
    for (auto _ : state) riot.core->run_frame(kFrame);
    report(state, riot);
}
BENCHMARK(BM_RiotFrame)
    ->Arg(250)
    ->ArgName("protesters")
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);

void BM_RiotProtesterSteps(benchmark::State& state) {
    Riot riot = start_riot("Level", static_cast<int>(state.range(0)), 36);
    hl::GameObject* controller = riot.game->object().scene().find_any("GameController");
    controller->add_component<ProtesterRelay>()->protesters = riot.protesters;
    for (const hl::Ref<IAControll>& p : riot.protesters) {
        p->set_enabled(false);
        p->object().add_component<ProtesterRelay>()->own = p.get();
    }
    run_frames(riot, kWarmUpFrames);
    handler_calls = 0;
    for (auto _ : state) {
        protester_seconds = 0;
        riot.core->run_frame(kFrame);
        state.SetIterationTime(protester_seconds);
    }
    report(state, riot);
    state.counters["notices_per_frame"] = static_cast<double>(handler_calls) / kMeasuredFrames;
}
BENCHMARK(BM_RiotProtesterSteps)
    ->Arg(250)
    ->ArgName("protesters")
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RiotLargeFrame(benchmark::State& state) {
    Riot riot = start_riot("RiotLarge", static_cast<int>(state.range(0)), 106);
    run_frames(riot, kWarmUpFrames);
    riot.core->set_phase_timing(true);
    for (auto _ : state) riot.core->run_frame(kFrame);
    report(state, riot);
    report_phases(state, riot);
}
BENCHMARK(BM_RiotLargeFrame)
    ->Arg(1000)
    ->Arg(2000)
    ->ArgName("protesters")
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace
