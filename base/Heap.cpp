/*
 * Tunes malloc to keep freed memory, and trims it on demand.
 */
#include "base/Heap.h"

#include <malloc.h>

namespace heap {

void keepFrameBuffersInHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void releaseFreeMemory() { malloc_trim(0); }

} // namespace heap
