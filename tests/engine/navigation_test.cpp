#include "engine_api/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "engine_api/scene.h"
#include "tests/support/crowd_level.h"
#include "tests/support/plain_crowd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"

namespace {

using hl::Vec3;

struct Box {
    Vec3 centre;
    Vec3 size;
};

// A level: a NavSurface on its root, a ground plane of `size` x `size` metres and box obstacles.
hl::GameObject* make_level(hl::Scene& s, const char* name, Vec3 origin, float size,
                           const std::vector<Box>& boxes) {
    auto* level = s.create_object(name);
    level->set_position(origin);
    level->add_component<hl::NavSurface>();
    auto* ground = s.create_object("Ground", level);
    ground->set_local_position({0, 0, 0});
    ground->add_component<hl::PlaneVolume>()->size = {size, 0, size};
    for (const Box& b : boxes) {
        auto* o = s.create_object("Obstacle", level);
        o->set_local_position(b.centre);
        o->add_component<hl::BoxVolume>()->size = b.size;
    }
    return level;
}

hl::NavAgent* make_agent(hl::Scene& s, const char* name, Vec3 at) {
    auto* o = s.create_object(name);
    o->set_position(at);
    return o->add_component<hl::NavAgent>();
}

struct NavigationTest : ::testing::Test {
    hl::test::TestEngine engine;
    void frame() { engine.core->run_frame(1.0f / 60); }
    // Runs frames until every agent has arrived (or `limit` frames), calling `each` after every frame.
    int walk(const std::vector<hl::NavAgent*>& agents, int limit, const std::function<void()>& each = {}) {
        for (int i = 0; i < limit; ++i) {
            frame();
            if (each) each();
            if (std::all_of(agents.begin(), agents.end(), [](hl::NavAgent* a) { return a->arrived(); }))
                return i;
        }
        return limit;
    }
};

}  // namespace

TEST_F(NavigationTest, AgentWalksRoundAnObstacleToItsDestination) {
    hl::NavAgent* agent = nullptr;
    engine.core->load_scene_with("Walk", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 20, {{{0, 1, 0}, {12, 2, 1}}});  // a wall across the way
        agent = make_agent(s, "Walker", {0, 0, -5});
    });
    ASSERT_NE(engine.core->service<hl::Navigation>()->active_surface(), nullptr);
    EXPECT_GT(engine.core->service<hl::Navigation>()->active_surface()->polygon_count(), 0);
    agent->set_destination({0, 0, 5});
    EXPECT_LT(hl::distance(agent->destination(), {0, 0, 5}), 1e-3f);  // on the mesh
    float widest = 0;
    bool crossed_wall = false;
    int frames = walk({agent}, 60 * 20, [&] {
        Vec3 p = agent->object().position();
        widest = std::max(widest, std::fabs(p.x));
        if (std::fabs(p.x) < 6 && std::fabs(p.z) < 0.5f) crossed_wall = true;
    });
    EXPECT_LT(frames, 60 * 20);
    EXPECT_FALSE(crossed_wall);
    EXPECT_GT(widest, 6);
    EXPECT_LT(hl::distance(agent->object().position(), {0, 0, 5}), 0.1f);
    EXPECT_FALSE(agent->path_pending());
    EXPECT_TRUE(agent->has_path());
    // It turned towards its motion: at the end it faces roughly back towards the wall's end.
    EXPECT_GT(agent->object().forward().z, 0);
}

TEST_F(NavigationTest, StoppedAgentHoldsStillAndKeepsItsDestination) {
    hl::NavAgent* agent = nullptr;
    engine.core->load_scene_with("Stop", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 20, {});
        agent = make_agent(s, "Walker", {-5, 0, 0});
    });
    agent->set_destination({5, 0, 0});
    for (int i = 0; i < 30; ++i) frame();
    agent->isStopped = true;
    frame();
    Vec3 held = agent->object().position();
    EXPECT_GT(held.x, -5);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(agent->object().position(), held);
    EXPECT_EQ(agent->velocity(), Vec3::zero());
    EXPECT_LT(hl::distance(agent->destination(), {5, 0, 0}), 1e-3f);
    agent->isStopped = false;
    EXPECT_LT(walk({agent}, 600), 600);
    EXPECT_LT(hl::distance(agent->object().position(), {5, 0, 0}), 0.1f);
}

TEST_F(NavigationTest, StoppingDistanceAndVelocity) {
    hl::NavAgent* agent = nullptr;
    engine.core->load_scene_with("Stopping", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 20, {});
        agent = make_agent(s, "Walker", {-5, 0, 0});
        agent->stoppingDistance = 2;
        agent->speed = 4;
    });
    agent->set_destination({5, 0, 0});
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NEAR(agent->velocity().x, 4, 0.2f);
    EXPECT_NEAR(agent->remaining_distance(), 5 - agent->object().position().x, 0.05f);
    for (int i = 0; i < 240; ++i) frame();
    EXPECT_TRUE(agent->arrived());
    EXPECT_NEAR(agent->object().position().x, 3, 0.6f);
    agent->set_velocity({0, 0, 0});
    EXPECT_EQ(agent->velocity(), Vec3::zero());
}

TEST_F(NavigationTest, TwoAgentsCrossWithoutOverlapping) {
    hl::NavAgent *a = nullptr, *b = nullptr;
    engine.core->load_scene_with("Cross", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 20, {});
        a = make_agent(s, "A", {-5, 0, 0});
        b = make_agent(s, "B", {5, 0, 0.1f});
    });
    a->set_destination({5, 0, 0});
    b->set_destination({-5, 0, 0.1f});
    float closest = 100;
    int frames = walk({a, b}, 60 * 15, [&] {
        closest = std::min(closest, hl::distance(a->object().position(), b->object().position()));
    });
    EXPECT_LT(frames, 60 * 15);
    EXPECT_GE(closest, 0.9f * (a->radius + b->radius));
    EXPECT_LT(hl::distance(a->object().position(), {5, 0, 0}), 0.2f);
    EXPECT_LT(hl::distance(b->object().position(), {-5, 0, 0.1f}), 0.2f);
}

TEST_F(NavigationTest, PushedAgentCarriesOnFromWhereItStands) {
    hl::NavAgent *moved = nullptr, *pushed = nullptr;
    engine.core->load_scene_with("Push", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 30, {});
        moved = make_agent(s, "Moved", {-4, 0, -8});
        pushed = make_agent(s, "Pushed", {4, 0, -8});
        auto* body = pushed->object().add_component<hl::Body>();
        body->useGravity = false;
        body->freezeRotation = true;
        body->drag = 8;
        pushed->object().add_component<hl::CapsuleVolume>()->center = {0, 1, 0};
    });
    moved->set_destination({-4, 0, 8});
    pushed->set_destination({4, 0, 8});
    for (int i = 0; i < 60; ++i) frame();
    // One is moved by its transform, the other pushed through its body.
    Vec3 before = moved->object().position();
    moved->object().set_position(before + Vec3(3, 0, 0));
    pushed->object().get_component<hl::Body>()->add_force({15, 0, 0}, hl::ForceMode::VelocityChange);
    float pushed_from = pushed->object().position().x;
    frame();
    EXPECT_NEAR(moved->object().position().x, before.x + 3, 0.2f);
    EXPECT_GT(moved->object().position().z, before.z);  // carried on along its way
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_GT(pushed->object().position().x, pushed_from + 0.3f);
    EXPECT_LT(walk({moved, pushed}, 60 * 15), 60 * 15);
    EXPECT_LT(hl::distance(moved->object().position(), {-4, 0, 8}), 0.2f);
    EXPECT_LT(hl::distance(pushed->object().position(), {4, 0, 8}), 0.2f);
}

TEST_F(NavigationTest, AgentsWalkOnTheSurfaceOfTheActiveLevel) {
    hl::NavAgent* agent = nullptr;
    hl::GameObject *one = nullptr, *two = nullptr;
    engine.core->load_scene_with("Levels", [&](hl::Scene& s) {
        one = make_level(s, "Level1", {}, 20, {});
        two = make_level(s, "Level2", {100, 0, 0}, 20, {});
        two->set_active(false);
        agent = make_agent(s, "Walker", {0, 0, 0});
    });
    hl::Navigation& nav = *engine.core->service<hl::Navigation>();
    EXPECT_EQ(&nav.active_surface()->object(), one);
    agent->set_destination({5, 0, 0});
    EXPECT_LT(walk({agent}, 600), 600);

    one->set_active(false);
    two->set_active(true);
    frame();
    EXPECT_EQ(&nav.active_surface()->object(), two);
    EXPECT_FALSE(agent->on_mesh());  // it stands far from the new level's ground
    agent->object().set_position({98, 0, 0});
    agent->set_destination({105, 0, 0});
    EXPECT_LT(hl::distance(agent->destination(), {105, 0, 0}), 1e-3f);
    EXPECT_LT(walk({agent}, 600), 600);
    EXPECT_TRUE(agent->on_mesh());
    EXPECT_LT(hl::distance(agent->object().position(), {105, 0, 0}), 0.1f);
    EXPECT_EQ(nav.agent_count(), 1u);
}

TEST_F(NavigationTest, OffMeshDestinationsWalkAsCloseAsTheyCan) {
    hl::NavAgent* agent = nullptr;
    engine.core->load_scene_with("Far", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 10, {});
        agent = make_agent(s, "Walker", {0, 0, 0});
    });
    agent->set_destination({500, 3, 0});
    Vec3 d = agent->destination();
    EXPECT_LT(d.x, 5.01f);  // projected onto the mesh's edge
    EXPECT_GT(d.x, 3.5f);
    EXPECT_LT(walk({agent}, 600), 600);
    EXPECT_LE(hl::distance(agent->object().position(), d), agent->radius + 0.05f);
    agent->set_destination({std::nanf(""), 0, 0});  // ignored
    EXPECT_EQ(agent->destination(), d);
}

TEST_F(NavigationTest, DegenerateAgentsAndLevelsWithoutSurfaceNeitherCrashNorGiveNaN) {
    std::vector<hl::NavAgent*> agents;
    engine.core->load_scene_with("Odd", [&](hl::Scene& s) {
        // A surface with nothing walkable below it, and a level with no surface at all.
        s.create_object("EmptyLevel")->add_component<hl::NavSurface>();
        auto* bare = s.create_object("BareLevel");
        bare->add_component<hl::PlaneVolume>();
        agents.push_back(make_agent(s, "Plain", {0, 0, 0}));
        auto* odd = make_agent(s, "Odd", {1, 0, 0});
        odd->speed = 0;
        odd->radius = 0;
        odd->acceleration = -3;
        odd->angularSpeed = std::nanf("");
        agents.push_back(odd);
    });
    EXPECT_EQ(engine.core->service<hl::Navigation>()->active_surface(), nullptr);
    for (auto* a : agents) a->set_destination({4, 0, 4});
    for (int i = 0; i < 30; ++i) frame();
    for (auto* a : agents) {
        EXPECT_TRUE(hl::is_finite(a->object().position()));
        EXPECT_EQ(a->velocity(), Vec3::zero());
        EXPECT_TRUE(std::isfinite(a->remaining_distance()));
        EXPECT_FALSE(a->has_path());
        EXPECT_FALSE(a->on_mesh());
    }
    EXPECT_EQ(agents[0]->object().position(), Vec3(0, 0, 0));

    // On a real surface the odd agent joins and stays finite.
    hl::test::TestEngine other;
    hl::NavAgent* odd = nullptr;
    other.core->load_scene_with("OddOnMesh", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 10, {});
        odd = make_agent(s, "Odd", {1, 0, 0});
        odd->speed = 0;
        odd->radius = 0;
        odd->angularSpeed = std::nanf("");
        odd->stoppingDistance = -1;
    });
    odd->set_destination({3, 0, 3});
    other.frames(30);
    EXPECT_TRUE(odd->on_mesh());
    EXPECT_TRUE(hl::is_finite(odd->object().position()));
    EXPECT_TRUE(std::isfinite(odd->remaining_distance()));
}

TEST(NavigationScene, LevelFromASceneFileBakesAndAgentsWalkIt) {
    namespace fs = std::filesystem;
    const hl::test::TempDir temp("holdline_navigation");
    const fs::path& dir = temp.path();
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "level.json") << R"({
      "scene": "NavLevel",
      "objects": [
        { "name": "Level", "tag": "Nivel",
          "components": [ { "type": "NavSurface", "fields": { "agentRadius": 0.4, "cellSize": 0.2 } } ],
          "children": [
            { "name": "Ground", "tag": "Ground",
              "components": [ { "type": "PlaneVolume", "fields": { "size": [30, 0, 30] } } ] },
            { "name": "Wall", "position": [0, 1, 0],
              "components": [ { "type": "BoxVolume", "fields": { "size": [20, 2, 1], "center": [0, 0, 0] } } ] },
            { "name": "Goal", "tag": "Finish", "position": [0, 0, 10],
              "components": [ { "type": "SphereVolume", "fields": { "isTrigger": true, "radius": 1 } } ] } ] },
        { "name": "Protester", "tag": "Enemy", "position": [0, 0, -8],
          "components": [
            { "type": "NavAgent", "fields": { "speed": 6, "angularSpeed": 360, "acceleration": 20,
                                               "stoppingDistance": 0.2, "radius": 0.4, "isStopped": false } },
            { "type": "Body", "fields": { "mass": 70, "isKinematic": true, "useGravity": false,
                                           "freezeRotation": true, "drag": 0, "angularDrag": 0.05 } },
            { "type": "CapsuleVolume", "fields": { "center": [0, 1, 0], "radius": 0.4, "height": 2,
                                                    "direction": 1 } } ] }
      ] })";
    hl::test::TestEngine engine(dir.string());
    ASSERT_EQ(engine.core->load_scene("NavLevel"), "");
    auto* agent = engine.scene().find("Protester")->get_component<hl::NavAgent>();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->speed, 6);
    agent->set_destination({0, 0, 10});
    for (int i = 0; i < 60 * 20 && !agent->arrived(); ++i) engine.frames(1);
    EXPECT_TRUE(agent->arrived());
    // The kinematic body followed the agent: a ray from above meets its capsule.
    Vec3 p = agent->object().position();
    auto hit = engine.core->service<hl::Physics>()->raycast(p + Vec3(0, 10, 0), {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Protester");
    EXPECT_NEAR(hit->point.y, 2, 0.05f);
}

// Two files of agents walking head-on through each other at full speed: each agent sees the ones coming
// in time to step aside, so no two overlap by more than a tenth of their radii.
TEST_F(NavigationTest, TwoFilesCrossingHeadOnKeepApart) {
    std::vector<hl::NavAgent*> agents;
    engine.core->load_scene_with("Files", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 40, {});
        for (int i = 0; i < 6; ++i) {
            agents.push_back(make_agent(s, "West", {-12, 0, -5 + 2.0f * i}));
            agents.push_back(make_agent(s, "East", {12, 0, -5 + 2.0f * i + 0.3f}));
        }
    });
    for (hl::NavAgent* a : agents) {
        Vec3 p = a->object().position();
        a->set_destination({-p.x, 0, p.z});
    }
    float worst = 100;  // closest distance over the sum of radii
    // The crowd steers each agent every few frames; its object still moves smoothly every frame: no
    // frame moves it much further than its speed allows, and it does not stand still in between.
    std::vector<Vec3> last;
    for (hl::NavAgent* a : agents) last.push_back(a->object().position());
    float longest = 0, shortest_midway = 100;  // a frame's move over speed x frame time
    int frames = walk(agents, 60 * 30, [&] {
        for (size_t i = 0; i < agents.size(); ++i) {
            for (size_t j = i + 1; j < agents.size(); ++j)
                worst = std::min(
                    worst, hl::distance(agents[i]->object().position(), agents[j]->object().position()) /
                               (agents[i]->radius + agents[j]->radius));
            Vec3 p = agents[i]->object().position();
            float step = hl::distance(p, last[i]) / (agents[i]->speed / 60);
            last[i] = p;
            longest = std::max(longest, step);
            if (std::fabs(p.x) < 6) shortest_midway = std::min(shortest_midway, step);
        }
    });
    EXPECT_LT(frames, 60 * 30);
    EXPECT_GE(worst, 0.9f);
    EXPECT_LT(longest, 1.5f);
    EXPECT_GT(shortest_midway, 0.1f);  // avoidance slows some to a fifth
    for (hl::NavAgent* a : agents) EXPECT_TRUE(a->arrived()) << a->object().name();
}

// A push on the body of a walking agent moves its object on in the push's direction, frame after frame as
// the push dies away, and is never undone; the agent walks on from there to its destination.
TEST_F(NavigationTest, PushedWhileWalkingThePushStandsAndTheAgentWalksOn) {
    hl::NavAgent* agent = nullptr;
    engine.core->load_scene_with("Push", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 30, {});
        agent = make_agent(s, "Walker", {0, 0, -10});
        auto* body = agent->object().add_component<hl::Body>();
        body->useGravity = false;
        body->freezeRotation = true;
        body->drag = 4;
        agent->object().add_component<hl::CapsuleVolume>()->center = {0, 1, 0};
    });
    agent->set_destination({0, 0, 10});
    for (int i = 0; i < 60; ++i) frame();
    const Vec3 at_push = agent->object().position();
    agent->object().get_component<hl::Body>()->add_force({6, 0, 0}, hl::ForceMode::VelocityChange);
    float x = at_push.x;
    for (int i = 0; i < 30; ++i) {
        frame();
        float now = agent->object().position().x;
        // The agent steers back towards its path a few millimetres a frame; undoing the push would be more.
        EXPECT_GE(now, x - 0.01f) << "frame " << i << ": the push was undone";
        x = now;
        EXPECT_TRUE(agent->on_mesh());
    }
    EXPECT_GT(x, at_push.x + 0.8f);  // about 6 / 4 m at a drag of 4 per second, less the agent's steering
    EXPECT_GT(agent->object().position().z, at_push.z + 1.5f);  // it kept walking while pushed
    EXPECT_LT(walk({agent}, 60 * 15), 60 * 15);
    EXPECT_LT(hl::distance(agent->object().position(), {0, 0, 10}), 0.2f);
}

// Placed off the surface, an agent holds still where it was put; placed next to the mesh's edge, it is
// kept on the mesh; placed back on the surface, it walks on to its destination.
TEST_F(NavigationTest, PlacedOffTheSurfaceHoldsStillUntilPlacedBack) {
    hl::NavAgent* agent = nullptr;
    engine.core->load_scene_with("Off", [&](hl::Scene& s) {
        make_level(s, "Level", {}, 20, {});
        agent = make_agent(s, "Walker", {-5, 0, 0});
    });
    auto* nav = engine.core->service<hl::Navigation>();
    agent->set_destination({5, 0, 0});
    for (int i = 0; i < 30; ++i) frame();
    struct Case {
        const char* name;
        Vec3 place;
        bool on;
    };
    const Case cases[] = {
        {"beyond the edge", {16, 0, 0}, false},
        {"above the ground", {0, 3, 0}, false},
        {"just past the eroded edge", {9.8f, 0, 0}, true},
    };
    for (const Case& c : cases) {
        agent->object().set_position({0, 0, 0});
        for (int i = 0; i < 5; ++i) frame();
        ASSERT_TRUE(agent->on_mesh()) << c.name;
        agent->object().set_position(c.place);
        for (int i = 0; i < 30; ++i) {
            frame();
            EXPECT_EQ(agent->on_mesh(), c.on) << c.name;
            if (c.on) continue;
            EXPECT_EQ(agent->object().position(), c.place) << c.name << ": moved back onto the surface";
            EXPECT_EQ(agent->velocity(), Vec3::zero()) << c.name;
            EXPECT_EQ(nav->agent_count(), 0u) << c.name;
        }
        EXPECT_TRUE(agent->has_destination()) << c.name;
        if (c.on) {
            auto foot = nav->nearest_point(agent->object().position(), 0.1f);
            EXPECT_TRUE(foot && hl::distance(*foot, agent->object().position()) < 0.02f) << c.name;
        }
    }
    agent->object().set_position({0, 0, 0});
    EXPECT_LT(walk({agent}, 60 * 10), 60 * 10);
    EXPECT_LT(hl::distance(agent->object().position(), {5, 0, 0}), 0.2f);
}

namespace {

// Pairs of agents of radius r overlapping by more than 2 cm: centres closer than 2 r - 0.02 m,
// across the ground.
int overlaps(const std::vector<Vec3>& at, float r) {
    std::unordered_map<int64_t, std::vector<int>> cells;
    const float d = 2 * r - 0.02f;
    auto cell = [d](float v) { return static_cast<int64_t>(std::floor(v / d)); };
    for (int i = 0; i < static_cast<int>(at.size()); ++i)
        cells[(cell(at[i].x) << 32) ^ (cell(at[i].z) & 0xffffffff)].push_back(i);
    int n = 0;
    for (int i = 0; i < static_cast<int>(at.size()); ++i)
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dz = -1; dz <= 1; ++dz) {
                auto it = cells.find(((cell(at[i].x) + dx) << 32) ^ ((cell(at[i].z) + dz) & 0xffffffff));
                if (it == cells.end()) continue;
                for (int j : it->second)
                    if (j > i && std::hypot(at[i].x - at[j].x, at[i].z - at[j].z) < d) ++n;
            }
    return n;
}

float p99(std::vector<float> v) {
    if (v.empty()) return 0;
    size_t k = v.size() * 99 / 100;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

}  // namespace

// The crowd as the player sees it, 60 frames a second: every object's motion from frame to frame is
// smooth (no acceleration beyond what the agents allow, give or take the crowd's own shoving), its agent
// reports the velocity it really moves at, it stays on the ground, and people overlap deeply no more often
// than in a plain crowd loop that steers everyone every frame on the same level.
TEST(NavigationCrowd, EveryAgentMovesSmoothlyOnTheSurfaceAtItsReportedVelocity) {
    constexpr float kDt = 1.0f / 60;
    constexpr int kWarmUp = 90, kFrames = 150;
    // People start within 30 m of the middle and head for points within 8 m of it: the crowd thickens.
    constexpr float kStart = 40, kGoal = 15;
    for (int n : {250, 1000}) {
        hl::test::TestEngine engine;
        std::vector<hl::NavAgent*> agents;
        hl::test::CrowdPoints place{7}, aim{11};
        engine.core->load_scene_with("Crowd", [&](hl::Scene& s) {
            hl::test::make_crowd_level(s, 100);
            for (int i = 0; i < n; ++i) agents.push_back(make_agent(s, "Walker", place.point(kStart)));
        });
        auto* nav = engine.core->service<hl::Navigation>();
        ASSERT_EQ(nav->agent_count(), static_cast<size_t>(n));
        const float accel = agents[0]->acceleration, r = agents[0]->radius;

        std::vector<float> accelerations, velocity_errors;
        float worst_off = 0;
        long deep = 0;
        std::vector<Vec3> before(n), motion(n), at(n);
        for (int f = 0; f < kWarmUp + kFrames; ++f) {
            for (hl::NavAgent* a : agents)
                if (a->arrived()) a->set_destination(aim.point(kGoal));
            engine.core->run_frame(kDt);
            for (int i = 0; i < n; ++i) {
                at[i] = agents[i]->object().position();
                Vec3 m = (at[i] - before[i]) / kDt;
                if (f > kWarmUp) {
                    accelerations.push_back((m - motion[i]).length() / kDt);
                    velocity_errors.push_back((agents[i]->velocity() - m).length());
                    auto ground = nav->nearest_point(at[i], 1);
                    worst_off = std::max(worst_off, ground ? hl::distance(*ground, at[i]) : 1e9f);
                }
                motion[i] = m;
                before[i] = at[i];
            }
            if (f >= kWarmUp) deep += overlaps(at, r);
        }

        // The yardstick: the same level, starts and destination draws, a plain crowd loop.
        hl::test::PlainCrowd plain(*engine.scene().find("Level")->get_component<hl::NavSurface>(), *agents[0],
                                   n);
        hl::test::CrowdPoints place2{7}, aim2{11};
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) ids.push_back(plain.add(place2.point(kStart)));
        for (int i = 0; i < n; ++i) plain.set_destination(ids[i], aim2.point(kGoal));
        long plain_deep = 0;
        for (int f = 0; f < kWarmUp + kFrames; ++f) {
            if (f > 0)
                for (int id : ids)
                    if (plain.arrived(id)) plain.set_destination(id, aim2.point(kGoal));
            plain.update(kDt);
            for (int i = 0; i < n; ++i) at[i] = plain.position(ids[i]);
            if (f >= kWarmUp) plain_deep += overlaps(at, r);
        }

        EXPECT_LE(p99(accelerations), 1.5f * accel) << n << " agents";
        EXPECT_LE(p99(velocity_errors), 0.05f) << n << " agents";
        EXPECT_LE(worst_off, 0.02f) << n << " agents";
        // Two runs of a crowd this size differ a little by chance: a tenth, and one overlap a second.
        EXPECT_LE(double(deep), 1.1 * double(plain_deep) + kFrames / 60.0) << n << " agents";
        std::printf(
            "%d agents: acceleration p99 %.2f m/s^2, velocity error p99 %.4f m/s, off %.4f m, deep %ld "
            "(plain %ld)\n",
            n, p99(accelerations), p99(velocity_errors), worst_off, deep, plain_deep);
    }
}
