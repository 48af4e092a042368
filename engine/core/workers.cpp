#include "engine/core/workers.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace hl {

namespace {
thread_local bool parallel_phase = false;
}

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
        threads_.emplace_back([this, i = threads_.size() + 1, seen = job_] { work(i, seen); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_ = runs;
        n_ = n;
        left_ = runs - 1;
        body_ = &body;
        ++job_;
    }
    start_.notify_all();
    parallel_phase = true;
    body(0, n / runs);
    parallel_phase = false;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return left_ == 0; });
    body_ = nullptr;
}

// `seen`: the phases handed out before this worker started, none of them its own.
void Workers::work(size_t index, uint64_t seen) {
    parallel_phase = true;  // a worker runs nothing but phases
    for (;;) {
        size_t begin = 0, end = 0;
        const std::function<void(size_t, size_t)>* body = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || job_ != seen; });
            if (stopping_) return;
            seen = job_;
            if (index >= runs_) continue;  // this phase has fewer runs than workers
            begin = n_ * index / runs_;
            end = n_ * (index + 1) / runs_;
            body = body_;
        }
        (*body)(begin, end);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --left_;
        }
        done_.notify_one();
    }
}

}  // namespace hl
