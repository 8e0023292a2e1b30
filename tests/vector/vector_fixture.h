// Shared pieces of the vector kernel tests: a drawing with one layer that checks, when the
// test ends, that the kernel released every block it took, and builders of descriptions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "raster_test_control.h"
#include "vector_kernel.h"
#include "vector_test_control.h"

namespace vectest {

// A zero-filled description of kind `kind` as the load side prepares one.
template <class T> T blank(uint32_t kind) {
    T d;
    std::memset(&d, 0, sizeof d);
    vecInitObject(&d.header);
    d.header.size = sizeof(T);
    d.header.objectKind = kind;
    return d;
}

inline VecPoint pt(double x, double y) {
    return VecPoint{x, y, 0, 0};
}

inline VecPen pen(uint32_t color, int32_t width = 1) {
    VecPen p;
    std::memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.style = VEC_PEN_SOLID;
    p.width = width;
    p.color = color;
    return p;
}

inline VecBrush brush(uint32_t color, uint32_t style = VEC_BRUSH_SOLID) {
    VecBrush b;
    std::memset(&b, 0, sizeof b);
    b.size = sizeof b;
    b.style = style;
    b.color = color;
    return b;
}

inline VecLine line(VecPoint a, VecPoint b) {
    auto d = blank<VecLine>(VEC_LINE);
    d.pointA = a;
    d.pointB = b;
    d.pen = pen(0x0000FF);
    return d;
}

inline VecRectangle rectangle(VecPoint a, VecPoint b) {
    auto d = blank<VecRectangle>(VEC_RECTANGLE);
    d.pointA = a;
    d.pointB = b;
    d.pen = pen(0x00FF00, 2);
    d.brush = brush(0x123456);
    return d;
}

inline VecEllipse ellipse(VecPoint c, double rx, double ry) {
    auto d = blank<VecEllipse>(VEC_ELLIPSE);
    d.center = c;
    d.radiusX = rx;
    d.radiusY = ry;
    d.pen = pen(0xFF0000);
    d.brush = brush(0x654321);
    return d;
}

inline VecArc arc(VecPoint c, double r, double start, double sweep) {
    auto d = blank<VecArc>(VEC_ARC);
    d.center = c;
    d.radius = r;
    d.startAngle = start;
    d.sweepAngle = sweep;
    d.pen = pen(0x00FFFF);
    return d;
}

inline VecFilledArc filledArc(uint32_t kind, VecPoint c, double r, double start, double sweep) {
    auto d = blank<VecFilledArc>(kind);
    d.center = c;
    d.radius = r;
    d.startAngle = start;
    d.sweepAngle = sweep;
    d.pen = pen(0xFF00FF);
    d.brush = brush(0xABCDEF);
    return d;
}

// Point-list descriptions point into `points`, which the caller keeps alive until the add.
template <class T> T pointList(uint32_t kind, std::vector<VecPoint>& points) {
    auto d = blank<T>(kind);
    d.points = points.data();
    d.pointCount = static_cast<int32_t>(points.size());
    d.pen = pen(0x010203);
    return d;
}

inline LayerDescription layerDescription(const char16_t* name = u"") {
    LayerDescription d;
    std::memset(&d, 0, sizeof d);
    d.size = sizeof d;
    for (int i = 0; name[i] != 0 && i < 63; ++i)
        d.name[i] = name[i];
    d.primaryAttribute = 1;
    return d;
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
        auto d = blank<T>(kind);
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
