// GameObject: a node of the scene. It has a name, one tag, its own active flag, a parent, ordered
// children, a transform and components. The scene owns it; hold ObjectRef handles, not pointers, across
// frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine_api/handle.h"
#include "engine_api/math.h"

namespace hl {

class Component;
class Scene;
struct CoreAccess;

class GameObject {
public:
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void set_name(const std::string& name);
    const std::string& tag() const { return tag_; }
    void set_tag(const std::string& tag);
    bool compare_tag(const std::string& tag) const { return tag_ == tag; }

    // Its own flag; active in the scene when it and all its ancestors are active.
    bool active_self() const { return active_self_; }
    bool active_in_scene() const { return active_in_scene_; }
    void set_active(bool active);

    // A template is kept outside the scene and never becomes active in it.
    bool is_template() const { return is_template_; }
    Scene& scene() const { return *scene_; }
    ObjectRef ref() const { return ObjectRef(this); }
    // Names from the root down, joined by '/'.
    std::string path() const;

    // ---- hierarchy ----
    GameObject* parent() const { return parent_; }
    size_t child_count() const { return children_.size(); }
    GameObject* child(size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    // First direct child with that name, active or not; null when there is none.
    GameObject* find_child(const std::string& name) const;
    size_t sibling_index() const;
    // Moves the object under `parent` (null for a root), last among its children. With keep_world the
    // world position and rotation stay as they were.
    void set_parent(GameObject* parent, bool keep_world = true);
    bool is_descendant_of(const GameObject& other) const;
    // Changes whenever the name or the parent-child links of this object or of any of its descendants
    // change (renames, objects made, moved or removed below it); while it stands still, every path from
    // this object finds the same descendant. Values come from one count that only grows, so a value
    // once seen is never given to this object again.
    uint64_t hierarchy_version() const { return hierarchy_version_; }

    // ---- transform ----
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const { return local_rotation_; }
    Vec3 local_scale() const { return local_scale_; }
    // Inline: animation sets thousands of these a frame, and a value handed through a call is
    // written to memory in halves and read back whole, which stalls.
    void set_local_position(Vec3 p) {
        local_position_ = p;
        touch_transform();
    }
    void set_local_rotation(Quat q) {
        local_rotation_ = q.normalized();
        touch_transform();
    }
    void set_local_scale(Vec3 s) {
        local_scale_ = s;
        touch_transform();
    }
    Vec3 local_euler_angles() const { return local_rotation_.euler_angles(); }
    void set_local_euler_angles(Vec3 deg) { set_local_rotation(Quat::euler(deg)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossy_scale() const;  // product of the scales up the hierarchy
    void set_position(Vec3 p);
    void set_rotation(Quat q);
    Vec3 euler_angles() const { return rotation().euler_angles(); }
    void set_euler_angles(Vec3 deg) { set_rotation(Quat::euler(deg)); }
    void set_position_and_rotation(Vec3 p, Quat q);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    Vec3 transform_point(Vec3 local) const;          // local space -> world
    Vec3 inverse_transform_point(Vec3 world) const;  // world -> local space
    Vec3 transform_direction(Vec3 local) const;      // rotation only
    Vec3 inverse_transform_direction(Vec3 world) const;
    void translate(Vec3 world_offset) { set_position(position() + world_offset); }
    // Turns so that forward points at `target`.
    void look_at(Vec3 target, Vec3 up = Vec3::up());
    // Changes whenever the world transform may have changed: with every change of the local transform of
    // this object or of an ancestor, and when it is moved to another parent. It only grows, and a value
    // once read is never given again, so an unchanged value means the object has not moved; physics,
    // navigation and rendering use it to notice moves.
    uint64_t transform_version() const {
        uint64_t v = transform_stamp_;
        for (const GameObject* p = parent_; p; p = p->parent_)
            v = p->transform_stamp_ > v ? p->transform_stamp_ : v;
        return v;
    }

    // ---- components ----
    size_t component_count() const { return components_.size(); }
    Component* component(size_t index) const {
        return index < components_.size() ? components_[index].get() : nullptr;
    }
    // First component of type T (or derived from it) on this object, enabled or not.
    template <class T>
    T* get_component() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // On this object and its descendants active in the scene (this object included even if inactive,
    // as long as include_inactive or it is active), in scene order.
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const {
        if (include_inactive || active_in_scene_ || is_template_)
            if (auto* t = get_component<T>()) return t;
        for (auto& ch : children_)
            if (include_inactive || ch->active_self_)
                if (auto* t = ch->get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        collect_in_children<T>(out, include_inactive);
        return out;
    }
    // Walks up from this object itself.
    template <class T>
    T* get_component_in_parent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->get_component<T>()) return t;
        return nullptr;
    }
    // By registered type name.
    Component* get_component(const std::string& type_name) const;

    // Adds a component; on an object active in the scene it is woken (and enabled) at once.
    template <class T>
    T* add_component() {
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        attach(std::move(owned));
        return raw;
    }
    Component* add_component(const std::string& type_name);  // null when the type is unknown
    Component* attach(std::unique_ptr<Component> component);

private:
    friend struct CoreAccess;
    friend class Scene;
    GameObject() = default;

    template <class T>
    void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
        if (!(include_inactive || active_in_scene_ || is_template_)) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->collect_in_children<T>(out, include_inactive);
    }
    void touch_transform();
    void touch_hierarchy();  // this object and its ancestors

    std::string name_;  // shown to finds and paths
    std::string tag_ = "Untagged";
    bool active_self_ = true;
    bool active_in_scene_ = false;  // cached: this and every ancestor active, and in the scene
    bool is_template_ = false;
    bool woken_ = false;
    bool removal_pending_ = false;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;

    Vec3 local_position_;
    Quat local_rotation_;
    Vec3 local_scale_ = Vec3::one();
    uint64_t transform_stamp_ = 0;  // the transform change count at this object's last local change
    // The world position and rotation as last worked out, for the transform version they were worked
    // out at (~0: none yet). Filled by the reads themselves, outside phases that run on several threads.
    mutable Vec3 world_position_;
    mutable uint64_t position_version_ = ~0ull;
    mutable Quat world_rotation_;
    mutable uint64_t rotation_version_ = ~0ull;
    uint64_t hierarchy_version_ = 0;

    uint32_t slot_ = 0;
    uint32_t order_ = 0;  // position in scene order, valid while the scene's order is fresh
};

}  // namespace hl
