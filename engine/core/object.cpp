/*
 * Implements objects in a scene tree: names, tags, parenting, activity, transforms and owned
 * components. An object's transform is kept relative to its parent; world values come from walking
 * up the parent chain, and world position and rotation are cached against transform_version. Edits
 * draw fresh stamps from two counters shared by all objects, so a reader can spot a change by
 * comparing numbers. Changes that the scene must know of are then passed on through CoreAccess,
 * after the object's own fields hold their new values.
 */
#include "engine_api/object.h"

#include <algorithm>

#include "engine/core/access.h"
#include "engine/core/workers.h"
#include "engine_api/component.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"

namespace hl {

// Defined here, where component.h is included, because destroying the unique_ptrs in components_
// needs the complete Component type.
GameObject::~GameObject() = default;

void GameObject::set_name(const std::string& name) {
    if (name == name_) return;
    std::string before = std::move(name_);
    name_ = name;
    touch_hierarchy();
    // The scene gets the old name separately, since name_ already holds the new one by now.
    if (scene_) CoreAccess::renamed(*scene_, *this, before);
}

void GameObject::set_tag(const std::string& tag) {
    if (tag == tag_) return;
    std::string before = std::move(tag_);
    tag_ = tag;
    if (scene_) CoreAccess::retagged(*scene_, *this, before);
}

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    if (scene_ && !is_template_) CoreAccess::refresh_activity(*scene_, *this);
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const GameObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

GameObject* GameObject::find_child(const std::string& name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

// Counts from 0 among siblings. For a root, the scene's ordered list also holds nested objects, so
// only parentless ones are counted: in the order A, A's child, B, object B gets 1. A root must
// belong to a scene for this.
size_t GameObject::sibling_index() const {
    if (!parent_) {
        const auto& roots = scene_->ordered();
        size_t i = 0;
        for (GameObject* o : roots) {
            if (o == this) return i;
            if (!o->parent_) ++i;
        }
        return 0;
    }
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return i;
    return 0;
}

bool GameObject::is_descendant_of(const GameObject& other) const {
    for (const GameObject* o = parent_; o; o = o->parent_)
        if (o == &other) return true;
    return false;
}

void GameObject::set_parent(GameObject* parent, bool keep_world) {
    if (parent == parent_ || parent == this) return;
    // Refuses a parent below this object, which would close a loop in the tree, and any mix of
    // template and non-template objects.
    if (parent && (parent->is_descendant_of(*this) || parent->is_template_ != is_template_)) return;
    if (!scene_) return;
    // Read before the move, because both values depend on the old parent chain.
    Vec3 world_position = position();
    Quat world_rotation = rotation();

    auto& from = CoreAccess::scene_container(*scene_, *this);
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    // Ownership is taken out of the old list before the erase; erasing the full unique_ptr would
    // destroy this object.
    std::unique_ptr<GameObject> self = std::move(*it);
    from.erase(it);
    // The old ancestors must be stamped while parent_ still leads to them; the later
    // touch_hierarchy covers the new chain.
    if (parent_) parent_->touch_hierarchy();
    parent_ = parent;
    auto& to = parent ? parent->children_ : CoreAccess::scene_roots(*scene_, is_template_);
    to.push_back(std::move(self));
    touch_hierarchy();

    // The setters turn the saved world values into local ones under the new parent. Local scale is
    // left as it is, so the world size may change even with keep_world.
    if (keep_world) {
        set_position(world_position);
        set_rotation(world_rotation);
    }
    // Needed without keep_world too: the local values stay the same, but the world values cached
    // under the old parent are stale.
    touch_transform();
    CoreAccess::mark_dirty(*scene_);
    if (!is_template_) CoreAccess::refresh_activity(*scene_, *this);
}

namespace {
uint64_t transform_changes = 0;
uint64_t hierarchy_changes = 0;
}  // namespace

// Gives this object and all its ancestors one new version, so a change deep in a tree shows at its
// root.
void GameObject::touch_hierarchy() {
    const uint64_t version = ++hierarchy_changes;
    for (GameObject* o = this; o; o = o->parent_) o->hierarchy_version_ = version;
}

// Moves on with each touch_transform on any object. ProximityIndex compares it to skip checking
// its entries when nothing has moved.
uint64_t detail::transform_epoch() {
    return transform_changes;
}

// The descendants' world transforms change too: transform_version reads the stamps up the chain, so a
// move costs the same whatever hangs below the object.
void GameObject::touch_transform() {
    transform_stamp_ = ++transform_changes;
}

// Applies scale, then rotation, then translation, one level at a time up to the root. With scale
// 2, no rotation and position (1, 0, 0), local (1, 0, 0) becomes (3, 0, 0) in the parent.
Vec3 GameObject::transform_point(Vec3 local) const {
    Vec3 in_parent = local_position_ + local_rotation_ * scale(local_scale_, local);
    return parent_ ? parent_->transform_point(in_parent) : in_parent;
}

// An axis scaled to nothing cannot be undone; its coordinate becomes 0 instead of infinity or NaN.
static float safe_divide(float a, float b) {
    return std::fabs(b) < 1e-12f ? 0.0f : a / b;
}

// Undoes transform_point in reverse: the ancestors first, then this object's translation, rotation
// and scale.
Vec3 GameObject::inverse_transform_point(Vec3 world) const {
    Vec3 in_parent = parent_ ? parent_->inverse_transform_point(world) : world;
    Vec3 unrotated = local_rotation_.inverse() * (in_parent - local_position_);
    return {safe_divide(unrotated.x, local_scale_.x), safe_divide(unrotated.y, local_scale_.y),
            safe_divide(unrotated.z, local_scale_.z)};
}

Vec3 GameObject::transform_direction(Vec3 local) const {
    return rotation() * local;
}
Vec3 GameObject::inverse_transform_direction(Vec3 world) const {
    return rotation().inverse() * world;
}

// A world position or rotation is read many times between moves (by physics, navigation, animation and
// game code): it is worked out once for each transform version, the same way every time.
Vec3 GameObject::position() const {
    if (!parent_) return local_position_;
    const uint64_t version = transform_version();
    if (version == position_version_) return world_position_;
    const Vec3 p = parent_->transform_point(local_position_);
    // During a parallel phase the result is returned but not stored, so workers reading the same
    // object do not write its cache at the same time.
    if (!Workers::in_parallel_phase()) world_position_ = p, position_version_ = version;
    return p;
}

Quat GameObject::rotation() const {
    if (!parent_) return local_rotation_;
    const uint64_t version = transform_version();
    if (version == rotation_version_) return world_rotation_;
    // Normalized at each level, so rounding errors do not build up down a deep chain.
    const Quat q = (parent_->rotation() * local_rotation_).normalized();
    if (!Workers::in_parallel_phase()) world_rotation_ = q, rotation_version_ = version;
    return q;
}

Vec3 GameObject::lossy_scale() const {
    return parent_ ? scale(parent_->lossy_scale(), local_scale_) : local_scale_;
}

void GameObject::set_position(Vec3 p) {
    local_position_ = parent_ ? parent_->inverse_transform_point(p) : p;
    touch_transform();
}

void GameObject::set_rotation(Quat q) {
    local_rotation_ = (parent_ ? parent_->rotation().inverse() * q : q).normalized();
    touch_transform();
}

void GameObject::set_position_and_rotation(Vec3 p, Quat q) {
    set_position(p);
    set_rotation(q);
}

void GameObject::look_at(Vec3 target, Vec3 up) {
    Vec3 dir = target - position();
    // A target within about a millionth of a unit gives no usable direction, so the rotation is
    // kept.
    if (dir.length_squared() < 1e-12f) return;
    set_rotation(Quat::look_rotation(dir, up));
}

Component* GameObject::get_component(const std::string& type_name) const {
    for (auto& c : components_)
        if (c->type_name() == type_name) return c.get();
    return nullptr;
}

Component* GameObject::add_component(const std::string& type_name) {
    const ComponentInfo* info = Registry::instance().find(type_name);
    return info ? attach(info->create()) : nullptr;
}

// Takes ownership and returns a plain pointer that stays valid while the object holds the
// component. Owner, info and slot are filled in before refresh_activity, which comes last so that
// the scene sees a complete component already in the list.
Component* GameObject::attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    CoreAccess::owner(*raw) = this;
    if (!CoreAccess::info(*raw)) CoreAccess::info(*raw) = Registry::instance().find_by_type(typeid(*raw));
    CoreAccess::slot(*raw) = detail::acquire_slot(raw);
    components_.push_back(std::move(component));
    if (scene_ && !is_template_) CoreAccess::refresh_activity(*scene_, *this);
    return raw;
}

}  // namespace hl
