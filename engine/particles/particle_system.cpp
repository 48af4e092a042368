/*
 * Emits particles, ages and moves them, and tells the objects they touch. Each advance() moves and
 * expires the living particles, works out bursts and steady emission from the cycle clock, and
 * then hands the cloud to collide() if collisions are on. Everything emitted passes through
 * emit_one(), which keeps the particle cap and draws from rng_, so on_wake() seeds that state
 * before it may call Play(). Particles take the object's pose only at birth and move on their own
 * afterwards.
 */
#include <algorithm>
#include <cmath>

#include "engine_api/engine.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/reflect.h"

HL_RECORD(hl::ParticleBurst, hl::make_field<hl::ParticleBurst>("time", &hl::ParticleBurst::time),
          hl::make_field<hl::ParticleBurst>("count", &hl::ParticleBurst::count));

namespace hl {

HL_REGISTER_COMPONENT(ParticleSystem) {
    b.field("duration", &ParticleSystem::duration);
    b.field("loop", &ParticleSystem::loop);
    b.field("playOnAwake", &ParticleSystem::playOnAwake);
    b.field("emissionRate", &ParticleSystem::emissionRate);
    b.field("bursts", &ParticleSystem::bursts);
    b.field("lifetime", &ParticleSystem::lifetime);
    b.field("startSpeed", &ParticleSystem::startSpeed);
    b.field("coneAngle", &ParticleSystem::coneAngle);
    b.field("startSize", &ParticleSystem::startSize);
    b.field("endSize", &ParticleSystem::endSize);
    b.field("startColor", &ParticleSystem::startColor);
    b.field("endColor", &ParticleSystem::endColor);
    b.field("gravityModifier", &ParticleSystem::gravityModifier);
    b.field("maxParticles", &ParticleSystem::maxParticles);
    b.field("collisions", &ParticleSystem::collisions);
    b.field("dieOnHit", &ParticleSystem::dieOnHit);
    b.field("seed", &ParticleSystem::seed);
    b.field("puffs", &ParticleSystem::puffs);
    b.op("Play", &ParticleSystem::Play);
    b.op("Stop", &ParticleSystem::Stop);
    b.op("Clear", &ParticleSystem::Clear);
    b.op("Emit", &ParticleSystem::Emit);
    b.op("isPlaying", &ParticleSystem::isPlaying);
    b.op("IsAlive", &ParticleSystem::IsAlive);
    b.op("particleCount", &ParticleSystem::particleCount);
}

namespace {
constexpr Vec3 kGravity{0, -9.81f, 0};
}

void ParticleSystem::on_wake() {
    // Xorshift can never leave a zero state; the + 1 makes seed 0 start from 1.
    rng_ = static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull + 1;
    if (playOnAwake) Play();
}

float ParticleSystem::random01() {
    // xorshift64*: the game's own generator stays untouched by particles.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    // The top 24 bits over 2^24 fit a float exactly, so the result reaches 0 but never 1.
    return static_cast<float>((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / static_cast<float>(1 << 24);
}

// Rewinds the cycle but keeps living particles. A burst at time 0 fires in the next advance().
void ParticleSystem::Play() {
    emitting_ = true;
    cycle_time_ = 0;
    emission_debt_ = 0;
}

void ParticleSystem::Stop() {
    emitting_ = false;
}
// Leaves the emission state and emitted_ alone, so a playing system goes on emitting.
void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) emit_one();
}

void ParticleSystem::emit_one() {
    // Returns before any random draw or serial is used, so a particle over the cap leaves both
    // sequences unchanged.
    if (static_cast<int>(particles_.size()) >= std::max(0, maxParticles)) return;
    // Uniform over the cap of directions within coneAngle of the forward axis.
    float cos_cone = std::cos(clamp(coneAngle, 0, 180) * kDegToRad);
    // Equal steps of cosine cover equal areas of a sphere. With a cone of 90 degrees, a draw of
    // 0.5 gives cos_t 0.5, which is 60 degrees off the axis.
    float cos_t = 1 - random01() * (1 - cos_cone);
    float sin_t = std::sqrt(std::max(0.0f, 1 - cos_t * cos_t));
    float phi = random01() * 6.2831853f;
    Vec3 local{sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t};
    Particle p;
    p.position = object().position();
    p.velocity = object().rotation() * local * startSpeed;
    p.serial = emitted_++;
    particles_.push_back(std::move(p));
}

float ParticleSystem::size_of(const Particle& p) const {
    return lerp(startSize, endSize, lifetime > 0 ? p.age / lifetime : 1);
}

Color ParticleSystem::color_of(const Particle& p) const {
    return lerp(startColor, endColor, lifetime > 0 ? p.age / lifetime : 1);
}

float ParticleSystem::puff_of(const Particle& p) const {
    // 0 means puffs are off; serial 1 gives about 0.64 and serial 2 about 0.27.
    if (!puffs) return 0;
    // The golden ratio spreads successive puffs' lumps evenly; never 0, which would be a flat spot.
    return 0.05f + 0.95f * std::fmod(static_cast<float>(p.serial) * 0.6180340f, 1.0f);
}

void ParticleSystem::burst_between(float from, float to) {
    for (const ParticleBurst& b : bursts)
        if (b.time >= from && b.time < to) Emit(b.count);
}

void ParticleSystem::advance(float seconds) {
    if (seconds <= 0) return;
    const Vec3 gravity = kGravity * gravityModifier;
    for (Particle& p : particles_) {
        p.age += seconds;
        p.velocity += gravity * seconds;
        p.position += p.velocity * seconds;
    }
    const float life = std::max(lifetime, 1e-4f);
    // Expired particles go before emission, which frees their room under maxParticles in this same
    // step.
    std::erase_if(particles_, [&](const Particle& p) { return p.age >= life; });

    if (emitting_) {
        const float cycle = std::max(duration, 1e-3f);
        float from = cycle_time_;
        cycle_time_ += seconds;
        // The fraction left over is carried on: a rate of 10 with steps of 0.05 s owes one
        // particle every second step.
        emission_debt_ += std::max(0.0f, emissionRate) * seconds;
        int owed = static_cast<int>(emission_debt_);
        emission_debt_ -= static_cast<float>(owed);
        if (cycle_time_ < cycle) {
            burst_between(from, cycle_time_);
        } else {
            burst_between(from, cycle);
            if (loop) {
                // With a duration of 2, a step of 0.3 from 1.9 fires bursts in 1.9 to 2, then
                // wraps and fires those in 0 to 0.2.
                cycle_time_ = std::fmod(cycle_time_ - cycle, cycle);
                burst_between(0, cycle_time_);
            } else {
                emitting_ = false;
            }
        }
        // Comes after the bursts, so they take the room left under the cap first.
        Emit(owed);
    }
    if (collisions) collide();
}

void ParticleSystem::collide() {
    Physics* physics = engine().service<Physics>();
    if (!physics || particles_.empty()) return;
    const ObjectRef self(&object());
    // One query for the whole cloud; what it touches is held by handle, since handlers may remove it.
    std::vector<Vec3> centres(particles_.size());
    std::vector<float> radii(particles_.size());
    for (size_t i = 0; i < particles_.size(); ++i) {
        centres[i] = particles_[i].position;
        radii[i] = std::max(size_of(particles_[i]) / 2, 1e-3f);
    }
    std::vector<std::vector<Volume*>> touched;
    // The answer has one list per centre, so index i still names particle i below.
    physics->overlap_spheres(centres, radii, touched);
    std::vector<std::vector<ObjectRef>> touching(touched.size());
    for (size_t i = 0; i < touched.size(); ++i)
        for (Volume* v : touched[i])
            for (GameObject* o : {&v->object(), &v->body_object()})
                if (std::find(touching[i].begin(), touching[i].end(), ObjectRef(o)) == touching[i].end())
                    touching[i].emplace_back(o);

    std::vector<size_t> ended;
    // Handlers may emit or clear, so both sizes are checked; particles added meanwhile have no
    // entry in touching.
    for (size_t i = 0; i < touching.size() && i < particles_.size(); ++i) {
        bool hit_any = false;
        for (const ObjectRef& ref : touching[i]) {
            GameObject* o = ref.get();
            if (!o || !self || o == self.get() || o->is_descendant_of(*self)) continue;
            // Each particle remembers what it hit, so lasting contact notifies an object once. The
            // reference is taken anew for each object because a handler that emits can reallocate
            // particles_.
            std::vector<ObjectRef>& seen = particles_[i].hit;
            if (std::find(seen.begin(), seen.end(), ref) != seen.end()) continue;
            seen.push_back(ref);
            // Set even if no component is listening, so dieOnHit works against plain scenery.
            hit_any = true;
            std::vector<ComponentRef> listeners;
            // Listed before any handler runs, since handlers may change the object's components.
            for (size_t k = 0; k < o->component_count(); ++k) listeners.emplace_back(o->component(k));
            for (const ComponentRef& l : listeners)
                if (Component* c = l.get(); c && c->active_and_enabled() && self) c->on_particle_hit(*self);
            if (i >= particles_.size()) return;  // a handler cleared the system
        }
        if (hit_any && dieOnHit) ended.push_back(i);
    }
    // Erased from the back so that earlier indices stay valid: with 2 and 5 ended, removing 2
    // first would shift 5 to 4.
    for (auto it = ended.rbegin(); it != ended.rend(); ++it)
        if (*it < particles_.size()) particles_.erase(particles_.begin() + static_cast<long>(*it));
}

}  // namespace hl
