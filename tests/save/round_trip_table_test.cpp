// Load, save, load: every example drawing and a generated drawing of every kind the format
// carries come back as the same drawing. The two loads are compared through their dumps,
// field by field, and through renders at 400 x 300 within the reference-image tolerance.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <cctype>
#include <functional>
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
    std::vector<std::string> warnings; // what the save said it approximates
    int64_t renderDifference = 0;
    bool savesAgainTheSame = false; // the reloaded drawing saves to the same bytes
};

void collectWarning(void* userData, const char* message) {
    static_cast<std::vector<std::string>*>(userData)->push_back(message);
}

// Loads `path`, saves the drawing (collecting its warnings), loads the saved file again.
Trip roundTrip(const std::string& path, const std::string& name) {
    Trip trip;
    const std::string saved = drwtest::tempPath(name + ".saved.drw");
    {
        Document first;
        trip.firstDump = dumpOf(first, path);
        drw_export_options options;
        drw_export_options_init(&options);
        options.warning = collectWarning;
        options.warning_data = &trip.warnings;
        EXPECT_EQ(drw_export_file(first.document, saved.c_str(), DRW_FORMAT_DRW, &options), DRW_OK)
            << drw_error_message(first.document);
    }
    Document second;
    trip.secondDump = dumpOf(second, saved);
    // What a save writes loads as a drawing it writes again unchanged: the same records, the
    // same origins.
    const std::string again = drwtest::tempPath(name + ".again.drw");
    EXPECT_EQ(drw_save(second.document, again.c_str()), DRW_OK)
        << drw_error_message(second.document);
    trip.savesAgainTheSame = drwtest::readFile(saved) == drwtest::readFile(again);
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

// Every field the dump shows that the round trip changes must have been warned of: a save
// that changes a field and says nothing fails, and so does one that warns of a loss that did
// not happen.
void expectChangesWarned(const Trip& trip) {
    const bool changed = trip.firstDump != trip.secondDump;
    std::string said;
    for (const std::string& w : trip.warnings)
        said += "\n  " + w;
    EXPECT_EQ(changed, !trip.warnings.empty())
        << (changed ? "fields changed without a warning" : "a warning without a change") << said;
}

std::string writeDrawing(const drwtest::DrwBuilder& file, const std::string& name) {
    const std::string path = drwtest::tempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.bytes().data()),
               static_cast<std::streamsize>(file.bytes().size()));
    return path;
}

// Sets DRW_ANSI_CODEPAGE for a scope; nullptr leaves it as it is.
class CodePage {
  public:
    explicit CodePage(const char* codePage) {
        if (codePage == nullptr) return;
        const char* old = std::getenv("DRW_ANSI_CODEPAGE");
        set_ = true;
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("DRW_ANSI_CODEPAGE", codePage, 1);
    }
    ~CodePage() {
        if (!set_) return;
        if (hadOld_)
            setenv("DRW_ANSI_CODEPAGE", old_.c_str(), 1);
        else
            unsetenv("DRW_ANSI_CODEPAGE");
    }
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

  private:
    bool set_ = false;
    bool hadOld_ = false;
    std::string old_;
};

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
        expectChangesWarned(trip);
        EXPECT_LE(trip.renderDifference, c.allowedPixels);
    }
}

// Drawings whose objects lie beyond 16 bits, as a file makes them: an origin, an offset and a
// symbol each add up to 16 bits to the values of an object. Each comes back field for field,
// with nothing to warn of.
struct FarCase {
    const char* name;
    std::function<void(drwtest::DrwBuilder&)> objects; // into a version 4 file with one layer
    int16_t version = 4;
};

drw::ObjectRecord at(drw::ObjectRecord record, int16_t x, int16_t y) {
    return drwtest::withOrigin(record, x, y);
}

std::vector<drw::FilePoint> zigzag(int count, int16_t low, int16_t high) {
    std::vector<drw::FilePoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({int16_t(low + int64_t{high - low} * i / (count - 1)),
                          int16_t(i % 2 == 0 ? low : high)});
    return points;
}

const FarCase kFarCases[] = {
    {"a rectangle at origin x 32000, frame 0 to 1000",
     [](drwtest::DrwBuilder& f) {
         f.object(at(drwtest::frameRecord(drw::kFileRectangle, 0, 0, 1000, 1000), 32000, 0));
     }},
    {"origins near +-32767 with values of both signs",
     [](drwtest::DrwBuilder& f) {
         using namespace drwtest;
         for (int16_t o : {int16_t(32767), int16_t(-32768), int16_t(32000), int16_t(-32000)}) {
             f.object(at(lineRecord(-30000, 30000, 30000, -30000), o, int16_t(-o)));
             f.object(at(frameRecord(drw::kFileRectangle, -20000, -100, 20000, 100), o, o));
             f.object(at(frameRecord(drw::kFileEllipse, -30001, -999, 30001, 999), o, 0));
             f.object(
                 at(arcRecord(drw::kFileArc, -20000, -20000, 20000, 20000, 20000, 0, 0, -20000), o,
                    o));
             f.object(at(arcRecord(drw::kFileFilledArc, -10000, -10000, 10000, 10000, -10000, 0, 0,
                                   10000, 0xC3, 0x0000AA00),
                         0, o));
             f.object(at(pointListRecord(drw::kFilePolygon, 4), o, o))
                 .points({{-30000, -30000}, {30000, -30000}, {30000, 30000}, {-30000, 29000}});
         }
     }},
    {"origins with offsets (versions 2 to 5)",
     [](drwtest::DrwBuilder& f) {
         using namespace drwtest;
         auto line = at(lineRecord(-32768, 32767, 32767, -32768), 20000, -20000);
         f.object(withOffset(line, 12767, -12768));
         auto rect =
             at(frameRecord(drw::kFileRectangle, 10000, 10000, 30000, 30000), -16000, -16000);
         f.object(withOffset(rect, -16768, -16768));
     }},
    {"a drawing 100000 units wide of small objects",
     [](drwtest::DrwBuilder& f) {
         using namespace drwtest;
         for (int x = -50000; x <= 50000; x += 5000) {
             const int o = std::clamp(x, -32768, 32767);
             f.object(at(lineRecord(int16_t(x - o), 0, int16_t(x - o + 3000), 3000), int16_t(o),
                         int16_t(-o)));
         }
     }},
    {"objects a symbol moves beyond what an origin reaches",
     [](drwtest::DrwBuilder& f) {
         using namespace drwtest;
         f.object(symbolRecord(4, 30000, -30000));
         f.object(at(lineRecord(-1000, 0, 30000, -30000), 30000, -30000));
         f.object(at(textRecord(20, 25000, -25000), 30000, -30000))
             .record(drw::kRecordString, stringData("far out"));
         f.object(at(pointListRecord(drw::kFilePolyline, 3), 32767, -32768))
             .points({{32767, -32768}, {0, 0}, {32767, 0}});
         f.object(at(bitmapRecord(20000, -20000, 20010, -19990, 1, 1), 32767, -32767))
             .record(34, bitmapRowData(1, 1, Bytes{1, 2, 3}));
         f.object(lineRecord(0, 0, 10, 10)); // after the symbol: not moved
     }},
    {"texts anchored beyond 16 bits",
     [](drwtest::DrwBuilder& f) {
         using namespace drwtest;
         for (int16_t sign : {int16_t(1), int16_t(-1)}) {
             drw::ObjectRecord text =
                 at(textRecord(30, int16_t(sign * 30000), int16_t(sign * 30000), 2),
                    int16_t(sign * 32000), int16_t(-sign * 32000));
             text.rotation = 450;
             f.object(text).record(drw::kRecordString, stringData("anchored far"));
         }
     }},
    {"a point list of 16383 points far from its origin",
     [](drwtest::DrwBuilder& f) {
         using namespace drwtest;
         f.object(at(pointListRecord(drw::kFilePolyline, 16383), 30000, -30000))
             .points(zigzag(16383, -32000, 32000));
         f.object(at(pointListRecord(drw::kFilePolygon, 16383, 0x40, 0x00123456), -30000, 30000))
             .points(zigzag(16383, -32000, 32000));
         f.object(at(pointListRecord(drw::kFileFilledCurve, 16381, 0x40, 0x00654321), 32767, 32767))
             .points(zigzag(16381, -32768, 32767));
     }},
    {"a zero-radius arc at x -32768",
     [](drwtest::DrwBuilder& f) {
         f.object(drwtest::arcRecord(drw::kFileArc, -32768, 0, 0, 0, -32768, 0, -32768, 0));
         f.object(drwtest::arcRecord(drw::kFileArc, 32767, -32768, 32767, 0, 32767, -32768, 32767,
                                     -32768));
     }},
    {"a version 1 file: origins without offsets",
     [](drwtest::DrwBuilder& f) {
         using namespace drwtest;
         f.object(at(frameRecord(drw::kFileRectangle, 0, 0, 1000, 1000), 32000, -32000));
         f.object(
             at(arcRecord(drw::kFileFilledArc, -30000, -30000, 30000, 30000, 30000, 0, 0, 30000),
                -32768, 32767));
     },
     1},
};

TEST_F(RoundTripTableTest, DrawingsBeyond16BitsComeBackExactly) {
    for (const FarCase& c : kFarCases) {
        SCOPED_TRACE(c.name);
        drwtest::DrwBuilder file = drwtest::drawingOfVersion(c.version);
        c.objects(file);
        file.end();
        const Trip trip = roundTrip(writeDrawing(file, "far.drw"), "far");
        expectSameDumps(trip, 0);
        EXPECT_TRUE(trip.savesAgainTheSame);
        EXPECT_EQ(trip.warnings, std::vector<std::string>{});
        EXPECT_LE(trip.renderDifference, kAllowedPixels);
    }
}

// Drawings whose round trip changes something, each warned of; the check is the same as for
// every other drawing: a changed field needs a warning.
struct LossCase {
    const char* name;
    const char* codePage; // nullptr: the default
    std::function<void(drwtest::DrwBuilder&)> objects;
    std::vector<std::string> warnings;
};

TEST_F(RoundTripTableTest, EveryFieldTheRoundTripChangesIsWarned) {
    using namespace drwtest;
    const LossCase cases[] = {
        {"an open curve takes the brush of the last instance header",
         nullptr,
         [](DrwBuilder& f) {
             f.object(instanceRecord(0, 0, 0, 0x40, 0x000000FF));
             // The polyline takes the instance's close mark; the curve stays open.
             f.object(pointListRecord(drw::kFilePolyline, 2)).points({{0, 0}, {5, 5}});
             f.object(pointListRecord(drw::kFileCurve, 4))
                 .points({{0, 0}, {10, 10}, {20, 10}, {30, 0}});
         },
         {"1 open curve written without its brush"}},
        {"bytes UTF-8 cannot read load as U+FFFD and go out as '?'",
         "65001",
         [](DrwBuilder& f) {
             f.object(textRecord(20, 10, 10)).record(drw::kRecordString, Bytes(30000, 0x81));
         },
         {"1 text with characters outside the ANSI code page, written as '?'"}},
        {"a text in a code page that has all its characters",
         "932",
         [](DrwBuilder& f) {
             f.object(textRecord(20, 10, 10))
                 .record(drw::kRecordString, Bytes{0x93, 0xFA, 0x96, 0x7B, 'x'});
         },
         {}},
        {"objects far out that an instance scales to fractional units",
         nullptr,
         [](DrwBuilder& f) {
             auto instance = instanceRecord(12, 30000, -30000);
             f.object(withFrame(instance, 0, 0, 200, 300, 100, 150));
             for (int16_t i = 0; i < 10; ++i)
                 f.object(at(lineRecord(int16_t(i - 29000), int16_t(-i), int16_t(29001 + 7 * i),
                                        int16_t(-29999 - 3 * i)),
                             30000, -30000));
             f.object(at(frameRecord(drw::kFileEllipse, -30001, -3, 30000, 20001), -30000, 30000));
             f.object(at(
                 arcRecord(drw::kFileFilledArc2, -20001, -20001, 19998, 19998, -20001, 0, 0, 19998),
                 32767, -32768));
         },
         {"12 objects moved to whole file units"}},
        {"an instance's offset and the object it scales",
         nullptr,
         [](DrwBuilder& f) {
             auto instance = instanceRecord(1, 30000, -30000);
             f.object(withFrame(instance, 0, 0, 100, 100, -50, -50));
             f.object(at(lineRecord(0, 0, 100, 100), 30000, -30000));
         },
         {}},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        CodePage codePage(c.codePage);
        DrwBuilder file = drawingOfVersion(4);
        c.objects(file);
        file.end();
        const Trip trip = roundTrip(writeDrawing(file, "loss.drw"), "loss");
        EXPECT_EQ(trip.warnings, c.warnings);
        expectChangesWarned(trip);
        EXPECT_TRUE(trip.savesAgainTheSame);
    }
}

// An object that no origin brings within 16 bits (a line its own frame scales to 100000
// units) fails the save before anything is written, and the message names it.
TEST_F(RoundTripTableTest, AnObjectThatCannotFitIsRefusedByName) {
    using namespace drwtest;
    DrwBuilder file = drawingOfVersion(4);
    file.layer(2, 0).layerName("Walls");
    file.object(lineRecord(0, 0, 5, 5));
    drw::ObjectRecord scaled = lineRecord(0, 0, 1000, 0);
    file.object(withFrame(scaled, 0, 0, 100, 0, -99, 0)).end();
    const std::string path = writeDrawing(file, "refused.drw");
    const std::string saved = tempPath("refused.saved.drw");
    Document document;
    ASSERT_EQ(drw_load_file(document.document, path.c_str()), DRW_OK);
    EXPECT_EQ(drw_save(document.document, saved.c_str()), DRW_ERR_CONTENT);
    EXPECT_EQ(std::string(drw_error_message(document.document)),
              saved + ": " + path +
                  ": cannot save: layer index 1 \"Walls\", object index 1 (line): x runs from "
                  "0 to 1e+05, more than the 65535 units one object can span in a file");
    EXPECT_FALSE(std::ifstream(saved).good()) << "nothing is written";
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
    EXPECT_EQ(trip.warnings, std::vector<std::string>{});
    EXPECT_LE(trip.renderDifference, kAllowedPixels);
}

} // namespace
} // namespace savetest
