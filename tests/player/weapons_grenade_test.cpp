// Smoke grenades: the ballistic flight, its degenerate aims, and the grenade's own component (smoke on
// landing, stopped after 16 seconds, no spin, capsule back on when an officer steps off it).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine_api/audio.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "player/killgrenade.h"
#include "tests/player/weapons_fixture.h"

namespace weapons_test {
namespace {

bool finite(hl::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(hl::Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

class GrenadeTest : public WeaponsTest {
protected:
    // A grenade made at the player's position, as the attack step makes it, and thrown.
    hl::GameObject& throw_grenade() {
        hl::GameObject& g = make("granada", player().position());
        control().SimulateProjectile(&g, control().posTarget);
        return g;
    }
    hl::ParticleSystem& smoke(hl::GameObject& g) { return *g.get_component<hl::ParticleSystem>(); }
};

TEST_F(GrenadeTest, FortyFiveDegreesOverTenMetresPeaksHalfwayAndLandsOnTheAim) {
    const hl::Vec3 start = player().position();
    control().posTarget = start + hl::Vec3{0, 0, 10};  // level with the thrower: own axes are world axes
    hl::GameObject& g = throw_grenade();

    const float dt = 1.0f / 60;
    // v² = 10 / (sin 90° / 9.8) = 98, Vx = Vy = √98 × cos 45° ≈ 7.0, flight time 10 / 7 ≈ 1.43 s.
    const float vx = std::sqrt(98.0f) * std::cos(0.785398f);
    std::vector<float> heights;
    for (int i = 0; i < 120; ++i) {
        frames(1, dt);
        heights.push_back(g.position().y);
    }
    // Highest at t = Vy / g ≈ 0.71 s (frame k holds t = k × dt).
    size_t peak = 0;
    for (size_t i = 0; i < heights.size(); ++i)
        if (heights[i] > heights[peak]) peak = i;
    EXPECT_NEAR((peak + 1) * dt, 0.714f, 1.5f * dt);
    EXPECT_NEAR(heights[peak] - start.y, 2.5f, 0.1f);  // Vy² / 2g, drawn in frame steps
    // The flight ends within one frame's travel of the aim and the grenade stays there.
    EXPECT_LT(hl::distance(g.position(), control().posTarget), vx * dt + 1e-3f);
    const int last_moving = [&] {
        for (size_t i = heights.size() - 1; i > 0; --i)
            if (std::fabs(heights[i] - heights[i - 1]) > 1e-6f) return static_cast<int>(i);
        return 0;
    }();
    EXPECT_NEAR((last_moving + 1) * dt, 10 / vx, 1.5f * dt);
    EXPECT_EQ(routines(control()), 0);
    EXPECT_NEAR(hl::distance(g.position(), start + hl::Vec3{0, 0, 10}), 0, vx * dt);
}

TEST_F(GrenadeTest, FlightAimsAtTheNextFramesAimAndIgnoresTheThrower) {
    const hl::Vec3 start = player().position();
    control().posTarget = start + hl::Vec3{0, -1, 4};
    hl::GameObject& a = throw_grenade();
    hl::GameObject& b = throw_grenade();
    // Before the next frame the aim moves (first-person play recomputes it): both fly there.
    const hl::Vec3 aim = start + hl::Vec3{3, -1, 5};
    control().posTarget = aim;
    frames(1, 1.0f / 60);
    // Made inside the player's capsule, neither is pushed out of it sideways.
    for (hl::GameObject* g : {&a, &b}) EXPECT_LT(std::fabs(g->position().x - start.x), 0.1f);
    frames(90, 1.0f / 60);
    for (hl::GameObject* g : {&a, &b}) {
        EXPECT_LT(hl::distance(g->position(), aim), 0.35f);
        EXPECT_TRUE(finite(g->position()));
    }
    EXPECT_EQ(routines(control()), 0);
}

TEST_F(GrenadeTest, AimsWithoutAFiniteArcLeaveTheGrenadeAtThePlayer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        hl::Vec3 offset;  // aim from the player
        float angle;
        float gravity;
    };
    const Case cases[] = {
        {"aim on the player", {0, 0, 0}, 45, 9.8f},    {"0 degrees", {0, -1, 5}, 0, 9.8f},
        {"90 degrees", {0, -1, 5}, 90, 9.8f},          {"past 90 degrees", {0, -1, 5}, 120, 9.8f},
        {"negative angle", {0, -1, 5}, -30, 9.8f},     {"no gravity", {0, -1, 5}, 45, 0},
        {"gravity upwards", {0, -1, 5}, 45, -9.8f},    {"aim not a number", {nan, 0, 0}, 45, 9.8f},
        {"angle not a number", {0, -1, 5}, nan, 9.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control().firingAngle = c.angle;
        control().gravity = c.gravity;
        control().posTarget = player().position() + c.offset;
        hl::GameObject& g = make("granada", player().position() + hl::Vec3{1, 0, 1});
        control().SimulateProjectile(&g, control().posTarget);
        frames(3);
        EXPECT_EQ(g.position(), player().position());  // placed at the thrower, then left there
        EXPECT_TRUE(finite(g.rotation()));
        EXPECT_EQ(routines(control()), 0);
        scene().remove_now(&g);
    }
}

TEST_F(GrenadeTest, RemovedInFlightItsRoutineEnds) {
    control().posTarget = player().position() + hl::Vec3{0, -1, 8};
    hl::GameObject& g = throw_grenade();
    frames(10);
    ASSERT_EQ(routines(control()), 1);
    scene().remove_now(&g);
    frames();
    EXPECT_EQ(routines(control()), 0);

    // Removed before the flight began, too.
    hl::GameObject& h = throw_grenade();
    scene().remove_now(&h);
    frames();
    EXPECT_EQ(routines(control()), 0);
}

TEST_F(GrenadeTest, SmokesOnEveryGroundTouchUntilSixteenSecondsAfterItWasMade) {
    const double made = now();
    hl::GameObject& g = make("granada", {5, 0.3f, 5});
    auto* body = g.get_component<hl::Body>();
    frames();
    EXPECT_FALSE(smoke(g).isPlaying());  // not on wake

    body->set_velocity({0, -3, 0});
    for (int i = 0; i < 30 && !smoke(g).isPlaying(); ++i) frames();
    EXPECT_TRUE(smoke(g).isPlaying());
    EXPECT_TRUE(g.get_component<hl::AudioSource>()->isPlaying());

    // Lifted off and dropped again: the smoke starts again.
    smoke(g).Stop();
    g.set_position({5, 0.35f, 5});
    frames(2);
    EXPECT_FALSE(smoke(g).isPlaying());
    body->set_velocity({0, -3, 0});
    for (int i = 0; i < 30 && !smoke(g).isPlaying(); ++i) frames();
    EXPECT_TRUE(smoke(g).isPlaying());
    frames(10);
    EXPECT_GT(smoke(g).particleCount(), 0);

    while (now() - made < killgrenade::kSmokeSeconds - 0.1) frames(1, 0.05f);
    EXPECT_TRUE(smoke(g).isPlaying());
    frames(5, 0.05f);
    EXPECT_FALSE(smoke(g).isPlaying());
    EXPECT_FALSE(g.get_component<hl::AudioSource>()->isPlaying());
    EXPECT_TRUE(g.active_in_scene());
    frames(100, 0.1f);
    EXPECT_TRUE(g.active_in_scene());  // grenades stay for the whole level
}

TEST_F(GrenadeTest, NeverSpinsAndTurnsItsCapsuleOnWhenAnOfficerStepsOff) {
    hl::GameObject& g = make("granada", {5, 2, 5});
    frames();
    auto* body = g.get_component<hl::Body>();
    body->set_angular_velocity({0, 90, 0});
    frames();
    EXPECT_EQ(body->angular_velocity(), hl::Vec3::zero());

    auto* capsule = g.get_component<hl::CapsuleVolume>();
    auto* grenade = g.get_component<killgrenade>();
    struct Case {
        const char* id;
        bool enabled_after;
    };
    for (Case c : {Case{"protester", false}, Case{"officer", true}}) {
        SCOPED_TRACE(c.id);
        capsule->set_enabled(false);
        hl::GameObject& other = make(c.id, {-5, 1, -5});
        grenade->on_touch_end(*other.get_component<hl::CapsuleVolume>());
        EXPECT_EQ(capsule->enabled(), c.enabled_after);
    }
}

}  // namespace
}  // namespace weapons_test
