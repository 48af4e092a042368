// The props placed in the levels: a marker on every goal and exit point, as wide as the point's reach and
// with no volume of its own, and the square's police line, whose sections block nobody and keep clear of
// the officers' posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/mesh_data.h"
#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "tests/support/test_engine.h"

namespace {

// The model's reach on the ground from its origin, metres.
float ground_radius(const std::string& model) {
    hl::render::MeshData data;
    EXPECT_EQ(hl::render::load_gltf(std::string(HOLDLINE_CONTENT_DIR) + "/" + model, data), "");
    float r = 0;
    for (const auto& v : data.vertices) r = std::max(r, std::hypot(v.position.x, v.position.z));
    return r;
}

class PropsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine.core->load_scene("Level"), ""); }
    hl::test::TestEngine engine;
};

TEST_F(PropsTest, EveryGoalAndExitPointShowsItsMarkerAsWideAsItsReachAndNoVolumeOfItsOwn) {
    int marked = 0;
    for (int n = 0; n < 3; ++n) {
        hl::GameObject* level = engine.scene().find_any("Escenario" + std::to_string(n));
        ASSERT_NE(level, nullptr);
        for (size_t i = 0; i < level->child_count(); ++i) {
            const hl::GameObject& point = *level->child(i);
            if (point.tag() != "Finish" && point.tag() != "Exit") continue;
            SCOPED_TRACE(point.path());
            ++marked;
            auto* marker = point.get_component<hl::MeshRenderer>();
            ASSERT_NE(marker, nullptr);
            const std::string want =
                point.tag() == "Finish" ? "models/marker_goal.gltf" : "models/marker_exit.gltf";
            EXPECT_EQ(marker->model, want);
            EXPECT_TRUE(marker->enabled());
            // The only volume is the point's own trigger, the one the rules count; the ring shows its reach.
            auto volumes = point.get_components_in_children<hl::Volume>(true);
            ASSERT_EQ(volumes.size(), 1u);
            auto* reach = dynamic_cast<hl::SphereVolume*>(volumes[0]);
            ASSERT_NE(reach, nullptr);
            EXPECT_TRUE(reach->isTrigger);
            EXPECT_EQ(&reach->object(), &point);
            const float scale =
                std::max({point.lossy_scale().x, point.lossy_scale().y, point.lossy_scale().z});
            EXPECT_NEAR(ground_radius(want) * point.lossy_scale().x, reach->radius * scale, 0.1f);
            EXPECT_NEAR(point.lossy_scale().x, point.lossy_scale().z, 1e-6f) << "a round ring";
            EXPECT_EQ(point.get_component_in_parent<hl::Body>(), nullptr);
        }
    }
    EXPECT_EQ(marked, 10);
}

// Fails for each probe (a sphere of 0.25 m radius) that touches something solid nobody carries: people walk
// over props.
void expect_clear(hl::Physics& physics, const std::vector<hl::Vec3>& probes) {
    for (const hl::Vec3& at : probes)
        for (hl::Volume* v : physics.overlap_sphere(at, 0.25f))
            if (!v->object().get_component_in_parent<hl::Body>())
                ADD_FAILURE() << "touches " << v->object().path() << " at " << at.x << ", " << at.y << ", "
                              << at.z;
}

TEST_F(PropsTest, EveryMarkerAndLineSectionStandsClearOfWallsAndParkedThings) {
    // A marker's ring lies on the ground with its post in the middle: neither the ring at ankle height nor
    // the post touches anything solid (a wall or a car through the ring would show the marker cut). The
    // police line's free sections stand on open ground too.
    hl::Physics& physics = *engine.core->service<hl::Physics>();
    for (int n = 0; n < 3; ++n) {
        for (int k = 0; k < 3; ++k)
            engine.scene().find_any("Escenario" + std::to_string(k))->set_active(k == n);
        engine.frames(1);  // the level's volumes join the world
        hl::GameObject* level = engine.scene().find_any("Escenario" + std::to_string(n));
        for (size_t i = 0; i < level->child_count(); ++i) {
            const hl::GameObject& point = *level->child(i);
            if (point.tag() != "Finish" && point.tag() != "Exit") continue;
            SCOPED_TRACE(point.path());
            const float reach = ground_radius(point.get_component<hl::MeshRenderer>()->model);
            const hl::Vec3 p = point.position();
            std::vector<hl::Vec3> probes;  // round the ring at ankle height, then up the post
            for (int k = 0; k < 16; ++k) {
                const float a = 6.2831853f * k / 16;
                probes.push_back(
                    {p.x + std::cos(a) * (reach - 0.15f), p.y + 0.3f, p.z + std::sin(a) * (reach - 0.15f)});
            }
            for (float y = 0.5f; y < 2.6f; y += 0.5f) probes.push_back({p.x, p.y + y, p.z});
            expect_clear(physics, probes);
        }
        if (n != 1) continue;
        hl::GameObject* line = engine.scene().find_any("PoliceLine");
        ASSERT_NE(line, nullptr);
        for (size_t i = 0; i < line->child_count(); ++i) {
            SCOPED_TRACE(line->child(i)->name());
            const hl::Vec3 p = line->child(i)->position();
            expect_clear(physics, {{p.x - 0.7f, 0.5f, p.z}, {p.x, 0.5f, p.z}, {p.x + 0.7f, 0.5f, p.z}});
        }
    }
}

TEST_F(PropsTest, ThePoliceLineBlocksNobodyBetweenItsEndsAndLeavesThePostsFree) {
    hl::GameObject* square = engine.scene().find_any("Escenario1");
    ASSERT_NE(square, nullptr);
    hl::GameObject* line = engine.scene().find_any("PoliceLine");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->is_descendant_of(*square));
    EXPECT_GE(line->child_count(), 8u);
    EXPECT_TRUE(line->get_components_in_children<hl::Volume>(true).empty()) << "the sections are looks only";

    std::vector<const hl::GameObject*> posts;
    for (size_t i = 0; i < square->child_count(); ++i)
        if (square->child(i)->name().rfind("Policia", 0) == 0) posts.push_back(square->child(i));
    ASSERT_EQ(posts.size(), 5u);
    for (size_t i = 0; i < line->child_count(); ++i) {
        const hl::GameObject& section = *line->child(i);
        SCOPED_TRACE(section.name());
        auto* look = section.get_component<hl::MeshRenderer>();
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->model, "models/police_barrier.gltf");
        // A section is 2 m long along x; an officer and its reach need a metre on each side of the post.
        for (const hl::GameObject* post : posts) {
            const hl::Vec3 d = post->position() - section.position();
            EXPECT_TRUE(std::abs(d.x) > 2 || std::abs(d.z) > 1) << post->name() << " stands in the line";
        }
    }

    // The two ends close the line against the walls with one solid box each, shown as barrier sections.
    for (const char* end : {"LineBarrierW", "LineBarrierE"}) {
        SCOPED_TRACE(end);
        hl::GameObject* barrier = engine.scene().find_any(end);
        ASSERT_NE(barrier, nullptr);
        auto volumes = barrier->get_components_in_children<hl::Volume>(true);
        ASSERT_EQ(volumes.size(), 1u);
        auto* box = dynamic_cast<hl::BoxVolume*>(volumes[0]);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isTrigger);
        EXPECT_EQ(&box->object(), barrier);
        EXPECT_EQ(barrier->child_count(), 4u);
        for (size_t i = 0; i < barrier->child_count(); ++i)
            EXPECT_EQ(barrier->child(i)->get_component<hl::MeshRenderer>()->model,
                      "models/police_barrier.gltf");
    }
}

TEST_F(PropsTest, TheProtestersWaysToTheirGoalsCrossTheLineInItsGaps) {
    // The sections between the posts hold nobody back, so a protester's way to its goal (the nearest one)
    // must cross the line where there is no section: from where the band starts, respawns and waits.
    for (int k = 0; k < 3; ++k) engine.scene().find_any("Escenario" + std::to_string(k))->set_active(k == 1);
    engine.frames(1);
    hl::GameObject* square = engine.scene().find_any("Escenario1");
    auto* nav = square->get_component<hl::NavSurface>();
    ASSERT_NE(nav, nullptr);
    nav->Bake();
    const hl::GameObject* line = engine.scene().find_any("PoliceLine");
    ASSERT_NE(line, nullptr);
    const float line_z = line->position().z;
    std::vector<hl::Vec3> goals, origins;
    for (size_t i = 0; i < square->child_count(); ++i) {
        const hl::GameObject& c = *square->child(i);
        if (c.tag() == "Finish") goals.push_back(c.position());
        if (c.tag() == "Enemy" || c.tag() == "Stay" || c.name() == "RespawnPoint")
            origins.push_back(c.position());
    }
    ASSERT_EQ(goals.size(), 2u);
    ASSERT_GE(origins.size(), 5u);
    int crossings = 0;
    for (const hl::Vec3& from : origins) {
        const hl::Vec3 goal = *std::min_element(goals.begin(), goals.end(), [&](hl::Vec3 a, hl::Vec3 b) {
            return (a - from).length() < (b - from).length();
        });
        const std::vector<hl::Vec3> path = nav->find_path(from, goal);
        ASSERT_GE(path.size(), 2u);
        for (size_t i = 1; i < path.size(); ++i) {
            const hl::Vec3 a = path[i - 1], b = path[i];
            if ((a.z - line_z) * (b.z - line_z) > 0 || a.z == b.z) continue;
            const float x = a.x + (line_z - a.z) / (b.z - a.z) * (b.x - a.x);
            ++crossings;
            for (size_t s = 0; s < line->child_count(); ++s)  // a section is 2 m long; a protester 0.6 m wide
                EXPECT_GT(std::abs(x - line->child(s)->position().x), 1.3f)
                    << "the way from " << from.x << ", " << from.z << " goes through "
                    << line->child(s)->name();
        }
    }
    EXPECT_GE(crossings, static_cast<int>(origins.size()));
}

}  // namespace
