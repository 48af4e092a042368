// The engine's view of the private state of objects and components.
#pragma once

#include <string>

#include "engine/core/proximity_index.h"
#include "engine_api/camera.h"
#include "engine_api/component.h"
#include "engine_api/input.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"

namespace hl {

struct CoreAccess {
    static uint32_t& slot(GameObject& o) { return o.slot_; }
    static uint32_t slot(const GameObject& o) { return o.slot_; }
    static uint32_t& slot(Component& c) { return c.slot_; }
    static uint32_t slot(const Component& c) { return c.slot_; }
    static bool& woken(GameObject& o) { return o.woken_; }
    static bool& woken(Component& c) { return c.woken_; }
    static bool& started(Component& c) { return c.started_; }
    static bool& enable_noticed(Component& c) { return c.enable_noticed_; }
    static int& routine_count(Component& c) { return c.routine_count_; }
    static const ComponentInfo*& info(Component& c) { return c.info_; }
    static GameObject*& owner(Component& c) { return c.object_; }
    static bool& active_in_scene(GameObject& o) { return o.active_in_scene_; }
    static bool& is_template(GameObject& o) { return o.is_template_; }
    static bool& removal_pending(GameObject& o) { return o.removal_pending_; }
    static Scene*& scene(GameObject& o) { return o.scene_; }
    static GameObject*& parent(GameObject& o) { return o.parent_; }
    static std::vector<std::unique_ptr<GameObject>>& children(GameObject& o) { return o.children_; }
    static std::vector<std::unique_ptr<Component>>& components(GameObject& o) { return o.components_; }
    static uint32_t& order(GameObject& o) { return o.order_; }
    static std::unique_ptr<GameObject> make_object() { return std::unique_ptr<GameObject>(new GameObject()); }
    static std::string& scene_name(Scene& s) { return s.name_; }
    // Counts rebuilds of the scene's order: while it and the slot epoch stand still, every object keeps
    // its place in scene order and its components.
    static uint64_t order_version(const Scene& s) { return s.order_version_; }
    static std::vector<std::unique_ptr<GameObject>>& scene_roots(Scene& s, bool templates) {
        return templates ? s.templates_ : s.roots_;
    }
    static std::vector<std::unique_ptr<GameObject>>& scene_container(Scene& s, GameObject& o) {
        return s.container_of(o);
    }
    // Every object of the scene with that tag, active or not, in scene order; null when there is none.
    static const std::vector<GameObject*>* tagged(const Scene& s, const std::string& tag) {
        if (s.dirty_) s.rebuild();
        auto it = s.by_tag_.find(tag);
        return it == s.by_tag_.end() ? nullptr : &it->second.objects;
    }
    // Changes whenever the list `tagged` gives for that tag may have changed.
    static uint64_t tag_version(const Scene& s, const std::string& tag) {
        if (s.dirty_) s.rebuild();
        auto it = s.by_tag_.find(tag);
        return it == s.by_tag_.end() ? 0 : it->second.version;
    }
    static void renamed(Scene& s, GameObject& o, const std::string& before) { s.index_renamed(o, before); }
    static void retagged(Scene& s, GameObject& o, const std::string& before) { s.index_retagged(o, before); }
    static ProximityIndex& proximity(const Scene& s) {
        if (!s.proximity_) s.proximity_ = std::make_unique<ProximityIndex>();
        return *s.proximity_;
    }

    // ---- scene upkeep (see the scene's private part) ----
    static void hold_activation(Scene& s, bool hold) { s.hold_activation(hold); }
    static void refresh_activity(Scene& s, GameObject& root) { s.refresh_activity(root); }
    static void refresh_enabled(Scene& s, Component& c) { s.refresh_enabled(c); }
    static void run_removals(Scene& s, double game_time) { s.run_removals(game_time); }
    static void mark_dirty(const Scene& s) { s.mark_dirty(); }
    static void clear(Scene& s) { s.clear(); }

    // A component's per-frame advance that its subsystem runs (animation, audio, particles).
    template <class Advancing>
    static void advance(Advancing& component, float seconds) {
        component.advance(seconds);
    }

    // The camera the renderer is drawing now (see Camera::current).
    static void set_current_camera(Camera* camera) { Camera::set_current(camera); }
};

// The front ends' side of Input (the window, the scenario runner, tests): raw events, taken into account
// at the next sample, and the sample itself.
class InputFeed {
public:
    explicit InputFeed(Input& input) : input_(input) {}

    void press_key(int code) { input_.press_key(code); }
    void release_key(int code) { input_.release_key(code); }
    void press_button(int b) { input_.press_button(b); }
    void release_button(int b) { input_.release_button(b); }
    void move_pointer(Vec2 p) { input_.move_pointer(p); }  // pixels, bottom-left origin
    void add_wheel(float notches) { input_.add_wheel(notches); }
    // Holds an axis at a value until set again (the scenario runner's `axis`); clear with clear_axis.
    void hold_axis(const std::string& name, float value) { input_.hold_axis(name, value); }
    void clear_axis(const std::string& name) { input_.clear_axis(name); }
    void set_virtual_axis(const std::string& name, float value) { input_.set_virtual_axis(name, value); }
    void set_virtual_button(const std::string& name, bool down) { input_.set_virtual_button(name, down); }
    // Releases every held key and button (the window lost focus).
    void release_all() { input_.release_all(); }
    // Samples the pending events into this frame's state and advances the smoothed axes.
    void sample(float unscaled_delta) { input_.sample(unscaled_delta); }

private:
    Input& input_;
};

namespace detail {
// Takes a free slot for `occupant`; returns its index.
uint32_t acquire_slot(void* occupant);
// The slot's occupant is gone: every handle to it reads as unset from now on.
void release_slot(uint32_t index);
uint32_t slot_generation(uint32_t index);
// Counts every slot taken or given back (objects and components made or removed): while it stands
// still, every object keeps the same components.
uint64_t slot_epoch();
// Counts every change of any object's transform: while it stands still, every world position stays.
uint64_t transform_epoch();
}  // namespace detail

}  // namespace hl
