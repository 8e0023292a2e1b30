// The painter's device geometry called directly: polygon clipping, path flattening, and
// dashed strokes that reach far beyond the view. Linked against the vector kernel's static
// library, without the filter.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "paint_internal.h"

namespace {

using vec::paint::ClipScratch;
using vec::paint::DevicePath;
using vec::paint::DevPoint;
using vec::paint::DevRect;

// Twice the signed area (positive when y-down clockwise).
double signedArea2(const std::vector<DevPoint>& polygon) {
    double sum = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const DevPoint a = polygon[i];
        const DevPoint b = polygon[(i + 1) % polygon.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

TEST(ClipPolygon, KeepsWhatIsInsideTheRectangleWithItsWinding) {
    const DevRect rect{0, 0, 100, 50};
    struct Case {
        const char* name;
        std::vector<DevPoint> polygon;
        double area; // of the clipped polygon
    };
    const Case cases[] = {
        {"inside", {{10, 10}, {30, 10}, {30, 20}, {10, 20}}, 200},
        {"over the left edge", {{-10, 10}, {30, 10}, {30, 20}, {-10, 20}}, 300},
        {"over a corner", {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}, 100},
        {"around the rectangle", {{-1e6, -1e6}, {1e6, -1e6}, {1e6, 1e6}, {-1e6, 1e6}}, 5000},
        {"far out, one corner in", {{50, 25}, {1e12, 25}, {50, 1e12}}, 50 * 25},
        {"counter-clockwise", {{10, 20}, {30, 20}, {30, 10}, {10, 10}}, 200},
        {"outside", {{200, 10}, {300, 10}, {300, 20}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DevPoint> polygon = c.polygon;
        std::vector<DevPoint> spare;
        vec::paint::clipPolygon(polygon, spare, rect);
        EXPECT_NEAR(std::fabs(signedArea2(polygon)) / 2, c.area, 1e-6 * (1 + c.area));
        for (const DevPoint& p : polygon) {
            EXPECT_TRUE(p.x >= rect.left && p.x <= rect.right && p.y >= rect.top &&
                        p.y <= rect.bottom)
                << p.x << ", " << p.y;
        }
        if (c.area > 0) {
            EXPECT_EQ(signedArea2(polygon) > 0, signedArea2(c.polygon) > 0) << "winding";
        }
    }
}

// A quarter circle of radius r about (cx, cy) as one cubic Bezier segment.
void quarterCircle(DevicePath& path, double cx, double cy, double r) {
    const double k = 0.5522847498307936 * r;
    path.moveTo({cx + r, cy});
    path.curveTo({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
}

TEST(FlattenPath, FlattensCurvesNearTheGuardAndMeasuresTheRest) {
    const DevRect guard{0, 0, 200, 200};
    const double quarter = 100 * M_PI / 2; // the arc's length, within the cubic's 0.03 %
    struct Case {
        const char* name;
        double cx, cy; // the quarter circle's centre; radius 100
        bool measure;
        size_t minPoints; // flattened points of the figure
        size_t maxPoints;
        double length; // distance along the figure at its end
        double tolerance;
    };
    const Case cases[] = {
        {"within the guard", 0, 0, false, 20, 200, quarter, 0.1},
        {"beyond the guard, chord only", 1e6, 1e6, false, 2, 2, 100 * M_SQRT2, 1e-6},
        {"beyond the guard, measured", 1e6, 1e6, true, 2, 2, quarter, quarter * 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePath path;
        quarterCircle(path, c.cx, c.cy, 100);
        ClipScratch scratch;
        vec::paint::flattenPath(path, guard, scratch, c.measure);
        ASSERT_EQ(scratch.figureStarts.size(), 1u);
        EXPECT_EQ(scratch.figureClosed[0], 0);
        ASSERT_EQ(scratch.flat.size(), scratch.along.size());
        EXPECT_GE(scratch.flat.size(), c.minPoints);
        EXPECT_LE(scratch.flat.size(), c.maxPoints);
        EXPECT_NEAR(scratch.along.back(), c.length, c.tolerance);
        // Every flattened point lies on the circle (within the flattening's tenth of a pixel).
        for (const DevPoint& p : scratch.flat) {
            EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), 100, 0.1);
        }
        for (size_t i = 1; i < scratch.along.size(); ++i)
            EXPECT_GT(scratch.along[i], scratch.along[i - 1]);
    }
}

TEST(FlattenPath, KeepsFiguresApartAndPullsFarPointsIn) {
    DevicePath path;
    path.moveTo({0, 0});
    path.lineTo({10, 0});
    path.lineTo({10, 10});
    path.close();
    path.moveTo({20, 20});
    path.lineTo({1e300, 20});
    ClipScratch scratch;
    vec::paint::flattenPath(path, DevRect{0, 0, 100, 100}, scratch, false);
    ASSERT_EQ(scratch.figureStarts.size(), 2u);
    EXPECT_EQ(scratch.figureStarts[1], 3u);
    EXPECT_EQ(scratch.figureClosed[0], 1);
    EXPECT_EQ(scratch.figureClosed[1], 0);
    EXPECT_DOUBLE_EQ(scratch.along[2], 20);
    EXPECT_EQ(scratch.along[3], 0) << "each figure is measured from its own start";
    EXPECT_LE(scratch.flat.back().x, 1e150);
    EXPECT_TRUE(std::isfinite(scratch.along.back()));
}

// A canvas of cairo's own, white, for stroking with a given pen.
class StrokeCanvas {
  public:
    StrokeCanvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          cairo_(cairo_create(surface_)) {
        cairo_set_source_rgb(cairo_, 1, 1, 1);
        cairo_paint(cairo_);
        cairo_set_source_rgb(cairo_, 0, 0, 0);
        cairo_set_line_width(cairo_, 3);
        cairo_set_line_cap(cairo_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cairo_, CAIRO_LINE_JOIN_ROUND);
    }
    ~StrokeCanvas() {
        cairo_destroy(cairo_);
        cairo_surface_destroy(surface_);
    }
    StrokeCanvas(const StrokeCanvas&) = delete;
    StrokeCanvas& operator=(const StrokeCanvas&) = delete;

    cairo_t* cairo() { return cairo_; }
    // Pixels that differ by more than `threshold` in any channel.
    int differences(StrokeCanvas& other, int threshold) {
        cairo_surface_flush(surface_);
        cairo_surface_flush(other.surface_);
        const int width = cairo_image_surface_get_width(surface_);
        const int height = cairo_image_surface_get_height(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        const uint8_t* a = cairo_image_surface_get_data(surface_);
        const uint8_t* b = cairo_image_surface_get_data(other.surface_);
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width * 4; x += 4) {
                for (int k = 0; k < 3; ++k) {
                    if (std::abs(a[y * stride + x + k] - b[y * stride + x + k]) > threshold) {
                        ++count;
                        break;
                    }
                }
            }
        }
        return count;
    }
    int inked() {
        StrokeCanvas white(cairo_image_surface_get_width(surface_),
                           cairo_image_surface_get_height(surface_));
        return differences(white, 0);
    }

  private:
    cairo_surface_t* surface_;
    cairo_t* cairo_;
};

// Dashes of a stroke that starts or ends millions of pixels away fall where they fall on the
// same figure stroked whole: the reference is the same geometry moved by whole dash periods,
// so that cairo can stroke it in one piece.
TEST(StrokeInRuns, DashesFallWhereTheWholeFigureHasThem) {
    const double dashes[] = {18, 6, 3, 6}; // period 33
    const double period = 33;
    const DevRect visible{0, 0, 120, 60};
    // About 10 million pixels, and not a whole number of periods, so that the phase at the view
    // tells whether the distance beyond it was counted.
    const double far = period * 300000 + 7;
    struct Case {
        const char* name;
        std::vector<DevPoint> beyond;    // reaching far out
        std::vector<DevPoint> reference; // the same dashes, within cairo's range
        bool closed;
    };
    const Case cases[] = {
        {"from far left", {{-far, 30}, {200, 30}}, {{-2 * period - 7, 30}, {200, 30}}, false},
        {"to far right, from inside", {{5, 20}, {far, 20}}, {{5, 20}, {400, 20}}, false},
        {"bent, from far above",
         {{40, -far}, {40, 40}, {160, 40}},
         {{40, -3 * period - 7}, {40, 40}, {160, 40}},
         false},
        {"closed, through the far corner",
         {{10, 10}, {10, 50}, {far, 50}, {far, 10}},
         {{10, 10}, {10, 50}, {6 * period + 7, 50}, {6 * period + 7, 10}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeCanvas beyond(120, 60);
        DevicePath path;
        for (const DevPoint& p : c.beyond)
            path.lineTo(p);
        if (c.closed) path.close();
        ClipScratch scratch;
        vec::paint::strokeInRuns(beyond.cairo(), path, visible, 3.5, scratch, dashes, 4,
                                 vec::paint::kMaxStrokeRun);
        ASSERT_EQ(cairo_status(beyond.cairo()), CAIRO_STATUS_SUCCESS);

        StrokeCanvas reference(120, 60);
        cairo_set_dash(reference.cairo(), dashes, 4, 0);
        for (const DevPoint& p : c.reference)
            cairo_line_to(reference.cairo(), p.x, p.y);
        if (c.closed) cairo_close_path(reference.cairo());
        cairo_stroke(reference.cairo());
        EXPECT_GT(beyond.inked(), 100);
        EXPECT_EQ(beyond.differences(reference, 64), 0);
    }
}

} // namespace

// A long path is stroked in short runs; with the dash phase carried from run to run and the
// joins where a dash runs through a run's end drawn apart, it looks as stroked whole.
TEST(StrokeInRuns, ShortRunsLookLikeTheWholeStroke) {
    struct Case {
        const char* name;
        std::vector<double> dashes; // none: a solid pen with round caps
    };
    const Case cases[] = {
        {"solid", {}}, {"dash", {18, 6}}, {"dot", {3, 3}}, {"dash-dot-dot", {9, 3, 3, 3, 3, 3}}};
    std::vector<DevPoint> zigzag;
    for (int i = 0; i < 41; ++i)
        zigzag.push_back({10.0 + i * 2.5, i % 2 == 0 ? 10.0 : 50.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.dashes.size());
        const cairo_line_cap_t cap = count > 0 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND;
        StrokeCanvas runs(120, 60);
        cairo_set_line_cap(runs.cairo(), cap);
        DevicePath path;
        for (const DevPoint& p : zigzag)
            path.lineTo(p);
        ClipScratch scratch;
        vec::paint::strokeInRuns(runs.cairo(), path, DevRect{0, 0, 120, 60}, 3.5, scratch,
                                 c.dashes.data(), count, 3);

        StrokeCanvas whole(120, 60);
        cairo_set_line_cap(whole.cairo(), cap);
        cairo_set_dash(whole.cairo(), c.dashes.data(), count, 0);
        for (const DevPoint& p : zigzag)
            cairo_line_to(whole.cairo(), p.x, p.y);
        cairo_stroke(whole.cairo());
        EXPECT_GT(runs.inked(), 500);
        // Edge pixels where two runs overlap are blended twice; nothing else may differ.
        EXPECT_EQ(runs.differences(whole, 96), 0);
    }
}
