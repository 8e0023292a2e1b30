// Sweeps over every example drawing: out of memory at each allocation of each request,
// every prefix, every single-byte corruption, and a failing write at each byte of a save.
// Each run must end with a status, leave no block of the filter's live, and leave a failed
// vector load's drawing empty.
#include <gtest/gtest.h>

#include <functional>

#include "examples.h"
#include "filter_host.h"
#include "raster_test_control.h"

namespace drwtest {
namespace {

bool knownStatus(int32_t status) {
    return status == 1 || status == -1 || status == -7 || status == -9 || status == -27;
}

class ExampleSweep : public FilterTest, public ::testing::WithParamInterface<Example> {
  protected:
    // Makes the 1st, 2nd, ... allocation of `call` fail until a run completes without
    // reaching the failure; every failed run must return -1.
    void sweepAllocations(const char* what, const std::function<int32_t()>& call,
                          const std::function<void()>& afterFailure = {}) {
        for (int64_t n = 1;; ++n) {
            krnTestFailAllocation(n);
            const int32_t status = call();
            const bool hit = krnTestAllocationFailureHit() != 0;
            krnTestFailAllocation(0);
            if (!hit) {
                EXPECT_EQ(status, 1) << what << ": the run without a failure";
                return;
            }
            EXPECT_EQ(status, -1) << what << ": allocation " << n << " failed";
            if (afterFailure) afterFailure();
            if (::testing::Test::HasFailure()) return;
            ASSERT_LT(n, 1000000) << what << ": no end to the allocations";
        }
    }
};

TEST_P(ExampleSweep, OutOfMemoryAtEveryAllocationOfEveryRequest) {
    const std::string path = GetParam().path;
    sweepAllocations("fltInfo", [&] { return callInfo(path, 300, 200, 0).status; });

    TestVector vector;
    sweepAllocations(
        "vector load", [&] { return callLoadVector(path, vector.get()); },
        [&] { EXPECT_EQ(vecGetLayerCount(vector.get()), 0) << "a failed load empties"; });

    sweepAllocations("raster load", [&] { return callLoadRaster(path, 40, 30).status; });

    ASSERT_EQ(callLoadVector(path, vector.get()), 1);
    const std::string out = tempPath(GetParam().name + ".oom.drw");
    sweepAllocations("save", [&] { return callSave(vector.get(), out); });
}

TEST_P(ExampleSweep, EveryPrefixFailsCleanly) {
    const Bytes whole = readFile(GetParam().path);
    ASSERT_FALSE(whole.empty());
    TestVector vector;
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::string path = writeTemp(
            "prefix.drw", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        const int32_t status = callLoadVector(path, vector.get());
        EXPECT_TRUE(status == -7 || status == -9) << "prefix of " << length << ": " << status;
        EXPECT_EQ(vecGetLayerCount(vector.get()), 0) << "prefix of " << length;
        const int32_t info = callInfo(path).status;
        EXPECT_TRUE(info == -7 || info == -9) << "info on a prefix of " << length << ": " << info;
        if (HasFailure()) return;
    }
}

TEST_P(ExampleSweep, EverySingleByteCorruptionEndsWithAStatus) {
    const Bytes whole = readFile(GetParam().path);
    TestVector vector;
    for (size_t at = 0; at < whole.size(); ++at) {
        const uint8_t original = whole[at];
        for (const uint8_t value :
             {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(~original)}) {
            if (value == original) continue;
            Bytes damaged = whole;
            damaged[at] = value;
            const std::string path = writeTemp("damaged.drw", damaged);
            const int32_t status = callLoadVector(path, vector.get());
            EXPECT_TRUE(knownStatus(status)) << "byte " << at << " = " << int(value);
            if (status != 1) {
                EXPECT_EQ(vecGetLayerCount(vector.get()), 0)
                    << "byte " << at << " = " << int(value);
            }
            if (HasFailure()) return;
        }
    }
}

TEST_P(ExampleSweep, SaveFailingAtEveryByteReportsTheWriteFailure) {
    TestVector vector;
    ASSERT_EQ(callLoadVector(GetParam().path, vector.get()), 1);
    const std::string out = tempPath(GetParam().name + ".write.drw");
    ASSERT_EQ(callSave(vector.get(), out), 1);
    const size_t size = readFile(out).size();
    ASSERT_GT(size, 0u);
    for (size_t k = 0; k < size; ++k) {
        krnTestFailWritesAfter(static_cast<int64_t>(k));
        const int32_t status = callSave(vector.get(), out);
        krnTestFailWritesAfter(-1);
        EXPECT_EQ(status, -7) << "writes failing after " << k << " bytes";
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSweep, ::testing::ValuesIn(exampleDrawings()),
                         [](const auto& info) { return exampleTestName(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ExampleSweep);

} // namespace
} // namespace drwtest
