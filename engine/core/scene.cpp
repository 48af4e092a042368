/*
 * Keeps one scene's object tree and the caches derived from it: scene order, name and tag lists,
 * and per-type component indexes. Objects are owned through roots_, templates_ and their parents'
 * children, while the caches hold raw pointers. Creation and copying build the objects first, then
 * index them, then wake them through refresh_activity. Destruction sends the notices first, then
 * takes the subtree out of the caches, releases its slots and finally frees it. dirty_ marks scene
 * order as stale until the next lookup rebuilds it. The component indexes are checked against the
 * slot epoch and order_version_, so work that changes either must restamp them or let them be
 * rebuilt.
 */
#include "engine_api/scene.h"

#include <algorithm>
#include <functional>
#include <map>

#include "engine/core/access.h"
#include "engine/core/core.h"
#include "engine/core/heap_pages.h"
#include "engine/core/order_runs.h"
#include "engine/core/proximity_index.h"
#include "engine_api/log.h"
#include "engine_api/reflect.h"

namespace hl {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

// Destroying what is left runs removal notices and reaches into the engine, so the Engine has to
// outlive its Scene.
Scene::~Scene() {
    clear();
}

// ---- order and indexes ----

void Scene::rebuild() const {
    // The caches are filled from scratch by a depth-first walk, parent before children. Root A
    // with child B, followed by root C, gives the orders 0, 1 and 2. Because the walk goes in
    // scene order, plain push_back leaves each tag and name list sorted.
    ordered_.clear();
    by_tag_.clear();
    by_name_.clear();
    std::function<void(GameObject*)> visit = [&](GameObject* o) {
        CoreAccess::order(*o) = static_cast<uint32_t>(ordered_.size());
        ordered_.push_back(o);
        by_tag_[o->tag()].objects.push_back(o);
        by_name_[o->name()].objects.push_back(o);
        for (auto& c : CoreAccess::children(*o)) visit(c.get());
    };
    for (auto& r : roots_) visit(r.get());
    // Each list gets its own number from the one shared counter, so a list that is dropped and
    // made again under the same key does not come back with an old version.
    for (auto* lists : {&by_tag_, &by_name_})
        for (auto& [key, members] : *lists) members.version = ++list_changes_;
    dirty_ = false;
    // Makes the component indexes stale, since their entries follow scene order too.
    ++order_version_;
}

namespace {

// Meaningful only while the stored order numbers are current, which is why the callers return
// early when dirty_ is set.
bool before_in_order(const GameObject* a, const GameObject* b) {
    return CoreAccess::order(*const_cast<GameObject*>(a)) < CoreAccess::order(*const_cast<GameObject*>(b));
}

void gather_subtree(GameObject& o, std::vector<GameObject*>& out) {
    out.push_back(&o);
    for (auto& c : CoreAccess::children(o)) gather_subtree(*c, out);
}

}  // namespace

// The lists hold objects in scene order, so an object goes in and out of one by a binary search on the
// place the order gives it.
template <class Lists>
static void add_member(Lists& lists, const std::string& key, GameObject* o, uint64_t& changes) {
    // Creates the list when this is the first object under the key.
    auto& m = lists[key];
    m.objects.insert(std::upper_bound(m.objects.begin(), m.objects.end(), o, before_in_order), o);
    m.version = ++changes;
}

template <class Lists>
static void drop_member(Lists& lists, const std::string& key, GameObject* o, uint64_t& changes) {
    auto it = lists.find(key);
    if (it == lists.end()) return;
    auto& list = it->second.objects;
    auto at = std::lower_bound(list.begin(), list.end(), o, before_in_order);
    // If the binary search does not land on the object itself, a linear search still finds it, so
    // a stale pointer is not left in the list.
    if (at == list.end() || *at != o) at = std::find(list.begin(), list.end(), o);
    if (at == list.end()) return;
    list.erase(at);
    // An emptied list goes away with its key, so lookups of names and tags no longer in use end at
    // the map.
    if (list.empty())
        lists.erase(it);
    else
        it->second.version = ++changes;
}

// A new subtree (an object just made, or a copy) goes in after everything before it in scene order: after
// the last descendant of its parent's earlier children, or last of all for a root.
void Scene::index_subtree(GameObject& root) {
    // With dirty_ set the next lookup rebuilds everything anyway, and templates are kept out of
    // scene order altogether.
    if (dirty_ || root.is_template()) return;
    size_t at = ordered_.size();
    if (GameObject* p = root.parent()) {
        const auto& siblings = CoreAccess::children(*p);
        GameObject* last = p;
        // The new object is the last child, so the object just before it is the deepest last
        // descendant of the previous sibling. With no earlier sibling, last stays the parent and
        // the subtree goes directly after it.
        if (siblings.size() >= 2 && siblings.back().get() == &root) {
            last = siblings[siblings.size() - 2].get();
            while (last->child_count() > 0) last = last->child(last->child_count() - 1);
        } else if (siblings.empty() || siblings.back().get() != &root) {
            dirty_ = true;  // not where a new object goes: rebuild
            return;
        }
        // Example: if the last object before the new subtree has order 3, the subtree starts at 4.
        // With two new objects, the one that held order 4 moves to 6.
        at = CoreAccess::order(*last) + 1;
    }
    std::vector<GameObject*> added;
    gather_subtree(root, added);
    ordered_.insert(ordered_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    // Renumbering has to come before add_member, which searches by these numbers. The objects
    // behind the insertion all shift by the same amount, so the existing lists stay sorted.
    for (size_t i = at; i < ordered_.size(); ++i) CoreAccess::order(*ordered_[i]) = static_cast<uint32_t>(i);
    for (GameObject* o : added) {
        add_member(by_tag_, o->tag(), o, list_changes_);
        add_member(by_name_, o->name(), o, list_changes_);
    }
    ++order_version_;
}

// A subtree about to be destroyed: it is one run of scene order.
void Scene::unindex_subtree(GameObject& root) {
    if (dirty_ || root.is_template()) return;
    std::vector<GameObject*> gone;
    gather_subtree(root, gone);
    const size_t at = CoreAccess::order(root);
    // Checks that the recorded place really holds this subtree's root and has room for the whole
    // run. If not, nothing is erased by position and the order is rebuilt later.
    if (at + gone.size() > ordered_.size() || ordered_[at] != &root) {
        dirty_ = true;
        return;
    }
    // The lists are searched by the old order numbers, so the members are dropped before the
    // objects behind them are renumbered.
    for (GameObject* o : gone) {
        drop_member(by_tag_, o->tag(), o, list_changes_);
        drop_member(by_name_, o->name(), o, list_changes_);
    }
    ordered_.erase(ordered_.begin() + static_cast<std::ptrdiff_t>(at),
                   ordered_.begin() + static_cast<std::ptrdiff_t>(at + gone.size()));
    for (size_t i = at; i < ordered_.size(); ++i) CoreAccess::order(*ordered_[i]) = static_cast<uint32_t>(i);
    ++order_version_;
}

// Expects the object to carry its new name already; before is the key it is still filed under. Its
// place in the scene is unchanged, so order_version_ stays as it is and the component indexes
// remain usable.
void Scene::index_renamed(GameObject& o, const std::string& before) {
    if (dirty_ || o.is_template()) return;
    drop_member(by_name_, before, &o, list_changes_);
    add_member(by_name_, o.name(), &o, list_changes_);
}

void Scene::index_retagged(GameObject& o, const std::string& before) {
    if (dirty_ || o.is_template()) return;
    drop_member(by_tag_, before, &o, list_changes_);
    add_member(by_tag_, o.tag(), &o, list_changes_);
}

// Returns the live cache, not a copy: creating or destroying objects changes it under a caller
// that is still iterating.
const std::vector<GameObject*>& Scene::ordered() const {
    if (dirty_) rebuild();
    return ordered_;
}

// The list is in scene order, so among several active objects with the same name the first in the
// tree wins.
GameObject* Scene::find(const std::string& name) const {
    if (dirty_) rebuild();
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return nullptr;
    for (GameObject* o : it->second.objects)
        if (o->active_in_scene()) return o;
    return nullptr;
}

// Unlike find, this also returns inactive objects.
GameObject* Scene::find_any(const std::string& name) const {
    if (dirty_) rebuild();
    auto it = by_name_.find(name);
    return it == by_name_.end() || it->second.objects.empty() ? nullptr : it->second.objects.front();
}

GameObject* Scene::find_with_tag(const std::string& tag) const {
    if (dirty_) rebuild();
    auto it = by_tag_.find(tag);
    if (it == by_tag_.end()) return nullptr;
    for (GameObject* o : it->second.objects)
        if (o->active_in_scene()) return o;
    return nullptr;
}

// The result is a separate vector, so later changes to the tag lists leave it alone. Its pointers
// do not keep the objects alive.
std::vector<GameObject*> Scene::find_all_with_tag(const std::string& tag) const {
    if (dirty_) rebuild();
    std::vector<GameObject*> out;
    auto it = by_tag_.find(tag);
    if (it == by_tag_.end()) return out;
    for (GameObject* o : it->second.objects)
        if (o->active_in_scene()) out.push_back(o);
    return out;
}

// ---- component indexes ----

const std::vector<Scene::Indexed>& Scene::component_index(const void* key, IndexCast cast) const {
    ComponentIndex* index = nullptr;
    for (auto& i : indexes_)
        if (i->key == key) {
            index = i.get();
            break;
        }
    if (!index) {
        // Each index sits in its own heap block, so the returned members reference keeps its
        // address when more indexes are added. Its contents are rewritten by a refresh.
        indexes_.push_back(std::make_unique<ComponentIndex>(ComponentIndex{key, cast, {}}));
        index = indexes_.back().get();
        // The new index is still empty, and neither the epoch nor the order has moved, so without
        // this the refresh would return early.
        indexes_fresh_ = false;
    }
    refresh_indexes();
    return index->members;
}

void Scene::refresh_indexes() const {
    // This call comes before the version test because a rebuild moves order_version_.
    const std::vector<GameObject*>& objects = ordered();  // rebuilds scene order first when it is stale
    const uint64_t epoch = detail::slot_epoch();
    // The epoch moves whenever a slot is acquired or released, which covers components and objects
    // coming and going; the order version covers changes of place.
    if (indexes_fresh_ && indexed_epoch_ == epoch && indexed_order_ == order_version_) return;
    for (auto& i : indexes_) i->members.clear();
    for (GameObject* o : objects)
        for (auto& owned : o->components_) {
            Component* c = owned.get();
            const ComponentInfo* info = c->type_info();
            if (!info || info->id == 0) {  // an unregistered type: each component answers for itself
                for (auto& i : indexes_)
                    if (void* t = i->cast(c, false)) i->members.push_back({c, t});
                continue;
            }
            if (info->id >= memberships_.size()) memberships_.resize(info->id + 1);
            TypeMembership& m = memberships_[info->id];
            // Remembers per type which indexes it belongs to, so each type is tested once against
            // each index. Indexes are only appended, so if 3 were checked and a fourth is added,
            // just position 3 is tested and the earlier answers stand.
            for (; m.checked < indexes_.size(); ++m.checked)
                if (indexes_[m.checked]->cast(c, false)) m.member.push_back(static_cast<uint32_t>(m.checked));
            for (uint32_t i : m.member) indexes_[i]->members.push_back({c, indexes_[i]->cast(c, true)});
        }
    indexes_fresh_ = true;
    indexed_epoch_ = epoch;
    indexed_order_ = order_version_;
}

// Answers without rebuilding, so removal code can ask whether patching the indexes in place is
// worthwhile.
bool Scene::indexes_current() const {
    return indexes_fresh_ && !dirty_ && indexed_epoch_ == detail::slot_epoch() &&
           indexed_order_ == order_version_;
}

void Scene::drop_from_indexes(uint32_t first, uint32_t end, const Component* only) {
    for (auto& index : indexes_) drop_order_run(index->members, first, end, only);
}

// Stamps the indexes as up to date without looking at them. The caller must have dropped exactly
// the entries that went away, and must call this after its last slot release and order change.
void Scene::indexes_now_current() const {
    indexed_epoch_ = detail::slot_epoch();
    indexed_order_ = order_version_;
}

// ---- templates ----

GameObject* Scene::find_template(const std::string& name) const {
    // Ids take precedence over names; without a matching id, the first top-level template with
    // that name is used.
    auto it = template_ids_.find(name);
    if (it != template_ids_.end()) return it->second;
    for (auto& t : templates_)
        if (t->name() == name) return t.get();
    return nullptr;
}

GameObject* Scene::create_template(const std::string& id, const std::string& name) {
    GameObject* t = new_object(name, nullptr, true);
    // An id used twice ends up pointing at the newer template; the older one stays in templates_
    // and can still be found by name.
    if (!id.empty()) template_ids_[id] = t;
    return t;
}

// ---- creation ----

GameObject* Scene::new_object(const std::string& name, GameObject* parent, bool is_template) {
    detail::prefer_large_heap_pages();
    auto owned = CoreAccess::make_object();
    GameObject* o = owned.get();
    o->name_ = name;
    CoreAccess::scene(*o) = this;
    CoreAccess::is_template(*o) = is_template || (parent && parent->is_template());
    CoreAccess::parent(*o) = parent;
    CoreAccess::slot(*o) = detail::acquire_slot(o);
    if (parent)
        CoreAccess::children(*parent).push_back(std::move(owned));
    else
        (is_template ? templates_ : roots_).push_back(std::move(owned));
    o->touch_hierarchy();
    return o;
}

GameObject* Scene::create_object(const std::string& name, GameObject* parent) {
    GameObject* o = new_object(name, parent, false);
    // A parent that is a template makes the new object one as well, and templates take no part in
    // scene order or waking.
    if (!o->is_template()) {
        index_subtree(*o);
        refresh_activity(*o);
    }
    return o;
}

namespace {

// Points references into the copied tree at the copies.
void remap(Value& v, const std::map<const void*, const void*>& copies) {
    // Lists and records are searched recursively. A reference to something outside the copied tree
    // is not in the map, so the copy goes on sharing that target with the original.
    switch (v.kind) {
        case ValueKind::Object:
            if (auto it = copies.find(v.object.get()); it != copies.end())
                v.object = ObjectRef(static_cast<const GameObject*>(it->second));
            break;
        case ValueKind::Component:
            if (auto it = copies.find(v.component.get()); it != copies.end())
                v.component = ComponentRef(static_cast<const Component*>(it->second));
            break;
        case ValueKind::List:
            for (auto& x : v.items) remap(x, copies);
            break;
        case ValueKind::Record:
            for (auto& [n, x] : v.fields) remap(x, copies);
            break;
        case ValueKind::Calls:
            for (auto& call : v.calls) {
                if (auto it = copies.find(call.target.get()); it != copies.end())
                    call.target = ObjectRef(static_cast<const GameObject*>(it->second));
            }
            break;
        default:
            break;
    }
}

// Decides by type alone, which spares instantiate from reading and writing back fields that cannot
// refer to an object or component.
bool holds_references(const TypeDesc& t) {
    switch (t.kind) {
        case ValueKind::Object:
        case ValueKind::Component:
        case ValueKind::Calls:
            return true;
        case ValueKind::List:
            return t.element && holds_references(*t.element);
        case ValueKind::Record:
            for (auto& f : t.record->fields)
                if (holds_references(f.type)) return true;
            return false;
        default:
            return false;
    }
}

}  // namespace

GameObject* Scene::instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent) {
    // The copy is a live object, so it must not land inside a template; it becomes a root instead.
    if (parent && parent->is_template()) parent = nullptr;
    std::map<const void*, const void*> copies;
    std::vector<std::pair<const Component*, Component*>> copied_components;

    std::function<GameObject*(const GameObject&, GameObject*)> copy = [&](const GameObject& from,
                                                                          GameObject* under) {
        GameObject* o = new_object(from.name(), under, false);
        // Records old and new address for both objects and components, so that remap can translate
        // either kind of reference.
        copies[&from] = o;
        o->tag_ = from.tag_;
        o->active_self_ = from.active_self_;
        o->local_position_ = from.local_position_;
        o->local_rotation_ = from.local_rotation_;
        o->local_scale_ = from.local_scale_;
        for (auto& c : from.components_) {
            const ComponentInfo* info = CoreAccess::info(*c);
            if (!info) {
                log_line("instantiate: component without a registered type on \"" + from.path() +
                         "\" not copied");
                continue;
            }
            std::unique_ptr<Component> clone = info->clone(*c);
            Component* raw = clone.get();
            // The clone needs its type, owner and a slot of its own before handles can be made to
            // it, as remap does.
            CoreAccess::info(*raw) = info;
            CoreAccess::owner(*raw) = o;
            CoreAccess::slot(*raw) = detail::acquire_slot(raw);
            o->components_.push_back(std::move(clone));
            copies[c.get()] = raw;
            copied_components.emplace_back(c.get(), raw);
        }
        for (auto& ch : from.children_) copy(*ch, o);
        return o;
    };

    GameObject* root = copy(original, parent);
    // References are fixed in a second pass, once the whole tree is copied: a component on the
    // root may refer to a child that did not exist yet when the component was cloned.
    for (auto& [from, to] : copied_components) {
        for (const FieldDesc& f : CoreAccess::info(*to)->fields) {
            if (!holds_references(f.type)) continue;
            Value v = f.get(to);
            remap(v, copies);
            f.set(to, v);
        }
    }
    root->set_position(position);
    root->set_rotation(rotation);
    // Indexing and waking come last, so wake notices run with the references already pointing into
    // the copy and lookups already finding it.
    index_subtree(*root);
    refresh_activity(*root);
    return root;
}

GameObject* Scene::instantiate(const GameObject& original, GameObject* parent) {
    GameObject* o = instantiate(original, original.local_position(), original.local_rotation(), parent);
    // The call above applied the original's local pose as a scene pose. Under a parent the two
    // differ, so it is set again relative to the parent.
    if (parent) {
        o->set_local_position(original.local_position());
        o->set_local_rotation(original.local_rotation());
    }
    return o;
}

// ---- activity ----

void Scene::hold_activation(bool hold) {
    // While held, refresh_activity returns at once, so objects can be created without notices.
    // Releasing the hold wakes what has gathered.
    holding_activation_ = hold;
    if (hold) return;
    // Wake notices may add or remove roots, so the walk uses handles taken beforehand and skips
    // those that no longer resolve.
    std::vector<ObjectRef> roots;
    for (auto& r : roots_) roots.push_back(ObjectRef(r.get()));
    for (auto& r : roots)
        if (GameObject* o = r.get()) refresh_activity(*o);
}

void Scene::refresh_enabled(Component& c) {
    GameObject& o = c.object();
    bool want = c.enabled() && o.active_in_scene() && CoreAccess::woken(c);
    bool& noticed = CoreAccess::enable_noticed(c);
    if (want == noticed) return;
    // Recorded before the notice runs. If on_enable disables the component again, the nested call
    // sees the new state and sends the matching on_disable.
    noticed = want;
    if (want) {
        c.on_enable();
    } else {
        c.on_disable();
    }
}

void Scene::refresh_activity(GameObject& root) {
    if (holding_activation_ || root.is_template()) return;
    // Notices may change the hierarchy, so walk a snapshot of handles and re-read each object.
    std::vector<ObjectRef> subtree;
    std::function<void(GameObject&)> gather = [&](GameObject& o) {
        subtree.push_back(ObjectRef(&o));
        for (auto& c : o.children_) gather(*c);
    };
    gather(root);
    Core& core = static_cast<Core&>(engine_);

    for (auto& ref : subtree) {
        GameObject* o = ref.get();
        if (!o) continue;
        // The snapshot lists parents before their children, so the parent's active state has
        // already been updated here.
        bool want = o->active_self_ && (o->parent_ ? o->parent_->active_in_scene_ : true);
        // An object already marked active but not yet woken does not count as unchanged; it takes
        // the full path below.
        if (want == o->active_in_scene_ && (!want || o->woken_)) {
            if (want) {
                // Components added since: wake them.
                for (size_t i = 0; i < o->components_.size(); ++i) {
                    Component* c = o->components_[i].get();
                    if (!CoreAccess::woken(*c)) {
                        // Set before on_wake, so a nested refresh from inside the notice does not
                        // wake the component twice.
                        CoreAccess::woken(*c) = true;
                        c->on_wake();
                        core.queue_start(*c);
                        refresh_enabled(*c);
                    }
                }
            }
            continue;
        }
        o->active_in_scene_ = want;
        if (want) {
            o->woken_ = true;
            for (size_t i = 0; i < o->components_.size() && ref.get() && o->active_in_scene_; ++i) {
                ComponentRef cref(o->components_[i].get());
                Component* c = o->components_[i].get();
                if (!CoreAccess::woken(*c)) {
                    CoreAccess::woken(*c) = true;
                    c->on_wake();
                    if (!cref.get()) continue;
                    core.queue_start(*c);
                }
                if (ref.get() && cref.get()) refresh_enabled(*c);
            }
        } else {
            for (size_t i = 0; i < o->components_.size() && ref.get(); ++i) {
                Component* c = o->components_[i].get();
                // Deactivating an object ends its components' routines. Disabling a component
                // alone goes through refresh_enabled, which leaves them running.
                if (CoreAccess::routine_count(*c) > 0) core.stop_routines(*c);
                refresh_enabled(*c);
            }
        }
    }
}

// ---- removal ----

std::vector<std::unique_ptr<GameObject>>& Scene::container_of(GameObject& o) {
    if (o.parent_) return o.parent_->children_;
    return o.is_template() ? templates_ : roots_;
}

void Scene::remove(GameObject* object) {
    // The flag keeps an object from being queued twice in the same frame.
    if (!object || object->removal_pending_) return;
    object->removal_pending_ = true;
    end_of_frame_removals_.push_back(ObjectRef(object));
}

void Scene::remove_after(GameObject* object, float seconds) {
    if (!object) return;
    // A zero or negative delay means the end of the current frame, not immediate destruction.
    if (seconds <= 0) return remove(object);
    delayed_removals_.emplace_back(engine_.time().time() + seconds, ObjectRef(object));
}

void Scene::remove(Component* component) {
    // Queuing a component twice does no harm: destroying it releases its slot, which raises the
    // generation, so the second handle no longer resolves.
    if (component) component_removals_.push_back(ComponentRef(component));
}

void Scene::remove_now(GameObject* object) {
    if (object) destroy(object);
}

void Scene::remove_now(Component* component) {
    if (component) destroy_component(component);
}

void Scene::destroy_component(Component* c) {
    GameObject& o = c->object();
    ComponentRef ref(c);
    if (CoreAccess::enable_noticed(*c)) {
        CoreAccess::enable_noticed(*c) = false;
        c->on_disable();
    }
    // The notice may itself have removed the component, so the handle is checked before c is
    // touched again.
    if (!ref.get()) return;
    if (CoreAccess::woken(*c)) c->on_remove();
    if (!ref.get()) return;
    Core& core = static_cast<Core&>(engine_);
    core.stop_routines(*c);
    // Both answers are taken before the slot is released, because the release moves the epoch and
    // would make current indexes look stale.
    const bool keep_indexes = !o.is_template() && indexes_current();
    const bool keep_listeners = !o.is_template() && !dirty_ && core.listeners_current(*this);
    const uint32_t at = CoreAccess::order(o);
    // The range covers this one object, and passing c limits the removal to its own entry.
    if (keep_indexes) drop_from_indexes(at, at + 1, c);
    if (keep_listeners) core.drop_listeners(at, at + 1, c);
    detail::release_slot(CoreAccess::slot(*c));
    if (keep_indexes) indexes_now_current();
    if (keep_listeners) core.listeners_now_current();
    auto& list = o.components_;
    auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
}

void Scene::destroy(GameObject* object) {
    ObjectRef root_ref(object);
    // Notices first, for the whole subtree, while every object still exists.
    std::vector<ObjectRef> subtree;
    std::function<void(GameObject&)> gather = [&](GameObject& o) {
        subtree.push_back(ObjectRef(&o));
        for (auto& c : o.children_) gather(*c);
    };
    gather(*object);
    Core& core = static_cast<Core&>(engine_);
    for (auto& ref : subtree) {
        GameObject* o = ref.get();
        if (!o) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (CoreAccess::enable_noticed(*c)) {
                CoreAccess::enable_noticed(*c) = false;
                c->on_disable();
            }
            if (CoreAccess::woken(*c)) {
                // Cleared first, so that refresh_enabled, should a notice lead to it, does not
                // enable a component that is on its way out.
                CoreAccess::woken(*c) = false;
                c->on_remove();
            }
            if (CoreAccess::routine_count(*c) > 0) core.stop_routines(*c);
        }
    }
    object = root_ref.get();
    if (!object) return;  // a removal notice already removed it
    // While the indexes are current, what is left of the subtree after the notices is one run of scene
    // order from the object on.
    const bool keep_indexes = !object->is_template() && indexes_current();
    const bool keep_listeners = !object->is_template() && !dirty_ && core.listeners_current(*this);
    if (keep_indexes || keep_listeners) {
        // Gathered again because notices may have changed the subtree. If the object has order 4
        // and 3 objects are left, the run is 4 up to but not including 7. These numbers hold only
        // until unindex_subtree renumbers.
        std::vector<GameObject*> left;
        gather_subtree(*object, left);
        const uint32_t first = CoreAccess::order(*object), end = first + static_cast<uint32_t>(left.size());
        if (keep_indexes) drop_from_indexes(first, end, nullptr);
        if (keep_listeners) core.drop_listeners(first, end, nullptr);
    }
    unindex_subtree(*object);
    // Slots are released while the objects still exist, so handles already fail to resolve when
    // the destructors run.
    for (auto& ref : subtree) {
        GameObject* o = ref.get();
        if (!o) continue;
        for (auto& c : o->components_) detail::release_slot(CoreAccess::slot(*c));
        detail::release_slot(o->slot_);
    }
    // The slot releases and the new order are both behind us here, so the stamps taken now stay
    // valid until the next change.
    if (keep_indexes) indexes_now_current();
    if (keep_listeners) core.listeners_now_current();
    if (object->parent_) object->parent_->touch_hierarchy();
    auto& list = container_of(*object);
    auto it = std::find_if(list.begin(), list.end(), [object](auto& p) { return p.get() == object; });
    // Erasing the owning pointer frees the object and, through its children, the rest of the
    // subtree.
    if (it != list.end()) list.erase(it);
}

void Scene::run_removals(double game_time) {
    detail::prefer_large_heap_pages();  // what the frame's new registrations grew the heap by
    // Goes by index and rereads the size, since a notice may append to the queue and move its
    // storage.
    for (size_t i = 0; i < component_removals_.size(); ++i)
        if (Component* c = component_removals_[i].get()) destroy_component(c);
    component_removals_.clear();

    // Due entries only move to the end-of-frame queue here and no notices run, so the list cannot
    // change during the loop. They are destroyed further down in this same pass. The small
    // tolerance absorbs rounding in the summed time.
    for (auto& entry : delayed_removals_)
        if (entry.first <= game_time + 1e-9) remove(entry.second.get());
    // The same due test as above, so what was just queued is dropped, along with entries whose
    // object is already gone.
    std::erase_if(delayed_removals_,
                  [game_time](auto& entry) { return entry.first <= game_time + 1e-9 || !entry.second; });

    // Removal notices may queue more removals; those run in this pass too.
    for (size_t i = 0; i < end_of_frame_removals_.size(); ++i)
        if (GameObject* o = end_of_frame_removals_[i].get()) destroy(o);
    // Component removals queued while these objects were destroyed are not lost: their queue was
    // emptied earlier and keeps them for the next pass.
    end_of_frame_removals_.clear();
}

// Works from the last root backwards: its subtree is the tail of scene order, so nothing behind it
// needs renumbering. Objects that a removal notice adds are caught as well, since each loop runs
// until its container is empty.
void Scene::clear() {
    while (!roots_.empty()) destroy(roots_.back().get());
    while (!templates_.empty()) destroy(templates_.back().get());
    template_ids_.clear();
    // The queues are emptied after the destruction, because the notices sent during it may have
    // added to them.
    end_of_frame_removals_.clear();
    component_removals_.clear();
    delayed_removals_.clear();
    dirty_ = true;
}

}  // namespace hl
