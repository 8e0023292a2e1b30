// Raster output: how the rows of a painted drawing reach the host's callback.
#include <gtest/gtest.h>

#include <algorithm>

#include "filter_cases.h"
#include "filter_host.h"
#include "vector_test_control.h"

namespace drwtest {
namespace {

class RasterOutput : public FilterTest {};

bool hasPixel(const DeliveredRow& row, uint8_t blue, uint8_t green, uint8_t red) {
    for (size_t i = 0; i + 2 < row.bytes.size(); i += 3)
        if (row.bytes[i] == blue && row.bytes[i + 1] == green && row.bytes[i + 2] == red)
            return true;
    return false;
}

// Every pixel byte of a row `width` pixels wide is `value` (the row's padding is not looked at).
bool allPixelBytes(const DeliveredRow& row, int32_t width, uint8_t value) {
    const auto end = row.bytes.begin() + 3 * width;
    return std::all_of(row.bytes.begin(), end, [&](uint8_t b) { return b == value; });
}

TEST_F(RasterOutput, RowsAreDeliveredOneByOneWithTheirFlags) {
    struct Case {
        const char* what;
        int32_t width, height;
        std::vector<uint32_t> flags;
        int32_t status = 1;
    };
    const Case cases[] = {
        {"one row is first and last", 4, 1, {15}},
        {"three rows", 4, 3, {7, 3, 11}},
        {"five rows", 3, 5, {7, 3, 3, 3, 11}},
        {"no rows", 4, 0, {}},
        {"a negative height", 4, -2, {}},
        // A side of zero or less, whichever, gives an empty image.
        {"rows without columns", 0, 2, {}},
        {"a negative width", -5, 10, {}},
        {"both negative", -5, -5, {}},
    };
    const std::string path = writeTemp("rows.drw", minimalDrawing());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RasterResult got = callLoadRaster(path, c.width, c.height);
        EXPECT_EQ(got.status, c.status);
        ASSERT_EQ(got.rows.size(), c.flags.size());
        for (size_t i = 0; i < got.rows.size(); ++i) {
            SCOPED_TRACE("delivery " + std::to_string(i));
            EXPECT_EQ(got.rows[i].flags, c.flags[i]);
            EXPECT_EQ(got.rows[i].row, static_cast<int32_t>(i));
            EXPECT_EQ(got.rows[i].rows, 1);
            EXPECT_EQ(got.rows[i].hostField52, 1) << "set before the first row";
        }
        if (!c.flags.empty()) {
            EXPECT_EQ(got.hostBitmap.xResolution, 300);
            EXPECT_EQ(got.hostBitmap.yResolution, 150);
            EXPECT_EQ(got.hostBitmap.rowOrder, 1);
        }
    }
}

TEST_F(RasterOutput, CallbackStopsTheDelivery) {
    struct Case {
        const char* what;
        int stopAfter;
        int32_t value;
        size_t calls;
    };
    const Case cases[] = {
        {"0 after the first row", 1, 0, 1},
        {"a negative status after the second row", 2, -5, 2},
        {"2 at the last row", 3, 2, 3},
    };
    const std::string path = writeTemp("stop.drw", minimalDrawing());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RasterResult got = callLoadRaster(path, 4, 3, 0, c.stopAfter, c.value);
        EXPECT_EQ(got.status, c.value);
        EXPECT_EQ(got.rows.size(), c.calls);
    }
}

// The filter's bitmap takes the host's row order. In a bitmap whose row 0 is its bottom row
// (order 0) the last row index is the top of the picture, which is therefore delivered
// first; with order 1 the bottom of the picture comes first.
TEST_F(RasterOutput, RowsGoFromTheLastRowIndexToTheFirst) {
    // An invisible square sets the drawing's extent; a red band fills its top quarter.
    const Bytes file = DrwBuilder()
                           .layer()
                           .object(rectangle(0, 0, 100, 100, 0x00, 0, 5))
                           .object(rectangle(0, 0, 100, 25, 0x40, 0x0000FF, 5))
                           .end()
                           .bytes();
    const std::string path = writeTemp("band.drw", file);
    for (int32_t rowOrder : {0, 1}) {
        SCOPED_TRACE("host row order " + std::to_string(rowOrder));
        const RasterResult got = callLoadRaster(path, 40, 40, 0, 0, 0, rowOrder);
        ASSERT_EQ(got.status, 1);
        ASSERT_EQ(got.rows.size(), 40u);
        int redFirst = 0;
        int redLast = 0;
        for (size_t i = 0; i < 10; ++i) {
            redFirst += hasPixel(got.rows[i], 0x00, 0x00, 0xFF);
            redLast += hasPixel(got.rows[39 - i], 0x00, 0x00, 0xFF);
        }
        if (rowOrder == 0) {
            EXPECT_GT(redFirst, 0) << "the top of the picture comes first";
            EXPECT_EQ(redLast, 0);
        } else {
            EXPECT_EQ(redFirst, 0) << "the bottom of the picture comes first";
            EXPECT_GT(redLast, 0);
        }
    }
}

TEST_F(RasterOutput, VectorOptionPaintsOverTheClearedBitmap) {
    const std::string path = writeTemp("empty.drw", minimalDrawing());
    const RasterResult white = callLoadRaster(path, 5, 2, 0);
    ASSERT_EQ(white.status, 1);
    ASSERT_EQ(white.rows.size(), 2u);
    for (const DeliveredRow& row : white.rows) {
        ASSERT_EQ(row.bytes.size(), 16u);
        EXPECT_TRUE(allPixelBytes(row, 5, 0xFF)) << "an empty drawing paints white";
    }

    const RasterResult over = callLoadRaster(path, 5, 2, 1);
    ASSERT_EQ(over.status, 1);
    ASSERT_EQ(over.rows.size(), 2u);
    for (const DeliveredRow& row : over.rows)
        EXPECT_TRUE(allPixelBytes(row, 5, 0x00)) << "the bitmap starts black and is painted over";
}

// A painting that fails is the request's failure, and no row of the unfinished image reaches
// the host. Painting is the last thing of a raster load that allocates in the vector kernel
// (it copies the polyline's points), so failing the load's last vector allocation fails the
// painting.
TEST_F(RasterOutput, APaintingFailureFailsTheRequestAndDeliversNothing) {
    drw::ObjectRecord polyline = objectRecord(drw::kFilePolyline);
    polyline.payload.pointList.pointCount = 3;
    const Bytes file = DrwBuilder()
                           .version(4)
                           .layer()
                           .object(polyline)
                           .points({{0, 0}, {40, 10}, {10, 30}})
                           .end()
                           .bytes();
    const std::string path = writeTemp("painted.drw", file);

    const int64_t before = vecTestAllocationCount();
    ASSERT_EQ(callLoadRaster(path, 20, 10).status, 1);
    const int64_t last = vecTestAllocationCount() - before;
    ASSERT_GT(last, 0);

    vecTestFailAllocation(last);
    const RasterResult failed = callLoadRaster(path, 20, 10);
    const bool hit = vecTestAllocationFailureHit() != 0;
    vecTestFailAllocation(0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(failed.status, -1);
    EXPECT_TRUE(failed.rows.empty());

    EXPECT_EQ(callLoadRaster(path, 20, 10).status, 1) << "the next request paints again";
}

} // namespace
} // namespace drwtest
