// StatePool: stable homes for states made and walked by a subsystem.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace hl {

// Stable homes for per-item states that a subsystem walks every frame (physics bodies and volumes and
// Bullet's objects behind them, navigation agents), side by side in chunks in the order they were made:
// the walks then read memory in order instead of one heap block apiece. A state keeps its address for as long
// as it lives; a freed home is the next one given out.
template <class T>
class StatePool {
public:
    struct Deleter {
        StatePool* pool = nullptr;
        void operator()(T* p) const { pool->destroy(p); }
    };
    using Ptr = std::unique_ptr<T, Deleter>;

    StatePool() = default;
    StatePool(const StatePool&) = delete;
    StatePool& operator=(const StatePool&) = delete;

    template <class... Args>
    Ptr make(Args&&... args) {
        if (!free_) grow();
        Home* h = free_;
        free_ = h->next;
        return Ptr(new (h->bytes) T(std::forward<Args>(args)...), Deleter{this});
    }

private:
    static constexpr size_t kChunk = 64;
    union Home {
        Home* next;
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    void destroy(T* p) {
        p->~T();
        Home* h = reinterpret_cast<Home*>(p);
        h->next = free_;
        free_ = h;
    }
    void grow() {
        chunks_.push_back(std::make_unique<Home[]>(kChunk));
        Home* chunk = chunks_.back().get();
        for (size_t i = kChunk; i-- > 0;) {
            chunk[i].next = free_;
            free_ = &chunk[i];
        }
    }
    std::vector<std::unique_ptr<Home[]>> chunks_;
    Home* free_ = nullptr;
};

}  // namespace hl
