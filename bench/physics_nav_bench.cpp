// Physics and navigation costs: a crowd crossing a level, each agent with a kinematic body, a solid
// capsule and a sight trigger of radius 3 (navigation, physics and contact notices together, per frame at
// 60 fps), beside a plain DetourCrowd loop on the same surface with the same settings; the crowd at a
// constant density as it grows; and the bake of one such level.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "tests/support/crowd_level.h"
#include "tests/support/plain_crowd.h"

namespace {

using hl::Vec3;

// Counts the contact notices that reach it, as a game component would handle them.
class SightCounter : public hl::Component {
public:
    int notices = 0;
    void on_trigger_enter(hl::Volume&) override { ++notices; }
    void on_trigger_stay(hl::Volume&) override { ++notices; }
    void on_trigger_exit(hl::Volume&) override { ++notices; }
};
HL_REGISTER_COMPONENT(SightCounter) {}

std::unique_ptr<hl::Core> make_core() {
    auto core =
        std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    core->set_headless(true);
    core->add_registered_subsystems();
    return core;
}

// Half a minute of walking first: people heading for random points gather towards the middle of the
// level, and the overlaps (and notices) grow for about that long before they level off.
constexpr int kWarmUp = 60 * 30;
constexpr float kDt = 1.0f / 60;

// n people on a level of `side` metres, walking to random points and drawing a new one on arrival.
struct Crowd {
    std::unique_ptr<hl::Core> core = make_core();
    std::vector<hl::NavAgent*> agents;
    hl::test::CrowdPoints aim{11};
    float half;

    Crowd(int n, float side, bool with_physics) : half(side / 2 - 5) {
        hl::test::CrowdPoints place{7};
        core->load_scene_with("Crowd", [&](hl::Scene& s) {
            hl::test::make_crowd_level(s, side);
            for (int i = 0; i < n; ++i) {
                auto* o = s.create_object("Protester");
                o->set_position(place.point(half));
                agents.push_back(o->add_component<hl::NavAgent>());
                if (!with_physics) continue;
                auto* body = o->add_component<hl::Body>();
                body->isKinematic = true;
                body->freezeRotation = true;
                o->add_component<hl::CapsuleVolume>()->center = {0, 1, 0};
                auto* sight = s.create_object("Sight", o);
                sight->add_component<hl::SphereVolume>()->radius = 3;
                sight->get_component<hl::SphereVolume>()->isTrigger = true;
                sight->add_component<SightCounter>();
            }
        });
        for (int i = 0; i < kWarmUp; ++i) frame();
    }
    void frame() {
        for (hl::NavAgent* a : agents)
            if (a->arrived()) a->set_destination(aim.point(half));
        core->run_frame(kDt);
    }
    long notices() const {
        long sum = 0;
        for (hl::NavAgent* a : agents)
            if (a->object().child_count() > 0) sum += a->object().child(0)->get_component<SightCounter>()->notices;
        return sum;
    }
    void report(benchmark::State& state, long notices_before) const {
        const double frames = static_cast<double>(state.iterations());
        state.counters["agents_on_mesh"] = static_cast<double>(core->service<hl::Navigation>()->agent_count());
        state.counters["notices_per_frame"] = static_cast<double>(notices() - notices_before) / frames;
        state.counters["notices_per_agent"] =
            static_cast<double>(notices() - notices_before) / frames / static_cast<double>(agents.size());
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(agents.size()));
    }
};

// The fixed area, 100 x 100 m, as a stress figure: crowds past 1,000 grow denser.
// range(0): agents; range(1): 1 with bodies, capsules and sight triggers, 0 for navigation alone.
void BM_CrowdFrame(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)), 100, state.range(1) != 0);
    const long before = crowd.notices();
    for (auto _ : state) crowd.frame();
    crowd.report(state, before);
}
BENCHMARK(BM_CrowdFrame)
    ->ArgsProduct({{250, 500, 1000, 2000}, {1, 0}})
    ->ArgNames({"agents", "physics"})
    ->Unit(benchmark::kMillisecond);

// The yardstick in the same run: each iteration times one Holdline frame (navigation alone, or with
// physics and notices) and one update of a plain DetourCrowd loop of as many agents on the same surface,
// with the same agent and avoidance settings, walking the same way; `plain_ms` is the loop's time and
// `ratio` Holdline's over it.
void BM_CrowdAgainstPlainLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Crowd crowd(n, 100, state.range(1) != 0);
    hl::NavSurface* surface = crowd.core->scene().find("Level")->get_component<hl::NavSurface>();
    hl::test::PlainCrowd plain(*surface, *crowd.agents[0], n);
    hl::test::CrowdPoints place{7}, aim{11};
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) ids.push_back(plain.add(place.point(crowd.half)));
    for (int id : ids) plain.set_destination(id, aim.point(crowd.half));
    auto plain_frame = [&] {
        for (int id : ids)
            if (plain.arrived(id)) plain.set_destination(id, aim.point(crowd.half));
        plain.update(kDt);
    };
    for (int i = 0; i < kWarmUp; ++i) plain_frame();
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        crowd.frame();
        auto t1 = Clock::now();
        plain_frame();
        auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    state.counters["plain_ms"] = 1e3 * theirs / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_CrowdAgainstPlainLoop)
    ->ArgsProduct({{1000}, {0, 1}})
    ->ArgNames({"agents", "physics"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Constant density: the level's area grows with the crowd (100 x 100 m for 1,000 people), with
// navigation, physics and notices.
void BM_CrowdConstantDensity(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Crowd crowd(n, 100 * std::sqrt(static_cast<float>(n) / 1000), true);
    const long before = crowd.notices();
    for (auto _ : state) crowd.frame();
    crowd.report(state, before);
}
BENCHMARK(BM_CrowdConstantDensity)
    ->ArgsProduct({{250, 500, 1000, 2000}})
    ->ArgNames({"agents"})
    ->Unit(benchmark::kMillisecond);

void BM_BakeLevel(benchmark::State& state) {
    auto core = make_core();
    hl::NavSurface* surface = nullptr;
    core->load_scene_with("Bake", [&](hl::Scene& s) {
        surface = hl::test::make_crowd_level(s, 100)->get_component<hl::NavSurface>();
    });
    for (auto _ : state) surface->Bake();
    state.counters["polygons"] = surface->polygon_count();
}
BENCHMARK(BM_BakeLevel)->Unit(benchmark::kMillisecond);

}  // namespace
