/*
 * Turns exported SVG text into data that tests can query, gathers the same facts from the vector
 * model, and compares rendered pictures pixel by pixel. exportSvg collects the writer's output
 * into one string, parse makes it a flat vector of elements linked by parent index, and named,
 * layers and properties search that vector. The pointers that named and layers return point into
 * the vector, so it must outlive them and must not grow. The helpers report trouble through EXPECT
 * and carry on, so a caller can receive partial data after a recorded failure.
 */
#include "svg_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "filter_host.h"
#include "geometry.h"

namespace svgtest {

namespace {

// The user pointer is the string that exportSvg passes in. Chunks are appended in the order they
// arrive, so the document may come in pieces of any size.
int appendBytes(void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

std::string unescape(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '&') {
            out.push_back(in[i]);
            continue;
        }
        // For "&lt;" at i = 0 the semicolon is at 3, so the entity is the two characters from 1,
        // "lt". Setting i to the semicolon afterwards lets the loop's own increment step past it.
        const size_t end = in.find(';', i);
        const std::string entity = in.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out.push_back('&');
        else if (entity == "lt")
            out.push_back('<');
        else if (entity == "gt")
            out.push_back('>');
        else if (entity == "quot")
            out.push_back('"');
        else if (entity == "apos")
            out.push_back('\'');
        else
            ADD_FAILURE() << "unknown entity &" << entity << ";";
        i = end;
    }
    return out;
}

// Splits at each semicolon, then at the first colon of each item, so a value may itself contain
// colons. Items without a colon, such as the empty one between two semicolons, are dropped. Spaces
// are kept, and a repeated property keeps its last value.
std::map<std::string, std::string> declarations(const std::string& css) {
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at < css.size()) {
        size_t end = css.find(';', at);
        if (end == std::string::npos) end = css.size();
        const std::string item = css.substr(at, end - at);
        const size_t colon = item.find(':');
        if (colon != std::string::npos) out[item.substr(0, colon)] = item.substr(colon + 1);
        at = end + 1;
    }
    return out;
}

std::string utf8(const char16_t* text, size_t limit) {
    return geo::utf8FromUtf16(text, limit);
}

// Returns 1 for each object because the enumeration stops at any other result. For a text, the
// size and kind must be filled in before vecGetObject, which checks both. The string it hands out
// belongs to this copy and is released by vecFreeObject.
int32_t onSummaryObject(VectorHandle* vector, ObjectHandle* object, void* user) {
    ModelSummary& summary = *static_cast<ModelSummary*>(user);
    if (object->kind == VEC_RASTER) ++summary.rasters;
    if (object->kind != VEC_TEXT) return 1;
    VecText text{};
    text.header.size = sizeof text;
    text.header.objectKind = VEC_TEXT;
    EXPECT_EQ(vecGetObject(vector, object, VEC_TEXT, &text.header), 1);
    summary.texts.push_back(text.text != nullptr ? utf8(text.text, 1u << 20) : "");
    vecFreeObject(VEC_TEXT, &text.header);
    return 1;
}

// Passing on the result of the inner enumeration means that a stop among the objects also stops
// the layers and shows up in summarize, which expects 1.
int32_t onSummaryLayer(VectorHandle* vector, LayerHandle* layer, void* user) {
    LayerDescription description{};
    EXPECT_EQ(vecGetLayer(vector, layer, &description), 1);
    static_cast<ModelSummary*>(user)->layerNames.push_back(utf8(description.name, 64));
    return vecEnumObjects(vector, layer, onSummaryObject, user, 0);
}

} // namespace

std::string exportSvg(VectorHandle* drawing, const drw::SvgOptions& options) {
    std::string svg;
    std::string error;
    const drw_status status = drw::writeStructuredSvg(drawing, options, appendBytes, &svg, error);
    EXPECT_EQ(status, DRW_OK) << error;
    return svg;
}

// Makes one forward pass over the text. The open stack holds indices of elements whose end tag has
// not come yet; indices are used because pointers would dangle when the elements vector
// reallocates.
std::vector<Element> parse(const std::string& svg) {
    std::vector<Element> elements;
    std::vector<int> open;
    size_t at = 0;
    while (at < svg.size()) {
        const size_t lt = svg.find('<', at);
        if (lt == std::string::npos) break;
        // Text before any tag belongs to the innermost open element, indentation and line breaks
        // included. Text outside the root has no owner and is dropped.
        if (!open.empty())
            elements[static_cast<size_t>(open.back())].text += unescape(svg.substr(at, lt - at));
        // Character data is taken verbatim, without resolving entities, because an ampersand has
        // no special meaning there. The offset 9 is the length of the opening marker.
        if (svg.compare(lt, 9, "<![CDATA[") == 0) {
            const size_t end = svg.find("]]>", lt);
            if (!open.empty())
                elements[static_cast<size_t>(open.back())].text += svg.substr(lt + 9, end - lt - 9);
            at = end + 3;
            continue;
        }
        if (svg.compare(lt, 2, "<?") == 0) {
            at = svg.find("?>", lt) + 2;
            continue;
        }
        if (svg.compare(lt, 2, "</") == 0) {
            open.pop_back();
            at = svg.find('>', lt) + 1;
            continue;
        }
        Element e;
        e.parent = open.empty() ? -1 : open.back();
        size_t i = lt + 1;
        while (i < svg.size() && svg[i] != ' ' && svg[i] != '>' && svg[i] != '/' && svg[i] != '\n')
            e.name.push_back(svg[i++]);
        bool selfClosing = false;
        while (i < svg.size()) {
            while (svg[i] == ' ' || svg[i] == '\n')
                ++i;
            if (svg[i] == '/') {
                selfClosing = true;
                i += 2;
                break;
            }
            if (svg[i] == '>') {
                ++i;
                break;
            }
            // Relies on attributes written as key="value" with double quotes and no space around
            // the equals sign. For x="12" starting at 0, equals is 1, the value starts at 3, the
            // closing quote is at 5 and i moves to 6.
            const size_t equals = svg.find('=', i);
            const std::string key = svg.substr(i, equals - i);
            const size_t valueEnd = svg.find('"', equals + 2);
            e.attributes[key] = unescape(svg.substr(equals + 2, valueEnd - equals - 2));
            i = valueEnd + 1;
        }
        elements.push_back(std::move(e));
        // A self-closing element has no end tag to pop it, so pushing it would make it the parent
        // of everything that follows.
        if (!selfClosing) open.push_back(static_cast<int>(elements.size() - 1));
        at = i;
    }
    return elements;
}

std::map<std::string, std::string> properties(const std::vector<Element>& document,
                                              const Element& element) {
    std::map<std::string, std::string> out;
    const std::string className = element.attribute("class");
    if (!className.empty()) {
        bool found = false;
        for (const Element* sheet : named(document, "style")) {
            const std::string& css = sheet->text;
            // Including the brace in the search keeps class "a" from matching a rule for "ab". The
            // 2 added below counts the dot and the brace, so open is the first character of the
            // declarations.
            const size_t at = css.find("." + className + "{");
            if (at == std::string::npos) continue;
            const size_t open = at + className.size() + 2;
            out = declarations(css.substr(open, css.find('}', open) - open));
            found = true;
        }
        EXPECT_TRUE(found) << "no rule for class " << className;
    }
    // Attributes overwrite what the class gave, and the style declarations below overwrite both;
    // the order of these loops is the precedence. Attributes that are not style properties, such
    // as coordinates, end up in the map too.
    for (const auto& [key, value] : element.attributes)
        if (key != "class" && key != "style") out[key] = value;
    for (const auto& [key, value] : declarations(element.attribute("style")))
        out[key] = value;
    return out;
}

std::vector<const Element*> named(const std::vector<Element>& document, const std::string& name) {
    std::vector<const Element*> out;
    for (const Element& e : document)
        if (e.name == name) out.push_back(&e);
    return out;
}

std::vector<const Element*> layers(const std::vector<Element>& document) {
    std::vector<const Element*> out;
    for (const Element& e : document)
        if (e.name == "g" && e.attribute("inkscape:groupmode") == "layer") out.push_back(&e);
    return out;
}

ModelSummary summarize(VectorHandle* drawing) {
    ModelSummary summary;
    EXPECT_EQ(vecEnumLayers(drawing, onSummaryLayer, &summary), 1);
    return summary;
}

std::string quoted(const std::string& argument) {
    std::string out = "'";
    for (const char c : argument) {
        // A single-quoted shell word cannot contain a quote, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

int run(const std::string& command, std::string* log) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n = 0;
    // The pipe is read to its end even without a log, so that a command with much output is not
    // blocked on a full pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (log != nullptr) log->append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, the same as a pipe that could
    // not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string inkscapeEnvironment() {
    const std::filesystem::path home = drwtest::tempPath("inkscape-home");
    // The empty name stands for the home folder itself. The runtime folder is then limited to its
    // owner, as the XDG rules ask. The returned prefix ends in a space, so a command can be
    // appended directly.
    for (const char* sub : {"", "config", "cache", "data", "runtime"})
        std::filesystem::create_directories(home / sub);
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    return "env HOME=" + quoted(home.string()) +
           " XDG_CONFIG_HOME=" + quoted((home / "config").string()) +
           " XDG_CACHE_HOME=" + quoted((home / "cache").string()) +
           " XDG_DATA_HOME=" + quoted((home / "data").string()) +
           " XDG_RUNTIME_DIR=" + quoted((home / "runtime").string()) + " ";
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A pixel's difference is the largest of its three channel differences. The loop runs over the
// expected image and reads the actual one at the same offsets, so both must have the same
// dimensions.
Comparison compare(const drwtest::RgbImage& actual, const drwtest::RgbImage& expected,
                   int tolerance) {
    Comparison result;
    result.diff = expected;
    for (size_t i = 0; i + 2 < expected.pixels.size(); i += 3) {
        int difference = 0;
        for (size_t c = 0; c < 3; ++c)
            difference = std::max(
                difference, std::abs(int{actual.pixels[i + c]} - int{expected.pixels[i + c]}));
        uint8_t* out = &result.diff.pixels[i];
        if (difference > tolerance) {
            ++result.mismatched;
            out[0] = 255, out[1] = 0, out[2] = 0;
        } else if (difference > 0) {
            out[0] = 255, out[1] = 170, out[2] = 0;
        } else {
            // Unchanged pixels become a pale grey copy of the expected picture: black gives 200
            // and white 200 + 765 / 14 = 254, which still fits a byte and leaves the marked pixels
            // easy to see.
            const int grey =
                200 + (expected.pixels[i] + expected.pixels[i + 1] + expected.pixels[i + 2]) / 14;
            out[0] = out[1] = out[2] = static_cast<uint8_t>(grey);
        }
    }
    const double pixels = static_cast<double>(expected.pixels.size() / 3);
    result.fraction = pixels > 0 ? static_cast<double>(result.mismatched) / pixels : 0;
    return result;
}

drwtest::RgbImage renderDrawing(const std::string& path, int32_t width, int32_t height) {
    const drwtest::RasterResult rows = drwtest::callLoadRaster(path, width, height);
    EXPECT_EQ(rows.status, 1);
    return drwtest::imageFromRows(width, rows.rows);
}

} // namespace svgtest
