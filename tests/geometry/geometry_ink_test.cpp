// Ink extents and the fit of the view that keeps a drawing's ink inside the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geometry.h"
#include "vector_builder.h"
#include "vector_kernel.h"

namespace {

using namespace vecdesc;

// Copies a description of one kind over the front of a zeroed general object, leaving the bytes
// behind it zero. Pointers inside it are copied as pointers, so point arrays and strings must
// outlive the result. The assertion keeps the copy from running past the end of the target.
template <typename T> VecAnyObject any(const T& description) {
    VecAnyObject d{};
    static_assert(sizeof(T) <= sizeof d);
    std::memcpy(&d, &description, sizeof description);
    return d;
}

// The kind comes from the description's own header, so the two cannot disagree. No text measure is
// passed, as nothing added through here is text.
template <typename T> void add(geo::InkExtents& ink, const T& d) {
    ink.add(d.header.objectKind, any(d), 100, nullptr);
}

// Device pixels the ink's box spans at the fit's scale, in each direction.
struct Span {
    double x, y;
};
// The box is asked for at the fit's own scale because a pixel-wide pen covers a different number
// of units at each scale.
Span spanAt(const geo::InkExtents& ink, const geo::Fit& fit) {
    const geo::Box b = ink.at(fit.scale);
    return {(b.maxX - b.minX) * fit.scale, (b.maxY - b.minY) * fit.scale};
}

TEST(GeometryInkFit, TheInkFillsTheImageWithinTheMargin) {
    // Static, so that the fill functions can use it without capturing it, and so that the points
    // outlive the descriptions that refer to them.
    static std::vector<VecPoint> corner{point(0, 0), point(100, 0), point(100, 60)};
    struct Case {
        const char* name;
        std::function<void(geo::InkExtents&)> fill;
        double width, height;
        double scale;            // expected
        double centreX, centreY; // expected
    };
    const double a = 200 * (1 - 2 * geo::kFitMargin); // 192 pixels of a 200-pixel side
    // The expected scale is the usable pixels divided by the ink's units. The thick line spans 100
    // + 10 units, giving 192 / 110. A hairline takes its one pixel off the image instead, giving
    // (192 - 1) / 100. The pen of 2 units would be about 0.38 pixels wide at a scale of 0.191, so
    // it counts as a hairline does.
    const Case cases[] = {
        {"a thick line: half its width beyond each end and side",
         [](auto& ink) { add(ink, line(point(0, 0), point(100, 0), pen(0, 10))); }, 200, 200,
         a / 110, 50, 0},
        {"a hairline: half a pixel beyond, whatever the scale",
         [](auto& ink) { add(ink, line(point(0, 0), point(100, 0), pen(0, 0))); }, 200, 200,
         (a - 1) / 100, 50, 0},
        {"a pen thinner than a pixel at the fit draws a pixel wide",
         [](auto& ink) { add(ink, line(point(0, 0), point(0, 1000), pen(0, 2))); }, 200, 200,
         (a - 1) / 1000, 0, 500},
        {"a thick polyline's corners", [](auto& ink) { add(ink, polyline(corner, pen(0, 20))); },
         200, 200, a / 120, 50, 30},
        {"a null pen draws nothing beyond the outline",
         [](auto& ink) {
             add(ink, rectangle(point(0, 0), point(100, 50), nullPen(), brush(0xFF)));
         },
         200, 200, a / 100, 50, 25},
        {"a dot keeps a unit a pixel", [](auto& ink) { add(ink, vertex(point(7, 7), pen(0, 4))); },
         200, 200, 1, 7, 7},
        {"a dot too wide for that is fitted",
         [](auto& ink) { add(ink, vertex(point(7, 7), pen(0, 400))); }, 200, 200, a / 400, 7, 7},
        {"a hairline dot keeps a unit a pixel",
         [](auto& ink) { add(ink, vertex(point(7, 7), pen(0, 0))); }, 200, 200, 1, 7, 7},
        {"a picture fills its rectangle",
         [](auto& ink) {
             // The corners come in reverse x order and still give a box 20 wide and 40 high.
             // Height decides here: 96 / 40 = 2.4, where the width would allow 192 / 20 = 9.6.
             VecRaster r = describe<VecRaster>(VEC_RASTER);
             r.pointA = point(10, 0);
             r.pointB = point(-10, 40);
             add(ink, r);
         },
         200, 100, (100 * (1 - 2 * geo::kFitMargin)) / 40, 0, 20},
        {"ink in drawing units beside a hairline",
         [](auto& ink) {
             // The thick upright line covers x from 46 to 54, well inside the hairline's length,
             // so the hairline alone sets the scale although the other pen adds more units.
             add(ink, line(point(0, 0), point(100, 0), pen(0, 0)));
             add(ink, line(point(50, -10), point(50, 10), pen(0, 8)));
         },
         200, 200, (a - 1) / 100, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geo::InkExtents ink;
        c.fill(ink);
        const geo::Fit fit = ink.fit(c.width, c.height);
        // The tolerance is relative, as the expected scales run from about 0.19 to 2.4.
        EXPECT_NEAR(fit.scale, c.scale, c.scale * 1e-12);
        EXPECT_NEAR(fit.centreX, c.centreX, 1e-9);
        EXPECT_NEAR(fit.centreY, c.centreY, 1e-9);
        // Checks both directions against the margin, including the one that did not set the scale.
        const Span span = spanAt(ink, fit);
        EXPECT_LE(span.x, c.width * (1 - 2 * geo::kFitMargin) + 1e-9);
        EXPECT_LE(span.y, c.height * (1 - 2 * geo::kFitMargin) + 1e-9);
    }
}

TEST(GeometryInkFit, AnImageTooSmallForAPixelWidePenFitsTheOutlines) {
    geo::InkExtents ink;
    add(ink, line(point(0, 0), point(100, 0), pen(0, 0)));
    // One pixel less the margins leaves 0.96, and taking off the hairline's full pixel would make
    // the scale negative. The outline alone is fitted instead, giving 0.96 / 100.
    const geo::Fit fit = ink.fit(1, 1);
    EXPECT_NEAR(fit.scale, (1 - 2 * geo::kFitMargin) / 100, 1e-15);
    EXPECT_TRUE(std::isfinite(fit.centreX));
    EXPECT_TRUE(geo::InkExtents{}.empty());
    // With no ink there is no extent to divide by, and the scale falls back to 1.
    EXPECT_EQ(geo::InkExtents{}.fit(100, 100).scale, 1);
}

TEST(GeometryInk, CurvesAreBoundedByTheirExtremesNotTheirControlPoints) {
    geo::Outline outline;
    outline.move({0, 0});
    outline.cubic({0, 100}, {100, 100}, {100, 0});
    // At the curve's middle the two control points at y = 100 weigh 3/8 each, which gives 75. The
    // outline's own bounds, checked below, still take in the control points.
    const geo::Box box = geo::curveBounds(outline);
    EXPECT_DOUBLE_EQ(box.maxY, 75); // the curve's top, three quarters of its control points'
    EXPECT_DOUBLE_EQ(box.minX, 0);
    EXPECT_DOUBLE_EQ(box.maxX, 100);
    EXPECT_DOUBLE_EQ(outline.bounds().maxY, 100);
    // An S whose x swings outside its end points both ways.
    outline.clear();
    outline.move({0, 0});
    // At t = 0.1 x is -7.29 + 3.51 + 0.1 = -3.68, and by symmetry 103.68 at t = 0.9, so the
    // extremes lie outside the ends but well inside the control points.
    outline.cubic({-30, 10}, {130, 20}, {100, 30});
    const geo::Box s = geo::curveBounds(outline);
    EXPECT_LT(s.minX, 0);
    EXPECT_GT(s.maxX, 100);
    EXPECT_GT(s.minX, -30);
    EXPECT_LT(s.maxX, 130);
}

// A face two ems wide whose glyphs lean half an em beyond the advance.
class LeaningFace final : public geo::TextMeasure {
  public:
    // The figures are in ems and ignore the run, so at a height of 10 every text advances 20
    // units, however many characters it has.
    bool measure(const geo::TextRun&, bool, geo::TextMetrics& metrics) override {
        metrics.ascent = 0.75;
        metrics.descent = 0.25;
        metrics.advance = 2;
        return true;
    }
    bool glyphBox(const geo::TextRun&, geo::Box& box) override {
        box = geo::Box{};
        box.add(-0.1, -0.2);
        box.add(2.5, 0.7);
        return true;
    }
};

TEST(GeometryInk, TextsByTheirFacesMeasureOrAnEstimate) {
    const std::u16string words = u"abcde";
    struct Case {
        const char* name;
        uint32_t align;
        int32_t escapement;
        bool measured;
        double minX, minY, maxX, maxY;
    };
    // A measured box joins the em box with the glyph box: from the left, x runs from -1 to 25 by
    // the glyphs, while y keeps the full em height. Aligned right, everything moves 20 units left.
    // The escapement is in tenths of a degree, so 900 sends the text upwards. Without a face, five
    // characters take 5 x 0.6 x 10 = 30 units.
    const Case cases[] = {
        // 10 units high at (0, 0): the em box from -2.5 to 7.5 about the baseline.
        {"measured, from the top left", VEC_ALIGN_LEFT, 0, true, -1, -10, 25, 0},
        {"measured, baseline, right", VEC_ALIGN_RIGHT | VEC_ALIGN_BASELINE, 0, true, -21, -2.5, 5,
         7.5},
        {"measured, turned a quarter", VEC_ALIGN_LEFT | VEC_ALIGN_BASELINE, 900, true, -7.5, -1,
         2.5, 25},
        {"estimated: 0.6 of the height a character", VEC_ALIGN_LEFT | VEC_ALIGN_BASELINE, 0, false,
         0, -2, 30, 8},
    };
    LeaningFace face;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VecText t = text(words, point(0, 0), 10, c.align);
        t.font.lfEscapement = c.escapement;
        geo::InkExtents ink;
        ink.add(VEC_TEXT, any(t), 1, c.measured ? &face : nullptr);
        const geo::Box b = ink.at(1);
        EXPECT_NEAR(b.minX, c.minX, 1e-9);
        EXPECT_NEAR(b.minY, c.minY, 1e-9);
        EXPECT_NEAR(b.maxX, c.maxX, 1e-9);
        EXPECT_NEAR(b.maxY, c.maxY, 1e-9);
    }
}

} // namespace
