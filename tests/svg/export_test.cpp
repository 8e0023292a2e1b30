// SVG and PDF through libdrw's export: the structured writer unless text goes as paths, the
// render options carried over, the title, and the PDF page at a scale. (The painting tests'
// support is linked in for its release of cairo's and fontconfig's caches at the end.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "drw/drw.h"
#include "filter_host.h"
#include "svg_support.h"

namespace {

namespace fs = std::filesystem;

struct DocumentDeleter {
    void operator()(drw_document* document) const { drw_free(document); }
};
using Document = std::unique_ptr<drw_document, DocumentDeleter>;

const std::string kFloorplan = (fs::path(DRW_SOURCE_DIR) / "examples" / "floorplan.drw").string();

Document load(const std::string& path) {
    Document document(drw_new());
    EXPECT_NE(document, nullptr);
    EXPECT_EQ(drw_set_filter_path(document.get(), DRW_FILTER_PATH), DRW_OK);
    EXPECT_EQ(drw_load_file(document.get(), path.c_str()), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

int append(void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

std::string exported(drw_document* document, drw_format format, const drw_export_options& options) {
    std::string out;
    EXPECT_EQ(drw_export(document, format, &options, append, &out), DRW_OK)
        << drw_error_message(document);
    return out;
}

drw_export_options optionsOf(int32_t width, int32_t height) {
    drw_export_options options;
    drw_export_options_init(&options);
    options.width = width;
    options.height = height;
    return options;
}

TEST(SvgExport, IsTheStructuredDocumentTitledByTheFileName) {
    Document document = load(kFloorplan);
    const std::vector<svgtest::Element> svg =
        svgtest::parse(exported(document.get(), DRW_FORMAT_SVG, optionsOf(400, 300)));
    ASSERT_FALSE(svg.empty());
    EXPECT_EQ(svg[0].attribute("width"), "400px");
    EXPECT_EQ(svgtest::layers(svg).size(), drw_layer_count(document.get()));
    ASSERT_EQ(svgtest::named(svg, "title").size(), 1u);
    EXPECT_EQ(svgtest::named(svg, "title")[0]->text, "floorplan");
    EXPECT_FALSE(svgtest::named(svg, "text").empty());
}

TEST(SvgExport, CarriesTheTitleLayersAndBackgroundOfTheOptions) {
    Document document = load(kFloorplan);
    drw_layer_info first{};
    ASSERT_EQ(drw_get_layer(document.get(), 0, &first), DRW_OK);
    const std::string chosen = first.name;
    const char* layers[] = {chosen.c_str(), nullptr};
    drw_export_options options = optionsOf(400, 300);
    options.title = "Ground floor";
    options.layers = layers;
    options.transparent = 1;
    const std::vector<svgtest::Element> svg =
        svgtest::parse(exported(document.get(), DRW_FORMAT_SVG, options));
    EXPECT_EQ(svgtest::named(svg, "title")[0]->text, "Ground floor");
    const std::vector<const svgtest::Element*> groups = svgtest::layers(svg);
    ASSERT_GT(groups.size(), 1u);
    EXPECT_FALSE(groups[0]->has("style"));
    for (size_t i = 1; i < groups.size(); ++i)
        EXPECT_EQ(groups[i]->attribute("style"), "display:none");
    for (const svgtest::Element* rect : svgtest::named(svg, "rect"))
        EXPECT_NE(rect->attribute("id"), "background");
}

TEST(SvgExport, TextAsPathsKeepsThePaintedGlyphs) {
    Document document = load(kFloorplan);
    drw_export_options options = optionsOf(400, 300);
    options.text_as_paths = 1;
    const std::string svg = exported(document.get(), DRW_FORMAT_SVG, options);
    EXPECT_EQ(svg.find("<text"), std::string::npos);
    EXPECT_EQ(svg.find("inkscape:groupmode"), std::string::npos);
    EXPECT_NE(svg.find("glyph"), std::string::npos);
    // In pixels at render's size, as the structured SVG is, and with the document's title.
    const std::vector<svgtest::Element> parsed = svgtest::parse(svg);
    ASSERT_FALSE(parsed.empty());
    EXPECT_EQ(parsed[0].attribute("width"), "400px");
    EXPECT_EQ(parsed[0].attribute("height"), "300px");
    EXPECT_NE(svg.find("<title>floorplan</title>"), std::string::npos) << svg.substr(0, 400);
}

// pdfinfo's "Title:" and "Page size:" lines.
struct PdfInfo {
    std::string title;
    double width = 0;
    double height = 0;
};

PdfInfo pdfInfo(const std::string& pdf, const std::string& name) {
    const std::string file = drwtest::tempPath(name);
    svgtest::writeFile(file, pdf);
    std::string log;
    EXPECT_EQ(svgtest::run("pdfinfo " + svgtest::quoted(file), &log), 0) << log;
    PdfInfo info;
    const size_t title = log.find("Title:");
    if (title != std::string::npos) {
        const size_t start = log.find_first_not_of(' ', title + 6);
        info.title = log.substr(start, log.find('\n', start) - start);
    }
    const size_t size = log.find("Page size:");
    if (size != std::string::npos)
        std::sscanf(log.c_str() + size + 10, " %lf x %lf", &info.width, &info.height);
    return info;
}

TEST(PdfExport, HasTheTitleAndThePageOfTheImageOrOfTheScale) {
    Document document = load(kFloorplan);
    const PdfInfo plain =
        pdfInfo(exported(document.get(), DRW_FORMAT_PDF, optionsOf(800, 600)), "plain.pdf");
    EXPECT_EQ(plain.title, "floorplan");
    // The default density, DRW_DEFAULT_DPI pixels to the inch of 72 points.
    EXPECT_NEAR(plain.width, 800 * 72.0 / DRW_DEFAULT_DPI, 0.5);
    EXPECT_NEAR(plain.height, 600 * 72.0 / DRW_DEFAULT_DPI, 0.5);

    // At 100 file units to the inch the page shows the view every output shows at its true
    // size on paper: as many units as the SVG's viewBox spans (the ink fitted with the view's
    // margins), a hundredth of an inch each.
    drw_export_options scaled = optionsOf(800, 600);
    scaled.scale = 100;
    scaled.title = "Plan";
    const PdfInfo info = pdfInfo(exported(document.get(), DRW_FORMAT_PDF, scaled), "scaled.pdf");
    EXPECT_EQ(info.title, "Plan");
    const std::string svg = exported(document.get(), DRW_FORMAT_SVG, optionsOf(800, 600));
    const size_t box = svg.find("viewBox=\"");
    ASSERT_NE(box, std::string::npos);
    double x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(svg.c_str() + box + 9, "%lf %lf %lf %lf", &x, &y, &w, &h), 4);
    EXPECT_NEAR(info.width, w / 100 * 72, 0.05);
    EXPECT_NEAR(info.height, h / 100 * 72, 0.05);
    EXPECT_NEAR(info.width / info.height, 800.0 / 600.0, 0.01);
}

// A title that is not UTF-8 (a Latin-1 file name, say) reaches the SVG and the PDF as UTF-8,
// its bad bytes as U+FFFD, and escaped.
TEST(SvgExport, TitlesThatAreNotUtf8BecomeValidText) {
    Document document = load(kFloorplan);
    drw_export_options options = optionsOf(200, 150);
    options.title = "\xe9t\xe9 <&>";
    const std::string expected = "\xef\xbf\xbdt\xef\xbf\xbd &lt;&amp;&gt;";
    for (const int paths : {0, 1}) {
        options.text_as_paths = paths;
        const std::string svg = exported(document.get(), DRW_FORMAT_SVG, options);
        EXPECT_NE(svg.find("<title>" + expected + "</title>"), std::string::npos) << paths;
    }
    options.text_as_paths = 0;
    const PdfInfo info = pdfInfo(exported(document.get(), DRW_FORMAT_PDF, options), "title.pdf");
    EXPECT_EQ(info.title, "\xef\xbf\xbdt\xef\xbf\xbd <&>");
}

} // namespace
