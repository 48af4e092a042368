/*
 * Translates SDL events into calls on an InputFeed, one event at a time. feed_event branches on
 * the event type and sends keys through map_sdl_key, mouse positions through
 * PointerSpace::to_pixels and stick positions through stick_value. Nothing is remembered between
 * events, so the caller must pass a PointerSpace that matches the window's present size, or clicks
 * land in the wrong place.
 */
#include "engine/window/sdl_input.h"

#include <cmath>

namespace hl::window {

int map_sdl_key(SDL_Keycode k) {
    switch (k) {
        case SDLK_UP:
            return key::Up;
        case SDLK_DOWN:
            return key::Down;
        case SDLK_RIGHT:
            return key::Right;
        case SDLK_LEFT:
            return key::Left;
        case SDLK_RSHIFT:
            return key::RightShift;
        case SDLK_LSHIFT:
            return key::LeftShift;
        case SDLK_RCTRL:
            return key::RightControl;
        case SDLK_LCTRL:
            return key::LeftControl;
        case SDLK_RALT:
            return key::RightAlt;
        case SDLK_LALT:
            return key::LeftAlt;
        case SDLK_KP_ENTER:
            return key::Return;
        default:
            break;
    }
    // SDL numbers F1 to F12 in one run and F13 onwards in another, while the engine's codes are
    // continuous, so F13 must be F1 + 12.
    if (k >= SDLK_F1 && k <= SDLK_F12) return key::F1 + (k - SDLK_F1);
    if (k >= SDLK_F13 && k <= SDLK_F15) return key::F1 + 12 + (k - SDLK_F13);
    if (k >= 'A' && k <= 'Z') return k - 'A' + 'a';
    // SDL's codes for Backspace, Tab, Return, Escape, Space, Delete and the printable keys are their
    // character codes, as ours are.
    if (k > 0 && k < 128) return static_cast<int>(k);
    return -1;
}

// For an 800x600 window with a 1600x1200 drawable, the point (100, 50) becomes (200, 1100): both
// are doubled, then y is counted from the bottom. The lower limit of 1 prevents division by zero.
Vec2 PointerSpace::to_pixels(float x, float y) const {
    float sx = static_cast<float>(drawable_width) / std::max(window_width, 1);
    float sy = static_cast<float>(drawable_height) / std::max(window_height, 1);
    return {x * sx, static_cast<float>(drawable_height) - y * sy};
}

float stick_value(int raw) {
    // -32768 / 32767 falls just below -1, hence the limit.
    float v = std::max(-1.0f, static_cast<float>(raw) / 32767.0f);
    float a = std::abs(v);
    if (a <= kStickDeadZone) return 0;
    // Rescaling starts from 0 at the edge of the dead zone, so the value does not jump there: a
    // travel of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. copysign puts the direction back.
    return std::copysign(std::min((a - kStickDeadZone) / (1 - kStickDeadZone), 1.0f), v);
}

bool feed_event(const SDL_Event& e, InputFeed input, const PointerSpace& space) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Ignored keys still return true, because the event was input even though nothing is
            // fed.
            if (e.key.repeat) return true;
            int code = map_sdl_key(e.key.keysym.sym);
            if (code < 0) return true;
            if (e.type == SDL_KEYDOWN)
                input.press_key(code);
            else
                input.release_key(code);
            return true;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            input.move_pointer(
                space.to_pixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
            if (b < 0) return true;
            // The pointer moves first, so that the press or release happens at the event's own
            // position and not at that of the last motion.
            input.move_pointer(
                space.to_pixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            if (e.type == SDL_MOUSEBUTTONDOWN)
                input.press_button(b);
            else
                input.release_button(b);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
            float notches = static_cast<float>(e.wheel.y);
            // With flipped scrolling SDL reports the opposite sign; negating it gives the same
            // meaning for both settings.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            input.add_wheel(notches);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Finger positions are 0..1 of the window, top-left origin.
            Vec2 p{e.tfinger.x * space.drawable_width, (1 - e.tfinger.y) * space.drawable_height};
            // Already a fraction of the window, so it is scaled straight to the drawable without
            // to_pixels: y 0.25 on a height of 1080 gives 810 from the bottom.
            input.move_pointer(p);
            if (e.type == SDL_FINGERDOWN) input.press_button(0);
            if (e.type == SDL_FINGERUP) input.release_button(0);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            // An event carries one axis, so the other keeps its last value. Other controller axes
            // feed nothing but still count as input.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                input.set_virtual_axis("Horizontal", stick_value(e.caxis.value));
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                input.set_virtual_axis("Vertical", -stick_value(e.caxis.value));  // SDL's y grows downwards
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A)
                input.set_virtual_button("Fire1", e.type == SDL_CONTROLLERBUTTONDOWN);
            // Start pauses and resumes as Escape does.
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
                if (e.type == SDL_CONTROLLERBUTTONDOWN)
                    input.press_key(key::Escape);
                else
                    input.release_key(key::Escape);
            }
            return true;
        default:
            return false;
    }
}

}  // namespace hl::window
