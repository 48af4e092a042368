// SDL events onto hl::Input: keys by the engine's key codes, the mouse and touches with the origin at the
// bottom-left of the drawable, and a game controller's left stick and south button as virtual input, its
// Start button as Escape.
#pragma once

#include <SDL.h>

#include "engine/core/access.h"
#include "engine_api/input.h"

namespace hl::window {

// The engine's key code for an SDL key, or -1 for keys the game has no code for. Letters are their
// lower-case character codes, other printable keys their character codes; arrows 273..276, F1..F15
// 282..296, shifts 303/304, controls 305/306, alts 307/308.
int map_sdl_key(SDL_Keycode key);

// Window and drawable sizes: event coordinates are in window points, the engine's in drawable pixels.
struct PointerSpace {
    int window_width = 1, window_height = 1;
    int drawable_width = 1, drawable_height = 1;
    // A window point (top-left origin) as drawable pixels with the origin at the bottom-left.
    Vec2 to_pixels(float x, float y) const;
};

// Stick positions inside this fraction of full travel read as 0; the rest is rescaled to 0..1.
constexpr float kStickDeadZone = 0.2f;
// An SDL stick axis (-32768..32767) as -1..1 with the dead zone applied.
float stick_value(int raw);

// Feeds one event to `input`. Key repeats are ignored; mouse events that SDL makes up from touches are
// ignored (touches arrive as finger events: mouse button 0 at the touch point). The left stick sets the
// virtual axes "Horizontal" and "Vertical" (up is +1), the south button the virtual button "Fire1", and
// Start the Escape key.
// Returns true when the event was input.
bool feed_event(const SDL_Event& event, InputFeed input, const PointerSpace& space);

}  // namespace hl::window
