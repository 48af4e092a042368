// The title and menu screen of the level scene: the prompt after the logo's intro, the menu's unlocked
// buttons, level-button counting, back and quit, the control-scheme lock and the host events.
#include <string>
#include <vector>

#include "engine_api/animation.h"
#include "engine_api/app.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "tests/screens/screens_fixture.h"

namespace screens_test {
namespace {

// These tests walk the title and menu screen with simulated clicks and keys. The flag preexit is
// true on the title and false while the menu is open; a click or key release on the title opens
// the menu. A back request sets exit, which a later frame handles according to where the player
// is: the menu returns to the title, the title quits, and during play it stays pending. Starting a
// level takes two presses in a row on the same button.
class MainUITest : public ScreensTest {
protected:
    // The animator's state tells which way the logo last moved: "SubirMT" after the menu opens,
    // "BajarMT" after going back to the title.
    std::string logo_state() {
        return obj("CanvasMainUI/MainLogo")->get_component<hl::Animator>()->CurrentState();
    }
    // The wait lets the logo's intro finish; the click then lands on no button, so it counts as a
    // click on the title itself.
    void open_menu() {
        frames(100);
        click_nowhere();
    }
    // Called before load(), so that the scene starts with both levels already finished.
    void unlock_all() {
        prefs().set_int("Finish1", 1);
        prefs().set_int("Finish2", 1);
    }
};

TEST_F(MainUITest, TitleShowsThePromptOnceTheLogoIntroHasPlayed) {
    load();
    EXPECT_EQ(gc().estado, State::Start);
    EXPECT_TRUE(shown("CanvasMainUI/MainLogo/Grande"));
    EXPECT_FALSE(shown("CanvasMainUI/Press/Texto"));  // the prompt waits for the intro
    EXPECT_FALSE(shown("CanvasMainUI/Boton0"));
    frames(100);
    // The intro clip turns itself off at its end, the point from which the prompt may show.
    EXPECT_FALSE(obj("CanvasMainUI/MainLogo")->get_component<hl::ClipAnimation>()->enabled());
    EXPECT_TRUE(shown("CanvasMainUI/Press/Texto"));
    EXPECT_EQ(text("CanvasMainUI/Press/Texto"), "点击屏幕或按空格键开始");
}

// With no level finished, the buttons of levels 1 and 2 stay hidden even though the menu is open.
TEST_F(MainUITest, FirstStartOffersOnlyLevelZeroAndTheControlButton) {
    load();
    open_menu();
    EXPECT_FALSE(menu().preexit);
    EXPECT_FALSE(shown("CanvasMainUI/Press"));
    EXPECT_EQ(logo_state(), "SubirMT");
    EXPECT_TRUE(shown("CanvasMainUI/Boton0"));
    EXPECT_FALSE(shown("CanvasMainUI/Boton1"));
    EXPECT_FALSE(shown("CanvasMainUI/Boton2"));
    EXPECT_TRUE(shown("CanvasMainUI/ControlButton"));
}

TEST_F(MainUITest, EveryOpeningKeyOpensTheMenu) {
    struct Case {
        const char* what;
        bool key;
        int code;  // key code, or mouse button
    };
    for (Case c : {Case{"Space", true, hl::key::Space}, Case{"Return", true, hl::key::Return},
                   Case{"secondary button", false, 1}}) {
        load();
        frames(100);
        hl::InputFeed in = engine.core->input_feed();
        // Keeps the pointer off the buttons, so the secondary click is judged as a click on the
        // title.
        in.move_pointer({2, 2});
        c.key ? in.press_key(c.code) : in.press_button(c.code);
        frame();
        EXPECT_TRUE(menu().preexit) << c.what << ": opens on release, not on press";
        c.key ? in.release_key(c.code) : in.release_button(c.code);
        frame();
        EXPECT_FALSE(menu().preexit) << c.what;
        EXPECT_TRUE(shown("CanvasMainUI/Boton0")) << c.what;
    }
}

// A press raises its own counter and clears the others. Button 1 gives {0, 1, 0, 0}; button 2 then
// gives {0, 0, 1, 0}, dropping the first count; button 2 again reaches 2, and only then does the
// banner appear.
TEST_F(MainUITest, UnlockedLevelsAllAppearAndPressesCountInARow) {
    unlock_all();
    load();
    open_menu();
    for (const char* b : {"Boton0", "Boton1", "Boton2"})
        EXPECT_TRUE(shown(std::string("CanvasMainUI/") + b)) << b;

    struct Press {
        int button;
        std::vector<int> botones;
        bool banner;
    };
    for (Press p :
         {Press{1, {0, 1, 0, 0}, false}, Press{2, {0, 0, 1, 0}, false}, Press{2, {0, 0, 2, 0}, true}}) {
        click("CanvasMainUI/Boton" + std::to_string(p.button));
        EXPECT_EQ(menu().botones, p.botones) << "after button " << p.button;
        EXPECT_EQ(menu().botonpulsado, p.button);
        // The pressed button's level is the only active one.
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(obj("Escenario" + std::to_string(n))->active_self(), n == p.button) << n;
        frame();
        EXPECT_EQ(shown("CanvasMision/Mision"), p.banner) << "after button " << p.button;
    }
    // The level is ready: the menu's children are hidden and the player stands at the level's start.
    EXPECT_FALSE(shown("CanvasMainUI/Boton2"));
    EXPECT_FALSE(shown("CanvasMainUI/MainLogo"));
    EXPECT_EQ(gc().nivelAct, "Escenario2");
    EXPECT_EQ(gc().estado, State::Start);
    // Each press is reported, including the two that did not start a level.
    EXPECT_EQ(events_named("BotonClickPreRunning"), 3);
}

TEST_F(MainUITest, AButtonNumberOutOfRangeClearsEveryCounter) {
    load();
    // Gives one counter a value first, so the clearing by the next call can be seen.
    menu().BotonClickPreRunning(1);
    // The list has four entries, so 4 is the first index past its end and -1 the last before its
    // start. Neither may be used as an index, though botonpulsado still records the number.
    for (int boton : {4, -1}) {
        menu().BotonClickPreRunning(boton);
        EXPECT_EQ(menu().botones, (std::vector<int>{0, 0, 0, 0})) << boton;
        EXPECT_EQ(menu().botonpulsado, boton);
    }
}

TEST_F(MainUITest, BackInTheMenuReturnsToTheTitleAndClearsThePresses) {
    load();
    open_menu();
    frames(30);
    click("CanvasMainUI/Boton0");
    ASSERT_EQ(menu().botones[0], 1);
    click("CanvasMainUI/MainLogo/Atras");
    frame();
    EXPECT_TRUE(menu().preexit);
    // The request is used up by the return to the title. Left set, it would count as a second one
    // there and quit the game.
    EXPECT_FALSE(menu().exit);
    EXPECT_EQ(menu().botones, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(logo_state(), "BajarMT");
    EXPECT_FALSE(shown("CanvasMainUI/Boton0"));
    EXPECT_FALSE(shown("CanvasMainUI/ControlButton"));
    EXPECT_FALSE(engine.core->app().quit_requested());
    // Gives the logo time to move back; after that the prompt and the quit button show again and
    // the back button is gone.
    frames(30);
    EXPECT_TRUE(shown("CanvasMainUI/Press/Texto"));
    EXPECT_TRUE(shown("CanvasMainUI/MainLogo/Grande"));
    EXPECT_TRUE(shown("CanvasMainUI/MainLogo/Salir"));
    EXPECT_FALSE(shown("CanvasMainUI/MainLogo/Atras"));
    EXPECT_EQ(events_named("setExit"), 1);
}

// setExit only records the request and sends its event; the quit itself waits for the next frame.
TEST_F(MainUITest, BackOnTheTitleQuits) {
    load();
    menu().setExit();
    EXPECT_FALSE(engine.core->app().quit_requested());  // handled in the next frame
    frame();
    EXPECT_TRUE(engine.core->app().quit_requested());
    EXPECT_EQ(events_named("setExit"), 1);
}

TEST_F(MainUITest, TheTitlesQuitButtonQuits) {
    load();
    frames(100);
    click("CanvasMainUI/MainLogo/Salir");
    EXPECT_TRUE(engine.core->app().quit_requested());
}

// No title or menu is up to take the request during play, so it is neither dropped nor turned into
// a quit.
TEST_F(MainUITest, ABackRequestOutsideTheTitleStaysPending) {
    load();
    choose_level(0);
    start_play();
    menu().setExit();
    frames(2);
    EXPECT_TRUE(menu().exit);
    EXPECT_FALSE(engine.core->app().quit_requested());
}

TEST_F(MainUITest, ClicksDoNotOpenTheMenuWhileTheControlPanelIsOpen) {
    load();
    frames(100);
    // Sets the panel flag directly, without a click, so the flag alone has to hold back both the
    // mouse and Return.
    menu().ToogleConfig();
    click_nowhere();
    tap_key(hl::key::Return);
    EXPECT_TRUE(menu().preexit);
    EXPECT_FALSE(shown("CanvasMainUI/Boton0"));
    EXPECT_EQ(events_named("MainMenuTransition"), 0);
    // The same click works once the flag is off, which shows that the flag was what blocked it.
    menu().ToogleConfig();
    click_nowhere();
    EXPECT_FALSE(menu().preexit);
}

TEST_F(MainUITest, TheControlButtonTogglesTheControlPanelFlag) {
    load();
    open_menu();
    click("CanvasMainUI/ControlButton");
    EXPECT_TRUE(menu().controllClick);
    EXPECT_TRUE(shown("CanvasControll"));
    // The open panel covers the menu; its close button toggles the flag back.
    click("CanvasControll/Cerrar");
    EXPECT_FALSE(menu().controllClick);
    EXPECT_FALSE(shown("CanvasControll"));
}

TEST_F(MainUITest, TheMenuTransitionEventIsSentOncePerOpening) {
    load();
    open_menu();
    // Neither another click on an empty spot nor a level press may report the open menu as opened
    // again; going back and opening it once more brings the count to 2.
    click_nowhere();
    click("CanvasMainUI/Boton0");
    EXPECT_EQ(events_named("MainMenuTransition"), 1);
    EXPECT_EQ(logo_state(), "SubirMT");
    menu().setExit();
    frame();
    click_nowhere();
    EXPECT_EQ(events_named("MainMenuTransition"), 2);
}

TEST_F(MainUITest, PlayHidesTheWholeCanvasUntilTheSceneReloads) {
    load();
    choose_level(0);
    // Choosing a level hides the menu's children but leaves the canvas itself active; play then
    // switches off the canvas as a whole.
    EXPECT_TRUE(shown("CanvasMainUI"));
    start_play();
    EXPECT_EQ(gc().estado, State::Running);
    frame();
    EXPECT_FALSE(shown("CanvasMainUI"));
}

}  // namespace
}  // namespace screens_test
