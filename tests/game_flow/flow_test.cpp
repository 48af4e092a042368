// Start-up, the title flow and the three scene reloads of the game flow controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/platform/log_sink.h"
#include "engine_api/input.h"
#include "engine_api/ui.h"
#include "game_flow/zdy_script.h"
#include "tests/game_flow/level_fixture.h"

namespace game_flow_test {
namespace {

using State = GameControll::GameState;

// Every test calls load() to build the scene, then steps frames and calls the controller's methods
// directly. The "Nivel" value saved before load() decides the path: a level's name starts that
// level in Running, while no name leads to the title with a randomly chosen level.
class FlowTest : public LevelTest {
protected:
    // Counts over the whole life of the test, because the event list belongs to the host object
    // inside core and is not emptied by a scene reload.
    int events_named(const std::string& name) {
        const auto& sent = events->sent();
        return static_cast<int>(std::count(sent.begin(), sent.end(), name));
    }
    // Counts the levels' own active flags. The lookup result is used unchecked, so this needs a
    // scene built with levels.
    int active_levels() {
        int n = 0;
        for (const char* name : {"Escenario0", "Escenario1", "Escenario2"})
            n += obj(name)->active_self() ? 1 : 0;
        return n;
    }
    bool banner_shown() { return obj("CanvasMision/Mision")->active_self(); }
    // Either button is enough, so a false result proves that both are hidden.
    bool menu_shown() {
        return obj("CanvasMainUI/Boton0")->active_self() || obj("CanvasMainUI/ControlButton")->active_self();
    }
    // Presses level button `n` twice, as the menu does.
    void choose_level(int n) {
        auto* ui = scene().find("CanvasMainUI")->get_component<MainUI>();
        ui->BotonClickPreRunning(n);
        frame();
        ui->BotonClickPreRunning(n);
        frame();
    }
};

TEST_F(FlowTest, FreshStartSeedsSavedDataAndShowsTheTitle) {
    load();
    EXPECT_EQ(prefs().get_int("High Score1"), 1000);
    EXPECT_EQ(prefs().get_int("High Score2"), 1000);
    EXPECT_EQ(prefs().get_int("Finish0"), 1);
    EXPECT_EQ(gc().recordTime, 1000);
    EXPECT_EQ(gc().recordTimeM, 1000);
    // The controller has not run a frame yet, so this is still a starting value; the recount after
    // the frame below brings it to 0.
    EXPECT_EQ(gc().actnumRiot, 20);  // numRiotMax until the first recount
    EXPECT_EQ(gc().level_objects().size(), 3u);
    EXPECT_EQ(active_levels(), 1);
    EXPECT_TRUE(core->app().cursor_visible());
    EXPECT_EQ(core->app().requested_width(), 1920);
    EXPECT_EQ(core->app().requested_height(), 1080);
    EXPECT_TRUE(core->app().requested_full_screen());
    EXPECT_FALSE(banner_shown());

    frame();
    EXPECT_EQ(gc().estado, State::Start);
    EXPECT_FALSE(gc().fresh_start());
    EXPECT_TRUE(camera_on("TitleCamera"));
    EXPECT_FALSE(camera_on("Player/FPCamera"));
    EXPECT_FALSE(camera_on("Player/3Camera"));
    EXPECT_EQ(gc().actnumRiot, 0);
    // The level is picked at random, so its name has to be read from the scene instead of being
    // written into the test.
    std::string level = scene().find_with_tag("Nivel")->name();
    EXPECT_EQ(gc().nivelAct, level);
}

// Start-up seeds 1000 only where there is no record; 30 and 90 must come through unchanged.
TEST_F(FlowTest, ExistingRecordsAreKept) {
    prefs().set_int("High Score1", 30);
    prefs().set_int("High Score2", 90);
    load();
    EXPECT_EQ(gc().recordTime, 30);
    EXPECT_EQ(gc().recordTimeM, 90);
}

TEST_F(FlowTest, LevelButtonPressedTwiceGetsTheLevelReadyAndSetRunningStartsIt) {
    prefs().set_string("Nivel", "");
    load();
    frame();
    auto* ui = scene().find("CanvasMainUI")->get_component<MainUI>();
    ui->BotonClickPreRunning(0);
    frame();
    gc().setRunning();
    EXPECT_EQ(gc().estado, State::Start);  // one press is not enough
    EXPECT_FALSE(banner_shown());

    ui->BotonClickPreRunning(0);
    frame();
    std::string level = gc().nivelAct;
    // The start point is a child of the level. For Escenario1 it lies at (100, 0, 0) + (1, 0, 2) =
    // (101, 0, 2), far from (-50, 0, -50) where the fixture puts the player, so a match proves the
    // player was moved.
    EXPECT_EQ(scene().find("Player")->position(), obj(level + "/StartPointPlayer")->position());
    EXPECT_TRUE(banner_shown());
    EXPECT_FALSE(menu_shown());
    EXPECT_FALSE(obj("TitleCamera")->active_self());
    EXPECT_TRUE(camera_on(level + "/Cameras/MainCamera"));
    // The second press only prepares the level. The state stays Start behind the banner until
    // setRunning() is called.
    EXPECT_EQ(gc().estado, State::Start);

    gc().setRunning();
    EXPECT_EQ(gc().estado, State::Running);
    frame();
    EXPECT_EQ(gc().estado, State::Running);
    // setRunning() starts the level without sending this event; only the resume through
    // setEstadoRunning() below raises the count from 0 to 1.
    EXPECT_EQ(events_named("setEstadoRunning"), 0);
    gc().setEstadoPause();
    gc().setEstadoRunning();
    EXPECT_EQ(events_named("setEstadoRunning"), 1);
}

TEST_F(FlowTest, SetEstadoPauseWithoutMenuStillPauses) {
    for (bool menu : {false, true}) {
        prefs().set_string("Nivel", "Escenario0");
        load({.menu = menu});
        frame();
        auto* ui = menu ? scene().find_any("CanvasMainUI")->get_component<MainUI>() : nullptr;
        // Cleared first, so that the true value expected below can only come from
        // setEstadoPause().
        if (ui) ui->preexit = false;
        gc().setEstadoPause();
        EXPECT_EQ(gc().estado, State::Pause);
        if (ui) {
            EXPECT_TRUE(ui->preexit);
        }
        frame();
        EXPECT_EQ(core->time().scale(), 0.0f);
        EXPECT_FALSE(obj("Controles")->active_self());
        gc().setEstadoRunning();
        frame();
        EXPECT_EQ(core->time().scale(), 1.0f);
    }
}

TEST_F(FlowTest, CanvasKeysAreLeftToThePlayWhileRunning) {
    prefs().set_string("Nivel", "Escenario0");
    load();
    frame();
    ASSERT_EQ(gc().estado, State::Running);
    // One button that pauses and, further down, one that resumes.
    hl::ObjectRef controller(scene().find("GameController"));
    // A canvas made by hand, so the test knows exactly which buttons the keys can reach and in
    // what order.
    hl::GameObject* canvas = scene().create_object("Clock");
    canvas->add_component<hl::Canvas>();
    const char* ops[] = {"setEstadoPause", "setEstadoRunning"};
    for (int i = 0; i < 2; ++i) {
        hl::GameObject* b = scene().create_object(ops[i], canvas);
        b->add_component<hl::Layout>()->position = {0, 200.0f * i, 0};
        // The click finds its method by name, so each entry of ops serves both as the object's
        // name and as the method to call.
        b->add_component<hl::Button>()->onClick = {{controller, "GameControll", ops[i], {}}};
    }
    frame();

    // If the canvas took these keys, Down would select the pause button and Return would press it.
    // Staying in Running with nothing selected shows that it ignored them.
    tap(hl::key::Down);
    tap(hl::key::Return);
    frame();
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_EQ(core->service<hl::Canvases>()->selected(), nullptr);

    gc().setEstadoPause();
    frame();
    // Nothing is selected yet, so the first Down picks the pause button and the second moves on to
    // the resume button. With a single Down, Return would press pause again and the state would
    // not change.
    tap(hl::key::Down);
    tap(hl::key::Down);
    tap(hl::key::Return);
    frame();
    EXPECT_EQ(gc().estado, State::Running);  // the pause menu's keys work
}

TEST_F(FlowTest, NextLevelStartsInNextAndShowsTheBannerNeverTheTitle) {
    prefs().set_string("Nivel", "Escenario0");
    load({.protesters = 1});
    frame();
    gc().NextLevel();
    // NextLevel() hands its request to the reloaded scene through the saved data: the flag says
    // how to start and the name says where.
    EXPECT_EQ(prefs().get_int("Next"), 1);
    EXPECT_EQ(prefs().get_string("Nivel"), "Escenario1");
    frame();  // the reload happens at the end of this frame

    EXPECT_EQ(gc().estado, State::Next);
    EXPECT_FALSE(gc().fresh_start());
    // The new controller uses up both values at start-up. If they stayed, a later load would again
    // start in this level instead of at the title.
    EXPECT_EQ(prefs().get_int("Next"), 0);
    EXPECT_EQ(prefs().get_string("Nivel"), "");
    EXPECT_TRUE(obj("Escenario1")->active_self());
    EXPECT_EQ(active_levels(), 1);
    EXPECT_EQ(scene().find("Player")->position(), obj("Escenario1/StartPointPlayer")->position());
    EXPECT_FALSE(camera_on("TitleCamera"));

    // Next lasts only until the new controller's first frame, which moves on to Running and shows
    // the banner.
    frame();
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_EQ(gc().tipoScoreNivel, GameControll::LevelType::Riot);
    EXPECT_TRUE(banner_shown());
    EXPECT_FALSE(menu_shown());
    EXPECT_FALSE(camera_on("TitleCamera"));
    EXPECT_TRUE(camera_on("Escenario1/Cameras/MainCamera"));
    EXPECT_EQ(core->time().scale(), 1.0f);
    EXPECT_EQ(events_named("NextLevel"), 1);
}

TEST_F(FlowTest, NextLevelAfterTheLastLevelStaysOnIt) {
    prefs().set_string("Nivel", "Escenario2");
    load();
    frame();
    // There is no level after Escenario2, so the reload must come back to the same one.
    gc().NextLevel();
    // The first frame ends with the reload and the second lets the new controller run.
    frame();
    frame();
    EXPECT_TRUE(obj("Escenario2")->active_self());
    EXPECT_EQ(gc().nivelAct, "Escenario2");
}

TEST_F(FlowTest, NextLevelFromAnEndedLevelRestoresTheTimeScale) {
    prefs().set_string("Nivel", "Escenario1");
    load({.protesters = 1});
    frame();
    // Escenario1 is a Riot level, which ends when no protester is left in play, so marking its
    // only one dead ends it on the next frame.
    scene().find_with_tag("Enemy")->get_component<IAControll>()->dead = true;
    frame();
    ASSERT_EQ(gc().estado, State::Ended);
    ASSERT_EQ(core->time().scale(), 0.0f);
    // The time scale is 0 at this point. If it were carried over, game time would stand still in
    // the next level.
    gc().NextLevel();
    frame();
    frame();
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_EQ(gc().nivelAct, "Escenario2");
    EXPECT_EQ(gc().tipoScoreNivel, GameControll::LevelType::Mision);
    EXPECT_EQ(core->time().scale(), 1.0f);
}

TEST_F(FlowTest, ResetLevelRestartsTheSameLevelInRunningWithoutBanner) {
    prefs().set_string("Nivel", "Escenario1");
    load({.protesters = 3});
    frames(30);
    // Values that differ from those of a fresh controller, so the checks after the reload can tell
    // a reset from leftovers.
    gc().konumRiot = 2;
    gc().scorePlayer = 4;
    gc().agrePolicial = 7;
    gc().resetLevel();
    // The call only saves the level and asks for the reload; the scene is replaced at the end of
    // the next frame.
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_EQ(prefs().get_string("Nivel"), "Escenario1");
    frame();

    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_EQ(gc().konumRiot, 0);
    EXPECT_EQ(gc().scorePlayer, 0);
    EXPECT_EQ(gc().agrePolicial, 2);
    EXPECT_EQ(gc().time, 0);
    EXPECT_EQ(prefs().get_string("Nivel"), "");
    EXPECT_TRUE(obj("Escenario1")->active_self());
    EXPECT_EQ(active_levels(), 1);
    frame();
    EXPECT_EQ(gc().estado, State::Running);
    // Unlike NextLevel(), a restart goes straight into play.
    EXPECT_FALSE(banner_shown());
    EXPECT_FALSE(camera_on("TitleCamera"));
    EXPECT_TRUE(camera_on("Escenario1/Cameras/MainCamera"));
    EXPECT_EQ(gc().actnumRiot, 3);
    EXPECT_EQ(events_named("resetLevel"), 1);
}

TEST_F(FlowTest, ResetGameShowsTheTitle) {
    prefs().set_string("Nivel", "Escenario0");
    load();
    frames(5);
    gc().ResetGame();
    EXPECT_EQ(gc().estado, State::Running);
    frame();
    EXPECT_EQ(gc().estado, State::Start);
    // The reload came at the end of the frame, so the new controller has not had a frame of its
    // own yet; its first one clears this flag.
    EXPECT_TRUE(gc().fresh_start());
    frame();
    EXPECT_EQ(gc().estado, State::Start);
    EXPECT_TRUE(camera_on("TitleCamera"));
    EXPECT_FALSE(banner_shown());
}

TEST_F(FlowTest, EnterGameEventIsSentOncePerRunAcrossReloads) {
    load();
    frame();
    gc().ResetGame();
    frame();
    gc().resetLevel();
    frame();
    EXPECT_EQ(events_named("进入游戏"), 1);
    // One request for each of the three scene loads: load(), ResetGame() and resetLevel().
    EXPECT_EQ(core->app().resolution_requests(), 3);  // set at every wake
    // The flag is static, so it outlives the reloaded scenes, and that keeps the event from being
    // sent again.
    EXPECT_FALSE(ZDYscript::isA);

    ZDYscript::reset_for_tests();  // a new run of the program
    load();
    EXPECT_EQ(events_named("进入游戏"), 2);
}

TEST_F(FlowTest, ResetUserDataThenAStartOffersOnlyTheFirstLevelWithNoRecords) {
    prefs().set_int("High Score1", 40);
    prefs().set_int("High Score2", 120);
    prefs().set_int("Finish1", 1);
    prefs().set_int("Finish2", 1);
    prefs().set_string("Controll", "Mix");
    prefs().set_int("SoundState", 1);
    load();
    // Acts as a one-shot request: the next frame wipes the data and clears the flag.
    gc().resetUserData = true;
    frame();
    EXPECT_FALSE(gc().resetUserData);
    struct Key {
        const char* key;
        int value;
    };
    // Not everything goes to 0: Finish0 ends at 1, which keeps the first level on offer, and
    // SoundState is left alone.
    for (Key k : {Key{"High Score1", 0}, Key{"High Score2", 0}, Key{"Finish1", 0}, Key{"Finish2", 0},
                  Key{"Next", 0}, Key{"Finish0", 1}, Key{"SoundState", 1}})
        EXPECT_EQ(prefs().get_int(k.key), k.value) << k.key;
    EXPECT_EQ(prefs().get_string("Controll"), "");
    EXPECT_EQ(prefs().get_string("Nivel"), "");
    EXPECT_EQ(gc().recordTime, 40);  // the running controller keeps its values

    gc().ResetGame();
    frame();
    // A saved record of 0 counts as no record, so the next start falls back to 1000.
    EXPECT_EQ(gc().recordTime, 1000);
    EXPECT_EQ(gc().recordTimeM, 1000);
    frame();
    // Opens the level menu directly. Boton0 shows with Finish0 at 1, while Boton1 and Boton2 stay
    // hidden with their values at 0.
    scene().find("CanvasMainUI")->get_component<MainUI>()->MainMenuTransition();
    EXPECT_TRUE(obj("CanvasMainUI/Boton0")->active_self());
    EXPECT_FALSE(obj("CanvasMainUI/Boton1")->active_self());
    EXPECT_FALSE(obj("CanvasMainUI/Boton2")->active_self());
    EXPECT_TRUE(obj("CanvasMainUI/ControlButton")->active_self());
}

TEST_F(FlowTest, ReturnControllReadsTheSavedScheme) {
    using C = GameControll::ControllType;
    struct Case {
        const char* saved;
        C expected;
    };
    // The text must match exactly: "Joystick" without the final s is unknown and ends as Mobile,
    // just like an empty value.
    const Case cases[] = {{"Keyboard", C::KeyBoard},   {"Mix", C::Mixto}, {"Mobile", C::Mobile},
                          {"Joysticks", C::Joysticks}, {"", C::Mobile},   {"Joystick", C::Mobile}};
    load();
    for (const Case& c : cases) {
        // Starts each case from the same scheme, so a result cannot be left over from the row
        // before.
        gc().tipoControll = C::Mobile;
        prefs().set_string("Controll", c.saved);
        gc().returnControll();
        EXPECT_EQ(gc().tipoControll, c.expected) << '"' << c.saved << '"';
    }
}

TEST_F(FlowTest, JoystickControlsShowOnlyWhileRunning) {
    prefs().set_string("Nivel", "Escenario0");
    load();
    gc().tipoControll = GameControll::ControllType::Joysticks;
    // Hidden by hand, so the frame itself has to show the controls again.
    obj("Controles")->set_active(false);
    frame();
    EXPECT_TRUE(obj("Controles")->active_self());
    gc().setEstadoPause();
    frame();
    EXPECT_FALSE(obj("Controles")->active_self());
    gc().setEstadoRunning();
    frame();
    EXPECT_TRUE(obj("Controles")->active_self());
}

// ---- mends: damaged saves and missing objects ----

TEST_F(FlowTest, SavedLevelThatNamesNoLevelKeepsTheRandomLevel) {
    prefs().set_string("Nivel", "Escenario9");
    // Marks the end of the log before loading, so only lines written by this load are searched.
    size_t first_line = hl::log_line_count();
    load();
    EXPECT_EQ(active_levels(), 1);
    // The unusable name is removed as well, so the next load does not meet it again.
    EXPECT_EQ(prefs().get_string("Nivel"), "");
    auto lines = hl::log_lines_since(first_line);
    int mentions = 0;
    // Adds one per line, however often the name occurs in it.
    for (const auto& line : lines) mentions += line.find("Escenario9") != std::string::npos ? 1 : 0;
    EXPECT_EQ(mentions, 1);
    frame();
    EXPECT_EQ(gc().estado, State::Start);  // as a fresh start
    EXPECT_EQ(gc().nivelAct, scene().find_with_tag("Nivel")->name());
}

TEST_F(FlowTest, MissingObjectsSkipTheActionsThatNeedThem) {
    LevelOptions bare{.menu = false,
                      .banner = false,
                      .player = false,
                      .levels = false,
                      .respawn_parent = false,
                      .secToRespawn = 0.1f};
    // Covers both ways in, the title and a direct start in Running, with the same bare scene.
    for (const char* saved : {"", "Escenario0"}) {
        prefs().set_string("Nivel", saved);
        load(bare);
        frames(3);
        gc().setRunning();
        gc().setEstadoPause();
        gc().setEstadoRunning();
        frames(130);  // ticks and respawn ticks with nothing to respawn into
        gc().InformacionMision();
        gc().checkNivel();
        gc().NextLevel();
        frames(2);
        gc().resetLevel();
        frames(2);
        EXPECT_EQ(count_tag("Enemy"), 0);
    }
}

}  // namespace
}  // namespace game_flow_test
