// The examples as real SVG clients show them, compared with render at the same size: each
// document rendered by rsvg-convert and by Inkscape, and Inkscape's own view of its texts and
// layers. Both are started as programs, Inkscape once for every export and once for the query,
// with a private home folder.
//
// How close: a pixel differs when a channel is further than kChannelTolerance from render's;
// at most kAllowedFraction of the pixels may. The renderers anti-alias edges and lay out
// glyphs each in their own way (render rounds glyph advances to pixels, the clients do not), so
// edges and text differ by a pixel here and there; a missing object, a shifted layer, a wrong
// hatch spacing or a text out of place differs by far more. On failure NAME-CLIENT-out.png and
// NAME-CLIENT-diff.png are written beside the test (red: beyond the tolerance).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "filter_host.h"
#include "svg_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChannelTolerance = 64;
constexpr double kAllowedFraction = 0.02;
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;

std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(DRW_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".drw") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string examplePath(const std::string& name) {
    return (fs::path(DRW_SOURCE_DIR) / "examples" / (name + ".drw")).string();
}

// The example's document in the test's folder.
std::string writeExample(const std::string& name) {
    drwtest::TestVector drawing;
    EXPECT_EQ(drwtest::callLoadVector(examplePath(name), drawing.get()), 1);
    drw::SvgOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.title = name;
    const std::string file = drwtest::tempPath(name + ".svg");
    svgtest::writeFile(file, svgtest::exportSvg(drawing.get(), options));
    return file;
}

void expectLikeRender(const std::string& name, const std::string& client,
                      const std::string& picture) {
    drwtest::RgbImage actual;
    std::string error;
    ASSERT_TRUE(drwtest::readPng(picture, actual, error)) << client << ": " << error;
    ASSERT_EQ(actual.width, kWidth) << client;
    ASSERT_EQ(actual.height, kHeight) << client;
    const drwtest::RgbImage expected = svgtest::renderDrawing(examplePath(name), kWidth, kHeight);
    const svgtest::Comparison result = svgtest::compare(actual, expected, kChannelTolerance);
    std::printf("%s by %s: %.3f %% of the pixels differ\n", name.c_str(), client.c_str(),
                result.fraction * 100);
    if (result.fraction > kAllowedFraction) {
        const std::string stem = std::string(SVG_OUTPUT_DIR) + "/" + name + "-" + client;
        drwtest::writePng(stem + "-out.png", actual);
        drwtest::writePng(stem + "-diff.png", result.diff);
        ADD_FAILURE() << name << " by " << client << ": " << result.mismatched
                      << " pixels differ by more than " << kChannelTolerance << " ("
                      << result.fraction * 100 << " %, at most " << kAllowedFraction * 100
                      << " % may). The picture is " << stem << "-out.png, the differences " << stem
                      << "-diff.png.";
    }
}

class RsvgTest : public drwtest::FilterTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(RsvgTest, ShowsTheExampleAsRenderDoes) {
    const std::string name = GetParam();
    const std::string svg = writeExample(name);
    const std::string png = drwtest::tempPath(name + "-rsvg.png");
    std::string log;
    // No size given: the document's own width and height in px.
    ASSERT_EQ(
        svgtest::run("rsvg-convert -o " + svgtest::quoted(png) + " " + svgtest::quoted(svg), &log),
        0)
        << log;
    expectLikeRender(name, "rsvg", png);
}

INSTANTIATE_TEST_SUITE_P(Examples, RsvgTest, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

TEST(InkscapeTest, ShowsEveryExampleAsRenderDoes) {
    std::string files;
    for (const std::string& name : exampleNames())
        files += " " + svgtest::quoted(writeExample(name));
    std::string log;
    // One start for every document: each is exported beside itself as NAME.png.
    ASSERT_EQ(svgtest::run(svgtest::inkscapeEnvironment() +
                               "inkscape --export-type=png --export-overwrite" + files,
                           &log),
              0)
        << log;
    for (const std::string& name : exampleNames())
        expectLikeRender(name, "inkscape", drwtest::tempPath(name + ".png"));
}

TEST(InkscapeTest, ListsTheTextsAndLayersOfADocument) {
    drwtest::TestVector drawing;
    ASSERT_EQ(drwtest::callLoadVector(examplePath("floorplan"), drawing.get()), 1);
    const svgtest::ModelSummary model = svgtest::summarize(drawing.get());
    const std::string svg = writeExample("floorplan");
    std::string log;
    ASSERT_EQ(svgtest::run(svgtest::inkscapeEnvironment() + "inkscape --query-all " +
                               svgtest::quoted(svg),
                           &log),
              0)
        << log;
    // One line per element: id,x,y,width,height. Inkscape names the texts it finds "textN".
    std::set<std::string> ids;
    size_t texts = 0;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        const std::string id = line.substr(0, line.find(','));
        if (line.find(',') != std::string::npos) {
            ids.insert(id);
            if (id.rfind("text", 0) == 0) ++texts;
        }
        start = end + 1;
    }
    EXPECT_EQ(texts, model.texts.size()) << log;
    for (size_t i = 1; i <= model.layerNames.size(); ++i)
        EXPECT_TRUE(ids.count("layer" + std::to_string(i))) << "layer" << i << "\n" << log;
}

} // namespace
