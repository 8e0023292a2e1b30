// Documents checked against the SVG 1.1 DTD by xmllint: the examples, and drawings made to
// hold every object kind, pen style, hatch, text alignment and escapement, a picture, names and
// texts with markup and characters XML cannot hold, a hidden layer and a title that is not
// UTF-8. The only reports allowed are those about the Inkscape namespace's attributes (the
// layers' mode and label), which the DTD does not know. On failure the document stays beside
// the test as NAME.svg.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "filter_host.h"
#include "svg_support.h"
#include "vector_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace vecdesc;

// xmllint's reports about the document (not those about the DTD itself), less those about the
// attributes of the Inkscape and Sodipodi namespaces: their declarations on the root, and the
// layers' mode and label, which xmllint names without their prefix.
std::string validityReports(const std::string& file) {
    std::string log;
    // The exit status says only that something was reported: the reports are read instead.
    (void)svgtest::run("xmllint --noout --nonet --dtdvalid " + svgtest::quoted(SVG11_DTD) + " " +
                           svgtest::quoted(file),
                       &log);
    std::istringstream lines(log);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        const bool report =
            line.rfind(file + ":", 0) == 0 &&
            (line.find("error") != std::string::npos || line.find("warning") != std::string::npos);
        bool foreign = false;
        for (const char* name :
             {"attribute xmlns:inkscape ", "attribute xmlns:sodipodi ",
              "attribute groupmode of element g", "attribute label of element g"})
            foreign = foreign || line.find(name) != std::string::npos;
        if (report && !foreign) kept += line + "\n";
    }
    return kept;
}

void expectValid(const std::string& name, const std::string& svg) {
    const std::string file = std::string(SVG_OUTPUT_DIR) + "/" + name + ".svg";
    svgtest::writeFile(file, svg);
    const std::string reports = validityReports(file);
    EXPECT_EQ(reports, "") << name << ": " << file;
    if (reports.empty()) fs::remove(file);
}

class Layered {
  public:
    Layered() {
        std::memset(&vector_, 0, sizeof vector_);
        EXPECT_EQ(vecInit(&vector_), 1);
    }
    ~Layered() { vecFree(&vector_); }
    Layered(const Layered&) = delete;
    Layered& operator=(const Layered&) = delete;

    void layer(const char16_t* name) {
        LayerDescription description = layerDescription(name);
        EXPECT_EQ(vecAddLayer(&vector_, &description, &layer_, VEC_LAYER_LAST), 1);
    }
    template <class T> void add(T& object) {
        ObjectHandle added{};
        EXPECT_EQ(vecAddObject(&vector_, &layer_, object.header.objectKind, &object.header, &added),
                  1);
    }
    VectorHandle* get() { return &vector_; }

  private:
    VectorHandle vector_;
    LayerHandle layer_{};
};

// Every kind of shape, each pen style, each hatch.
void shapes(Layered& d) {
    d.layer(u"shapes \"<&>\" \uFFFE");
    static std::vector<VecPoint> zigzag = {point(0, 0), point(50, 50), point(100, 0),
                                           point(150, 50)};
    static std::vector<uint8_t> types = {VEC_PT_MOVETO, VEC_PT_LINETO,
                                         VEC_PT_LINETO | VEC_PT_CLOSEFIGURE, VEC_PT_LINETO};
    uint32_t style = VEC_PEN_SOLID;
    for (uint32_t hatch = VEC_HATCH_HORIZONTAL; hatch <= VEC_HATCH_DIAGCROSS; ++hatch) {
        const double x = hatch * 120.0;
        VecRectangle r = rectangle(point(x, 0), point(x + 100, 80), pen(0x123456, 3, style),
                                   brush(0x336699, VEC_BRUSH_HATCHED, hatch));
        d.add(r);
        style = style == VEC_PEN_DASHDOTDOT ? uint32_t{VEC_PEN_SOLID} : style + 1;
    }
    VecLine l = line(point(0, 100), point(700, 120), pen(0xFF, 8, VEC_PEN_DASH));
    VecEllipse e = ellipse(point(100, 200), 80, 40, pen(), brush(0xFF00));
    VecCircle c = circle(point(300, 200), 40, pen(), nullBrush());
    VecArc a = arc(point(500, 200), 40, 30, 200, pen(0, 2, VEC_PEN_DOT));
    VecFilledArc pie = filledArc(VEC_PIE, point(600, 200), 40, 0, -90, pen(), brush(0xFF));
    VecFilledArc chord = filledArc(VEC_CHORD, point(700, 200), 40, 90, 180, pen(), brush(0xFF));
    VecPolyline pl = polyline(zigzag, pen(0, 1, VEC_PEN_DASHDOT));
    VecPolygon pg = polygon(zigzag, nullPen(), brush(0xFF0000, VEC_BRUSH_HATCHED, 5));
    VecCurve cu = curve(zigzag, pen());
    VecCurveEx q = curveEx(VEC_QUADCURVE, zigzag, true, pen());
    VecCurveEx s = curveEx(VEC_SPLINE, zigzag, false, pen());
    VecPolyDraw pd = polyDraw(zigzag, types, pen(), brush(0xFF));
    VecPointObject v = vertex(point(800, 300), pen(0xFF, 10));
    d.add(l);
    d.add(e);
    d.add(c);
    d.add(a);
    d.add(pie);
    d.add(chord);
    d.add(pl);
    d.add(pg);
    d.add(cu);
    d.add(q);
    d.add(s);
    d.add(pd);
    d.add(v);
}

// Texts in every alignment and a few escapements, with markup and characters XML cannot hold;
// a picture; a hidden layer.
void textsAndPictures(Layered& d) {
    d.layer(u"texts");
    const std::u16string string =
        std::u16string(u"<b>&amp; \"q\" \u0001 \uFFFF ") + char16_t(0xD800) + u" \U0001F600";
    int i = 0;
    for (const uint32_t alignment : {0u, 1u, 2u, 8u, 9u, 10u, 24u}) {
        VecText t = text(string, point(100.0 * i, 400), 20, alignment, pen(0xFF));
        t.font.lfEscapement = (i % 4) * 450;
        t.font.lfUnderline = i % 2;
        t.font.lfStrikeOut = i % 3 == 0;
        const std::u16string face = i % 2 ? u"Liberation Serif" : u"It's <odd> & \"bold\"";
        std::copy(face.begin(), face.end(), t.font.lfFaceName);
        d.add(t);
        ++i;
    }
    BitmapHandle bitmap{};
    ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, 2, 2, 24, 0, 0, KRN_ROWS_TOP_DOWN,
                              0, 0),
              1);
    VecRaster r = describe<VecRaster>(VEC_RASTER);
    r.pointA = point(0, 500);
    r.pointB = point(80, 560);
    r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
    r.bitmap = bitmap;
    d.add(r);
    krnFreeBitmap(&bitmap);
    d.layer(u"hidden");
    VecLine l = line(point(0, 0), point(10, 10));
    d.add(l);
}

TEST(SvgValidity, GeneratedDrawingsAreValidSvg11) {
    const struct {
        const char* name;
        std::function<void(Layered&)> build;
    } cases[] = {
        {"shapes", shapes},
        {"texts-and-pictures", textsAndPictures},
        {"empty", [](Layered& d) { d.layer(u""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layered drawing;
        c.build(drawing);
        drw::SvgOptions options;
        options.width = 500;
        options.height = 400;
        options.title = "caf\xe9 <&> \"t\xff\xfe\"";
        const char* const shown[] = {"shapes \"<&>\" \xEF\xBF\xBD", "texts", nullptr};
        options.layers = shown;
        expectValid(c.name, svgtest::exportSvg(drawing.get(), options));
    }
}

TEST(SvgValidity, TheExamplesAreValidSvg11) {
    for (const auto& entry : fs::directory_iterator(fs::path(DRW_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".drw") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        drwtest::TestVector drawing;
        ASSERT_EQ(drwtest::callLoadVector(entry.path().string(), drawing.get()), 1);
        drw::SvgOptions options;
        options.width = 800;
        options.height = 600;
        options.title = name;
        expectValid("example-" + name, svgtest::exportSvg(drawing.get(), options));
    }
}

} // namespace
