// Workers: a few threads that take one frame phase's items side by side. A phase hands them only work
// whose items are independent: each item reads what nobody writes during the phase and writes only
// what is its own, so the result is the same whatever the number of workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hl {

class Workers {
public:
    static constexpr size_t kMost = 4;
    // The CPUs this process may run on, at most kMost; at least 1.
    static size_t default_count();

    explicit Workers(size_t count = default_count());
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // 1: every phase runs on the calling thread alone. Clamped to 1..kMost.
    void set_count(size_t count);
    size_t count() const { return count_; }
    // True on a thread taking part in a phase that runs on more than one thread, while it does: what
    // such a phase reads it may not fill in as it goes (caches of the objects it reads stay as they are).
    static bool in_parallel_phase();

    // Calls body(begin, end) on contiguous runs that together cover 0..n, one run a worker, the
    // calling thread taking the first; returns when every run has ended. Fewer than `smallest` items
    // a worker run on the calling thread alone, where waking the others would cost more than they save.
    void run(size_t n, const std::function<void(size_t, size_t)>& body, size_t smallest = 32);

    // A phase is coming soon (within some tens of microseconds): the workers asleep wake now and look
    // for it, so that their wake passes while the calling thread readies the phase. Nothing once the
    // workers have not been started yet or there is one thread.
    void heads_up();

private:
    void stop_threads();
    void work(size_t index, uint64_t seen);

    // Waking a sleeping thread can take some tens of microseconds (on a virtual machine), as long as
    // many a phase's whole run: a worker that has just ended a run, and the calling thread waiting for
    // the others, first look again and again for this long (the gaps between the phases of one step
    // are shorter), and only then sleep.
    static constexpr int kSpinMicroseconds = 150;

    size_t count_ = 1;
    std::vector<std::thread> threads_;  // count_ - 1 of them once a phase needed them
    std::mutex mutex_;
    std::condition_variable start_, done_;
    // Counts the phases handed out; changed under mutex_ together with the phase below, read bare by
    // the looking workers.
    std::atomic<uint64_t> job_{0};
    uint64_t heads_up_ = 0;  // counts the calls of heads_up (under mutex_)
    bool stopping_ = false;
    size_t runs_ = 0;  // the runs of the current phase
    size_t n_ = 0;
    std::atomic<size_t> left_{0};  // runs still going
    const std::function<void(size_t, size_t)>* body_ = nullptr;
};

}  // namespace hl
