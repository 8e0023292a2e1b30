// The view covers the ink: every example and a set of generated drawings (every object kind,
// thick pens at every edge with their caps and joins, hairlines, texts of every alignment and
// turn, pictures) show all of their ink inside the picture, in every output:
//  - render (PNG) and the PDF as pdftocairo shows it: the painter clips to the picture, so ink
//    that does not fit shows as ink reaching into the fit's margin; none may come closer to the
//    edge than half the margin;
//  - the SVG as rsvg-convert shows it with its view widened to three times its size each way:
//    nothing may show outside the original view, nor within half the margin of its edge.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "filter_host.h"
#include "geometry.h"
#include "raster_kernel.h"
#include "vector_builder.h"

namespace {

using namespace vecdesc;

constexpr int32_t kGeneratedSide = 400; // generated drawings: their aspect ratio within this
constexpr uint8_t kInk = 16;            // alpha above which a pixel holds ink

// ---- the drawings ----

struct Drawing {
    std::string name;
    std::string path; // a DRW file
};

using Fill = std::function<void(VectorHandle*, LayerHandle*)>;

template <class T> void add(VectorHandle* v, LayerHandle* l, const T& d) {
    ObjectHandle object{};
    ASSERT_EQ(vecAddObject(v, l, d.header.objectKind, &d.header, &object), 1);
}

// A 4 x 4 picture of four colours stretched between the corners.
void addPicture(VectorHandle* v, LayerHandle* l, VecPoint a, VecPoint b) {
    BitmapHandle bitmap{};
    ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, 4, 4, 24, 0, 0, KRN_ROWS_TOP_DOWN,
                              0, 0),
              1);
    for (int32_t y = 0; y < 4; ++y) {
        std::vector<uint8_t> row(12, 0);
        for (int32_t x = 0; x < 4; ++x)
            row[static_cast<size_t>(x) * 3 + static_cast<size_t>((x + y) % 3)] = 200;
        ASSERT_EQ(krnPutRow(&bitmap, row.data(), y, 12), 12);
    }
    VecRaster r = describe<VecRaster>(VEC_RASTER);
    r.pointA = a;
    r.pointB = b;
    r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
    r.bitmap = bitmap;
    add(v, l, r);
    krnFreeBitmap(&bitmap);
}

// A drawing made in the vector model and saved as a DRW file through the filter.
Drawing generated(const std::string& name, const Fill& fill) {
    drwtest::TestVector drawing;
    LayerDescription layer = layerDescription(u"one");
    LayerHandle handle{};
    EXPECT_EQ(vecAddLayer(drawing.get(), &layer, &handle, VEC_LAYER_LAST), 1);
    fill(drawing.get(), &handle);
    const std::string path = drwtest::tempPath(name + ".drw");
    EXPECT_EQ(drwtest::callSave(drawing.get(), path), 1) << name;
    return {name, path};
}

VecText turned(const std::u16string& words, VecPoint at, double height, uint32_t align,
               int32_t escapement) {
    VecText t = text(words, at, height, align);
    t.font.lfEscapement = escapement;
    return t;
}

std::vector<Drawing> drawings() {
    std::vector<Drawing> out;
    for (const char* example : {"chart", "dashboard", "floorplan", "logo", "schematic"})
        out.push_back({example, std::string(DRW_SOURCE_DIR) + "/examples/" + example + ".drw"});

    static std::vector<VecPoint> zigzag{point(0, 0),   point(30, 40),  point(60, 0), point(90, 40),
                                        point(120, 0), point(150, 40), point(180, 0)};
    static std::vector<VecPoint> star{point(100, 0), point(130, 90), point(40, 30), point(160, 30),
                                      point(70, 90)};
    static std::vector<VecPoint> wild{point(0, 0), point(-60, 120), point(240, 120),
                                      point(180, 0)}; // a Bezier curve swinging far out
    static std::vector<uint8_t> drawTypes{VEC_PT_MOVETO,
                                          VEC_PT_LINETO,
                                          VEC_PT_BEZIERTO,
                                          VEC_PT_BEZIERTO,
                                          VEC_PT_BEZIERTO,
                                          VEC_PT_LINETO,
                                          VEC_PT_LINETO | VEC_PT_CLOSEFIGURE};
    static std::vector<VecPoint> drawPoints{point(0, 0),   point(60, 0),  point(90, 30),
                                            point(60, 60), point(30, 90), point(0, 60),
                                            point(-20, 30)};

    // Thick pens on every edge: a frame of lines (round caps), a dashed one (butt caps).
    for (const uint32_t style : {VEC_PEN_SOLID, VEC_PEN_DASH}) {
        out.push_back(generated("edges-" + std::to_string(style), [&](auto v, auto l) {
            add(v, l, line(point(0, 0), point(200, 0), pen(0x000000, 20, style)));
            add(v, l, line(point(200, 0), point(200, 120), pen(0x800000, 12, style)));
            add(v, l, line(point(200, 120), point(0, 120), pen(0x008000, 16, style)));
            add(v, l, line(point(0, 120), point(0, 0), pen(0x000080, 8, style)));
        }));
    }
    // Joins: sharp corners of thick polylines and polygons at the drawing's extremes.
    out.push_back(generated("joins", [&](auto v, auto l) {
        add(v, l, polyline(zigzag, pen(0x0000C0, 14)));
        add(v, l, polygon(star, pen(0x004000, 10), brush(0x40C0FF)));
    }));
    // Every object kind, each with a pen thick enough to cross the margin.
    out.push_back(generated("kinds", [&](auto v, auto l) {
        add(v, l, rectangle(point(180, 140), point(0, 80), pen(0xC00000, 12), nullBrush()));
        add(v, l, ellipse(point(90, 110), 60, 30, pen(0x404040, 9), brush(0xFFFF00)));
        add(v, l, curve(wild, pen(0x800080, 8)));
        add(v, l, curveEx(VEC_QUADCURVE, zigzag, false, pen(0x008080, 9)));
        add(v, l, curveEx(VEC_SPLINE, star, true, pen(0x808000, 7)));
        add(v, l, polyDraw(drawPoints, drawTypes, pen(0x000080, 10), brush(0xFFC080)));
        add(v, l, circle(point(260, 60), 25, pen(0x000000, 10), brush(0xFF8080)));
        add(v, l, arc(point(200, 10), 30, 20, 250, pen(0x0000FF, 12)));
        add(v, l,
            filledArc(VEC_PIE, point(240, 150), 30, 30, 120, pen(0x000000, 11), brush(0x80FF80)));
        add(v, l,
            filledArc(VEC_CHORD, point(150, -30), 30, 200, 140, pen(0x000000, 9), brush(0x8080FF)));
        add(v, l, vertex(point(300, -40), pen(0xFF0000, 24)));
    }));
    // Hairlines (pens of width 0 draw a pixel wide) on the drawing's outline.
    out.push_back(generated("hairlines", [&](auto v, auto l) {
        add(v, l, line(point(0, 0), point(1000, 0), pen(0x000000, 0)));
        add(v, l, line(point(0, 0), point(0, 700), pen(0x000000, 0)));
        add(v, l, line(point(1000, 700), point(0, 700), pen(0x000000, 0)));
        add(v, l, line(point(1000, 700), point(1000, 0), pen(0x000000, 1)));
    }));
    // A drawing that is one horizontal line, thick: its ink has a height the outline lacks.
    out.push_back(generated("flat-line", [&](auto v, auto l) {
        add(v, l, line(point(0, 0), point(300, 0), pen(0x000000, 30)));
    }));
    // Texts at the drawing's edges, in every alignment, upright and turned.
    static const std::u16string words = u"Harbour Lane 12";
    for (const int32_t turn : {0, 300, 900, 1800, 2700}) {
        out.push_back(generated("text-" + std::to_string(turn), [&](auto v, auto l) {
            int k = 0;
            for (const uint32_t h : {uint32_t{VEC_ALIGN_LEFT}, uint32_t{VEC_ALIGN_CENTER},
                                     uint32_t{VEC_ALIGN_RIGHT}}) {
                for (const uint32_t w :
                     {0u, uint32_t{VEC_ALIGN_BASELINE}, uint32_t{VEC_ALIGN_BOTTOM}}) {
                    VecText t =
                        turned(words, point((k % 3) * 150.0, (k / 3) * 60.0), 24, h | w, turn);
                    t.font.lfWeight = k == 6 ? 700 : 400;
                    t.font.lfItalic = k == 7;
                    add(v, l, t);
                    ++k;
                }
            }
        }));
    }
    // A text alone, of glyphs wider than most, italic, its last glyph leaning out of its advance.
    static const std::u16string wide = u"WWWWWWf"; // the text points into it
    out.push_back(generated("text-alone", [&](auto v, auto l) {
        VecText t = turned(wide, point(0, 0), 40, VEC_ALIGN_RIGHT | VEC_ALIGN_BASELINE, 0);
        t.font.lfItalic = 1;
        add(v, l, t);
    }));
    // Pictures at the edges, with a thin line between them.
    out.push_back(generated("pictures", [&](auto v, auto l) {
        addPicture(v, l, point(0, 0), point(60, 40));
        addPicture(v, l, point(200, 140), point(140, 90));
        add(v, l, line(point(60, 40), point(140, 90), pen(0x000000, 0)));
    }));
    return out;
}

// ---- pictures ----

struct Alpha {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> alpha;
    bool ink(int32_t x, int32_t y) const {
        return alpha[static_cast<size_t>(y) * static_cast<size_t>(width) + x] > kInk;
    }
};

bool readAlpha(const std::string& path, Alpha& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_GA;
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    std::vector<uint8_t> ga(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, ga.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    image.alpha.resize(ga.size() / 2);
    for (size_t i = 0; i < image.alpha.size(); ++i)
        image.alpha[i] = ga[2 * i + 1];
    return true;
}

int run(const std::string& command, std::string& log) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        log.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& argument) {
    std::string out = "'";
    for (const char c : argument)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Where ink lies in an image of the picture's width x height placed at (left, top) of a larger
// one (or the whole image): pixels outside the picture, and pixels outside the picture's inner
// part (the picture less half the fit's margin on each side).
struct Spill {
    int64_t outside = 0;
    int64_t nearEdge = 0;
};

Spill spill(const Alpha& image, int32_t left, int32_t top, int32_t width, int32_t height) {
    const int32_t bandX = std::max(1, static_cast<int32_t>(width * geo::kFitMargin / 2));
    const int32_t bandY = std::max(1, static_cast<int32_t>(height * geo::kFitMargin / 2));
    Spill s;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (!image.ink(x, y)) continue;
            const int32_t px = x - left;
            const int32_t py = y - top;
            if (px < 0 || py < 0 || px >= width || py >= height) ++s.outside;
            if (px < bandX || py < bandY || px >= width - bandX || py >= height - bandY)
                ++s.nearEdge;
        }
    }
    return s;
}

class InkTest : public drwtest::FilterTest {};

struct Row {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    Spill png, pdf, svg;
};

drw_status exportAs(drw_document* document, const std::string& path, drw_format format,
                    int32_t width, int32_t height) {
    drw_export_options options;
    drw_export_options_init(&options);
    options.width = width;
    options.height = height;
    options.transparent = 1;
    return drw_export_file(document, path.c_str(), format, &options);
}

// The SVG's view and its size widened to three times each way, about the same centre.
bool widen(std::string& svg, int32_t width, int32_t height) {
    const size_t at = svg.find("viewBox=\"");
    if (at == std::string::npos) return false;
    const size_t end = svg.find('"', at + 9);
    std::istringstream box(svg.substr(at + 9, end - at - 9));
    double x = 0, y = 0, w = 0, h = 0;
    if (!(box >> x >> y >> w >> h)) return false;
    std::ostringstream wide;
    wide.precision(17);
    wide << "viewBox=\"" << x - w << ' ' << y - h << ' ' << 3 * w << ' ' << 3 * h << '"';
    svg.replace(at, end + 1 - at, wide.str());
    const std::string size =
        "width=\"" + std::to_string(width) + "px\" height=\"" + std::to_string(height) + "px\"";
    const size_t sizeAt = svg.find(size);
    if (sizeAt == std::string::npos) return false;
    svg.replace(sizeAt, size.size(),
                "width=\"" + std::to_string(3 * width) + "px\" height=\"" +
                    std::to_string(3 * height) + "px\"");
    return true;
}

Row measure(const Drawing& d) {
    Row row;
    row.name = d.name;
    drw_document* document = drw_new();
    EXPECT_EQ(drw_load_file(document, d.path.c_str()), DRW_OK) << d.name;
    const bool example = d.path.find("/examples/") != std::string::npos;
    EXPECT_EQ(drw_image_size(document, example ? 0 : kGeneratedSide, example ? 0 : kGeneratedSide,
                             DRW_SIZE_FIT, &row.width, &row.height),
              DRW_OK);
    const std::string stem = drwtest::tempPath(d.name);
    std::string log;

    // Render.
    EXPECT_EQ(exportAs(document, stem + ".png", DRW_FORMAT_PNG, row.width, row.height), DRW_OK)
        << drw_error_message(document);
    Alpha png;
    EXPECT_TRUE(readAlpha(stem + ".png", png)) << d.name;
    row.png = spill(png, 0, 0, row.width, row.height);

    // The PDF, as poppler's cairo output shows it at the same size.
    EXPECT_EQ(exportAs(document, stem + ".pdf", DRW_FORMAT_PDF, row.width, row.height), DRW_OK)
        << drw_error_message(document);
    EXPECT_EQ(run("pdftocairo -png -singlefile -transp -scale-to-x " + std::to_string(row.width) +
                      " -scale-to-y " + std::to_string(row.height) + " " + quoted(stem + ".pdf") +
                      " " + quoted(stem + "-pdf"),
                  log),
              0)
        << log;
    Alpha pdf;
    EXPECT_TRUE(readAlpha(stem + "-pdf.png", pdf)) << d.name;
    row.pdf = spill(pdf, 0, 0, row.width, row.height);

    // The SVG, widened.
    EXPECT_EQ(exportAs(document, stem + ".svg", DRW_FORMAT_SVG, row.width, row.height), DRW_OK)
        << drw_error_message(document);
    drw_free(document);
    std::string svg = readText(stem + ".svg");
    EXPECT_TRUE(widen(svg, row.width, row.height)) << d.name;
    {
        std::ofstream wide(stem + "-wide.svg", std::ios::binary);
        wide << svg;
    }
    EXPECT_EQ(
        run("rsvg-convert -o " + quoted(stem + "-wide.png") + " " + quoted(stem + "-wide.svg"),
            log),
        0)
        << log;
    Alpha wide;
    EXPECT_TRUE(readAlpha(stem + "-wide.png", wide)) << d.name;
    row.svg = spill(wide, row.width, row.height, row.width, row.height);
    return row;
}

TEST_F(InkTest, NoInkLiesOutsideThePicture) {
    std::vector<Row> rows;
    for (const Drawing& d : drawings())
        rows.push_back(measure(d));
    // The table: pixels of ink outside the picture / within half the margin of its edge.
    int cut = 0;
    std::printf("%-16s %11s %13s %13s %13s\n", "drawing", "size", "PNG", "PDF", "SVG");
    for (const Row& r : rows) {
        std::printf("%-16s %5d x %-5d %6lld/%-6lld %6lld/%-6lld %6lld/%-6lld\n", r.name.c_str(),
                    r.width, r.height, static_cast<long long>(r.png.outside),
                    static_cast<long long>(r.png.nearEdge), static_cast<long long>(r.pdf.outside),
                    static_cast<long long>(r.pdf.nearEdge), static_cast<long long>(r.svg.outside),
                    static_cast<long long>(r.svg.nearEdge));
        cut += r.png.nearEdge + r.pdf.nearEdge + r.svg.nearEdge != 0;
        EXPECT_EQ(r.svg.outside, 0) << r.name << ": SVG ink outside the picture";
        EXPECT_EQ(r.svg.nearEdge, 0) << r.name << ": SVG ink at the picture's edge";
        EXPECT_EQ(r.png.nearEdge, 0) << r.name << ": PNG ink at the picture's edge";
        EXPECT_EQ(r.pdf.nearEdge, 0) << r.name << ": PDF ink at the picture's edge";
    }
    std::printf("ink at the edge of %d of %zu drawings\n", cut, rows.size());
}

} // namespace
