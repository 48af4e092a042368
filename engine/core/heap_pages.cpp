#include "engine/core/heap_pages.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define HL_LARGE_HEAP_PAGES 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hl::detail {

#if defined(HL_LARGE_HEAP_PAGES)

namespace {
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
constexpr int kGrowth = 64 << 20;            // the heap grows by at least this much at a time
constexpr size_t kLargestInHeap = 32 << 20;  // the most the C library keeps out of mappings of their own

bool set_up = false;
uintptr_t offered_end = 0;  // the heap is offered up to here
}  // namespace

void prefer_large_heap_pages() {
    if (!set_up) {
        set_up = true;
        // Grow (and give back) in large steps, and keep blocks below the largest step in the heap
        // rather than in mappings of their own, which would stay on small pages.
        mallopt(M_TOP_PAD, kGrowth);
        mallopt(M_TRIM_THRESHOLD, 2 * kGrowth);
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestInHeap));
        // The stretch so far is written already. A block larger than what is left at the heap's top
        // makes it grow now by a whole step, still unwritten, which is offered right away; given back,
        // the block joins the top again and the next allocations take it.
        offered_end = reinterpret_cast<uintptr_t>(sbrk(0));
        void* volatile block = malloc(kLargestInHeap / 4);  // volatile: kept, not folded away
        free(block);
    }
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (end <= offered_end) {
        offered_end = end;  // given back meanwhile
        return;
    }
    // Whole large pages only; madvise needs a page-aligned start.
    const uintptr_t from = (offered_end + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = end & ~(kLargePage - 1);
    if (to <= from) return;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    offered_end = to;
}

#else

void prefer_large_heap_pages() {}

#endif

}  // namespace hl::detail
