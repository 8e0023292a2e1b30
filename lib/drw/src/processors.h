// The processors this process may run on, and the threads of the vector kernel's walks.
#pragma once

#include <cstdint>

#include "vector_fit.h"

namespace drwlib {

// The processors this process may run on.
int32_t processorCount();

// While it lives, the calling thread's walks over the whole drawing in the vector kernel (the
// fitted view, the image size) use up to `threads` threads (0 or less: one for each processor);
// then the setting before again.
class WalkThreads {
  public:
    explicit WalkThreads(int32_t threads)
        : before_(vecSetWalkThreads(threads > 0 ? threads : processorCount())) {}
    ~WalkThreads() { vecSetWalkThreads(before_); }
    WalkThreads(const WalkThreads&) = delete;
    WalkThreads& operator=(const WalkThreads&) = delete;

  private:
    int32_t before_;
};

} // namespace drwlib
