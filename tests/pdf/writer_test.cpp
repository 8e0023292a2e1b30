// The PDF writer on its own: every example's document is sound (qpdf --check) and one page of
// the image's size; pictures are one image each with the nearest filter, whatever their shape;
// hatches are tiling patterns in the brush's colour; the title reads back; the page goes out as
// it is made; failures give their statuses; hostile coordinates still make a PDF that opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>

#include "filter_host.h"
#include "geometry.h"
#include "paint_support.h"
#include "pdf_numbers.h"
#include "pdf_writer.h"
#include "png_image.h"

namespace {

namespace fs = std::filesystem;
using namespace painttest;

std::string quoted(const std::string& argument) {
    std::string out = "'";
    for (const char c : argument)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A command's exit status, its output (stdout and stderr) in `log`.
int run(const std::string& command, std::string& log) {
    log.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        log.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int appendBytes(void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

drw::PdfOptions optionsOf(int32_t width, int32_t height) {
    drw::PdfOptions options;
    options.width = width;
    options.height = height;
    options.producer = "libdrw test";
    return options;
}

// The document, written to a file of the test's folder; fails the test unless it is written.
std::string writePdf(VectorHandle* drawing, const drw::PdfOptions& options,
                     const std::string& name) {
    std::string bytes;
    std::string error;
    EXPECT_EQ(drw::writePdf(drawing, options, appendBytes, &bytes, error), DRW_OK) << error;
    const std::string path = drwtest::tempPath(name + ".pdf");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A field of pdfinfo's report, its value without the padding before it.
std::string infoField(const std::string& info, const std::string& key) {
    const size_t at = info.find("\n" + key + ":");
    const size_t from = at == std::string::npos ? (info.rfind(key + ":", 0) == 0 ? 0 : at) : at + 1;
    if (from == std::string::npos) return "(none)";
    size_t value = info.find_first_not_of(' ', from + key.size() + 1);
    const size_t end = info.find('\n', value);
    return info.substr(value, end - value);
}

void expectSound(const std::string& path) {
    std::string log;
    EXPECT_EQ(run("qpdf --check " + quoted(path), log), 0) << log;
    EXPECT_NE(log.find("No syntax or stream encoding errors"), std::string::npos) << log;
}

// The page as pdftocairo draws it, a pixel of the image a pixel of the picture (the page is
// 0.75 points a pixel: 96 dots an inch).
drwtest::RgbImage renderPage(const std::string& path) {
    const std::string base = path + "-page";
    std::string log;
    EXPECT_EQ(run("pdftocairo -png -r 96 -singlefile " + quoted(path) + ' ' + quoted(base), log), 0)
        << log;
    drwtest::RgbImage image;
    std::string error;
    EXPECT_TRUE(drwtest::readPng(base + ".png", image, error)) << error;
    return image;
}

Rgb pixelAt(const drwtest::RgbImage& image, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return {1, 2, 3};
    const uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

// A 24-bit picture of width x height samples, each `color(x, y)` (0x00BBGGRR), over the
// rectangle a-b.
void addPicture(Drawing& drawing, int32_t width, int32_t height, VecPoint a, VecPoint b,
                const std::function<uint32_t(int32_t, int32_t)>& color) {
    BitmapHandle bitmap{};
    ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, width, height, 24, 0, 0,
                              KRN_ROWS_TOP_DOWN, 0, 0),
              1);
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.bytesPerRow));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = color(x, y);
            row[static_cast<size_t>(3 * x)] = static_cast<uint8_t>(c >> 16); // blue
            row[static_cast<size_t>(3 * x + 1)] = static_cast<uint8_t>(c >> 8);
            row[static_cast<size_t>(3 * x + 2)] = static_cast<uint8_t>(c);
        }
        ASSERT_EQ(krnPutRow(&bitmap, row.data(), y, bitmap.bytesPerRow), bitmap.bytesPerRow);
    }
    VecRaster r = describe<VecRaster>(VEC_RASTER);
    r.pointA = a;
    r.pointB = b;
    r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
    r.bitmap = bitmap;
    drawing.add(r);
    krnFreeBitmap(&bitmap);
}

// ---- numbers ----

// PDF's numbers: no exponent, no "-0", trailing zeros left out, whole numbers past 32 bits as
// reals, and nothing beyond what readers hold.
TEST(PdfNumbers, AreWhatReadersRead) {
    const struct {
        double value;
        int decimals; // -1: appendPrecise
        const char* text;
    } cases[] = {
        {0, 2, "0"},
        {-0.001, 2, "0"},
        {1.5, 2, "1.5"},
        {-2.126, 2, "-2.13"},
        {1234.5678, 0, "1235"},
        {0.000123, 6, "0.000123"},
        {4294967296, 2, "4294967296."},
        {-3e12, 0, "-3000000000000."},
        {1e300, 2, "1000000000000000019884624838656."},
        {std::nan(""), 3, "0"},
        {-INFINITY, 3, "0"},
        {2.86567164179104, -1, "2.86567164179104"},
        {1e-5, -1, "0.00001"},
        {1.25e-42, -1, "0"},
        {-6e9, -1, "-6000000000."},
    };
    for (const auto& c : cases) {
        std::string out;
        if (c.decimals < 0)
            drw::pdf::appendPrecise(out, c.value);
        else
            drw::pdf::appendFixed(out, c.value, c.decimals);
        EXPECT_EQ(out, c.text) << c.value << " to " << c.decimals;
    }
}

// ---- whole documents ----

std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(DRW_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".drw") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExamplePdfTest : public drwtest::FilterTest,
                       public ::testing::WithParamInterface<std::string> {};

TEST_P(ExamplePdfTest, IsSoundAndOnePageOfTheImageSize) {
    const std::string name = GetParam();
    const std::string path = (fs::path(DRW_SOURCE_DIR) / "examples" / (name + ".drw")).string();
    drwtest::TestVector drawing;
    ASSERT_EQ(drwtest::callLoadVector(path, drawing.get()), 1);
    drw::PdfOptions options = optionsOf(800, 600);
    options.title = name;
    const std::string pdf = writePdf(drawing.get(), options, name);
    expectSound(pdf);
    std::string info;
    ASSERT_EQ(run("pdfinfo " + quoted(pdf), info), 0) << info;
    EXPECT_EQ(infoField(info, "Pages"), "1");
    EXPECT_EQ(infoField(info, "Page size"), "600 x 450 pts");
    EXPECT_EQ(infoField(info, "Title"), name);
    EXPECT_EQ(infoField(info, "Producer"), "libdrw test");
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplePdfTest, ::testing::ValuesIn(exampleNames()),
                         [](const auto& info) { return info.param; });

TEST(PdfDocument, TitleThatIsNotAsciiReadsBack) {
    Drawing drawing;
    VecLine l = line(point(0, 0), point(10, 10));
    drawing.add(l);
    drw::PdfOptions options = optionsOf(100, 100);
    // Latin, a dash, CJK and a character beyond the basic plane (a surrogate pair in UTF-16),
    // and the delimiters of a literal string.
    options.title = "Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x80\x93 \xE5\x9B\xB3 \xF0\x9F\x93\x90 (a\\b)";
    const std::string pdf = writePdf(drawing.get(), options, "title");
    expectSound(pdf);
    std::string info;
    ASSERT_EQ(run("pdfinfo " + quoted(pdf), info), 0) << info;
    EXPECT_EQ(infoField(info, "Title"), options.title);
    options.title = "plain (a\\b)";
    const std::string ascii = writePdf(drawing.get(), options, "title-ascii");
    ASSERT_EQ(run("pdfinfo " + quoted(ascii), info), 0) << info;
    EXPECT_EQ(infoField(info, "Title"), "plain (a\\b)");
}

// Shapes land where the render puts them: a filled rectangle in the view's middle, a
// background of the options' colour around it, and no background when transparent.
TEST(PdfDocument, ShapesAndBackgroundWhereTheRenderPutsThem) {
    Drawing drawing;
    VecRectangle r = rectangle(point(0, 0), point(100, 50), nullPen(), brush(kRed));
    drawing.add(r);
    VecLine corner = line(point(0, 0), point(0, 0), nullPen()); // keeps the extents
    drawing.add(corner);
    drw::PdfOptions options = optionsOf(200, 100);
    options.backgroundColor = 0x00FF00;
    const drwtest::RgbImage page = renderPage(writePdf(drawing.get(), options, "shapes"));
    ASSERT_EQ(page.width, 200);
    ASSERT_EQ(page.height, 100);
    EXPECT_EQ(pixelAt(page, 100, 50), (Rgb{255, 0, 0}));
    // The fit leaves 2 % of the image free each side: the background shows there.
    EXPECT_EQ(pixelAt(page, 1, 1), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixelAt(page, 198, 98), (Rgb{0, 255, 0}));
}

// Each layer drawn is an optional content group of its name, "Layer N" when it has none; with a
// choice of layers only theirs.
TEST(PdfDocument, LayersAreOptionalContentGroups) {
    VectorHandle vector{};
    ASSERT_EQ(vecInit(&vector), 1);
    const char16_t* names[] = {u"Walls", u"T\u00fcren", u""};
    for (int i = 0; i < 3; ++i) {
        LayerDescription description = layerDescription(names[i]);
        LayerHandle layer{};
        ASSERT_EQ(vecAddLayer(&vector, &description, &layer, VEC_LAYER_LAST), 1);
        VecRectangle r =
            rectangle(point(i * 40, 0), point(i * 40 + 30, 30), pen(kBlack), brush(kRed));
        ObjectHandle object{};
        ASSERT_EQ(vecAddObject(&vector, &layer, VEC_RECTANGLE, &r.header, &object), 1);
    }
    const char* walls[] = {"Walls", nullptr};
    const struct {
        const char* const* layers;
        std::vector<std::string> groups; // the names as the file writes them
    } cases[] = {
        {nullptr, {"(Walls)", "<feff005400fc00720065006e>", "(Layer 3)"}},
        {walls, {"(Walls)"}},
    };
    for (const auto& c : cases) {
        drw::PdfOptions options = optionsOf(300, 100);
        options.layers = c.layers;
        const std::string pdf = writePdf(&vector, options, "layers");
        expectSound(pdf);
        const std::string plain = pdf + "-qdf.pdf";
        std::string log;
        ASSERT_EQ(
            run("qpdf --qdf --object-streams=disable " + quoted(pdf) + ' ' + quoted(plain), log), 0)
            << log;
        std::ifstream in(plain, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::string> groups;
        for (size_t at = text.find("/Type /OCG"); at != std::string::npos;
             at = text.find("/Type /OCG", at + 1)) {
            const size_t name = text.rfind("/Name ", at);
            groups.push_back(text.substr(name + 6, text.find('\n', name) - name - 6));
        }
        EXPECT_EQ(groups, c.groups);
        EXPECT_NE(text.find("/OCProperties"), std::string::npos);
        EXPECT_EQ(
            run("pdftocairo -png -singlefile " + quoted(pdf) + ' ' + quoted(pdf + "-page"), log), 0)
            << log;
    }
    vecFree(&vector);
}

// ---- pictures ----

TEST(PdfPictures, EachIsOneImageWithTheNearestFilterWhereTheRenderPutsIt) {
    Drawing drawing;
    // Three pictures side by side, one of them stored bottom-up in its corners' other order:
    // left half red, right half blue; the top row green.
    auto halves = [](int32_t width) {
        return [width](int32_t x, int32_t y) {
            return y == 0 ? kGreen : x < width / 2 ? kRed : kBlue;
        };
    };
    addPicture(drawing, 4, 4, point(0, 0), point(40, 40), halves(4));
    addPicture(drawing, 2, 8, point(100, 40), point(60, 0), halves(2));
    addPicture(drawing, 16, 16, point(120, 0), point(160, 40), halves(16));
    const std::string pdf = writePdf(drawing.get(), optionsOf(320, 80), "pictures");
    expectSound(pdf);
    std::string list;
    ASSERT_EQ(run("pdfimages -list " + quoted(pdf), list), 0) << list;
    std::istringstream lines(list);
    std::string lineText;
    int images = 0;
    while (std::getline(lines, lineText)) {
        std::istringstream fields(lineText);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() < 10 || f[0] != "1") continue;
        ++images;
        EXPECT_EQ(f[2], "image") << lineText;
        EXPECT_EQ(f[5], "rgb") << lineText;
        EXPECT_EQ(f[9], "no") << lineText << ": interpolated";
    }
    EXPECT_EQ(images, 3) << list;
    // The view fits 160 x 40 units into 320 x 80 pixels with the margin: about 1.92 pixels a
    // unit, x from 6.4; each picture's quarters are crisp.
    const drwtest::RgbImage page = renderPage(pdf);
    const double scale = 320 * 0.96 / 160;
    auto at = [&](double x, double y) {
        return pixelAt(page, static_cast<int32_t>(6.4 + x * scale),
                       static_cast<int32_t>(40 - (y - 20) * scale));
    };
    for (const double left : {0.0, 60.0, 120.0}) {
        EXPECT_EQ(at(left + 10, 15), (Rgb{255, 0, 0})) << left;
        EXPECT_EQ(at(left + 30, 15), (Rgb{0, 0, 255})) << left;
        EXPECT_EQ(at(left + 10, 39), (Rgb{0, 255, 0})) << left << ": the top row on top";
    }
}

// A picture of one column and 32767 rows, as tall as images go, is written like any other.
TEST(PdfPictures, OneByMaximumRowsShows) {
    Drawing drawing;
    addPicture(drawing, 1, 32767, point(0, 0), point(10, 100),
               [](int32_t, int32_t y) { return y < 32767 / 2 ? kRed : kBlue; });
    const std::string pdf = writePdf(drawing.get(), optionsOf(100, 100), "tall");
    expectSound(pdf);
    const drwtest::RgbImage page = renderPage(pdf);
    EXPECT_EQ(pixelAt(page, 50, 25), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixelAt(page, 50, 75), (Rgb{0, 0, 255}));
}

// Many small pictures, deflated on several threads, and one too large to copy whole among them,
// streamed in its place: the same document on any number of threads, and a sound one (named
// for the thread checks, which run the Concurrency tests).
TEST(Concurrency, PdfPicturesAreTheSameBytesOnAnyNumberOfThreads) {
    Drawing drawing;
    for (int i = 0; i < 60; ++i) {
        const double x = (i % 10) * 12;
        const double y = (i / 10) * 12;
        if (i == 25) {
            addPicture(
                drawing, 700, 600, point(x, y), point(x + 10, y + 10),
                [](int32_t c, int32_t r) { return static_cast<uint32_t>(c * 7 + r * 3000); });
        } else {
            addPicture(drawing, 16, 16, point(x, y), point(x + 10, y + 10),
                       [i](int32_t c, int32_t r) {
                           return static_cast<uint32_t>(i * 99991 + c * 17 + r * 4099);
                       });
        }
    }
    std::string one;
    std::string error;
    drw::PdfOptions options = optionsOf(400, 240);
    ASSERT_EQ(drw::writePdf(drawing.get(), options, appendBytes, &one, error), DRW_OK) << error;
    for (const int32_t threads : {2, 8}) {
        options.threads = threads;
        std::string many;
        ASSERT_EQ(drw::writePdf(drawing.get(), options, appendBytes, &many, error), DRW_OK)
            << error;
        EXPECT_TRUE(many == one) << threads << " threads";
    }
    const std::string path = drwtest::tempPath("threads.pdf");
    std::ofstream(path, std::ios::binary) << one;
    expectSound(path);
    std::string list;
    ASSERT_EQ(run("pdfimages -list " + quoted(path), list), 0) << list;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 62) << list; // two lines of heading
}

// ---- hatches ----

TEST(PdfHatches, TilingPatternsInTheBrushColourNoImage) {
    Drawing drawing;
    VecRectangle a = rectangle(point(0, 0), point(100, 100), nullPen(),
                               brush(0x336699, VEC_BRUSH_HATCHED, VEC_HATCH_CROSS));
    VecRectangle b = rectangle(point(100, 0), point(200, 100), nullPen(),
                               brush(0x0000FF, VEC_BRUSH_HATCHED, VEC_HATCH_CROSS));
    drawing.add(a);
    drawing.add(b);
    const std::string pdf = writePdf(drawing.get(), optionsOf(400, 200), "hatches");
    expectSound(pdf);
    std::string log;
    ASSERT_EQ(run("pdfimages -list " + quoted(pdf), log), 0) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "no image: " << log;
    const std::string plain = pdf + "-qdf.pdf";
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + quoted(pdf) + ' ' + quoted(plain), log),
              0)
        << log;
    std::ifstream in(plain, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // One uncoloured pattern serves both colours.
    size_t patterns = 0;
    for (size_t at = text.find("/PatternType 1"); at != std::string::npos;
         at = text.find("/PatternType 1", at + 1))
        ++patterns;
    EXPECT_EQ(patterns, 1u);
    EXPECT_NE(text.find("/PaintType 2"), std::string::npos);
    // Inside each rectangle the tile's pixels, on the image's own grid from its top-left
    // corner as the painter lays its tiles: the brush's colour where the tile sets a pixel,
    // white elsewhere.
    const drwtest::RgbImage page = renderPage(pdf);
    uint8_t rows[geo::kHatchSpacing];
    ASSERT_TRUE(geo::hatchRows(VEC_HATCH_CROSS, rows));
    for (const auto& [x0, color] :
         {std::pair{100, Rgb{0x99, 0x66, 0x33}}, std::pair{300, Rgb{255, 0, 0}}}) {
        int wrong = 0;
        for (int32_t y = 60; y < 140; ++y)
            for (int32_t x = x0 - 40; x < x0 + 40; ++x) {
                const bool set = (rows[y % geo::kHatchSpacing] >> (x % geo::kHatchSpacing)) & 1u;
                wrong += pixelAt(page, x, y) == (set ? color : kWhite) ? 0 : 1;
            }
        EXPECT_EQ(wrong, 0) << x0;
    }
}

// ---- the page streamed, and failures ----

struct Watch {
    std::string bytes;
    size_t total = 0;
    size_t atLast = 0; // bytes handed on when the last object was reported
};

int watchWrite(void* user, const void* data, size_t size) {
    static_cast<Watch*>(user)->bytes.append(static_cast<const char*>(data), size);
    return 0;
}

int watchProgress(void* user, size_t done, size_t total) {
    auto* watch = static_cast<Watch*>(user);
    watch->total = total;
    if (done == total) watch->atLast = watch->bytes.size();
    return 0;
}

void addManyLines(Drawing& drawing, int count) {
    uint32_t seed = 7;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double x = seed % 1000;
        seed = seed * 1103515245u + 12345u;
        const double y = seed % 1000;
        VecLine l = line(point(x, y), point(y, x), pen(seed & 0xFFFFFF, 1 + i % 3));
        drawing.add(l);
    }
}

TEST(PdfDocument, ThePageGoesOutAsItIsMade) {
    Drawing drawing;
    addManyLines(drawing, 20000);
    drw::PdfOptions options = optionsOf(1000, 1000);
    Watch watch;
    options.progress = watchProgress;
    options.progressData = &watch;
    std::string error;
    ASSERT_EQ(drw::writePdf(drawing.get(), options, watchWrite, &watch, error), DRW_OK) << error;
    EXPECT_EQ(watch.total, 20000u);
    // Most of the document had reached the callback before the last object was drawn.
    EXPECT_GT(watch.atLast, watch.bytes.size() / 2) << watch.bytes.size();
}

struct Refusal {
    size_t room; // bytes taken before the callback refuses
};

int refuseAfter(void* user, const void*, size_t size) {
    auto* refusal = static_cast<Refusal*>(user);
    if (size > refusal->room) return 1;
    refusal->room -= size;
    return 0;
}

int cancelAt(void* user, size_t done, size_t) {
    return done >= *static_cast<size_t*>(user) ? 1 : 0;
}

TEST(PdfDocument, FailuresGiveTheirStatuses) {
    Drawing drawing;
    addManyLines(drawing, 3000);
    addPicture(drawing, 64, 64, point(0, 0), point(100, 100),
               [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 4 + y * 1024); });
    const char* missing[] = {"no such layer", nullptr};
    size_t cancelFirst = 0;
    size_t cancelMiddle = 1500;
    const struct {
        const char* name;
        size_t room;
        size_t* cancel;
        const char* const* layers;
        int32_t width;
        drw_status expected;
    } cases[] = {
        {"refused at once", 0, nullptr, nullptr, 500, DRW_ERR_IO},
        {"refused mid-page", 1, nullptr, nullptr, 500, DRW_ERR_IO},
        {"refused at the pictures", 0, nullptr, nullptr, 500, DRW_ERR_IO}, // room set below
        {"cancelled before the first object", SIZE_MAX, &cancelFirst, nullptr, 500,
         DRW_ERR_CANCELLED},
        {"cancelled mid-page", SIZE_MAX, &cancelMiddle, nullptr, 500, DRW_ERR_CANCELLED},
        {"a layer that is not there", SIZE_MAX, nullptr, missing, 500, DRW_ERR_ARGUMENT},
        {"a page of no pixels", SIZE_MAX, nullptr, nullptr, 0, DRW_ERR_ARGUMENT},
    };
    // Where the pictures begin: the whole document's size less the picture's image.
    std::string whole;
    std::string error;
    ASSERT_EQ(drw::writePdf(drawing.get(), optionsOf(500, 500), appendBytes, &whole, error),
              DRW_OK);
    const size_t pictureAt = whole.find("/Subtype /Image");
    ASSERT_NE(pictureAt, std::string::npos);
    for (const auto& c : cases) {
        drw::PdfOptions options = optionsOf(c.width, 500);
        options.layers = c.layers;
        if (c.cancel != nullptr) {
            options.progress = cancelAt;
            options.progressData = c.cancel;
        }
        const std::string name = c.name;
        Refusal refusal{name == "refused at the pictures" ? pictureAt
                        : name == "refused mid-page"      ? whole.size() / 2
                                                          : c.room};
        EXPECT_EQ(drw::writePdf(drawing.get(), options, refuseAfter, &refusal, error), c.expected)
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// ---- hostile coordinates ----

// Shapes reaching to the ends of what doubles hold, beside ordinary ones: the PDF is sound and
// opens, and no number on it is beyond what readers hold (PDF's reals end near 3.4e38).
TEST(PdfHostile, FarCoordinatesStillMakeAPdfThatOpens) {
    Drawing drawing;
    VecRectangle r = rectangle(point(0, 0), point(100, 100), nullPen(), brush(kRed));
    drawing.add(r);
    const double far[] = {1e7, 1e15, 1e150, 1e300};
    for (const double d : far) {
        VecLine l = line(point(-d, 50), point(d, 50), pen(kBlue, 1, VEC_PEN_DASH));
        drawing.add(l);
        std::vector<VecPoint> points{point(-d, -d), point(d, 20), point(30, d)};
        VecPolygon p =
            polygon(points, pen(kBlack), brush(kGreen, VEC_BRUSH_HATCHED, VEC_HATCH_CROSS));
        drawing.add(p);
        std::vector<VecPoint> bezier{point(-d, 0), point(d, d), point(-d, d), point(d, 0)};
        VecCurve c = curve(bezier, pen(kBlack, 3));
        drawing.add(c);
        VecEllipse e = ellipse(point(50, 50), d, d / 2, pen(kBlack));
        drawing.add(e);
        addPicture(drawing, 2, 2, point(-d, -d), point(d, d),
                   [](int32_t x, int32_t y) { return (x + y) % 2 ? kRed : kBlue; });
    }
    const std::string pdf = writePdf(drawing.get(), optionsOf(300, 300), "hostile");
    expectSound(pdf);
    std::string log;
    const std::string base = pdf + "-page";
    EXPECT_EQ(run("pdftocairo -png -r 96 -singlefile " + quoted(pdf) + ' ' + quoted(base), log), 0)
        << log;
    const std::string plain = pdf + "-qdf.pdf";
    ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + quoted(pdf) + ' ' + quoted(plain), log),
              0)
        << log;
    std::ifstream in(plain, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    size_t digits = 0; // before a point
    size_t longest = 0;
    for (const char c : text) {
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        longest = std::max(longest, digits);
    }
    EXPECT_LE(longest, 38u);
}

} // namespace
