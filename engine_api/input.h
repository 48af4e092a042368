// Input as the game reads it. The state is sampled at the start of each frame: "went down", "held" and
// "released" hold for the whole frame. Front ends (the window, the scenario runner) feed it through the
// engine's InputFeed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine_api/math.h"

namespace hl {

namespace key {
constexpr int Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, Delete = 127;
constexpr int Up = 273, Down = 274, Right = 275, Left = 276;
constexpr int F1 = 282, F11 = 292, F12 = 293;
constexpr int RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306;
constexpr int RightAlt = 307, LeftAlt = 308;
// Letters are their lower-case character codes ('a' = 97), digits their character codes.
}  // namespace key

class Input {
public:
    static constexpr float kMouseAxisPerPixel = 0.1f;
    static constexpr float kWheelPerNotch = 0.1f;
    static constexpr float kAxisSensitivity = 3.0f;  // smoothed axes move this far per second

    // ---- for game code ----
    bool key(int code) const { return held_keys_.count(code) > 0; }
    bool key_down(int code) const { return down_keys_.count(code) > 0; }
    bool key_up(int code) const { return up_keys_.count(code) > 0; }
    bool any_key() const { return !held_keys_.empty() || !held_buttons_.empty(); }
    bool any_key_down() const { return !down_keys_.empty() || !down_buttons_.empty(); }
    bool mouse_button(int b) const { return held_buttons_.count(b) > 0; }
    bool mouse_button_down(int b) const { return down_buttons_.count(b) > 0; }
    bool mouse_button_up(int b) const { return up_buttons_.count(b) > 0; }
    Vec2 pointer() const { return pointer_; }  // pixels, bottom-left origin
    // "Horizontal" and "Vertical" (smoothed), "Mouse X", "Mouse Y", "Mouse ScrollWheel"; 0 for others.
    float axis(const std::string& name) const;
    // "Horizontal" and "Vertical" as -1, 0 or 1; the mouse axes as for axis().
    float axis_raw(const std::string& name) const;

    // Virtual input fed by on-screen controls and game controllers.
    float virtual_axis(const std::string& name) const;
    bool virtual_button(const std::string& name) const;
    bool virtual_button_down(const std::string& name) const;
    bool virtual_button_up(const std::string& name) const;

private:
    friend class InputFeed;  // the front ends' side (engine/core/access.h)

    // ---- fed by the front ends, described at InputFeed ----
    void press_key(int code) { pending_keys_.push_back({code, true}); }
    void release_key(int code) { pending_keys_.push_back({code, false}); }
    void press_button(int b) { pending_buttons_.push_back({b, true}); }
    void release_button(int b) { pending_buttons_.push_back({b, false}); }
    void move_pointer(Vec2 p) {
        pending_pointer_ = p;
        pointer_fed_ = true;
    }
    void add_wheel(float notches) { pending_wheel_ += notches; }
    void hold_axis(const std::string& name, float value) { held_axes_[name] = value; }
    void clear_axis(const std::string& name) { held_axes_.erase(name); }
    void set_virtual_axis(const std::string& name, float value) { virtual_axes_[name] = value; }
    void set_virtual_button(const std::string& name, bool down) { pending_vbuttons_.push_back({name, down}); }
    void release_all();
    void sample(float unscaled_delta);

    float keyboard_axis(const std::string& name) const;

    std::set<int> held_keys_, down_keys_, up_keys_;
    std::set<int> held_buttons_, down_buttons_, up_buttons_;
    std::vector<std::pair<int, bool>> pending_keys_, pending_buttons_;  // events in arrival order
    Vec2 pointer_, pending_pointer_, pointer_delta_;
    bool pointer_fed_ = false;   // a front end has reported a position
    bool pointer_seen_ = false;  // a reported position has been sampled
    float pending_wheel_ = 0, wheel_ = 0;
    float smooth_horizontal_ = 0, smooth_vertical_ = 0;
    std::map<std::string, float> held_axes_;
    std::map<std::string, float> virtual_axes_;
    std::set<std::string> held_vbuttons_, down_vbuttons_, up_vbuttons_;
    std::vector<std::pair<std::string, bool>> pending_vbuttons_;
};

}  // namespace hl
