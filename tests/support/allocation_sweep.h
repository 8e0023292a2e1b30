// Allocation sweeps: a call run again and again with its 1st, 2nd, 3rd ... allocation in one
// kernel failing, until a run no longer reaches the injected failure.
#pragma once

#include <cstdint>
#include <functional>

namespace drwtest {

enum class Allocator { kRaster, kVector };
const char* allocatorName(Allocator allocator);

struct SweepResult {
    int64_t failures = 0; // runs that reached the injected failure
    bool ended = false;   // a run no longer reached it (false: the sweep gave up)
};

// Runs `call` with the n-th allocation of `allocator` failing, for n = 1, 2, ..., and hands
// each run that reached the failure to `failed(n, status)`. The sweep ends at the first run
// that did not reach it, which must return 1. It gives up once the test has failed during
// the sweep (the first report is the one that matters) and fails the test after `limit`
// runs. The injected failure is turned off after every run.
SweepResult sweepAllocations(Allocator allocator, const std::function<int32_t()>& call,
                             const std::function<void(int64_t n, int32_t status)>& failed,
                             int64_t limit = 1000000);

} // namespace drwtest
