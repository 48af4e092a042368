// The showcase scene without a window: it loads, its crowd walks its circles and a key switches the
// main camera.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/demo/camera_switch.h"
#include "engine/render/demo/circle_walker.h"
#include "engine_api/camera.h"
#include "engine_api/renderer.h"
#include "tests/support/test_engine.h"

namespace {

TEST(Showcase, CrowdOfAThousandWalksItsCircles) {
    hl::test::TestEngine t;
    ASSERT_EQ(t.core->load_scene("showcase"), "");
    t.frames(1);
    auto walkers = t.scene().find_components<hl::CircleWalker>();
    ASSERT_EQ(walkers.size(), 1000u);
    struct Before {
        hl::Vec3 position;
        float angle;
    };
    std::vector<Before> before;
    for (auto* w : walkers) before.push_back({w->object().position(), w->angle});
    t.frames(30);  // half a second
    for (size_t i = 0; i < walkers.size(); i += 97) {
        hl::CircleWalker* w = walkers[i];
        hl::Vec3 p = w->object().position();
        EXPECT_NEAR(hl::distance(p, w->center), w->radius, 1e-3f);
        EXPECT_NEAR(hl::distance(p, before[i].position), w->speed * 0.5f, 0.01f);  // a short chord
        // Facing the way it walks.
        hl::Vec3 moved = (p - before[i].position).normalized();
        EXPECT_GT(hl::dot(moved, w->object().forward()), 0.99f);
    }
    // Neighbouring rings turn opposite ways.
    auto next_ring = std::find_if(walkers.begin(), walkers.end(),
                                  [&](auto* w) { return w->radius > walkers[0]->radius + 0.1f; });
    ASSERT_NE(next_ring, walkers.end());
    EXPECT_NE((*next_ring)->clockwise, walkers[0]->clockwise);
    // Each person is a capsule body and a sphere head.
    auto renderers = walkers[0]->object().get_components_in_children<hl::MeshRenderer>();
    ASSERT_EQ(renderers.size(), 2u);
    EXPECT_EQ(renderers[0]->shape, hl::MeshRenderer::Shape::Capsule);
    EXPECT_EQ(renderers[1]->shape, hl::MeshRenderer::Shape::Sphere);
}

TEST(Showcase, CKeySwitchesTheMainCameraInTheSameFrame) {
    hl::test::TestEngine t;
    ASSERT_EQ(t.core->load_scene("showcase"), "");
    t.frames(1);
    ASSERT_NE(hl::Camera::main(), nullptr);
    EXPECT_EQ(hl::Camera::main()->object().name(), "Main Camera");
    t.core->input_feed().press_key('c');
    t.frames(1);
    EXPECT_EQ(hl::Camera::main()->object().name(), "Overhead Camera");
    EXPECT_EQ(hl::Camera::drawing_order().size(), 1u);
    t.core->input_feed().release_key('c');
    t.frames(1);
    t.core->input_feed().press_key('c');
    t.frames(1);
    EXPECT_EQ(hl::Camera::main()->object().name(), "Main Camera");
}

}  // namespace
