// SVG tests: documents written by the structured writer, read back element by element, and
// pictures made from them by real SVG clients (rsvg-convert, Inkscape) compared with render's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "png_image.h"
#include "svg_writer.h"
#include "vector_kernel.h"

namespace svgtest {

// The document the writer makes of the drawing; fails the test unless it succeeds.
std::string exportSvg(VectorHandle* drawing, const drw::SvgOptions& options);

// One element of a document: its name, attributes (entities resolved), the character data
// directly inside it, and the index of its parent (-1 for the root).
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    int parent = -1;

    std::string attribute(const std::string& key) const {
        const auto found = attributes.find(key);
        return found != attributes.end() ? found->second : "";
    }
    bool has(const std::string& key) const { return attributes.count(key) != 0; }
};

// The elements in document order. The writer's output only: no comments, no processing
// instructions but the XML declaration, one character data section (the style sheet).
std::vector<Element> parse(const std::string& svg);

// The properties an element ends up with from its class in the style sheet, its own
// attributes and its style attribute, in that order of precedence (later wins).
std::map<std::string, std::string> properties(const std::vector<Element>& document,
                                              const Element& element);

// The elements of a name, and the layer groups in order.
std::vector<const Element*> named(const std::vector<Element>& document, const std::string& name);
std::vector<const Element*> layers(const std::vector<Element>& document);

// What the model holds: layer names, and text strings (UTF-8) and raster objects in order.
struct ModelSummary {
    std::vector<std::string> layerNames;
    std::vector<std::string> texts;
    size_t rasters = 0;
};
ModelSummary summarize(VectorHandle* drawing);

// A shell command's exit status; the command's output goes to `log` (appended to).
int run(const std::string& command, std::string* log = nullptr);
std::string quoted(const std::string& argument);
// A private home and XDG folders for Inkscape, as an env(1) prefix.
std::string inkscapeEnvironment();

void writeFile(const std::string& path, const std::string& bytes);

// A comparison as the reference-image tests make it: pixels whose channels differ by more than
// `tolerance`, and the difference image (red beyond the tolerance, orange within it).
struct Comparison {
    int64_t mismatched = 0;
    double fraction = 0;
    drwtest::RgbImage diff;
};
Comparison compare(const drwtest::RgbImage& actual, const drwtest::RgbImage& expected,
                   int tolerance);

// The drawing at `path` rendered through the filter's raster load at width x height.
drwtest::RgbImage renderDrawing(const std::string& path, int32_t width, int32_t height);

} // namespace svgtest
