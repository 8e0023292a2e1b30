/*
 * Builds the list of drawings the fidelity tests compare. Each builder hands a lambda to
 * generated(), which runs it at once on a fresh vector with one layer, saves the result as a DRW
 * file named after the drawing and returns the entry to append. Failed adds and saves are reported
 * through gtest without stopping the list, so an entry can come back with an object lacking. Names
 * must be unique, since the file here and the exports in fidelity_test.cpp are named after them,
 * and the known rows there look drawings up by name.
 */
#include "fidelity_drawings.h"

#include <gtest/gtest.h>

#include <functional>

#include "examples.h"
#include "filter_host.h"
#include "vector_builder.h"

namespace fidelity {

namespace {

namespace fs = std::filesystem;
using namespace vecdesc;

using Fill = std::function<void(VectorHandle*, LayerHandle*)>;

// ASSERT_EQ returns from this helper alone, so a refused object is reported and the caller's next
// add still runs. Only the address of the header is passed, so kind has to name the structure that
// T is.
template <class T> void add(VectorHandle* v, LayerHandle* l, uint32_t kind, const T& d) {
    ObjectHandle object{};
    ASSERT_EQ(vecAddObject(v, l, kind, &d.header, &object), 1);
}

// A drawing made in the vector model and saved as a DRW file through the filter.
Drawing generated(const fs::path& folder, const std::string& name, const Fill& fill,
                  bool text = false) {
    drwtest::TestVector drawing;
    LayerDescription layer = layerDescription(u"one");
    LayerHandle handle{};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(vecAddLayer(drawing.get(), &layer, &handle, VEC_LAYER_LAST), 1);
    fill(drawing.get(), &handle);
    const std::string path = (folder / (name + ".drw")).string();
    EXPECT_EQ(drwtest::callSave(drawing.get(), path), 1) << name;
    return {name, path, text};
}

// Seven points split evenly as a start plus two groups of three or three groups of two, so one
// list serves the polyline, VEC_CURVE and VEC_QUADCURVE.
std::vector<VecPoint> zigzag{point(0, 0),   point(30, 40),  point(60, 0), point(90, 40),
                             point(120, 0), point(150, 40), point(180, 0)};
// Each edge skips a corner, so the closed polygon crosses itself and the fill rule decides whether
// its middle is painted.
std::vector<VecPoint> star{point(100, 0), point(130, 90), point(40, 30), point(160, 30),
                           point(70, 90)};
// Runs parallel to drawPoints, one type for each point, so the two lists must keep the same
// length. The three Bezier entries belong together: (90, 30) and (60, 60) are the controls and
// (30, 90) the end. The last entry draws to (-20, 30) and then closes back to (0, 0).
std::vector<uint8_t> drawTypes{VEC_PT_MOVETO,
                               VEC_PT_LINETO,
                               VEC_PT_BEZIERTO,
                               VEC_PT_BEZIERTO,
                               VEC_PT_BEZIERTO,
                               VEC_PT_LINETO,
                               static_cast<uint8_t>(VEC_PT_LINETO | VEC_PT_CLOSEFIGURE)};
std::vector<VecPoint> drawPoints{point(0, 0),   point(60, 0), point(90, 30), point(60, 60),
                                 point(30, 90), point(0, 60), point(-20, 30)};

void penStyles(const fs::path& folder, std::vector<Drawing>& out) {
    for (const uint32_t style :
         {VEC_PEN_SOLID, VEC_PEN_DASH, VEC_PEN_DOT, VEC_PEN_DASHDOT, VEC_PEN_DASHDOTDOT}) {
        out.push_back(generated(folder, "pens-" + std::to_string(style), [&](auto v, auto l) {
            add(v, l, VEC_POLYLINE, polyline(zigzag, pen(0x0000C0, 1, style)));
            add(v, l, VEC_LINE, line(point(0, 60), point(180, 60), pen(0x008000, 3, style)));
            // Corners given in an unsorted order: the dashes start at the same corner anyway.
            add(v, l, VEC_RECTANGLE,
                rectangle(point(180, 140), point(0, 80), pen(0xC00000, 2, style), nullBrush()));
            add(v, l, VEC_ELLIPSE,
                ellipse(point(90, 110), 40, 20, pen(0x404040, 1, style), nullBrush()));
        }));
    }
}

// Every kind of outline under a dashed pen wide enough that dashes starting at another point,
// or running the other way, show in the comparison.
std::vector<VecPoint> triangle{point(0, -90), point(60, -120), point(20, -140)};
std::vector<VecPoint> wave{point(80, -100), point(110, -60), point(140, -140), point(170, -100)};

void dashedKinds(const fs::path& folder, std::vector<Drawing>& out) {
    out.push_back(generated(folder, "dashed-kinds", [&](auto v, auto l) {
        const VecPen dash = pen(0x0000C0, 3, VEC_PEN_DASH);
        const VecPen dashDot = pen(0xC00000, 3, VEC_PEN_DASHDOT);
        add(v, l, VEC_RECTANGLE, rectangle(point(60, 0), point(0, 40), dash, nullBrush()));
        // Both corners have y 50, so this rectangle has no height and its outline runs out and
        // back over the same stretch from x 80 to x 250.
        add(v, l, VEC_RECTANGLE, rectangle(point(250, 50), point(80, 50), dashDot, nullBrush()));
        add(v, l, VEC_ELLIPSE, ellipse(point(120, 20), 35, 15, dashDot, nullBrush()));
        add(v, l, VEC_CIRCLE, circle(point(210, 10), 25, dash, nullBrush()));
        // The arcs take a negative second angle and the pie and chords a positive one, so the
        // dashes are tried in both directions; -360 and 360 cover the whole turn.
        add(v, l, VEC_ARC, arc(point(30, -50), 22, 45, -360, dashDot));
        add(v, l, VEC_ARC, arc(point(90, -40), 22, 200, -250, dash));
        add(v, l, VEC_PIE, filledArc(VEC_PIE, point(150, -40), 22, 30, 300, dashDot, nullBrush()));
        add(v, l, VEC_CHORD,
            filledArc(VEC_CHORD, point(210, -50), 22, 100, 360, dash, nullBrush()));
        add(v, l, VEC_CHORD,
            filledArc(VEC_CHORD, point(230, -110), 22, 250, 140, dashDot, nullBrush()));
        add(v, l, VEC_POLYGON, polygon(triangle, dash, nullBrush()));
        add(v, l, VEC_CURVE, curve(wave, dashDot));
    }));
}

void kinds(const fs::path& folder, std::vector<Drawing>& out) {
    out.push_back(generated(folder, "kinds", [&](auto v, auto l) {
        // The shapes overlap on purpose of the test's coverage: the curves cross the filled star,
        // so changing the order of these calls changes the picture.
        add(v, l, VEC_POLYGON, polygon(star, pen(0x000000), brush(0x40C0FF)));
        add(v, l, VEC_CURVE, curve(zigzag, pen(0x800080, 2)));
        add(v, l, VEC_QUADCURVE, curveEx(VEC_QUADCURVE, zigzag, false, pen(0x008080, 2)));
        add(v, l, VEC_SPLINE, curveEx(VEC_SPLINE, star, true, pen(0x808000, 1)));
        add(v, l, VEC_POLYDRAW, polyDraw(drawPoints, drawTypes, pen(0x000080), brush(0xFFC080)));
        add(v, l, VEC_CIRCLE, circle(point(200, 60), 25, pen(0x000000), brush(0xFF8080)));
        add(v, l, VEC_ARC, arc(point(200, 10), 30, 20, 250, pen(0x0000FF, 2)));
        add(v, l, VEC_PIE,
            filledArc(VEC_PIE, point(240, 100), 30, 30, 120, pen(0x000000), brush(0x80FF80)));
        add(v, l, VEC_CHORD,
            filledArc(VEC_CHORD, point(150, -30), 30, 200, 140, pen(0x000000), brush(0x8080FF)));
        add(v, l, VEC_POINT, vertex(point(250, -20), pen(0xFF0000, 6)));
    }));
}

void hatches(const fs::path& folder, std::vector<Drawing>& out) {
    out.push_back(generated(folder, "hatches", [&](auto v, auto l) {
        const uint32_t patterns[] = {VEC_HATCH_HORIZONTAL, VEC_HATCH_VERTICAL, VEC_HATCH_FDIAGONAL,
                                     VEC_HATCH_BDIAGONAL,  VEC_HATCH_CROSS,    VEC_HATCH_DIAGCROSS};
        for (int i = 0; i < 6; ++i) {
            // Three squares to a row, 60 wide on a 70 grid, which leaves gaps of 10. Pattern 4,
            // for example, lands at x 70, y 70.
            const double x = (i % 3) * 70.0;
            const double y = (i / 3) * 70.0;
            add(v, l, VEC_RECTANGLE,
                rectangle(point(x, y), point(x + 60, y + 60), pen(0x000000),
                          brush(0x0000FF, VEC_BRUSH_HATCHED, patterns[i])));
        }
    }));
    out.push_back(generated(folder, "hatches-overlapping", [&](auto v, auto l) {
        // This rectangle and the ellipse after it share colour and pattern, so where they overlap
        // their lines coincide only if both hatches are laid from the same origin. The crossed
        // rectangle then covers part of both.
        add(v, l, VEC_RECTANGLE,
            rectangle(point(0, 0), point(100, 80), nullPen(),
                      brush(0x000000, VEC_BRUSH_HATCHED, VEC_HATCH_FDIAGONAL)));
        add(v, l, VEC_ELLIPSE,
            ellipse(point(90, 50), 60, 40, pen(0x000000),
                    brush(0x000000, VEC_BRUSH_HATCHED, VEC_HATCH_FDIAGONAL)));
        add(v, l, VEC_RECTANGLE,
            rectangle(point(40, 20), point(160, 100), nullPen(),
                      brush(0xC00000, VEC_BRUSH_HATCHED, VEC_HATCH_CROSS)));
    }));
}

void texts(const fs::path& folder, std::vector<Drawing>& out) {
    static const std::u16string words = u"Harbour Lane 12";
    for (const int turn : {0, 300, 900, 1800}) {
        const auto fill = [&](auto v, auto l) {
            int k = 0;
            for (const uint32_t h : {VEC_ALIGN_LEFT, VEC_ALIGN_CENTER, VEC_ALIGN_RIGHT}) {
                for (const uint32_t w :
                     {uint32_t{0}, uint32_t{VEC_ALIGN_BASELINE}, uint32_t{VEC_ALIGN_BOTTOM}}) {
                    // The vertical alignment picks the column and the horizontal one the row: k 5
                    // is centred text on the bottom alignment, at (300, 60).
                    const VecPoint at = point((k % 3) * 150.0, (k / 3) * 60.0);
                    VecText t = text(words, at, 14, h | w);
                    // Escapement counts tenths of a degree, so 300 is a turn of 30 degrees.
                    t.font.lfEscapement = turn;
                    add(v, l, VEC_TEXT, t);
                    // Marks the anchor, so that the text's offset from it can be seen.
                    add(v, l, VEC_POINT, vertex(at, pen(0xFF0000, 0)));
                    ++k;
                }
            }
        };
        // Placement is measured for quarter turns only: 300 % 900 is not 0, so text-300 is
        // compared by pixels alone.
        out.push_back(generated(folder, "text-" + std::to_string(turn), fill, turn % 900 == 0));
    }
    // Long lines at several sizes: a glyph placed a fraction of a pixel off at each advance
    // drifts along them.
    static const std::u16string line1 = u"12 Harbour Lane, Portwell: the quay, the old mill";
    static const std::u16string line2 = u"Minimum illumination in willow mill: 1111 lumens";
    out.push_back(generated(
        folder, "text-lines",
        [&](auto v, auto l) {
            double y = 0;
            for (const double size : {9.0, 12.0, 17.0, 23.0}) {
                add(v, l, VEC_TEXT, text(line1, point(0, y), size, VEC_ALIGN_BASELINE));
                add(v, l, VEC_TEXT,
                    text(line2, point(0, y + size * 1.3), size, VEC_ALIGN_BASELINE));
                // The step grows with the size to keep the pairs apart: size 9 puts its lines at 0
                // and 11.7, and size 12 starts at 27.
                y += size * 3;
            }
        },
        true));
}

void thickPens(const fs::path& folder, std::vector<Drawing>& out) {
    out.push_back(generated(folder, "thick-edges", [&](auto v, auto l) {
        // This line lies on the drawing's lowest y and the next on its lowest x, so half of each
        // thick pen falls outside the bare geometry. The circle does the same at the far corner,
        // reaching x 220 and y 140 before its pen is counted.
        add(v, l, VEC_LINE, line(point(0, 0), point(200, 0), pen(0x000000, 20)));
        add(v, l, VEC_LINE, line(point(0, 0), point(0, 120), pen(0x800000, 12)));
        add(v, l, VEC_RECTANGLE,
            rectangle(point(40, 30), point(200, 120), pen(0x0000FF, 16), brush(0xC0C0FF)));
        add(v, l, VEC_CIRCLE, circle(point(200, 120), 20, pen(0x008000, 10), nullBrush()));
    }));
    out.push_back(generated(folder, "hairlines", [&](auto v, auto l) {
        // Width 0 asks for the thinnest line whatever the scale. These three lie on the border of
        // the 1000 by 700 extent.
        add(v, l, VEC_LINE, line(point(0, 0), point(1000, 0), pen(0x000000, 0)));
        add(v, l, VEC_LINE, line(point(0, 0), point(0, 700), pen(0x000000, 0)));
        add(v, l, VEC_LINE, line(point(1000, 700), point(0, 700), pen(0x000000, 0)));
        add(v, l, VEC_POLYLINE, polyline(zigzag, pen(0x0000FF, 0)));
    }));
}

} // namespace

std::vector<Drawing> drawings(const fs::path& folder) {
    std::vector<Drawing> out;
    // Examples are listed where they already are, not copied into the folder, and all are marked
    // as text, so the placement test renders each of them too.
    for (const drwtest::Example& example : drwtest::exampleDrawings())
        out.push_back({fs::path(example.name).stem().string(), example.path, true});
    penStyles(folder, out);
    kinds(folder, out);
    dashedKinds(folder, out);
    hatches(folder, out);
    texts(folder, out);
    thickPens(folder, out);
    return out;
}

} // namespace fidelity
