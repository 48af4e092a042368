// The end-of-level screen of the level scene: the verdict of each level type, every label of its panel,
// the Next button and "Finish2", which children show, and the one "GameEnd" event per level.
#include "screens/end_ui.h"

#include <string>
#include <vector>

#include "engine_api/app.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "tests/screens/screens_fixture.h"

namespace screens_test {
namespace {

// These tests end a level with chosen figures and read what the end screen makes of them. The
// figures go into the controller first and the state turns to Ended last, because the screen fills
// once, in the next frame, and keeps its text from then on. Levels 0, 1 and 2 are the Race, Riot
// and Mision types, each with its own panel and its own rule for the verdict and the Next button.
// Figures left out of an initialiser are zero, so a case names just what matters to it.
struct Figures {
    int P = 0, K = 0, R = 0, T = 0;  // scorePlayer, konumRiot, scoreRiot, finishTime
};

class EndUITest : public ScreensTest {
protected:
    // Loads the scene with level `n` active and ends it with these figures.
    void end_level(int n, Figures f) {
        load();
        gc().ActivarNivel("Escenario" + std::to_string(n));
        frame();
        gc().scorePlayer = f.P;
        gc().konumRiot = f.K;
        gc().scoreRiot = f.R;
        gc().finishTime = f.T;
        // Set after the figures, since the following frame fills the screen from whatever the
        // controller holds then.
        gc().estado = State::Ended;
        frame();
    }
    // Looked up on each call, because load() replaces the scene and a kept reference would point
    // into the old one.
    EndUI& end() { return *obj("CanvasEnd")->get_component<EndUI>(); }
    bool next_shown() { return shown("CanvasEnd/BotonNext"); }
};

// The race limit is inclusive: 45 passes and 46 fails. Citizens shows K, here 4, while P and R
// appear nowhere on this panel.
TEST_F(EndUITest, RaceVerdictAndFigures) {
    struct Case {
        int T;
        const char* message;
        bool next;
    };
    for (Case c : {Case{45, "测试成功! ", true}, Case{46, "测试失败!", false}, Case{3, "测试成功! ", true}}) {
        // The record line prints this stored value as it stands: even the finish at 3, well under
        // it, still shows 30.
        prefs().set_int("High Score1", 30);
        end_level(0, {.P = 9, .K = 4, .R = 2, .T = c.T});
        EXPECT_EQ(text("CanvasEnd/Message"), c.message) << c.T;
        EXPECT_EQ(end().misionText, c.message);
        EXPECT_EQ(next_shown(), c.next) << c.T;
        EXPECT_EQ(text("CanvasEnd/Race/TiempoAct"),
                  "结束时间 ................................... " + std::to_string(c.T));
        EXPECT_EQ(text("CanvasEnd/Race/Citizens"), "解散的公民 ................ 4");
        EXPECT_EQ(text("CanvasEnd/Race/Record"), "记录 ..................................... 30");
        EXPECT_EQ(text("CanvasEnd/Race/Score"), "");
        EXPECT_EQ(prefs().get_int("Finish2"), 0);
    }
}

// The limit is inclusive here too: 180 passes and 181 fails. Repelidos shows P and KO shows K;
// neither they nor R decide the verdict.
TEST_F(EndUITest, MisionVerdictAndFigures) {
    struct Case {
        int T;
        const char* message;
        bool next;
    };
    for (Case c :
         {Case{180, "解散乐队！已恢复订单", true}, Case{181, "你花了太长时间。\n他们录下了你！", false}}) {
        end_level(2, {.P = 7, .K = 3, .R = 1, .T = c.T});
        // The label must still say 1000, the value the controller held when the screen filled,
        // even after another frame.
        gc().recordTimeM = 999;  // read when the screen fills, not later
        frame();
        EXPECT_EQ(text("CanvasEnd/Message"), c.message) << c.T;
        EXPECT_EQ(next_shown(), c.next) << c.T;
        EXPECT_EQ(text("CanvasEnd/Mision/Repelidos"), "公民解散  ........................ 7");
        EXPECT_EQ(text("CanvasEnd/Mision/KO"), "公民击倒 ..................................... 3");
        EXPECT_EQ(text("CanvasEnd/Mision/Time"),
                  "结束时间 ......................................... " + std::to_string(c.T));
        EXPECT_EQ(text("CanvasEnd/Mision/Record"), "你的记录是: ............................. 1000");
    }
}

// The verdict weighs P, K and R against each other. With 1/1/3, R is above P + K = 2; with 2/1/3
// it equals the sum. With 5/6/2, K is above P. Only 6/2/3 passes: there P is above both K and R.
TEST_F(EndUITest, RiotVerdictsNextButtonAndFinish2) {
    struct Case {
        Figures f;
        const char* message;
        bool passed;  // Next shown and "Finish2" written
    };
    const std::vector<Case> cases = {
        {{.P = 1, .K = 1, .R = 3}, "不受控制的干扰!", false},  // R = P + K + 1
        {{.P = 2, .K = 1, .R = 3}, "表现失控!", false},        // R = P + K with K > 0: R > P
        {{.P = 5, .K = 6, .R = 2}, "糟糕的警察行动!", false}, {{.P = 6, .K = 2, .R = 3}, "分散表现!", true},
        {{.P = 0, .K = 0, .R = 0}, "表现失控!", false},  // R = P + K, which no verdict covers
        {{.P = 4, .K = 0, .R = 4}, "表现失控!", false},
    };
    for (const Case& c : cases) {
        // Preferences outlive load(), so without this reset the 1 written by the passing row would
        // still be there for the failing rows after it.
        prefs().set_int("Finish2", 0);
        end_level(1, c.f);
        const std::string what =
            std::to_string(c.f.P) + "/" + std::to_string(c.f.K) + "/" + std::to_string(c.f.R);
        EXPECT_EQ(text("CanvasEnd/Message"), c.message) << what;
        EXPECT_EQ(next_shown(), c.passed) << what;
        EXPECT_EQ(prefs().get_int("Finish2"), c.passed ? 1 : 0) << what;
        EXPECT_EQ(text("CanvasEnd/Riot/Repelidos"), "公民解散  ............ " + std::to_string(c.f.P));
        EXPECT_EQ(text("CanvasEnd/Riot/KO"), "公民击倒 ........................... " + std::to_string(c.f.K));
        EXPECT_EQ(text("CanvasEnd/Riot/Asalto"), "袭击中的公民 ....... " + std::to_string(c.f.R));
        // The total is P - R and leaves K out: 6/2/3 gives 3, and 1/1/3 gives -2.
        EXPECT_EQ(text("CanvasEnd/Riot/Total"),
                  "总体成绩 ........................ " + std::to_string(c.f.P - c.f.R));
    }
}

// The total is 1 - 4 = -3; the 5 knocked out do not enter into it.
TEST_F(EndUITest, ATotalBelowZeroIsPrintedWithAMinusSign) {
    end_level(1, {.P = 1, .K = 5, .R = 4});
    EXPECT_EQ(text("CanvasEnd/Riot/Total"), "总体成绩 ........................ -3");
}

TEST_F(EndUITest, ARaceRecordIsReadWhenTheScreenFills) {
    // The first Race ever: the controller's scoring has just saved the new record.
    load();
    gc().ActivarNivel("Escenario0");
    frame();
    // 20 is stored before the level ends and 5 after the screen has filled, so a label showing 20
    // was read at the fill and not refreshed.
    prefs().set_int("High Score1", 20);
    gc().finishTime = 20;
    gc().estado = State::Ended;
    frame();
    prefs().set_int("High Score1", 5);
    frame();
    EXPECT_EQ(text("CanvasEnd/Race/Record"), "记录 ..................................... 20");
}

// A time of 500 fails Race and Mision while 6/2/3 passes Riot, so the choice of panel is shown not
// to depend on the verdict. BotonNext is left out of the child list because it does depend on it.
TEST_F(EndUITest, OnlyThePanelOfTheLevelsTypeShowsWithTheUndistinguishedChildren) {
    const char* panels[] = {"Race", "Riot", "Mision"};
    for (int n = 0; n < 3; ++n) {
        end_level(n, {.P = 6, .K = 2, .R = 3, .T = 500});
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(shown(std::string("CanvasEnd/") + panels[p]), p == n) << n << " " << panels[p];
        for (const char* child : {"Fondo", "Marco", "Titulo", "Message", "Reiniciar", "Inicio"})
            EXPECT_TRUE(shown(std::string("CanvasEnd/") + child)) << n << " " << child;
        EXPECT_TRUE(end().isshu);
        EXPECT_TRUE(engine.core->app().cursor_visible());
    }
}

// The screen's children must stay hidden and its verdict unwritten through 30 frames of play, not
// just in the first one.
TEST_F(EndUITest, StaysHiddenWhileTheLevelIsPlayed) {
    load();
    choose_level(0);
    start_play();
    frames(30);
    EXPECT_FALSE(end().isshu);
    EXPECT_EQ(end().misionText, "");
    for (const char* child : {"Fondo", "Message", "BotonNext", "Race", "Riot", "Mision", "Inicio"})
        EXPECT_FALSE(shown(std::string("CanvasEnd/") + child)) << child;
}

TEST_F(EndUITest, GameEndIsSentOncePerLevelEvenAfterPausingOutOfTheEnd) {
    end_level(1, {.P = 6, .K = 2, .R = 3});
    EXPECT_EQ(events_named("GameEnd"), 1);
    tap_key(hl::key::Escape);  // the pause toggle leaves Ended...
    ASSERT_EQ(gc().estado, State::Pause);
    tap_key(hl::key::Escape);  // ...and lets the level run again
    ASSERT_EQ(gc().estado, State::Running);
    // With P = 0 the figures would be 0/2/3, where R is above P + K = 2 and the verdict would be a
    // failing one. The unchanged message therefore proves that the second end did not fill the
    // screen again.
    gc().scorePlayer = 0;
    gc().estado = State::Ended;  // ends once more
    frames(3);
    EXPECT_EQ(events_named("GameEnd"), 1);
    EXPECT_EQ(text("CanvasEnd/Message"), "分散表现!");  // the figures of the first end stay
}

TEST_F(EndUITest, TheEndScreensButtonsGoOnRestartOrGoBackToTheTitle) {
    struct Case {
        const char* button;
        State state;        // in the fresh scene
        const char* level;  // active level of the fresh scene
        bool banner;
    };
    for (Case c :
         {Case{"BotonNext", State::Running, "Escenario1", true},
          Case{"Reiniciar", State::Running, "Escenario0", false}, Case{"Inicio", State::Start, "", false}}) {
        // Ten seconds is inside the race limit of 45, so BotonNext is shown and can be clicked in
        // its round.
        end_level(0, {.T = 10});
        click(std::string("CanvasEnd/") + c.button);
        frames(2);
        EXPECT_EQ(gc().estado, c.state) << c.button;
        if (*c.level) {
            EXPECT_EQ(gc().nivelAct, c.level) << c.button;
        }
        EXPECT_EQ(shown("CanvasMision/Mision"), c.banner) << c.button;
        // This looks the component up again in the fresh scene, whose end screen must start
        // hidden.
        EXPECT_FALSE(end().isshu) << c.button;
        EXPECT_FALSE(shown("CanvasEnd/Message")) << c.button;
    }
}

}  // namespace
}  // namespace screens_test
