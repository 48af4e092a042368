// Canvases: screen-space user interface laid out for a 1920 x 1080 reference screen and scaled to the
// window, with panels, images, texts (UTF-8, Chinese through the CJK font), buttons, sliders, toggles and
// on-screen controls; the current selection, pointer notices, keyboard navigation and button bindings;
// and the immediate-mode pass (hl::gui) that components call from on_gui.
//
// Layout. A Canvas component on a root object covers the whole screen. Every object below it is an
// element: its rectangle comes from its Layout component, or is its parent's rectangle when it has none.
// Canvas coordinates are reference pixels with the origin at the top-left, y downwards; the canvas scale
// is min(screen width / 1920, screen height / 1080), so the canvas spans screen / scale units (1920 x 1080
// at 16:9, wider or taller otherwise) and everything keeps its proportions. Children draw after (over)
// their parent, siblings in child order; canvases in ascending sortOrder, then scene order.
//
// Pointer. The pointer is Input::pointer() with mouse button 0 (a touch acts as button 0). The element
// hit is the last drawn element under the pointer that takes hits (an Image or Panel with raycastTarget,
// or any Selectable); notices go to the nearest object from it upwards that carries a Selectable, or to
// the hit object itself when none does. Its enabled components receive on_pointer_enter / on_pointer_leave
// as the pointer moves over and off it, on_pointer_down when button 0 goes down on it, on_pointer_up when
// it is released after that, and on_pointer_click when it is released over the same element. Pressing on
// an interactable Selectable makes it the current selection; pressing elsewhere keeps the selection.
//
// Selection and keys. There is one current selection. Changing it sends on_deselect to the components of
// the old element, then on_select to the new one's; setting the element already selected sends nothing.
// The arrow keys move the selection to the nearest interactable Selectable in that direction (the first
// one in drawing order when nothing is selected); Return submits it (a Button runs its onClick, a Toggle
// flips). Keyboard navigation can be switched off (Canvases::set_keyboard_navigation) while the game uses
// those keys for play; pointer notices and clicks carry on. All of this runs once per frame, after the
// routines, whether or not there is a window.
#pragma once

#include <optional>
#include <string>

#include "engine_api/component.h"
#include "engine_api/math.h"
#include "engine_api/value.h"

namespace hl {

class Engine;
namespace ui {
class CanvasSystem;
}

// Where an element sits inside its parent's rectangle. Vectors use x and y; z is ignored.
// The anchors pick a box inside the parent (0..1 of its width and height, (0,0) its top-left corner);
// the element's size is the box's size plus `size`; its pivot (0..1 of its own rectangle) sits at the
// point of the box that the pivot names, moved by `position`.
//   centred 400 x 80 box: anchors 0.5/0.5, pivot 0.5, size [400, 80, 0]
//   full width strip 100 high along the top: anchorMin [0,0,0], anchorMax [1,0,0], pivot [0.5,0,0],
//   size [0,100,0]
class Layout : public Component {
public:
    Vec3 anchorMin{0.5f, 0.5f, 0};  // 0..1 of the parent, top-left origin
    Vec3 anchorMax{0.5f, 0.5f, 0};
    Vec3 pivot{0.5f, 0.5f, 0};  // 0..1 of this rectangle
    Vec3 position;              // reference pixels from the anchor point to the pivot, y downwards
    Vec3 size{100, 100, 0};     // reference pixels added to the anchor box's size

    void SetPosition(Vec3 p) { position = p; }
    void SetSize(Vec3 s) { size = s; }
};

// Makes its object the root of a screen-covering canvas.
class Canvas : public Component {
public:
    static constexpr float kReferenceWidth = 1920, kReferenceHeight = 1080;
    int sortOrder = 0;  // canvases with higher values draw over lower ones and take the pointer first
};

// A rectangle of colour, or of a texture tinted by the colour.
class Image : public Component {
public:
    Color color = Color::white();
    std::string texture;        // content-relative PNG path; "" draws the plain colour
    bool raycastTarget = true;  // takes pointer hits (blocks what is drawn below it)

    void SetColor(Color c) { color = c; }
    Color GetColor() const { return color; }
};

// An Image with a dark translucent default, for backgrounds.
class Panel : public Image {
public:
    Panel() { color = Color(0.08f, 0.09f, 0.12f, 0.78f); }
};

// UTF-8 text with line breaks ('\n'), drawn with the CJK font.
class Text : public Component {
public:
    enum class Alignment {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight,
    };

    std::string text;
    float fontSize = 32;  // reference pixels per line (the glyph height), > 0
    Color color = Color::white();
    Alignment alignment = Alignment::UpperLeft;
    bool wrap = true;       // breaks lines that are wider than the rectangle
    float lineSpacing = 1;  // multiple of fontSize between baselines
    bool raycastTarget = false;

    void SetText(const std::string& t) { text = t; }
    std::string GetText() const { return text; }
    void SetColor(Color c) { color = c; }

    std::optional<std::string> displayed_text() const override { return text; }
};

// Base of the elements that can be selected and pressed (Button, Slider, Toggle). Its object's Image,
// if any, is tinted by the colour of the current look; without one it draws a rectangle in that colour.
class Selectable : public Component {
public:
    enum class Look { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable = true;  // when false: never selected, no clicks or changes, the disabled look
    Color normalColor = Color(0.20f, 0.24f, 0.32f, 0.95f);
    Color highlightedColor = Color(0.30f, 0.38f, 0.52f, 1);  // pointer over it
    Color pressedColor = Color(0.12f, 0.15f, 0.22f, 1);      // pressed and held
    Color selectedColor = Color(0.26f, 0.46f, 0.70f, 1);     // the current selection
    Color disabledColor = Color(0.25f, 0.25f, 0.25f, 0.5f);

    // Disabled, else pressed, else the look shown by show_look, else highlighted (the pointer over it),
    // else selected, else normal.
    Look look() const;
    // Shows `look` whatever the current selection and the pointer's hover (disabled and pressed still
    // win); nullopt lets the selection and the hover decide again.
    void show_look(std::optional<Look> look) { shown_look_ = look; }
    Color look_color() const;
    bool IsInteractable() const { return interactable; }
    void SetInteractable(bool on) { interactable = on; }

protected:
    friend class ui::CanvasSystem;
    // ---- called by the canvases ----
    // The pointer, pressed on this element, is at `fraction` of its rectangle (0..1, top-left origin;
    // may lie outside while dragging).
    virtual void drag(Vec2 fraction) { (void)fraction; }
    // Return pressed while this is the current selection.
    virtual void submit() {}
    void set_pointer_state(bool inside, bool pressed) {
        pointer_inside_ = inside;
        pointer_pressed_ = pressed;
    }
    void set_selected_state(bool selected) { selected_ = selected; }

private:
    std::optional<Look> shown_look_;
    bool pointer_inside_ = false;
    bool pointer_pressed_ = false;
    bool selected_ = false;
};

// A push button: a click (pointer, or Return while selected) runs onClick when interactable.
class Button : public Selectable {
public:
    CallList onClick;

    void Click();  // runs onClick when interactable
    void on_pointer_click() override { Click(); }

protected:
    void submit() override { Click(); }
};

// A horizontal slider: value in minValue..maxValue, set by pressing and dragging along it.
class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;  // values round to whole numbers
    float value = 0;
    // Runs when the value changes; a call written without "arg" receives the new value.
    CallList onValueChanged;
    Color fillColor = Color(0.85f, 0.62f, 0.18f, 1);
    Color handleColor = Color::white();

    // Clamps to the range (and rounds with wholeNumbers); runs onValueChanged when the value changed.
    void SetValue(float v);
    float GetValue() const { return value; }
    // The value as the slider shows it (clamped and rounded), 0..1 along the track.
    float normalized_value() const;
    void on_start() override;

protected:
    void drag(Vec2 fraction) override;
};

// An on/off box: a click or Return flips it when interactable.
class Toggle : public Selectable {
public:
    bool isOn = false;
    // Runs when isOn changes; a call written without "arg" receives the new state.
    CallList onValueChanged;
    Color checkColor = Color(0.85f, 0.62f, 0.18f, 1);

    void SetIsOn(bool on);  // runs onValueChanged when it changed
    bool GetIsOn() const { return isOn; }
    void on_pointer_click() override;

protected:
    void submit() override;
};

// An on-screen stick: pressing inside its rectangle and dragging sets the virtual axes to the handle's
// offset from the centre over the rectangle's half size (-1..1, right and up positive); releasing the
// pointer sets them back to 0. The handle is drawn where the axes read, whoever sets them.
class Joystick : public Component {
public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    Color color = Color(1, 1, 1, 0.25f);
    Color handleColor = Color(1, 1, 1, 0.7f);

    Vec2 offset() const { return offset_; }  // -1..1 each axis, the value fed to the axes
    // Where the handle shows: the virtual axes as they read now (so a game controller's stick moves it
    // too), kept inside the unit circle.
    Vec2 shown_offset() const;
    void on_disable() override;

private:
    friend class ui::CanvasSystem;
    void set_offset(Vec2 o);  // called by the canvases; feeds Input
    Vec2 offset_;
};

// An on-screen button feeding a virtual button ("Fire1"): held while the pointer is pressed on it.
class VirtualButton : public Component {
public:
    std::string buttonName = "Fire1";
    Color color = Color(1, 1, 1, 0.3f);
    Color pressedColor = Color(1, 1, 1, 0.65f);

    bool held() const { return held_; }
    void on_disable() override;

private:
    friend class ui::CanvasSystem;
    void set_held(bool held);  // called by the canvases; feeds Input
    bool held_ = false;
};

// The canvases service: engine().service<Canvases>(). Always present, with or without a window.
class Canvases {
public:
    virtual ~Canvases() = default;

    // The element's rectangle in screen pixels (top-left origin), or nullopt when the object is not an
    // element of an enabled canvas active in the scene.
    virtual std::optional<Rect> element_rect(const GameObject& element) = 0;
    // The element's centre in screen pixels with the bottom-left origin (what Input::pointer() uses).
    virtual bool element_center(const GameObject& element, Vec2& pixel_bottom_left) = 0;
    // The object that would take notices for a pointer at this position (bottom-left origin pixels).
    virtual GameObject* element_at(Vec2 pixel_bottom_left) = 0;
    virtual float scale() const = 0;  // screen pixels per reference pixel

    virtual GameObject* selected() const = 0;
    // Sends on_deselect / on_select as the header describes; null clears the selection.
    virtual void set_selected(GameObject* element) = 0;

    // Whether the arrow keys move the selection and Return submits it. On at the start of every scene;
    // off, those keys reach only the game. The pointer is never affected.
    virtual void set_keyboard_navigation(bool on) = 0;
    virtual bool keyboard_navigation() const = 0;
};

// Runs a list of bound calls: the object operation "SetActive" (bool), or a component operation of the
// target's first component of that type name, with its argument checked against the operation's. A call
// without an argument to an operation that takes one receives `value` when given. Calls whose target is
// gone, or that do not fit, are skipped with a log line. Returns "" or the first problem met.
std::string invoke(const CallList& calls, Engine& engine, const Value* value = nullptr);

// The immediate-mode pass: call from Component::on_gui. Rectangles are screen pixels, top-left origin.
// What is queued draws over the canvases, in call order; headless it is recorded and dropped.
namespace gui {
void label(Rect rect, const std::string& text, float size = 24, Color color = Color::white());
void texture(Rect rect, const std::string& texture_path);  // content-relative PNG
void texture(Rect rect, Color color);                      // a filled rectangle
}  // namespace gui

}  // namespace hl
