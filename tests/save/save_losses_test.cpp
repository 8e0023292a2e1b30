// The warnings a DRW save gives before it writes: one line per kind of loss, counted over the
// objects it touches, and none for a drawing the format holds unchanged.
#include <cmath>
#include <cstring>
#include <functional>

#include "save_losses.h"
#include "save_support.h"

namespace savetest {
namespace {

class SaveLossesTest : public SaveTest {};

// A text with the font the loader gives every text: Arial, character set 1.
VecText loadedText(const std::u16string& text, uint32_t alignment = 0) {
    VecText d = vecdesc::text(text, point(5, 5), 12, alignment);
    static const char16_t kArial[] = u"Arial";
    std::memcpy(d.font.lfFaceName, kArial, sizeof kArial);
    d.font.lfCharSet = 1;
    return d;
}

struct LossCase {
    const char* what;
    std::function<void(SaveLossesTest&)> build;
    std::vector<std::string> lines;
};

TEST_F(SaveLossesTest, OneLinePerKindOfLossCountingTheObjects) {
    static std::vector<VecPoint> four{point(0, 0), point(10, 10), point(20, 0), point(30, 10)};
    static std::vector<VecPoint> fractional{point(0.5, 0), point(10, 10), point(20, 0)};
    static std::vector<uint8_t> curveTypes{VEC_PT_MOVETO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO,
                                           VEC_PT_BEZIERTO};
    static std::vector<uint8_t> lineTypes{VEC_PT_MOVETO, VEC_PT_LINETO, VEC_PT_LINETO,
                                          VEC_PT_LINETO};
    static const std::u16string word = u"Caf\u00E9";
    static const std::u16string outside = u"\u4E2D";
    const LossCase cases[] = {
        {"whole units, curve-shaped path, arc that does not cross",
         [](SaveLossesTest& t) {
             auto line = vecdesc::line(point(1, 2), point(3, 4));
             t.add(line);
             // The brush the loader gives an open curve: none, white.
             auto path = vecdesc::polyDraw(four, curveTypes, vecdesc::pen(),
                                           vecdesc::brush(0x00FFFFFF, VEC_BRUSH_NULL));
             t.add(path);
             auto arc = vecdesc::arc(point(0, 0), 10, 10, 90);
             t.add(arc);
             auto text = loadedText(word);
             t.add(text);
         },
         {}},
        {"three Bezier curves",
         [](SaveLossesTest& t) {
             for (int i = 0; i < 3; ++i) {
                 auto curve = vecdesc::curve(four);
                 t.add(curve);
             }
         },
         {"3 Bezier curves written as polylines"}},
        {"a path with line-tos and a spline",
         [](SaveLossesTest& t) {
             auto path = vecdesc::polyDraw(four, lineTypes);
             t.add(path);
             auto spline = vecdesc::curveEx(VEC_SPLINE, four, false);
             t.add(spline);
         },
         {"1 spline written as a polyline", "1 polydraw path written as polylines"}},
        {"fractional coordinates",
         [](SaveLossesTest& t) {
             auto polygon = vecdesc::polygon(fractional);
             t.add(polygon);
             auto ellipse = vecdesc::ellipse(point(0.25, 0), 5, 5);
             t.add(ellipse);
         },
         {"2 objects moved to whole file units"}},
        {"arcs across the line, full pies and crossing chords",
         [](SaveLossesTest& t) {
             auto arc = vecdesc::arc(point(0, 0), 10, 170, 20);
             t.add(arc);
             auto circle = vecdesc::arc(point(0, 0), 10, 0, -360);
             t.add(circle);
             auto pie = vecdesc::filledArc(VEC_PIE, point(0, 0), 10, 0, 360);
             t.add(pie);
             auto chord = vecdesc::filledArc(VEC_CHORD, point(0, 0), 10, -170, -20);
             t.add(chord);
         },
         {"2 arcs across the 180-degree line or around the whole circle written as two arcs",
          "1 full pie or chord written as an ellipse",
          "1 pie or chord across the 180-degree line written as a polygon"}},
        {"texts",
         [](SaveLossesTest& t) {
             auto bold = loadedText(word);
             bold.font.lfWeight = 700;
             t.add(bold);
             auto centred = loadedText(word, VEC_ALIGN_CENTER);
             t.add(centred);
             auto extra = loadedText(word);
             extra.textExtra = 3;
             t.add(extra);
             auto foreign = loadedText(outside);
             t.add(foreign);
         },
         {"1 text without its font (face, weight, style, orientation)",
          "1 centred text written left-aligned", "1 text without its extra value",
          "1 text with characters outside the ANSI code page, written as '?'"}},
        {"open curves with a brush of their own, a closed one keeps it",
         [](SaveLossesTest& t) {
             for (uint32_t style : {VEC_BRUSH_SOLID, VEC_BRUSH_NULL}) {
                 auto open = vecdesc::polyDraw(four, curveTypes, vecdesc::pen(),
                                               vecdesc::brush(0x000000FF, style));
                 t.add(open);
             }
             static std::vector<uint8_t> closedTypes{VEC_PT_MOVETO, VEC_PT_BEZIERTO,
                                                     VEC_PT_BEZIERTO,
                                                     VEC_PT_BEZIERTO | VEC_PT_CLOSEFIGURE};
             auto closed =
                 vecdesc::polyDraw(four, closedTypes, vecdesc::pen(), vecdesc::brush(0x000000FF));
             t.add(closed);
         },
         {"2 open curves written without their brushes"}},
        {"texts longer than a string record, and U+FFFD",
         [](SaveLossesTest& t) {
             static const std::u16string longText(65536, u'a');
             auto cut = loadedText(longText);
             t.add(cut);
             static const std::u16string fits(65535, u'a');
             auto whole = loadedText(fits);
             t.add(whole);
             static const std::u16string replaced = u"a\uFFFDb";
             auto question = loadedText(replaced);
             t.add(question);
         },
         {"1 text with characters outside the ANSI code page, written as '?'",
          "1 text cut to the 65535 bytes a string record holds"}},
        {"a text whose font height a block piece keeps, but not beyond 16 bits",
         [](SaveLossesTest& t) {
             for (double x : {100.0, 40000.0}) {
                 auto text = loadedText(word);
                 text.anchor = point(x, 0);
                 text.font.lfHeight = 12;
                 t.add(text);
             }
         },
         {"1 text without its font (face, weight, style, orientation)"}},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.what);
        vecEmpty(vector.get());
        hasLayer = false;
        c.build(*this);
        EXPECT_EQ(drwlib::saveLosses(vector.get()), c.lines);
    }
}

// The save refuses an object no origin brings within 16 bits, and says which object and
// which value; every other drawing it can save.
TEST_F(SaveLossesTest, RefusalNamesTheLayerTheObjectAndTheValue) {
    struct Case {
        const char* what;
        std::function<void(SaveLossesTest&)> build;
        std::string refusal;
    };
    static std::vector<VecPoint> wide{point(0, 0), point(70000, 0), point(10, 10)};
    static std::vector<VecPoint> many(16384, point(1, 1));
    static const std::u16string x = u"x"; // a description points into its text
    const Case cases[] = {
        {"objects far out that an origin and a symbol reach",
         [](SaveLossesTest& t) {
             auto line = vecdesc::line(point(90000, -90000), point(98301, -98301));
             t.add(line);
             auto text = vecdesc::text(x, point(-98304, 98304), 10);
             t.add(text);
             auto arc = vecdesc::arc(point(-32768, 0), 0, 0, 90);
             t.add(arc);
         },
         ""},
        {"a span over 65535 units",
         [](SaveLossesTest& t) {
             t.addLayer();
             auto line = vecdesc::line(point(0, 0), point(1, 1));
             t.add(line);
             t.add(line);
             auto polygon = vecdesc::polygon(wide);
             t.add(polygon);
         },
         "layer index 0, object index 2 (polygon): x runs from 0 to 70000, more than the 65535 "
         "units one object can span in a file"},
        {"beyond the reach",
         [](SaveLossesTest& t) {
             auto text = vecdesc::text(x, point(0, -98302), 10);
             t.add(text);
         },
         "layer index 0, object index 0 (text): y reaches 98302, beyond the -98304 to 98301 "
         "units an origin and a symbol reach"},
        {"not a number",
         [](SaveLossesTest& t) {
             auto ellipse = vecdesc::ellipse(point(0, 0), std::nan(""), 1);
             t.add(ellipse);
         },
         "layer index 0, object index 0 (ellipse): a coordinate that is not a finite number"},
        {"a polygon longer than a point record",
         [](SaveLossesTest& t) {
             auto polygon = vecdesc::polygon(many);
             t.add(polygon);
         },
         "layer index 0, object index 0 (polygon): a polygon of 16384 points, more than the "
         "16383 one filled point record holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vecEmpty(vector.get());
        hasLayer = false;
        c.build(*this);
        EXPECT_EQ(drwlib::saveRefusal(vector.get()), c.refusal);
        int32_t status = 0;
        save(status);
        EXPECT_EQ(status, c.refusal.empty() ? 1 : -9) << "the filter's own rule agrees";
    }
}

TEST_F(SaveLossesTest, LayerNamesOutsideTheCodePage) {
    LayerDescription named = vecdesc::layerDescription(u"Etage \u4E2D");
    LayerHandle layer{};
    ASSERT_EQ(vecAddLayer(vector.get(), &named, &layer, VEC_LAYER_LAST), 1);
    LayerDescription plain = vecdesc::layerDescription(u"Caf\u00E9");
    ASSERT_EQ(vecAddLayer(vector.get(), &plain, &layer, VEC_LAYER_LAST), 1);
    EXPECT_EQ(drwlib::saveLosses(vector.get()),
              (std::vector<std::string>{
                  "1 layer name with characters outside the ANSI code page, written as '?'"}));
}

} // namespace
} // namespace savetest
