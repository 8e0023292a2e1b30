// Load, save, load: every example drawing and a generated drawing of every kind the format
// carries come back as the same drawing. The two loads are compared through their dumps,
// field by field, and through renders at 400 x 300 within the reference-image tolerance.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <cctype>
#include <sstream>

#include "drw/drw.h"
#include "examples.h"
#include "object_builder.h"
#include "save_support.h"

namespace savetest {
namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;
// The reference images' tolerance: a pixel matches when no channel is further than this,
// and this many pixels may fail to match.
constexpr int kChannelTolerance = 16;
constexpr int64_t kAllowedPixels = 24;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A dump line as the text around its numbers and the numbers themselves.
struct Tokens {
    std::string skeleton;
    std::vector<double> numbers;
};

Tokens tokens(const std::string& line) {
    Tokens t;
    size_t i = 0;
    while (i < line.size()) {
        const bool sign = line[i] == '-' && i + 1 < line.size() && std::isdigit(line[i + 1]);
        if (std::isdigit(static_cast<unsigned char>(line[i])) || sign) {
            size_t end = 0;
            t.numbers.push_back(std::stod(line.substr(i), &end));
            t.skeleton += '#';
            i += end;
        } else {
            t.skeleton += line[i++];
        }
    }
    return t;
}

// Two dump lines match when they are the same but for numbers that differ by at most
// `tolerance` (0: no number may differ).
bool sameLine(const std::string& a, const std::string& b, double tolerance) {
    if (a == b) return true;
    const Tokens x = tokens(a), y = tokens(b);
    if (x.skeleton != y.skeleton || x.numbers.size() != y.numbers.size()) return false;
    for (size_t i = 0; i < x.numbers.size(); ++i)
        if (std::fabs(x.numbers[i] - y.numbers[i]) > tolerance) return false;
    return true;
}

int appendTo(void* userData, const void* data, size_t size) {
    static_cast<std::string*>(userData)->append(static_cast<const char*>(data), size);
    return 0;
}

// A libdrw document on the filter under test.
struct Document {
    drw_document* document = drw_new();
    Document() { EXPECT_EQ(drw_set_filter_path(document, DRW_FILTER_PATH), DRW_OK); }
    ~Document() { drw_free(document); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};

// The drawing in `path` as libdrw's text dump.
std::string dumpOf(Document& document, const std::string& path) {
    std::string text;
    EXPECT_EQ(drw_load_file(document.document, path.c_str()), DRW_OK)
        << drw_error_message(document.document);
    EXPECT_EQ(drw_dump(document.document, DRW_DUMP_TEXT, appendTo, &text), DRW_OK);
    return text;
}

// The number of pixels beyond the channel tolerance between two raster loads.
int64_t renderDifference(const std::string& a, const std::string& b) {
    const drwtest::RasterResult first = drwtest::callLoadRaster(a, kWidth, kHeight);
    const drwtest::RasterResult second = drwtest::callLoadRaster(b, kWidth, kHeight);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(second.status, 1);
    if (first.rows.size() != second.rows.size()) return kWidth * int64_t{kHeight};
    int64_t mismatched = 0;
    for (size_t r = 0; r < first.rows.size(); ++r) {
        const std::vector<uint8_t>& x = first.rows[r].bytes;
        const std::vector<uint8_t>& y = second.rows[r].bytes;
        if (x.size() != y.size()) return kWidth * int64_t{kHeight};
        for (size_t i = 0; i + 2 < x.size(); i += 3) {
            int difference = 0;
            for (size_t c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int{x[i + c]} - int{y[i + c]}));
            if (difference > kChannelTolerance) ++mismatched;
        }
    }
    return mismatched;
}

struct Trip {
    std::string firstDump, secondDump;
    int64_t renderDifference = 0;
};

// Loads `path`, saves the drawing, loads the saved file again.
Trip roundTrip(const std::string& path, const std::string& name) {
    Trip trip;
    const std::string saved = drwtest::tempPath(name + ".saved.drw");
    {
        Document first;
        trip.firstDump = dumpOf(first, path);
        EXPECT_EQ(drw_save(first.document, saved.c_str()), DRW_OK)
            << drw_error_message(first.document);
    }
    Document second;
    trip.secondDump = dumpOf(second, saved);
    trip.renderDifference = renderDifference(path, saved);
    return trip;
}

void expectSameDumps(const Trip& trip, double tolerance) {
    const std::vector<std::string> a = lines(trip.firstDump), b = lines(trip.secondDump);
    ASSERT_EQ(a.size(), b.size()) << "the reloaded drawing has other objects:\n" << trip.secondDump;
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(sameLine(a[i], b[i], tolerance))
            << "dump line " << i + 1 << ":\n  " << a[i] << "\n  " << b[i];
}

class RoundTripTableTest : public SaveTest {};

// The documented approximation the examples meet: coordinates go out in whole units, so a
// drawing whose loaded coordinates are fractional (objects turned or scaled by a symbol or an
// instance, as the logo's leaves and banner) comes back within a unit of them, and renders
// differ along those objects' edges. Every other example comes back exactly.
struct ExampleCase {
    const char* name;
    double tolerance;      // for the numbers of the dumps
    int64_t allowedPixels; // renders at 400 x 300
};
const ExampleCase kExamples[] = {
    {"chart.drw", 0, kAllowedPixels},     {"dashboard.drw", 0, kAllowedPixels},
    {"floorplan.drw", 0, kAllowedPixels}, {"logo.drw", 1.0, 600},
    {"schematic.drw", 0, kAllowedPixels},
};

TEST_F(RoundTripTableTest, EveryExampleComesBackAsTheSameDrawing) {
    const std::vector<drwtest::Example> examples = drwtest::exampleDrawings();
    ASSERT_EQ(examples.size(), std::size(kExamples)) << "a new example needs a row here";
    for (size_t i = 0; i < examples.size(); ++i) {
        const ExampleCase& c = kExamples[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(examples[i].name, c.name);
        const Trip trip = roundTrip(examples[i].path, examples[i].name);
        expectSameDumps(trip, c.tolerance);
        EXPECT_LE(trip.renderDifference, c.allowedPixels);
    }
}

// A generated file of every kind the format carries, in whole units: pens of every style,
// hatches 0 to 5, arcs, pies and chords on both sides of the 180-degree line, text at several
// angles, named layers (characters of the code page among them) and pictures.
TEST_F(RoundTripTableTest, AGeneratedDrawingOfEveryKindComesBackExactly) {
    using namespace drwtest;
    DrwBuilder file;
    file.version(4).drawingWord(0x00010064);
    file.layer(1, 0).primaryAttribute(1).secondaryAttribute(0).layerName("Caf\xE9 \x80 5");
    for (int style = 0; style <= 5; ++style) {
        drw::ObjectRecord line = lineRecord(int16_t(10 * style), 0, int16_t(10 * style + 50), 40);
        line.penStyle = uint8_t(style);
        line.penWidth = 10;
        line.penColor = 0x00102030u * uint32_t(style + 1);
        file.object(line);
    }
    for (int hatch = 0; hatch <= 5; ++hatch)
        file.object(frameRecord(drw::kFileRectangle, int16_t(100 * hatch), 100,
                                int16_t(100 * hatch + 80), 180, uint8_t(0xC0 | hatch),
                                0x00336699u));
    file.layer(2, 0).primaryAttribute(3).secondaryAttribute(4).layerName("");
    struct ArcCase {
        uint8_t kind;
        int16_t sx, sy, ex, ey;
    };
    // Square frames (0, 200)-(100, 300): centre (50, -250), radius 50.
    const ArcCase arcs[] = {
        {drw::kFileArc, 100, 250, 50, 200},       {drw::kFileArc, 0, 251, 50, 200},
        {drw::kFileArc, 0, 249, 0, 251},          {drw::kFileFilledArc, 50, 300, 0, 249},
        {drw::kFileFilledArc2, 0, 251, 100, 250}, {drw::kFileFilledArc, 100, 250, 100, 250},
    };
    for (const ArcCase& a : arcs)
        file.object(arcRecord(a.kind, 0, 200, 100, 300, a.sx, a.sy, a.ex, a.ey, 0xC3, 0x00AA5500));
    for (int16_t angle : {0, 450, 900, -900, 1800}) {
        drw::ObjectRecord text = textRecord(24, int16_t(300 + angle / 10), 400);
        text.rotation = angle;
        file.object(text).record(drw::kRecordString, Bytes{'A', 'n', 'g', 'l', 'e'});
    }
    file.layer(3, 0).primaryAttribute(1).secondaryAttribute(0).layerName(std::string(63, 'N'));
    // Pictures of 1 x 1, 3 x 2 (rows of 9 bytes, which a bitmap pads to 12) and one of
    // 1200 x 30 pixels, whose rows take two row records.
    struct Picture {
        int16_t width, height;
    };
    for (const Picture& p : {Picture{1, 1}, Picture{3, 2}, Picture{1200, 30}}) {
        file.object(bitmapRecord(10, 500, int16_t(10 + p.width), int16_t(500 + p.height), p.width,
                                 p.height));
        // Row records of at most 18 rows, so that none is longer than a record can be.
        for (int row = 0; row < p.height; row += 18) {
            const int rows = std::min(18, p.height - row);
            Bytes pixels;
            for (int i = 0; i < p.width * rows * 3; ++i)
                pixels.push_back(uint8_t(i * 37 + row + p.width));
            file.record(34, bitmapRowData(uint16_t(p.width), uint16_t(rows), pixels));
        }
    }
    file.end();
    const std::string path = tempPath("generated.drw");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.bytes().data()),
               static_cast<std::streamsize>(file.bytes().size()));
    const Trip trip = roundTrip(path, "generated");
    expectSameDumps(trip, 0);
    EXPECT_LE(trip.renderDifference, kAllowedPixels);
}

} // namespace
} // namespace savetest
