// The level scene's protester templates and points: what the protester's rules and the other components
// expect to find on them, and a respawned protester that walks and falls.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/log_sink.h"
#include "engine_api/animation.h"
#include "engine_api/audio.h"
#include "engine_api/navigation.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "engine_api/renderer.h"
#include "engine_api/scene.h"
#include "game_flow/game_controll.h"
#include "protesters/ia_controll.h"
#include "tests/support/test_engine.h"

namespace protesters_test {
namespace {

// Checks the real level scene instead of a scene built in code. Each test first calls the loader,
// which stores the chosen level in the preferences and then loads the scene; the controller found
// there supplies the templates, the level objects and the counters. Two tests only inspect loaded
// data, while the last spawns a protester and runs frames to watch it walk and fall.
class ProtesterContentTest : public testing::Test {
protected:
    // Returns void because ASSERT_EQ can only be used in a void function. The preference is
    // written first so that it is in place when the scene loads; an empty string from the load
    // means success.
    void load_riot() {
        hl::set_log_to_stderr(false);
        engine.core->prefs().set_string("Nivel", "Escenario1");
        ASSERT_EQ(engine.core->load_scene("Level"), "");
    }
    // Dereferences the lookup unchecked, so the scene must be loaded before this is called.
    GameControll& gc() { return *engine.scene().find_any("GameController")->get_component<GameControll>(); }
    hl::test::TestEngine engine;
};

TEST_F(ProtesterContentTest, EveryTemplateIsACompleteProtester) {
    load_riot();
    ASSERT_FALSE(gc().prefab.empty());
    for (const ManifType& kind : gc().prefab) {
        hl::GameObject& t = *kind.prefab;
        SCOPED_TRACE(t.name());
        EXPECT_EQ(t.tag(), "Enemy");
        EXPECT_NE(t.get_component<IAControll>(), nullptr);
        EXPECT_NE(t.get_component<hl::MeshRenderer>(), nullptr) << "the health colour";
        EXPECT_NE(t.get_component<hl::NavAgent>(), nullptr);
        EXPECT_NE(t.get_component<hl::AudioSource>(), nullptr) << "the hit sound, on the root";
        auto* body = t.get_component<hl::Body>();
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->isKinematic) << "pushes move it";
        EXPECT_FALSE(body->useGravity);
        EXPECT_TRUE(body->freezeRotation);
        // Applies the drag over fifty steps of 0.02 s, one second in all. A drag of 4 leaves
        // 1/1.08 to the 50th power, about 0.02 of the speed, and passes; a drag of 3 leaves about
        // 0.054 and fails.
        EXPECT_LT(std::pow(1 / (1 + body->drag * 0.02f), 50.0f), 0.05f) << "a push fades within a second";
        auto* capsule = t.get_component<hl::CapsuleVolume>();
        ASSERT_NE(capsule, nullptr);
        EXPECT_FALSE(capsule->isTrigger);
        // From just above the ground (a gravity-free body needs no resting contact with it) to the head.
        float bottom = capsule->center.y - capsule->height / 2;
        // A capsule centred at height 1 and 1.8 tall spans 0.1 to 1.9, which meets all three
        // limits.
        EXPECT_GT(bottom, 0);
        EXPECT_LE(bottom, 0.2f);
        EXPECT_GE(capsule->center.y + capsule->height / 2, 1.7f);

        // One trigger, the reach volume, on a direct child tagged "ActionEnemy".
        int triggers = 0;
        for (hl::Volume* v : t.get_components_in_children<hl::Volume>(true)) {
            if (!v->isTrigger) continue;
            ++triggers;
            EXPECT_EQ(v->object().parent(), &t);
            EXPECT_EQ(v->object().tag(), "ActionEnemy");
            // The cast gives null for a volume of another shape, so the assertion stops the test
            // before the radius is read.
            auto* sphere = dynamic_cast<hl::SphereVolume*>(v);
            ASSERT_NE(sphere, nullptr);
            EXPECT_NEAR(sphere->radius, 1.5, 0.3);
        }
        EXPECT_EQ(triggers, 1);

        auto* burst = t.get_component_in_children<hl::ParticleSystem>(true);
        ASSERT_NE(burst, nullptr);
        EXPECT_FALSE(burst->loop);
        EXPECT_FALSE(burst->playOnAwake);
        EXPECT_FALSE(burst->collisions) << "a colliding effect would count as smoke for the others";

        auto* model = t.get_component_in_children<hl::Animator>(true);
        ASSERT_NE(model, nullptr);
        // The size must be checked before front(), which is undefined on an empty vector.
        ASSERT_GE(model->states.size(), 2u);
        EXPECT_TRUE(model->states.front().clip.loop) << "the walk";
        bool fall = false;
        // The fall may stand anywhere in the list, but one state must have both the name and a
        // clip that does not loop.
        for (const hl::AnimatorState& s : model->states) fall = fall || (s.name == "Muerte" && !s.clip.loop);
        EXPECT_TRUE(fall);
    }
}

TEST_F(ProtesterContentTest, EveryPointOfEveryLevelCarriesAStaticTriggerOfAboutTwoMetres) {
    load_riot();
    int points = 0;
    for (const hl::ObjectRef& level : gc().level_objects()) {
        for (size_t i = 0; i < level->child_count(); ++i) {
            hl::GameObject& point = *level->child(i);
            if (point.tag() != "Finish" && point.tag() != "Exit" && point.tag() != "Stay") continue;
            SCOPED_TRACE(point.path());
            ++points;
            auto* sphere = point.get_component<hl::SphereVolume>();
            ASSERT_NE(sphere, nullptr);
            EXPECT_TRUE(sphere->isTrigger);
            // Searching the parents as well rules out a body further up that would carry the point
            // along.
            EXPECT_EQ(point.get_component_in_parent<hl::Body>(), nullptr);
            // The radius is stored unscaled, so it is multiplied by the largest axis scale: radius
            // 1 under scale 2 gives 2 m, within the accepted 1.5 to 2.5.
            float scale = std::max({point.lossy_scale().x, point.lossy_scale().y, point.lossy_scale().z});
            EXPECT_NEAR(sphere->radius * scale, 2, 0.5);
        }
    }
    // Without this count the test would pass even if no child carried one of the three tags.
    EXPECT_GE(points, 12);
}

TEST_F(ProtesterContentTest, ARespawnedProtesterWalksAndFalls) {
    load_riot();
    gc().numRiotMax = 0;
    engine.frames(2);
    ASSERT_EQ(gc().estado, GameControll::GameState::Running);
    // Counted just before the spawn, so the later comparison sees only what the call adds.
    size_t before = engine.scene().find_all_with_tag("Enemy").size();
    gc().CrearManifestantes(1, engine.scene().find("RespawnPoint")->position());
    auto all = engine.scene().find_all_with_tag("Enemy");
    ASSERT_EQ(all.size(), before + 1);
    // Relies on the tag search listing the newest object last.
    hl::GameObject* made = all.back();
    EXPECT_EQ(made->parent(), engine.scene().find_with_tag("Respawn"));
    hl::Vec3 start = made->position();
    engine.frames(120);
    IAControll& p = *made->get_component<IAControll>();
    EXPECT_EQ(p.agent.get(), made->get_component<hl::NavAgent>());
    EXPECT_TRUE(p.agent->has_destination());
    EXPECT_GT(hl::distance(start, made->position()), 1.5f) << "walked";
    EXPECT_EQ(made->get_component<hl::MeshRenderer>()->color, hl::Color(0, 1, 0, 1));

    // Read before the health drops, so the check below measures this one death. Over 60 frames the
    // counter must rise by exactly one, which also catches a death counted again on each frame.
    int knocked_out = gc().konumRiot;
    p.actHealth = 0;
    engine.frames(60);
    EXPECT_TRUE(p.dead);
    EXPECT_EQ(gc().konumRiot, knocked_out + 1);
    // The fallen protester must still exist here, but with no volumes left, neither the solid
    // capsule nor the reach trigger.
    EXPECT_TRUE(made->get_components_in_children<hl::Volume>(true).empty());
    EXPECT_EQ(made->get_component_in_children<hl::Animator>()->CurrentState(), "Muerte");
}

}  // namespace
}  // namespace protesters_test
