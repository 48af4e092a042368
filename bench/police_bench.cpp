// The police squad's cost in a Riot frame: the level's five officers and 300 protesters, 30 of them
// inside the officers' sight and reach volumes.
//
// BM_PoliceRiotFrame runs whole frames (physics, contact notices, navigation, every component) with the
// squad on and, for comparison, with the officers' components switched off; the difference is the
// squad's share. BM_PoliceSquadWork times the squad's own work in one such frame by itself: each
// officer's per-frame step and the stay reports of the protesters inside its volumes (the sight and reach
// components' and the officer's own, each stay in sight looking for the nearest living protester). Before
// timing, every officer's nearest living protester is checked against a plain scan over all protesters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/scene/scene_loader.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/scene.h"
#include "police/accion.h"
#include "police/cop_ia_controll.h"
#include "police/vision.h"
#include "protesters/ia_controll.h"

namespace {

using hl::Vec3;

constexpr int kProtesters = 300;
constexpr int kInVolumes = 30;  // six around each officer

struct Riot {
    std::unique_ptr<hl::Core> core;
    std::vector<CopIAControll*> officers;
    std::vector<hl::GameObject*> protesters;
    std::string error;
};

// The Level scene with the Riot level running, its own protesters replaced by kProtesters copies of its
// protester template: kInVolumes around the officers (inside sight, half of them within reach), the
// rest spread over the level's far half.
Riot make_riot(bool protesters_walk) {
    Riot r;
    r.core =
        std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(), std::make_unique<hl::HostEvents>());
    r.core->set_headless(true);
    r.core->add_registered_subsystems();
    r.core->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
    r.core->prefs().set_string("Nivel", "Escenario1");
    r.error = r.core->load_scene("Level");
    if (!r.error.empty()) return r;
    r.core->run_frame(1.0f / 60);
    hl::Scene& s = r.core->scene();
    hl::GameObject* level = s.find("Escenario1");
    const hl::GameObject* prefab = s.find_template("protester");
    if (!level || !prefab) {
        r.error = "the Level scene has no Escenario1 or no protester template";
        return r;
    }
    for (hl::GameObject* o : s.find_all_with_tag("Enemy")) s.remove_now(o);
    r.officers = s.find_components<CopIAControll>();
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kProtesters; ++i) {
        Vec3 at;
        if (i < kInVolumes) {
            const Vec3 post = r.officers[i % r.officers.size()]->object().position();
            const float reach = (i / r.officers.size()) % 2 ? 0.9f : 1.9f;
            const float angle = 6.2831853f * next();
            at = {post.x + reach * std::cos(angle), 0, post.z + 0.5f + reach * std::abs(std::sin(angle))};
        } else {
            at = level->position() + Vec3{-36 + 72 * next(), 0, -4 + 40 * next()};
        }
        hl::GameObject* p = s.instantiate(*prefab, at, hl::Quat(), level);
        p->get_component<IAControll>()->set_enabled(protesters_walk);
        r.protesters.push_back(p);
    }
    r.core->run_frame(1.0f / 60);
    return r;
}

hl::GameObject* nearest_living_by_scan(const std::vector<hl::GameObject*>& protesters,
                                       const hl::GameObject& cop) {
    float best = 1000;
    hl::GameObject* nearest = nullptr;
    for (hl::GameObject* o : protesters) {
        const float d = hl::distance(o->position(), cop.position());
        const auto* ia = o->get_component<IAControll>();
        if (o->name() != cop.name() && d < best && ia && ia->actHealth >= 1) {
            best = d;
            nearest = o;
        }
    }
    return nearest;
}

// range(0): 1 with the squad's components on, 0 with them off.
void BM_PoliceRiotFrame(benchmark::State& state) {
    Riot r = make_riot(true);
    if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
    if (state.range(0) == 0)
        for (CopIAControll* c : r.officers) {
            c->set_enabled(false);
            for (auto* v : c->object().get_components_in_children<hl::Component>())
                if (dynamic_cast<Vision*>(v) || dynamic_cast<Accion*>(v)) v->set_enabled(false);
        }
    for (auto _ : state) r.core->run_frame(1.0f / 60);
}
BENCHMARK(BM_PoliceRiotFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PoliceSquadWork(benchmark::State& state) {
    Riot r = make_riot(false);
    if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
    struct Stay {
        hl::Component* listener;
        hl::Volume* protester;
    };
    std::vector<Stay> stays;
    std::set<hl::GameObject*> in_sight;
    auto* physics = r.core->service<hl::Physics>();
    for (CopIAControll* c : r.officers) {
        if (c->CloseEnemy().get() != nearest_living_by_scan(r.protesters, c->object()))
            return state.SkipWithError("the nearest living protester differs from the plain scan");
        for (const char* child : {"Vision", "Accion"}) {
            hl::GameObject* sense = c->object().find_child(child);
            const float radius = sense->get_component<hl::SphereVolume>()->radius;
            for (hl::Volume* v : physics->overlap_sphere(sense->position(), radius)) {
                if (!v->object().compare_tag("Enemy")) continue;
                stays.push_back({sense->get_component(child), v});
                stays.push_back({c, v});
                in_sight.insert(&v->object());
            }
        }
    }
    if (in_sight.size() != kInVolumes)
        return state.SkipWithError("the protesters are not all in the officers' sight");
    for (auto _ : state) {
        for (const Stay& st : stays) st.listener->on_trigger_stay(*st.protester);
        for (CopIAControll* c : r.officers) c->on_update();
    }
    state.counters["stay_reports"] = static_cast<double>(stays.size());
}
BENCHMARK(BM_PoliceSquadWork)->Unit(benchmark::kMicrosecond);

}  // namespace
