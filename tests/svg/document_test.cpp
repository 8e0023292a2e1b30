// Whole documents: each example exported and read back (well-formed, its layers, its texts, its
// pictures, its size), the layer choice, the title and background, and the failures the writer
// reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "filter_host.h"
#include "paint_support.h"
#include "svg_support.h"
#include "vector_builder.h"

namespace {

namespace fs = std::filesystem;
using svgtest::Element;

// Exports whole drawings through the structured SVG writer and checks what comes back once parsed.
// The example tests take their names from the source tree, load each drawing, export it at the
// size the info call reports, and compare the parsed elements with a summary of the same loaded
// drawing. The other tests build drawings in memory and call either svgtest::exportSvg for a whole
// string, or drw::writeStructuredSvg with a sink of their own where the result code or the size of
// the pieces matters. A sink shares state with its test through the user pointer. Elements are
// held as pointers into the parsed vector, which has to outlive them.
std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(DRW_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".drw") names.push_back(entry.path().stem().string());
    // A directory is listed in no fixed order; sorting gives the tests the same order on every
    // machine.
    std::sort(names.begin(), names.end());
    return names;
}

std::string examplePath(const std::string& name) {
    return (fs::path(DRW_SOURCE_DIR) / "examples" / (name + ".drw")).string();
}

// Room the document may take beyond three times the drawing file: the embedded pictures, and
// for the dashboard, whose file holds arcs and pies in a few bytes each that SVG can only write
// out as paths with their end points, a larger factor.
double sizeFactor(const std::string& name) {
    // A drawing of 10,000 bytes may become 30,000 bytes of SVG, the dashboard at that size 45,000,
    // pictures not counted.
    return name == "dashboard" ? 4.5 : 3.0;
}

class ExampleDocumentTest : public drwtest::FilterTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleDocumentTest, HoldsTheLayersTextsAndPicturesOfTheDrawing) {
    const std::string name = GetParam();
    const std::string path = examplePath(name);
    drwtest::TestVector drawing;
    // Asserted, since without a loaded drawing nothing below has a meaning; 1 is success.
    ASSERT_EQ(drwtest::callLoadVector(path, drawing.get()), 1);
    // The export takes its width and height from this result, not 800 x 800 itself, so the root's
    // size is held to what the filter reports for that box.
    const drwtest::InfoResult info = drwtest::callInfo(path, 800, 800, 0);
    ASSERT_EQ(info.status, 1);
    drw::SvgOptions options;
    options.width = info.info.width;
    options.height = info.info.height;
    options.title = name;
    const std::string svg = svgtest::exportSvg(drawing.get(), options);
    const std::string file = drwtest::tempPath(name + ".svg");
    svgtest::writeFile(file, svg);

    std::string log;
    // An outside parser judges the file as well as svgtest::parse, so xmllint has to be installed
    // where the tests run.
    EXPECT_EQ(svgtest::run("xmllint --noout " + svgtest::quoted(file), &log), 0) << log;

    const std::vector<Element> document = svgtest::parse(svg);
    ASSERT_FALSE(document.empty());
    const Element& root = document[0];
    EXPECT_EQ(root.name, "svg");
    EXPECT_EQ(root.attribute("width"), std::to_string(options.width) + "px");
    EXPECT_EQ(root.attribute("height"), std::to_string(options.height) + "px");
    ASSERT_EQ(svgtest::named(document, "title").size(), 1u);
    EXPECT_EQ(svgtest::named(document, "title")[0]->text, name);

    const svgtest::ModelSummary model = svgtest::summarize(drawing.get());
    const std::vector<const Element*> groups = svgtest::layers(document);
    // The loop indexes both lists by i, so unequal lengths must stop the test here.
    ASSERT_EQ(groups.size(), model.layerNames.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        // The number is the layer's place among all layers: an unnamed layer at index 1 is "Layer
        // 2".
        const std::string expected =
            model.layerNames[i].empty() ? "Layer " + std::to_string(i + 1) : model.layerNames[i];
        EXPECT_EQ(groups[i]->attribute("inkscape:label"), expected);
        EXPECT_EQ(groups[i]->attribute("id"), "layer" + std::to_string(i + 1));
        // A parent is an index into the parsed vector, where 0 is the root.
        EXPECT_EQ(groups[i]->parent, 0) << "layers are children of the root";
    }

    std::vector<std::string> texts;
    for (const Element* text : svgtest::named(document, "text"))
        texts.push_back(text->text);
    // The vectors are compared in order, so a text that is lost, doubled or moved fails.
    EXPECT_EQ(texts, model.texts);

    const std::vector<const Element*> images = svgtest::named(document, "image");
    EXPECT_EQ(images.size(), model.rasters);
    size_t pictureBytes = 0;
    for (const Element* image : images) {
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // of the prefix.
        EXPECT_EQ(image->attribute("xlink:href").rfind("data:image/png;base64,", 0), 0u);
        pictureBytes += image->attribute("xlink:href").size();
    }
    const double drawingBytes = static_cast<double>(fs::file_size(path));
    // A drawing of 20,000 bytes with 8,000 bytes of picture data may take 3 * 20,000 + 8,000 =
    // 68,000 bytes.
    EXPECT_LE(static_cast<double>(svg.size()), sizeFactor(name) * drawingBytes + pictureBytes)
        << name << ": " << svg.size() << " bytes of SVG for " << drawingBytes
        << " bytes of drawing and " << pictureBytes << " bytes of pictures";
}

// The directory is read when the tests are registered, so a new example gets its test without a
// change here.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleDocumentTest, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so the examples' file names must keep to them.
                             return info.param;
                         });

// A drawing of three layers, named and unnamed, with one line each.
class LayeredDrawing {
  public:
    // A constructor cannot use ASSERT, which returns from a void function, so failures here are
    // recorded and the building goes on.
    LayeredDrawing() {
        EXPECT_EQ(vecInit(&vector_), 1);
        const char16_t* names[] = {u"Walls", u"", u"Notes & <marks>"};
        int y = 0;
        for (const char16_t* name : names) {
            LayerDescription description{};
            description.size = sizeof description;
            // The terminator is not copied; the zeroed description supplies it.
            std::copy(name, name + std::char_traits<char16_t>::length(name), description.name);
            LayerHandle layer{};
            // Adding at the end makes the indexes follow the names: 0 Walls, 1 unnamed, 2 the
            // notes, with lines at y 0, 50 and 100.
            EXPECT_EQ(vecAddLayer(&vector_, &description, &layer, VEC_LAYER_LAST), 1);
            VecLine line = painttest::line({0, double(y), 0, 0}, {100, double(y), 0, 0},
                                           painttest::pen(painttest::kBlack));
            ObjectHandle object{};
            EXPECT_EQ(vecAddObject(&vector_, &layer, VEC_LINE, &line.header, &object), 1);
            y += 50;
        }
    }
    ~LayeredDrawing() { vecFree(&vector_); }
    VectorHandle* get() { return &vector_; }

  private:
    VectorHandle vector_{};
};

TEST(SvgDocument, LayersNotChosenArePresentAndHidden) {
    LayeredDrawing drawing;
    // The list ends with a null pointer and gives the name as it is in the drawing, not in its
    // escaped form.
    const char* chosen[] = {"Notes & <marks>", nullptr};
    drw::SvgOptions options;
    options.layers = chosen;
    const std::vector<Element> document =
        svgtest::parse(svgtest::exportSvg(drawing.get(), options));
    const std::vector<const Element*> groups = svgtest::layers(document);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->attribute("inkscape:label"), "Walls");
    EXPECT_EQ(groups[1]->attribute("inkscape:label"), "Layer 2");
    EXPECT_EQ(groups[2]->attribute("inkscape:label"), "Notes & <marks>");
    EXPECT_EQ(groups[0]->attribute("style"), "display:none");
    EXPECT_EQ(groups[1]->attribute("style"), "display:none");
    EXPECT_FALSE(groups[2]->has("style"));
    EXPECT_EQ(svgtest::named(document, "line").size(), 3u) << "hidden layers keep their objects";
}

TEST(SvgDocument, EveryLayerIsShownWithoutAChoice) {
    LayeredDrawing drawing;
    const std::vector<Element> document =
        svgtest::parse(svgtest::exportSvg(drawing.get(), drw::SvgOptions{}));
    for (const Element* group : svgtest::layers(document))
        EXPECT_FALSE(group->has("style")) << group->attribute("inkscape:label");
}

TEST(SvgDocument, TitleIsEscapedAndBackgroundCanBeLeftOut) {
    LayeredDrawing drawing;
    drw::SvgOptions options;
    // The title is compared after parsing, with entities turned back into characters, so the check
    // is that it survives the round trip.
    options.title = "Plan <A&B> \"v2\"";
    // Here red is the high byte, so the number reads as it is written; pens and brushes keep red
    // in the low byte.
    options.backgroundColor = 0x336699;
    std::vector<Element> document = svgtest::parse(svgtest::exportSvg(drawing.get(), options));
    ASSERT_EQ(svgtest::named(document, "title").size(), 1u);
    EXPECT_EQ(svgtest::named(document, "title")[0]->text, options.title);
    ASSERT_EQ(svgtest::named(document, "rect").size(), 1u);
    EXPECT_EQ(svgtest::named(document, "rect")[0]->attribute("fill"), "#336699");
    // Kept as strings: the background must repeat the viewBox's numbers digit for digit, with no
    // rounding between them.
    std::vector<std::string> box(4);
    std::istringstream(document[0].attribute("viewBox")) >> box[0] >> box[1] >> box[2] >> box[3];
    const Element& background = *svgtest::named(document, "rect")[0];
    EXPECT_EQ(background.attribute("x"), box[0]);
    EXPECT_EQ(background.attribute("y"), box[1]);
    EXPECT_EQ(background.attribute("width"), box[2]);
    EXPECT_EQ(background.attribute("height"), box[3]);
    // Both pointers lie in one vector in document order, so the lower address is the earlier
    // element, which SVG paints underneath.
    EXPECT_LT(&background, svgtest::layers(document)[0]) << "under every layer";

    options.background = false;
    options.title.clear();
    document = svgtest::parse(svgtest::exportSvg(drawing.get(), options));
    EXPECT_TRUE(svgtest::named(document, "rect").empty());
    // An empty title leaves the element out instead of writing an empty one.
    EXPECT_TRUE(svgtest::named(document, "title").empty());
}

TEST(SvgDocument, RootSizeInPixelsAndViewBoxAsTheRenderFitsTheDrawing) {
    // Lines 0..100 x 0..100 fitted into 200 x 100 pixels with the painter's margin of 2 % each
    // side, with their ink: their 1-unit pen is under a pixel there, so it draws a pixel wide,
    // half a pixel beyond each line; the drawing centred.
    LayeredDrawing drawing;
    drw::SvgOptions options;
    options.width = 200;
    options.height = 100;
    const std::vector<Element> document =
        svgtest::parse(svgtest::exportSvg(drawing.get(), options));
    EXPECT_EQ(document[0].attribute("width"), "200px");
    EXPECT_EQ(document[0].attribute("height"), "100px");
    double x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(
        std::sscanf(document[0].attribute("viewBox").c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h),
        4);
    // min(191 / 100, 95 / 100) = 0.95, so the height decides and the viewBox is about 210.53 by
    // 105.26 units.
    const double scale = std::min((200 * 0.96 - 1) / 100, (100 * 0.96 - 1) / 100);
    EXPECT_NEAR(w, 200 / scale, 0.01);
    EXPECT_NEAR(h, 100 / scale, 0.01);
    EXPECT_NEAR(x + w / 2, 50, 0.01);
    EXPECT_NEAR(y + h / 2, -50, 0.01) << "y negated: the drawing's 0..100 is -100..0";
}

// A sink with limited room: with 10 bytes left, a piece of 6 is taken and leaves 4, and a second
// piece of 6 is refused by a result other than 0.
int refuseAfter(void* user, const void*, size_t size) {
    size_t& left = *static_cast<size_t*>(user);
    if (size > left) return 1;
    left -= size;
    return 0;
}

int stopAtOnce(void*, size_t, size_t) {
    return 1;
}

TEST(SvgDocument, FailuresAreReportedWithTheirCause) {
    LayeredDrawing drawing;
    std::string error;
    size_t room = 0;
    // With no room at all the first piece that holds a byte is refused.
    EXPECT_EQ(drw::writeStructuredSvg(drawing.get(), {}, refuseAfter, &room, error), DRW_ERR_IO);
    EXPECT_NE(error.find("write"), std::string::npos) << error;

    drw::SvgOptions cancelled;
    cancelled.progress = stopAtOnce;
    // The sink now has room for everything, so the result can come only from the progress
    // callback.
    room = SIZE_MAX;
    EXPECT_EQ(drw::writeStructuredSvg(drawing.get(), cancelled, refuseAfter, &room, error),
              DRW_ERR_CANCELLED);

    drw::SvgOptions empty;
    empty.width = 0;
    EXPECT_EQ(drw::writeStructuredSvg(drawing.get(), empty, refuseAfter, &room, error),
              DRW_ERR_ARGUMENT);
    // A zeroed handle that vecInit has not prepared counts as a bad argument, like the width of 0
    // above.
    VectorHandle never{};
    EXPECT_EQ(drw::writeStructuredSvg(&never, {}, refuseAfter, &room, error), DRW_ERR_ARGUMENT);
}

// The tally countPiece keeps through its user pointer: how many pieces came, the largest, and
// their sum.
struct Pieces {
    size_t count = 0;
    size_t largest = 0;
    size_t total = 0;
};

int countPiece(void* user, const void*, size_t size) {
    Pieces& pieces = *static_cast<Pieces*>(user);
    ++pieces.count;
    pieces.largest = std::max(pieces.largest, size);
    pieces.total += size;
    return 0;
}

TEST(SvgDocument, IsStreamedInPiecesOfAtMost64KiB) {
    painttest::Drawing drawing;
    for (int i = 0; i < 20000; ++i) {
        VecLine line = painttest::line({double(i), 0, 0, 0}, {double(i), 100, 0, 0},
                                       painttest::pen(painttest::kBlue, 2));
        drawing.add(line);
    }
    Pieces pieces;
    std::string error;
    ASSERT_EQ(drw::writeStructuredSvg(drawing.get(), {}, countPiece, &pieces, error), DRW_OK);
    // More than 800,000 bytes in pieces of at most 65,536 need at least 13 pieces, so the next
    // bound follows when the limit holds.
    EXPECT_GT(pieces.total, 20000u * 40);
    EXPECT_GT(pieces.count, 10u);
    EXPECT_LE(pieces.largest, 64u * 1024);
}

// The offset of the first byte where two documents differ, for a readable failure.
size_t firstDifference(const std::string& a, const std::string& b) {
    // Given both ends, mismatch stops at the shorter string: "abc" and "abcd" differ at 3.
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<size_t>(x - a.begin());
}

// A drawing large enough for its view to be found on a thread of its own while the styles are
// counted: texts of recurring and of single fonts and faces, hatched and dashed shapes, and a
// wide text whose ink the view takes in. Its document is the same on one thread and on many.
TEST(SvgDocument, IsTheSameWhetherTheViewIsFoundOnAThreadOfItsOwnOrNot) {
    painttest::Drawing drawing;
    const std::u16string word = u"word";
    const std::u16string wide = u"a text far wider than the shapes";
    for (uint32_t i = 0; i < 6000; ++i) {
        // A grid 100 columns wide with steps of 10 units: object 1234 sits at (340, 120).
        const VecPoint at = vecdesc::point(i % 100 * 10.0, i / 100 * 10.0);
        // The product wraps at 32 bits; as the multiplier is odd, its low 24 bits differ for every
        // i below 2^24.
        const uint32_t single = i * 2654435761u & 0xFFFFFFu; // a colour no other object has
        switch (i % 4) {
        case 0: {
            VecText t = vecdesc::text(i == 4000 ? wide : word, at, 4 + i % 3, 0,
                                      vecdesc::pen(i % 8 == 0 ? single : painttest::kBlue));
            t.font.lfWeight = i % 3 == 0 ? 700 : 400;
            if (i % 5 == 0) std::copy_n(u"Serif", 5, t.font.lfFaceName);
            drawing.add(t);
            break;
        }
        case 1: {
            VecRectangle r =
                vecdesc::rectangle(at, vecdesc::point(at.x + 8, at.y + 8), vecdesc::pen(),
                                   vecdesc::brush(i % 5 * 0x102030u, VEC_BRUSH_HATCHED, i % 6));
            drawing.add(r);
            break;
        }
        case 2: {
            VecLine l = vecdesc::line(at, vecdesc::point(at.x + 9, at.y + 3),
                                      vecdesc::pen(i % 3 * 0x400000u, 1 + i % 2, VEC_PEN_DASH));
            drawing.add(l);
            break;
        }
        default: {
            VecEllipse e = vecdesc::ellipse(at, 4, 2, vecdesc::pen(single));
            drawing.add(e);
            break;
        }
        }
    }
    drw::SvgOptions options;
    options.width = 800;
    options.height = 600;
    options.threads = 1;
    const std::string alone = svgtest::exportSvg(drawing.get(), options);
    // A second font class proves the drawing has recurring fonts to number, without which equal
    // documents would show little.
    ASSERT_NE(alone.find("class=\"t1\""), std::string::npos);
    for (const int32_t threads : {0, 2, 16}) {
        options.threads = threads;
        const std::string document = svgtest::exportSvg(drawing.get(), options);
        // Compared inside EXPECT_TRUE so that a failure prints an offset and not two whole
        // documents.
        EXPECT_TRUE(document == alone) << threads << " threads: the documents differ from byte "
                                       << firstDifference(document, alone);
    }
}

} // namespace
