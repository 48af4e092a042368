// Cameras without a window: the main-camera rule, pixel sizes, and points and rays between screen,
// viewport and world.
#include "engine_api/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "tests/support/test_engine.h"

namespace {

using hl::Camera;
using hl::Vec3;

// Compares axis by axis, so the tolerance bounds each component and not the distance between the
// points. The label and both vectors are printed on failure, since the callers run through tables.
void expect_near(Vec3 a, Vec3 b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what << ": " << hl::to_string(a) << " vs " << hl::to_string(b);
    EXPECT_NEAR(a.y, b.y, tol) << what << ": " << hl::to_string(a) << " vs " << hl::to_string(b);
    EXPECT_NEAR(a.z, b.z, tol) << what << ": " << hl::to_string(a) << " vs " << hl::to_string(b);
}

// Each row builds its cameras in the listed order, which becomes the scene order, and names the
// object whose camera must win. Apart from the last row, there is a second camera that qualifies,
// so a wrong rule shows up as the wrong name.
TEST(CameraMain, IsTheFirstEnabledCameraInSceneOrderOnAMainCameraObject) {
    struct CameraSetup {
        const char* name;
        const char* tag;
        bool object_active;
        bool enabled;
        float depth;
    };
    struct Case {
        const char* what;
        std::vector<CameraSetup> cameras;
        const char* expected;  // "" for none
    };
    const Case cases[] = {
        {"untagged ones do not count",
         {{"A", "Untagged", true, true, 0}, {"B", "MainCamera", true, true, 0}},
         "B"},
        {"disabled ones do not count",
         {{"A", "MainCamera", true, false, 0}, {"B", "MainCamera", true, true, 0}},
         "B"},
        {"ones on inactive objects do not count",
         {{"A", "MainCamera", false, true, 0}, {"B", "MainCamera", true, true, 0}},
         "B"},
        {"scene order, not depth",
         {{"A", "MainCamera", true, true, 5}, {"B", "MainCamera", true, true, -5}},
         "A"},
        {"none tagged", {{"A", "Untagged", true, true, 0}}, ""},
    };
    for (const Case& c : cases) {
        // A new engine for each row keeps cameras of the previous row out of the answer.
        hl::test::TestEngine t;
        t.core->load_scene_with("Cameras", [&](hl::Scene& s) {
            for (const CameraSetup& setup : c.cameras) {
                auto* o = s.create_object(setup.name);
                o->set_tag(setup.tag);
                auto* cam = o->add_component<Camera>();
                cam->depth = setup.depth;
                cam->set_enabled(setup.enabled);
                // Switched off last, after the camera has been added and set up, so the row tests
                // an existing camera on an object that becomes inactive.
                o->set_active(setup.object_active);
            }
        });
        Camera* main = Camera::main();
        // main() is null when no camera qualifies; the empty name stands for that and avoids
        // reading through the null pointer.
        EXPECT_EQ(main ? main->object().name() : "", c.expected) << c.what;
    }
}

// No frame runs between the change and the questions, so both answers must come from the current
// state and not from something refreshed once a frame.
TEST(CameraMain, FollowsCamerasSwitchedByGameCodeAtOnce) {
    hl::test::TestEngine t;
    Camera *first = nullptr, *second = nullptr;
    t.core->load_scene_with("Cameras", [&](hl::Scene& s) {
        auto* a = s.create_object("First");
        a->set_tag("MainCamera");
        first = a->add_component<Camera>();
        auto* b = s.create_object("Second");
        b->set_tag("MainCamera");
        second = b->add_component<Camera>();
        // A lower depth puts the second camera first in drawing order while the first stays the
        // main one, which shows that the two orders are independent.
        second->depth = -1;
    });
    EXPECT_EQ(Camera::main(), first);
    EXPECT_EQ(Camera::drawing_order(), (std::vector<Camera*>{second, first}));  // ascending depth
    first->set_enabled(false);
    EXPECT_EQ(Camera::main(), second);
    EXPECT_EQ(Camera::drawing_order(), (std::vector<Camera*>{second}));
}

// Gives each test one tagged camera with default lens, position and rectangle. The scene inside t_
// owns it, so cam_ stays valid as long as the test loads no other scene.
class CameraMath : public ::testing::Test {
protected:
    void SetUp() override {
        t_.core->load_scene_with("Math", [&](hl::Scene& s) {
            auto* o = s.create_object("Camera");
            o->set_tag("MainCamera");
            cam_ = o->add_component<Camera>();
        });
    }
    hl::test::TestEngine t_;
    Camera* cam_ = nullptr;
};

TEST_F(CameraMath, PixelSizeFollowsTheScreenAndTheRectangle) {
    EXPECT_EQ(Camera::screen_width(), 1920);  // headless
    EXPECT_EQ(Camera::screen_height(), 1080);
    EXPECT_EQ(cam_->pixel_width(), 1920);
    EXPECT_EQ(cam_->pixel_height(), 1080);
    // The rectangle is given in fractions of the screen as x, y, width and height: half of 1920 is
    // 960.
    cam_->rect = {0.5f, 0, 0.5f, 1};
    EXPECT_EQ(cam_->pixel_width(), 960);
    EXPECT_EQ(cam_->pixel_height(), 1080);
    // Horizontally 0.75 + 0.5 runs past 1, leaving 0.25 of 1920, which is 480; vertically 0.5 +
    // 0.8 leaves 0.5 of 1080, which is 540.
    cam_->rect = {0.75f, 0.5f, 0.5f, 0.8f};  // clipped at the screen's edges
    EXPECT_EQ(cam_->pixel_width(), 480);
    EXPECT_EQ(cam_->pixel_height(), 540);

    hl::ScreenSize window{800, 600};
    // The engine gets a pointer to a local variable, so the last line of the test has to withdraw
    // it before the variable goes out of scope.
    t_.core->provide<hl::ScreenSize>(&window);
    cam_->rect = {0, 0, 1, 1};
    EXPECT_EQ(cam_->pixel_width(), 800);
    EXPECT_EQ(cam_->pixel_height(), 600);
    EXPECT_FLOAT_EQ(cam_->aspect(), 800.0f / 600);
    t_.core->provide<hl::ScreenSize>(nullptr);
}

TEST_F(CameraMath, WorldPointsLandWhereTheLensPutsThem) {
    // At the origin looking along +z, 60 degrees of vertical field of view, 1920 x 1080.
    const float edge = 10 * std::tan(30 * hl::kDegToRad);  // half the view's height 10 m ahead
    struct Case {
        Vec3 world, screen;
    };
    // The third screen component is the depth in metres and not a pixel value; it passes unchanged
    // into the viewport point.
    const Case cases[] = {
        {{0, 0, 10}, {960, 540, 10}},
        {{0, edge, 10}, {960, 1080, 10}},  // up is up: the origin is bottom-left
        {{0, -edge, 10}, {960, 0, 10}},
        {{edge * 16 / 9, 0, 10}, {1920, 540, 10}},  // x is right
        {{0, 0, -4}, {960, 540, -4}},               // behind: negative depth
    };
    for (const Case& c : cases) {
        expect_near(cam_->world_to_screen_point(c.world), c.screen, 0.05f, hl::to_string(c.world));
        expect_near(cam_->world_to_viewport_point(c.world),
                    {c.screen.x / 1920, c.screen.y / 1080, c.screen.z}, 1e-4f, hl::to_string(c.world));
    }
}

// Uses a moved and turned camera with a partial rectangle, so that a conversion that ignores
// position, rotation or the rectangle's offset cannot pass. The rectangle covers x from 480 to
// 1440 and y from 108 to 756, and the sample points lie inside it, the last one a pixel from the
// corner.
TEST_F(CameraMath, ScreenPointsRaysAndWorldPointsRoundTrip) {
    hl::GameObject& o = cam_->object();
    o.set_position({3, 12, -20});
    o.set_rotation(hl::Quat::euler(25, -40, 0));
    cam_->rect = {0.25f, 0.1f, 0.5f, 0.6f};
    cam_->fieldOfView = 45;
    cam_->nearClip = 0.5f;
    for (Vec3 s : {Vec3{960, 540, 7}, Vec3{500, 150, 30}, Vec3{1400, 700, 2}, Vec3{481, 109, 100}}) {
        std::string what = hl::to_string(s);
        Vec3 world = cam_->screen_to_world_point(s);
        // The allowance grows with depth, because rounding errors in the world position do: 0.01
        // pixels up to 10 m, 0.1 pixels at 100 m.
        expect_near(cam_->world_to_screen_point(world), s, 0.01f * std::max(1.0f, s.z / 10), what);
        // Depth is measured along the camera's forward axis.
        EXPECT_NEAR(hl::dot(world - o.position(), o.forward()), s.z, 1e-3f * s.z) << what;

        hl::Ray ray = cam_->screen_point_to_ray(s);
        EXPECT_NEAR(ray.direction.length(), 1, 1e-5f) << what;
        EXPECT_NEAR(hl::dot(ray.origin - o.position(), o.forward()), 0.5f, 1e-4f)
            << what;  // on the near plane
        // A point further along the ray must fall on the same pixel. Only x and y are compared, as
        // its depth depends on the distance along the ray and not on s.z.
        Vec3 far_along = cam_->world_to_screen_point(ray.point(40));
        EXPECT_NEAR(far_along.x, s.x, 0.05f) << what;
        EXPECT_NEAR(far_along.y, s.y, 0.05f) << what;

        Vec3 v = cam_->screen_to_viewport_point(s);
        expect_near(cam_->viewport_to_screen_point(v), s, 1e-3f, what);
        // The viewport route must reach the same world point as the screen route, so the two
        // cannot differ in how they treat the rectangle.
        expect_near(cam_->viewport_to_world_point(v), world, 1e-3f * std::max(1.0f, s.z), what);
    }
    // The rectangle's centre looks straight ahead; its corners are viewport (0,0) and (1,1).
    hl::Ray centre = cam_->screen_point_to_ray({960, 0.1f * 1080 + 0.3f * 1080, 0});
    expect_near(centre.direction, o.forward(), 1e-4f, "centre ray");
    expect_near(cam_->viewport_to_screen_point({0, 0, 0}), {480, 108, 0}, 1e-3f, "corner");
    expect_near(cam_->viewport_to_screen_point({1, 1, 0}), {1440, 756, 0}, 1e-3f, "corner");
}

// Sends one world point through the matrices by hand and compares it with world_to_viewport_point,
// so drawing with the matrices and picking with the point functions stay in agreement.
TEST_F(CameraMath, MatricesAgreeWithThePointConversions) {
    cam_->object().set_position({-2, 5, 1});
    cam_->object().set_rotation(hl::Quat::euler(10, 70, 5));
    float view[16], proj[16], vp[16];
    cam_->view_matrix(view);
    cam_->projection_matrix(proj);
    cam_->view_projection_matrix(vp);
    Vec3 world{4, 3, 6};
    // Matrices are stored column by column: element (row r, column c) is m[4 * c + r], and points
    // are column vectors.
    auto mul = [](const float* m, const float in[4], float out[4]) {
        for (int r = 0; r < 4; ++r)
            out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
    };
    // The fourth component of 1 makes the translation column count.
    float p[4] = {world.x, world.y, world.z, 1}, eye[4], clip[4], clip2[4];
    mul(view, p, eye);
    mul(proj, eye, clip);
    mul(vp, p, clip2);
    Vec3 expected = cam_->world_to_viewport_point(world);
    EXPECT_NEAR(-eye[2], expected.z, 1e-4f);  // eye space looks down -z
    // Dividing by w gives -1 to 1 across the view; halving and adding 0.5 maps that to the
    // viewport's 0 to 1.
    EXPECT_NEAR((clip[0] / clip[3]) * 0.5f + 0.5f, expected.x, 1e-5f);
    EXPECT_NEAR((clip[1] / clip[3]) * 0.5f + 0.5f, expected.y, 1e-5f);
    // The combined matrix must be projection times view, in that order: the view applies to the
    // point first.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(clip[i], clip2[i], 1e-4f);
}

}  // namespace
