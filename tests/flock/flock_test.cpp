// The flocking swarm: the four rules, the member's move, the orbiting camera and the ball, and the
// neighbour grid checked against the every-pair loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/platform/log_sink.h"
#include "engine_api/camera.h"
#include "engine_api/renderer.h"
#include "engine_api/ui.h"
#include "flock/control.h"
#include "flock/mover.h"
#include "tests/support/test_engine.h"

namespace {

// Tests fill this by position, so the field order matters: {0, 5, 0, 0} leaves a separation
// distance of 5 as the sole active setting, while {} keeps the start values.
struct Sliders {
    float com = 0.005f, dist = 2, vel = 0.02f, ball = 0.05f;  // the scene's start values
};

// The limit goes in before the value, so a value such as 25 already has room when it is assigned.
hl::Slider* add_slider(hl::Scene& scene, const char* name, float value, float max) {
    auto* s = scene.create_object(name)->add_component<hl::Slider>();
    s->maxValue = max;
    s->value = value;
    return s;
}

// A swarm of `count` members with the given sliders, a camera 30 m out and the ball at the origin.
struct Swarm {
    // The scene lives in this engine, and control and the references from boid() point into it
    // without owning anything, so they must not outlive the Swarm.
    hl::test::TestEngine engine;
    Control* control = nullptr;

    explicit Swarm(int count, Sliders sliders = {}, bool grid = true) {
        // The count is static and is read while the scene loads, so it has to be set before
        // load_scene_with. It goes back to 300 afterwards so that a small test swarm does not
        // change the count for later code.
        Control::numberOfBoids = count;
        engine.core->load_scene_with("Swarm", [&](hl::Scene& scene) {
            hl::GameObject* boid = scene.create_template("boid", "Boid");
            boid->add_component<hl::MeshRenderer>()->color = hl::Color(1, 0.5f, 0.25f);
            hl::GameObject* cam = scene.create_object("Main Camera");
            cam->set_tag("MainCamera");
            cam->add_component<hl::Camera>();
            control = scene.create_object("Swarm")->add_component<Control>();
            // The choice of grid or pair loop is made before the first frame, so a whole run uses
            // one method.
            control->set_separation_index(grid);
            control->boidBody = boid;
            control->controlBall = scene.create_object("Ball");
            control->COMSphere = scene.create_object("COM");
            control->boidCountReporter = scene.create_object("Count")->add_component<hl::Text>();
            control->centreOfMassController = add_slider(scene, "Com", sliders.com, 1000);
            control->distanceController = add_slider(scene, "Dist", sliders.dist, 1000);
            control->velocityController = add_slider(scene, "Vel", sliders.vel, 1000);
            control->controLBallController = add_slider(scene, "BallW", sliders.ball, 1000);
        });
        Control::numberOfBoids = 300;
    }
    hl::InputFeed input() { return engine.core->input_feed(); }
    Boid& boid(int i) { return control->boids[i]; }
    void frames(int n) { engine.frames(n); }
};

// Compares the raw bytes, which is stricter than comparing floats: 0.0 and -0.0 count as
// different, while two NaNs with the same bits count as equal.
bool same_bits(hl::Vec3 a, hl::Vec3 b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Flock, StartCreatesNamedMembersAndShowsTheirCount) {
    // The mark is taken before the swarm exists because the members are created, and logged,
    // inside its constructor.
    size_t mark = hl::log_line_count();
    Swarm swarm(5);
    std::vector<std::string> lines = hl::log_lines_since(mark);
    ASSERT_EQ(swarm.control->boids.size(), 5u);
    EXPECT_EQ(swarm.control->boidCountReporter->text, "Boids: 5");
    for (int i = 0; i < 5; ++i) {
        Boid& b = swarm.boid(i);
        EXPECT_EQ(b.ID, i);
        EXPECT_EQ(b.body_object()->name(), "Boid " + std::to_string(i));
        hl::Vec3 p = b.position();
        for (float c : {p.x, p.y, p.z}) EXPECT_LE(std::fabs(c), 30.0f);
        // The bound is per component, so a starting velocity may be longer than 2: (2, 2, 2) has
        // length 3.46. The cap on length applies once frames run.
        for (float c : {b.velocity.x, b.velocity.y, b.velocity.z}) EXPECT_LE(std::fabs(c), 2.0f);
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Boid 4 created."), lines.end());
}

struct GridCase {
    int count;
    Sliders sliders;
    int frames;
};

// Runs the same swarm with the grid and with the every-pair loop and compares every member to the bit.
void expect_grid_matches_pairs(const GridCase& c) {
    // Both swarms must start from the same state for a bitwise comparison to mean anything, so
    // this relies on each new engine scattering its members alike.
    Swarm grid(c.count, c.sliders, true);
    Swarm pairs(c.count, c.sliders, false);
    grid.frames(c.frames);
    pairs.frames(c.frames);
    int differing = 0;
    // Differing members are counted rather than asserted one by one, so a failure shows in a
    // single message how far the two runs have parted.
    for (int i = 0; i < c.count; ++i)
        if (!same_bits(grid.boid(i).position(), pairs.boid(i).position()) ||
            !same_bits(grid.boid(i).velocity, pairs.boid(i).velocity))
            ++differing;
    EXPECT_EQ(differing, 0) << c.count << " members, s_dist " << c.sliders.dist;
    EXPECT_EQ(grid.control->maxProxyValue, pairs.control->maxProxyValue);
}

// Wide separation: most pairs are neighbours, the grid's cells are few and large.
constexpr Sliders kWide{0.005f, 25, 0.02f, 0.05f};

TEST(Flock, GridGivesTheEveryPairResultToTheBitAt300) {
    // Over 600 frames a last-bit difference feeds back into later positions and grows. Float sums
    // depend on the order of adding, so a change to how the grid visits neighbours can fail here
    // even if it finds the same ones.
    expect_grid_matches_pairs({300, {}, 600});
    expect_grid_matches_pairs({300, kWide, 600});
}

TEST(Flock, GridGivesTheEveryPairResultToTheBitAt2000) {
    expect_grid_matches_pairs({2000, {}, 600});
    expect_grid_matches_pairs({2000, kWide, 120});
}

TEST(Flock, WithEverySliderAtZeroMembersDriftCappedAndKeepTheirColour) {
    Swarm swarm(40, {0, 0, 0, 0});
    swarm.frames(3);
    for (int i = 0; i < 40; ++i) {
        // The slack of 1e-5 covers rounding when a velocity is scaled back to length 2.
        EXPECT_LE(swarm.boid(i).velocity.length(), 2.0f + 1e-5f);
        auto* r = swarm.boid(i).body_object()->get_component<hl::MeshRenderer>();
        EXPECT_EQ(r->color, hl::Color(1, 0.5f, 0.25f));
    }
    // With a separation distance of 0 nobody pushes, so the strongest push stays at 1.
    EXPECT_EQ(swarm.control->maxProxyValue, 1.0f);
}

TEST(Flock, ALongDesiredVelocitySteersTheMoveThenIsCapped) {
    Swarm swarm(1, {0, 0, 0, 0});
    Boid& b = swarm.boid(0);
    b.body_object()->set_position({0, 0, 0});
    b.velocity = {6, 0, 0};
    swarm.frames(1);
    // The real velocity eased a quarter-second-per-second towards (6, 0, 0): 6 * dt * 4, moved for dt.
    float dt = 1.0f / 60;
    // This comes to 24/3600, about 0.0067 m. Had the cap been applied before the move, the
    // distance would be 8/3600, about 0.0022 m, so the check pins the order: move first, cap
    // after.
    EXPECT_NEAR(b.position().x, 6 * dt * 4 * dt, 1e-6);
    EXPECT_NEAR(b.velocity.length(), 2.0f, 1e-5);
}

TEST(Flock, AMemberLeavingTheSphereReappearsOppositeAtItsRadius) {
    Swarm swarm(1, {0, 0, 0, 0});
    Boid& b = swarm.boid(0);
    b.body_object()->set_position({49.99f, 0, 0});
    b.velocity = {2, 0, 0};
    // Stops on the very frame the member jumps across, before it can drift inward from -50. The
    // limit of 60 frames ends the loop if the jump does not happen.
    for (int i = 0; i < 60 && b.position().x > 0; ++i) swarm.frames(1);
    EXPECT_NEAR(b.position().x, -50, 1e-4);
    EXPECT_NEAR(b.position().length(), 50, 1e-4);
}

TEST(Flock, TwoDimensionalSwarmStaysOnTheGround) {
    Swarm swarm(50);
    // Switched on after the members were scattered in three dimensions, so the frames have to
    // flatten heights that already exist.
    swarm.control->use2d = true;
    swarm.frames(30);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(swarm.boid(i).position().y, 0.0f);
}

TEST(Flock, TheMemberUnderTheStrongestPushIsBlack) {
    // With a separation of 5, members 0 and 1 at 3 m apart are neighbours, while member 2 is 37 m
    // from the nearer one. The other rules are off.
    Swarm swarm(3, {0, 5, 0, 0});
    const hl::Vec3 at[] = {{0, 0, 0}, {3, 0, 0}, {40, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        swarm.boid(i).body_object()->set_position(at[i]);
        // Clears the random starting velocity, which would otherwise alter the 3 m gap during the
        // frame.
        swarm.boid(i).velocity = {};
    }
    swarm.frames(1);
    // Members 0 and 1 push each other by 3, the strongest push so far: black. Member 2 stands alone.
    EXPECT_NEAR(swarm.control->maxProxyValue, 3.0f, 0.01f);  // member 0 moved a little before 1's turn
    auto colour = [&](int i) {
        return swarm.boid(i).body_object()->get_component<hl::MeshRenderer>()->color;
    };
    EXPECT_EQ(colour(0), hl::Color(0, 0, 0));
    // Member 0 has already backed off when member 1 takes its turn, so member 1 sees a gap
    // slightly over 3 and sets a new maximum, making it black as well.
    EXPECT_EQ(colour(1), hl::Color(0, 0, 0));
    EXPECT_EQ(colour(2), hl::Color(1, 0.5f, 0.25f));
}

TEST(Flock, RulesFollowTheirFormulas) {
    Swarm swarm(2, {0.5f, 2, 0.25f, 0.1f});
    Control& c = *swarm.control;
    swarm.boid(0).body_object()->set_position({0, 0, 0});
    swarm.boid(1).body_object()->set_position({4, 0, 0});
    swarm.boid(0).velocity = {1, 0, 0};
    swarm.boid(1).velocity = {0, 0, 1};
    c.controlBall->set_position({2, 0, 0});
    // Called directly instead of running a frame, so the members stay exactly where they were put.
    // It must follow the setup above and precede the rule calls, which use the averages it stores.
    // The chosen values are exact in binary, which allows the exact comparisons.
    c.UpdateConstants();
    EXPECT_EQ(Control::centreOfMass, hl::Vec3(2, 0, 0));
    EXPECT_EQ(Control::globalVelocity, hl::Vec3(0.5f, 0, 0.5f));
    // ((C - P/N) - P) * s_com, with P = (4, 0, 0), N = 2: ((2 - 2) - 4) * 0.5.
    EXPECT_EQ(c.PercievedCentreOfMass(1), hl::Vec3(-2, 0, 0));
    // s_vel * (G - V/N): 0.25 * ((0.5, 0, 0.5) - (0.5, 0, 0)).
    EXPECT_EQ(c.PercievedVelocity(0), hl::Vec3(0, 0, 0.125f));
    EXPECT_EQ(c.BoidRepulsion(0), hl::Vec3(0, 0, 0));  // 4 m apart, not closer than 2
    EXPECT_NEAR(c.reverseSigmoid(2), 1 / std::exp(1.0f), 1e-6);
    hl::Vec3 ball = c.FollowBall(0);  // (B - P) * s_ball * e^-1
    // The ball is 2 m from member 0, the same input as the reverseSigmoid check above, so the
    // result is 2 * 0.1 * 0.368, about 0.074.
    EXPECT_NEAR(ball.x, 2 * 0.1f / std::exp(1.0f), 1e-6);
}

TEST(Flock, NoSeparationDistanceLeavesTheBallTermOutAndEverythingFinite) {
    Swarm swarm(30, {0.01f, 0, 0.02f, 0.5f});
    swarm.control->controlBall->set_position({0, 0, 0});
    // The ball weight is 0.5 here, so the zero comes from the missing separation distance and not
    // from the weight.
    EXPECT_EQ(swarm.control->FollowBall(0), hl::Vec3(0, 0, 0));
    swarm.frames(60);
    for (int i = 0; i < 30; ++i) {
        hl::Vec3 p = swarm.boid(i).position(), v = swarm.boid(i).velocity;
        // A NaN in one member would reach the others through the shared averages, so checking
        // after 60 frames also catches a fault that began in a single member.
        for (float x : {p.x, p.y, p.z, v.x, v.y, v.z}) EXPECT_TRUE(std::isfinite(x));
    }
}

TEST(Flock, CameraOrbitsZoomsAndStaysInRange) {
    Swarm swarm(1, {0, 0, 0, 0});
    Control& c = *swarm.control;
    hl::InputFeed in = swarm.input();
    in.press_button(1);
    // Right past a full turn and left past one: both wrap to 0 and keep turning.
    in.hold_axis("Mouse X", 10);  // 1 radian a frame at sensitivity 10
    // Seven frames make 7 radians, just past a full turn of 6.283. The angle restarts at exactly 0
    // and does not keep the remaining 0.717.
    swarm.frames(7);
    EXPECT_NEAR(c.yRot, 0, 1e-5);
    swarm.frames(1);
    EXPECT_NEAR(c.yRot, 1, 1e-5);
    in.hold_axis("Mouse X", -10);
    // From 1, seven frames reach -6, still short of a full turn to the left. The next would give
    // -7, so it snaps to 0.
    swarm.frames(7);
    EXPECT_NEAR(c.yRot, -6, 1e-4);
    swarm.frames(1);
    EXPECT_NEAR(c.yRot, 0, 1e-5);
    swarm.frames(1);
    EXPECT_NEAR(c.yRot, -1, 1e-5);
    in.hold_axis("Mouse X", 0);
    in.hold_axis("Mouse Y", -30);
    swarm.frames(2);
    // The pitch is limited to a quarter turn either way, and a negative mouse movement raises it.
    EXPECT_FLOAT_EQ(c.heightRot, 1.5707964f);
    in.hold_axis("Mouse Y", 30);
    swarm.frames(3);
    EXPECT_FLOAT_EQ(c.heightRot, -1.5707964f);
    in.hold_axis("Mouse Y", 0);
    // With the button up and both axes at 0, the next frame places the camera from the angles
    // written below without changing them.
    in.release_button(1);
    c.heightRot = 0.5f;
    c.yRot = 1;
    swarm.frames(1);
    hl::GameObject& cam = hl::Camera::main()->object();
    float r = 30 * std::cos(0.5f);
    // At distance 30 the height is 30 * sin(0.5), about 14.4, and the horizontal radius is 30 *
    // cos(0.5), about 26.3, which yRot then splits between x and z.
    EXPECT_EQ(cam.position(), hl::Vec3(r * std::sin(1.0f), 30 * std::sin(0.5f), r * std::cos(1.0f)));
    // The negated position points from the camera to the origin, so this checks that the camera
    // looks at the centre.
    EXPECT_LT(hl::angle_between(cam.forward(), -cam.position()), 0.01f);
    // Scrolling in never brings the camera nearer than 1 m or through the origin.
    in.hold_axis("Mouse ScrollWheel", -5);
    swarm.frames(3);
    EXPECT_EQ(c.camDistance, 1.0f);
    in.clear_axis("Mouse ScrollWheel");
}

TEST(Flock, BallFollowsTheHeldLeftButtonAlongThePointerRay) {
    Swarm swarm(1, {0, 0, 0, 0});
    hl::InputFeed in = swarm.input();
    swarm.frames(1);  // the camera takes its place on the orbit
    hl::Ray ray = hl::Camera::main()->screen_point_to_ray({300, 700, 0});
    in.move_pointer({300, 700});
    in.press_button(0);
    swarm.frames(1);
    // The ball sits 30 m along the ray, equal to the camera's starting distance.
    EXPECT_EQ(swarm.control->controlBall->position(), ray.point(30));
    in.release_button(0);
    in.move_pointer({900, 100});
    swarm.frames(1);
    // The pointer has moved but the button is up, so the ball must still be on the old ray.
    EXPECT_EQ(swarm.control->controlBall->position(), ray.point(30));
}

TEST(Flock, MoverBobsBetweenItsTurningHeights) {
    hl::test::TestEngine engine;
    Mover* mover = nullptr;
    engine.core->load_scene_with("Bob", [&](hl::Scene& scene) {
        hl::GameObject* o = scene.create_object("Bobber");
        o->set_position({0, 1, 0});
        mover = o->add_component<Mover>();
        mover->speed = 2;
    });
    // Both start outside the expected range, so the first sample replaces them.
    float lowest = 10, highest = -10;
    for (int i = 0; i < 600; ++i) {
        engine.frames(1);
        float y = mover->object().position().y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    // The turning heights are about 0.5 and 3. Each must be passed, but by less than 0.1, which
    // leaves room for the overshoot of a frame's step before the direction flips.
    EXPECT_GT(highest, 3.0f);
    EXPECT_LT(highest, 3.1f);
    EXPECT_LT(lowest, 0.5f);
    EXPECT_GT(lowest, 0.4f);
}

}  // namespace
