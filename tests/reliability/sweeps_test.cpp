// Sweeps over every example drawing: out of memory at each allocation of each request,
// every prefix, every single-byte corruption, and a failing write at each byte of a save.
// Each run must end with a status, leave no block of the filter's live, and leave a failed
// vector load's drawing empty.
#include <gtest/gtest.h>

#include <functional>

#include "raster_limits.h"
#include "allocation_sweep.h"
#include "examples.h"
#include "filter_host.h"
#include "raster_test_control.h"
#include "vector_test_control.h"

namespace drwtest {
namespace {

bool knownStatus(int32_t status) {
    return status == 1 || status == -1 || status == -7 || status == -9 || status == -27 ||
           status == KRN_ERR_PICTURE_TOO_LARGE; // a picture over the raster kernel's limit
}

// Text objects of every layer of a drawing.
int countTexts(VectorHandle* vector) {
    int texts = 0;
    const int32_t layers = vecGetLayerCount(vector);
    for (int32_t i = 0; i < layers; ++i) {
        LayerHandle layer;
        if (vecGetLayerByIndex(vector, i, &layer) != 1) continue;
        vecEnumObjects(
            vector, &layer,
            [](VectorHandle*, ObjectHandle* object, void* count) {
                if (object->kind == VEC_TEXT) ++*static_cast<int*>(count);
                return int32_t{1};
            },
            &texts, 0);
    }
    return texts;
}

class ExampleSweep : public FilterTest, public ::testing::WithParamInterface<Example> {
  protected:
    // Makes the 1st, 2nd, ... allocation of `call` fail until a run completes without
    // reaching the failure. A failed run must return -1, unless `successAllowed` accepts its
    // success: a text block piece whose string cannot be allocated is left out and the load
    // goes on, so those runs succeed with one text fewer.
    void failEachAllocation(const char* what, const std::function<int32_t()>& call,
                            const std::function<bool()>& successAllowed = {},
                            const std::function<void(int32_t)>& afterFailure = {}) {
        SCOPED_TRACE(what);
        sweepAllocations(Allocator::kRaster, call, [&](int64_t n, int32_t status) {
            if (status == 1 && successAllowed && successAllowed()) {
                ++piecesLeftOut_;
            } else {
                EXPECT_EQ(status, -1) << "allocation " << n << " failed";
            }
            if (afterFailure) afterFailure(status);
        });
    }

    int piecesLeftOut_ = 0;
};

TEST_P(ExampleSweep, OutOfMemoryAtEveryAllocationOfEveryRequest) {
    const std::string path = GetParam().path;
    TestVector full;
    ASSERT_EQ(callLoadVector(path, full.get()), 1);
    const int texts = countTexts(full.get());

    TestVector vector;
    failEachAllocation(
        "vector load", [&] { return callLoadVector(path, vector.get()); },
        [&] { return countTexts(vector.get()) == texts - 1; },
        [&](int32_t status) {
            if (status != 1) {
                EXPECT_EQ(vecGetLayerCount(vector.get()), 0) << "a failed load empties";
            }
        });
    // Info and raster requests parse the same records: they may succeed at a failed
    // allocation only where a vector load can.
    const bool piecesCanBeLeftOut = piecesLeftOut_ > 0;
    failEachAllocation(
        "fltInfo", [&] { return callInfo(path, 300, 200, 0).status; },
        [&] { return piecesCanBeLeftOut; });
    failEachAllocation(
        "raster load", [&] { return callLoadRaster(path, 40, 30).status; },
        [&] { return piecesCanBeLeftOut; });

    ASSERT_EQ(callLoadVector(path, vector.get()), 1);
    const std::string out = tempPath(GetParam().name + ".oom.drw");
    failEachAllocation("save", [&] { return callSave(vector.get(), out); });
}

// The vector kernel's own allocations fail one after another. Some kernel calls' results
// are not used by the loader (rotation, the view reset, a text block piece), so a
// run may also succeed; it must never report anything but success or out of memory, leak,
// or leave a failed vector load's drawing holding anything.
TEST_P(ExampleSweep, VectorKernelOutOfMemoryAtEveryAllocation) {
    const std::string path = GetParam().path;
    const int64_t kernelBlocks = vecTestLiveBlocks();
    const auto sweep = [&](const char* what, const std::function<int32_t()>& call,
                           const std::function<void(int32_t)>& check = {}) {
        SCOPED_TRACE(what);
        sweepAllocations(Allocator::kVector, call, [&](int64_t n, int32_t status) {
            EXPECT_TRUE(status == 1 || status == -1) << "allocation " << n << ": " << status;
            if (check) check(status);
        });
    };
    sweep("fltInfo", [&] { return callInfo(path, 300, 200, 0).status; });
    sweep("raster load", [&] { return callLoadRaster(path, 40, 30).status; });
    {
        TestVector vector;
        sweep(
            "vector load", [&] { return callLoadVector(path, vector.get()); },
            [&](int32_t status) {
                if (status != 1) {
                    EXPECT_EQ(vecGetLayerCount(vector.get()), 0) << "a failed load empties";
                }
            });
        ASSERT_EQ(callLoadVector(path, vector.get()), 1);
        const std::string out = tempPath(GetParam().name + ".vecoom.drw");
        sweep("save", [&] { return callSave(vector.get(), out); });
    }
    EXPECT_EQ(vecTestLiveBlocks(), kernelBlocks) << "the vector kernel leaked";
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
