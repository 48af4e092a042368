// Scene: owns every object of the running scene and its templates, and answers the finds.
//
// Scene order is depth-first, parents before children, roots in the order the scene file lists them,
// created objects after everything that existed before them. Every find returns results in scene order.
// Finding by name, by tag and by component type sees only objects active in the scene; templates are
// never found this way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/math.h"
#include "engine_api/object.h"

namespace hl {

class Engine;
class ProximityIndex;

class Scene {
public:
    explicit Scene(Engine& engine, std::string name = "");
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return engine_; }

    // ---- finds ----
    GameObject* find(const std::string& name) const;
    GameObject* find_with_tag(const std::string& tag) const;
    std::vector<GameObject*> find_all_with_tag(const std::string& tag) const;
    // Finding by component type reads an index per type, brought up to date when objects or components
    // were made or removed or scene order changed since the last find; a find costs the components of
    // that type, not the whole scene.
    template <class T>
    T* find_component() const {
        for (const Indexed& e : index_of<T>())
            if (e.component->object().active_in_scene()) return static_cast<T*>(e.as_type);
        return nullptr;
    }
    template <class T>
    std::vector<T*> find_components() const {
        std::vector<T*> out;
        for (const Indexed& e : index_of<T>())
            if (e.component->object().active_in_scene()) out.push_back(static_cast<T*>(e.as_type));
        return out;
    }
    // Every object of the scene (active or not, no templates), in scene order.
    const std::vector<GameObject*>& ordered() const;
    size_t root_count() const { return roots_.size(); }
    GameObject* root(size_t i) const { return i < roots_.size() ? roots_[i].get() : nullptr; }
    // First object in scene order with that name, active or not (the first step of an object path).
    GameObject* find_any(const std::string& name) const;

    // ---- templates ----
    GameObject* find_template(const std::string& name) const;  // by template id or name
    size_t template_count() const { return templates_.size(); }
    GameObject* template_at(size_t i) const { return i < templates_.size() ? templates_[i].get() : nullptr; }
    // A new template root (scene loading uses it).
    GameObject* create_template(const std::string& id, const std::string& name);

    // ---- creation ----
    // A new empty object, last in scene order (last child of `parent` when given).
    GameObject* create_object(const std::string& name, GameObject* parent = nullptr);
    // A deep copy of `original` (a template or any object) with its components and field values. It
    // keeps the original's name; references inside the copied tree point into the copy.
    GameObject* instantiate(const GameObject& original, Vec3 position, Quat rotation,
                            GameObject* parent = nullptr);
    GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);

    // ---- removal ----
    void remove(GameObject* object);                       // at the end of this frame
    void remove_after(GameObject* object, float seconds);  // after scaled seconds
    void remove_now(GameObject* object);                   // at once
    void remove(Component* component);                     // at the end of this frame
    void remove_now(Component* component);

private:
    friend struct CoreAccess;
    // ---- for the engine, through CoreAccess ----
    // While held, objects that become active are not woken (a scene file being loaded); releasing the
    // hold wakes and enables everything active, in scene order.
    void hold_activation(bool hold);
    // Brings the subtree's activity up to date with its flags: wakes, enables, disables, stops routines.
    void refresh_activity(GameObject& root);
    // Sends the enable or disable notice that the component's flag and its object's activity call for.
    void refresh_enabled(Component& component);
    // Runs the removals that are due (end-of-frame ones, and delayed ones whose time has come).
    void run_removals(double game_time);
    // Called when an object's hierarchy changed: scene order and indexes are rebuilt at the next read
    // (names and tags are followed change by change).
    void mark_dirty() const { dirty_ = true; }
    // Sends removal notices to everything and empties the scene.
    void clear();

    // ---- component indexes ----
    struct Indexed {
        Component* component;
        void* as_type;  // the same component as the indexed type
    };
    // The component as T, or null; `known` says it is known to be a T.
    using IndexCast = void* (*)(Component* component, bool known);
    template <class T>
    static void* index_cast(Component* c, bool known) {
        if constexpr (requires { static_cast<T*>(std::declval<Component*>()); })
            if (known) return static_cast<T*>(c);
        return dynamic_cast<T*>(c);
    }
    template <class T>
    struct IndexKey {
        static inline char key = 0;  // its address names the index of T
    };
    template <class T>
    const std::vector<Indexed>& index_of() const {
        return component_index(&IndexKey<T>::key, &index_cast<T>);
    }
    // Every component (templates aside) that `cast` takes, active or not, in scene order.
    const std::vector<Indexed>& component_index(const void* key, IndexCast cast) const;
    void refresh_indexes() const;
    // A removal while the indexes are up to date takes its components out of them and leaves them up
    // to date, instead of having the next find rebuild every index from the whole scene.
    bool indexes_current() const;
    // Drops the components (or only `only`) of the objects at scene order first..end-1.
    void drop_from_indexes(uint32_t first, uint32_t end, const Component* only);
    void indexes_now_current() const;

    void rebuild() const;
    // Keep the order and lists up to date (nothing to do while they are dirty).
    void index_subtree(GameObject& root);
    void unindex_subtree(GameObject& root);
    void index_renamed(GameObject& object, const std::string& before);
    void index_retagged(GameObject& object, const std::string& before);
    GameObject* new_object(const std::string& name, GameObject* parent, bool is_template);
    void destroy(GameObject* object);
    void destroy_component(Component* component);
    std::vector<std::unique_ptr<GameObject>>& container_of(GameObject& object);

    Engine& engine_;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<std::unique_ptr<GameObject>> templates_;
    std::map<std::string, GameObject*> template_ids_;
    std::vector<ObjectRef> end_of_frame_removals_;
    std::vector<ComponentRef> component_removals_;
    std::vector<std::pair<double, ObjectRef>> delayed_removals_;  // (due game time, object)

    bool holding_activation_ = false;
    // Scene order and the name and tag lists are kept up to date as objects are made, removed, renamed
    // and retagged; a change of hierarchy marks them dirty and the next read rebuilds them whole.
    mutable bool dirty_ = true;
    mutable std::vector<GameObject*> ordered_;
    struct Members {
        std::vector<GameObject*> objects;  // in scene order
        uint64_t version = 0;              // new at every change of the list
    };
    mutable std::unordered_map<std::string, Members> by_tag_;
    mutable std::unordered_map<std::string, Members> by_name_;
    mutable uint64_t list_changes_ = 0;                  // gives the lists' versions
    mutable uint64_t order_version_ = 0;                 // counts changes of scene order
    mutable std::unique_ptr<ProximityIndex> proximity_;  // made by the first proximity query

    struct ComponentIndex {
        const void* key;
        IndexCast cast;
        std::vector<Indexed> members;
    };
    // Which indexes the components of one registered type belong to (all instances share the answer).
    struct TypeMembership {
        size_t checked = 0;            // indexes tried so far
        std::vector<uint32_t> member;  // positions in indexes_
    };
    mutable std::vector<std::unique_ptr<ComponentIndex>> indexes_;
    mutable std::vector<TypeMembership> memberships_;  // by ComponentInfo::id
    mutable bool indexes_fresh_ = false;
    mutable uint64_t indexed_epoch_ = 0;  // slot epoch and order version the indexes were built at
    mutable uint64_t indexed_order_ = 0;
};

}  // namespace hl
