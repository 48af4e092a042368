// Input: SDL events mapped onto the engine's codes, and the named axes built from them.
#include "engine_api/input.h"

#include <gtest/gtest.h>

#include "engine/window/sdl_input.h"

namespace {

using hl::Input;
using hl::window::feed_event;
using hl::window::PointerSpace;

// The first pair is the window size in points and the second the drawable size in pixels, so both
// axes scale by 2 in the expected pointer positions below.
const PointerSpace kSpace{100, 50, 200, 100};  // a window drawn at twice its point size

SDL_Event key_event(SDL_Keycode k, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

TEST(SdlKeyMap, GivesTheEngineCodes) {
    struct Case {
        SDL_Keycode sdl;
        int code;
    };
    // Printable keys keep their ASCII value, both Enter keys share 13, and keys with no engine
    // code give -1. SDL's codes for arrows, function keys and modifiers are large flagged numbers,
    // so they need a real translation. The right shift is the lower of the two shift codes.
    const Case cases[] = {
        {SDLK_a, 'a'},       {SDLK_z, 'z'},       {SDLK_w, 'w'},          {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27},   {SDLK_TAB, 9},          {SDLK_SPACE, 32},
        {SDLK_BACKSPACE, 8}, {SDLK_1, '1'},       {SDLK_UP, 273},         {SDLK_DOWN, 274},
        {SDLK_RIGHT, 275},   {SDLK_LEFT, 276},    {SDLK_F1, 282},         {SDLK_F11, 292},
        {SDLK_F12, 293},     {SDLK_LSHIFT, 304},  {SDLK_RSHIFT, 303},     {SDLK_LCTRL, 306},
        {SDLK_RALT, 307},    {SDLK_CAPSLOCK, -1}, {SDLK_PRINTSCREEN, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(hl::window::map_sdl_key(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
}

// Events only reach the key queries through sample(), which closes a frame. key_down and key_up
// hold for the one frame in which the change arrived, while key holds as long as the key is down.
TEST(SdlEvents, KeysGoDownAndUpIgnoringRepeats) {
    Input in;
    hl::InputFeed in_feed(in);
    feed_event(key_event(SDLK_d, true), in_feed, kSpace);
    in_feed.sample(0.1f);
    EXPECT_TRUE(in.key_down('d'));
    EXPECT_TRUE(in.key('d'));
    feed_event(key_event(SDLK_d, true, true), in_feed, kSpace);  // held: repeats are not presses
    in_feed.sample(0.1f);
    EXPECT_FALSE(in.key_down('d'));
    EXPECT_TRUE(in.key('d'));
    feed_event(key_event(SDLK_d, false), in_feed, kSpace);
    in_feed.sample(0.1f);
    EXPECT_TRUE(in.key_up('d'));
    EXPECT_FALSE(in.key('d'));
}

TEST(SdlEvents, MouseUsesDrawablePixelsWithTheOriginAtTheBottomLeft) {
    Input in;
    hl::InputFeed in_feed(in);
    // Zeroing the event also leaves its mouse id at 0, which differs from SDL_TOUCH_MOUSEID, so it
    // counts as a real mouse.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 5;
    feed_event(e, in_feed, kSpace);
    in_feed.sample(0.016f);
    // x is 10 * 2 = 20. SDL counts y from the top, so it is flipped against the drawable height:
    // 100 - 5 * 2 = 90.
    EXPECT_EQ(in.pointer(), hl::Vec2(20, 90));

    struct Case {
        Uint8 sdl;
        int button;
    };
    // SDL numbers the buttons left, middle, right, but the engine uses left, right, middle, so
    // subtracting one would swap the last two.
    for (Case c : {Case{SDL_BUTTON_LEFT, 0}, Case{SDL_BUTTON_RIGHT, 1}, Case{SDL_BUTTON_MIDDLE, 2}}) {
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONDOWN;
        b.button.button = c.sdl;
        b.button.x = 50;
        b.button.y = 0;
        feed_event(b, in_feed, kSpace);
        in_feed.sample(0.016f);
        EXPECT_TRUE(in.mouse_button_down(c.button)) << c.button;
        // A button event carries its own position, and the pointer moves there without a motion
        // event: (50, 0) becomes (100, 100). The top edge maps to the full height, not to 99.
        EXPECT_EQ(in.pointer(), hl::Vec2(100, 100));
        b.type = SDL_MOUSEBUTTONUP;
        feed_event(b, in_feed, kSpace);
        in_feed.sample(0.016f);
        EXPECT_TRUE(in.mouse_button_up(c.button)) << c.button;
    }

    // Mouse events SDL makes up from touches are dropped: the finger events carry the touch.
    SDL_Event fake{};
    fake.type = SDL_MOUSEBUTTONDOWN;
    fake.button.button = SDL_BUTTON_LEFT;
    fake.button.which = SDL_TOUCH_MOUSEID;
    feed_event(fake, in_feed, kSpace);
    in_feed.sample(0.016f);
    EXPECT_FALSE(in.mouse_button(0));

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    feed_event(wheel, in_feed, kSpace);
    in_feed.sample(0.016f);
    // Two wheel notches at a tenth each.
    EXPECT_FLOAT_EQ(in.axis("Mouse ScrollWheel"), 0.2f);
}

TEST(SdlEvents, ATouchIsMouseButtonZeroAtTheTouchPoint) {
    Input in;
    hl::InputFeed in_feed(in);
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.x = 0.25f;
    f.tfinger.y = 0.25f;  // a quarter down from the top
    feed_event(f, in_feed, kSpace);
    in_feed.sample(0.016f);
    EXPECT_TRUE(in.mouse_button_down(0));
    // Finger coordinates are fractions of the window, so they scale straight by the drawable size:
    // 0.25 * 200 = 50 and 100 - 0.25 * 100 = 75.
    EXPECT_EQ(in.pointer(), hl::Vec2(50, 75));
    // Reusing f keeps the finger id and y the same, so this is one finger sliding sideways to 0.5
    // * 200 = 100.
    f.type = SDL_FINGERMOTION;
    f.tfinger.x = 0.5f;
    feed_event(f, in_feed, kSpace);
    in_feed.sample(0.016f);
    EXPECT_TRUE(in.mouse_button(0));
    EXPECT_EQ(in.pointer(), hl::Vec2(100, 75));
    f.type = SDL_FINGERUP;
    feed_event(f, in_feed, kSpace);
    in_feed.sample(0.016f);
    EXPECT_TRUE(in.mouse_button_up(0));
}

TEST(SdlEvents, ControllerStickAndSouthButtonFeedVirtualInput) {
    Input in;
    hl::InputFeed in_feed(in);
    struct Case {
        Uint8 axis;
        Sint16 value;
        const char* name;
        float expected;
    };
    // Values are scaled to -1..1, and what lies beyond the 0.2 dead zone is stretched to fill the
    // range again. 3000 is about 0.09, so it reads 0; 16384 is 0.5, giving 0.3 / 0.8 = 0.375.
    // SDL's stick y grows downwards, hence the flipped sign for Vertical.
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, "Horizontal", 1},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, "Horizontal", -1},
        {SDL_CONTROLLER_AXIS_LEFTX, 3000, "Horizontal", 0},  // inside the dead zone
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, "Vertical", 1},  // stick pushed up
        {SDL_CONTROLLER_AXIS_LEFTY, 16384, "Vertical", -(0.5f - 0.2f) / 0.8f},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = c.axis;
        e.caxis.value = c.value;
        feed_event(e, in_feed, kSpace);
        // Virtual axes are read here with no sample() in between, unlike the button edges below,
        // which need a frame to show.
        EXPECT_NEAR(in.virtual_axis(c.name), c.expected, 1e-3f) << c.name << " " << c.value;
    }
    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    feed_event(b, in_feed, kSpace);
    in_feed.sample(0.016f);
    EXPECT_TRUE(in.virtual_button_down("Fire1"));
    EXPECT_TRUE(in.virtual_button("Fire1"));
    b.type = SDL_CONTROLLERBUTTONUP;
    feed_event(b, in_feed, kSpace);
    in_feed.sample(0.016f);
    EXPECT_TRUE(in.virtual_button_up("Fire1"));
    EXPECT_FALSE(in.virtual_button("Fire1"));
}

TEST(InputAxes, KeyboardAxesAreSmoothedAndRawIsMinusOneZeroOrOne) {
    Input in;
    hl::InputFeed in_feed(in);
    in_feed.press_key('d');
    in_feed.sample(0.1f);
    EXPECT_FLOAT_EQ(in.axis_raw("Horizontal"), 1);
    EXPECT_NEAR(in.axis("Horizontal"), 0.3f, 1e-5f);  // 3 per second
    // 0.3 + 0.5 * 3 would be 1.8, so this step reaches the clamp.
    in_feed.sample(0.5f);
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 1);  // never past 1
    // Reversing snaps through zero, then moves at the same rate.
    in_feed.release_key('d');
    in_feed.press_key(hl::key::Left);
    // Without the snap, the value would only have fallen from 1 to 0.7.
    in_feed.sample(0.1f);
    EXPECT_FLOAT_EQ(in.axis_raw("Horizontal"), -1);
    EXPECT_NEAR(in.axis("Horizontal"), -0.3f, 1e-5f);
    // Both directions at once cancel.
    in_feed.press_key(hl::key::Right);
    // With raw at 0 the smoothed value heads back to rest: from -0.3, a tenth of a second at 3 per
    // second covers exactly the distance to 0.
    in_feed.sample(0.1f);
    EXPECT_FLOAT_EQ(in.axis_raw("Horizontal"), 0);
    EXPECT_NEAR(in.axis("Horizontal"), 0.0f, 1e-5f);

    struct Case {
        int key;
        float vertical;
    };
    for (Case c : {Case{'w', 1}, Case{'s', -1}, Case{hl::key::Up, 1}, Case{hl::key::Down, -1}}) {
        // A fresh Input for each case keeps smoothing left by the previous key out of the result,
        // 0.2 * 3 = 0.6.
        Input v;
        hl::InputFeed v_feed(v);
        v_feed.press_key(c.key);
        v_feed.sample(0.2f);
        EXPECT_FLOAT_EQ(v.axis_raw("Vertical"), c.vertical) << c.key;
        EXPECT_NEAR(v.axis("Vertical"), 0.6f * c.vertical, 1e-5f) << c.key;
    }
}

TEST(InputAxes, MouseAxesAreATenthPerPixelOfThisFramesMotion) {
    Input in;
    hl::InputFeed in_feed(in);
    in_feed.move_pointer({500, 300});
    in_feed.sample(0.016f);
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 0);  // the first position is no motion
    // Ten pixels right gives 1.0 and five down gives -0.5, since pointer y grows upwards.
    in_feed.move_pointer({510, 295});
    in_feed.sample(0.016f);
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), -0.5f);
    EXPECT_FLOAT_EQ(in.axis_raw("Mouse X"), 1.0f);
    // A frame with no new position must read 0, or the last motion would repeat for as long as the
    // mouse rests.
    in_feed.sample(0.016f);
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 0);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), 0);
}

TEST(InputAxes, ReleaseAllLetsGoOfEverythingHeld) {
    Input in;
    hl::InputFeed in_feed(in);
    in_feed.press_key('w');
    in_feed.press_button(0);
    in_feed.set_virtual_button("Fire1", true);
    // The presses need a frame of their own before release_all, so that the next sample sees held
    // input change to released and reports the up edges.
    in_feed.sample(0.016f);
    in_feed.release_all();  // focus lost
    in_feed.sample(0.016f);
    EXPECT_FALSE(in.any_key());
    EXPECT_TRUE(in.key_up('w'));
    EXPECT_TRUE(in.mouse_button_up(0));
    EXPECT_FALSE(in.virtual_button("Fire1"));
    EXPECT_FLOAT_EQ(in.axis_raw("Vertical"), 0);
}

}  // namespace
