// A game controller playing the Joysticks scheme: its left stick walks the officer and moves the
// on-screen handle, its south button fires, Start acts as Escape.
#include <SDL.h>

#include "engine/window/sdl_input.h"
#include "engine_api/ui.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

// All events in these tests are fed with this one space; the stick and button events carry no
// pointer position.
const hl::window::PointerSpace kSpace{1920, 1080, 1920, 1080};

// The value is narrowed to Sint16, so it must stay within -32768 to 32767; fields not set here
// stay zero.
SDL_Event stick(SDL_GameControllerAxis axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

SDL_Event button(SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}

class GamepadTest : public PlayerTest {
protected:
    // Only queues input: it is sampled at the next frame, so a frames() call must follow before a
    // result is checked.
    void pad(const SDL_Event& e) { hl::window::feed_event(e, in(), kSpace); }
};

TEST_F(GamepadTest, StickWalksAndMovesTheHandleSouthButtonFires) {
    load(Scheme::Joysticks);
    arm("Shotgun", 8);
    hl::Joystick* handle = obj("CanvasPausa/Stick")->get_component<hl::Joystick>();
    EXPECT_EQ(handle->shown_offset(), hl::Vec2());

    pad(stick(SDL_CONTROLLER_AXIS_LEFTX, 32767));  // full right
    // 90 frames at 1/60 s give the officer 1.5 s to turn from +z to +x before the one-frame walk
    // is measured.
    frames(90);
    EXPECT_GT(player().forward().x, 0.99f);
    hl::Vec3 before = player().position();
    frames(1);
    // At 5.5 units per second, one frame covers 5.5 / 60, about 0.092 units.
    EXPECT_NEAR(distance(player().position(), before), 5.5f * dt, 1e-4f);
    EXPECT_EQ(handle->shown_offset(), hl::Vec2(1, 0));

    // The stick is still held right, so this also shows firing while walking; one press takes the
    // ammunition from 8 to 7.
    pad(button(SDL_CONTROLLER_BUTTON_A, true));
    frames(1);
    pad(button(SDL_CONTROLLER_BUTTON_A, false));
    frames(1);
    EXPECT_EQ(pc().municion, 7);
    EXPECT_EQ(instances("Bala"), 1);

    pad(stick(SDL_CONTROLLER_AXIS_LEFTX, 0));  // let go: the officer stops, the handle centres
    frames(1);
    // Taken after the frame that reads the centred stick, so the comparison spans a frame without
    // stick input.
    before = player().position();
    frames(1);
    EXPECT_EQ(player().position(), before);
    EXPECT_EQ(handle->shown_offset(), hl::Vec2());
}

TEST_F(GamepadTest, StartActsAsEscape) {
    load(Scheme::Joysticks);
    pad(button(SDL_CONTROLLER_BUTTON_START, true));
    frames(1);
    EXPECT_TRUE(engine.core->input().key_down(hl::key::Escape));
    // Released in a separate frame, so that the press and the release are each sampled.
    pad(button(SDL_CONTROLLER_BUTTON_START, false));
    frames(1);
    EXPECT_TRUE(engine.core->input().key_up(hl::key::Escape));
}

}  // namespace
}  // namespace player_test
