// Large pages for the heap: a crowd's objects, components and simulation states are walked by every
// phase of every frame, thousands of small blocks spread over tens of megabytes; on 4 KiB pages most
// of those reads also miss the address cache. The heap is asked to grow in large steps and each new
// stretch of it is offered to the kernel for 2 MiB pages before it is first written.
#pragma once

namespace hl::detail {

// Cheap when the heap has not grown since the last call; call it where objects are made.
void prefer_large_heap_pages();

}  // namespace hl::detail
