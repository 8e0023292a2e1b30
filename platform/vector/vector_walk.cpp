// The calling thread's share of threads for the whole-drawing walks (vector_walk.h).
#include "vector_walk.h"

#include "vector_fit.h"

namespace vec {

namespace {

// One by default: the filter's calls, and every host that does not ask, stay on their thread.
thread_local int32_t tWalkThreads = 1;

} // namespace

int32_t walkThreads() noexcept {
    return tWalkThreads;
}

} // namespace vec

extern "C" DRW_VECTOR_API int32_t vecSetWalkThreads(int32_t threads) {
    const int32_t before = vec::tWalkThreads;
    vec::tWalkThreads = std::clamp(threads, 1, vec::kMaxWalkThreads);
    return before;
}

extern "C" DRW_VECTOR_API int32_t vecWalkThreads(void) {
    return vec::tWalkThreads;
}
