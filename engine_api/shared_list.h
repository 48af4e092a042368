// SharedList: a list whose copies share one set of items until one of them is changed (copy on write).
// Reading through a const list never copies. Any non-const access first gives the list its own items
// (when they are shared) and counts as a change, since the caller may write through what it gets.
//
// version() names the items' content: a copy has its original's version, and a new list, a list just
// written to and a list just given other items each get a version no list had before. Whoever keeps
// something worked out from the items (found targets, say) keeps it while the version stays the same.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace hl {

namespace detail {
inline std::atomic<uint64_t> shared_list_versions{0};
inline uint64_t next_shared_list_version() {
    return shared_list_versions.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace detail

template <class T>
class SharedList {
public:
    SharedList() : version_(detail::next_shared_list_version()) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    SharedList(std::vector<T> items)  // NOLINT: a vector converts to its list
        : items_(std::make_shared<std::vector<T>>(std::move(items))),
          version_(detail::next_shared_list_version()) {}
    SharedList(const SharedList&) = default;
    SharedList& operator=(const SharedList&) = default;
    SharedList(SharedList&& other) noexcept : items_(std::move(other.items_)), version_(other.version_) {
        other.version_ = detail::next_shared_list_version();
    }
    SharedList& operator=(SharedList&& other) noexcept {
        if (this == &other) return *this;
        items_ = std::move(other.items_);
        version_ = other.version_;
        other.version_ = detail::next_shared_list_version();
        return *this;
    }

    uint64_t version() const { return version_; }
    // Whether `other` reads the very same items (a copy not changed since).
    bool shares_items_with(const SharedList& other) const { return items_ && items_ == other.items_; }

    size_t size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const std::vector<T>& items() const { return items_ ? *items_ : empty_items(); }
    const T& operator[](size_t i) const { return items()[i]; }
    const T& front() const { return items().front(); }
    const T& back() const { return items().back(); }
    typename std::vector<T>::const_iterator begin() const { return items().begin(); }
    typename std::vector<T>::const_iterator end() const { return items().end(); }

    // The list's own items, to change; a change of the version.
    std::vector<T>& edit() {
        if (!items_)
            items_ = std::make_shared<std::vector<T>>();
        else if (items_.use_count() > 1)
            items_ = std::make_shared<std::vector<T>>(*items_);
        version_ = detail::next_shared_list_version();
        return *items_;
    }
    T& operator[](size_t i) { return edit()[i]; }
    T& front() { return edit().front(); }
    T& back() { return edit().back(); }
    typename std::vector<T>::iterator begin() { return edit().begin(); }
    typename std::vector<T>::iterator end() { return edit().end(); }
    void push_back(T item) { edit().push_back(std::move(item)); }
    template <class... A>
    T& emplace_back(A&&... args) {
        return edit().emplace_back(std::forward<A>(args)...);
    }
    void clear() { edit().clear(); }

private:
    static const std::vector<T>& empty_items() {
        static const std::vector<T> none;
        return none;
    }
    std::shared_ptr<std::vector<T>> items_;
    uint64_t version_;
};

}  // namespace hl
