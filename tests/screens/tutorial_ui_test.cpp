// The tutorial of the level scene: which lessons show in which level and state, their texts for each
// control scheme, dismissal by key and through the panels' buttons, and what a restart brings back.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "player/player_control.h"
#include "screens/tutorial_ui.h"
#include "tests/screens/screens_fixture.h"

namespace screens_test {
namespace {

// These are both the child names under CanvasTutorial and the order in which lessons_up() lists
// them.
const char* const kLessons[] = {"Move", "Granada", "Shotgun"};

// Sets up play in a chosen level, hands the player a bonus and reads back which panels are up.
// Panels follow state changes one frame later, so the tests run a frame between a change and its
// check.
class TutorialTest : public ScreensTest {
protected:
    // The menu to play of level `n` (the first level unless told).
    void play_level(int n = 0) {
        // Saved before load(), so that levels 1 and 2 can be chosen from the menu as well as the
        // first.
        prefs().set_int("Finish1", 1);
        prefs().set_int("Finish2", 1);
        load();
        choose_level(n);
        start_play();
        frame();
        ASSERT_EQ(gc().estado, State::Running);
    }
    bool lesson(const std::string& name) { return shown("CanvasTutorial/" + name); }
    // The lessons on screen, as "Move Granada" in child order.
    std::string lessons_up() {
        std::string up;
        for (const char* name : kLessons)
            if (lesson(name)) up += (up.empty() ? "" : " ") + std::string(name);
        return up;
    }
    // Sets the bonus directly instead of having the player pick one up; the panels react in the
    // next frame.
    void carry(const std::string& bonus) { player().bonus = bonus; }
    // A click's call runs after that frame's tutorial step: the panels follow in the next frame.
    void click_and_frame(const std::string& path) {
        click(path);
        frame();
    }
    void pause_by_button() { click_and_frame("CanvasClock/Pause"); }
    void resume_by_button() { click_and_frame("CanvasPause/Continuar"); }
    // Holds `code` during one frame of play, then releases it (two frames).
    void hold(int code) { tap_key(code); }
    // The host events sent since the previous call.
    std::vector<std::string> new_events() {
        const auto& sent = engine.events->sent();
        // Copies the events from mark_ onward: with mark_ at 3 and 5 events sent, the last two are
        // returned. The min keeps the start inside the list should it be shorter than mark_.
        std::vector<std::string> out(sent.begin() + static_cast<long>(std::min(mark_, sent.size())), sent.end());
        mark_ = sent.size();
        return out;
    }
    PlayerControl& player() { return *obj("Player")->get_component<PlayerControl>(); }
    TutorialUI& tutorial() { return *obj("CanvasTutorial")->get_component<TutorialUI>(); }

    // How many events earlier calls have covered. Loading a scene does not reset it, so tests call
    // new_events() once after their setup to drop what the setup sent.
    size_t mark_ = 0;
};

TEST_F(TutorialTest, TheLessonPanelsAreTheTutorialsChildren) {
    load();
    const auto& panels = tutorial().lesson_panels();
    ASSERT_EQ(panels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(panels[i]->name(), kLessons[i]);
        EXPECT_NE(obj(std::string("CanvasTutorial/") + kLessons[i] + "/Message"), nullptr) << kLessons[i];
    }
    EXPECT_EQ(text("CanvasTutorial/Granada/Message"), "使用烟雾弹吓跑抗议者!");
    EXPECT_EQ(text("CanvasTutorial/Shotgun/Message"), "发射塑料子弹，平息抗议者。");
}

TEST_F(TutorialTest, NoLessonOnTheTitleScreenTheBannerOrAnyOtherLevel) {
    load();
    // Thirty frames are checked one by one, so a panel that flashes up for a single frame is
    // caught too.
    for (int i = 0; i < 30; ++i) {
        frame();
        ASSERT_EQ(lessons_up(), "") << "title";
    }
    choose_level(0);
    EXPECT_EQ(gc().nivelAct, "Escenario0");
    EXPECT_EQ(lessons_up(), "") << "banner of the first level";
    // Both weapons are carried in turn. An empty result therefore rules out the weapon lessons as
    // well as the movement lesson in these levels.
    for (int level : {1, 2}) {
        play_level(level);
        carry("Granada");
        frames(3);
        EXPECT_EQ(lessons_up(), "") << "level " << level;
        carry("Shotgun");
        frames(3);
        EXPECT_EQ(lessons_up(), "") << "level " << level;
    }
}

TEST_F(TutorialTest, TheMovementTextFollowsTheSavedSchemeFromTheNextFrame) {
    struct Case {
        const char* saved;
        const char* text;
    };
    play_level();
    EXPECT_TRUE(lesson("Move"));
    // Nothing has been saved yet, and the text is the same as for "Keyboard".
    EXPECT_EQ(text("CanvasTutorial/Move/Message"), "使用箭头移动和空格键点击");
    // The order of the cases matters. A scheme that is not recognised leaves the last text
    // standing, so "Gamepad" expects the words set by "Joysticks" just before it.
    for (Case c : {Case{"Mobile", "点击以设置目的地。\n按住以控制移动。\n双击即可命中。"},
                   Case{"Keyboard", "使用箭头移动和空格键点击"},
                   Case{"Mix", "使用箭头移动。\n并使用鼠标指向。\n用鼠标按钮点击"},
                   Case{"Joysticks", "使用轮盘移动并按下按钮进行点击"},
                   Case{"Gamepad", "使用轮盘移动并按下按钮进行点击"},  // unknown: kept
                   Case{"", "使用轮盘移动并按下按钮进行点击"}}) {
        // The scheme changes in the middle of play without a reload, so the tutorial has to read
        // the saved value again while frames run.
        prefs().set_string("Controll", c.saved);
        frame();
        EXPECT_EQ(text("CanvasTutorial/Move/Message"), c.text) << "saved \"" << c.saved << "\"";
        EXPECT_TRUE(lesson("Move"));
    }
}

// Pausing takes the movement panel down without dismissing it, which is why it returns on resume.
// The weapon panel stays up throughout.
TEST_F(TutorialTest, MovementLessonOnlyWhileRunningAWeaponLessonAlsoWhilePaused) {
    play_level();
    carry("Granada");
    frame();
    EXPECT_EQ(lessons_up(), "Move Granada");
    pause_by_button();
    ASSERT_EQ(gc().estado, State::Pause);
    EXPECT_EQ(lessons_up(), "Granada");
    resume_by_button();
    ASSERT_EQ(gc().estado, State::Running);
    EXPECT_EQ(lessons_up(), "Move Granada");
}

TEST_F(TutorialTest, OneHeldKeyInPlayDismissesEveryLessonUpWithoutAnEvent) {
    // Dismissals last as long as the scene, so each key gets a freshly loaded level.
    for (int key : {hl::key::Return, hl::key::Space}) {
        play_level();
        carry("Shotgun");
        frame();
        ASSERT_EQ(lessons_up(), "Move Shotgun");
        new_events();
        hold(key);
        EXPECT_EQ(lessons_up(), "") << key;
        EXPECT_TRUE(tutorial().iniMove) << key;
        EXPECT_TRUE(tutorial().iniShotgun) << key;
        // Dismissal covers the lessons on screen, not those still to come. Granada was never
        // carried here, so its flag must stay false.
        EXPECT_FALSE(tutorial().iniGrenade) << key << ": not carried, still pending";
        EXPECT_TRUE(new_events().empty()) << key;
        EXPECT_EQ(gc().estado, State::Running) << key;
    }
}

// In play one key clears all panels that are up. Under Pause the flags stay false as well, so both
// lessons remain pending.
TEST_F(TutorialTest, KeysDismissNothingWhilePaused) {
    play_level();
    carry("Granada");
    pause_by_button();
    for (int key : {hl::key::Return, hl::key::Space}) hold(key);
    EXPECT_EQ(lessons_up(), "Granada");
    EXPECT_FALSE(tutorial().iniGrenade);
    EXPECT_FALSE(tutorial().iniMove);
}

TEST_F(TutorialTest, ADismissedLessonStaysAwayAPendingOneShowsWhenItsBonusIsCarried) {
    play_level();
    carry("Granada");
    frame();
    // Dismisses Move and Granada together. Shotgun was not up at that moment, so it can still
    // appear once carried.
    hold(hl::key::Space);
    EXPECT_EQ(lessons_up(), "");
    carry("Shotgun");
    frame();
    EXPECT_EQ(lessons_up(), "Shotgun");
    // Carrying Granada again does not revive its lesson, and the Shotgun panel goes down because
    // its bonus is no longer held.
    carry("Granada");
    frames(3);
    EXPECT_EQ(lessons_up(), "");
    carry("");
    frames(3);
    EXPECT_EQ(lessons_up(), "");
}

TEST_F(TutorialTest, TheLessonOperationsTellTheHostAndSetTheirFlags) {
    play_level();
    new_events();
    // Passing true marks a lesson as dismissed, although the name reads as if it would show the
    // panel; false makes it pending again.
    tutorial().SetActiveMove(true);
    tutorial().SetActiveGrenade(true);
    tutorial().SetActiveShotgun(true);
    // Unlike the three lesson operations, this one sends no event, so the list below holds three
    // names.
    tutorial().SetActiveTutorial(true);
    EXPECT_EQ(new_events(), (std::vector<std::string>{"SetActiveMove", "SetActiveGrenade", "SetActiveShotgun"}));
    EXPECT_TRUE(tutorial().iniMove && tutorial().iniGrenade && tutorial().iniShotgun);
    tutorial().SetActiveGrenade(false);
    EXPECT_FALSE(tutorial().iniGrenade);
    carry("Granada");
    frame();
    // Move and Shotgun keep their flags, so Granada is the one lesson that comes back.
    EXPECT_EQ(lessons_up(), "Granada") << "pending again";
}

TEST_F(TutorialTest, ThePanelsCloseButtonsDismissTheirLessons) {
    struct Case {
        const char* lesson;
        const char* bonus;
        const char* event;
    };
    for (Case c : {Case{"Move", "", "SetActiveMove"}, Case{"Granada", "Granada", "SetActiveGrenade"},
                   Case{"Shotgun", "Shotgun", "SetActiveShotgun"}}) {
        play_level();
        carry(c.bonus);
        frame();
        ASSERT_TRUE(lesson(c.lesson)) << c.lesson;
        new_events();
        // A close button goes through the lesson's operation and so sends its event, whereas
        // dismissal by key sends none.
        click_and_frame(std::string("CanvasTutorial/") + c.lesson + "/Cerrar");
        EXPECT_FALSE(lesson(c.lesson)) << c.lesson;
        EXPECT_EQ(new_events(), std::vector<std::string>{c.event});
        EXPECT_EQ(gc().estado, State::Running);
    }
}

TEST_F(TutorialTest, SwitchingTheTutorialOffHidesEverythingFromTheNextFrame) {
    play_level();
    carry("Shotgun");
    frame();
    ASSERT_EQ(lessons_up(), "Move Shotgun");
    new_events();
    // Switching off leaves the lesson flags untouched. That is why the same two panels return once
    // the tutorial is switched on again.
    tutorial().SetActiveTutorial(false);
    EXPECT_EQ(lessons_up(), "Move Shotgun") << "the panels change with the next frame";
    frame();
    EXPECT_EQ(lessons_up(), "");
    EXPECT_TRUE(new_events().empty());
    tutorial().SetActiveTutorial(true);
    frame();
    EXPECT_EQ(lessons_up(), "Move Shotgun");
}

TEST_F(TutorialTest, AChildNotNamedAfterALessonStaysHidden) {
    play_level();
    // The new child matches no lesson name and must be switched off, while its own child "Move"
    // must not be taken for the lesson. lesson_panels() still counts it: three lessons and this
    // one make four.
    hl::GameObject* extra = engine.scene().create_object("Hint", obj("CanvasTutorial"));
    engine.scene().create_object("Move", extra);  // only direct children are lessons
    frame();
    EXPECT_FALSE(extra->active_self());
    EXPECT_EQ(tutorial().lesson_panels().size(), 4u);
    EXPECT_EQ(lessons_up(), "Move");
}

TEST_F(TutorialTest, RestartingTheLevelBringsTheLessonsBack) {
    play_level();
    carry("Granada");
    frame();
    hold(hl::key::Return);
    ASSERT_EQ(lessons_up(), "");
    gc().resetLevel();
    // The restart needs frames to replace the scene and reach play again, without passing through
    // the menu.
    frames(2);
    ASSERT_EQ(gc().estado, State::Running);
    ASSERT_EQ(gc().nivelAct, "Escenario0");
    // The new scene has a new tutorial component, so its flags start out false and both dismissed
    // lessons can show again.
    EXPECT_FALSE(tutorial().iniMove);
    EXPECT_EQ(lessons_up(), "Move");
    carry("Granada");
    frame();
    EXPECT_EQ(lessons_up(), "Move Granada");
}

}  // namespace
}  // namespace screens_test
