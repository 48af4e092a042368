// Smoke clouds: what the particles of a grenade's smoke touch, asked for the whole cloud at once, is what
// one query per particle finds; and the protesters it reaches are told once per particle.
#include <gtest/gtest.h>

#include <vector>

#include "engine_api/engine.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "tests/player/weapons_fixture.h"

namespace weapons_test {
namespace {

// Counts the smoke particles that reach its object.
class SmokeWitness : public hl::Component {
public:
    int hits = 0;
    void on_particle_hit(hl::GameObject&) override { ++hits; }
};
HL_REGISTER_COMPONENT(SmokeWitness) {}

class SmokeTest : public WeaponsTest {
protected:
    hl::Physics& physics() { return *engine.core->service<hl::Physics>(); }
    hl::ParticleSystem& smoking_grenade(hl::Vec3 at, hl::Vec3 lying) {
        hl::GameObject& g = make("granada", at);
        g.set_euler_angles(lying);
        auto* smoke = g.get_component<hl::ParticleSystem>();
        smoke->Play();
        return *smoke;
    }
};

TEST_F(SmokeTest, CloudQueryFindsWhatOneQueryPerParticleFinds) {
    // Walking protesters (moving bounds), a standing officer, a wall, the ground, and two clouds.
    for (int i = 0; i < 12; ++i) {
        hl::GameObject& p = make("protester", {-3.0f + (i % 4) * 2.0f, 1, -2.0f + (i / 4) * 2.0f});
        p.get_component<hl::Body>()->set_velocity({(i % 3) - 1.0f, 0, 0.5f});
    }
    make("officer", {1, 1, 3});
    hl::GameObject& wall = *scene().create_object("Wall");
    wall.set_position({0, 1, -4});
    wall.add_component<hl::BoxVolume>()->size = {8, 2, 0.5f};
    std::vector<hl::ParticleSystem*> clouds = {&smoking_grenade({0, 0.12f, 0}, {90, 0, 0}),
                                               &smoking_grenade({2, 0.12f, 1}, {0, 30, 0})};
    int compared = 0, touching = 0;
    for (int frame = 0; frame < 150; ++frame) {
        frames(1, 1.0f / 30);
        std::vector<hl::Vec3> centres;
        std::vector<float> radii;
        for (hl::ParticleSystem* c : clouds)
            for (const auto& p : c->particles()) {
                centres.push_back(p.position);
                radii.push_back(c->size_of(p) / 2);
            }
        centres.push_back({100, 100, 100});  // far from everything
        radii.push_back(0.5f);
        std::vector<std::vector<hl::Volume*>> batch;
        physics().overlap_spheres(centres, radii, batch);
        ASSERT_EQ(batch.size(), centres.size());
        for (size_t i = 0; i < centres.size(); ++i) {
            ASSERT_EQ(batch[i], physics().overlap_sphere(centres[i], radii[i])) << frame << " " << i;
            touching += batch[i].empty() ? 0 : 1;
        }
        compared += static_cast<int>(centres.size());
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(touching, 1000);  // the comparison saw plenty of contacts, not only empty answers
}

TEST_F(SmokeTest, EachParticleTellsAProtesterOnce) {
    hl::GameObject& p = make("protester", {0, 1, 1.0f});
    auto* witness = p.add_component<SmokeWitness>();
    hl::ParticleSystem& smoke = smoking_grenade({0, 0.12f, 0}, {0, 0, 0});
    frames(60, 1.0f / 30);
    EXPECT_GT(witness->hits, 0);
    // Every hit came from a distinct particle: no more hits than particles ever emitted.
    EXPECT_LE(witness->hits, static_cast<int>(smoke.emissionRate * 2 + 1));
    // Smoke never reports its own grenade.
    hl::GameObject& g = smoke.object();
    for (const auto& particle : smoke.particles())
        for (const hl::ObjectRef& o : particle.hit) EXPECT_NE(o.get(), &g);
}

}  // namespace
}  // namespace weapons_test
