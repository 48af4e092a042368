// The slot table behind object and component handles.
#include <vector>

#include "engine/core/access.h"
#include "engine_api/handle.h"

namespace hl {
namespace {

using detail::Slot;

std::vector<Slot>& slots() {
    static std::vector<Slot> table(1);  // slot 0 stays empty: a zero handle is unset
    return table;
}
std::vector<uint32_t>& free_slots() {
    static std::vector<uint32_t> list;
    return list;
}
uint64_t epoch = 0;

}  // namespace

namespace detail {

SlotTable slot_table;

uint32_t acquire_slot(void* occupant) {
    auto& table = slots();
    auto& free = free_slots();
    uint32_t index;
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        index = static_cast<uint32_t>(table.size());
        table.emplace_back();
        slot_table = {table.data(), static_cast<uint32_t>(table.size())};
    }
    table[index].occupant = occupant;
    ++epoch;
    return index;
}

void release_slot(uint32_t index) {
    auto& table = slots();
    // The occupant test makes a second release do nothing, which keeps an index from entering the
    // free list twice.
    if (index == 0 || index >= table.size() || !table[index].occupant) return;
    table[index].occupant = nullptr;
    ++table[index].generation;
    free_slots().push_back(index);
    ++epoch;
}

uint64_t slot_epoch() {
    return epoch;
}

uint32_t slot_generation(uint32_t index) {
    return index < slots().size() ? slots()[index].generation : 0;
}

}  // namespace detail

// An object or component in the scene holds a slot of the table: its generation is read straight from it.
ObjectRef::ObjectRef(const GameObject* object) {
    if (!object) return;
    index_ = CoreAccess::slot(*object);
    generation_ =
        index_ && index_ < detail::slot_table.count ? detail::slot_table.entries[index_].generation : 0;
}

ComponentRef::ComponentRef(const Component* component) {
    if (!component) return;
    index_ = CoreAccess::slot(*component);
    generation_ =
        index_ && index_ < detail::slot_table.count ? detail::slot_table.entries[index_].generation : 0;
}

}  // namespace hl
