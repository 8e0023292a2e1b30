// Pen styles and widths, and hatched brushes.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "paint_support.h"

namespace painttest {
namespace {

// Checks pen styles, pen widths and hatched brushes on each of the painting targets.
// casesOnTargets() pairs every row of a table with every target, and each pair gets a canvas and a
// drawing of its own, so nothing carries over between them. Dashes are judged by the painted runs
// that runsAlongRow() finds in one pixel row. Widths are judged by how far the ink reaches from
// the line's centre, and hatches by a rule about neighbouring pixels that has to hold at each
// painted pixel of an inner window.
class PaintStyleTest : public PaintTest {};

// Every case on every target.
template <class Case, size_t N>
std::vector<std::pair<Case, Target>> casesOnTargets(const Case (&cases)[N]) {
    // The rows are copied into the pairs, so the result does not depend on the caller's array. The
    // target is the outer loop: the whole table runs on one target before the next begins.
    std::vector<std::pair<Case, Target>> all;
    for (Target target : kTargets) {
        for (const Case& c : cases)
            all.emplace_back(c, target);
    }
    return all;
}

// The longest run of painted pixels along row y between x0 and x1, and how many runs there are.
struct Runs {
    int32_t longest = 0;
    int32_t count = 0;
    int32_t painted = 0;
};

// The row is read from x0 up to but not including x1. Ink at 10, 11, 12 and 15 gives a longest run
// of 3, a count of 2 and 4 painted.
Runs runsAlongRow(Canvas& canvas, int32_t y, int32_t x0, int32_t x1) {
    Runs runs;
    int32_t current = 0;
    for (int32_t x = x0; x < x1; ++x) {
        if (canvas.ink(x, y)) {
            if (current == 0) runs.count += 1;
            current += 1;
            runs.painted += 1;
            // Updated at each painted pixel, so a run still open at x1 counts without a step after
            // the loop.
            runs.longest = std::max(runs.longest, current);
        } else {
            current = 0;
        }
    }
    return runs;
}

TEST_F(PaintStyleTest, PenStylesHaveTheirOwnDashes) {
    struct Case {
        const char* name;
        uint32_t style;
        int32_t longestMin; // the longest painted run along the line
        int32_t longestMax;
        int32_t runsMin; // painted runs over 80 pixels
    };
    const Case cases[] = {
        {"solid", VEC_PEN_SOLID, 80, 80, 1},
        {"dash", VEC_PEN_DASH, 17, 19, 3},
        {"dot", VEC_PEN_DOT, 2, 4, 10},
        {"dash-dot", VEC_PEN_DASHDOT, 8, 10, 6},
        {"dash-dot-dot", VEC_PEN_DASHDOTDOT, 8, 10, 6},
        {"none", VEC_PEN_NULL, 0, 0, 0},
    };
    // The vector returned here is a temporary that the loop keeps alive, so the names bound to its
    // elements stay valid in the body.
    for (const auto& [c, target] : casesOnTargets(cases)) {
        SCOPED_TRACE(std::string(c.name) + " on the " + targetName(target));
        Canvas canvas(100, 100);
        Drawing drawing;
        // Along the middle of pixel row 50, so the line covers exactly that row.
        auto l = line(px(0, 50.5), px(100, 50.5), pen(kRed, 1, c.style));
        drawing.add(l);
        ASSERT_EQ(drawing.paint(canvas, target), 1);
        // The line runs from 0 to 100 but only 80 pixels of it are read, which keeps its two ends
        // out of the measurement. A solid line is therefore one run of 80.
        const Runs runs = runsAlongRow(canvas, 50, 10, 90);
        EXPECT_GE(runs.longest, c.longestMin);
        EXPECT_LE(runs.longest, c.longestMax);
        EXPECT_GE(runs.count, c.runsMin);
        if (c.style == VEC_PEN_NULL) {
            EXPECT_EQ(runs.painted, 0);
        }
        // Rows 49 and 51 are in neither count, which leaves one row of slack on each side of the
        // line.
        EXPECT_EQ(canvas.inkCount(0, 0, 100, 49), 0) << "nothing above the line";
        EXPECT_EQ(canvas.inkCount(0, 52, 100, 100), 0) << "nothing below the line";
    }
}

TEST_F(PaintStyleTest, PenWidthIsInDrawingUnitsAndNeverUnderAPixel) {
    struct Case {
        const char* name;
        bool fit;
        int32_t width;
        int32_t paintedReach; // pixels from the line's centre that are painted
        int32_t whiteFrom;    // and from where on they are white
    };
    // In fit mode the drawing below (48 units high) is shown at 2 pixels per unit.
    const Case cases[] = {
        {"10 units, 1 pixel per unit", false, 10, 4, 7},
        {"5 units, 2 pixels per unit", true, 5, 4, 7},
        {"0 units still shows", false, 0, 0, 2},
        {"0 units in fit mode still shows", true, 0, 0, 2},
    };
    for (const auto& [c, target] : casesOnTargets(cases)) {
        SCOPED_TRACE(std::string(c.name) + " on the " + targetName(target));
        Canvas canvas(100, 100);
        Drawing drawing;
        if (c.fit) {
            // Two null-pen points frame the drawing: 48 x 48 units centred on the line.
            auto a = vertex({0, 0, 0, 0}, nullPen());
            auto b = vertex({48, 48, 0, 0}, nullPen());
            drawing.add(a);
            drawing.add(b);
            // The middle of the frame, 24 units, falls on pixel 50. A quarter unit lower is half a
            // pixel further down, 50.5, the middle of row 50 as in the other branch.
            auto l = line({0, 23.75, 0, 0}, {48, 23.75, 0, 0}, pen(kRed, c.width));
            drawing.add(l);
            drawing.fit();
        } else {
            auto l = line(px(0, 50.5), px(100, 50.5), pen(kRed, c.width));
            drawing.add(l);
        }
        ASSERT_EQ(drawing.paint(canvas, target), 1);
        EXPECT_TRUE(canvas.ink(50, 50));
        EXPECT_TRUE(canvas.ink(50, 50 - c.paintedReach));
        EXPECT_TRUE(canvas.ink(50, 50 + c.paintedReach));
        EXPECT_FALSE(canvas.ink(50, 50 - c.whiteFrom));
        EXPECT_FALSE(canvas.ink(50, 50 + c.whiteFrom));
    }
}

TEST_F(PaintStyleTest, HatchPatternsDrawTheirLinesWithGapsBetween) {
    // Inside the hatched square, with p(x, y) telling whether a pixel is painted.
    using Painted = std::function<bool(int32_t, int32_t)>;
    struct Case {
        const char* name;
        uint32_t hatch;
        std::function<bool(const Painted&, int32_t, int32_t)> holds; // at every painted pixel
    };
    // The single-direction rules ask for the next pixel along the line and for white beside it, so
    // their lines must be one pixel thick. The two cross rules ask only for both neighbours along
    // either direction, since at a crossing the pixels beside one line belong to the other.
    const Case cases[] = {
        {"horizontal", VEC_HATCH_HORIZONTAL,
         [](const Painted& p, int32_t x, int32_t y) { return p(x + 1, y) && !p(x, y + 1); }},
        {"vertical", VEC_HATCH_VERTICAL,
         [](const Painted& p, int32_t x, int32_t y) { return p(x, y + 1) && !p(x + 1, y); }},
        {"forward diagonal rises to the right", VEC_HATCH_FDIAGONAL,
         [](const Painted& p, int32_t x, int32_t y) {
             return p(x + 1, y - 1) && !p(x + 1, y + 1) && !p(x + 1, y);
         }},
        {"backward diagonal falls to the right", VEC_HATCH_BDIAGONAL,
         [](const Painted& p, int32_t x, int32_t y) {
             return p(x + 1, y + 1) && !p(x + 1, y - 1) && !p(x + 1, y);
         }},
        {"cross", VEC_HATCH_CROSS,
         [](const Painted& p, int32_t x, int32_t y) {
             return (p(x + 1, y) && p(x - 1, y)) || (p(x, y + 1) && p(x, y - 1));
         }},
        {"diagonal cross", VEC_HATCH_DIAGCROSS,
         [](const Painted& p, int32_t x, int32_t y) {
             return (p(x + 1, y + 1) && p(x - 1, y - 1)) || (p(x + 1, y - 1) && p(x - 1, y + 1));
         }},
    };
    for (const auto& [c, target] : casesOnTargets(cases)) {
        SCOPED_TRACE(std::string(c.name) + " on the " + targetName(target));
        Canvas canvas(100, 100);
        Drawing drawing;
        auto r =
            rectangle(px(10, 10), px(90, 90), nullPen(), brush(kGreen, VEC_BRUSH_HATCHED, c.hatch));
        drawing.add(r);
        ASSERT_EQ(drawing.paint(canvas, target), 1);
        // On the recording surface (a vector target) hatches are lines, anti-aliased where they
        // run diagonally: a pixel counts as painted when the line covers most of it.
        const bool lines = target == Target::Recording;
        const Painted painted = [&](int32_t x, int32_t y) {
            // The green painted here has no red in it, so red falls from 255 towards 0 as a line
            // covers more of a pixel, and below 128 means more than half.
            return lines ? canvas.at(x, y).r < 128 : canvas.ink(x, y);
        };
        int32_t paintedCount = 0;
        int32_t whiteCount = 0;
        bool holds = true;
        // The window stays 10 pixels inside the rectangle, so the neighbours that the rules look
        // at, from 19 to 80, are hatched area too.
        for (int32_t y = 20; y < 80; ++y) {
            for (int32_t x = 20; x < 80; ++x) {
                if (!painted(x, y)) {
                    whiteCount += 1;
                    continue;
                }
                paintedCount += 1;
                if (lines) {
                    const Rgb shade = canvas.at(x, y);
                    // Green mixed with white keeps its green at 255 and lowers red and blue
                    // equally. Any other shade would come from another colour.
                    EXPECT_TRUE(shade.g == 255 && shade.r == shade.b) << shade;
                } else {
                    EXPECT_EQ(canvas.at(x, y), rgbOf(kGreen));
                }
                // Gathered in one flag, so a broken pattern gives one failure instead of one for
                // each pixel.
                if (!c.holds(painted, x, y)) holds = false;
            }
        }
        EXPECT_TRUE(holds);
        // One line in 8 covers about 450 of the 3600 pixels, above the limit of 360. A cross
        // covers a little under a quarter, which still leaves far more than half of them white.
        EXPECT_GT(paintedCount, 60 * 60 / 10) << "lines about 8 pixels apart";
        EXPECT_GT(whiteCount, 60 * 60 / 2) << "gaps between the lines";
        EXPECT_EQ(canvas.inkCount(0, 0, 100, 9), 0) << "nothing outside the rectangle";
    }
}

TEST_F(PaintStyleTest, HatchedBrushLeavesWhatIsBelowVisibleBetweenItsLines) {
    for (Target target : kTargets) {
        SCOPED_TRACE(targetName(target));
        Canvas canvas(100, 100);
        Drawing drawing;
        auto below = rectangle(px(10, 10), px(90, 90), nullPen(), brush(kBlue));
        // The cross has only horizontal and vertical lines, so no pixel is shaded at a slanted
        // edge and each one can be compared with a pure colour.
        auto hatched = rectangle(px(10, 10), px(90, 90), nullPen(),
                                 brush(kRed, VEC_BRUSH_HATCHED, VEC_HATCH_CROSS));
        drawing.add(below);
        drawing.add(hatched);
        ASSERT_EQ(drawing.paint(canvas, target), 1);
        int32_t red = 0;
        int32_t blue = 0;
        for (int32_t y = 20; y < 80; ++y) {
            for (int32_t x = 20; x < 80; ++x) {
                const Rgb c = canvas.at(x, y);
                red += c == rgbOf(kRed) ? 1 : 0;
                blue += c == rgbOf(kBlue) ? 1 : 0;
            }
        }
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 60 * 60 / 2);
        // Each pixel must be exactly red or exactly blue. A gap painted white, or a blend of the
        // two colours, would make the sum fall short.
        EXPECT_EQ(red + blue, 60 * 60);
    }
}

} // namespace
} // namespace painttest
