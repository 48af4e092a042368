// Registration of the canvas elements and the behaviour of the ones that hold state.
#include <cmath>

#include "engine/core/access.h"
#include "engine_api/engine.h"
#include "engine_api/input.h"
#include "engine_api/reflect.h"
#include "engine_api/ui.h"

// The numbers go row by row from the upper left, so dividing by 3 gives the row and the remainder
// the column: LowerCenter is 7, which is row 2, column 1.
HL_ENUM(hl::Text::Alignment, {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
        {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8});

namespace hl {

HL_REGISTER_COMPONENT(Layout) {
    b.field("anchorMin", &Layout::anchorMin);
    b.field("anchorMax", &Layout::anchorMax);
    b.field("pivot", &Layout::pivot);
    b.field("position", &Layout::position);
    b.field("size", &Layout::size);
    b.op("SetPosition", &Layout::SetPosition);
    b.op("SetSize", &Layout::SetSize);
}

HL_REGISTER_COMPONENT(Canvas) {
    b.field("sortOrder", &Canvas::sortOrder);
}

// Shared by Image and Panel. &Image::color has the type of a member of Image even when T is Panel,
// so each pointer is cast to a member of T; this compiles only when T is Image or derives from it.
template <class T>
static void image_fields(ComponentBuilder<T>& b) {
    b.field("color", static_cast<Color T::*>(&Image::color));
    b.field("texture", static_cast<std::string T::*>(&Image::texture));
    b.field("raycastTarget", static_cast<bool T::*>(&Image::raycastTarget));
    b.op("SetColor", static_cast<void (T::*)(Color)>(&Image::SetColor));
    b.op("GetColor", static_cast<Color (T::*)() const>(&Image::GetColor));
}

HL_REGISTER_COMPONENT(Image) {
    image_fields(b);
}
HL_REGISTER_COMPONENT(Panel) {
    image_fields(b);
}

HL_REGISTER_COMPONENT(Text) {
    b.field("text", &Text::text);
    b.field("fontSize", &Text::fontSize);
    b.field("color", &Text::color);
    b.field("alignment", &Text::alignment);
    b.field("wrap", &Text::wrap);
    b.field("lineSpacing", &Text::lineSpacing);
    b.field("raycastTarget", &Text::raycastTarget);
    b.op("SetText", &Text::SetText);
    b.op("GetText", &Text::GetText);
    b.op("SetColor", &Text::SetColor);
}

// ---- selectables ----

Selectable::Look Selectable::look() const {
    // The first test that holds decides, so the order is the priority: a control that is not
    // interactable looks Disabled even while held, and a press shows only while the pointer is
    // still inside.
    if (!interactable) return Look::Disabled;
    if (pointer_pressed_ && pointer_inside_) return Look::Pressed;
    // A look set here outranks hovering and selection, but neither Disabled nor a live press.
    if (shown_look_) return *shown_look_;
    if (pointer_inside_) return Look::Highlighted;
    if (selected_) return Look::Selected;
    return Look::Normal;
}

Color Selectable::look_color() const {
    switch (look()) {
        case Look::Highlighted:
            return highlightedColor;
        case Look::Pressed:
            return pressedColor;
        case Look::Selected:
            return selectedColor;
        case Look::Disabled:
            return disabledColor;
        case Look::Normal:
            break;
    }
    return normalColor;
}

template <class T>
static void selectable_fields(ComponentBuilder<T>& b) {
    b.field("interactable", static_cast<bool T::*>(&Selectable::interactable));
    b.field("normalColor", static_cast<Color T::*>(&Selectable::normalColor));
    b.field("highlightedColor", static_cast<Color T::*>(&Selectable::highlightedColor));
    b.field("pressedColor", static_cast<Color T::*>(&Selectable::pressedColor));
    b.field("selectedColor", static_cast<Color T::*>(&Selectable::selectedColor));
    b.field("disabledColor", static_cast<Color T::*>(&Selectable::disabledColor));
    b.op("SetInteractable", static_cast<void (T::*)(bool)>(&Selectable::SetInteractable));
    b.op("IsInteractable", static_cast<bool (T::*)() const>(&Selectable::IsInteractable));
}

// Runs onClick without looking at the pointer state. A button that is not interactable or not
// active ignores the call.
void Button::Click() {
    if (interactable && active_and_enabled()) invoke(onClick, engine());
}

HL_REGISTER_COMPONENT(Button) {
    selectable_fields(b);
    b.field("onClick", &Button::onClick);
    b.op("Click", &Button::Click);
}

// Brings v into the slider's range. The ends may be given in either order: minValue 10 and
// maxValue 0 still clamp to 0..10.
static float settle(const Slider& s, float v) {
    float lo = std::fmin(s.minValue, s.maxValue), hi = std::fmax(s.minValue, s.maxValue);
    // NaN would never compare equal to the stored value in SetValue, so it becomes the lower end
    // first.
    if (std::isnan(v)) v = lo;
    v = clamp(v, lo, hi);
    // Rounding can leave the range again, so the result is clamped to the whole numbers inside it:
    // on 0.5..3.5, a v of 3.5 rounds to 4 and comes back to 3.
    if (s.wholeNumbers) v = clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

// Settles v before comparing, so asking for 5 on a 0..1 slider that stands at 1 is no change and
// runs no bindings. An inactive slider still takes the value, but silently.
void Slider::SetValue(float v) {
    v = settle(*this, v);
    if (v == value) return;
    // Stored before the bindings run, so a handler reads the new value, and one that sets the same
    // value again returns at the check above instead of recursing.
    value = v;
    if (!active_and_enabled()) return;
    Value changed = wholeNumbers ? Value::of_int(static_cast<int64_t>(v)) : Value::of_float(v);
    invoke(onValueChanged, engine(), &changed);
}

// The span keeps its sign, so reversed ranges work: from 10 to 0, a value of 2.5 gives -7.5 / -10
// = 0.75. The value is settled again because the fields can be set without passing through
// SetValue.
float Slider::normalized_value() const {
    float span = maxValue - minValue;
    return span == 0 ? 0 : clamp01((settle(*this, value) - minValue) / span);
}

// The inverse of normalized_value, using only x: 0.75 on a slider from 10 to 0 asks for 2.5, which
// SetValue rounds to 3 when wholeNumbers is set.
void Slider::drag(Vec2 fraction) {
    if (interactable) SetValue(minValue + clamp01(fraction.x) * (maxValue - minValue));
}

// A value written in the scene file is brought into range without running the bindings.
void Slider::on_start() {
    value = settle(*this, value);
}

HL_REGISTER_COMPONENT(Slider) {
    selectable_fields(b);
    b.field("minValue", &Slider::minValue);
    b.field("maxValue", &Slider::maxValue);
    b.field("wholeNumbers", &Slider::wholeNumbers);
    b.field("value", &Slider::value);
    b.field("onValueChanged", &Slider::onValueChanged);
    b.field("fillColor", &Slider::fillColor);
    b.field("handleColor", &Slider::handleColor);
    b.op("SetValue", &Slider::SetValue);
    b.op("GetValue", &Slider::GetValue);
}

// Follows the order of Slider::SetValue: no change does nothing, the state is stored before the
// bindings run, and an inactive toggle changes silently.
void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    if (!active_and_enabled()) return;
    Value changed = Value::of_bool(on);
    invoke(onValueChanged, engine(), &changed);
}

// interactable is tested here and not in SetIsOn, so code can still switch a toggle that the
// player cannot.
void Toggle::on_pointer_click() {
    if (interactable) SetIsOn(!isOn);
}
void Toggle::submit() {
    on_pointer_click();
}

HL_REGISTER_COMPONENT(Toggle) {
    selectable_fields(b);
    b.field("isOn", &Toggle::isOn);
    b.field("onValueChanged", &Toggle::onValueChanged);
    b.field("checkColor", &Toggle::checkColor);
    b.op("SetIsOn", &Toggle::SetIsOn);
    b.op("GetIsOn", &Toggle::GetIsOn);
}

// ---- on-screen controls ----

void Joystick::set_offset(Vec2 o) {
    // Offsets longer than 1 are cut back to the unit circle with their direction kept: (3, 4) has
    // length 5 and becomes (0.6, 0.8).
    float len = o.length();
    if (len > 1) o = o / len;
    offset_ = o;
    InputFeed input(engine().input());
    input.set_virtual_axis(horizontalAxis, o.x);
    input.set_virtual_axis(verticalAxis, o.y);
}

// Reads the axes back instead of offset_, so the handle also follows other sources that write the
// same axes. Axes set separately can reach (1, 1), which is drawn at about (0.71, 0.71).
Vec2 Joystick::shown_offset() const {
    const Input& input = engine().input();
    Vec2 o{input.virtual_axis(horizontalAxis), input.virtual_axis(verticalAxis)};
    float len = o.length();
    return len > 1 ? o / len : o;
}

// Centres the axes so that a stick disabled in mid-drag does not leave them pushed. An idle stick
// writes nothing, which spares a value another source may have put there.
void Joystick::on_disable() {
    if (offset_ != Vec2()) set_offset({});
}

HL_REGISTER_COMPONENT(Joystick) {
    b.field("horizontalAxis", &Joystick::horizontalAxis);
    b.field("verticalAxis", &Joystick::verticalAxis);
    b.field("color", &Joystick::color);
    b.field("handleColor", &Joystick::handleColor);
}

// Forwards only changes, so repeated calls with the same state do not touch the input.
void VirtualButton::set_held(bool held) {
    if (held == held_) return;
    held_ = held;
    InputFeed(engine().input()).set_virtual_button(buttonName, held);
}

// Without this, a button disabled while held would stay down in the input.
void VirtualButton::on_disable() {
    set_held(false);
}

HL_REGISTER_COMPONENT(VirtualButton) {
    b.field("buttonName", &VirtualButton::buttonName);
    b.field("color", &VirtualButton::color);
    b.field("pressedColor", &VirtualButton::pressedColor);
}

}  // namespace hl
