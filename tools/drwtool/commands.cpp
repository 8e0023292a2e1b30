// drwtool's commands (commands.h): info, dump, render and convert, each on one file.
#include "commands.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

#include "command_parts.h"
#include "output_file.h"

namespace drwtool {
namespace {

// What info reports of the image besides its size: the filter's format number for DRW and the
// screen resolution hosts give it.
constexpr unsigned kFormatDrw = 136;
constexpr int kResolution = 96;

// A layer as info reports it: its name, its objects, and their count by kind.
struct LayerSummary {
    std::string name;
    size_t objects = 0;
    // A map keeps the kinds sorted by name, so both reports list them in the same order from run
    // to run.
    std::map<std::string, size_t> kinds;
};

// info's report as JSON: one object of what the text says, and the drawing's extents in file
// units and its size on paper at true scale.
std::string infoJson(Document& document, const std::string& file, int32_t width, int32_t height,
                     uint64_t imageBytes, const std::vector<LayerSummary>& layers) {
    std::string text;
    drw_rect extents{};
    // A drawing whose extents cannot be had is still reported: the JSON then holds null for both
    // extents and paper_mm.
    const bool bounded = drw_get_extents(document.get(), &extents) == DRW_OK;
    auto number = [](double value) {
        char digits[40];
        // Ten significant digits hide the error of binary fractions: 3 units times 0.1 is
        // 0.30000000000000004 as a double and prints as 0.3.
        std::snprintf(digits, sizeof digits, "%.10g", value);
        return std::string(digits);
    };
    text = "{\"file\": " + jsonString(file) + ", \"format\": " + std::to_string(kFormatDrw) +
           ", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
           ", \"bits\": 24, \"size\": " + std::to_string(imageBytes) + ", \"resolution\": [" +
           std::to_string(kResolution) + ", " + std::to_string(kResolution) +
           "], \"compression\": \"None\",\n \"layers\": [";
    for (size_t i = 0; i < layers.size(); ++i) {
        // The separator goes before an entry, except the first, here and for the kinds below,
        // because JSON forbids a trailing comma.
        text += std::string(i == 0 ? "" : ",") + "\n  {\"name\": " + jsonString(layers[i].name) +
                ", \"objects\": " + std::to_string(layers[i].objects) + ", \"kinds\": {";
        bool first = true;
        for (const auto& [kind, count] : layers[i].kinds) {
            text += (first ? "" : ", ") + jsonString(kind) + ": " + std::to_string(count);
            first = false;
        }
        text += "}}";
    }
    text += "],\n \"extents\": ";
    if (bounded)
        text += "{\"x0\": " + number(extents.x0) + ", \"y0\": " + number(extents.y0) +
                ", \"x1\": " + number(extents.x1) + ", \"y1\": " + number(extents.y1) +
                "},\n \"paper_mm\": {\"width\": " +
                number((extents.x1 - extents.x0) * kMillimetresPerUnit) +
                ", \"height\": " + number((extents.y1 - extents.y0) * kMillimetresPerUnit) + "}}\n";
    else
        text += "null, \"paper_mm\": null}\n";
    return text;
}

// info's report as indented text.
std::string infoText(const std::string& file, int32_t width, int32_t height, uint64_t imageBytes,
                     const std::vector<LayerSummary>& layers) {
    std::string text;
    auto line = [&text](const char* label, const std::string& value) {
        // Values start at column 16. A label must be at most 15 characters long, or the unsigned
        // subtraction wraps and asks for an enormous string; the longest one used, "compression:",
        // has 12.
        text += std::string(label) + std::string(15 - std::strlen(label), ' ') + value + "\n";
    };
    line("file:", file);
    line("format:", std::to_string(kFormatDrw));
    line("width:", std::to_string(width));
    line("height:", std::to_string(height));
    line("bits:", "24");
    line("size:", std::to_string(imageBytes) + " bytes");
    line("resolution:", std::to_string(kResolution) + " x " + std::to_string(kResolution));
    line("compression:", "None");
    line("layers:", std::to_string(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i) {
        // The first kind is introduced by a colon and the rest by commas, so a layer of three
        // objects ends in "3 objects: 2 A, 1 B" and one without objects in "0 objects".
        std::string summary;
        for (const auto& [kind, count] : layers[i].kinds)
            summary += (summary.empty() ? ": " : ", ") + std::to_string(count) + " " + kind;
        // Layers are numbered from 1 in the order the file adds them.
        text += "  layer " + std::to_string(i + 1) + " \"" + layers[i].name +
                "\": " + std::to_string(layers[i].objects) + " object" +
                (layers[i].objects == 1 ? "" : "s") + summary + "\n";
    }
    return text;
}

// The callback drw_dump hands its output to; data is the OutputFile that runDump passes. It
// returns 0 for success and 1 for a failed write, whose reason stays in the OutputFile for runDump
// to read.
int writeDump(void* data, const void* bytes, size_t size) {
    return static_cast<OutputFile*>(data)->write(bytes, size) ? 0 : 1;
}

} // namespace

// Gathers the whole report before the output is opened, so a failure to load, size or count leaves
// the output alone. The image limit is tested after the report is written, so a drawing over it
// yields both the report and a failure.
Outcome runInfo(const Settings& settings, const std::string& input, const std::string& output) {
    if (isSameFile(input, output)) return refuseSameFile(output);
    Document document;
    Outcome outcome;
    if (!load(settings, input, document, outcome)) return outcome;
    int32_t width = 0;
    int32_t height = 0;
    std::string error;
    if (!imageSize(settings, document, input, width, height, error))
        return failed(error, kExitFailed, DRW_ERR_TOO_LARGE);

    // What the filter's info call reports for the image: 24-bit rows padded to whole 32-bit
    // words, at the screen resolution hosts give it.
    const uint64_t rowBytes = (24 * static_cast<uint64_t>(width) + 31) / 32 * 4;
    // For a width of 5, 120 bits round up to 128, so a row takes 16 bytes; with a height of 10
    // that makes 160. The 64-bit factors keep large images from overflowing.
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(height);
    const std::string file = input == "-" ? "standard input" : input;
    std::vector<LayerSummary> layers;
    for (size_t i = 0; i < drw_layer_count(document.get()); ++i) {
        drw_layer_info layer;
        size_t counts[DRW_KIND_COUNT];
        drw_status status = drw_get_layer(document.get(), i, &layer);
        // Counted only if the layer was read. Both layer and counts are uninitialised until libdrw
        // fills them, so a failure returns before either is used.
        if (status == DRW_OK) status = drw_count_objects(document.get(), i, counts);
        if (status != DRW_OK) return document.failure(status);
        LayerSummary summary{layer.name, layer.object_count, {}};
        for (uint32_t kind = 0; kind < DRW_KIND_COUNT; ++kind) {
            if (counts[kind] == 0) continue;
            const char* name = drw_kind_name(kind);
            // A kind without a name is shown by its number, such as "kind 7". Adding instead of
            // assigning keeps the total right if two kinds share a name.
            summary.kinds[name != nullptr ? name : "kind " + std::to_string(kind)] += counts[kind];
        }
        layers.push_back(std::move(summary));
    }
    const std::string text = settings.json
                                 ? infoJson(document, file, width, height, imageBytes, layers)
                                 : infoText(file, width, height, imageBytes, layers);
    outcome = writeText(output, text);
    // The size is reported as a render would make it, and refused as a render refuses it.
    if (outcome.code == kExitOk && !withinLimit(document, input, width, height, error))
        return failed(error, kExitFailed, DRW_ERR_TOO_LARGE);
    return outcome;
}

// Unlike info, which builds its report in memory, this streams the dump through writeDump. The
// file is created after the load succeeds and committed last, so a dump that fails midway is not
// committed.
Outcome runDump(const Settings& settings, const std::string& input, const std::string& output) {
    if (isSameFile(input, output)) return refuseSameFile(output);
    Document document;
    Outcome outcome;
    if (!load(settings, input, document, outcome)) return outcome;
    OutputFile file(output);
    std::string error;
    if (!file.create(error)) return failed(shownName(output) + ": " + error);
    // A failure here may come from either side. If the output recorded a write error, that is
    // reported against the output; otherwise the message is libdrw's own.
    if (drw_dump(document.get(), settings.json ? DRW_DUMP_JSON : DRW_DUMP_TEXT, writeDump, &file) !=
        DRW_OK)
        return !file.writeError().empty()
                   ? failed(shownName(output) + ": cannot write: " + file.writeError())
                   : document.failure(DRW_ERR_IO);
    if (!file.commit(error)) return failed(shownName(output) + ": " + error);
    return Outcome{};
}

Outcome runRender(const Settings& settings, const std::string& input, const std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    if (isSameFile(input, output)) return refuseSameFile(output);
    // A render writes PNG: an output named for another format is a mistake, not a wish.
    const std::string extension = output == "-" ? "" : lowerExtension(output);
    // Arguments are judged before the drawing is loaded, so a mistake costs no work. With -f png a
    // name such as plan.out is accepted, as the extension is examined just when no format was
    // given.
    if (settings.format != DRW_FORMAT_AUTO && settings.format != DRW_FORMAT_PNG)
        return failed(std::string("render writes PNG only; 'drwtool convert -f ") +
                          formatName(settings.format) + "' writes " + formatName(settings.format),
                      kExitUsage);
    if (settings.format == DRW_FORMAT_AUTO && !extension.empty() && extension != "png") {
        // An extension drw_format_from_name knows, such as .pdf, points the user to convert; for
        // one it does not know, the advice is to use a .png name.
        const drw_format named = drw_format_from_name(extension.c_str());
        return failed(output + ": render writes PNG only" +
                          (named != DRW_FORMAT_AUTO
                               ? std::string("; 'drwtool convert' writes .") + extension
                               : std::string("; name the output .png")),
                      kExitUsage);
    }
    if (const std::string refusal = terminalRefusal(settings, DRW_FORMAT_PNG, output);
        !refusal.empty())
        return failed(refusal, kExitUsage);
    Document document;
    Outcome outcome;
    if (!load(settings, input, document, outcome)) return outcome;
    int32_t width = 0;
    int32_t height = 0;
    std::string error;
    // The order matters: imageSize fills in width and height, which withinLimit then tests. Either
    // failure is reported as DRW_ERR_TOO_LARGE.
    if (!imageSize(settings, document, input, width, height, error) ||
        !withinLimit(document, input, width, height, error))
        return failed(error, kExitFailed, DRW_ERR_TOO_LARGE);
    return writeOutput(settings, document, DRW_FORMAT_PNG, width, height, input, output, start);
}

Outcome runConvert(const Settings& settings, const std::string& input, const std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    if (isSameFile(input, output)) return refuseSameFile(output);
    const drw_format format = outputFormat(settings, output);
    // Convert has no default format: AUTO means that neither -f nor the extension settled it,
    // which is always so for standard output without -f.
    if (format == DRW_FORMAT_AUTO)
        return failed(
            "cannot tell the output format of " + shownName(output) +
                ": use -f png, pdf, svg, drw or dxf, or a .png, .pdf, .svg, .drw or .dxf name",
            kExitUsage);
    if (format == DRW_FORMAT_DRW && !settings.layers.empty())
        return failed("--layer does not apply to DRW output, which holds every layer", kExitUsage);
    if (settings.titled && format != DRW_FORMAT_SVG && format != DRW_FORMAT_PDF)
        return failed("--title applies to SVG and PDF output only", kExitUsage);
    if (settings.textAsPaths && format != DRW_FORMAT_SVG)
        return failed("--text-as-paths applies to SVG output only", kExitUsage);
    if (const std::string refusal = terminalRefusal(settings, format, output); !refusal.empty())
        return failed(refusal, kExitUsage);
    Document document;
    Outcome outcome;
    if (!load(settings, input, document, outcome)) return outcome;
    int32_t width = 0;
    int32_t height = 0;
    std::string error;
    // DRW output needs no image size, so width and height stay 0. The other formats are held to
    // the bounds of imageSize, but the memory limit is tested for PNG alone, the one raster format
    // among them.
    if (format != DRW_FORMAT_DRW &&
        (!imageSize(settings, document, input, width, height, error) ||
         (format == DRW_FORMAT_PNG && !withinLimit(document, input, width, height, error))))
        return failed(error, kExitFailed, DRW_ERR_TOO_LARGE);
    return writeOutput(settings, document, format, width, height, input, output, start);
}

} // namespace drwtool
