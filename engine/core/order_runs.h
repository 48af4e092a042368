// Lists of components kept in scene order (the indexes by type, the per-frame listeners) give up the
// components of a removal in place: those of the objects at scene order first..end-1 stand side by side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/access.h"

namespace hl {

// Erases from `list` (entries with a `component`, in scene order of their objects) the entries of the
// objects at scene order first..end-1, or only those of `only` among them.
template <class Entry>
void drop_order_run(std::vector<Entry>& list, uint32_t first, uint32_t end, const Component* only) {
    auto order_of = [](const Entry& e) { return CoreAccess::order(e.component->object()); };
    auto lo =
        std::partition_point(list.begin(), list.end(), [&](const Entry& e) { return order_of(e) < first; });
    auto hi = std::partition_point(lo, list.end(), [&](const Entry& e) { return order_of(e) < end; });
    if (only) lo = std::remove_if(lo, hi, [only](const Entry& e) { return e.component == only; });
    list.erase(lo, hi);
}

}  // namespace hl
