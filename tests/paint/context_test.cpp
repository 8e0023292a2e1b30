// Drawing contexts on bitmaps and on cairo surfaces, and vecPaint's refusals.

#include <cairo.h>

#include <cstring>
#include <vector>

#include "paint_support.h"
#include "raster_cairo.h"
#include "vector_test_control.h"

namespace painttest {
namespace {

// Adds nothing to PaintTest; it only gives these tests a suite name of their own.
class DrawingContextTest : public PaintTest {};

TEST_F(DrawingContextTest, BitmapContextHasTheBitmapsSize) {
    // Width and height differ, so swapping them would show.
    Canvas canvas(37, 21);
    KrnDC context = krnCreateBitmapDC(canvas.bitmap());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(krnDCWidth(context), 37);
    EXPECT_EQ(krnDCHeight(context), 21);
    cairo_t* cairo = krnDCCairo(context);
    ASSERT_NE(cairo, nullptr);
    EXPECT_EQ(cairo_status(cairo), CAIRO_STATUS_SUCCESS);
    krnDeleteBitmapDC(context);
}

TEST_F(DrawingContextTest, NullArgumentsAreHarmless) {
    EXPECT_EQ(krnCreateBitmapDC(nullptr), nullptr);
    EXPECT_EQ(krnCreateSurfaceDC(nullptr, 10, 10), nullptr);
    EXPECT_EQ(krnDCCairo(nullptr), nullptr);
    EXPECT_EQ(krnDCWidth(nullptr), 0);
    EXPECT_EQ(krnDCHeight(nullptr), 0);
    // Nothing to compare here: the call passes by returning.
    krnDeleteBitmapDC(nullptr);
}

TEST_F(DrawingContextTest, OnlyTwentyFourBitBitmapsGetAContext) {
    for (int32_t bits : {1, 8, 32}) {
        SCOPED_TRACE(bits);
        BitmapHandle bitmap{};
        ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, 4, 4, bits, 0, 0,
                                  KRN_ROWS_TOP_DOWN, 0, 0),
                  1);
        // The bitmap itself was created successfully, so the refusal comes from its depth.
        EXPECT_EQ(krnCreateBitmapDC(&bitmap), nullptr);
        krnFreeBitmap(&bitmap);
    }
}

// Unlike a wrong depth, missing pixels do not prevent a context: it reports 0 by 0, and painting
// through it returns 1 as for a normal drawing.
TEST_F(DrawingContextTest, BitmapWithoutPixelsGetsAContextThatPaintsNothing) {
    struct Case {
        const char* name;
        int32_t width, height;
        bool allocate;
    };
    const Case cases[] = {
        {"no width", 0, 5, true},
        {"negative height", 5, -3, true},
        {"no storage yet", 6, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHandle bitmap{};
        ASSERT_EQ(krnInitBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, c.width, c.height, 24), 1);
        // Initialising only describes the bitmap. Skipping the allocation leaves a valid size of 6
        // by 6 without storage, the one case here where the size is not the reason.
        if (c.allocate) {
            ASSERT_EQ(krnAllocBitmap(&bitmap, 1), 1);
        }
        KrnDC context = krnCreateBitmapDC(&bitmap);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(krnDCWidth(context), 0);
        EXPECT_EQ(krnDCHeight(context), 0);
        Drawing drawing;
        auto r = rectangle(px(0, 0), px(10, 10), pen(kRed), brush(kBlue));
        drawing.add(r);
        drawing.setViewport(0, 0, 10, 10);
        EXPECT_EQ(vecPaint(context, drawing.get(), 1), 1);
        krnDeleteBitmapDC(context);
        // Still null even where the allocation reported success, and painting has not supplied any
        // storage.
        EXPECT_EQ(bitmap.pixels, nullptr);
        krnFreeBitmap(&bitmap);
    }
}

TEST_F(DrawingContextTest, RowOrderOfTheBitmapDecidesWhichStorageRowIsTheTop) {
    for (int32_t rowOrder : {KRN_ROWS_BOTTOM_UP, KRN_ROWS_TOP_DOWN}) {
        SCOPED_TRACE(rowOrder);
        Canvas canvas(50, 40, rowOrder);
        Drawing drawing;
        auto band = rectangle(px(0, 0), px(50, 10), nullPen(), brush(kBlue)); // image rows 0-9
        drawing.add(band);
        ASSERT_EQ(drawing.paint(canvas), 1);
        // In a bottom-up bitmap 40 rows high, image row y is stored in row 39 - y. Image row 5,
        // inside the band, is therefore stored row 34, and image row 34, below the band, is stored
        // row 5.
        const int32_t topRow = rowOrder == KRN_ROWS_TOP_DOWN ? 5 : 34;
        const int32_t bottomRow = rowOrder == KRN_ROWS_TOP_DOWN ? 34 : 5;
        EXPECT_EQ(canvas.stored(topRow, 20), rgbOf(kBlue));
        EXPECT_EQ(canvas.stored(bottomRow, 20), kWhite);
    }
}

TEST_F(DrawingContextTest, PaintingGoesOverWhatTheBitmapHoldsWhenItStarts) {
    Canvas canvas(20, 20);
    KrnDC context = krnCreateBitmapDC(canvas.bitmap());
    ASSERT_NE(context, nullptr);
    // Filled after the context was made, before painting.
    ASSERT_EQ(krnFillBitmap(canvas.bitmap(), 0x40), 1);
    Drawing drawing;
    // Keeps what is already there where no object paints; without it the background would cover
    // the grey that is checked below.
    drawing.get()->paintOver = 1;
    drawing.setViewport(0, 0, 20, 20);
    auto r = rectangle(px(0, 0), px(5, 5), nullPen(), brush(kBlue));
    drawing.add(r);
    EXPECT_EQ(vecPaint(context, drawing.get(), 1), 1);
    krnDeleteBitmapDC(context);
    EXPECT_EQ(canvas.at(2, 2), rgbOf(kBlue));
    // Grey here means that painting started from the pixels filled in after the context was
    // created, not from a copy taken at creation.
    EXPECT_EQ(canvas.at(10, 10), (Rgb{0x40, 0x40, 0x40}));
}

// Deleting a context must not write back pixels it never painted: a copy from its creation would
// overwrite the later fill of 0x40.
TEST_F(DrawingContextTest, ContextNeverPaintedThroughLeavesTheBitmapAlone) {
    Canvas canvas(20, 20);
    KrnDC context = krnCreateBitmapDC(canvas.bitmap());
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(krnFillBitmap(canvas.bitmap(), 0x40), 1);
    krnDeleteBitmapDC(context);
    EXPECT_EQ(canvas.at(10, 10), (Rgb{0x40, 0x40, 0x40}));
}

TEST_F(DrawingContextTest, SurfaceContextPaintsOnTheCallersSurfaceAndLeavesItToThem) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    KrnDC context = krnCreateSurfaceDC(surface, 60, 40);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(krnDCWidth(context), 60);
    EXPECT_EQ(krnDCHeight(context), 40);
    Drawing drawing;
    drawing.setViewport(0, 0, 60, 40);
    auto r = rectangle(px(10, 10), px(30, 30), nullPen(), brush(kBlue));
    drawing.add(r);
    EXPECT_EQ(vecPaint(context, drawing.get(), 1), 1);
    krnDeleteBitmapDC(context);

    // One reference is the test's own, so the context has given up any it took and has not
    // destroyed the surface.
    ASSERT_EQ(cairo_surface_get_reference_count(surface), 1u);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto pixel = [&](int x, int y) {
        uint32_t value;
        // Rows lie stride bytes apart and a pixel takes 4 bytes. ARGB32 keeps each pixel as one
        // native-endian word with alpha in the top byte, so reading whole words gives the same
        // values on any byte order.
        std::memcpy(&value, data + y * stride + x * 4, 4);
        return value;
    };
    EXPECT_EQ(pixel(20, 20), 0xFF0000FFu); // opaque blue
    EXPECT_EQ(pixel(50, 5), 0xFFFFFFFFu);  // the white background
    cairo_surface_destroy(surface);
}

TEST_F(DrawingContextTest, PaintRefusesMissingContextOrDrawing) {
    Canvas canvas(10, 10);
    // Black, so that even a background painted by a refused call would show.
    canvas.fill({0, 0, 0});
    KrnDC context = krnCreateBitmapDC(canvas.bitmap());
    ASSERT_NE(context, nullptr);
    Drawing drawing;
    VectorHandle neverInitialised;
    // An all-zero handle is not null but was never set up as a drawing, and gets the same -9 as a
    // null one.
    std::memset(&neverInitialised, 0, sizeof neverInitialised);
    EXPECT_EQ(vecPaint(nullptr, drawing.get(), 1), -9);
    EXPECT_EQ(vecPaint(context, nullptr, 1), -9);
    EXPECT_EQ(vecPaint(context, &neverInitialised, 1), -9);
    krnDeleteBitmapDC(context);
    EXPECT_EQ(canvas.at(5, 5), (Rgb{0, 0, 0})) << "nothing painted";
}

TEST_F(DrawingContextTest, RunningOutOfMemoryWhileCopyingObjectsStopsThePainting) {
    Canvas canvas(40, 40);
    Drawing drawing;
    std::vector<VecPoint> points = {px(5, 5), px(30, 8), px(12, 35)};
    auto first = polyline(points, pen(kRed, 2));
    auto second = rectangle(px(20, 20), px(35, 35), nullPen(), brush(kBlue));
    drawing.add(first);
    drawing.add(second);
    vecTestFailAllocation(1); // the copy of the polyline's points
    // The polyline comes first and its copy fails, so painting ends before it reaches the
    // rectangle that covers (30, 30).
    EXPECT_EQ(drawing.paint(canvas), -1);
    // Confirms that the -1 came from the planned allocation failure and not from something else.
    EXPECT_EQ(vecTestAllocationFailureHit(), 1);
    vecTestFailAllocation(0);
    EXPECT_EQ(canvas.at(30, 30), kWhite) << "nothing after the failure is painted";
    // The same drawing paints normally once the failure is switched off, so the aborted attempt
    // did not damage it.
    ASSERT_EQ(drawing.paint(canvas), 1);
    EXPECT_EQ(canvas.at(30, 30), rgbOf(kBlue));
}

} // namespace
} // namespace painttest
