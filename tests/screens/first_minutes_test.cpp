// What a new player runs into first: a quit button that no click meant for another screen can reach,
// presses that began before a screen appeared, the saved control scheme across the scheme panel.
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/scene_loader.h"
#include "engine_api/app.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "player/player_control.h"
#include "tests/screens/screens_fixture.h"

namespace screens_test {
namespace {

class FirstMinutesTest : public ScreensTest {
protected:
    hl::Canvases& canvases() { return *engine.core->service<hl::Canvases>(); }

    // Every object of the scene that takes clicks, shown or hidden.
    std::vector<hl::GameObject*> all_buttons() {
        std::vector<hl::GameObject*> out;
        auto walk = [&](auto& self, hl::GameObject& o) -> void {
            if (o.get_component<hl::Selectable>() || o.get_component<hl::Joystick>() ||
                o.get_component<hl::VirtualButton>())
                out.push_back(&o);
            for (size_t i = 0; i < o.child_count(); ++i) self(self, *o.child(i));
        };
        for (size_t i = 0; i < engine.scene().root_count(); ++i) walk(walk, *engine.scene().root(i));
        return out;
    }

    // Where the element is drawn when its screen shows: it and its parents are shown for the measure.
    hl::Rect rect_when_shown(hl::GameObject& o) {
        std::vector<std::pair<hl::GameObject*, bool>> was;
        for (hl::GameObject* p = &o; p; p = p->parent()) was.emplace_back(p, p->active_self());
        for (auto& [p, active] : was) p->set_active(true);
        std::optional<hl::Rect> r = canvases().element_rect(o);
        for (auto& [p, active] : was) p->set_active(active);
        EXPECT_TRUE(r.has_value()) << o.name();
        return r.value_or(hl::Rect{});
    }

    static bool overlap(const hl::Rect& a, const hl::Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }

    static std::string path_of(const hl::GameObject& o) {
        std::string p = o.name();
        for (const hl::GameObject* q = o.parent(); q; q = q->parent()) p = q->name() + "/" + p;
        return p;
    }
};

TEST_F(FirstMinutesTest, NoButtonOfAnyScreenSharesThePlaceOfTheQuitButton) {
    load();
    hl::GameObject* quit = obj("CanvasMainUI/MainLogo/Salir");
    ASSERT_NE(quit, nullptr);
    const hl::Rect quit_rect = rect_when_shown(*quit);
    ASSERT_GT(quit_rect.width, 0);
    std::vector<hl::GameObject*> buttons = all_buttons();
    ASSERT_GT(buttons.size(), 20u);  // menu, banner, clock, pause, end, scheme panel, tutorial, joystick
    for (hl::GameObject* b : buttons) {
        if (b == quit) continue;
        hl::Rect r = rect_when_shown(*b);
        EXPECT_FALSE(overlap(quit_rect, r)) << path_of(*b) << " lies under the quit button";
    }
}

TEST_F(FirstMinutesTest, APressThatBeganBeforeTheScreenAppearedDoesNothing) {
    // Return chosen on the menu's back button: the title appears while Return is still down; letting go
    // of it must not open the menu again. A fresh press still does.
    load();
    frames(100);
    click_nowhere();
    ASSERT_FALSE(menu().preexit);
    frames(30);
    hl::InputFeed in = engine.core->input_feed();
    canvases().set_selected(obj("CanvasMainUI/MainLogo/Atras"));
    in.press_key(hl::key::Return);
    frames(2);
    ASSERT_TRUE(menu().preexit) << "Return on the back button closes the menu";
    in.release_key(hl::key::Return);
    frames(2);
    EXPECT_TRUE(menu().preexit) << "the release of that press opened the menu again";
    EXPECT_FALSE(shown("CanvasMainUI/Boton0"));
    tap_key(hl::key::Return);
    EXPECT_FALSE(menu().preexit) << "a press begun on the title opens the menu";

    // Held across a reload of the scene (a button of the pause or end screen that goes back to the
    // title): the fresh title waits for a press of its own.
    for (int input : {0, 1}) {
        load();
        frames(100);
        input == 0 ? in.press_button(0) : in.press_key(hl::key::Space);
        frame();  // the old scene takes the press
        load();
        frames(3);
        input == 0 ? in.release_button(0) : in.release_key(hl::key::Space);
        frames(2);
        EXPECT_TRUE(menu().preexit) << (input == 0 ? "mouse" : "Space") << " held across the reload";
        EXPECT_FALSE(engine.core->app().quit_requested());
    }
}

TEST_F(FirstMinutesTest, APressHeldWhileTheEndScreenAppearsDoesNotClickItsButtons) {
    load();
    choose_level(0);
    start_play();
    frames(5);
    hl::GameObject* next = obj("CanvasEnd/BotonNext");
    ASSERT_NE(next, nullptr);
    hl::Rect r = rect_when_shown(*next);
    hl::InputFeed in = engine.core->input_feed();
    in.move_pointer({r.x + r.width / 2, 1080 - (r.y + r.height / 2)});
    in.press_button(0);  // the player is firing as the goal is reached
    frame();
    obj("Player")->get_component<PlayerControl>()->_goal = true;
    frames(3);
    ASSERT_EQ(gc().estado, State::Ended);
    ASSERT_TRUE(shown("CanvasEnd/BotonNext"));
    in.release_button(0);
    frames(3);
    EXPECT_EQ(gc().nivelAct, "Escenario0") << "the release went to the next-level button";
}

TEST_F(FirstMinutesTest, TheSavedSchemeSurvivesOpeningTheSchemePanel) {
    struct Case {
        const char* saved;
        bool with_tutorial;
        GameControll::ControllType scheme;
        const char* selected;  // the scheme button that shows as chosen; "" for neither
    };
    using T = GameControll::ControllType;
    for (Case c :
         {Case{"Mix", false, T::Mixto, "Mix"}, Case{"Mix", true, T::Mixto, "Mix"},
          Case{"Keyboard", false, T::KeyBoard, "Keyboard"}, Case{"Joysticks", false, T::Joysticks, ""}}) {
        prefs().set_string("Controll", c.saved);
        // The level scene as loaded, or without its tutorial (which reads the scheme back by itself).
        hl::SceneSource files = hl::SceneFiles(HOLDLINE_CONTENT_DIR).source();
        engine.core->set_scene_source([files, c](const std::string& name, hl::Scene& into) {
            std::string error = files(name, into);
            if (hl::GameObject* tutorial = into.find_any("CanvasTutorial"); tutorial && !c.with_tutorial)
                into.remove_now(tutorial);
            return error;
        });
        ASSERT_EQ(engine.core->load_scene("Level"), "");
        ASSERT_EQ(engine.scene().find_any("CanvasTutorial") != nullptr, c.with_tutorial);
        frames(100);
        click_nowhere();
        click("CanvasMainUI/ControlButton");
        frames(3);
        ASSERT_TRUE(shown("CanvasControll/Mix")) << c.saved;
        EXPECT_EQ(prefs().get_string("Controll"), c.saved)
            << c.saved << (c.with_tutorial ? " with" : " without") << " the tutorial";
        EXPECT_EQ(gc().tipoControll, c.scheme) << c.saved;
        hl::GameObject* selected = canvases().selected();
        const std::string name = selected ? selected->name() : "";
        if (*c.selected)
            EXPECT_EQ(name, c.selected) << c.saved;
        else
            EXPECT_TRUE(name != "Keyboard" && name != "Mix") << c.saved << ": " << name;
    }
}

TEST_F(FirstMinutesTest, ReturnOnTheBannerStartsPlay) {
    load();
    choose_level(0);
    ASSERT_TRUE(shown("CanvasMision/Comenzar"));
    hl::GameObject* selected = canvases().selected();
    EXPECT_EQ(selected ? selected->name() : "", "Comenzar");
    tap_key(hl::key::Return);
    EXPECT_EQ(gc().estado, State::Running);
    EXPECT_FALSE(shown("CanvasMision/Mision"));
}

TEST_F(FirstMinutesTest, TheClockShowsTheLimitAndWarnsNearAndPastIt) {
    struct Case {
        int level, time;
        const char* limit;  // "" for no limit shown
        float green;        // of the clock's colour: white 0.97, amber 0.74, red 0.36
    };
    // (A frame may tick the clock on by a second, so no case stands on a boundary.)
    for (Case c :
         {Case{0, 3, "限时 00:45", 0.97f}, Case{0, 38, "限时 00:45", 0.74f}, Case{0, 50, "限时 00:45", 0.36f},
          Case{2, 100, "限时 03:00", 0.97f}, Case{2, 175, "限时 03:00", 0.74f}, Case{1, 100, "", 0.97f}}) {
        prefs().set_int("Finish1", 1);
        prefs().set_int("Finish2", 1);
        load();
        choose_level(c.level);
        start_play();
        gc().time = c.time;
        frame();
        const std::string what = "level " + std::to_string(c.level) + " at " + std::to_string(c.time) + " s";
        EXPECT_EQ(shown("CanvasClock/Limite"), *c.limit != 0) << what;
        if (*c.limit) {
            EXPECT_EQ(text("CanvasClock/Limite"), c.limit) << what;
        }
        EXPECT_EQ(text("CanvasClock/Clock"), gc().strMin + ":" + gc().strSec) << what;
        EXPECT_NEAR(obj("CanvasClock/Clock")->get_component<hl::Text>()->color.g, c.green, 0.01) << what;
    }
}

TEST_F(FirstMinutesTest, TheTitleSaysHowToSwitchSoundOnUntilThePlayerHasDoneSo) {
    load();
    frames(2);
    EXPECT_TRUE(shown("CanvasSound/Sound/Pista"));
    EXPECT_EQ(text("CanvasSound/Sound/Pista"), "按 M 键或点击开启声音");
    tap_key('m');  // M works on the title, as the line says
    EXPECT_EQ(prefs().get_int("SoundState"), 0);
    EXPECT_EQ(events_named("ToggleSoundEnabled"), 1);
    EXPECT_FALSE(shown("CanvasSound/Sound/Pista"));
    tap_key('m');  // and off again: the player has chosen, the line stays away, after a reload too
    EXPECT_EQ(prefs().get_int("SoundState"), 1);
    load();
    frames(2);
    EXPECT_FALSE(shown("CanvasSound/Sound/Pista"));
}

TEST_F(FirstMinutesTest, LockedLevelsShowAsCardsAndAPressedCardAsksForASecondPress) {
    load();
    frames(100);
    click_nowhere();
    EXPECT_FALSE(shown("CanvasMainUI/Bloqueo0"));
    EXPECT_TRUE(shown("CanvasMainUI/Bloqueo1"));
    EXPECT_TRUE(shown("CanvasMainUI/Bloqueo2"));
    EXPECT_EQ(text("CanvasMainUI/Bloqueo2/Desbloqueo"), "通过第二关后解锁");
    click("CanvasMainUI/Boton0");
    frame();
    EXPECT_TRUE(shown("CanvasMainUI/Boton0/Llamada"));
    EXPECT_EQ(text("CanvasMainUI/Boton0/Llamada"), "再次点击开始");
    menu().setExit();  // back to the title: cards, locks and the call go with the menu
    frames(2);
    EXPECT_FALSE(shown("CanvasMainUI/Bloqueo1"));
    EXPECT_FALSE(shown("CanvasMainUI/Boton0/Llamada"));

    prefs().set_int("Finish1", 1);
    prefs().set_int("Finish2", 1);
    load();
    frames(100);
    click_nowhere();
    for (const char* locked : {"Bloqueo1", "Bloqueo2"})
        EXPECT_FALSE(shown(std::string("CanvasMainUI/") + locked));
    click("CanvasMainUI/Boton1");
    click("CanvasMainUI/Boton2");  // the call follows the card pressed last
    frame();
    EXPECT_FALSE(shown("CanvasMainUI/Boton1/Llamada"));
    EXPECT_TRUE(shown("CanvasMainUI/Boton2/Llamada"));
}

TEST_F(FirstMinutesTest, EndScreenFiguresStandInAColumnWithTheirUnits) {
    struct Row {
        int level;
        const char* row;
        const char* label;
        const char* figure;   // as the column shows it
        const char* written;  // as the row's own text ends
    };
    auto end = [&](int level) {
        load();
        gc().ActivarNivel("Escenario" + std::to_string(level));
        frame();
        gc().scorePlayer = 2;
        gc().konumRiot = 1;
        gc().scoreRiot = 5;
        gc().finishTime = 38;
        gc().estado = State::Ended;
        frames(2);
    };
    for (Row r :
         {Row{0, "Race/TiempoAct", "结束时间 ...................................", "38 秒", "38"},
          Row{0, "Race/Citizens", "解散的公民 ................", "1", "1"},
          Row{1, "Riot/Total", "总体成绩 ........................", "-3", "-3"},
          Row{2, "Mision/Time", "结束时间 .........................................", "38 秒", "38"}}) {
        end(r.level);
        const std::string row = std::string("CanvasEnd/") + r.row;
        EXPECT_EQ(text(row + "/Etiqueta"), r.label) << r.row;
        EXPECT_EQ(text(row + "/Cifra"), r.figure) << r.row;
        // The row's own text stays the line the end screen writes, label and figure together.
        EXPECT_EQ(text(row), std::string(r.label) + " " + r.written) << r.row;
    }
}

}  // namespace
}  // namespace screens_test
