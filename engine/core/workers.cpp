#include "engine/core/workers.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__linux__)
#include <sched.h>
#endif

namespace hl {

namespace {
thread_local bool parallel_phase = false;

void pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Looks at `ready` until it holds or `microseconds` have passed; whether it held.
template <class F>
bool spin_until(F&& ready, int microseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready()) return true;
            pause();
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}
}  // namespace

bool Workers::in_parallel_phase() {
    return parallel_phase;
}

size_t Workers::default_count() {
    size_t cpus = 0;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<size_t>(CPU_COUNT(&set));
#endif
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cpus, 1, kMost);
}

Workers::Workers(size_t count) {
    set_count(count);
}

Workers::~Workers() {
    stop_threads();
}

void Workers::set_count(size_t count) {
    count = std::clamp<size_t>(count, 1, kMost);
    if (count == count_) return;
    stop_threads();
    count_ = count;
}

void Workers::stop_threads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    stopping_ = false;
}

void Workers::run(size_t n, const std::function<void(size_t, size_t)>& body, size_t smallest) {
    const size_t runs = std::min(count_, smallest > 0 ? n / smallest : n);
    if (runs <= 1) {
        if (n > 0) body(0, n);
        return;
    }
    while (threads_.size() + 1 < count_)
        threads_.emplace_back([this, i = threads_.size() + 1, seen = job_.load()] { work(i, seen); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_ = runs;
        n_ = n;
        left_.store(runs - 1, std::memory_order_relaxed);
        body_ = &body;
        job_.fetch_add(1, std::memory_order_release);
    }
    start_.notify_all();  // no call into the kernel while every worker is still looking
    parallel_phase = true;
    body(0, n / runs);
    parallel_phase = false;
    auto ended = [this] { return left_.load(std::memory_order_acquire) == 0; };
    if (!spin_until(ended, kSpinMicroseconds)) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, ended);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = nullptr;
}

void Workers::heads_up() {
    if (threads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++heads_up_;
    }
    start_.notify_all();
}

// `seen`: the phases handed out before this worker started, none of them its own.
void Workers::work(size_t index, uint64_t seen) {
    parallel_phase = true;  // a worker runs nothing but phases
    uint64_t heads_up_seen = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        heads_up_seen = heads_up_;
    }
    for (;;) {
        size_t begin = 0, end = 0;
        const std::function<void(size_t, size_t)>* body = nullptr;
        spin_until([&] { return job_.load(std::memory_order_relaxed) != seen; }, kSpinMicroseconds);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] {
                return stopping_ || job_.load(std::memory_order_relaxed) != seen ||
                       heads_up_ != heads_up_seen;
            });
            if (stopping_) return;
            heads_up_seen = heads_up_;
            if (job_.load(std::memory_order_relaxed) == seen) continue;  // woken ahead: look for the phase
            seen = job_.load(std::memory_order_relaxed);
            if (index >= runs_) continue;  // this phase has fewer runs than workers
            begin = n_ * index / runs_;
            end = n_ * (index + 1) / runs_;
            body = body_;
        }
        (*body)(begin, end);
        if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // The last run: the calling thread may be asleep by now (the lock keeps the wake from
            // slipping in between its look at left_ and its sleep).
            { std::lock_guard<std::mutex> lock(mutex_); }
            done_.notify_one();
        }
    }
}

}  // namespace hl
