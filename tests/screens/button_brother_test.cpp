// The control-scheme panel and its buttons: choosing, remembering and showing the scheme, the lit look
// shared with the "Mouse" companion, hover, and buttons that stand for no scheme.
#include "screens/button_brother.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/log_sink.h"
#include "engine_api/input.h"
#include "tests/sound/sound_fixture.h"

namespace button_brother_test {
namespace {

using Scheme = GameControll::ControllType;

// These tests drive the control-scheme panel through the loaded scene with a simulated pointer. A
// usual run sets the controller's scheme, activates the panel and runs frames, in which the button
// matching the scheme selects itself and saves its name. The outcome is then read in three places
// that have to agree: the canvas selection, the "Controll" preference and gc().tipoControll. The
// lit look is checked apart from the selection, because hover can change one without the other.
// The scheme must be set before the panel opens, since its buttons act on it in their first frame.
class ButtonBrotherTest : public sound_test::SoundSceneTest {
protected:
    ButtonBrotherTest() { hl::set_log_to_stderr(false); }

    hl::Canvases& canvases() { return *engine.core->service<hl::Canvases>(); }
    MainUI& menu() { return *obj("CanvasMainUI")->get_component<MainUI>(); }
    // Both lookups are dereferenced at once, so the name must be that of a direct child of the
    // panel carrying the component. A renamed button is found only under its new name.
    buttonBrother& brother(const std::string& name) {
        return *obj("CanvasControll/" + name)->get_component<buttonBrother>();
    }
    // Loads the scene with `scheme` as the controller's scheme and opens the panel through "ControlButton".
    void open_panel(Scheme scheme) {
        load();
        // Set after load(), which brings in a fresh controller, and before the click, because the
        // panel's buttons compare themselves with the scheme as soon as they start.
        gc().tipoControll = scheme;
        menu().MainMenuTransition();
        obj("CanvasMainUI/ControlButton")->get_component<hl::Button>()->Click();
        frames();
    }
    // Only moves the pointer; hover and presses take effect in the next frames(). A failed ASSERT
    // leaves just this helper, so the test would go on with the pointer where it was.
    void point_at(const std::string& path) {
        hl::Vec2 pixel;
        ASSERT_TRUE(canvases().element_center(*obj(path), pixel)) << path;
        engine.core->input_feed().move_pointer(pixel);
    }
    // A spot near the corner that no panel button covers, so hover ends in the next frame.
    void point_at_background() { engine.core->input_feed().move_pointer({4, 4}); }
    // Press and release get a frame each, so the canvas sees them as two events. The pointer must
    // already be on the target.
    void press_and_release() {
        engine.core->input_feed().press_button(0);
        frames();
        engine.core->input_feed().release_button(0);
        frames();
    }
    // The colour the button is drawn in, when the pointer is not on it.
    static hl::Color drawn(const hl::Button& b) { return b.look_color(); }
};

TEST_F(ButtonBrotherTest, ControlButtonOpensThePanelAndCloseClearsControllClick) {
    open_panel(Scheme::Mobile);
    EXPECT_TRUE(obj("CanvasControll")->active_in_scene());
    EXPECT_TRUE(menu().controllClick);
    // Both scheme buttons carry a label first; only "Mix" has a companion button, "Mouse".
    EXPECT_EQ(brother("Keyboard").companion(), nullptr);
    // Asserted rather than expected because the next line dereferences the companion.
    ASSERT_NE(brother("Mix").companion(), nullptr);
    EXPECT_EQ(brother("Mix").companion()->object().name(), "Mouse");

    obj("CanvasControll/Cerrar")->get_component<hl::Button>()->Click();
    frames();
    EXPECT_FALSE(obj("CanvasControll")->active_in_scene());
    EXPECT_FALSE(menu().controllClick);
}

// The touch schemes have no button on this panel, so opening it must not pick one by default and
// overwrite the player's scheme.
TEST_F(ButtonBrotherTest, TouchSchemesSelectNeitherButtonAndSaveNothing) {
    for (Scheme scheme : {Scheme::Joysticks, Scheme::Mobile}) {
        // Preferences outlive load(), so each round starts without "Controll"; finding it later
        // would mean that opening the panel wrote it.
        prefs().clear();
        open_panel(scheme);
        frames(3);
        EXPECT_EQ(canvases().selected(), nullptr) << static_cast<int>(scheme);
        EXPECT_FALSE(prefs().has("Controll"));
        EXPECT_EQ(gc().tipoControll, scheme);
        for (const char* name : {"Keyboard", "Mix"}) {
            EXPECT_FALSE(brother(name).chosen()) << name;
            EXPECT_FALSE(brother(name).lit()) << name;
        }
        EXPECT_FALSE(brother("Mix").companion_lit());
    }
}

// The press alone makes the choice. Within its one frame the selection, the preference and the
// controller's scheme change and Mix goes dark, so no frame shows two chosen schemes.
TEST_F(ButtonBrotherTest, PickingKeyboardUnderMixSavesAndSetsKeyboardInTheSameFrame) {
    open_panel(Scheme::Mixto);
    // Mix has already selected itself and saved its name, so the later "Keyboard" can only come
    // from the press.
    ASSERT_EQ(canvases().selected(), obj("CanvasControll/Mix"));
    ASSERT_EQ(prefs().get_string("Controll"), "Mix");

    // Aims at the label, a child of the button, to show that a press on it reaches the button
    // above it.
    point_at("CanvasControll/Keyboard/Texto");
    engine.core->input_feed().press_button(0);
    frames();
    EXPECT_EQ(prefs().get_string("Controll"), "Keyboard");
    EXPECT_EQ(gc().tipoControll, Scheme::KeyBoard);
    EXPECT_EQ(canvases().selected(), obj("CanvasControll/Keyboard"));
    EXPECT_TRUE(brother("Keyboard").chosen());
    EXPECT_FALSE(brother("Mix").chosen());
    EXPECT_FALSE(brother("Mix").lit());
    EXPECT_FALSE(brother("Mix").companion_lit());

    engine.core->input_feed().release_button(0);
    frames(3);  // the chosen button keeps the selection and Mix stays unlit
    EXPECT_EQ(canvases().selected(), obj("CanvasControll/Keyboard"));
    EXPECT_FALSE(brother("Mix").lit());
    EXPECT_EQ(prefs().get_string("Controll"), "Keyboard");
}

// Follows the round trip: the saved string becomes the controller's scheme, the scheme picks the
// button, and the button saves its own name. For "Mix" this gives Mixto, then the Mix button, then
// "Mix" again, so opening the panel doesn't change what is remembered.
TEST_F(ButtonBrotherTest, TheRememberedSchemeSelectsItsButtonAndWritesTheSameValueBack) {
    struct Case {
        const char* saved;
        const char* button;
        const char* other;
    };
    for (Case c : {Case{"Keyboard", "Keyboard", "Mix"}, Case{"Mix", "Mix", "Keyboard"}}) {
        prefs().set_string("Controll", c.saved);
        load();
        gc().returnControll();  // as the tutorial does when the scene starts
        menu().MainMenuTransition();
        obj("CanvasMainUI/ControlButton")->get_component<hl::Button>()->Click();
        EXPECT_EQ(canvases().selected(), nullptr);  // the panel's buttons start in the next frame
        frames();
        EXPECT_EQ(canvases().selected(), obj(std::string("CanvasControll/") + c.button)) << c.saved;
        EXPECT_EQ(brother(c.button).saved_scheme(), c.saved);
        EXPECT_EQ(prefs().get_string("Controll"), c.saved);
        EXPECT_TRUE(brother(c.button).chosen());
        EXPECT_TRUE(brother(c.button).lit());
        EXPECT_FALSE(brother(c.other).chosen());
        // Only Mix has a companion, so the expected value is true in the "Mix" round and false in
        // the "Keyboard" round.
        EXPECT_EQ(brother("Mix").companion_lit(), std::string(c.button) == "Mix");
        EXPECT_EQ(brother(c.other).saved_scheme(), "");
    }
}

TEST_F(ButtonBrotherTest, LitLooksShowOnTheButtonAndItsMouseCompanion) {
    open_panel(Scheme::Mixto);
    const hl::Button& mix = *brother("Mix").button();
    const hl::Button& mouse = *brother("Mix").companion();
    const hl::Button& keyboard = *brother("Keyboard").button();
    // The template's colours: scheme buttons dark blue / bright blue, the mouse plate grey / amber.
    EXPECT_EQ(drawn(mix), hl::Color(0.18f, 0.5f, 0.82f, 1));
    // The companion lights in its own selected colour, amber, and doesn't take over Mix's bright
    // blue.
    EXPECT_EQ(drawn(mouse), hl::Color(0.98f, 0.78f, 0.25f, 1));
    EXPECT_EQ(drawn(keyboard), hl::Color(0.16f, 0.2f, 0.28f, 0.95f));
    // Lit without being selected: the selection stays on Mix.
    EXPECT_EQ(mouse.look(), hl::Selectable::Look::Selected);
    EXPECT_EQ(canvases().selected(), obj("CanvasControll/Mix"));
}

// Hover and choice both drive the lit look. Leaving a button unlights it whether or not it is
// chosen, and a chosen one is lit again a frame later; a button that was merely hovered stays
// dark.
TEST_F(ButtonBrotherTest, HoverLightsLeaveUnlightsAndTheChosenOneLightsAgainNextFrame) {
    open_panel(Scheme::Mixto);
    ASSERT_TRUE(brother("Mix").lit());

    point_at("CanvasControll/Keyboard");
    frames();
    EXPECT_TRUE(brother("Keyboard").lit());
    EXPECT_FALSE(brother("Keyboard").chosen());
    point_at_background();
    frames();
    EXPECT_FALSE(brother("Keyboard").lit());
    EXPECT_EQ(drawn(*brother("Keyboard").button()), hl::Color(0.16f, 0.2f, 0.28f, 0.95f));

    point_at("CanvasControll/Mix/Texto");
    // The pointer must be seen on the button for one frame, or there would be no leaving to react
    // to in the next.
    frames();
    point_at_background();
    frames();  // the pointer leaves the chosen button: unlit, companion too, though still selected
    EXPECT_FALSE(brother("Mix").lit());
    EXPECT_FALSE(brother("Mix").companion_lit());
    EXPECT_EQ(drawn(*brother("Mix").button()), hl::Color(0.16f, 0.2f, 0.28f, 0.95f));
    EXPECT_EQ(canvases().selected(), obj("CanvasControll/Mix"));
    // Nothing is pressed or moved here: Mix still holds the selection, and that alone brings back
    // its light and its companion's.
    frames();
    EXPECT_TRUE(brother("Mix").lit());
    EXPECT_TRUE(brother("Mix").companion_lit());
    EXPECT_EQ(drawn(*brother("Mix").button()), hl::Color(0.18f, 0.5f, 0.82f, 1));
}

TEST_F(ButtonBrotherTest, ACompanionNotNamedMouseNeverLights) {
    load();
    // Renamed before the panel is first active, so the buttons start with the new name in place.
    obj("CanvasControll/Mix/Mouse")->set_name("Raton");
    gc().tipoControll = Scheme::Mixto;
    obj("CanvasControll")->set_active(true);
    frames();
    const hl::Button& raton = *obj("CanvasControll/Mix/Raton")->get_component<hl::Button>();
    // A copy, not a reference: the last check compares the field with its earlier value, which a
    // reference would turn into a comparison with itself.
    const hl::Color unlit = raton.normalColor;
    // Hovering, leaving and the relighting after it are the moments when a companion would change
    // its look, so the test passes through each of them.
    point_at("CanvasControll/Mix/Texto");
    frames(2);
    point_at_background();
    frames(2);
    EXPECT_TRUE(brother("Mix").lit());
    EXPECT_FALSE(brother("Mix").companion_lit());
    EXPECT_EQ(drawn(raton), unlit);
    EXPECT_EQ(raton.normalColor, unlit);
}

TEST_F(ButtonBrotherTest, AButtonOfNoSchemeLightsButNeverChangesTheScheme) {
    load();
    // With this name the button matches no scheme, yet it keeps its component and can still be
    // hovered, pressed and selected.
    obj("CanvasControll/Keyboard")->set_name("Tactil");
    gc().tipoControll = Scheme::Mobile;
    obj("CanvasControll")->set_active(true);
    frames();
    point_at("CanvasControll/Tactil");
    press_and_release();
    buttonBrother& tactil = *obj("CanvasControll/Tactil")->get_component<buttonBrother>();
    EXPECT_EQ(canvases().selected(), obj("CanvasControll/Tactil"));
    EXPECT_TRUE(tactil.chosen());
    EXPECT_TRUE(tactil.lit());
    EXPECT_EQ(tactil.saved_scheme(), "");
    EXPECT_FALSE(prefs().has("Controll"));
    EXPECT_EQ(gc().tipoControll, Scheme::Mobile);

    // The other button still works as usual: it takes the selection, which unlights this one, and
    // moves the scheme from Mobile to Mixto.
    point_at("CanvasControll/Mix");
    press_and_release();  // choosing Mix takes the selection from it
    EXPECT_FALSE(tactil.chosen());
    EXPECT_FALSE(tactil.lit());
    EXPECT_EQ(gc().tipoControll, Scheme::Mixto);
}

}  // namespace
}  // namespace button_brother_test
