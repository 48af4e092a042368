// Particle systems: emission by rate and bursts, loop and stop, lifetime, motion, and hits.
#include "engine_api/particles.h"

#include <gtest/gtest.h>

#include <set>

#include "engine_api/physics.h"
#include "tests/support/test_engine.h"

namespace {

struct ParticleFixture : ::testing::Test {
    hl::test::TestEngine engine;

    hl::ParticleSystem* system(const std::function<void(hl::ParticleSystem&)>& set,
                               hl::Scene** scene = nullptr) {
        hl::ParticleSystem* p = nullptr;
        engine.core->load_scene_with("Particles", [&](hl::Scene& s) {
            p = s.create_object("Smoke")->add_component<hl::ParticleSystem>();
            set(*p);
            if (scene) *scene = &s;
        });
        return p;
    }
};

TEST_F(ParticleFixture, RateAndBurstsEmitTheRightCounts) {
    auto* p = system([](hl::ParticleSystem& s) {
        s.emissionRate = 16;
        s.lifetime = 10;
        s.duration = 1;
        s.loop = true;
        s.bursts = {{0, 5}, {0.5f, 7}};
    });
    struct Step {
        int frames;
        int count;
    };
    // Frames of 1/64 s (exact in binary): the rate gives a particle every 4 frames.
    const Step steps[] = {
        {1, 5},         // the burst at 0
        {19, 5 + 5},    // 20 frames of the rate
        {13, 20},       // 33 frames: 8 from the rate and the burst at 0.5 s
        {32, 16 + 17},  // into the second cycle: its burst at 0 again
    };
    int frame = 0;
    for (const Step& s : steps) {
        engine.frames(s.frames, 1.0f / 64);
        frame += s.frames;
        EXPECT_EQ(p->particleCount(), s.count) << "after frame " << frame;
    }
}

TEST_F(ParticleFixture, StopEndsEmissionAndLiveParticlesFinish) {
    auto* p = system([](hl::ParticleSystem& s) {
        s.emissionRate = 50;
        s.lifetime = 0.5f;
        s.maxParticles = 15;
    });
    engine.frames(30, 1.0f / 60);
    EXPECT_EQ(p->particleCount(), 15);  // capped
    p->Stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->IsAlive());
    engine.frames(31, 1.0f / 60);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->IsAlive());

    // A cycle that does not loop stops emitting by itself.
    p->loop = false;
    p->duration = 0.2f;
    p->maxParticles = 1000;
    p->Play();
    engine.frames(30, 1.0f / 60);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->particleCount(), 10);  // 0.2 s at 50 per second, all still alive
}

TEST_F(ParticleFixture, ParticlesFlyIntoTheConeFallAndChangeOverLife) {
    auto* p = system([](hl::ParticleSystem& s) {
        s.emissionRate = 0;
        s.coneAngle = 10;
        s.startSpeed = 4;
        s.gravityModifier = 1;
        s.lifetime = 2;
        s.startSize = 1;
        s.endSize = 0;
        s.startColor = hl::Color::red();
        s.endColor = hl::Color::blue();
    });
    p->object().set_euler_angles({0, 90, 0});  // forward along +x
    p->Emit(50);
    engine.frames(2, 0.25f);
    for (const auto& q : p->particles()) {
        EXPECT_GT(q.position.x, 1.9f);  // 4 m/s * 0.5 s * cos(10 degrees)
        EXPECT_LT(q.velocity.y, -4.0f + 0.8f);
        EXPECT_NEAR(p->size_of(q), 0.75f, 1e-4);
        EXPECT_EQ(p->color_of(q), hl::lerp(hl::Color::red(), hl::Color::blue(), 0.25f));
    }
}

// Counts the particle hits an object receives.
class HitCounter : public hl::Component {
public:
    void on_particle_hit(hl::GameObject& system) override {
        ++hits;
        last = system.name();
    }
    int hits = 0;
    std::string last;
};

TEST_F(ParticleFixture, AParticleHitReachesTheObjectHitOncePerParticle) {
    if (!engine.core->service<hl::Physics>()) GTEST_SKIP() << "no physics service in this build";
    HitCounter* wall_hits = nullptr;
    HitCounter* own_hits = nullptr;
    auto* p = system([&](hl::ParticleSystem& s) {
        s.emissionRate = 0;
        s.coneAngle = 0;
        s.startSpeed = 5;
        s.lifetime = 3;
        s.startSize = s.endSize = 0.2f;
        s.collisions = true;
        hl::Scene& scene = s.scene();
        hl::GameObject* wall = scene.create_object("Wall");
        wall->set_position({0, 0, 5});
        wall->add_component<hl::BoxVolume>()->size = {4, 4, 2};  // particles stay inside it for a while
        wall_hits = wall->add_component<HitCounter>();
        own_hits = s.object().add_component<HitCounter>();
        s.object().add_component<hl::SphereVolume>();  // its own volume is never hit
    });
    p->Emit(3);
    engine.frames(60, 1.0f / 60);
    EXPECT_EQ(wall_hits->hits, 3);
    EXPECT_EQ(wall_hits->last, "Smoke");
    EXPECT_EQ(own_hits->hits, 0);

    p->dieOnHit = true;
    p->Emit(2);
    engine.frames(60, 1.0f / 60);
    EXPECT_EQ(wall_hits->hits, 5);
    EXPECT_EQ(p->particleCount(), 3);  // the first three live on through the wall
}

}  // namespace

TEST(ParticlePuffs, PuffsChangeTheLookAloneAndEachPuffHasItsOwnLumps) {
    // Two systems alike but for the look: their particles fly, grow and fade the same, frame for frame.
    hl::test::TestEngine engine;
    hl::ParticleSystem *flat = nullptr, *puffs = nullptr;
    engine.core->load_scene_with("Puffs", [&](hl::Scene& s) {
        for (hl::ParticleSystem** p : {&flat, &puffs}) {
            *p = s.create_object("Smoke")->add_component<hl::ParticleSystem>();
            (*p)->emissionRate = 30;
            (*p)->coneAngle = 180;
            (*p)->gravityModifier = -0.02f;
            (*p)->endSize = 3;
        }
        puffs->puffs = true;
    });
    engine.frames(90, 1.0f / 60);
    ASSERT_EQ(flat->particleCount(), puffs->particleCount());
    ASSERT_GT(flat->particleCount(), 20);
    std::set<float> lumps;
    for (int i = 0; i < flat->particleCount(); ++i) {
        const auto &a = flat->particles()[i], &b = puffs->particles()[i];
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(flat->size_of(a), puffs->size_of(b));
        EXPECT_EQ(flat->puff_of(a), 0.0f);
        const float lump = puffs->puff_of(b);
        EXPECT_GT(lump, 0.0f);
        EXPECT_LE(lump, 1.0f);
        lumps.insert(lump);
    }
    EXPECT_EQ(static_cast<int>(lumps.size()), puffs->particleCount()) << "no two puffs alike";
}
