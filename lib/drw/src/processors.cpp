// The processors this process may run on.
#include "processors.h"

#include <sched.h>

#include <thread>

namespace drwlib {

int32_t processorCount() {
#ifndef __EMSCRIPTEN__ // the browser's build has no affinity mask (nor threads to start)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

} // namespace drwlib
