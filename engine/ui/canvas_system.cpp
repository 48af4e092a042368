/*
 * Flattens the scene's canvases into a list of boxes and answers pointer, key and selection
 * questions from it. advance() lays out first, then tracks the pointer, moves the selection by key
 * and passes the resulting states to the Selectables. hit(), box_of() and navigate() read the
 * boxes of the last layout(), so one must have run before them. Input and the point queries count
 * y from the bottom and boxes from the top, so y is flipped between the two. finish_drawing() lays
 * out again, paints when there is a painter, and empties the queue that the hl::gui functions
 * fill.
 */
#include "engine/ui/canvas_system.h"

#include <algorithm>

#include "engine/core/core.h"
#include "engine/ui/canvas_painter.h"
#include "engine_api/camera.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"

#ifndef HOLDLINE_ENGINE_CONTENT_DIR
#define HOLDLINE_ENGINE_CONTENT_DIR "content"
#endif

namespace hl::ui {

namespace {

Rect place(const Layout& l, const Rect& parent) {
    float ax0 = parent.x + l.anchorMin.x * parent.width, ay0 = parent.y + l.anchorMin.y * parent.height;
    float ax1 = parent.x + l.anchorMax.x * parent.width, ay1 = parent.y + l.anchorMax.y * parent.height;
    // `size` adds to the span between the anchors: with both anchors at one point it is the whole
    // size, while anchors spanning a 400-wide parent with size.x = -40 give 360. A larger negative
    // size stops at zero.
    float w = std::max(0.0f, ax1 - ax0 + l.size.x), h = std::max(0.0f, ay1 - ay0 + l.size.y);
    // The pivot sits at the point of the anchor box that the pivot names, moved by `position`.
    float px = ax0 + (ax1 - ax0) * l.pivot.x + l.position.x;
    float py = ay0 + (ay1 - ay0) * l.pivot.y + l.position.y;
    // In an 800x600 parent at the origin, anchors at the middle, size 200x100, pivot (1, 0) and
    // position (-10, 20) put the pivot at (390, 320) and the box at (190, 320).
    return {px - l.pivot.x * w, py - l.pivot.y * h, w, h};
}

// Skips disabled components, so a disabled one in front does not hide an enabled one behind it.
// Null when none is enabled.
template <class T>
T* enabled_component(const GameObject& o) {
    for (T* c : o.get_components<T>())
        if (c->enabled()) return c;
    return nullptr;
}

// Objects that take the pointer's notices for what lies inside them.
bool is_interactive(const GameObject& o) {
    return enabled_component<Selectable>(o) || enabled_component<Joystick>(o) ||
           enabled_component<VirtualButton>(o);
}

// An element with nothing enabled that asks for hits lets the pointer through to what was drawn
// beneath it.
bool takes_hits(const GameObject& o) {
    if (is_interactive(o)) return true;
    for (Image* i : o.get_components<Image>())
        if (i->enabled() && i->raycastTarget) return true;
    for (Text* t : o.get_components<Text>())
        if (t->enabled() && t->raycastTarget) return true;
    return false;
}

void notify(GameObject* o, void (Component::*notice)()) {
    if (!o) return;
    // References are gathered before any notice goes out, because a handler may add, remove or
    // disable components; each one is looked up and checked again just before its call.
    std::vector<ComponentRef> list;
    for (size_t i = 0; i < o->component_count(); ++i) list.emplace_back(o->component(i));
    for (const ComponentRef& ref : list)
        if (Component* c = ref.get())
            if (c->active_and_enabled()) (c->*notice)();
}

Vec2 centre(const Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

}  // namespace

CanvasSystem::CanvasSystem(Core& core, bool with_window)
    : core_(core),
      painter_(with_window ? make_canvas_painter() : nullptr),
      content_dir_(core.content_dir().empty() ? HOLDLINE_ENGINE_CONTENT_DIR : core.content_dir()) {}

// Defined here, where CanvasPainter is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CanvasSystem::~CanvasSystem() = default;

CanvasSystem* CanvasSystem::of_current() {
    Engine* e = Engine::current();
    return e ? e->service<CanvasSystem>() : nullptr;
}

void CanvasSystem::set_content_dir(const std::string& dir) {
    content_dir_ = dir;
}

// Refills boxes_ in place, so pointers from box_of() and references into the list do not outlive
// the next call. A parent is added before its children and lower canvases before higher ones,
// which is the drawing order.
const std::vector<ElementBox>& CanvasSystem::layout() {
    boxes_.clear();
    const float w = static_cast<float>(Camera::screen_width()),
                h = static_cast<float>(Camera::screen_height());
    // The smaller ratio lets the whole reference area fit, and the root grows along the other axis
    // to fill the screen. A screen twice as wide as the reference but equally high has scale 1 and
    // a root twice the reference width.
    scale_ = std::min(w / Canvas::kReferenceWidth, h / Canvas::kReferenceHeight);
    const Rect root{0, 0, w / scale_, h / scale_};

    std::vector<Canvas*> canvases;
    for (Canvas* c : core_.scene().find_components<Canvas>()) {
        // A canvas below another one is reached as a child of the outer canvas; listing it here
        // too would lay it out twice.
        bool nested = c->object().parent() && c->object().parent()->get_component_in_parent<Canvas>();
        if (c->enabled() && !nested) canvases.push_back(c);
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });

    auto add = [&](auto& self, GameObject& o, const Rect& parent, int depth) -> void {
        Rect r = parent;
        // The canvas root ignores its own Layout and fills the screen. Below it, an object with no
        // enabled Layout takes its parent's rectangle.
        if (depth > 0)
            if (Layout* l = enabled_component<Layout>(o)) r = place(*l, parent);
        Rect s{r.x * scale_, r.y * scale_, r.width * scale_, r.height * scale_};
        boxes_.push_back({&o, r, s, takes_hits(o), depth});
        for (size_t i = 0; i < o.child_count(); ++i)
            if (GameObject* child = o.child(i); child->active_in_scene()) self(self, *child, r, depth + 1);
    };
    for (Canvas* c : canvases) add(add, c->object(), root, 0);
    return boxes_;
}

const ElementBox* CanvasSystem::box_of(const GameObject& o) const {
    for (const ElementBox& b : boxes_)
        if (b.object == &o) return &b;
    return nullptr;
}

std::optional<Rect> CanvasSystem::element_rect(const GameObject& element) {
    // Laid out afresh, so that changes made earlier in the same frame count. An element under no
    // laid-out canvas, or inactive, has no box and gives nullopt.
    layout();
    const ElementBox* b = box_of(element);
    if (!b) return std::nullopt;
    return b->screen;
}

bool CanvasSystem::element_center(const GameObject& element, Vec2& pixel_bottom_left) {
    std::optional<Rect> r = element_rect(element);
    if (!r) return false;
    Vec2 c = centre(*r);
    pixel_bottom_left = {c.x, static_cast<float>(Camera::screen_height()) - c.y};
    return true;
}

// Stricter than element_center(): an empty box, or a centre outside the screen, gives nullopt, as
// a click there could not reach the element.
std::optional<Vec2> CanvasSystem::element_centre(const GameObject& element) {
    std::optional<Rect> r = element_rect(element);
    const float w = static_cast<float>(Camera::screen_width()),
                h = static_cast<float>(Camera::screen_height());
    if (!r || r->width <= 0 || r->height <= 0) return std::nullopt;
    Vec2 c = centre(*r);
    if (c.x < 0 || c.y < 0 || c.x > w || c.y > h) return std::nullopt;
    return Vec2{c.x, h - c.y};
}

// Goes through the boxes backwards, so what was drawn last is found first.
GameObject* CanvasSystem::hit(Vec2 top_left) const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        if (!it->takes_hits || !it->screen.contains(top_left)) continue;
        // The nearest interactive object from the hit upwards takes the notices.
        for (GameObject* o = it->object; o; o = o->parent()) {
            if (is_interactive(*o)) return o;
            // The climb ends at the nearest canvas, after that canvas object has itself been
            // tested. With nothing interactive on the way, the hit object itself is returned.
            if (o->get_component<Canvas>()) break;
        }
        return it->object;
    }
    return nullptr;
}

GameObject* CanvasSystem::element_at(Vec2 pixel_bottom_left) {
    layout();
    return hit({pixel_bottom_left.x, static_cast<float>(Camera::screen_height()) - pixel_bottom_left.y});
}

void CanvasSystem::set_selected(GameObject* element) {
    GameObject* old = selected_.get();
    if (element == old) return;
    // Stored before the notices, so a handler that asks for the selection already sees the new
    // one.
    selected_ = ObjectRef(element);
    if (old) {
        for (Selectable* s : old->get_components<Selectable>()) s->set_selected_state(false);
        notify(old, &Component::on_deselect);
    }
    // on_deselect may have selected something else; this element is then no longer the selection
    // and gets no on_select.
    if (element && selected_.get() == element) {
        for (Selectable* s : element->get_components<Selectable>()) s->set_selected_state(true);
        notify(element, &Component::on_select);
    }
}

void CanvasSystem::scene_ending(Scene&) {
    hovered_.reset();
    pressed_.reset();
    selected_.reset();
    gui_.clear();
    keyboard_navigation_ = true;
}

void CanvasSystem::advance(float) {
    layout();
    if (GameObject* s = selected_.get(); s && !s->active_in_scene()) selected_.reset();
    track_pointer();
    if (keyboard_navigation_) handle_keys();
    refresh_looks();
}

void CanvasSystem::handle_keys() {
    Input& in = core_.input();
    if (in.key_down(key::Up)) navigate({0, -1});
    if (in.key_down(key::Down)) navigate({0, 1});
    if (in.key_down(key::Left)) navigate({-1, 0});
    if (in.key_down(key::Right)) navigate({1, 0});
    // The selection is read after the arrow keys have acted, so an arrow and Return in one frame
    // submit the newly selected element.
    if (in.key_down(key::Return))
        if (GameObject* s = selected_.get())
            for (Selectable* sel : s->get_components<Selectable>())
                if (sel->active_and_enabled() && sel->interactable) sel->submit();
}

void CanvasSystem::track_pointer() {
    Input& in = core_.input();
    const float h = static_cast<float>(Camera::screen_height());
    const Vec2 pointer{in.pointer().x, h - in.pointer().y};
    GameObject* now = hit(pointer);
    // Kept as a reference because the handlers called below may destroy the object; later steps
    // ask it again instead of using `now`.
    ObjectRef now_ref(now);

    if (GameObject* before = hovered_.get(); before != now) {
        hovered_ = now_ref;
        notify(before, &Component::on_pointer_leave);
        notify(now_ref.get(), &Component::on_pointer_enter);
    }

    if (in.mouse_button_down(0)) {
        pressed_ = now_ref;
        if (GameObject* p = now_ref.get()) {
            notify(p, &Component::on_pointer_down);
            if (Selectable* s = enabled_component<Selectable>(*p);
                s && s->interactable && p->active_in_scene())
                set_selected(p);
        }
    }

    // The press stays with the element it began on, even when the pointer leaves its box. Testing
    // mouse_button_down as well lets a press and release within one frame still act once.
    if (GameObject* p = pressed_.get();
        p && p->active_in_scene() && (in.mouse_button(0) || in.mouse_button_down(0))) {
        if (const ElementBox* b = box_of(*p); b && b->screen.width > 0 && b->screen.height > 0) {
            // Fractions of the box, not clamped: outside it they fall below 0 or above 1. In a box
            // 200 wide at x = 100, a pointer at 150 gives 0.25, which is -0.5 for a joystick; its
            // y is turned so that up is positive.
            Vec2 f{(pointer.x - b->screen.x) / b->screen.width, (pointer.y - b->screen.y) / b->screen.height};
            for (Selectable* s : p->get_components<Selectable>())
                if (s->enabled()) s->drag(f);
            for (Joystick* j : p->get_components<Joystick>())
                if (j->enabled()) j->set_offset({(f.x - 0.5f) * 2, (0.5f - f.y) * 2});
        }
        for (VirtualButton* v : p->get_components<VirtualButton>())
            if (v->enabled()) v->set_held(true);
    }

    if (in.mouse_button_up(0)) {
        ObjectRef released = pressed_;
        // Cleared before the notices. Joysticks and buttons are let go even if disabled meanwhile,
        // or they would stay pushed.
        pressed_.reset();
        if (GameObject* p = released.get()) {
            for (Joystick* j : p->get_components<Joystick>()) j->set_offset({});
            for (VirtualButton* v : p->get_components<VirtualButton>()) v->set_held(false);
            notify(p, &Component::on_pointer_up);
            // A click needs the release over the element that was pressed, and that element must
            // have outlived on_pointer_up.
            if (released.get() && released.get() == now_ref.get())
                notify(released.get(), &Component::on_pointer_click);
        }
    }
}

void CanvasSystem::navigate(Vec2 direction) {
    GameObject* from = selected_.get();
    const ElementBox* from_box = from ? box_of(*from) : nullptr;
    GameObject* best = nullptr;
    float best_score = 0;
    for (const ElementBox& b : boxes_) {
        if (b.object == from) continue;
        Selectable* s = enabled_component<Selectable>(*b.object);
        if (!s || !s->interactable) continue;
        if (!from_box) {  // nothing selected: the first one in drawing order
            best = b.object;
            break;
        }
        Vec2 d = centre(b.rect) - centre(from_box->rect);
        float along = d.x * direction.x + d.y * direction.y;
        float dist2 = d.x * d.x + d.y * d.y;
        // Drops what lies sideways or behind, and elements sharing the same centre, which would
        // divide by zero.
        if (along <= 0 || dist2 <= 0) continue;
        // Favours what lies straight ahead and near.
        float score = along / dist2;
        // For a step right, an element 100 away straight ahead scores 100 / 10000 = 0.01, one at
        // (100, 100) scores 100 / 20000 = 0.005. On a tie the earlier in drawing order stays.
        if (score > best_score) best_score = score, best = b.object;
    }
    // Selecting waits until the loop is over, since its notices may call layout() and refill
    // boxes_.
    if (best) set_selected(best);
}

void CanvasSystem::refresh_looks() {
    for (const ElementBox& b : boxes_)
        for (Selectable* s : b.object->get_components<Selectable>()) {
            s->set_pointer_state(b.object == hovered_.get(), b.object == pressed_.get());
            s->set_selected_state(b.object == selected_.get());
        }
}

void CanvasSystem::finish_drawing() {
    if (painter_) {
        // Takes in what moved or changed since advance(), so the picture matches the current
        // scene.
        layout();
        refresh_looks();
        painter_->paint(*this, boxes_, gui_);
    }
    // Emptied without a painter too, or the queue would grow every frame when headless.
    gui_.clear();
}

static SubsystemRegistration canvas_registration{
    "canvases", 200, [](Core& core) -> std::unique_ptr<Subsystem> {
        auto system = std::make_unique<CanvasSystem>(core, !core.headless());
        // One object serves under three types; the engine owns it through the returned pointer.
        // The hl::gui functions find it by the CanvasSystem entry.
        core.provide<Canvases>(system.get());
        core.provide<CanvasSystem>(system.get());
        core.provide<ElementLocator>(system.get());
        return system;
    }};

}  // namespace hl::ui

namespace hl::gui {

// Only queues; painting happens in finish_drawing(). With no running engine or canvas system the
// call does nothing.
void label(Rect rect, const std::string& text, float size, Color color) {
    if (ui::CanvasSystem* s = ui::CanvasSystem::of_current())
        s->queue({ui::GuiCommand::Kind::Label, rect, text, size, color});
}

void texture(Rect rect, const std::string& texture_path) {
    if (ui::CanvasSystem* s = ui::CanvasSystem::of_current())
        s->queue({ui::GuiCommand::Kind::Texture, rect, texture_path, 0, Color::white()});
}

void texture(Rect rect, Color color) {
    if (ui::CanvasSystem* s = ui::CanvasSystem::of_current())
        s->queue({ui::GuiCommand::Kind::Fill, rect, "", 0, color});
}

}  // namespace hl::gui
