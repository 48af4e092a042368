#include "engine_api/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace hl {

// Vectors and rotations print readably when an expectation fails (found by argument lookup).
static void PrintTo(Vec3 v, std::ostream* os) {
    *os << to_string(v);
}
static void PrintTo(Quat q, std::ostream* os) {
    *os << to_string(q);
}

namespace {

void expect_near(Vec3 actual, Vec3 expected, float tol = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tol) << to_string(actual) << " vs " << to_string(expected);
    EXPECT_NEAR(actual.y, expected.y, tol) << to_string(actual) << " vs " << to_string(expected);
    EXPECT_NEAR(actual.z, expected.z, tol) << to_string(actual) << " vs " << to_string(expected);
}

// The three basic turns, checked against the axis conventions: about +y takes +z to +x,
// about +x takes +y to +z, about +z takes +x to +y.
TEST(Rotation, BasicTurnsFollowAxisConventions) {
    struct Case {
        Vec3 axis;
        Vec3 in, out;
    } cases[] = {
        {Vec3::up(), Vec3::forward(), Vec3::right()}, {Vec3::up(), Vec3::right(), Vec3::back()},
        {Vec3::right(), Vec3::up(), Vec3::forward()}, {Vec3::right(), Vec3::forward(), Vec3::down()},
        {Vec3::forward(), Vec3::right(), Vec3::up()}, {Vec3::forward(), Vec3::up(), Vec3::left()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("axis " + to_string(c.axis) + " in " + to_string(c.in));
        expect_near(Quat::angle_axis(90, c.axis) * c.in, c.out);
        expect_near(Quat::angle_axis(90, c.axis * 3.0f) * c.in, c.out);  // axis length does not matter
        expect_near(Quat::angle_axis(-90, c.axis) * c.out, c.in);
    }
}

TEST(Rotation, ProductAppliesRightOperandFirst) {
    const Quat yaw = Quat::angle_axis(90, Vec3::up());
    const Quat pitch = Quat::angle_axis(90, Vec3::right());
    expect_near((yaw * pitch) * Vec3::up(), Vec3::right());  // up -> forward -> right
    expect_near((pitch * yaw) * Vec3::up(), Vec3::forward());
    const Quat q = Quat::euler(10, 20, 30);
    EXPECT_EQ(q.inverse() * q, Quat::identity());
    expect_near(q.inverse() * (q * Vec3(1, 2, 3)), Vec3(1, 2, 3));
}

// Angles turn about z first, then x, then y. Expected results worked through one turn at a time.
TEST(Euler, AppliesZThenXThenY) {
    struct Case {
        Vec3 angles, in, out;
    } cases[] = {
        {{90, 0, 0}, Vec3::forward(), Vec3::down()},
        {{0, 90, 0}, Vec3::forward(), Vec3::right()},
        {{0, 0, 90}, Vec3::right(), Vec3::up()},
        // x: forward -> down; y leaves down alone. (y first would give right.)
        {{90, 90, 0}, Vec3::forward(), Vec3::down()},
        // x: up -> forward; y: forward -> right. (y first then x would give forward.)
        {{90, 90, 0}, Vec3::up(), Vec3::right()},
        // z: right -> up; x: up -> forward. (x first would give up.)
        {{90, 0, 90}, Vec3::right(), Vec3::forward()},
        // z: right -> up; y leaves up alone. (y first would give back.)
        {{0, 90, 90}, Vec3::right(), Vec3::up()},
        // z: up -> left; x leaves left alone; y: left -> forward.
        {{90, 90, 90}, Vec3::up(), Vec3::forward()},
        // z: right -> up; x: up -> forward; y: forward -> right.
        {{90, 90, 90}, Vec3::right(), Vec3::right()},
        // z: forward unchanged; x by -90: forward -> up; y: up unchanged.
        {{-90, 45, 30}, Vec3::forward(), Vec3::up()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("euler " + to_string(c.angles) + " applied to " + to_string(c.in));
        expect_near(Quat::euler(c.angles) * c.in, c.out);
    }
}

// Axes turned by exactly zero skip their sines and cosines; the result is the same, bit for bit, as
// the product of the three turns (signed zeros included).
TEST(Euler, IsTheProductOfItsThreeTurnsBitForBit) {
    const Vec3 cases[] = {{25, 0, 0},    {0, -8, 0},     {0, 0, -4},  {0, 0, 0},
                          {-0.0f, 0, 0}, {0, -0.0f, 30}, {-22, 0, -3}};
    for (Vec3 a : cases) {
        SCOPED_TRACE("euler " + to_string(a));
        const Quat full = Quat::angle_axis(a.y, Vec3::up()) * Quat::angle_axis(a.x, Vec3::right()) *
                          Quat::angle_axis(a.z, Vec3::forward());
        const Quat q = Quat::euler(a);
        EXPECT_EQ(std::memcmp(&q, &full, sizeof q), 0) << q.x << " " << q.y << " " << q.z << " " << q.w;
    }
}

TEST(Euler, AnglesReadBackInZeroTo360) {
    struct Case {
        Vec3 in, expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           {{10, 20, 30}, {10, 20, 30}}, {{-10, -20, -30}, {350, 340, 330}},
        {{45, 270, 180}, {45, 270, 180}}, {{0, 90, 0}, {0, 90, 0}},     {{80, 200, 300}, {80, 200, 300}},
        {{370, 0, 0}, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.in));
        expect_near(Quat::euler(c.in).euler_angles(), c.expected, 1e-2f);
    }
}

// Every rotation must survive the round trip, including ones whose x lies beyond +-90, which
// read back as a different but equivalent triple, and gimbal-locked ones.
TEST(Euler, RoundTripReproducesRotation) {
    const Vec3 cases[] = {{10, 20, 30},     {120, 45, 10},  {180, 0, 0},    {200, 300, 100},
                          {90, 30, 20},     {-90, 30, 20},  {270, 10, 0},   {89.99f, 10, 40},
                          {89.95f, 10, 40}, {-89.9f, 5, 5}, {0, 0, 359.9f}, {33, 250, 170}};
    for (const Vec3& in : cases) {
        SCOPED_TRACE(to_string(in));
        const Quat q = Quat::euler(in);
        const Vec3 e = q.euler_angles();
        EXPECT_EQ(Quat::euler(e), q) << "read back " << to_string(e);
        for (float a : {e.x, e.y, e.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
        // A tighter check than the equality tolerance: the rotations act the same on vectors.
        expect_near(Quat::euler(e) * Vec3(0.3f, -0.5f, 0.8f), q * Vec3(0.3f, -0.5f, 0.8f), 1e-4f);
    }
    // Gimbal lock: only y - z is defined at x = 90, reported with z = 0.
    expect_near(Quat::euler(90, 30, 20).euler_angles(), {90, 10, 0}, 1e-2f);
    expect_near(Quat::euler(-90, 30, 20).euler_angles(), {270, 50, 0}, 1e-2f);
}

TEST(LookRotation, TurnsForwardOntoDirection) {
    const Quat q = Quat::look_rotation(Vec3::right());
    expect_near(q * Vec3::forward(), Vec3::right());
    expect_near(q * Vec3::up(), Vec3::up());
    expect_near(q.euler_angles(), {0, 90, 0}, 1e-2f);

    EXPECT_EQ(Quat::look_rotation(Vec3::back()), Quat::angle_axis(180, Vec3::up()));
    expect_near(Quat::look_rotation({3, 0, 3}).euler_angles(), {0, 45, 0}, 1e-2f);
    EXPECT_EQ(Quat::look_rotation(Vec3::zero()), Quat::identity());
}

TEST(LookRotation, UpIsProjectedOntoPlaneOfForward) {
    // Up leaning towards forward still yields an upright y axis.
    const Quat lean = Quat::look_rotation(Vec3::forward(), {0, 1, 1});
    expect_near(lean * Vec3::up(), Vec3::up());
    // Up along +x rolls the frame: y axis becomes right, x axis becomes down.
    const Quat roll = Quat::look_rotation(Vec3::forward(), Vec3::right());
    expect_near(roll * Vec3::forward(), Vec3::forward());
    expect_near(roll * Vec3::up(), Vec3::right());
    expect_near(roll * Vec3::right(), Vec3::down());
    // Arbitrary direction and up: forward exact, y axis perpendicular with positive up component.
    const Vec3 dir = Vec3(1, -2, 0.5f).normalized();
    const Quat q = Quat::look_rotation(dir, {0.2f, 1, 0.1f});
    expect_near(q * Vec3::forward(), dir);
    EXPECT_NEAR(dot(q * Vec3::up(), dir), 0.0f, 1e-5f);
    EXPECT_GT(dot(q * Vec3::up(), Vec3(0.2f, 1, 0.1f)), 0.0f);
}

// Looking along `up` has no unique answer; the pitch-only turn from forward is used.
TEST(LookRotation, ParallelToUpFallsBackWithoutNaN) {
    struct Case {
        Vec3 dir, up, expected_y_axis;
    } cases[] = {
        {Vec3::up(), Vec3::up(), Vec3::back()},
        {Vec3::down(), Vec3::up(), Vec3::forward()},
        {{0, 5, 0}, {0, -2, 0}, Vec3::back()},
        {Vec3::up(), Vec3::zero(), Vec3::back()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.dir) + " up " + to_string(c.up));
        const Quat q = Quat::look_rotation(c.dir, c.up);
        ASSERT_TRUE(hl::is_finite(q));
        expect_near(q * Vec3::forward(), c.dir.normalized());
        expect_near(q * Vec3::up(), c.expected_y_axis);
    }
}

TEST(Slerp, HalfwayAndClamped) {
    const Quat a = Quat::identity();
    const Quat b = Quat::angle_axis(90, Vec3::up());
    const Quat half = slerp(a, b, 0.5f);
    // 45 degrees about y: (0, sin 22.5, 0, cos 22.5).
    EXPECT_NEAR(half.x, 0.0f, 1e-6f);
    EXPECT_NEAR(half.y, 0.3826834f, 1e-6f);
    EXPECT_NEAR(half.z, 0.0f, 1e-6f);
    EXPECT_NEAR(half.w, 0.9238795f, 1e-6f);
    EXPECT_NEAR(angle_between(a, slerp(a, b, 0.25f)), 22.5f, 1e-3f);
    EXPECT_EQ(slerp(a, b, -1.0f), a);
    EXPECT_EQ(slerp(a, b, 2.0f), b);
}

TEST(Slerp, TakesShortestPath) {
    const Quat a = Quat::identity();
    const Quat b = Quat::angle_axis(90, Vec3::up());
    const Quat neg_b(-b.x, -b.y, -b.z, -b.w);
    expect_near(slerp(a, neg_b, 0.5f) * Vec3::forward(), Quat::angle_axis(45, Vec3::up()) * Vec3::forward());
    // 270 about y is 90 the other way round; halfway is -45.
    expect_near(slerp(a, Quat::angle_axis(270, Vec3::up()), 0.5f) * Vec3::forward(),
                Quat::angle_axis(-45, Vec3::up()) * Vec3::forward());
}

TEST(Slerp, NearlyEqualRotationsStayFiniteAndBetween) {
    const Quat a = Quat::angle_axis(30, Vec3::up());
    const Quat b = Quat::angle_axis(30.01f, Vec3::up());
    const Quat m = slerp(a, b, 0.5f);
    ASSERT_TRUE(hl::is_finite(m));
    EXPECT_NEAR(angle_between(Quat::identity(), m), 30.005f, 2e-3f);
    EXPECT_TRUE(hl::is_finite(slerp(a, a, 0.3f)));
}

TEST(RotateTowards, StepsWithoutOvershoot) {
    const Quat a = Quat::identity();
    const Quat b = Quat::angle_axis(90, Vec3::up());
    EXPECT_NEAR(angle_between(a, rotate_towards(a, b, 30)), 30.0f, 1e-3f);
    EXPECT_NEAR(angle_between(rotate_towards(a, b, 30), b), 60.0f, 1e-3f);
    EXPECT_EQ(rotate_towards(a, b, 120), b);
    EXPECT_EQ(rotate_towards(a, b, -10), a);
    EXPECT_EQ(rotate_towards(b, b, 5), b);
}

TEST(FromTo, ShortestArc) {
    EXPECT_EQ(Quat::from_to(Vec3::forward(), Vec3::right()), Quat::angle_axis(90, Vec3::up()));
    EXPECT_EQ(Quat::from_to({0, 0, 4}, {0, 2, 2}), Quat::angle_axis(-45, Vec3::right()));
    EXPECT_EQ(Quat::from_to(Vec3::up(), Vec3::up()), Quat::identity());
    EXPECT_EQ(Quat::from_to(Vec3::zero(), Vec3::up()), Quat::identity());
    EXPECT_EQ(Quat::from_to(Vec3::up(), Vec3::zero()), Quat::identity());
}

TEST(FromTo, OppositeVectorsTurnHalfWayRound) {
    const Vec3 dirs[] = {Vec3::forward(), Vec3::right(), Vec3::up(),
                         Vec3::down(),    {1, 2, 3},     {-0.3f, 0, 0.7f}};
    for (const Vec3& d : dirs) {
        SCOPED_TRACE(to_string(d));
        const Quat q = Quat::from_to(d, -d);
        ASSERT_TRUE(hl::is_finite(q));
        expect_near(q * d.normalized(), -d.normalized());
        EXPECT_NEAR(angle_between(Quat::identity(), q), 180.0f, 1e-3f);
    }
    // Horizontal directions flip by turning about the vertical.
    EXPECT_EQ(Quat::from_to(Vec3::forward(), Vec3::back()), Quat::angle_axis(180, Vec3::up()));
}

TEST(Vec3Equality, ThresholdOnSquaredDistance) {
    const Vec3 p(1, 2, 3);
    EXPECT_EQ(p, p + Vec3(1e-6f, 0, 0));
    EXPECT_EQ(p, p + Vec3(0, -5e-6f, 5e-6f));  // squared distance 5e-11
    EXPECT_NE(p, p + Vec3(1e-4f, 0, 0));
    EXPECT_NE(p, p + Vec3(0, 0, -1e-4f));
    EXPECT_EQ(Vec2(1, 2), Vec2(1, 2 + 1e-6f));
    EXPECT_NE(Vec2(1, 2), Vec2(1, 2 + 1e-4f));
}

TEST(QuatEquality, SignAndTolerance) {
    const Quat q = Quat::euler(10, 20, 30);
    EXPECT_EQ(q, Quat(-q.x, -q.y, -q.z, -q.w));
    EXPECT_EQ(Quat::angle_axis(0.05f, Vec3::up()), Quat::identity());  // dot = cos 0.025 deg
    EXPECT_NE(Quat::angle_axis(1.0f, Vec3::up()), Quat::identity());
    EXPECT_NE(Quat::angle_axis(180, Vec3::up()), Quat::identity());
}

TEST(ColorEquality, PerChannelTolerance) {
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f), Color(0.5f, 0.500005f, 0.5f));
    EXPECT_NE(Color(0.5f, 0.5f, 0.5f), Color(0.5f, 0.5f, 0.5f, 0.9999f));
    EXPECT_EQ(lerp(Color::black(), Color::white(), 0.25f), Color(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(lerp(Color::clear(), Color::red(), 3.0f), Color::red());
}

TEST(MoveTowards, NeverOvershoots) {
    struct Case {
        Vec3 a, b;
        float step;
        Vec3 expected;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},
        {{1, 1, 0}, {4, 5, 0}, 2.5f, {2.5f, 3, 0}},  // distance 5, half way
        {{0, 0, 0}, {10, 0, 0}, 10, {10, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, 1e6f, {10, 0, 0}},
        {{2, 2, 2}, {2, 2, 2}, 1, {2, 2, 2}},
        {{0, 0, 0}, {10, 0, 0}, -1, {0, 0, 0}},  // negative step does not move away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.a) + " -> " + to_string(c.b));
        const Vec3 r = move_towards(c.a, c.b, c.step);
        ASSERT_TRUE(hl::is_finite(r));
        expect_near(r, c.expected, 1e-5f);
    }
    // Overshoot-free when the step exactly lands: repeated steps end exactly on the target.
    Vec3 p(0, 0, 0);
    for (int i = 0; i < 10; ++i) p = move_towards(p, {0.3f, 0, 0.4f}, 0.2f);
    EXPECT_EQ(p.x, 0.3f);
    EXPECT_EQ(p.z, 0.4f);

    EXPECT_FLOAT_EQ(move_towards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(move_towards(10, 0, 3), 7);
    EXPECT_FLOAT_EQ(move_towards(9, 10, 3), 10);
    EXPECT_FLOAT_EQ(move_towards(0, 10, -3), 0);
}

TEST(AngleBetween, Vectors) {
    struct Case {
        Vec3 a, b;
        float deg;
    } cases[] = {
        {Vec3::right(), Vec3::up(), 90},         {Vec3::right(), Vec3::left(), 180},
        {Vec3::right(), {5, 0, 0}, 0},           {Vec3::right(), {1, 1, 0}, 45},
        {{1, 0, 0}, {1, 0.001f, 0}, 0.0572958f},  // atan(0.001): too small for an acos of the dot
        {Vec3::zero(), Vec3::up(), 0},           {Vec3::up(), Vec3::zero(), 0},
        {Vec3::zero(), Vec3::zero(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.a) + " and " + to_string(c.b));
        EXPECT_NEAR(angle_between(c.a, c.b), c.deg, 1e-4f);
    }
}

TEST(AngleBetween, Rotations) {
    const Quat q = Quat::angle_axis(90, Vec3::up());
    EXPECT_NEAR(angle_between(Quat::identity(), q), 90.0f, 1e-3f);
    EXPECT_NEAR(angle_between(q, Quat(-q.x, -q.y, -q.z, -q.w)), 0.0f, 1e-3f);
    EXPECT_NEAR(angle_between(Quat::identity(), Quat::angle_axis(270, Vec3::up())), 90.0f, 1e-3f);
    EXPECT_NEAR(angle_between(Quat::identity(), Quat::angle_axis(0.01f, Vec3::right())), 0.01f, 1e-4f);
}

TEST(VectorHelpers, NormalizeClampLerp) {
    expect_near(Vec3(3, 0, 4).normalized(), {0.6f, 0, 0.8f}, 1e-6f);
    EXPECT_EQ(Vec3(1e-6f, 0, 0).normalized(), Vec3::zero());
    expect_near(clamp_length({3, 4, 0}, 2.5f), {1.5f, 2, 0}, 1e-6f);
    expect_near(clamp_length({3, 4, 0}, 10), {3, 4, 0}, 0);
    expect_near(lerp(Vec3(0, 0, 0), Vec3(2, 4, 6), 0.5f), {1, 2, 3}, 1e-6f);
    expect_near(lerp(Vec3(0, 0, 0), Vec3(2, 4, 6), 7), {2, 4, 6}, 0);
    EXPECT_EQ(lerp(1.0f, 3.0f, -2.0f), 1.0f);
    EXPECT_EQ(lerp(0.1f, 0.7f, 1.0f), 0.7f);
    expect_near(cross(Vec3::up(), Vec3::forward()), Vec3::right(), 0);
    EXPECT_FLOAT_EQ(clamp(5, 0, 2), 2);
    EXPECT_FLOAT_EQ(clamp01(-0.5f), 0);
}

TEST(ZeroInputs, NeverProduceNaN) {
    const Quat zq(0, 0, 0, 0);
    EXPECT_TRUE(hl::is_finite(Vec3::zero().normalized()));
    EXPECT_TRUE(hl::is_finite(clamp_length(Vec3::zero(), 1)));
    EXPECT_TRUE(hl::is_finite(clamp_length({1, 2, 3}, 0)));
    EXPECT_TRUE(hl::is_finite(move_towards(Vec3::zero(), Vec3::zero(), 0)));
    EXPECT_TRUE(hl::is_finite(lerp(Vec3::zero(), Vec3::zero(), 0.5f)));
    EXPECT_EQ(Quat::angle_axis(45, Vec3::zero()), Quat::identity());
    EXPECT_EQ(zq.normalized(), Quat::identity());
    EXPECT_TRUE(hl::is_finite(zq.inverse()));
    EXPECT_TRUE(hl::is_finite(zq.euler_angles()));
    EXPECT_TRUE(hl::is_finite(slerp(zq, zq, 0.5f)));
    EXPECT_TRUE(hl::is_finite(rotate_towards(zq, Quat::identity(), 10)));
    EXPECT_TRUE(std::isfinite(angle_between(zq, zq)));
    EXPECT_TRUE(hl::is_finite(Quat::look_rotation(Vec3::zero(), Vec3::zero())));
    EXPECT_TRUE(hl::is_finite(Quat::from_to(Vec3::zero(), Vec3::zero())));
}

TEST(ToString, TrimsToFourDecimals) {
    EXPECT_EQ(to_string(Vec3(1, 0.5f, -2)), "(1, 0.5, -2)");
    EXPECT_EQ(to_string(Vec3(0.123456f, -0.00001f, 1234.5f)), "(0.1235, 0, 1234.5)");
    EXPECT_EQ(to_string(Quat::identity()), "(0, 0, 0, 1)");
    EXPECT_EQ(to_string(Quat::angle_axis(90, Vec3::up())), "(0, 0.7071, 0, 0.7071)");
    EXPECT_EQ(to_string(Color::yellow()), "(1, 0.9216, 0.0157, 1)");
}

}  // namespace
}  // namespace hl
