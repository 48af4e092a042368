/*
 * Turns queued input events into a steady picture for one frame. Events wait in the pending lists
 * until sample() moves them into the held sets and records which codes went down or up. The axis
 * and button queries then read that picture, so their answers change with the next sample() and
 * not as events arrive. Values in held_axes_ override the computed axes.
 */
#include "engine_api/input.h"

namespace hl {

void Input::sample(float unscaled_delta) {
    down_keys_.clear();
    up_keys_.clear();
    down_buttons_.clear();
    up_buttons_.clear();
    down_vbuttons_.clear();
    up_vbuttons_.clear();

    // Repeated presses of a held code are ignored. A press and release queued between two samples
    // leave the code in both down and up but not in held, so a quick tap is still seen.
    auto apply = [](auto& events, auto& held, auto& down, auto& up) {
        for (auto& [code, pressed] : events) {
            if (pressed && !held.count(code)) {
                held.insert(code);
                down.insert(code);
            } else if (!pressed && held.count(code)) {
                held.erase(code);
                up.insert(code);
            }
        }
        events.clear();
    };
    apply(pending_keys_, held_keys_, down_keys_, up_keys_);
    apply(pending_buttons_, held_buttons_, down_buttons_, up_buttons_);
    apply(pending_vbuttons_, held_vbuttons_, down_vbuttons_, up_vbuttons_);

    // The first reported position is where the pointer starts, not a motion from the origin.
    pointer_delta_ = pointer_seen_ ? pending_pointer_ - pointer_ : Vec2();
    // The delta is taken before pointer_ moves on. Going from (10, 5) to (13, 5) gives (3, 0), and
    // without a new report the next delta is zero because both positions agree.
    if (pointer_fed_) {
        pointer_ = pending_pointer_;
        pointer_seen_ = true;
    }
    wheel_ = pending_wheel_;
    pending_wheel_ = 0;

    // Smoothed axes move towards the raw value; reversing direction snaps through zero first.
    auto smooth = [&](float& value, float target) {
        // At 0.6 with a target of -1, the value drops to 0 and then moves towards -1 within the
        // same sample.
        if (target != 0 && value != 0 && (target > 0) != (value > 0)) value = 0;
        value = move_towards(value, target, kAxisSensitivity * unscaled_delta);
    };
    smooth(smooth_horizontal_, keyboard_axis("Horizontal"));
    smooth(smooth_vertical_, keyboard_axis("Vertical"));
}

float Input::keyboard_axis(const std::string& name) const {
    // Opposite keys cancel to 0, and two keys for the same direction still count once.
    auto pair = [&](int neg1, int neg2, int pos1, int pos2) {
        float v = 0;
        if (key(neg1) || key(neg2)) v -= 1;
        if (key(pos1) || key(pos2)) v += 1;
        return v;
    };
    if (name == "Horizontal") return pair('a', key::Left, 'd', key::Right);
    if (name == "Vertical") return pair('s', key::Down, 'w', key::Up);
    return 0;
}

float Input::axis(const std::string& name) const {
    if (auto it = held_axes_.find(name); it != held_axes_.end()) return it->second;
    if (name == "Horizontal") return smooth_horizontal_;
    if (name == "Vertical") return smooth_vertical_;
    return axis_raw(name);
}

float Input::axis_raw(const std::string& name) const {
    if (auto it = held_axes_.find(name); it != held_axes_.end()) return it->second;
    if (name == "Horizontal" || name == "Vertical") return keyboard_axis(name);
    if (name == "Mouse X") return pointer_delta_.x * kMouseAxisPerPixel;
    if (name == "Mouse Y") return pointer_delta_.y * kMouseAxisPerPixel;
    if (name == "Mouse ScrollWheel") return wheel_ * kWheelPerNotch;
    return 0;
}

float Input::virtual_axis(const std::string& name) const {
    auto it = virtual_axes_.find(name);
    return it == virtual_axes_.end() ? 0 : it->second;
}
bool Input::virtual_button(const std::string& name) const {
    return held_vbuttons_.count(name) > 0;
}
bool Input::virtual_button_down(const std::string& name) const {
    return down_vbuttons_.count(name) > 0;
}
bool Input::virtual_button_up(const std::string& name) const {
    return up_vbuttons_.count(name) > 0;
}

// Releases are queued and not applied at once, so the next sample() reports them as up events like
// real ones.
void Input::release_all() {
    for (int k : held_keys_) pending_keys_.push_back({k, false});
    for (int b : held_buttons_) pending_buttons_.push_back({b, false});
    for (auto& v : held_vbuttons_) pending_vbuttons_.push_back({v, false});
}

}  // namespace hl
