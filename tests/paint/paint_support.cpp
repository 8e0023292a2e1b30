/*
 * Builds small vector drawings, paints them onto a 24-bit bitmap and compares single pixels with
 * what a test expects. checkPicture ties it together: for each target it makes a fresh Canvas and
 * Drawing, lets the case add its objects, paints, and hands the canvas to checkProbes. Painting
 * goes straight to the bitmap or through a cairo recording that is replayed over the canvas's
 * pixels. Canvas moves pixels through one shared row buffer, so reading a pixel overwrites
 * whatever row was being prepared. PaintTest compares the kernels' live block counts around each
 * test.
 */
#include "paint_support.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <ostream>

#include "raster_cairo.h"
#include "raster_test_control.h"
#include "vector_test_control.h"

namespace painttest {

namespace {

// Cairo and fontconfig keep fonts, font maps and the font configuration for the life of the
// process; releasing them at the end keeps the leak checker to what the tests allocate.
class FontCaches : public ::testing::Environment {
  public:
    void TearDown() override {
        // Cairo goes first because its cached fonts hold fontconfig objects, which must be
        // released before FcFini. No cairo object may still be in use here.
        cairo_debug_reset_static_data();
        FcFini();
    }
};

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so nothing here does.
[[maybe_unused]] ::testing::Environment* const fontCaches =
    ::testing::AddGlobalTestEnvironment(new FontCaches);

} // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // A uint8_t would be streamed as a character, so the channels are widened to print as numbers.
    return out << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

Rgb rgbOf(uint32_t color) {
    // Red is the lowest byte: 0xFF0000 gives r = 0, g = 0, b = 255. The casts drop the higher
    // bits.
    return {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
            static_cast<uint8_t>(color >> 16)};
}

Canvas::Canvas(int32_t width, int32_t height, int32_t rowOrder) {
    EXPECT_EQ(krnCreateBitmap(&bitmap_, KRN_BITMAP_HANDLE_SIZE, 1, width, height, 24, 0, 0,
                              rowOrder, 0, 0),
              1);
    // At least one byte is kept even when creation yields no row size, so the buffer is never
    // empty.
    row_.resize(static_cast<size_t>(bitmap_.bytesPerRow > 0 ? bitmap_.bytesPerRow : 1));
    fill(kWhite);
}

Canvas::~Canvas() {
    krnFreeBitmap(&bitmap_);
}

Rgb Canvas::stored(int32_t row, int32_t x) {
    EXPECT_EQ(krnGetRow(&bitmap_, row_.data(), row, static_cast<uint32_t>(bitmap_.bytesPerRow)),
              bitmap_.bytesPerRow);
    // Pixels are stored as blue, green, red, hence the reversed order on return.
    const uint8_t* p = row_.data() + static_cast<size_t>(x) * 3;
    return {p[2], p[1], p[0]};
}

Rgb Canvas::at(int32_t x, int32_t y) {
    // Bottom-up storage keeps the top line last: with height 40, y = 0 is row 39.
    const int32_t row = bitmap_.rowOrder == KRN_ROWS_TOP_DOWN ? y : bitmap_.height - 1 - y;
    return stored(row, x);
}

int32_t Canvas::inkCount(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t count = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x)
            count += ink(x, y) ? 1 : 0;
    }
    return count;
}

void Canvas::fill(Rgb color) {
    for (int32_t x = 0; x < bitmap_.width; ++x) {
        row_[static_cast<size_t>(x) * 3] = color.b;
        row_[static_cast<size_t>(x) * 3 + 1] = color.g;
        row_[static_cast<size_t>(x) * 3 + 2] = color.r;
    }
    for (int32_t y = 0; y < bitmap_.height; ++y) {
        EXPECT_EQ(krnPutRow(&bitmap_, row_.data(), y, static_cast<uint32_t>(bitmap_.bytesPerRow)),
                  bitmap_.bytesPerRow);
    }
}

void Canvas::toSurface(cairo_surface_t* image) {
    // Cairo must finish pending drawing before its pixels are touched directly, and be told
    // afterwards that they changed. The image must be at least as large as the canvas.
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < height(); ++y) {
        uint32_t* target = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int32_t x = 0; x < width(); ++x) {
            const Rgb c = at(x, y);
            // An RGB24 pixel is a native 32-bit word with red above green above blue, so pure red
            // becomes 0xFFFF0000.
            target[x] = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
        }
    }
    cairo_surface_mark_dirty(image);
}

void Canvas::fromSurface(cairo_surface_t* image) {
    cairo_surface_flush(image);
    const uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < height(); ++y) {
        const uint32_t* source = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int32_t x = 0; x < width(); ++x) {
            // The row buffer holds the outgoing row here, so calling at() or stored() inside this
            // loop would destroy it.
            row_[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(source[x]);
            row_[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(source[x] >> 8);
            row_[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(source[x] >> 16);
        }
        const int32_t row = bitmap_.rowOrder == KRN_ROWS_TOP_DOWN ? y : height() - 1 - y;
        EXPECT_EQ(krnPutRow(&bitmap_, row_.data(), row, static_cast<uint32_t>(bitmap_.bytesPerRow)),
                  bitmap_.bytesPerRow);
    }
}

const char* targetName(Target target) {
    return target == Target::Bitmap ? "bitmap context" : "recording surface";
}

Drawing::Drawing() {
    EXPECT_EQ(vecInit(&vector_), 1);
    LayerDescription layer{};
    layer.size = sizeof layer;
    EXPECT_EQ(vecAddLayer(&vector_, &layer, &layer_, VEC_LAYER_LAST), 1);
}

Drawing::~Drawing() {
    vecFree(&vector_);
}

void Drawing::add(VecObjectHeader& description) {
    ObjectHandle object{};
    // A failed assertion leaves only this function; the caller goes on with the test already
    // marked as failed.
    ASSERT_EQ(vecAddObject(&vector_, &layer_, description.objectKind, &description, &object), 1)
        << "kind " << description.objectKind;
}

void Drawing::fit() {
    EXPECT_EQ(vecResetViewC(&vector_, 0), 1);
}

void Drawing::pan(int32_t x, int32_t y) {
    const VecPan offset{x, y};
    EXPECT_EQ(vecSetPan(&vector_, &offset), 1);
}

void Drawing::setViewport(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    vector_.viewport = {left, top, right, bottom};
    viewportSet_ = true;
}

int32_t Drawing::paint(Canvas& canvas, Target target) {
    // Recomputed on each call, so one drawing can be painted onto canvases of different sizes
    // until setViewport fixes the area.
    if (!viewportSet_) vector_.viewport = {0, 0, canvas.width(), canvas.height()};
    if (target == Target::Bitmap) {
        KrnDC context = krnCreateBitmapDC(canvas.bitmap());
        EXPECT_NE(context, nullptr);
        if (context == nullptr) return 0;
        const int32_t status = vecPaint(context, &vector_, 1);
        krnDeleteBitmapDC(context);
        return status;
    }
    const cairo_rectangle_t extents{0, 0, static_cast<double>(canvas.width()),
                                    static_cast<double>(canvas.height())};
    cairo_surface_t* recording =
        cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    KrnDC context = krnCreateSurfaceDC(recording, canvas.width(), canvas.height());
    EXPECT_NE(context, nullptr);
    // Without a context the status is 0, which callers expecting 1 see as a failure, and the code
    // still runs on to release both surfaces.
    const int32_t status = context == nullptr ? 0 : vecPaint(context, &vector_, 1);
    krnDeleteBitmapDC(context);
    // Replayed over what the canvas holds, so painting over it shows as on a bitmap.
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.width(), canvas.height());
    canvas.toSurface(image);
    cairo_t* cairo = cairo_create(image);
    cairo_set_source_surface(cairo, recording, 0, 0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    canvas.fromSurface(image);
    cairo_surface_destroy(image);
    cairo_surface_destroy(recording);
    return status;
}

VecPoint px(double x, double y) {
    return {x, -y, 0, 0};
}

void checkPicture(const PictureCase& c) {
    for (Target target : kTargets) {
        SCOPED_TRACE(c.name + " on the " + targetName(target));
        Canvas canvas(100, 100);
        Drawing drawing;
        // The builder runs once per target, so it must add the same objects each time.
        c.build(drawing);
        // Stops at the first target that fails to paint, since probing an unpainted canvas would
        // only add misleading failures. The caller's loop still goes on to its next case.
        ASSERT_EQ(drawing.paint(canvas, target), 1);
        checkProbes(canvas, c);
    }
}

void checkProbes(Canvas& canvas, const PictureCase& c) {
    for (const Probe& probe : c.probes) {
        const Rgb seen = canvas.at(probe.x, probe.y);
        const std::string where =
            "pixel (" + std::to_string(probe.x) + ", " + std::to_string(probe.y) + ")";
        switch (probe.expect) {
        case Expect::White:
            EXPECT_EQ(seen, kWhite) << where << " should be white";
            break;
        case Expect::Fill:
            // The match is exact, so Fill probes belong away from blended edges; Ink suits those.
            EXPECT_EQ(seen, rgbOf(c.fill)) << where << " should be the fill colour";
            break;
        case Expect::Ink:
            EXPECT_NE(seen, kWhite) << where << " should be painted";
            break;
        }
    }
}

void PaintTest::SetUp() {
    krnTestResetFaults();
    // Counts are taken as a baseline, so blocks already held before the test are not blamed on it.
    rasterBlocks_ = krnTestLiveBlocks(nullptr);
    vectorBlocks_ = vecTestLiveBlocks();
}

void PaintTest::TearDown() {
    // Runs after the test body's locals are destroyed. A Canvas or Drawing kept as a fixture
    // member would still be alive here and count as a leak.
    EXPECT_EQ(krnTestLiveBlocks(nullptr), rasterBlocks_) << "raster kernel blocks leaked";
    EXPECT_EQ(vecTestLiveBlocks(), vectorBlocks_) << "vector kernel blocks leaked";
}

} // namespace painttest
