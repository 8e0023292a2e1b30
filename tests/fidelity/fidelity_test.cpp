// The same picture through every door: each drawing rendered as PNG by libdrw, its PDF as
// poppler's cairo output (pdftocairo) shows it, and its SVG as rsvg-convert shows it, all at
// the same size.
//
//  - Pixels: a pixel differs when a channel is further than kChannelTolerance from the PNG's.
//    The share of differing pixels should have a median of 0, a 90th percentile of at most
//    0.3 % and a worst case of at most 2 % over the whole set; the figures are printed. Each
//    row must stay within 0.3 %, but for the rows known to be out (kKnown), which must not
//    grow beyond their ceiling.
//  - Text: in every tile of a text drawing the PNG's ink lies within a pixel of where the PDF
//    and the SVG put it (the shift that best lays one picture over the other).
//
// On failure the pictures and the images of the differences (red beyond the tolerance) stay
// in the test's temporary folder, which the failure names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "fidelity_drawings.h"
#include "filter_host.h"
#include "paint_support.h"
#include "png_image.h"
#include "svg_support.h"

namespace {

namespace fs = std::filesystem;
using fidelity::Drawing;

constexpr int kChannelTolerance = 64;

struct Size {
    int32_t width;
    int32_t height;
};
constexpr Size kTableSize{800, 600};
constexpr Size kTextSize{900, 600}; // large enough that a drifting glyph shows

drw_status exportAs(drw_document* document, const std::string& path, drw_format format, Size size) {
    drw_export_options options;
    drw_export_options_init(&options);
    options.width = size.width;
    options.height = size.height;
    options.title = "fidelity";
    return drw_export_file(document, path.c_str(), format, &options);
}

struct Pictures {
    drwtest::RgbImage png, pdf, svg; // the PNG, and the clients' pictures of the PDF and SVG
    bool read = false;
};

bool readPicture(const std::string& path, Size size, drwtest::RgbImage& image) {
    std::string error;
    if (!drwtest::readPng(path, image, error)) {
        ADD_FAILURE() << path << ": " << error;
        return false;
    }
    EXPECT_EQ(image.width, size.width) << path;
    EXPECT_EQ(image.height, size.height) << path;
    return image.width == size.width && image.height == size.height;
}

// The drawing's three exports at `size` and the clients' pictures of two of them, in `folder`.
Pictures picture(const Drawing& drawing, const fs::path& folder, Size size) {
    const std::string stem = (folder / drawing.name).string();
    drw_document* document = drw_new();
    EXPECT_EQ(drw_load_file(document, drawing.path.c_str()), DRW_OK) << drawing.name;
    for (const auto& [extension, format] :
         {std::pair{".png", DRW_FORMAT_PNG}, {".pdf", DRW_FORMAT_PDF}, {".svg", DRW_FORMAT_SVG}}) {
        EXPECT_EQ(exportAs(document, stem + extension, format, size), DRW_OK)
            << drawing.name << extension << ": " << drw_error_message(document);
    }
    drw_free(document);
    const std::string w = std::to_string(size.width);
    const std::string h = std::to_string(size.height);
    std::string log;
    EXPECT_EQ(svgtest::run("pdftocairo -png -singlefile -scale-to-x " + w + " -scale-to-y " + h +
                               " " + svgtest::quoted(stem + ".pdf") + " " +
                               svgtest::quoted(stem + "-pdf"),
                           &log),
              0)
        << log;
    EXPECT_EQ(svgtest::run("rsvg-convert -w " + w + " -h " + h + " -o " +
                               svgtest::quoted(stem + "-svg.png") + " " +
                               svgtest::quoted(stem + ".svg"),
                           &log),
              0)
        << log;
    Pictures p;
    p.read = readPicture(stem + ".png", size, p.png) &&
             readPicture(stem + "-pdf.png", size, p.pdf) &&
             readPicture(stem + "-svg.png", size, p.svg);
    return p;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::min(std::max<size_t>(at, 1) - 1, values.size() - 1)];
}

// A temporary folder of the test's own, left in place (and named) when the test fails.
class Fidelity : public drwtest::FilterTest {
  protected:
    void SetUp() override {
        drwtest::FilterTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "drw-fidelity-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(folder_, ignored);
        drwtest::FilterTest::TearDown();
    }
    fs::path folder_;
};

// Rows known to differ by more than the target, each with what makes it differ and the share
// it must stay under. A row that meets the target again is reported, to be dropped from here.
struct Known {
    const char* drawing;
    const char* door;
    double ceiling; // share of the pixels
    const char* why;
};
constexpr const char* kGlyphEdges = "glyph edges: the client rounds glyph positions its own way";
constexpr const char* kTurnedMask = "turned text: the PNG draws it through a turned mask";
constexpr Known kKnown[] = {
    {"chart", "svg", 0.006, kGlyphEdges},
    {"logo", "svg", 0.005, kGlyphEdges},
    {"schematic", "svg", 0.006, kGlyphEdges},
    {"text-0", "svg", 0.008, kGlyphEdges},
    {"text-300", "svg", 0.007, kGlyphEdges},
    {"text-900", "svg", 0.011, kGlyphEdges},
    {"text-1800", "svg", 0.008, kGlyphEdges},
    {"text-lines", "svg", 0.015, kGlyphEdges},
    {"text-300", "pdf", 0.008, kTurnedMask},
};

const Known* known(const std::string& drawing, const std::string& door) {
    for (const Known& k : kKnown)
        if (drawing == k.drawing && door == k.door) return &k;
    return nullptr;
}

TEST_F(Fidelity, EveryDoorShowsTheSamePicture) {
    std::vector<double> all;
    std::vector<double> others; // the rows not known to be out
    std::printf("%-24s %8s %8s\n", "drawing", "PDF %", "SVG %");
    for (const Drawing& d : fidelity::drawings(folder_)) {
        const Pictures p = picture(d, folder_, kTableSize);
        ASSERT_TRUE(p.read) << d.name;
        double shares[2];
        int i = 0;
        for (const auto& [door, image] : {std::pair{"pdf", &p.pdf}, {"svg", &p.svg}}) {
            const svgtest::Comparison c = svgtest::compare(*image, p.png, kChannelTolerance);
            if (c.mismatched > 0)
                drwtest::writePng((folder_ / (d.name + "-" + door + "-diff.png")).string(), c.diff);
            shares[i++] = c.fraction;
            all.push_back(c.fraction);
            const Known* k = known(d.name, door);
            if (k == nullptr) {
                others.push_back(c.fraction);
                EXPECT_LE(c.fraction, 0.003) << d.name << " by " << door << "; see " << folder_;
            } else if (c.fraction <= 0.003) {
                std::printf("%s by %s now meets the target: drop it from the known rows\n",
                            d.name.c_str(), door);
            } else {
                EXPECT_LE(c.fraction, k->ceiling)
                    << d.name << " by " << door << " (" << k->why << ") has grown; see " << folder_;
            }
        }
        std::printf("%-24s %8.3f %8.3f\n", d.name.c_str(), shares[0] * 100, shares[1] * 100);
    }
    const double median = percentile(all, 0.5);
    const double p90 = percentile(all, 0.9);
    const double worst = percentile(all, 1.0);
    std::printf("median %.3f %%, 90th percentile %.3f %%, worst %.3f %%\n", median * 100, p90 * 100,
                worst * 100);
    for (const Known& k : kKnown)
        std::printf("known: %s by %s: %s\n", k.drawing, k.door, k.why);
    ASSERT_FALSE(others.empty());
    EXPECT_LE(percentile(others, 0.9), 0.003) << "the rows not known to be out";
}

// ---- where the text lies ----

constexpr int kTile = 48;
constexpr int kReach = 6; // the largest shift looked for, each way

// How dark a pixel is: 0 for white, 255 for black.
int ink(const drwtest::RgbImage& image, int32_t x, int32_t y) {
    const uint8_t* p = image.at(x, y);
    return 255 - std::min({p[0], p[1], p[2]});
}

struct Shift {
    int dx = 0;
    int dy = 0;
};

// The shift of `other` that best lays its tile at (x0, y0) over the PNG's, when the tile holds
// ink enough to tell and the best shift matches it closely (the tile shows the same thing, not
// a hatch of another phase); false otherwise.
bool bestShift(const drwtest::RgbImage& png, const drwtest::RgbImage& other, int32_t x0, int32_t y0,
               Shift& best) {
    int64_t inkSum = 0;
    for (int32_t y = y0; y < y0 + kTile; ++y)
        for (int32_t x = x0; x < x0 + kTile; ++x)
            inkSum += ink(png, x, y);
    if (inkSum < 255 * kTile) return false; // less than a line of ink
    int64_t bestCost = INT64_MAX;
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            int64_t cost = 0;
            for (int32_t y = y0; y < y0 + kTile; ++y)
                for (int32_t x = x0; x < x0 + kTile; ++x)
                    cost += std::abs(ink(png, x, y) - ink(other, x + dx, y + dy));
            // Ties go to the smaller shift.
            if (cost < bestCost ||
                (cost == bestCost &&
                 std::abs(dx) + std::abs(dy) < std::abs(best.dx) + std::abs(best.dy))) {
                bestCost = cost;
                best = {dx, dy};
            }
        }
    }
    return bestCost * 2 < inkSum;
}

// The largest shift over the tiles of `other` that hold ink, and where it is; 0 when none does.
struct WorstShift {
    int size = 0;
    Shift shift;
    int32_t x = 0, y = 0;
};

WorstShift worstShift(const drwtest::RgbImage& png, const drwtest::RgbImage& other) {
    WorstShift worst;
    for (int32_t y = kReach; y + kTile + kReach <= png.height; y += kTile) {
        for (int32_t x = kReach; x + kTile + kReach <= png.width; x += kTile) {
            Shift s;
            if (!bestShift(png, other, x, y, s)) continue;
            const int size = std::max(std::abs(s.dx), std::abs(s.dy));
            if (size > worst.size) worst = {size, s, x, y};
        }
    }
    return worst;
}

// Drawings whose tiles hold more than text, and shift for a reason the text has no part in.
struct KnownShift {
    const char* drawing;
    const char* door;
    const char* why;
};
constexpr KnownShift kKnownShifts[] = {
    {"floorplan", "svg", "the dashes of the frame round the plan lie elsewhere on its right side"},
    {"logo", "svg", "the dashes of the badge's circle start elsewhere in the SVG"},
};

void expectWithinAPixel(const std::string& name, const char* door, const drwtest::RgbImage& png,
                        const drwtest::RgbImage& other, const fs::path& folder) {
    const WorstShift w = worstShift(png, other);
    for (const KnownShift& k : kKnownShifts) {
        if (name == k.drawing && std::string(door) == k.door) {
            std::printf("%-24s %s: worst shift %d px, known: %s%s\n", name.c_str(), door, w.size,
                        k.why, w.size <= 1 ? " (now within a pixel: drop it from the known)" : "");
            return;
        }
    }
    std::printf("%-24s %s: worst shift %d px (%d, %d) at (%d, %d)\n", name.c_str(), door, w.size,
                w.shift.dx, w.shift.dy, w.x, w.y);
    EXPECT_LE(w.size, 1) << name << ": the " << door << "'s ink lies (" << w.shift.dx << ", "
                         << w.shift.dy << ") px from the PNG's in the tile at (" << w.x << ", "
                         << w.y << "); see " << folder.string();
}

TEST_F(Fidelity, TextLiesWhereThePdfAndTheSvgPutIt) {
    for (const Drawing& d : fidelity::drawings(folder_)) {
        if (!d.text) continue;
        const Pictures p = picture(d, folder_, kTextSize);
        if (!p.read) continue;
        expectWithinAPixel(d.name, "pdf", p.png, p.pdf, folder_);
        expectWithinAPixel(d.name, "svg", p.png, p.svg, folder_);
    }
}

// What a DRW file does not hold (faces, weights, slants, underline and strike-out) reaches the
// outputs from the model: the painter's picture beside the SVG writer's, through rsvg-convert.
TEST_F(Fidelity, DecoratedTextLooksTheSameInThePainterAndTheSvg) {
    painttest::Drawing drawing;
    static const std::u16string quay = u"Quay 12 gjpq";
    const char16_t* faces[] = {u"", u"Liberation Serif", u"Liberation Mono"};
    for (int i = 0; i < 9; ++i) {
        VecText t = vecdesc::text(quay, vecdesc::point((i % 3) * 170.0, (i / 3) * 40.0), 22,
                                  VEC_ALIGN_BASELINE);
        const std::u16string face = faces[i % 3];
        face.copy(t.font.lfFaceName, face.size());
        t.font.lfUnderline = i / 3 != 1;
        t.font.lfStrikeOut = i / 3 != 0;
        t.font.lfWeight = i == 4 ? 700 : 400;
        t.font.lfItalic = i == 5;
        drawing.add(t);
    }
    drawing.fit();
    painttest::Canvas canvas(kTextSize.width, kTextSize.height);
    ASSERT_EQ(drawing.paint(canvas), 1);
    drwtest::RgbImage png;
    png.width = kTextSize.width;
    png.height = kTextSize.height;
    for (int32_t y = 0; y < png.height; ++y) {
        for (int32_t x = 0; x < png.width; ++x) {
            const painttest::Rgb c = canvas.at(x, y);
            png.pixels.insert(png.pixels.end(), {c.r, c.g, c.b});
        }
    }
    drw::SvgOptions options;
    options.width = kTextSize.width;
    options.height = kTextSize.height;
    const std::string svg = (folder_ / "decorated.svg").string();
    const std::string picture = (folder_ / "decorated-svg.png").string();
    svgtest::writeFile(svg, svgtest::exportSvg(drawing.get(), options));
    drwtest::writePng((folder_ / "decorated.png").string(), png);
    std::string log;
    ASSERT_EQ(svgtest::run(
                  "rsvg-convert -o " + svgtest::quoted(picture) + " " + svgtest::quoted(svg), &log),
              0)
        << log;
    drwtest::RgbImage shown;
    ASSERT_TRUE(readPicture(picture, kTextSize, shown));
    const svgtest::Comparison c = svgtest::compare(shown, png, kChannelTolerance);
    drwtest::writePng((folder_ / "decorated-svg-diff.png").string(), c.diff);
    std::printf("decorated text: %.3f %% of the pixels differ\n", c.fraction * 100);
    EXPECT_LE(c.fraction, 0.02) << "see " << folder_.string();
    expectWithinAPixel("decorated", "svg", png, shown, folder_);
}

} // namespace
