// Text on a PDF page, in a one-page PDF of the tests' own: what pdftotext reads back, the fonts
// pdffonts lists, and the picture pdftocairo makes of it beside the painter's picture of the
// same texts at the same size (a drawing unit a pixel, no fit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "examples.h"
#include "filter_host.h"
#include "geometry.h"
#include "page_pdf.h"
#include "paint_support.h"
#include "pdf_text.h"
#include "png_image.h"
#include "svg_support.h"

namespace {

namespace fs = std::filesystem;
using painttest::px;

struct Text {
    std::u16string text;
    double x, y; // pixels from the top left
    double height;
    uint32_t align = VEC_ALIGN_BASELINE;
    int32_t escapement = 0; // tenths of a degree
    std::u16string face{};
    bool bold = false, italic = false, underline = false, strikeOut = false;
    uint32_t color = 0;
};

VecText describe(const Text& t) {
    VecText d = vecdesc::text(t.text, px(t.x, t.y), t.height, t.align, vecdesc::pen(t.color));
    t.face.copy(d.font.lfFaceName, std::min<size_t>(t.face.size(), 31));
    d.font.lfWeight = t.bold ? 700 : 400;
    d.font.lfItalic = t.italic;
    d.font.lfUnderline = t.underline;
    d.font.lfStrikeOut = t.strikeOut;
    d.font.lfEscapement = t.escapement;
    return d;
}

struct Page {
    int32_t width = 400;
    int32_t height = 100;
};

// The page's box in drawing units, y up from the top left corner.
geo::Box box(const Page& page) {
    geo::Box b;
    b.add(0, -page.height);
    b.add(page.width, 0);
    return b;
}

// The content show() appends for the texts on the page.
std::string content(drw::pdf::PageText& page, const std::vector<Text>& texts, const Page& size) {
    std::string ops;
    for (const Text& t : texts) {
        geo::TextRun run;
        const VecText d = describe(t);
        if (!geo::textRun(d, run)) continue;
        EXPECT_TRUE(page.show(run, 1.0, box(size), ops));
    }
    return ops;
}

class PdfText : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(
            drwtest::tempPath(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(folder_);
    }

    // The PDF of the texts, written as `name`.pdf; its fonts' bytes in `fontBytes`.
    std::string writePdf(const std::string& name, const std::vector<Text>& texts, Page page = {},
                         size_t* fontBytes = nullptr) {
        drw::pdf::PageText text;
        pdftext::PagePdf pdf(page.width, page.height);
        const std::string ops = content(text, texts, page);
        const std::string path = (folder_ / (name + ".pdf")).string();
        svgtest::writeFile(path, pdf.finish(ops, text));
        if (fontBytes != nullptr) *fontBytes = pdf.fontBytes();
        std::string log;
        EXPECT_EQ(svgtest::run("qpdf --check " + svgtest::quoted(path), &log), 0) << log;
        return path;
    }

    std::string textOf(const std::string& pdf) {
        const std::string out = pdf + ".txt";
        std::string log;
        EXPECT_EQ(svgtest::run("pdftotext -raw -enc UTF-8 " + svgtest::quoted(pdf) + " " +
                                   svgtest::quoted(out),
                               &log),
                  0)
            << log;
        std::ifstream in(out, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    drwtest::RgbImage pdfPicture(const std::string& pdf, const Page& page) {
        const std::string stem = pdf.substr(0, pdf.size() - 4) + "-pdf";
        std::string log;
        EXPECT_EQ(svgtest::run("pdftocairo -png -singlefile -scale-to-x " +
                                   std::to_string(page.width) + " -scale-to-y " +
                                   std::to_string(page.height) + " " + svgtest::quoted(pdf) + " " +
                                   svgtest::quoted(stem),
                               &log),
                  0)
            << log;
        drwtest::RgbImage image;
        std::string error;
        EXPECT_TRUE(drwtest::readPng(stem + ".png", image, error)) << error;
        return image;
    }

    drwtest::RgbImage painted(const std::vector<Text>& texts, const Page& page) {
        painttest::Drawing drawing;
        std::vector<VecText> descriptions;
        for (const Text& t : texts)
            descriptions.push_back(describe(t));
        for (VecText& d : descriptions)
            drawing.add(d);
        painttest::Canvas canvas(page.width, page.height);
        EXPECT_EQ(drawing.paint(canvas), 1);
        drwtest::RgbImage png;
        png.width = page.width;
        png.height = page.height;
        for (int32_t y = 0; y < page.height; ++y) {
            for (int32_t x = 0; x < page.width; ++x) {
                const painttest::Rgb c = canvas.at(x, y);
                png.pixels.insert(png.pixels.end(), {c.r, c.g, c.b});
            }
        }
        return png;
    }

    fs::path folder_;
};

// The text as UTF-8, as the shared geometry reads it from the drawing.
std::string utf8(const std::u16string& text) {
    geo::TextRun run;
    EXPECT_TRUE(geo::textRun(describe(Text{text, 0, 0, 1}), run));
    return run.text;
}

// ---- the text comes back ----

TEST_F(PdfText, PdftotextGivesEveryTextBack) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string face;
    };
    const Case cases[] = {
        {"ascii", u"Quay 12 gjpq", u""},
        {"accents", u"Café naïve Ærøskøbing", u"Liberation Serif"},
        {"ligature-prone", u"office affluent", u""},
        // The face kerns the space with the capital after it.
        {"kerned-space", u"Quarterly Product A, To Yo", u"Liberation Sans"},
        {"string-delimiters", u"(a) \\b <c> %d", u"Liberation Mono"},
        // Characters the face has no glyph for: each shows the face's .notdef, as the painter
        // shows it, and each still reads back as itself.
        {"outside-the-face", u"x\u6F22\u5B57y", u"Liberation Sans"},
        {"beyond-the-bmp", u"a\U0001D11Eb", u""},
    };
    for (const Case& c : cases) {
        Text t{c.text, 10, 50, 20};
        t.face = c.face;
        const std::string read = textOf(writePdf(c.name, {t}));
        EXPECT_EQ(read.substr(0, read.find_first_of("\n\f")), utf8(c.text)) << c.name;
    }
}

std::string withoutSpaces(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return text;
}

// Through libdrw's PDF export: every text of every example comes back.
TEST_F(PdfText, EveryTextOfTheExamplesComesBackFromTheirPdf) {
    for (const drwtest::Example& example : drwtest::exampleDrawings()) {
        drwtest::TestVector vector;
        ASSERT_EQ(drwtest::callLoadVector(example.path, vector.get()), 1) << example.name;
        const svgtest::ModelSummary model = svgtest::summarize(vector.get());
        drw_document* document = drw_new();
        ASSERT_EQ(drw_load_file(document, example.path.c_str()), DRW_OK) << example.name;
        const std::string pdf = (folder_ / (example.name + ".pdf")).string();
        EXPECT_EQ(drw_export_file(document, pdf.c_str(), DRW_FORMAT_PDF, nullptr), DRW_OK)
            << drw_error_message(document);
        drw_free(document);
        // pdftotext breaks a turned text into lines where it sees fit: white space aside.
        const std::string read = withoutSpaces(textOf(pdf));
        for (const std::string& text : model.texts)
            EXPECT_NE(read.find(withoutSpaces(text)), std::string::npos)
                << example.name << ": " << text;
    }
}

TEST_F(PdfText, FontsAreType3OfEachFaceWithEveryGlyphUsedOnce) {
    // 300 distinct letters of one face need two fonts of it; another face and the bold one
    // have fonts of their own.
    std::u16string many;
    for (char16_t c = 0x410; c < 0x450; ++c) // Cyrillic
        many.push_back(c);
    for (char16_t c = 0x391; c < 0x3CA; ++c) // Greek
        if (c != 0x3A2) many.push_back(c);
    for (char16_t c = 0xC0; c < 0x180; ++c) // Latin-1 and Latin Extended-A
        if (c != 0xD7 && c != 0xF7) many.push_back(c);
    ASSERT_GT(many.size(), 300u);
    std::vector<Text> texts;
    for (size_t i = 0; i < many.size(); i += 40)
        texts.push_back(Text{many.substr(i, 40), 5, 20.0 + 15.0 * (i / 40), 10});
    texts.push_back(Text{u"serif", 5, 190, 10, VEC_ALIGN_BASELINE, 0, u"Liberation Serif"});
    texts.push_back(Text{u"bold", 100, 190, 10, VEC_ALIGN_BASELINE, 0, u"", /*bold=*/true});
    const Page page{800, 200};
    const std::string pdf = writePdf("fonts", texts, page);

    std::string fonts;
    ASSERT_EQ(svgtest::run("pdffonts " + svgtest::quoted(pdf), &fonts), 0) << fonts;
    int type3 = 0, lines = 0;
    std::istringstream in(fonts);
    for (std::string line; std::getline(in, line);) {
        if (++lines <= 2) continue; // the heading
        EXPECT_NE(line.find("Type 3"), std::string::npos) << line;
        type3 += line.find("Type 3") != std::string::npos;
    }
    EXPECT_EQ(type3, 4) << fonts; // two of the face of 300 glyphs, the serif, the bold

    std::string read = textOf(pdf);
    std::string expected;
    for (const Text& t : texts)
        expected += utf8(t.text) + (t.text == u"serif" ? " " : "\n");
    read.erase(read.find_last_not_of("\n\f") + 1);
    expected.erase(expected.find_last_not_of("\n") + 1);
    EXPECT_EQ(read, expected);
}

TEST_F(PdfText, FontBytesGrowWithTheGlyphsNotWithTheTexts) {
    std::vector<Text> once{{u"Quay 12 gjpq", 10, 30, 14}};
    std::vector<Text> often;
    for (int i = 0; i < 50; ++i)
        often.push_back(Text{u"Quay 12 gjpq", 10, 30.0 + i, 14.0 + i % 7});
    size_t onceBytes = 0, oftenBytes = 0;
    writePdf("once", once, {}, &onceBytes);
    writePdf("often", often, {}, &oftenBytes);
    EXPECT_GT(onceBytes, 0u);
    EXPECT_EQ(oftenBytes, onceBytes);
    std::printf("fonts of \"Quay 12 gjpq\": %zu bytes\n", onceBytes);
}

// A sink that fails from its `failAt`-th object on, as a full disk does.
class FailingSink final : public drw::pdf::ObjectSink {
  public:
    explicit FailingSink(int failAt) : failAt_(failAt) {}
    int32_t reserve() override { return ++reserved_; }
    bool object(int32_t, std::string_view) override { return ++written_ < failAt_; }
    bool stream(int32_t, std::string_view, std::string_view, bool) override {
        return ++written_ < failAt_;
    }
    int written() const { return written_; }

  private:
    int failAt_;
    int32_t reserved_ = 0;
    int written_ = 0;
};

TEST_F(PdfText, WritingTheFontsStopsAtTheSinksFirstFailure) {
    drw::pdf::PageText text;
    ASSERT_NE(content(text, {Text{u"Quay", 10, 50, 20}}, Page{}), "");
    FailingSink count(1 << 30);
    std::string resources;
    ASSERT_TRUE(text.writeFonts(count, resources));
    for (int failAt = 1; failAt <= count.written(); ++failAt) {
        drw::pdf::PageText again;
        content(again, {Text{u"Quay", 10, 50, 20}}, Page{});
        FailingSink sink(failAt);
        EXPECT_FALSE(again.writeFonts(sink, resources)) << failAt;
        EXPECT_EQ(sink.written(), failAt) << "went on after the failure";
    }
}

// ---- what is not drawn ----

TEST_F(PdfText, RunsThePainterLeavesOutDrawNothing) {
    const Page page;
    struct Case {
        const char* name;
        Text text;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"beyond the right edge", {u"far", 420, 50, 20}},
        {"above the page", {u"far", 10, -40, 20, VEC_ALIGN_BASELINE}},
        {"turned away from the page", {u"far away", -5, 50, 20, VEC_ALIGN_BASELINE, 1800}},
        {"under half a pixel", {u"tiny", 10, 50, 0.4}},
        {"no anchor", {u"nan", nan, 50, 20}},
        {"no size", {u"nan", 10, 50, nan}},
        {"underlined beyond the edge", {u"far", 420, 50, 20, 0, 0, u"", false, false, true, true}},
    };
    for (const Case& c : cases) {
        drw::pdf::PageText text;
        EXPECT_EQ(content(text, {c.text}, page), "") << c.name;
        std::string resources = "stale";
        pdftext::PagePdf pdf(page.width, page.height);
        EXPECT_TRUE(text.writeFonts(pdf, resources));
        EXPECT_EQ(resources, "") << c.name;
        EXPECT_EQ(pdf.fontBytes(), 0u) << c.name;
    }
    // A run reaching into the page from outside is drawn.
    drw::pdf::PageText text;
    EXPECT_NE(content(text, {Text{u"reaching in", -40, 50, 20}}, page), "");
}

// ---- where the glyphs lie ----

// The share of the picture's pixels whose channels differ by more than the fidelity tests'
// tolerance.
double difference(const drwtest::RgbImage& pdf, const drwtest::RgbImage& png,
                  const fs::path& diff) {
    const svgtest::Comparison c = svgtest::compare(pdf, png, 64);
    if (c.mismatched > 0) drwtest::writePng(diff.string(), c.diff);
    return c.fraction;
}

// How much ink a picture holds (255 a black pixel) and where its centre lies.
struct Ink {
    double mass = 0;
    double x = 0, y = 0;
};

Ink inkOf(const drwtest::RgbImage& image) {
    Ink ink;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            const double dark = 255 - std::min({p[0], p[1], p[2]});
            ink.mass += dark;
            ink.x += dark * x;
            ink.y += dark * y;
        }
    }
    if (ink.mass > 0) ink.x /= ink.mass, ink.y /= ink.mass;
    return ink;
}

TEST_F(PdfText, GlyphsLieWhereThePainterPutsThem) {
    struct Case {
        const char* name;
        std::vector<Text> texts;
        double ceiling; // share of the picture, the fidelity table's target for a row
        // How far the centre of the ink may move: the painter and pdftocairo each draw a glyph
        // of up to a few hundred pixels from a mask placed at a whole pixel (the painter's
        // turned text from a turned mask); larger glyphs both fill where they are.
        double reach = 0.5;
        Page page{};
    };
    const uint32_t red = 0x0000C0;
    const std::vector<Case> cases = {
        {"alignments",
         {{u"Left top", 10, 10, 16, VEC_ALIGN_LEFT},
          {u"Centre baseline", 200, 50, 16, VEC_ALIGN_CENTER | VEC_ALIGN_BASELINE},
          {u"Right bottom", 390, 90, 16, VEC_ALIGN_RIGHT | VEC_ALIGN_BOTTOM}},
         0.003},
        {"kerned sizes",
         {{u"AVATAR Wolf, Type", 5, 30, 24, VEC_ALIGN_BASELINE, 0, u"Liberation Serif"},
          {u"AVATAR Wolf, Type 7.5 px", 5, 60, 7.5},
          {u"Italic bold", 5, 90, 20, VEC_ALIGN_BASELINE, 0, u"", true, true, false, false, red}},
         0.003},
        {"lines",
         {{u"Underlined gjpq", 10, 40, 22, VEC_ALIGN_BASELINE, 0, u"", false, false, true},
          {u"Struck out", 220, 40, 22, VEC_ALIGN_BASELINE, 0, u"Liberation Mono", false, false,
           false, true},
          {u"Both, turned", 60, 90, 18, VEC_ALIGN_BASELINE, 900, u"", false, false, true, true}},
         0.003},
        // Characters the face lacks: its .notdef, as the painter shows it.
        {"outside the face",
         {{u"x\u6F22\u5B57y \U0001D11E", 10, 60, 30, VEC_ALIGN_BASELINE, 0, u"Liberation Sans"}},
         0.003},
        {"quarter turns",
         {{u"Up the page", 40, 95, 14, VEC_ALIGN_LEFT, 900},
          {u"Upside down", 250, 20, 14, VEC_ALIGN_BOTTOM, 1800},
          {u"Down", 300, 5, 14, VEC_ALIGN_BASELINE, 2700}},
         0.003},
        // The painter draws turned text through a turned mask, which blurs its edges.
        {"turned",
         {{u"Thirty degrees", 20, 90, 18, VEC_ALIGN_CENTER, 300},
          {u"Minus 45", 250, 10, 18, VEC_ALIGN_BASELINE, -450, u"", false, false, true}},
         0.02,
         0.75},
        // Past 384 pixels the painter fills outlines instead of glyph masks.
        {"outlines", {{u"Ag", 10, 380, 420, VEC_ALIGN_BASELINE}}, 0.003, 0.5, {400, 400}},
        {"turned outlines",
         {{u"fy", 480, 1520, 1600, VEC_ALIGN_CENTER | VEC_ALIGN_BASELINE, 300, u"", false, true,
           true}},
         0.003,
         0.1,
         {1600, 1600}},
    };
    for (const Case& c : cases) {
        const Page page = c.page;
        const drwtest::RgbImage pdf = pdfPicture(writePdf(c.name, c.texts, page), page);
        const drwtest::RgbImage png = painted(c.texts, page);
        ASSERT_EQ(pdf.pixels.size(), png.pixels.size()) << c.name;
        drwtest::writePng((folder_ / (std::string(c.name) + ".png")).string(), png);
        const double d = difference(pdf, png, folder_ / (std::string(c.name) + "-diff.png"));
        const Ink a = inkOf(pdf), b = inkOf(png);
        std::printf("%-16s %.3f %% of the pixels differ; ink %+.2f %%, its centre moved (%+.3f, "
                    "%+.3f) px\n",
                    c.name, d * 100, (a.mass / b.mass - 1) * 100, a.x - b.x, a.y - b.y);
        EXPECT_LE(d, c.ceiling) << c.name << "; see " << folder_.string();
        EXPECT_NEAR(a.x, b.x, c.reach) << c.name;
        EXPECT_NEAR(a.y, b.y, c.reach) << c.name;
        EXPECT_NEAR(a.mass / b.mass, 1, 0.03) << c.name;
    }
}

// Texts far larger than the page, far from it or both: the page shows what the painter shows
// (the glyphs' ink, clipped to the page), and the clients read it.
TEST_F(PdfText, HugeTextsShowWhatThePainterShows) {
    struct Case {
        const char* name;
        Text text;
    };
    // The page inside the stem of an I of em e, a third of the way up.
    auto inTheStem = [](double e) { return Text{u"I", -0.145 * e + 200, 50 + 0.3 * e, e}; };
    const Case cases[] = {
        {"in a stem, em 1e4 pixels", inTheStem(1e4)},
        {"in a stem, em 1e7 pixels", inTheStem(1e7)},
        {"in a stem, em 1e12 pixels", inTheStem(1e12)},
        {"beside the letters, em 1e7 pixels", {u"Tall", 10, 50, 1e7, 300}},
        {"beside the letters, em 1e300", {u"Tall", 10, 50, 1e300, 300}},
        {"far away and huge", {u"Wide", 1e300, 50, 1e300}},
        {"tiny", {u"small", 10, 50, 1e-300}},
    };
    const Page page;
    for (const Case& c : cases) {
        const drwtest::RgbImage pdf = pdfPicture(writePdf(c.name, {c.text}, page), page);
        const Ink a = inkOf(pdf), b = inkOf(painted({c.text}, page));
        const double pixels = 255.0 * page.width * page.height;
        EXPECT_NEAR(a.mass / pixels, b.mass / pixels, 0.01) << c.name;
    }
}

} // namespace
