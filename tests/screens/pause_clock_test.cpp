// The mission banner, the pause screen and the clock of the level scene: their texts, the pause toggle
// from the Escape key and from the buttons, and what the clock shows in each state.
#include <string>

#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/time.h"
#include "screens/canvas_mision_ui.h"
#include "screens/pause_ui.h"
#include "tests/screens/screens_fixture.h"

namespace screens_test {
namespace {

// Adds a way from the title into play and a way to let the clock run to a given count. The
// component look-ups dereference what they find, so load() has to come first.
class PauseClockTest : public ScreensTest {
protected:
    bool paused_screen() { return shown("CanvasPause/Fondo"); }
    void play_level(int n) {
        load();
        choose_level(n);
        start_play();
        frame();
    }
    // Frames until the clock has counted `ticks`.
    void run_until_time(int ticks) {
        // The cap of 100000 frames ends the loop if the clock stands still, and the assertion
        // below then reports it. The exact comparison also fails when the count is already past
        // the target.
        for (int i = 0; i < 100000 && gc().time < ticks; ++i) frame();
        ASSERT_EQ(gc().time, ticks);
        // One more frame lets the label catch up with the count just reached, since callers read
        // its text straight away.
        frame();
    }
    PauseUI& pause() { return *obj("CanvasPause")->get_component<PauseUI>(); }
};

TEST_F(PauseClockTest, EveryScreenStartsHidden) {
    load();
    for (const char* path :
         {"CanvasMision/Mision", "CanvasMision/Comenzar", "CanvasPause/Fondo", "CanvasPause/Continuar",
          "CanvasClock/Clock", "CanvasClock/Pause", "CanvasEnd/Message"})
        EXPECT_FALSE(shown(path)) << path;
}

TEST_F(PauseClockTest, BannerAndPauseScreenStateTheGoalOfTheLevelsType) {
    struct Case {
        int level;
        const char* text;
    };
    for (Case c : {Case{0, "你必须尽快达到目标!"}, Case{1, "尽快分散激进分子，防止他们越界!"},
                   Case{2, "尽快清理公园。。。小心不要被记录下来!"}}) {
        // Progress is saved before load(), so it is in place when choose_level() clicks the menu
        // buttons of levels 1 and 2.
        prefs().set_int("Finish1", 1);
        prefs().set_int("Finish2", 1);
        // choose_level() starts from the title, so each case reloads the scene on the same engine.
        load();
        choose_level(c.level);
        EXPECT_TRUE(shown("CanvasMision/Mision")) << c.level;
        EXPECT_TRUE(shown("CanvasMision/Comenzar")) << c.level;
        EXPECT_EQ(text("CanvasMision/Mision"), c.text);
        EXPECT_EQ(text("CanvasPause/Mision"), c.text);
    }
}

// Both screens are evaluated by hand after the type is forced to 7, with no frame in between. The
// text expected is the one level 0 uses, already there after the first frame; a type with no match
// has to leave it alone, not clear it.
TEST_F(PauseClockTest, ALevelTypeOutsideTheTableKeepsThePreviousText) {
    load();
    frame();
    auto* banner = obj("CanvasMision")->get_component<CanvasMisionUI>();
    gc().tipoScoreNivel = static_cast<Type>(7);
    banner->EvaluaMision();
    pause().EvaluaMision();
    EXPECT_EQ(banner->misionText, "你必须尽快达到目标!");
    EXPECT_EQ(pause().misionText, "你必须尽快达到目标!");
}

TEST_F(PauseClockTest, TheBannersStartButtonHidesItAndStartsPlay) {
    load();
    choose_level(0);
    // Choosing a level brings up the banner but does not begin play: the state stays Start until
    // the banner's button is clicked.
    EXPECT_EQ(gc().estado, State::Start);
    start_play();
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_FALSE(shown("CanvasMision/Mision"));
    EXPECT_FALSE(shown("CanvasMision/Fondo"));
    EXPECT_FALSE(shown("CanvasMainUI"));  // hidden at once, not one frame later
}

TEST_F(PauseClockTest, EscapeTwicePausesThenResumes) {
    play_level(0);
    // The cursor is hidden by hand first, so finding it visible later shows that pausing turned it
    // on.
    engine.core->app().set_cursor_visible(false);
    tap_key(hl::key::Escape);
    EXPECT_EQ(gc().estado, State::Pause);
    EXPECT_TRUE(paused_screen());
    EXPECT_TRUE(shown("CanvasPause/Continuar"));
    EXPECT_TRUE(engine.core->app().cursor_visible());
    // Scaled time stops at 0, yet frames go on reading input; otherwise the second Escape could
    // not resume.
    EXPECT_EQ(engine.core->time().scale(), 0);
    EXPECT_FALSE(shown("CanvasClock/Clock"));
    EXPECT_FALSE(shown("CanvasClock/Pause"));
    tap_key(hl::key::Escape);
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_FALSE(paused_screen());
    EXPECT_EQ(engine.core->time().scale(), 1);
    EXPECT_TRUE(shown("CanvasClock/Clock"));
    // Pausing and resuming send the same event, one per toggle.
    EXPECT_EQ(events_named("EvaluarPausa"), 2);
}

// The first Escape falls on the title and the second in the menu, after the intro and a click. The
// state is Start in both places, and the zero count shows that the toggle was not even announced.
TEST_F(PauseClockTest, EscapeIsIgnoredOnTheTitleAndInTheMenu) {
    load();
    tap_key(hl::key::Escape);
    frames(100);
    click_nowhere();
    tap_key(hl::key::Escape);
    EXPECT_EQ(gc().estado, State::Start);
    EXPECT_FALSE(paused_screen());
    EXPECT_EQ(events_named("EvaluarPausa"), 0);
}

TEST_F(PauseClockTest, ThePauseButtonsAndEscapeActOnTheSameToggle) {
    play_level(0);
    click("CanvasClock/Pause");  // pause button: paused
    EXPECT_EQ(gc().estado, State::Pause);
    EXPECT_TRUE(paused_screen());
    tap_key(hl::key::Escape);  // resumed
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_FALSE(paused_screen());
    tap_key(hl::key::Escape);  // paused
    EXPECT_EQ(gc().estado, State::Pause);
    click("CanvasPause/Continuar");  // resumed
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_FALSE(paused_screen());
    // click() needs its target on screen. The clock canvas is hidden during a pause, so it gets a
    // frame to come back before its button is clicked again.
    frame();
    click("CanvasClock/Pause");
    EXPECT_EQ(gc().estado, State::Pause);
    // Five toggles in turn: pause button, Escape, Escape, Continuar, pause button.
    EXPECT_EQ(events_named("EvaluarPausa"), 5);
}

TEST_F(PauseClockTest, ThePauseScreensButtonsRestartOrGoBackToTheTitle) {
    play_level(0);
    tap_key(hl::key::Escape);
    click("CanvasPause/Reiniciar");
    // The click asks for the restart; the new scene is examined one frame later.
    frame();
    EXPECT_EQ(gc().estado, State::Running);  // a fresh scene, straight into play
    EXPECT_FALSE(shown("CanvasMision/Mision"));
    EXPECT_FALSE(paused_screen());
    EXPECT_EQ(gc().nivelAct, "Escenario0");
    tap_key(hl::key::Escape);
    click("CanvasPause/Inicio");
    frame();
    EXPECT_EQ(gc().estado, State::Start);
    EXPECT_TRUE(shown("CanvasMainUI/MainLogo"));
    EXPECT_TRUE(menu().preexit);
}

// Ended is set directly instead of being played to. The state held before the pause is not
// remembered: resuming leads to Running, not back to Ended.
TEST_F(PauseClockTest, EscapeAfterTheEndPausesAndAgainLetsTheLevelRun) {
    play_level(0);
    gc().estado = State::Ended;
    frame();
    tap_key(hl::key::Escape);
    EXPECT_EQ(gc().estado, State::Pause);
    EXPECT_TRUE(paused_screen());
    tap_key(hl::key::Escape);
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_FALSE(paused_screen());
}

TEST_F(PauseClockTest, TheClockShowsMinutesAndSecondsOfTheLevel) {
    load();
    choose_level(0);
    EXPECT_FALSE(shown("CanvasClock/Clock"));  // not on the title or under the banner before play
    // The first Running frame counts a tick at once; what the clock shows before it is ":" alone.
    gc().estado = State::Running;
    // Marks the present whole second as already counted, so the next frame shows the label before
    // its first tick.
    gc()._lastTime = static_cast<int>(engine.core->time().time());
    frame();
    EXPECT_TRUE(shown("CanvasClock/Clock"));
    EXPECT_TRUE(shown("CanvasClock/Pause"));
    EXPECT_EQ(text("CanvasClock/Clock"), ":");
    run_until_time(1);
    EXPECT_EQ(text("CanvasClock/Clock"), "00:01");
    // 65 ticks are one minute of 60 and 5 left over, each part padded to two digits.
    run_until_time(65);
    EXPECT_EQ(text("CanvasClock/Clock"), "01:05");
}

}  // namespace
}  // namespace screens_test
