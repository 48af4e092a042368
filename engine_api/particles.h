// Particle systems: particles emitted from the object's position into a cone around its forward (z)
// axis, at a rate per second and in bursts, living `lifetime` seconds, growing or shrinking and changing
// colour over their life, pulled by gravity. The renderer draws them as camera-facing round billboards in
// every camera's pass, behind the meshes in front of them; headless they are simulated the same way and
// not drawn.
//
// Emission runs for `duration` seconds per cycle; a looping system starts a new cycle (and its bursts)
// each time, a non-looping one stops emitting after one cycle. Stop() ends the emission; live particles
// finish their lives. The system advances by the scaled frame time.
//
// With `puffs` on, each particle is drawn as a soft lit ball with a lumpy rim instead of a flat spot: a
// cloud of them reads as smoke or dust with volume. It changes only the look, never where particles go or
// what they touch.
//
// Collisions: with `collisions` on, each particle is a sphere of half its size; the objects whose solid
// volumes it touches (and the objects of their bodies) receive Component::on_particle_hit(system object),
// once per particle and object. The system's own object and its descendants are never hit.
#pragma once

#include <cstdint>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"

namespace hl {

struct ParticleBurst {
    float time = 0;  // seconds into each cycle
    int count = 10;  // particles emitted at once
};

class ParticleSystem : public Component {
public:
    // ---- fields (scene files) ----
    float duration = 5;  // seconds per emission cycle, > 0
    bool loop = true;
    bool playOnAwake = true;
    float emissionRate = 10;  // particles per second, >= 0
    std::vector<ParticleBurst> bursts;
    float lifetime = 2;      // seconds each particle lives, > 0
    float startSpeed = 3;    // m/s
    float coneAngle = 25;    // degrees between the forward axis and the cone's side, 0..180
    float startSize = 0.3f;  // metres across at birth
    float endSize = 0.3f;    // metres across at the end of its life
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    float gravityModifier = 0;  // multiple of (0, -9.81, 0)
    int maxParticles = 1000;    // live particles at most; emission beyond it is dropped
    bool collisions = false;
    bool dieOnHit = false;  // with collisions: a particle that hits something ends
    int seed = 1;           // particles draw from their own generator, not the game's
    bool puffs = false;     // drawn as lit, lumpy puffs (smoke) rather than flat round spots

    // ---- operations ----
    void Play();   // starts a new cycle (live particles stay)
    void Stop();   // stops the emission; live particles finish
    void Clear();  // removes every live particle
    void Emit(int count);
    bool isPlaying() const { return emitting_; }
    // Emitting, or particles still alive.
    bool IsAlive() const { return emitting_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }

    struct Particle {
        Vec3 position;               // world, metres
        Vec3 velocity;               // m/s
        float age = 0;               // seconds
        uint32_t serial = 0;         // counts the system's emissions; gives each puff its own lumps
        std::vector<ObjectRef> hit;  // objects already noticed
    };
    const std::vector<Particle>& particles() const { return particles_; }
    float size_of(const Particle& p) const;  // metres across
    Color color_of(const Particle& p) const;
    // How the renderer draws it: 0 a flat spot; with `puffs`, a value in (0, 1] that chooses its lumps.
    float puff_of(const Particle& p) const;

    void on_wake() override;

private:
    friend struct CoreAccess;
    void advance(float seconds);  // the particle subsystem's, through CoreAccess

    void emit_one();
    float random01();
    void collide();
    void burst_between(float from, float to);  // bursts due in [from, to) of the cycle

    std::vector<Particle> particles_;
    bool emitting_ = false;
    float cycle_time_ = 0;     // seconds into the current cycle
    float emission_debt_ = 0;  // fractional particles owed by the rate
    uint32_t emitted_ = 0;     // particles emitted so far
    uint64_t rng_ = 0;
};

}  // namespace hl
