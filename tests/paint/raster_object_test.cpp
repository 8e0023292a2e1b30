// Raster objects: a bitmap stretched into its rectangle, the right way up.

#include <cairo-pdf.h>

#include <string>
#include <vector>

#include "paint_support.h"
#include "raster_cairo.h"

namespace painttest {
namespace {

class PaintRasterObjectTest : public PaintTest {};

// Adds a 2 x 2 bitmap (top row red, green; bottom row blue, black) stored in `rowOrder`,
// stretched between the two corners.
void addQuadrants(Drawing& drawing, int32_t rowOrder, VecPoint a, VecPoint b) {
    BitmapHandle bitmap{};
    ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, 2, 2, 24, 0, 0, rowOrder, 0, 0),
              1);
    const std::vector<uint8_t> top = {0, 0, 255, 0, 255, 0, 0, 0};  // B G R: red, green
    const std::vector<uint8_t> bottom = {255, 0, 0, 0, 0, 0, 0, 0}; // blue, black
    const int32_t topRow = rowOrder == KRN_ROWS_TOP_DOWN ? 0 : 1;
    ASSERT_EQ(krnPutRow(&bitmap, top.data(), topRow, 8), 8);
    ASSERT_EQ(krnPutRow(&bitmap, bottom.data(), 1 - topRow, 8), 8);
    VecRaster r = describe<VecRaster>(VEC_RASTER);
    r.pointA = a;
    r.pointB = b;
    r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
    r.bitmap = bitmap;
    drawing.add(r);
    krnFreeBitmap(&bitmap);
}

TEST_F(PaintRasterObjectTest, BitmapIsStretchedIntoItsRectangleTheRightWayUp) {
    struct Case {
        const char* name;
        int32_t rowOrder;
        VecPoint a, b;
    };
    const Case cases[] = {
        {"stored bottom-up", KRN_ROWS_BOTTOM_UP, px(20, 20), px(80, 80)},
        {"stored top-down", KRN_ROWS_TOP_DOWN, px(20, 20), px(80, 80)},
        {"corners the other way round", KRN_ROWS_TOP_DOWN, px(80, 80), px(20, 20)},
        {"the other two corners", KRN_ROWS_BOTTOM_UP, px(80, 20), px(20, 80)},
    };
    const Rgb black{0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        Drawing drawing;
        addQuadrants(drawing, c.rowOrder, c.a, c.b);
        ASSERT_EQ(drawing.paint(canvas), 1);
        EXPECT_EQ(canvas.at(21, 21), rgbOf(kRed));
        EXPECT_EQ(canvas.at(49, 35), rgbOf(kRed));
        EXPECT_EQ(canvas.at(50, 35), rgbOf(kGreen));
        EXPECT_EQ(canvas.at(78, 49), rgbOf(kGreen));
        EXPECT_EQ(canvas.at(35, 50), rgbOf(kBlue));
        EXPECT_EQ(canvas.at(79, 79), black);
        EXPECT_EQ(canvas.at(19, 50), kWhite);
        EXPECT_EQ(canvas.at(80, 50), kWhite);
        EXPECT_EQ(canvas.at(50, 19), kWhite);
        EXPECT_EQ(canvas.at(50, 80), kWhite);
    }
}

TEST_F(PaintRasterObjectTest, HugelyStretchedBitmapShowsTheVisiblePart) {
    Canvas canvas(100, 100);
    Drawing drawing;
    // The middle of the bitmap is at the canvas's top-left corner: only the black quarter shows.
    addQuadrants(drawing, KRN_ROWS_TOP_DOWN, px(-1e12, -1e12), px(1e12, 1e12));
    ASSERT_EQ(drawing.paint(canvas), 1);
    EXPECT_EQ(canvas.at(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(canvas.at(99, 99), (Rgb{0, 0, 0}));
}

// On a vector surface a picture goes out as its own pixels with a scaling transform, however
// few of them reach the view: the same device pixels show the same samples as when it is
// painted into an image.
TEST_F(PaintRasterObjectTest, VectorSurfacesShowTheSamePixelsAsImages) {
    struct Case {
        const char* name;
        int32_t width, height; // pixels of the picture
        VecPoint a, b;
    };
    const Case cases[] = {
        {"one sample, stretched", 1, 1, px(3, 7), px(93, 91)},
        {"a few samples, stretched", 5, 5, px(3, 7), px(93, 91)},
        {"a few samples, stretched and cut by the view", 7, 7, px(-40, -25), px(130, 160)},
        {"many samples, stretched", 60, 60, px(3, 7), px(93, 91)},
        {"many samples, shrunk", 300, 300, px(10, 10), px(70, 90)},
        {"many samples, far beyond the view", 200, 200, px(-5000, -3000), px(4000, 6000)},
        {"one column of 32767, in tiles", 1, 32767, px(3, 7), px(93, 91)},
        {"a row of 30000, in tiles beyond the view", 30000, 3, px(-5000, 10), px(4000, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHandle bitmap{};
        ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, c.width, c.height, 24, 0, 0,
                                  KRN_ROWS_BOTTOM_UP, 0, 0),
                  1);
        std::vector<uint8_t> row(static_cast<size_t>(bitmap.bytesPerRow));
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 37 + y);
                row[3 * x + 1] = static_cast<uint8_t>(y * 53);
                row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 29);
            }
            ASSERT_EQ(krnPutRow(&bitmap, row.data(), y, static_cast<uint32_t>(row.size())),
                      static_cast<int32_t>(row.size()));
        }
        Canvas image(100, 100);
        Canvas vector(100, 100);
        for (Canvas* canvas : {&image, &vector}) {
            Drawing drawing;
            VecRaster r = describe<VecRaster>(VEC_RASTER);
            r.pointA = c.a;
            r.pointB = c.b;
            r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
            r.bitmap = bitmap;
            drawing.add(r);
            ASSERT_EQ(drawing.paint(*canvas, canvas == &image ? Target::Bitmap : Target::Recording),
                      1);
        }
        krnFreeBitmap(&bitmap);
        int32_t differing = 0;
        for (int32_t y = 0; y < 100; ++y) {
            for (int32_t x = 0; x < 100; ++x)
                differing += image.at(x, y) == vector.at(x, y) ? 0 : 1;
        }
        EXPECT_EQ(differing, 0);
    }
}

int32_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// On a PDF page a picture is one image however it is shaped or stretched, never a shape per
// sample: the page holds one image object (one per tile of 16384 samples a side) and about
// the picture's bytes. Pictures one pixel thin and as long as a side may be are written like
// any other.
TEST_F(PaintRasterObjectTest, PicturesGoToAPdfPageAsOneImage) {
    struct Case {
        const char* name;
        int32_t width, height;
        VecPoint a, b;
        size_t images; // image objects on the page
    };
    const Case cases[] = {
        {"a few samples, stretched", 3, 2, px(10, 10), px(90, 90), 1},
        {"32 x 32, stretched", 32, 32, px(10, 10), px(90, 90), 1},
        {"one column of 32767", 1, 32767, px(10, 10), px(90, 90), 2},
        {"one row of 32767", 32767, 1, px(10, 10), px(90, 90), 2},
        {"one row of 32767, far wider than the view", 32767, 1, px(-9000, 10), px(9000, 90), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHandle bitmap{};
        ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, c.width, c.height, 24, 0, 0,
                                  KRN_ROWS_TOP_DOWN, 0, 0),
                  1);
        std::string pdf;
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
            reinterpret_cast<cairo_write_func_t>(appendToString), &pdf, 100, 100);
        {
            Drawing drawing;
            drawing.setViewport(0, 0, 100, 100);
            VecRaster r = describe<VecRaster>(VEC_RASTER);
            r.pointA = c.a;
            r.pointB = c.b;
            r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
            r.bitmap = bitmap;
            drawing.add(r);
            KrnDC context = krnCreateSurfaceDC(surface, 100, 100);
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(vecPaint(context, drawing.get(), 1), 1);
            krnDeleteBitmapDC(context);
        }
        krnFreeBitmap(&bitmap);
        cairo_surface_finish(surface);
        EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS)
            << cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        size_t images = 0;
        for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos;
             at = pdf.find("/Subtype /Image", at + 1))
            ++images;
        EXPECT_EQ(images, c.images);
        EXPECT_LT(pdf.size(), static_cast<size_t>(c.width) * c.height * 3 + 16384);
    }
}

TEST_F(PaintRasterObjectTest, BitmapsOfOtherDepthsAreLeftOut) {
    Canvas canvas(20, 20);
    Drawing drawing;
    BitmapHandle bitmap{};
    ASSERT_EQ(
        krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, 2, 2, 8, 0, 0, KRN_ROWS_TOP_DOWN, 0, 0),
        1);
    VecRaster r = describe<VecRaster>(VEC_RASTER);
    r.pointA = px(0, 0);
    r.pointB = px(20, 20);
    r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
    r.bitmap = bitmap;
    drawing.add(r);
    krnFreeBitmap(&bitmap);
    ASSERT_EQ(drawing.paint(canvas), 1);
    EXPECT_EQ(canvas.inkCount(0, 0, 20, 20), 0);
}

} // namespace
} // namespace painttest
