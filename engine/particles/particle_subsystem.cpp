// The particle subsystem: advances every particle system each frame and hands the renderer their
// particles as billboards, which it draws in every camera's pass.
#include <vector>

#include "engine/core/core.h"
#include "engine/render/billboards.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"

namespace hl {

namespace {

class ParticleSubsystem : public Subsystem, public render::BillboardSource {
public:
    explicit ParticleSubsystem(Core& core) : core_(core) {}
    ~ParticleSubsystem() override {
        // The slot is emptied only while it still holds this object; a source provided since then
        // stays in place.
        if (core_.service<render::BillboardSource>() == this) core_.provide<render::BillboardSource>(nullptr);
    }

    void advance(float seconds) override {
        // A system with no particles that is not emitting has nothing to advance (most of a crowd's hit
        // bursts, most of the time): only the live ones are listed, as handles, since a particle's hit
        // runs handlers, which may remove systems further on. A system that a hit handler starts
        // meanwhile first advances in the next frame, wherever it stands in the list.
        systems_.clear();
        for (ParticleSystem* p : core_.scene().find_components<ParticleSystem>())
            if (p->IsAlive()) systems_.emplace_back(p);
        for (const ComponentRef& ref : systems_)
            if (auto* p = static_cast<ParticleSystem*>(ref.get());
                p && p->IsAlive() && p->active_and_enabled())
                CoreAccess::advance(*p, seconds);
    }

    void collect_billboards(std::vector<render::Billboard>& out) override {
        for (ParticleSystem* s : core_.scene().find_components<ParticleSystem>()) {
            if (!s->enabled()) continue;
            for (const ParticleSystem::Particle& p : s->particles()) {
                Color c = s->color_of(p);
                out.push_back({p.position.x, p.position.y, p.position.z, s->size_of(p), c.r, c.g, c.b, c.a,
                               s->puff_of(p)});
            }
        }
    }

private:
    Core& core_;
    std::vector<ComponentRef> systems_;  // the frame's, reused from frame to frame
};

SubsystemRegistration particle_registration{"particles", 150, [](Core& core) -> std::unique_ptr<Subsystem> {
                                                auto particles = std::make_unique<ParticleSubsystem>(core);
                                                // The renderer draws what the particles hand it.
                                                if (!core.headless())
                                                    core.provide<render::BillboardSource>(particles.get());
                                                return particles;
                                            }};

}  // namespace

}  // namespace hl
