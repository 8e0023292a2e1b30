// A count of the heap in use by the whole process, kept by wrappers of malloc and its
// relatives that the benchmark executable defines (they take precedence over the C library's
// for the executable, the filter and both kernels). The wrappers add the usable size of every
// block allocated and subtract it when the block is freed; while the meter is off they only
// forward to the C library's allocator.
#pragma once

#include <cstdint>

namespace drwbench {

struct HeapFigures {
    int64_t peak;  // highest bytes in use above the level at start()
    int64_t final; // bytes in use at stop(), above the level at start()
};

// Starts counting from zero. Blocks freed while counting that were allocated before the start
// count negative, so the figures are net changes from the start.
void heapMeterStart();
HeapFigures heapMeterStop();

} // namespace drwbench
