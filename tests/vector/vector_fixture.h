// Shared pieces of the vector kernel tests: a drawing with one layer that checks, when the
// test ends, that the kernel released every block it took, and sample objects built with
// vector_builder.h.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "raster_test_control.h"
#include "vector_builder.h"
#include "vector_kernel.h"
#include "vector_lend.h"
#include "vector_test_control.h"

namespace vectest {

using namespace vecdesc;

// Sample objects of each kind, each with a pen (and brush) of its own colour.
inline VecLine sampleLine(VecPoint a, VecPoint b) {
    return line(a, b, pen(0x0000FF));
}

inline VecRectangle sampleRectangle(VecPoint a, VecPoint b) {
    return rectangle(a, b, pen(0x00FF00, 2), brush(0x123456));
}

inline VecEllipse sampleEllipse(VecPoint c, double rx, double ry) {
    return ellipse(c, rx, ry, pen(0xFF0000), brush(0x654321));
}

inline VecArc sampleArc(VecPoint c, double r, double start, double sweep) {
    return arc(c, r, start, sweep, pen(0x00FFFF));
}

inline VecFilledArc sampleFilledArc(uint32_t kind, VecPoint c, double r, double start,
                                    double sweep) {
    return filledArc(kind, c, r, start, sweep, pen(0xFF00FF), brush(0xABCDEF));
}

// Point-list descriptions point into `points`, which the caller keeps alive until the add.
template <class T> T samplePointList(uint32_t kind, std::vector<VecPoint>& points) {
    return pointList<T>(kind, points, pen(0x010203));
}

// A vector handle with one layer; at the end the drawing is freed and the kernel, and the
// raster kernel's bitmap storage, must hold no more blocks than before the test.
class VectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vectorBlocks_ = vecTestLiveBlocks();
        bitmapBlocks_ = krnTestLiveBlocks("raster/bitmap");
        ASSERT_EQ(vecInit(&vector), 1);
        LayerDescription d = layerDescription(u"first");
        ASSERT_EQ(vecAddLayer(&vector, &d, &layer, VEC_LAYER_LAST), 1);
    }
    void TearDown() override {
        vecTestFailAllocation(0);
        krnTestResetFaults();
        EXPECT_EQ(vecFree(&vector), 1);
        EXPECT_EQ(vecTestLiveBlocks(), vectorBlocks_) << "vector kernel blocks left";
        EXPECT_EQ(krnTestLiveBlocks("raster/bitmap"), bitmapBlocks_) << "bitmaps left";
    }

    template <class T> ObjectHandle add(uint32_t kind, const T& description) {
        ObjectHandle object{};
        EXPECT_EQ(vecAddObject(&vector, &layer, kind, &description.header, &object), 1);
        return object;
    }

    // The stored description of kind T; the test releases it with vecFreeObject.
    template <class T> T get(const ObjectHandle& object, uint32_t kind) {
        auto d = describe<T>(kind);
        EXPECT_EQ(vecGetObject(&vector, &object, kind, &d.header), 1);
        return d;
    }

    int32_t objectCount() {
        int32_t count = 0;
        vecEnumObjects(
            &vector, &layer,
            [](VectorHandle*, ObjectHandle*, void* user) {
                ++*static_cast<int32_t*>(user);
                return 1;
            },
            &count, 0);
        return count;
    }

    VectorHandle vector;
    LayerHandle layer{};

  private:
    int64_t vectorBlocks_ = 0;
    int64_t bitmapBlocks_ = 0;
};

} // namespace vectest
