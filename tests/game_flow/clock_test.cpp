// The level clock, the respawn timer and the Tab camera cycling of the game flow controller.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_api/input.h"
#include "tests/game_flow/level_fixture.h"

namespace game_flow_test {
namespace {

using State = GameControll::GameState;

class ClockTest : public LevelTest {
protected:
    // Starts a Race level directly in Running (as after a restart).
    void start_running(const LevelOptions& options = {}) {
        prefs().set_string("Nivel", "Escenario0");
        load(options);
        ASSERT_EQ(gc().estado, State::Running);
    }
};

TEST_F(ClockTest, ClockTextsRollOverAtSixtySeconds) {
    struct Case {
        int ticks;
        const char* min;
        const char* sec;
    };
    const Case cases[] = {{1, "00", "01"},  {59, "00", "59"},  {60, "01", "00"},
                          {61, "01", "01"}, {599, "09", "59"}, {600, "10", "00"}};
    dt = 0.25f;
    start_running();
    for (const Case& c : cases) {
        run_until_time(c.ticks);
        EXPECT_EQ(gc().strMin, c.min) << c.ticks << " ticks";
        EXPECT_EQ(gc().strSec, c.sec) << c.ticks << " ticks";
        EXPECT_EQ(gc().timeSec, c.ticks % 60);
        EXPECT_EQ(gc().lasttime, c.ticks);
    }
}

TEST_F(ClockTest, PauseStopsTheClockAndResumingCountsOnlyAChangedSecond) {
    // Pausing just after a tick (same second on resume) and just before one (the second changes).
    struct Case {
        double fraction_at_pause;  // fractional part of game time when the pause starts
        int ticks_on_resume;
    };
    const Case cases[] = {{0.1, 0}, {0.95, 1}};
    for (const Case& c : cases) {
        dt = 0.05f;
        start_running();
        run_until_time(3);
        while (std::fmod(core->time().time(), 1.0) + 1e-6 < c.fraction_at_pause) frame();
        gc().setEstadoPause();
        frames(200);
        EXPECT_EQ(gc().estado, State::Pause);
        EXPECT_EQ(core->time().scale(), 0.0f);
        int paused_time = gc().time;
        double paused_game_time = core->time().time();
        frames(200);
        EXPECT_EQ(gc().time, paused_time);
        EXPECT_EQ(core->time().time(), paused_game_time);

        gc().setEstadoRunning();
        frame();
        EXPECT_EQ(gc().estado, State::Running);
        EXPECT_EQ(core->time().scale(), 1.0f);
        EXPECT_EQ(gc().time, paused_time + c.ticks_on_resume) << "paused at fraction " << c.fraction_at_pause;
    }
}

TEST_F(ClockTest, RespawnTicksComeEveryTenOrElevenClockTicks) {
    for (float step : {1.0f / 60, 1.0f / 30, 0.3f}) {
        dt = step;
        start_running({.numRiotMax = 100});
        std::vector<int> respawn_times;
        int protesters = 0;
        while (gc().time < 120) {
            frame();
            int now = count_tag("Enemy");
            if (now > protesters) respawn_times.push_back(gc().time);
            protesters = now;
        }
        ASSERT_GE(respawn_times.size(), 9u) << "frame time " << step;
        for (size_t i = 1; i < respawn_times.size(); ++i) {
            int gap = respawn_times[i] - respawn_times[i - 1];
            EXPECT_TRUE(gap == 10 || gap == 11) << "gap " << gap << " at frame time " << step;
        }
        // Respawned protesters go under the "Respawn" parent, at the respawn point.
        hl::GameObject* first = scene().find_with_tag("Enemy");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->parent(), scene().find("Respawn"));
        EXPECT_EQ(first->position(), scene().find("RespawnPoint")->position());
    }
}

TEST_F(ClockTest, NoRespawnInTheFrameTheLevelEnds) {
    for (bool level_ends : {false, true}) {
        dt = 0.25f;
        prefs().set_string("Nivel", "Escenario1");  // Riot: ends when no protester is left in play
        load({.protesters = 1, .secToRespawn = 0.1f});
        ASSERT_EQ(gc().tipoScoreNivel, GameControll::LevelType::Race);  // read from the first frame on
        frames(2);
        ASSERT_EQ(gc().tipoScoreNivel, GameControll::LevelType::Riot);
        // Wait for a frame that will count a tick with the respawn timer due.
        while (static_cast<int>(core->time().time() + dt) == static_cast<int>(core->time().time())) frame();
        int enemies = count_tag("Enemy");
        int ticks = gc().time;
        if (level_ends)
            for (hl::GameObject* e : scene().find_all_with_tag("Enemy"))
                e->get_component<IAControll>()->dead = true;
        frame();
        EXPECT_EQ(gc().time, ticks + 1);
        EXPECT_EQ(gc().lasttime, ticks + 1);
        if (level_ends) {
            EXPECT_EQ(gc().estado, State::Ended);
            EXPECT_EQ(count_tag("Enemy"), enemies);
            EXPECT_GE(gc().respawnSec, 0.1f);  // the timer was not restarted
            EXPECT_EQ(gc().finishTime, ticks + 1);
            EXPECT_EQ(core->time().scale(), 0.0f);
        } else {
            EXPECT_EQ(gc().estado, State::Running);
            EXPECT_EQ(count_tag("Enemy"), enemies + 1);
            EXPECT_EQ(gc().respawnSec, 0.0f);
        }
    }
}

TEST_F(ClockTest, RespawnNeedsRoomAndTheRespawnParent) {
    struct Case {
        int numRiotMax;
        bool respawn_parent;
        int created;
    };
    const Case cases[] = {{5, true, 1}, {0, true, 0}, {5, false, 0}};
    for (const Case& c : cases) {
        dt = 0.25f;
        start_running({.respawn_parent = c.respawn_parent, .numRiotMax = c.numRiotMax, .secToRespawn = 0.1f});
        run_until_time(2);
        int enemies = count_tag("Enemy");
        run_until_time(3);
        EXPECT_EQ(count_tag("Enemy"), enemies + c.created) << "numRiotMax " << c.numRiotMax;
        EXPECT_EQ(gc().respawnSec, 0.0f);  // the timer restarts either way
    }
}

TEST_F(ClockTest, TabCyclesThroughTheCameras) {
    start_running();
    frame();
    const char* paths[] = {"Player/FPCamera", "Player/3Camera", "Escenario0/Cameras/MainCamera"};
    ASSERT_EQ(gc().cameras.size(), 3u);
    EXPECT_TRUE(camera_on(paths[2]));
    EXPECT_FALSE(camera_on(paths[0]));
    for (int expected : {1, 2, 0, 1}) {
        tap(hl::key::Tab);
        EXPECT_EQ(gc().camIndex, expected);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(camera_on(paths[i]), i == expected) << paths[i];
        frame();
        EXPECT_EQ(gc().camIndex, expected);  // no key went down
    }
}

TEST_F(ClockTest, FirstPersonSelectsTheFirstPersonCameraOncePerPhase) {
    start_running();
    frame();
    EXPECT_EQ(gc().first_person_camera_index(), 0);
    auto* pc = scene().find("Player")->get_component<PlayerControl>();
    pc->_camFP = true;
    frame();
    EXPECT_TRUE(camera_on("Player/FPCamera"));
    EXPECT_TRUE(gc()._fpcamAct);
    tap(hl::key::Tab);  // Tab still cycles while first-person: camIndex 1

    EXPECT_TRUE(camera_on("Player/3Camera"));
    frame();
    EXPECT_TRUE(camera_on("Player/3Camera"));  // not forced back within the same phase
    pc->_camFP = false;
    frame();
    EXPECT_FALSE(gc()._fpcamAct);
    EXPECT_TRUE(camera_on("Player/3Camera"));  // nothing is switched back
}

}  // namespace
}  // namespace game_flow_test
