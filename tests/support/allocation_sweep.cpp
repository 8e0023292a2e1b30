/*
 * Runs a call repeatedly while one chosen allocation fails, moving the failure on by one each
 * time. sweepAllocations goes through two small helpers that arm and query the selected kernel, so
 * its loop is the same for both. A call with three allocations gives three failing runs and a
 * clean fourth.
 */
#include "allocation_sweep.h"

#include <gtest/gtest.h>

#include "raster_test_control.h"
#include "vector_test_control.h"

namespace drwtest {

namespace {

void failAllocation(Allocator allocator, int64_t n) {
    if (allocator == Allocator::kRaster)
        krnTestFailAllocation(n);
    else
        vecTestFailAllocation(n);
}

bool failureHit(Allocator allocator) {
    return allocator == Allocator::kRaster ? krnTestAllocationFailureHit() != 0
                                           : vecTestAllocationFailureHit() != 0;
}

} // namespace

const char* allocatorName(Allocator allocator) {
    return allocator == Allocator::kRaster ? "raster kernel" : "vector kernel";
}

SweepResult sweepAllocations(Allocator allocator, const std::function<int32_t()>& call,
                             const std::function<void(int64_t n, int32_t status)>& failed,
                             int64_t limit) {
    SweepResult result;
    // Failures from before the sweep must not end it after its first run.
    const bool failedBefore = ::testing::Test::HasFailure();
    for (int64_t n = 1; n <= limit; ++n) {
        failAllocation(allocator, n);
        const int32_t status = call();
        const bool hit = failureHit(allocator);
        // Turned off before `failed` runs, so that the checks made there can allocate normally.
        failAllocation(allocator, 0);
        if (!hit) {
            EXPECT_EQ(status, 1) << allocatorName(allocator) << ": the run without a failure";
            result.ended = true;
            return result;
        }
        ++result.failures;
        failed(n, status);
        if (!failedBefore && ::testing::Test::HasFailure()) return result;
    }
    ADD_FAILURE() << allocatorName(allocator) << ": no end to the allocations after " << limit
                  << " runs";
    return result;
}

} // namespace drwtest
