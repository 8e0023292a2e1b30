// A bitmap is painted pixel by pixel, other surfaces through cairo: busy drawings come out
// alike on both, up to the shading of edge pixels.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "paint_support.h"

namespace painttest {
namespace {

// Compares what the painting targets make of the same content. The first test fills a drawing with
// pseudo-random objects, paints it both on a bitmap and through a recording, and limits how far
// the two pictures may differ. The second paints a dashed figure whole and again panned partly out
// of view, on each target, and expects the shared part to match. Random and the helpers built on
// it draw from one running state, so adding, removing or moving a draw changes all the objects
// after it.
class PaintTargetsTest : public PaintTest {};

// A small generator of its own, so that a seed gives the same numbers on every platform, which the
// standard distributions do not promise. The unsigned arithmetic wraps at 32 bits, and the low 8
// bits are dropped from each result.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double between(double low, double high) {
        // Steps of a ten-thousandth of the range: low can come out, high itself cannot.
        return low + (high - low) * (next() % 10000) / 10000.0;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

VecPen randomPen(Random& r, bool dashedToo) {
    // Without dashes no number is drawn for the style, so the same seed leads to different objects
    // in the two modes.
    const uint32_t style = dashedToo ? r.below(5) : static_cast<uint32_t>(VEC_PEN_SOLID);
    return pen(r.next() & 0xFFFFFF, static_cast<int32_t>(r.below(9)), style);
}

VecBrush randomBrush(Random& r) {
    // A quarter of the shapes get no fill, a quarter a hatch and half a plain colour.
    const uint32_t pick = r.below(4);
    if (pick == 0) return nullBrush();
    if (pick == 1) return brush(r.next() & 0xFFFFFF, VEC_BRUSH_HATCHED, r.below(6));
    return brush(r.next() & 0xFFFFFF);
}

void addRandomObjects(Drawing& drawing, uint32_t seed, int count, bool dashed) {
    Random r{seed};
    for (int i = 0; i < count; ++i) {
        // The anchor may lie up to 20 pixels outside the 200 x 150 canvas on any side, so some of
        // the objects are clipped.
        const VecPoint a = px(r.between(-20, 220), r.between(-20, 170));
        switch (r.below(7)) {
        case 0: {
            std::vector<VecPoint> points{a};
            for (uint32_t k = r.below(30) + 1; k > 0; --k) {
                // The reference is read while the new point is being built, before push_back() can
                // move the vector's storage.
                const VecPoint& last = points.back();
                points.push_back({last.x + r.between(-25, 25), last.y + r.between(-25, 25), 0, 0});
            }
            auto p = polyline(points, randomPen(r, dashed));
            drawing.add(p);
            break;
        }
        case 1: {
            std::vector<VecPoint> points{a};
            // Together with the first point this gives 3 to 14 corners scattered about it. Such
            // outlines often cross themselves, which brings the fill rule into play.
            for (uint32_t k = r.below(12) + 2; k > 0; --k) {
                points.push_back({a.x + r.between(-40, 40), a.y + r.between(-40, 40), 0, 0});
            }
            auto p = polygon(points, randomPen(r, dashed), randomBrush(r));
            drawing.add(p);
            break;
        }
        case 2: {
            auto e = ellipse(a, r.between(-40, 40), r.between(-40, 40), randomPen(r, dashed),
                             randomBrush(r));
            drawing.add(e);
            break;
        }
        case 3: {
            // Start angles may be negative and sweeps may pass a full turn in either direction.
            auto f = filledArc(r.below(2) ? VEC_PIE : VEC_CHORD, a, r.between(2, 40),
                               r.between(-360, 360), r.between(-400, 400), randomPen(r, dashed),
                               randomBrush(r));
            drawing.add(f);
            break;
        }
        case 4: {
            auto c = arc(a, r.between(2, 50), r.between(0, 360), r.between(-300, 300),
                         randomPen(r, dashed));
            drawing.add(c);
            break;
        }
        case 5: {
            std::vector<VecPoint> points{a};
            // Each Bezier segment takes three further points, so the curve has 4, 7, 10 or 13 in
            // all.
            for (uint32_t k = 3 * (r.below(4) + 1); k > 0; --k) {
                points.push_back({a.x + r.between(-50, 50), a.y + r.between(-50, 50), 0, 0});
            }
            auto c = curve(points, randomPen(r, dashed));
            drawing.add(c);
            break;
        }
        default: {
            auto rect = rectangle(a, {a.x + r.between(-60, 60), a.y + r.between(-60, 60), 0, 0},
                                  randomPen(r, dashed), randomBrush(r));
            drawing.add(rect);
            break;
        }
        }
    }
}

TEST_F(PaintTargetsTest, BitmapAndCairoSurfacesPaintBusyDrawingsAlike) {
    struct Case {
        const char* name;
        uint32_t seed;
        int objects;
        bool dashed;
    };
    const Case cases[] = {
        {"solid pens", 7, 60, false},
        {"all pen styles", 11, 60, true},
        {"crowded", 23, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas bitmap(200, 150);
        Canvas replayed(200, 150);
        Drawing drawing;
        addRandomObjects(drawing, c.seed, c.objects, c.dashed);
        // Both canvases are painted from the one drawing, not from two built with the same seed,
        // so nothing but the target can make them differ.
        ASSERT_EQ(drawing.paint(bitmap, Target::Bitmap), 1);
        ASSERT_EQ(drawing.paint(replayed, Target::Recording), 1);
        int32_t far = 0;
        int64_t total = 0;
        for (int32_t y = 0; y < 150; ++y) {
            for (int32_t x = 0; x < 200; ++x) {
                const Rgb p = bitmap.at(x, y);
                const Rgb q = replayed.at(x, y);
                // The distance of two pixels is that of their most different channel, from 0 to
                // 255.
                const int d =
                    std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                total += d;
                far += d > 128 ? 1 : 0;
            }
        }
        // Edge pixels are shaded a little differently; a misplaced shape, a wrong fill rule,
        // dash or hatch would differ over whole areas.
        EXPECT_LT(far, 200 * 150 / 300) << "pixels far apart";
        EXPECT_LT(static_cast<double>(total) / (200 * 150), 3.0) << "mean difference per pixel";
    }
}

TEST_F(PaintTargetsTest, DashesStayInPlaceWhenPartOfTheFigureIsOutOfView) {
    struct Case {
        const char* name;
        std::function<void(Drawing&)> build;
    };
    // Each figure reaches below row 60, so after moving down by 90 its lower part is past the
    // canvas's last row, 149. The ellipse, for one, spans rows 20 to 80 and then 110 to 170.
    const Case cases[] = {
        {"dashed polygon",
         [](Drawing& d) {
             std::vector<VecPoint> points = {px(126.9, 34.1), px(118.6, 48.5), px(135.8, 57.0),
                                             px(88.8, 21.8),  px(157.4, 63.1), px(94.3, 73.3)};
             auto p = polygon(points, pen(kBlue, 3, VEC_PEN_DASHDOT), nullBrush());
             d.add(p);
         }},
        {"dotted arc",
         [](Drawing& d) {
             auto a = arc(px(40, 50), 35, 10, 300, pen(kBlue, 4, VEC_PEN_DOT));
             d.add(a);
         }},
        {"dashed ellipse",
         [](Drawing& d) {
             auto e = ellipse(px(100, 50), 60, 30, pen(kBlue, 5, VEC_PEN_DASHDOTDOT), nullBrush());
             d.add(e);
         }},
    };
    for (Target target : kTargets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on the " + targetName(target));
            // Whole, then moved 90 pixels down so that its lower part leaves the view.
            Canvas whole(200, 150);
            Canvas moved(200, 150);
            Drawing first;
            c.build(first);
            ASSERT_EQ(first.paint(whole, target), 1);
            Drawing second;
            c.build(second);
            second.pan(0, 90);
            ASSERT_EQ(second.paint(moved, target), 1);
            int32_t differing = 0;
            // Row y of the whole picture is compared with row y + 90 of the moved one, which
            // leaves rows 0 to 59. Dashes counted from where the outline enters the view, not from
            // its start, would be shifted here.
            for (int32_t y = 0; y + 90 < 150; ++y) {
                for (int32_t x = 0; x < 200; ++x) {
                    const Rgb p = whole.at(x, y);
                    const Rgb q = moved.at(x, y + 90);
                    // The three channel differences are added up, and a sum of up to 96 passes as
                    // edge shading.
                    differing +=
                        std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 96 ? 1
                                                                                             : 0;
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
} // namespace painttest
