// The level scene file: the objects the game flow needs, and a play-through of its flow.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/log_sink.h"
#include "game_flow/zdy_script.h"
#include "tests/game_flow/level_fixture.h"
#include "tests/support/test_engine.h"

namespace game_flow_test {
namespace {

using State = GameControll::GameState;

// Loads the real "Level" scene through the engine and checks it in two ways: one test inspects the
// objects and references the game flow relies on, the other plays from the title through
// Escenario0 into Escenario1. Both reach the game through gc() and find(), which search the
// current scene on every call. That matters once the game moves to another level, because pointers
// taken earlier may no longer be valid.
class LevelSceneTest : public testing::Test {
protected:
    // ZDYscript keeps static state that outlives a scene, so it is reset here to stop one test
    // from affecting the next.
    LevelSceneTest() {
        hl::set_log_to_stderr(false);
        ZDYscript::reset_for_tests();
    }
    // A failed ASSERT here returns from load() only; the calling test carries on.
    void load() { ASSERT_EQ(engine.core->load_scene("Level"), ""); }
    // Dereferences without a null check, so a scene holding GameController must be loaded first.
    GameControll& gc() { return *engine.scene().find_any("GameController")->get_component<GameControll>(); }
    hl::GameObject* find(const std::string& name) { return engine.scene().find(name); }

    hl::test::TestEngine engine;
};

TEST_F(LevelSceneTest, HoldsTheObjectsTheFlowNeeds) {
    load();
    hl::GameObject* controller = find("GameController");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->tag(), "GameController");
    EXPECT_NE(controller->get_component<ZDYscript>(), nullptr);
    // Must be an ASSERT: the loop below indexes entries 0 to 2.
    ASSERT_EQ(gc().level_objects().size(), 3u);
    for (int n = 0; n < 3; ++n) {
        hl::GameObject* level = gc().level_objects()[n].get();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->name(), "Escenario" + std::to_string(n));
        hl::GameObject* cameras = level->find_child("Cameras");
        ASSERT_NE(cameras, nullptr) << level->name();
        hl::GameObject* main = cameras->find_child("MainCamera");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->tag(), "MainCamera");
        EXPECT_NE(main->get_component<hl::Camera>(), nullptr);
        for (const char* child : {"StartPointPlayer", "RespawnPoint", "Ground"})
            EXPECT_NE(level->find_child(child), nullptr) << level->name() << "/" << child;
        // Each comparison adds 0 or 1, and only direct children of the level are counted, so a
        // tagged object nested deeper would be missed.
        int finish = 0, exit = 0, stay = 0, enemies = 0;
        for (size_t i = 0; i < level->child_count(); ++i) {
            const std::string& tag = level->child(i)->tag();
            finish += tag == "Finish";
            exit += tag == "Exit";
            stay += tag == "Stay";
            enemies += tag == "Enemy";
        }
        EXPECT_GT(finish, 0);
        EXPECT_GT(exit, 0);
        EXPECT_GT(stay, 0);
        EXPECT_GT(enemies, 0);
    }
    hl::GameObject* player = engine.scene().find_any("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->tag(), "Player");
    EXPECT_NE(player->get_component<PlayerControl>(), nullptr);
    EXPECT_EQ(gc()._player.get(), player);
    ASSERT_TRUE(gc()._StartcamCam);
    EXPECT_EQ(gc()._StartcamCam->object().name(), "TitleCamera");
    ASSERT_EQ(gc().prefab.size(), 2u);
    // Protesters are created at run time from these templates, so each must carry the tag and
    // script that the counting of enemies depends on.
    for (const ManifType& m : gc().prefab) {
        ASSERT_TRUE(m.prefab);
        EXPECT_TRUE(m.prefab->is_template());
        EXPECT_EQ(m.prefab->tag(), "Enemy");
        EXPECT_NE(m.prefab->get_component<IAControll>(), nullptr);
    }
    EXPECT_NE(find("Respawn"), nullptr);
    hl::GameObject* menu = find("CanvasMainUI");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->get_component<MainUI>(), nullptr);
    // Looks the buttons up by index, so they must be the first three children of the canvas, in
    // this order.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(menu->child(i)->name(), "Boton" + std::to_string(i));
    ASSERT_NE(find("CanvasMision"), nullptr);
    EXPECT_NE(find("CanvasMision")->get_component<CanvasMisionUI>(), nullptr);
    EXPECT_EQ(gc().first_person_camera_index(), 0);
}

TEST_F(LevelSceneTest, TitleToPlayToNextLevel) {
    load();
    engine.frames(1);
    EXPECT_EQ(gc().estado, State::Start);
    EXPECT_TRUE(find("TitleCamera")->get_component<hl::Camera>()->enabled());
    EXPECT_FALSE(find("CanvasMainUI")->find_child("Boton0")->active_self());

    // The menu's level button 0, pressed twice: it makes Escenario0 the active level and counts.
    auto* ui = find("CanvasMainUI")->get_component<MainUI>();
    ui->MainMenuTransition();
    for (int press = 0; press < 2; ++press) {
        // Leaves exactly one level active before the click is handled; the other two are switched
        // off by the same comparison.
        for (const auto& level : gc().level_objects()) level->set_active(level->name() == "Escenario0");
        ui->BotonClickPreRunning(0);
        engine.frames(1);
    }
    EXPECT_EQ(gc().nivelAct, "Escenario0");
    EXPECT_TRUE(engine.scene().find_any("CanvasMision")->find_child("Mision")->active_self());
    // At the start point; its navigation agent keeps it on the mesh, its body's centre 1 m above it.
    const hl::Vec3 start = find("StartPointPlayer")->position();
    // A start at (x, 0, z) puts the player at (x, 1, z), with a tolerance of 1 mm.
    EXPECT_LT(hl::distance(find("Player")->position(), start + hl::Vec3{0, 1, 0}), 0.001f);
    gc().setRunning();
    // 1500 frames, or 25 seconds at 60 frames per second; the clock check below allows one tick
    // less.
    engine.frames(60 * 25);
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_GE(gc().time, 24);
    EXPECT_GT(engine.scene().find_all_with_tag("Enemy").size(), 4u);  // respawned ones joined

    // From level 0 the next is Escenario1, and play resumes there without going through the menu
    // again.
    gc().NextLevel();
    engine.frames(2);
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_EQ(gc().nivelAct, "Escenario1");
    EXPECT_TRUE(find("CanvasMision")->find_child("Mision")->active_self());
    EXPECT_TRUE(find("Escenario1")
                    ->find_child("Cameras")
                    ->find_child("MainCamera")
                    ->get_component<hl::Camera>()
                    ->enabled());
    // The new level begins in its own MainCamera view, so the player's first-person camera must be
    // off.
    EXPECT_FALSE(find("Player")->find_child("FPCamera")->get_component<hl::Camera>()->enabled());
}

}  // namespace
}  // namespace game_flow_test
