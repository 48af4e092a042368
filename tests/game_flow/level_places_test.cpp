// The three places of the level scene: each level bakes a navigation surface from its own geometry that
// joins its start and respawn points to every goal and exit point, and no point where someone starts,
// stands guard, waits or is headed for lies inside something solid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/platform/log_sink.h"
#include "engine_api/navigation.h"
#include "engine_api/physics.h"
#include "game_flow/zdy_script.h"
#include "tests/support/test_engine.h"

namespace game_flow_test {
namespace {

struct Point {
    std::string name;
    hl::Vec3 at;
};

float flat_distance(hl::Vec3 a, hl::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

class LevelPlacesTest : public testing::Test {
protected:
    LevelPlacesTest() {
        hl::set_log_to_stderr(false);
        ZDYscript::reset_for_tests();
    }

    // Makes level `n` the only active one and bakes its surface.
    hl::NavSurface& open_level(int n) {
        const std::string name = "Escenario" + std::to_string(n);
        for (int k = 0; k < 3; ++k)
            if (hl::GameObject* o = engine.scene().find_any("Escenario" + std::to_string(k))) o->set_active(k == n);
        hl::GameObject* level = engine.scene().find_any(name);
        EXPECT_NE(level, nullptr) << name;
        auto* nav = level->get_component<hl::NavSurface>();
        EXPECT_NE(nav, nullptr) << name;
        engine.frames(1);  // the level's volumes join the world
        EXPECT_TRUE(level->active_in_scene()) << name;
        nav->Bake();
        level_ = level;
        return *nav;
    }

    std::vector<Point> points(bool (*pick)(const hl::GameObject&)) const {
        std::vector<Point> out;
        for (size_t i = 0; i < level_->child_count(); ++i) {
            const hl::GameObject& c = *level_->child(i);
            if (pick(c)) out.push_back({c.name() + "(" + c.tag() + ")", c.position()});
        }
        return out;
    }

    hl::test::TestEngine engine;
    hl::GameObject* level_ = nullptr;
};

bool is_origin(const hl::GameObject& o) { return o.name() == "StartPointPlayer" || o.name() == "RespawnPoint"; }
bool is_target(const hl::GameObject& o) { return o.tag() == "Finish" || o.tag() == "Exit"; }
bool is_any_point(const hl::GameObject& o) {
    return is_origin(o) || is_target(o) || o.tag() == "Stay" || o.tag() == "Enemy" || o.tag() == "Bonus" ||
           starts_with(o.name(), "Policia");
}

TEST_F(LevelPlacesTest, EveryLevelJoinsItsStartsToItsGoalsAndKeepsItsPointsOutOfWalls) {
    ASSERT_EQ(engine.core->load_scene("Level"), "");
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("Escenario" + std::to_string(n));
        hl::NavSurface& nav = open_level(n);
        ASSERT_TRUE(nav.baked());

        // A point inside a solid (or closer to it than an agent's radius) has no surface under it that the
        // start reaches: the nearest point lies away from it, or the path from the start stops short.
        const std::vector<Point> all = points(is_any_point);
        EXPECT_GE(all.size(), 6u);
        const hl::Vec3 start = level_->find_child("StartPointPlayer")->position();
        for (const Point& p : all) {
            std::vector<hl::Vec3> path = nav.find_path(start, p.at);
            ASSERT_FALSE(path.empty()) << p.name;
            EXPECT_LT(flat_distance(path.back(), p.at), 0.05f) << p.name << " is walled in";
            std::optional<hl::Vec3> on = nav.nearest_point(p.at, 2);
            ASSERT_TRUE(on.has_value()) << p.name << " has no surface near it";
            // The levels are flat: the surface under a free point is the ground, not the top of a car.
            EXPECT_LT(flat_distance(*on, p.at), 0.05f) << p.name << " lies in a wall";
            EXPECT_LT(std::abs(on->y), 0.3f) << p.name << " stands on top of something";
        }

        // Every goal and exit is reached (not just approached) from the start and the respawn point.
        const std::vector<Point> origins = points(is_origin), targets = points(is_target);
        ASSERT_EQ(origins.size(), 2u);
        ASSERT_GE(targets.size(), 2u);
        for (const Point& from : origins)
            for (const Point& to : targets) {
                std::vector<hl::Vec3> path = nav.find_path(from.at, to.at);
                ASSERT_FALSE(path.empty()) << from.name << " -> " << to.name;
                EXPECT_LT(flat_distance(path.back(), to.at), 0.3f) << from.name << " -> " << to.name;
                EXPECT_LT(std::abs(path.back().y), 0.3f) << from.name << " -> " << to.name;
            }
    }
}

TEST_F(LevelPlacesTest, APointInsideASolidFailsTheCheck) {
    // The check itself, on the square's monument. The bake leaves a walled-in island inside a solid taller
    // than an agent, so being on the surface is not enough: the path from the start must reach the point,
    // and towards the monument's centre it stops at its foot.
    ASSERT_EQ(engine.core->load_scene("Level"), "");
    hl::NavSurface& nav = open_level(1);
    hl::GameObject* monument = engine.scene().find_any("Monument");
    ASSERT_NE(monument, nullptr);
    const hl::Vec3 centre{monument->position().x, 0, monument->position().z};
    std::vector<hl::Vec3> path = nav.find_path(level_->find_child("StartPointPlayer")->position(), centre);
    ASSERT_FALSE(path.empty());
    EXPECT_GT(flat_distance(path.back(), centre), 2.5f);
}

}  // namespace
}  // namespace game_flow_test
