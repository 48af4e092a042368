// Smoke hits: ten smoking grenades of the game's own template (about 160 live particles each) lying
// among 100 protesters on open ground; each frame every particle of every cloud is tested against the
// solid volumes it touches and each protester it reaches is told. A frame at 60 fps, counting the hits.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"
#include "player/killgrenade.h"

namespace {

using hl::Vec3;

// Counts the smoke that reaches a protester, as the protester's own handler is told of it.
class SmokeCounter : public hl::Component {
public:
    static inline long hits = 0;
    void on_particle_hit(hl::GameObject&) override { ++hits; }
};
HL_REGISTER_COMPONENT(SmokeCounter) {}

float next01(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
}

// range(0): 1 with particle collisions (the smoke hits), 0 without (the clouds alone).
void BM_SmokeHits(benchmark::State& state) {
    const bool collisions = state.range(0) != 0;
    auto core =
        std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    core->set_headless(true);
    core->add_registered_subsystems();
    std::vector<hl::ParticleSystem*> clouds;
    core->load_scene_with("Smoke", [&](hl::Scene& s) {
        std::string error =
            hl::load_scene_file(HOLDLINE_CONTENT_DIR "/templates/weapons.json", HOLDLINE_CONTENT_DIR, s);
        if (!error.empty()) state.SkipWithError(error.c_str());
        auto* ground = s.create_object("Ground");
        ground->set_tag("Ground");
        ground->add_component<hl::PlaneVolume>()->size = {100, 0, 100};
        uint32_t seed = 11;
        // Protesters as the level's: a dynamic body without gravity, a standing capsule.
        for (int i = 0; i < 100; ++i) {
            auto* p = s.create_object("Manifestante");
            p->set_tag("Enemy");
            p->set_position({-20 + 40 * next01(seed), 1, -20 + 40 * next01(seed)});
            p->set_local_scale({0.8f, 0.9f, 0.8f});
            auto* body = p->add_component<hl::Body>();
            body->useGravity = false;
            body->freezeRotation = true;
            body->drag = 4;
            p->add_component<hl::CapsuleVolume>();
            p->add_component<SmokeCounter>();
        }
        const hl::GameObject* grenade = s.find_template("granada");
        if (!grenade) return;
        for (int i = 0; i < 10; ++i) {
            Vec3 at{-16 + 32 * next01(seed), 0.12f, -16 + 32 * next01(seed)};
            auto* g = s.instantiate(*grenade, at, hl::Quat::euler({90, 0, 0}));
            // Kept smoking for the whole run (the game stops it 16 s after the throw).
            s.remove_now(g->get_component<killgrenade>());
            auto* smoke = g->get_component<hl::ParticleSystem>();
            smoke->collisions = collisions;
            smoke->seed = i + 1;
            smoke->Play();
            clouds.push_back(smoke);
        }
    });
    for (int i = 0; i < 8 * 60; ++i) core->run_frame(1.0f / 60);  // the clouds fill up
    long particles = 0;
    for (auto* c : clouds) particles += c->particleCount();
    SmokeCounter::hits = 0;
    long frames = 0;
    for (auto _ : state) {
        core->run_frame(1.0f / 60);
        ++frames;
    }
    state.counters["particles"] = static_cast<double>(particles);
    state.counters["hits/frame"] = frames ? static_cast<double>(SmokeCounter::hits) / frames : 0;
}
BENCHMARK(BM_SmokeHits)->Arg(1)->Arg(0)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
