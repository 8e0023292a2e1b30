// The view: fit mode, the viewport, pan, the white background and painting over.

#include <cmath>

#include "paint_support.h"

namespace painttest {
namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class PaintViewTest : public PaintTest {};

// Neither the background white nor a colour any test here draws with, so a pixel still black after
// painting was never written.
constexpr Rgb kBlackRgb{0, 0, 0};

// Each case fits the drawing to 96% of the tighter direction and centres it in the other. For the
// wide view that is 96 pixels of height, so 96 of width as well, and (200 - 96) / 2 = 52 on the
// left.
TEST_F(PaintViewTest, FitModeCentresTheDrawingKeepingItsAspectWithAMargin) {
    struct Case {
        const char* name;
        int32_t canvasWidth;
        int32_t canvasHeight;
        double drawingWidth;
        double drawingHeight;
        // Where the drawing's rectangle must land, in pixels.
        int32_t left, top, right, bottom;
    };
    const Case cases[] = {
        // 0.48 pixels per unit: 96 of 100 pixels wide, 48 high, centred.
        {"wide drawing, square view", 100, 100, 200, 100, 2, 26, 98, 74},
        // 0.96 pixels per unit: limited by the height.
        {"square drawing, wide view", 200, 100, 100, 100, 52, 2, 148, 98},
        {"tall drawing, square view", 100, 100, 50, 100, 26, 2, 74, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.canvasWidth, c.canvasHeight);
        Drawing drawing;
        auto whole = rectangle({0, 0, 0, 0}, {c.drawingWidth, c.drawingHeight, 0, 0}, nullPen(),
                               brush(kBlue));
        // A marker in the drawing's top-left corner (y grows upwards in the drawing).
        auto marker =
            rectangle({0, c.drawingHeight * 0.9, 0, 0},
                      {c.drawingWidth * 0.1, c.drawingHeight, 0, 0}, nullPen(), brush(kRed));
        // The marker has to come second: it lies inside the blue rectangle and shows only because
        // later objects paint over earlier ones.
        drawing.add(whole);
        drawing.add(marker);
        drawing.fit();
        // ASSERT leaves the whole test, not just this case, so no pixels are compared after a
        // failed paint and the remaining cases do not run.
        ASSERT_EQ(drawing.paint(canvas), 1);
        const int32_t midX = (c.left + c.right) / 2;
        const int32_t midY = (c.top + c.bottom) / 2;
        EXPECT_EQ(canvas.at(midX, midY), rgbOf(kBlue));
        // The probes keep off the edge pixels themselves, so rounding there cannot fail the test.
        // With edges 2 and 98, columns 3 and 96 must be blue while 0 and 99 must be white; 1, 2,
        // 97 and 98 go unchecked.
        EXPECT_EQ(canvas.at(c.left + 1, midY), rgbOf(kBlue));
        EXPECT_EQ(canvas.at(c.right - 2, midY), rgbOf(kBlue));
        EXPECT_EQ(canvas.at(midX, c.top + 1 + (c.bottom - c.top) / 10), rgbOf(kBlue));
        EXPECT_EQ(canvas.at(midX, c.bottom - 2), rgbOf(kBlue));
        EXPECT_EQ(canvas.at(c.left - 2, midY), kWhite);
        EXPECT_EQ(canvas.at(c.right + 1, midY), kWhite);
        EXPECT_EQ(canvas.at(midX, c.top - 2), kWhite);
        EXPECT_EQ(canvas.at(midX, c.bottom + 1), kWhite);
        // Together with the next check this fixes the direction of y: a picture flipped vertically
        // would show the red at the bottom left instead.
        EXPECT_EQ(canvas.at(c.left + 1, c.top + 1), rgbOf(kRed)) << "top-left marker on top";
        EXPECT_EQ(canvas.at(c.left + 1, c.bottom - 2), rgbOf(kBlue));
    }
}

// A line along one axis has no extent in the other, so the scale can come only from its length:
// 0.96 pixels per unit for the horizontal line, 96 / 50 = 1.92 for the vertical one. The flat
// direction is just centred, which puts the line at pixel 50.
TEST_F(PaintViewTest, FitModeShowsADrawingFlatInOneDirection) {
    struct Case {
        const char* name;
        VecPoint a, b;
        // A probe is judged by the array it sits in, so a new one must go into the matching array.
        Probe on[3];
        Probe off[3];
    };
    const Case cases[] = {
        {"horizontal line",
         {0, 0, 0, 0},
         {100, 0, 0, 0},
         {{50, 50, Expect::Ink}, {3, 50, Expect::Ink}, {96, 50, Expect::Ink}},
         {{50, 45, Expect::White}, {0, 50, Expect::White}, {99, 50, Expect::White}}},
        {"vertical line",
         {7, -20, 0, 0},
         {7, 30, 0, 0},
         {{50, 50, Expect::Ink}, {50, 3, Expect::Ink}, {50, 96, Expect::Ink}},
         {{45, 50, Expect::White}, {50, 0, Expect::White}, {50, 99, Expect::White}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        Drawing drawing;
        // Width 0 must still leave visible ink, whatever the scale.
        auto l = line(c.a, c.b, pen(kRed, 0));
        drawing.add(l);
        drawing.fit();
        ASSERT_EQ(drawing.paint(canvas), 1);
        for (const Probe& p : c.on)
            EXPECT_TRUE(canvas.ink(p.x, p.y)) << p.x << ", " << p.y;
        for (const Probe& p : c.off)
            EXPECT_FALSE(canvas.ink(p.x, p.y)) << p.x << ", " << p.y;
    }
}

// With no extent in either direction there is no length to derive a scale from, yet the point must
// move from (1000, 1000) to the centre of the canvas.
TEST_F(PaintViewTest, FitModeShowsADrawingOfOnePointInTheMiddle) {
    Canvas canvas(100, 100);
    Drawing drawing;
    auto dot = vertex({1000, 1000, 0, 0}, pen(kRed, 4));
    drawing.add(dot);
    drawing.fit();
    ASSERT_EQ(drawing.paint(canvas), 1);
    // The centre is the corner shared by pixels 49 and 50, so a dot centred there has to cover
    // both.
    EXPECT_EQ(canvas.at(50, 50), rgbOf(kRed));
    EXPECT_EQ(canvas.at(49, 49), rgbOf(kRed));
    // Rows 0 to 44 stay white, which shows that the dot is not blown up by the fit.
    EXPECT_EQ(canvas.inkCount(0, 0, 100, 45), 0);
}

TEST_F(PaintViewTest, FitModeLeavesOutObjectsWithoutFiniteGeometry) {
    Canvas canvas(100, 100);
    Drawing drawing;
    // Added first, so the bounds must also survive a bad object that precedes the good one. If NAN
    // or INFINITY entered them, the blue rectangle could not land on pixels 2 to 98.
    auto broken = line({NAN, 0, 0, 0}, {1, INFINITY, 0, 0}, pen(kRed, 1));
    auto whole = rectangle({0, 0, 0, 0}, {100, 100, 0, 0}, nullPen(), brush(kBlue));
    drawing.add(broken);
    drawing.add(whole);
    drawing.fit();
    ASSERT_EQ(drawing.paint(canvas), 1);
    EXPECT_EQ(canvas.at(3, 3), rgbOf(kBlue));
    EXPECT_EQ(canvas.at(96, 96), rgbOf(kBlue));
    EXPECT_EQ(canvas.at(0, 50), kWhite);
    EXPECT_EQ(canvas.at(99, 50), kWhite);
}

// Positive values move the picture right and down. In fit mode the rectangle then starts at column
// 12 and row 7, so (5, 50) and (50, 4), blue without the pan, turn white. Without fit, columns 10
// to 30 become 30 to 50.
TEST_F(PaintViewTest, PanMovesThePictureInDevicePixels) {
    struct Case {
        const char* name;
        bool fit;
        int32_t panX, panY;
        Probe probes[4];
    };
    // The rectangle covers pixels 2 to 98 in fit mode, 10 to 30 without.
    const Case cases[] = {
        {"fit mode",
         true,
         10,
         5,
         {{5, 50, Expect::White},
          {15, 50, Expect::Fill},
          {50, 4, Expect::White},
          {50, 10, Expect::Fill}}},
        {"one unit per pixel",
         false,
         20,
         0,
         {{15, 20, Expect::White},
          {35, 20, Expect::Fill},
          {45, 20, Expect::Fill},
          {55, 20, Expect::White}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        Drawing drawing;
        if (c.fit) {
            auto r = rectangle({0, 0, 0, 0}, {100, 100, 0, 0}, nullPen(), brush(kBlue));
            drawing.add(r);
            drawing.fit();
        } else {
            // Without fit the position on the canvas follows directly from the coordinates, so the
            // corners are given as pixels through px.
            auto r = rectangle(px(10, 10), px(30, 30), nullPen(), brush(kBlue));
            drawing.add(r);
        }
        drawing.pan(c.panX, c.panY);
        ASSERT_EQ(drawing.paint(canvas), 1);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(canvas.at(p.x, p.y), p.expect == Expect::White ? kWhite : rgbOf(kBlue))
                << p.x << ", " << p.y;
        }
    }
}

TEST_F(PaintViewTest, PaintingStaysInsideTheViewport) {
    struct Case {
        const char* name;
        bool fit;
    };
    for (const Case& c : {Case{"fit mode", true}, Case{"one unit per pixel", false}}) {
        SCOPED_TRACE(c.name);
        Canvas canvas(100, 100);
        // Black separates three outcomes: untouched pixels stay black, the background turns white
        // and the rectangle blue.
        canvas.fill(kBlackRgb);
        Drawing drawing;
        // The arguments are edges, not a size: the viewport is 50 pixels wide and high, the lower
        // right quarter of the canvas.
        drawing.setViewport(50, 50, 100, 100);
        if (c.fit) {
            // 0.48 pixels per unit: pixels 51 to 99.
            auto r = rectangle({0, 0, 0, 0}, {100, 100, 0, 0}, nullPen(), brush(kBlue));
            drawing.add(r);
            drawing.fit();
        } else {
            // The origin is the viewport's corner: pixels 10 to 60, cut at 50.
            auto r = rectangle({-40, 40, 0, 0}, {10, -10, 0, 0}, nullPen(), brush(kBlue));
            drawing.add(r);
        }
        ASSERT_EQ(drawing.paint(canvas), 1);
        EXPECT_EQ(canvas.at(55, 55), rgbOf(kBlue));
        // Without fit the rectangle would cover this pixel and the next two, so black proves the
        // clipping. In fit mode they show that the white background stops at the viewport too.
        EXPECT_EQ(canvas.at(20, 20), kBlackRgb) << "outside the viewport";
        EXPECT_EQ(canvas.at(45, 55), kBlackRgb) << "outside the viewport";
        EXPECT_EQ(canvas.at(55, 45), kBlackRgb) << "outside the viewport";
        if (c.fit) {
            EXPECT_EQ(canvas.at(50, 50), kWhite) << "the viewport's margin";
        }
        // Only without fit, where the rectangle ends at 60; in fit mode it reaches 99 and this
        // pixel is blue.
        if (!c.fit) {
            EXPECT_EQ(canvas.at(65, 65), kWhite) << "beyond the rectangle";
        }
    }
}

// Fit mode has no bounds to work from here, and painting must still succeed. The canvas starts
// black, so an ink count of 0 means that every pixel was painted white.
TEST_F(PaintViewTest, EmptyDrawingPaintsTheViewportWhite) {
    for (bool fit : {true, false}) {
        SCOPED_TRACE(fit ? "fit mode" : "one unit per pixel");
        Canvas canvas(40, 30);
        canvas.fill(kBlackRgb);
        Drawing drawing;
        if (fit) drawing.fit();
        ASSERT_EQ(drawing.paint(canvas), 1);
        EXPECT_EQ(canvas.inkCount(0, 0, 40, 30), 0);
    }
}

// The value 0 clears the background to white before drawing, 1 draws onto the existing pixels. The
// rectangle appears either way; only the pixels around it differ.
TEST_F(PaintViewTest, PaintOverKeepsWhatTheBitmapHolds) {
    const Rgb green = rgbOf(kGreen);
    for (int32_t paintOver : {0, 1}) {
        SCOPED_TRACE(paintOver);
        Canvas canvas(100, 100);
        canvas.fill(green);
        Drawing drawing;
        // Set directly in the structure behind the drawing, and before paint, which reads it.
        drawing.get()->paintOver = paintOver;
        auto r = rectangle(px(10, 10), px(30, 30), nullPen(), brush(kBlue));
        drawing.add(r);
        ASSERT_EQ(drawing.paint(canvas), 1);
        EXPECT_EQ(canvas.at(20, 20), rgbOf(kBlue));
        EXPECT_EQ(canvas.at(60, 60), paintOver == 1 ? green : kWhite);
        EXPECT_EQ(canvas.at(0, 99), paintOver == 1 ? green : kWhite);
    }
}

} // namespace
} // namespace painttest
