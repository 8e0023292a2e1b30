// Painting tests: a 24-bit canvas read back pixel by pixel, a drawing built through the vector
// kernel's public operations (with descriptions from vector_builder.h), and probes of
// expected pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "raster_kernel.h"
#include "vector_builder.h"
#include "vector_kernel.h"

namespace painttest {

using namespace vecdesc;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// Colours as the kernel takes them: 0x00BBGGRR.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kBlack = 0x000000;
constexpr Rgb kWhite{255, 255, 255};
Rgb rgbOf(uint32_t color);

// A bitmap to paint on; pixels are read back in image coordinates (row 0 at the top).
class Canvas {
  public:
    Canvas(int32_t width, int32_t height, int32_t rowOrder = KRN_ROWS_TOP_DOWN);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    BitmapHandle* bitmap() { return &bitmap_; }
    int32_t width() const { return bitmap_.width; }
    int32_t height() const { return bitmap_.height; }
    Rgb at(int32_t x, int32_t y);
    // The pixel at column x of storage row `row`, whatever the row order.
    Rgb stored(int32_t row, int32_t x);
    bool ink(int32_t x, int32_t y) { return !(at(x, y) == kWhite); }
    // Pixels of the rectangle [x0, x1) x [y0, y1) that are not white.
    int32_t inkCount(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void fill(Rgb color);
    // Copies the canvas into a cairo RGB24 image surface and back.
    void toSurface(cairo_surface_t* image);
    void fromSurface(cairo_surface_t* image);

  private:
    BitmapHandle bitmap_{};
    std::vector<uint8_t> row_;
};

// Where a drawing is painted: a drawing context on the canvas's bitmap (an image surface,
// painted pixel by pixel), or a cairo recording surface replayed onto the canvas afterwards
// (everything through cairo, as for PDF or SVG hosts).
enum class Target { Bitmap, Recording };
constexpr Target kTargets[] = {Target::Bitmap, Target::Recording};
const char* targetName(Target target);

// A drawing with one layer; freed at the end of its scope.
class Drawing {
  public:
    Drawing();
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    VectorHandle* get() { return &vector_; }
    // Adds the description (its header already carries size and kind).
    void add(VecObjectHeader& description);
    template <class T> void add(T& description) { add(description.header); }
    void fit();
    void pan(int32_t x, int32_t y);
    void setViewport(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Paints onto the canvas, with the viewport covering the canvas unless one was set;
    // returns vecPaint's status.
    int32_t paint(Canvas& canvas, Target target = Target::Bitmap);

  private:
    VectorHandle vector_{};
    LayerHandle layer_{};
    bool viewportSet_ = false;
};

// Without fit mode a drawing unit is a pixel and y is flipped: the drawing point of pixel
// coordinates (x, y).
VecPoint px(double x, double y);

// What a probed pixel must show.
enum class Expect {
    White,
    Fill, // exactly the case's fill colour
    Ink,  // anything but white
};

struct Probe {
    int32_t x;
    int32_t y;
    Expect expect;
};

// One row of a picture table: objects added to a drawing, then pixels probed.
struct PictureCase {
    std::string name;
    std::function<void(Drawing&)> build;
    std::vector<Probe> probes;
    uint32_t fill = kBlue;
};

// Paints the case on a white 100 x 100 canvas without fit mode, on every target, and checks
// every probe.
void checkPicture(const PictureCase& c);
void checkProbes(Canvas& canvas, const PictureCase& c);

// Checks that the kernels hold no more blocks after the test than before it.
class PaintTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    int64_t rasterBlocks_ = 0;
    int64_t vectorBlocks_ = 0;
};

} // namespace painttest
