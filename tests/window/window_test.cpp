// The window front end under a real (or virtual) X display: opening, drawing the showcase, screenshots,
// cameras switched by game code, and the message when there is no display.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/core.h"
#include "engine/platform/file_prefs.h"
#include "engine/platform/host_bridge.h"
#include "engine/render/demo/camera_switch.h"
#include "engine/render/demo/circle_walker.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/scene_loader.h"
#include "engine/window/server_window.h"
#include "engine/window/window_frontend.h"
#include "engine/window/window_scenario_host.h"
#include "engine_api/camera.h"
#include "engine_api/particles.h"
#include "engine_api/renderer.h"
#include "tests/support/temp_dir.h"
#include "tests/window/display_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top-down rows, as the PNG stores them
    // The pixel at a screen point (bottom-left origin), 0..1 per channel.
    hl::Color at(hl::Vec3 screen) const {
        int x = static_cast<int>(screen.x), y = height - 1 - static_cast<int>(screen.y);
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i] / 255.0f, rgb[i + 1] / 255.0f, rgb[i + 2] / 255.0f};
    }
    bool inside(hl::Vec3 s, int margin = 2) const {
        return s.z > 0 && s.x >= margin && s.y >= margin && s.x < width - margin && s.y < height - margin;
    }
};

Picture read_png(const std::string& path) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) return p;
    p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
    return p;
}

// A key press as the window system delivers it, for the window's next event pump.
void push_key_down(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

bool magenta(hl::Color c) {
    return c.r > c.g + 0.15f && c.b > c.g + 0.15f;
}
bool greenish(hl::Color c) {
    return c.g > c.r + 0.03f && c.g > c.b + 0.05f;
}

// A mesh of `shape` in `s`, placed, scaled and coloured.
void add_mesh(hl::Scene& s, const char* name, hl::MeshRenderer::Shape shape, hl::Vec3 at, hl::Vec3 scale,
              hl::Color color) {
    hl::GameObject* o = s.create_object(name);
    o->set_position(at);
    o->set_local_scale(scale);
    auto* r = o->add_component<hl::MeshRenderer>();
    r->shape = shape;
    r->color = color;
}

// A camera named "Camera" at `at` looking at `target`, and a sun shining along `sun_dir`.
void add_camera_and_sun(hl::Scene& s, hl::Vec3 at, hl::Vec3 target, hl::Vec3 sun_dir) {
    hl::GameObject* sun = s.create_object("Sun");
    sun->set_rotation(hl::Quat::look_rotation(sun_dir));
    sun->add_component<hl::Light>();
    hl::GameObject* eye = s.create_object("Camera");
    eye->set_position(at);
    eye->look_at(target);
    eye->add_component<hl::Camera>();
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = hl::test::ensure_display();
        if (!why.empty()) GTEST_SKIP() << why;
        core_ = std::make_unique<hl::Core>(std::make_unique<hl::MemoryPrefs>(),
                                           std::make_unique<hl::HostEvents>());
        core_->set_headless(false);
        core_->add_registered_subsystems();
        core_->set_scene_source(hl::SceneFiles(HOLDLINE_CONTENT_DIR).source());
        window_ = std::make_unique<hl::WindowFrontend>();
        hl::WindowOptions options;
        options.windowed = true;
        options.width = 960;
        options.height = 540;
        options.vsync = false;
        options.content_dir = HOLDLINE_CONTENT_DIR;
        std::string error = window_->open(options);
        ASSERT_EQ(error, "");
        window_->attach(*core_);
    }
    void TearDown() override {
        window_.reset();
        core_.reset();
    }

    // Runs frames, showing all but the last, whose picture stays in the back buffer for a screenshot.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(window_->pump_events(*core_));
            ASSERT_EQ(core_->run_frame(1.0f / 60), "");
            if (i + 1 < n) window_->present();
        }
    }

    Picture shot(const std::string& name) {
        std::string path = (pictures_ / name).string();
        EXPECT_TRUE(window_->screenshot(path));
        return read_png(path);
    }

    // Paints every person magenta (nothing else in the showcase is), so that a person's pixel is
    // recognisable whoever stands in front of whom.
    std::vector<hl::GameObject*> paint_crowd() {
        std::vector<hl::GameObject*> people;
        for (hl::CircleWalker* w : core_->scene().find_components<hl::CircleWalker>()) {
            people.push_back(&w->object());
            for (hl::MeshRenderer* r : w->object().get_components_in_children<hl::MeshRenderer>())
                r->color = hl::Color::magenta();
        }
        return people;
    }

    // Fraction of the people in view whose body centre shows magenta (the rest stand behind the monument).
    double crowd_seen(const Picture& pic, const std::vector<hl::GameObject*>& people, int& in_view) {
        hl::Camera* cam = hl::Camera::main();
        in_view = 0;
        int seen = 0;
        for (hl::GameObject* p : people) {
            hl::Vec3 s = cam->world_to_screen_point(p->find_child("Body")->position());
            if (!pic.inside(s)) continue;
            ++in_view;
            seen += magenta(pic.at(s)) ? 1 : 0;
        }
        return in_view ? static_cast<double>(seen) / in_view : 0;
    }

    std::unique_ptr<hl::Core> core_;
    std::unique_ptr<hl::WindowFrontend> window_;
    hl::test::TempDir pictures_{"holdline_window"};  // what shot() saves
};

TEST_F(WindowTest, ShowcaseShowsCrowdGroundAndSkyWhereTheCameraPutsThem) {
    ASSERT_EQ(core_->load_scene("showcase"), "");
    auto people = paint_crowd();
    ASSERT_EQ(people.size(), 1000u);
    frames(3);
    Picture pic = shot("holdline_showcase.png");
    ASSERT_EQ(pic.width, window_->drawable_width());
    ASSERT_EQ(pic.height, window_->drawable_height());

    // Not blank: many different colours.
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3 * 7)
        colours.insert(pic.rgb[i] << 16 | pic.rgb[i + 1] << 8 | pic.rgb[i + 2]);
    EXPECT_GT(colours.size(), 200u);

    int in_view = 0;
    double seen = crowd_seen(pic, people, in_view);
    EXPECT_GT(in_view, 300);
    EXPECT_GT(seen, 0.9) << in_view << " people in view";

    hl::Camera* cam = hl::Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->object().name(), "Main Camera");
    for (hl::Vec3 ground : {hl::Vec3{0, 0, -24.5f}, hl::Vec3{-5, 0, -24.5f}, hl::Vec3{-30, 0, 0}}) {
        hl::Vec3 s = cam->world_to_screen_point(ground);
        ASSERT_TRUE(pic.inside(s)) << hl::to_string(ground);
        hl::Color c = pic.at(s);
        EXPECT_TRUE(greenish(c)) << hl::to_string(ground) << " shows " << hl::to_string(c);
    }
    // A little above the horizon (the top edge of this view): sky blue.
    hl::Vec3 sky = cam->world_to_screen_point(cam->object().position() + hl::Vec3{0, 6, 100});
    ASSERT_TRUE(pic.inside(sky));
    hl::Color c = pic.at(sky);
    EXPECT_GT(c.b, c.r + 0.1f) << hl::to_string(c);

    // The crowd of a thousand costs a handful of draw calls.
    const auto& stats = core_->service<hl::render::GlRenderer>()->last_frame();
    EXPECT_EQ(stats.cameras, 1);
    EXPECT_GE(stats.instances, 2000);
    EXPECT_LE(stats.draw_calls, 50);
}

// Two cameras side by side look at a red wall with one green particle in front of it and one behind it:
// each camera shows the front one in its own half and the wall hides the other.
TEST_F(WindowTest, ParticlesDrawInEveryCamerasPassBehindWhatIsInFrontOfThem) {
    hl::Vec3 front{-1.5f, 0, 6}, behind{1.5f, 0, 14};
    core_->load_scene_with("Particles", [&](hl::Scene& s) {
        s.create_object("Look")->add_component<hl::RenderSettings>()->fog = false;
        hl::GameObject* wall = s.create_object("Wall");
        wall->set_position({0, 0, 10});
        wall->set_local_scale({30, 20, 0.5f});
        auto* r = wall->add_component<hl::MeshRenderer>();
        r->color = hl::Color(1, 0, 0);
        r->castShadows = false;
        for (int i = 0; i < 2; ++i) {
            hl::GameObject* o = s.create_object(i == 0 ? "Left" : "Right");
            o->set_position({i == 0 ? -0.5f : 0.5f, 0, 0});
            auto* cam = o->add_component<hl::Camera>();
            cam->rect = {i * 0.5f, 0, 0.5f, 1};
            cam->depth = static_cast<float>(i);
        }
        for (hl::Vec3 at : {front, behind}) {
            hl::GameObject* o = s.create_object("Particle");
            o->set_position(at);
            auto* ps = o->add_component<hl::ParticleSystem>();
            ps->emissionRate = 0;
            ps->bursts = {{0, 1}};
            ps->loop = false;
            ps->duration = ps->lifetime = 100;
            ps->startSpeed = 0;
            ps->startSize = ps->endSize = 1.5f;
            ps->startColor = ps->endColor = hl::Color(0, 1, 0, 1);
        }
    });
    frames(3);
    Picture pic = shot("holdline_particles_two_cameras.png");
    auto green = [](hl::Color c) { return c.g > 0.8f && c.r < 0.2f && c.b < 0.2f; };
    auto red = [](hl::Color c) { return c.r > 0.5f && c.g < 0.2f && c.b < 0.2f; };
    for (const char* name : {"Left", "Right"}) {
        hl::Camera* cam = core_->scene().find(name)->get_component<hl::Camera>();
        hl::Vec3 f = cam->world_to_screen_point(front), b = cam->world_to_screen_point(behind);
        ASSERT_TRUE(pic.inside(f) && pic.inside(b)) << name;
        hl::Rect half = cam->pixel_rect();
        EXPECT_TRUE(f.x >= half.x && f.x < half.x + half.width) << name;
        EXPECT_TRUE(green(pic.at(f))) << name << " front shows " << hl::to_string(pic.at(f));
        EXPECT_TRUE(red(pic.at(b))) << name << " behind shows " << hl::to_string(pic.at(b));
    }
    const auto& stats = core_->service<hl::render::GlRenderer>()->last_frame();
    EXPECT_EQ(stats.cameras, 2);
    EXPECT_EQ(stats.billboards, 4);  // two particles, drawn by each camera
}

// Where no camera draws the screen is black, also right after frames in which a camera filled it (the
// whole-screen clear is left out only while some camera covers every pixel); every pixel a camera
// covers is drawn, sky or mesh.
TEST_F(WindowTest, ScreenIsBlackWhereNoCameraDrawsAfterACameraFilledIt) {
    core_->load_scene_with("Half",
                           [&](hl::Scene& s) { s.create_object("Camera")->add_component<hl::Camera>(); });
    hl::Camera* cam = core_->scene().find("Camera")->get_component<hl::Camera>();
    auto black = [](hl::Color c) { return c.r < 0.02f && c.g < 0.02f && c.b < 0.02f; };
    frames(3);  // the shown frames and the last one all filled by the sky
    Picture full = shot("holdline_full_camera.png");
    ASSERT_GT(full.width, 0);
    for (float fx : {0.1f, 0.9f})
        EXPECT_FALSE(black(full.at({fx * full.width, 0.5f * full.height, 1}))) << fx;
    window_->present();
    cam->rect = {0, 0, 0.5f, 1};
    frames(3);
    Picture half = shot("holdline_half_camera.png");
    EXPECT_FALSE(black(half.at({0.1f * half.width, 0.5f * half.height, 1})));
    EXPECT_TRUE(black(half.at({0.9f * half.width, 0.5f * half.height, 1})));
}

// Fog and shadows each show exactly when asked for, in every combination: a white ground seen through
// red fog, a box above it casting its shadow aside from the sun.
TEST_F(WindowTest, FogAndShadowsShowExactlyWhenAskedFor) {
    const hl::Vec3 shadowed{3, 0, 0}, lit{-3, 0, 0};
    for (bool fog : {false, true})
        for (bool shadows : {false, true}) {
            SCOPED_TRACE(std::string("fog ") + (fog ? "on" : "off") + ", shadows " +
                         (shadows ? "on" : "off"));
            core_->load_scene_with("Look", [&](hl::Scene& s) {
                auto* look = s.create_object("Look")->add_component<hl::RenderSettings>();
                look->fog = fog;
                look->fogStart = 0;
                look->fogEnd = 60;
                look->fogColor = hl::Color(1, 0, 0);
                hl::GameObject* sun = s.create_object("Sun");
                sun->set_rotation(hl::Quat::look_rotation(hl::Vec3{1, -1, 0}.normalized()));
                sun->add_component<hl::Light>()->shadows = shadows;
                hl::GameObject* ground = s.create_object("Ground");
                ground->set_local_scale({4, 1, 4});
                auto* plane = ground->add_component<hl::MeshRenderer>();
                plane->shape = hl::MeshRenderer::Shape::Plane;
                plane->color = hl::Color::white();
                hl::GameObject* box = s.create_object("Box");
                box->set_position({0, 3, 0});
                box->add_component<hl::MeshRenderer>()->color = hl::Color::white();
                hl::GameObject* eye = s.create_object("Camera");
                eye->set_position({0, 12, -12});
                eye->look_at({0, 0, 0});
                eye->add_component<hl::Camera>();
            });
            frames(2);
            Picture pic = shot("holdline_fog_shadows.png");
            hl::Camera* cam = core_->scene().find("Camera")->get_component<hl::Camera>();
            hl::Vec3 at_shadow = cam->world_to_screen_point(shadowed),
                     at_lit = cam->world_to_screen_point(lit);
            ASSERT_TRUE(pic.inside(at_shadow) && pic.inside(at_lit));
            hl::Color dark = pic.at(at_shadow), bright = pic.at(at_lit);
            // Fog reddens the ground (about a third of the way to the fog colour at 17 m).
            EXPECT_EQ(bright.r > bright.b + 0.15f, fog) << hl::to_string(bright);
            // The shadow darkens the ground under the box's shadow; without shadows both places match.
            EXPECT_EQ(dark.b < bright.b - 0.1f, shadows)
                << hl::to_string(dark) << " " << hl::to_string(bright);
        }
}

// Fog and shadows reach every part of a mesh that lies where they fall, wherever its centre is: a road
// whose centre is nearer than the fog's start runs into the fog, and a ground centred far outside the
// shadow map's reach shows a box's shadow near the camera.
TEST_F(WindowTest, FogAndShadowsReachEveryPartOfALargeMesh) {
    core_->load_scene_with("Reach", [&](hl::Scene& s) {
        auto* look = s.create_object("Look")->add_component<hl::RenderSettings>();
        look->fogStart = 30;
        look->fogEnd = 60;
        look->fogColor = hl::Color(1, 0, 0);
        look->shadowDistance = 20;
        using Shape = hl::MeshRenderer::Shape;
        add_mesh(s, "Ground", Shape::Plane, {0, 0, 150}, {40, 1, 40}, hl::Color::white());
        add_mesh(s, "Road", Shape::Box, {0, 0.05f, 10}, {2, 0.1f, 60}, hl::Color::white());
        add_mesh(s, "Box", Shape::Box, {0, 3, 5}, {1, 1, 1}, hl::Color::white());
        add_camera_and_sun(s, {0, 6, -10}, {0, 0, 10}, hl::Vec3{1, -1, 0}.normalized());
    });
    frames(2);
    Picture pic = shot("holdline_reach.png");
    hl::Camera* cam = core_->scene().find("Camera")->get_component<hl::Camera>();
    auto at = [&](hl::Vec3 p) {
        hl::Vec3 s = cam->world_to_screen_point(p);
        EXPECT_TRUE(pic.inside(s)) << hl::to_string(p);
        return pic.inside(s) ? pic.at(s) : hl::Color();
    };
    hl::Color road_near = at({0, 0.1f, 0}), road_far = at({0, 0.1f, 38});
    EXPECT_LT(std::abs(road_near.r - road_near.b), 0.05f) << hl::to_string(road_near);  // 12 m: clear
    EXPECT_GT(road_far.r, road_far.b + 0.3f) << hl::to_string(road_far);  // 49 m: two thirds fogged
    hl::Color dark = at({3, 0, 5}), bright = at({-3, 0, 5});
    EXPECT_LT(dark.b, bright.b - 0.1f) << hl::to_string(dark) << " " << hl::to_string(bright);
}

// Fog and shadows on a ground, in a view straight and in one turned about its view axis in a rectangle of
// the screen: at every pixel of the ground the fog has the share its distance from the camera gives
// (nothing before the fog's start), and a box's shadow shows far to the side, where the rows of the view
// cross both the shadows' reach and what lies beyond it.
TEST_F(WindowTest, FogAndShadowsOnAGroundFollowTheDistanceAtEveryPixel) {
    const hl::Vec3 eye{0, 6, -10}, box{8, 2, 22}, shadow{8.6f, 0, 22.4f}, mirrored{-8.6f, 0, 22.4f};
    struct Case {
        const char* what;
        float roll;
        hl::Rect rect;
    } cases[] = {{"straight", 0, {0, 0, 1, 1}}, {"turned", 35, {0.25f, 0.1f, 0.7f, 0.8f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core_->load_scene_with("Ground", [&](hl::Scene& s) {
            auto* look = s.create_object("Look")->add_component<hl::RenderSettings>();
            look->fogStart = 20;
            look->fogEnd = 60;
            look->fogColor = hl::Color(1, 0, 0);
            look->shadowDistance = 40;
            using Shape = hl::MeshRenderer::Shape;
            add_mesh(s, "Ground", Shape::Plane, {0, 0, 0}, {40, 1, 40}, hl::Color(0.5f, 0.5f, 0.5f));
            add_mesh(s, "Box", Shape::Box, box, {2, 2, 2}, hl::Color::white());
            hl::GameObject* sun = s.create_object("Sun");
            sun->set_rotation(hl::Quat::look_rotation(hl::Vec3{0.3f, -1, 0.2f}.normalized()));
            sun->add_component<hl::Light>();
            hl::GameObject* cam = s.create_object("Camera");
            cam->set_position(eye);
            cam->look_at({0, 0, 20});
            cam->set_rotation(hl::Quat::angle_axis(c.roll, cam->forward()) * cam->rotation());
            cam->add_component<hl::Camera>()->rect = c.rect;
        });
        frames(2);
        Picture pic = shot("holdline_ground.png");
        hl::Camera* cam = core_->scene().find("Camera")->get_component<hl::Camera>();
        const hl::Vec3 at_clear = cam->world_to_screen_point({-3, 0, 4});  // 14.8 m: before the fog
        ASSERT_TRUE(pic.inside(at_clear));
        const hl::Color clear = pic.at(at_clear);
        EXPECT_LT(std::abs(clear.r - clear.b), 0.05f) << hl::to_string(clear);
        // Every eighth pixel of the view that shows the ground within 150 m, away from the box and its
        // shadow.
        const hl::Rect r = cam->pixel_rect();
        int checked = 0, wrong = 0;
        for (float y = r.y + 4; y < r.y + r.height - 4; y += 8)
            for (float x = r.x + 4; x < r.x + r.width - 4; x += 8) {
                hl::Ray ray = cam->screen_point_to_ray({x + 0.5f, y + 0.5f, 0});  // the pixel's centre
                if (ray.direction.y > -0.02f) continue;
                hl::Vec3 p = ray.point(-ray.origin.y / ray.direction.y);
                if (hl::distance(p, eye) > 150 || hl::distance(p, shadow) < 4 ||
                    hl::distance(ray.point(hl::distance(ray.origin, box)), box) < 3)
                    continue;
                const float f = std::clamp((hl::distance(p, eye) - 20) / 40, 0.0f, 1.0f);
                const hl::Color got = pic.at({x, y, 0});
                ++checked;
                if (std::abs(got.b - clear.b * (1 - f)) > 0.03f ||
                    std::abs(got.r - (clear.r * (1 - f) + f)) > 0.03f) {
                    if (++wrong <= 3)
                        ADD_FAILURE() << hl::to_string(p) << " " << hl::to_string(got) << " fog " << f;
                }
            }
        EXPECT_GT(checked, 1000);
        EXPECT_EQ(wrong, 0) << "of " << checked;
        // The shadow of the box's centre, and the same place mirrored, as far from the camera.
        const hl::Vec3 at_dark = cam->world_to_screen_point(shadow),
                       at_bright = cam->world_to_screen_point(mirrored);
        ASSERT_TRUE(pic.inside(at_dark) && pic.inside(at_bright));
        const hl::Color dark = pic.at(at_dark), bright = pic.at(at_bright);
        EXPECT_LT(dark.b, bright.b - 0.1f) << hl::to_string(dark) << " " << hl::to_string(bright);
    }
}

// The sky shows wherever no mesh is, also below the horizon beside a ground that ends (the horizon's
// colour), and through a ground seen from beneath (its back faces are not drawn); the ground hides it
// where it lies; above the horizon it turns towards the colour straight up. Each case has a sky of its
// own colour, so that a pixel left as an earlier frame drew it shows.
TEST_F(WindowTest, SkyShowsWhereverTheGroundDoesNotHideIt) {
    struct Case {
        const char* what;
        float eye_height;
        hl::Color sky_color, top;  // at and below the horizon, straight up
        hl::Vec3 sky, ground;      // world points that must show the sky (at the horizon's colour) and the
                                   // ground (none: y = 1)
    } cases[] = {
        {"above the ground", 3, hl::Color(0, 0, 1), hl::Color(1, 1, 0), {-30, 0, 10}, {0, 0, -15}},
        {"beneath the ground", -3, hl::Color(0, 1, 0), hl::Color(0, 1, 0), {0, 0, -15}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core_->load_scene_with("Sky", [&](hl::Scene& s) {
            auto* look = s.create_object("Look")->add_component<hl::RenderSettings>();
            look->fog = false;
            look->skyHorizon = c.sky_color;
            look->skyTop = c.top;
            add_mesh(s, "Ground", hl::MeshRenderer::Shape::Plane, {0, 0, 0}, {4, 1, 4}, hl::Color(1, 0, 0));
            add_camera_and_sun(s, {0, c.eye_height, -30}, {0, c.eye_height, 0},
                               hl::Vec3{1, -1, 1}.normalized());
        });
        frames(2);
        Picture pic = shot("holdline_sky_ground.png");
        hl::Camera* cam = core_->scene().find("Camera")->get_component<hl::Camera>();
        hl::Vec3 sky = cam->world_to_screen_point(c.sky);
        ASSERT_TRUE(pic.inside(sky));
        hl::Color got = pic.at(sky);
        EXPECT_TRUE(std::abs(got.r - c.sky_color.r) < 0.05f && std::abs(got.g - c.sky_color.g) < 0.05f &&
                    std::abs(got.b - c.sky_color.b) < 0.05f)
            << hl::to_string(got);
        // 11 degrees up: about a third of the way to the top colour.
        hl::Vec3 above = cam->world_to_screen_point(cam->object().position() + hl::Vec3{0, 10, 50});
        ASSERT_TRUE(pic.inside(above));
        got = pic.at(above);
        hl::Color want = hl::lerp(c.sky_color, c.top, 0.37f);
        EXPECT_NEAR(got.r, want.r, 0.08f) << hl::to_string(got);
        EXPECT_NEAR(got.b, want.b, 0.08f) << hl::to_string(got);
        if (c.ground.y != 0) continue;
        hl::Vec3 ground = cam->world_to_screen_point(c.ground);
        ASSERT_TRUE(pic.inside(ground));
        got = pic.at(ground);
        EXPECT_TRUE(got.r > 0.3f && got.g < 0.1f && got.b < 0.1f) << hl::to_string(got);
    }
}

// Flat faces (a plane, a box's top) are lit at their corners and smooth shapes (a sphere) per pixel;
// both show the light a face turned that way gets, in the sun and in a shadow.
TEST_F(WindowTest, FlatAndSmoothSurfacesShowTheLightTheirFacingGets) {
    const hl::Vec3 sun_dir = hl::Vec3{1, -1, 0}.normalized();
    core_->load_scene_with("Light", [&](hl::Scene& s) {
        s.create_object("Look")->add_component<hl::RenderSettings>()->fog = false;
        using Shape = hl::MeshRenderer::Shape;
        const hl::Color grey(0.5f, 0.5f, 0.5f);
        add_mesh(s, "Ground", Shape::Plane, {0, 0, 0}, {4, 1, 4}, grey);
        add_mesh(s, "Box", Shape::Box, {0, 3, 0}, {2, 2, 2}, grey);
        add_mesh(s, "Ball", Shape::Sphere, {-6, 2, 4}, {3, 3, 3}, grey);
        add_camera_and_sun(s, {0, 14, -10}, {0, 0, 0}, sun_dir);
    });
    frames(2);
    Picture pic = shot("holdline_flat_smooth.png");
    hl::Camera* cam = core_->scene().find("Camera")->get_component<hl::Camera>();
    const hl::RenderSettings look;
    const hl::Light light;
    float up = hl::dot(hl::Vec3::up(), -sun_dir);
    auto expected = [&](float shade) {
        hl::Color a = look.ambient;
        return hl::Color(0.5f * (a.r + shade), 0.5f * (a.g + shade), 0.5f * (a.b + shade));
    };
    struct Case {
        const char* what;
        hl::Vec3 at;
        float shade;  // the light's share on the point
    } cases[] = {
        {"ground in the sun", {-3, 0, -2}, up},
        {"ground in the box's shadow", {3, 0, 0}, up * (1 - light.shadowStrength)},
        {"box top", {0, 4, 0}, up},
        {"ball top", {-6, 3.5f, 4}, up},
    };
    for (const Case& c : cases) {
        hl::Vec3 s = cam->world_to_screen_point(c.at);
        ASSERT_TRUE(pic.inside(s)) << c.what;
        hl::Color got = pic.at(s), want = expected(c.shade);
        EXPECT_NEAR(got.r, want.r, 0.02f) << c.what << " " << hl::to_string(got);
        EXPECT_NEAR(got.g, want.g, 0.02f) << c.what << " " << hl::to_string(got);
        EXPECT_NEAR(got.b, want.b, 0.02f) << c.what << " " << hl::to_string(got);
    }
}

// Leaving out back faces before the draws changes no pixel: shapes turned, squashed and mirrored, in the
// sun, in each other's shadows and in fog, drawn with and without it; with it fewer triangles are handed on.
TEST_F(WindowTest, BackFacesLeftOutBeforeTheDrawsChangeNoPixel) {
    core_->load_scene_with("Faces", [&](hl::Scene& s) {
        auto* look = s.create_object("Look")->add_component<hl::RenderSettings>();
        look->fogStart = 12;
        look->fogEnd = 40;
        look->shadowDistance = 30;
        using Shape = hl::MeshRenderer::Shape;
        add_mesh(s, "Ground", Shape::Plane, {0, 0, 0}, {4, 1, 4}, hl::Color(0.5f, 0.6f, 0.4f));
        const struct {
            Shape shape;
            hl::Vec3 at, euler, scale;
        } meshes[] = {
            {Shape::Capsule, {-3, 1, 0}, {0, 30, 20}, {0.5f, 0.8f, 0.5f}},
            {Shape::Sphere, {-1, 0.6f, 2}, {10, 0, 0}, {1.2f, 1.2f, 1.2f}},
            {Shape::Box, {1.5f, 1, 0}, {0, 40, 0}, {1, 2, 1}},
            {Shape::Cylinder, {3.5f, 1, 3}, {0, 0, 70}, {-0.6f, 1, 0.6f}},  // mirrored
            {Shape::Cone, {0, 0.5f, -2}, {0, 0, 0}, {1, 1, -1}},            // mirrored
            {Shape::Capsule, {2, 1, 18}, {0, 0, 0}, {1, 1, 1}},             // in the fog
        };
        for (const auto& m : meshes) {
            hl::GameObject* o = s.create_object("Mesh");
            o->set_position(m.at);
            o->set_rotation(hl::Quat::euler(m.euler));
            o->set_local_scale(m.scale);
            auto* r = o->add_component<hl::MeshRenderer>();
            r->shape = m.shape;
            r->color = hl::Color(0.8f, 0.3f, 0.2f);
        }
        add_camera_and_sun(s, {2, 7, -11}, {0, 0, 3}, hl::Vec3{0.6f, -0.7f, 0.5f}.normalized());
    });
    auto* renderer = core_->service<hl::render::GlRenderer>();
    ASSERT_NE(renderer, nullptr);
    long triangles[2] = {};
    Picture pics[2];
    for (bool left_out : {false, true}) {
        renderer->set_back_faces_left_out(left_out);
        frames(2);
        triangles[left_out] = renderer->last_frame().triangles;
        pics[left_out] = shot(left_out ? "holdline_faces_left_out.png" : "holdline_faces_all.png");
    }
    ASSERT_FALSE(pics[0].rgb.empty());
    ASSERT_EQ(pics[0].rgb.size(), pics[1].rgb.size());
    size_t differing = 0;
    for (size_t i = 0; i < pics[0].rgb.size(); ++i) differing += pics[0].rgb[i] != pics[1].rgb[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    EXPECT_LT(triangles[1] * 10, triangles[0] * 7) << triangles[0] << " -> " << triangles[1];
}

// A mesh no camera sees is left out of the colour pass; one in view is drawn.
TEST_F(WindowTest, MeshesOutsideEveryViewAreNotDrawn) {
    // A primitive and a model each: in view, behind, beyond the far plane.
    core_->load_scene_with("Culling", [&](hl::Scene& s) {
        s.create_object("Camera")->add_component<hl::Camera>();  // at the origin, looking along +z
        for (bool model : {false, true})
            for (float z : {10.0f, -10.0f, 2000.0f}) {
                hl::GameObject* o = s.create_object(model ? "Helmet" : "Box");
                o->set_position({0, 0, z});
                auto* r = o->add_component<hl::MeshRenderer>();
                if (model) {
                    r->shape = hl::MeshRenderer::Shape::Model;
                    r->model = "models/officer_helmet.gltf";
                }
            }
    });
    frames(2);
    const auto& stats = core_->service<hl::render::GlRenderer>()->last_frame();
    EXPECT_EQ(stats.cameras, 1);
    EXPECT_EQ(stats.instances, 2);
}

TEST_F(WindowTest, CameraSwitchedByGameCodeDrawsInTheSameFrame) {
    ASSERT_EQ(core_->load_scene("showcase"), "");
    auto people = paint_crowd();
    frames(2);
    window_->present();
    // Game code switches to the overhead camera during this frame's update.
    auto* sw = core_->scene().find_component<hl::CameraSwitch>();
    ASSERT_NE(sw, nullptr);
    core_->input_feed().press_key('c');
    frames(1);
    hl::Camera* cam = hl::Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->object().name(), "Overhead Camera");
    EXPECT_EQ(hl::Camera::current(), cam);
    Picture pic = shot("holdline_showcase_overhead.png");
    int in_view = 0;
    EXPECT_GT(crowd_seen(pic, people, in_view), 0.9);
    EXPECT_GT(in_view, 500);
}

TEST_F(WindowTest, F12SavesAScreenshotIntoThePicturesDirectory) {
    const hl::test::TempDir temp("holdline_pictures");
    const fs::path dir = temp / "Pictures";
    setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
    ASSERT_EQ(core_->load_scene("showcase"), "");
    push_key_down(SDLK_F12);
    frames(1);
    window_->present();
    unsetenv("XDG_PICTURES_DIR");
    ASSERT_TRUE(fs::is_directory(dir));
    int pngs = 0;
    for (auto& f : fs::directory_iterator(dir)) pngs += f.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(pngs, 1);
    EXPECT_TRUE(core_->input().key(hl::key::F12));  // the game sees the key too
}

// What the window shows is the frame drawn, pixel for pixel, the right way up, for the first frames and
// for later ones (the frames take turns in the presenter's two framebuffers).
TEST_F(WindowTest, TheWindowShowsExactlyTheFrameDrawn) {
    ASSERT_EQ(core_->load_scene("showcase"), "");
    for (int frame : {1, 2, 5}) {
        frames(frame);
        Picture drawn = shot("holdline_presented.png");
        window_->present();
        window_->wait_shown();
        Picture shown;
        ASSERT_TRUE(
            hl::window::server_window_pixels(window_->sdl_window(), shown.width, shown.height, shown.rgb));
        ASSERT_EQ(shown.width, drawn.width);
        ASSERT_EQ(shown.height, drawn.height);
        size_t differing = 0;
        for (size_t i = 0; i < drawn.rgb.size(); ++i) differing += drawn.rgb[i] != shown.rgb[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "after " << frame << " frame(s)";
        // Not a blank screen that matches itself: the showcase has sky, ground and people.
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 2 < shown.rgb.size(); i += 3 * 7)
            colours.insert(shown.rgb[i] << 16 | shown.rgb[i + 1] << 8 | shown.rgb[i + 2]);
        EXPECT_GT(colours.size(), 100u);
    }
}

TEST_F(WindowTest, ResolutionRequestKeepsTheWindowWhenWindowed) {
    ASSERT_EQ(core_->load_scene("showcase"), "");
    int w = window_->drawable_width();
    core_->app().set_resolution(1920, 1080, true);
    frames(2);
    EXPECT_FALSE(window_->full_screen());
    EXPECT_EQ(window_->drawable_width(), w);
    EXPECT_EQ(hl::Camera::screen_width(), w);  // cameras use the window's size
}

// The X server's own view of the game window (no window manager runs on the test server).
std::pair<int, int> server_size(const hl::WindowFrontend& window) {
    int w = 0, h = 0;
    hl::window::server_window_size(window.sdl_window(), w, h);
    return {w, h};
}

TEST_F(WindowTest, TheDrawableFollowsTheRealWindowSize) {
    ASSERT_EQ(core_->load_scene("showcase"), "");
    frames(2);
    window_->present();
    ASSERT_NE(server_size(*window_).first, 0);

    // Resized behind the game's back: the next frames draw, and take the pointer, at the new size.
    ASSERT_TRUE(hl::window::server_place_window(window_->sdl_window(), {100, 100, 700, 400}));
    frames(3);
    EXPECT_EQ(window_->drawable_width(), 700);
    EXPECT_EQ(window_->drawable_height(), 400);
    EXPECT_EQ(hl::Camera::screen_width(), 700);
    EXPECT_EQ(shot("holdline_resized.png").width, 700);
    window_->present();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 350;
    motion.motion.y = 100;
    SDL_PushEvent(&motion);
    frames(1);
    window_->present();
    EXPECT_FLOAT_EQ(core_->input().pointer().x, 350);
    EXPECT_FLOAT_EQ(core_->input().pointer().y, 300);  // bottom-left origin in the 400 high window

    // F11 with no window manager to carry it out: the window really fills the screen, and the game
    // draws at exactly that size; a second F11 brings the window back.
    struct Step {
        bool full;
        int width, height;
    };
    for (Step step : {Step{true, 1920, 1080}, Step{false, 960, 540}}) {
        push_key_down(SDLK_F11);
        frames(3);
        window_->present();
        EXPECT_EQ(window_->full_screen(), step.full);
        EXPECT_EQ(server_size(*window_), std::make_pair(step.width, step.height)) << step.full;
        EXPECT_EQ(window_->drawable_width(), step.width) << step.full;
        EXPECT_EQ(window_->drawable_height(), step.height) << step.full;
        EXPECT_EQ(hl::Camera::screen_height(), step.height) << step.full;
    }
}

TEST(WindowScenario, ScreenshotLinesSaveWhatIsOnScreen) {
    std::string why = hl::test::ensure_display();
    if (!why.empty()) GTEST_SKIP() << why;
    const hl::test::TempDir temp("holdline_scenario_shot");
    const std::string png = (temp / "shot.png").string();
    hl::WindowOptions window;
    window.windowed = true;
    window.width = 640;
    window.height = 360;
    window.vsync = false;
    hl::WindowScenarioHost host(window, HOLDLINE_CONTENT_DIR, "");
    ASSERT_EQ(host.error(), "");
    EXPECT_TRUE(host.has_window());
    hl::ScenarioOptions options;
    options.file = "window.scn";
    options.content_dir = HOLDLINE_CONTENT_DIR;
    options.window = true;
    std::ostringstream out;
    options.out = &out;
    int status = hl::run_scenario_text(
        "load showcase\nframes 3\nscreenshot " + png + "\nframes 1\nexpect-quit false\n", options, host);
    EXPECT_EQ(status, hl::kScenarioPassed) << out.str();
    Picture pic = read_png(png);
    ASSERT_EQ(pic.width, 640) << out.str();
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3 * 5)
        colours.insert(pic.rgb[i] << 16 | pic.rgb[i + 1] << 8 | pic.rgb[i + 2]);
    EXPECT_GT(colours.size(), 100u);
}

TEST(WindowNoDisplay, OpenFailsNamingTheHeadlessAndScenarioOptions) {
    std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    hl::WindowFrontend window;
    std::string error = window.open({});
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_FALSE(window.is_open());
    EXPECT_NE(error.find("--headless"), std::string::npos) << error;
    EXPECT_NE(error.find("--scenario"), std::string::npos) << error;
}

}  // namespace
