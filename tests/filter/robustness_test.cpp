// Failures in the middle of a request: out of memory at each allocation, and a file cut at
// every byte. Each must end with its status and leave nothing allocated (the fixture and the
// test host's calls check the blocks).
#include <gtest/gtest.h>

#include <functional>

#include "allocation_sweep.h"
#include "filter_cases.h"
#include "filter_host.h"

namespace drwtest {
namespace {

class Robustness : public FilterTest {
  protected:
    // Makes the 1st, 2nd, ... allocation of `call` fail until a run no longer reaches the
    // failure; each run that reached it must end with -1.
    void failEachAllocation(const char* what, const std::function<int32_t()>& call,
                            const std::function<void()>& afterFailure = {}) {
        SCOPED_TRACE(what);
        const SweepResult result = sweepAllocations(
            Allocator::kRaster, call,
            [&](int64_t n, int32_t status) {
                EXPECT_EQ(status, -1) << "allocation " << n << " failed";
                if (afterFailure) afterFailure();
            },
            10000);
        if (result.ended) {
            EXPECT_GT(result.failures, 0) << "no allocation was made";
        }
    }
};

TEST_F(Robustness, OutOfMemoryAtEachAllocation) {
    const std::string path = writeTemp("small.drw", severalRecordsDrawing());
    failEachAllocation("fltInfo", [&] { return callInfo(path, 0, 0, 0).status; });

    TestVector vector;
    failEachAllocation(
        "vector load", [&] { return callLoadVector(path, vector.get()); },
        [&] { EXPECT_EQ(vecGetLayerCount(vector.get()), 0) << "a failed load empties"; });

    failEachAllocation("raster load", [&] { return callLoadRaster(path, 12, 9).status; });
}

TEST_F(Robustness, EveryPrefixOfAFileFailsCleanly) {
    const Bytes whole = severalRecordsDrawing();
    TestVector vector;
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("the first " + std::to_string(length) + " bytes");
        const std::string path = writeTemp(
            "prefix.drw", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        const int32_t load = callLoadVector(path, vector.get());
        EXPECT_TRUE(load == -7 || load == -9) << "vector load: " << load;
        EXPECT_EQ(vecGetLayerCount(vector.get()), 0);
        const int32_t info = callInfo(path).status;
        EXPECT_TRUE(info == -7 || info == -9) << "info: " << info;
        if (HasFailure()) return;
    }
}

} // namespace
} // namespace drwtest
