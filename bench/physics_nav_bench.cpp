// Physics and navigation costs: a crowd crossing a 100 x 100 level, each agent with a kinematic body, a
// solid capsule and a sight trigger of radius 3 (navigation, physics and contact notices together, per
// frame at 60 fps), and the bake of one such level.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/random.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"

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

// A 100 x 100 level with a 6 x 6 grid of 4 x 2 x 4 blocks.
hl::GameObject* build_level(hl::Scene& s) {
    auto* level = s.create_object("Level");
    level->add_component<hl::NavSurface>();
    s.create_object("Ground", level)->add_component<hl::PlaneVolume>()->size = {100, 0, 100};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            auto* o = s.create_object("Block", level);
            o->set_position({-35 + i * 14.0f, 1, -35 + j * 14.0f});
            o->add_component<hl::BoxVolume>()->size = {4, 2, 4};
        }
    return level;
}

Vec3 random_point(uint32_t& seed) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    return {-45 + 90 * next(), 0, -45 + 90 * next()};
}

// range(0): agents; range(1): 1 with bodies, capsules and sight triggers, 0 for navigation alone.
void BM_CrowdFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool with_physics = state.range(1) != 0;
    auto core = make_core();
    std::vector<hl::NavAgent*> agents;
    core->load_scene_with("Crowd", [&](hl::Scene& s) {
        build_level(s);
        uint32_t seed = 7;
        for (int i = 0; i < n; ++i) {
            auto* o = s.create_object("Protester");
            o->set_position(random_point(seed));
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
    uint32_t seed = 11;
    auto give_destinations = [&] {
        for (hl::NavAgent* a : agents)
            if (a->arrived()) a->set_destination(random_point(seed));
    };
    // Half a minute of walking first: people heading for random points gather towards the middle of the
    // level, and the overlaps (and notices) grow for about that long before they level off.
    constexpr int kWarmUp = 60 * 30;
    for (int i = 0; i < kWarmUp; ++i) {
        give_destinations();
        core->run_frame(1.0f / 60);
    }
    long notices_before = 0;
    if (with_physics)
        for (hl::NavAgent* a : agents)
            notices_before += a->object().child(0)->get_component<SightCounter>()->notices;
    long notices = -notices_before;
    for (auto _ : state) {
        give_destinations();
        core->run_frame(1.0f / 60);
    }
    if (with_physics)
        for (hl::NavAgent* a : agents)
            notices += a->object().child(0)->get_component<SightCounter>()->notices;
    state.counters["agents_on_mesh"] = static_cast<double>(core->service<hl::Navigation>()->agent_count());
    state.counters["notices_per_frame"] =
        static_cast<double>(notices) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CrowdFrame)
    ->ArgsProduct({{250, 500, 1000, 2000}, {1, 0}})
    ->ArgNames({"agents", "physics"})
    ->Unit(benchmark::kMillisecond);

void BM_BakeLevel(benchmark::State& state) {
    auto core = make_core();
    hl::NavSurface* surface = nullptr;
    core->load_scene_with("Bake",
                          [&](hl::Scene& s) { surface = build_level(s)->get_component<hl::NavSurface>(); });
    for (auto _ : state) surface->Bake();
    state.counters["polygons"] = surface->polygon_count();
}
BENCHMARK(BM_BakeLevel)->Unit(benchmark::kMillisecond);

}  // namespace
