/*
 * Looks up component types and fields for scenario lines, adding two things to the registry's own:
 * a Transform type built here, and an enabled field for registered types. Field accessors take an
 * untyped owner, so a field must be used with the pointer that member_owner returns for the same
 * type.
 */
#include "engine/scenario/scenario_members.h"

#include "engine_api/component.h"
#include "engine_api/object.h"

namespace hl {

namespace {

// Valid only for Transform's fields, whose owner is the object itself rather than a component.
GameObject& object_of(void* owner) {
    return *static_cast<GameObject*>(owner);
}
const GameObject& object_of(const void* owner) {
    return *static_cast<const GameObject*>(owner);
}

// A null set leaves the field's setter empty, and that is how callers recognise a read-only field
// such as forward.
FieldDesc transform_field(const char* name, ValueKind kind, Value (*get)(const GameObject&),
                          void (*set)(GameObject&, const Value&)) {
    FieldDesc f;
    f.name = name;
    f.type = TypeDesc(kind);
    f.get = [get](const void* owner) { return get(object_of(owner)); };
    if (set) f.set = [set](void* owner, const Value& v) { set(object_of(owner), v); };
    return f;
}

// Built once on first use. There is a single instance, so is_transform can compare addresses and
// descriptor pointers stay valid after parsing.
const ComponentInfo& transform_info() {
    static const ComponentInfo info = [] {
        ComponentInfo t;
        t.name = kTransformName;
        t.fields.push_back(transform_field(
            "position", ValueKind::Vec3, [](const GameObject& o) { return Value::of_vec(o.position()); },
            [](GameObject& o, const Value& v) { o.set_position(v.vec); }));
        t.fields.push_back(transform_field(
            "local_position", ValueKind::Vec3,
            [](const GameObject& o) { return Value::of_vec(o.local_position()); },
            [](GameObject& o, const Value& v) { o.set_local_position(v.vec); }));
        t.fields.push_back(transform_field(
            "rotation", ValueKind::Quat, [](const GameObject& o) { return Value::of_quat(o.rotation()); },
            [](GameObject& o, const Value& v) { o.set_rotation(v.quat); }));
        t.fields.push_back(transform_field(
            "forward", ValueKind::Vec3, [](const GameObject& o) { return Value::of_vec(o.forward()); },
            nullptr));
        return t;
    }();
    return info;
}

// One descriptor serves all registered types, as it reads and writes through the Component base.
const FieldDesc& enabled_field() {
    static const FieldDesc f = [] {
        FieldDesc d;
        d.name = "enabled";
        d.type = TypeDesc(ValueKind::Bool);
        d.get = [](const void* owner) {
            return Value::of_bool(static_cast<const Component*>(owner)->enabled());
        };
        d.set = [](void* owner, const Value& v) { static_cast<Component*>(owner)->set_enabled(v.boolean); };
        return d;
    }();
    return f;
}

}  // namespace

// The reserved name is tested first, so it wins over a registered type of the same name.
const ComponentInfo* scenario_component(const std::string& name) {
    if (name == kTransformName) return &transform_info();
    return Registry::instance().find(name);
}

bool is_transform(const ComponentInfo& info) {
    return &info == &transform_info();
}

const FieldDesc* scenario_field(const ComponentInfo& info, const std::string& name) {
    // A type's own field called enabled takes precedence over the shared flag.
    if (const FieldDesc* f = info.field(name)) return f;
    if (name == "enabled" && !is_transform(info)) return &enabled_field();
    return nullptr;
}

void* member_owner(GameObject& object, const ComponentInfo& info) {
    if (is_transform(info)) return &object;
    // The cast to Component comes before the conversion to void*, because enabled_field casts the
    // pointer straight back to Component.
    return static_cast<Component*>(object.get_component(info.name));
}

}  // namespace hl
