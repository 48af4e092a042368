// Non-owning handles to scene objects and components.
//
// A handle names a slot and the generation of its occupant. When the scene removes the object or
// component, the slot's generation moves on and every handle to it reads as unset; using such a handle
// is never undefined behaviour.
#pragma once

#include <cstdint>

namespace hl {

class GameObject;
class Component;

namespace detail {
// The engine's slot table. Slot 0 is never used, so a zero handle is unset. Handles are read far more
// often than slots are taken, so reading one is inline: the table's entries and count are published
// here whenever it grows.
struct Slot {
    void* occupant = nullptr;
    uint32_t generation = 1;
};
struct SlotTable {
    const Slot* entries = nullptr;
    uint32_t count = 0;
};
extern SlotTable slot_table;
inline void* resolve_slot(uint32_t index, uint32_t generation) {
    if (index == 0 || index >= slot_table.count) return nullptr;
    const Slot& s = slot_table.entries[index];
    return s.generation == generation ? s.occupant : nullptr;
}
}  // namespace detail

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(const GameObject* object);  // NOLINT: a pointer converts to its handle; null gives unset

    GameObject* get() const { return static_cast<GameObject*>(detail::resolve_slot(index_, generation_)); }
    GameObject* operator->() const { return get(); }
    GameObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return get() == o.get(); }
    void reset() { index_ = generation_ = 0; }

private:
    uint32_t index_ = 0;       // slot in the engine's table
    uint32_t generation_ = 0;  // occupant's generation when the handle was made
};

// Untyped handle to a component.
class ComponentRef {
public:
    ComponentRef() = default;
    ComponentRef(const Component* component);  // NOLINT

    Component* get() const { return static_cast<Component*>(detail::resolve_slot(index_, generation_)); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ComponentRef& o) const { return get() == o.get(); }
    void reset() { index_ = generation_ = 0; }

private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// Typed handle to a component of type T (or a type derived from it).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const T* component) : ref_(component) {}  // NOLINT

    T* get() const { return static_cast<T*>(const_cast<Component*>(ref_.get())); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    void reset() { ref_.reset(); }
    const ComponentRef& untyped() const { return ref_; }

private:
    ComponentRef ref_;
};

}  // namespace hl
