// The painter's view found beside another pass over the drawing, for writers that need the
// view only after a first pass of their own (the SVG writer's count of its styles, the DXF
// writer's count of its entities): both only read the drawing, so the view is found on a
// thread of its own while the pass runs.
#pragma once

#include <stdint.h>

#include "vector_fit.h"

// A browser's build without shared memory has no threads.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define DRW_FIT_BESIDE_THREADS 1
#include <thread>
#else
#define DRW_FIT_BESIDE_THREADS 0
#endif

namespace vec {

// Whether a thread of its own is worth it for a drawing of `objects` objects: not when the
// caller asked for one thread (`threads` 1), nor for a drawing whose view takes less time than
// a thread takes to start, nor in a build or on a machine without threads.
inline bool fitBesideWorthIt(int32_t threads, uint64_t objects) {
#if DRW_FIT_BESIDE_THREADS
    constexpr uint64_t kFewObjects = 4096; // one chunk of the view's own walks
    return threads != 1 && objects >= kFewObjects && std::thread::hardware_concurrency() != 1;
#else
    (void)threads;
    (void)objects;
    return false;
#endif
}

// Runs `pass` on the calling thread and vecFitView(vector, width, height, &fit) beside it: on a
// thread of its own when `threaded` and one can be started, its walks on as many threads as the
// calling thread's would take (the setting is each thread's own), else after the pass. The
// view's status goes to `status`; the pass's result is returned. The view's thread is joined
// before anything leaves, the pass's exception included.
template <class Pass>
auto fitBeside(VectorHandle* vector, double width, double height, bool threaded, VecFit& fit,
               int32_t& status, Pass&& pass) -> decltype(pass()) {
    const int32_t walks = vecWalkThreads();
    auto findView = [&, walks] {
        const int32_t before = vecSetWalkThreads(walks);
        status = vecFitView(vector, width, height, &fit);
        vecSetWalkThreads(before);
    };
#if DRW_FIT_BESIDE_THREADS
    struct Joined {
        std::thread thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } fitter;
    if (threaded) {
        try {
            fitter.thread = std::thread(findView);
        } catch (...) {
            // no thread: found after the pass
        }
    }
    auto result = pass();
    if (fitter.thread.joinable())
        fitter.thread.join();
    else
        findView();
    return result;
#else
    (void)threaded;
    auto result = pass();
    findView();
    return result;
#endif
}

} // namespace vec
