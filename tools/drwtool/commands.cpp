#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "output_file.h"

namespace drwtool {
namespace {

// What info reports of the image besides its size: the filter's format number for DRW and the
// screen resolution hosts give it.
constexpr unsigned kFormatDrw = 136;
constexpr int kResolution = 96;

// A failure; one of usage (kExitUsage) is an argument's fault unless a status says otherwise.
Outcome failed(const std::string& message, int code = kExitFailed, drw_status status = DRW_ERR_IO) {
    Outcome outcome;
    outcome.code = code;
    outcome.message = message;
    outcome.status = code == kExitUsage && status == DRW_ERR_IO ? DRW_ERR_ARGUMENT : status;
    return outcome;
}

std::string shownName(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// A document of libdrw, freed at the end of its scope.
class Document {
  public:
    Document() : document_(drw_new()) {}
    ~Document() { drw_free(document_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    drw_document* get() { return document_; }
    Outcome failure(drw_status status) const {
        return failed(document_ != nullptr ? drw_error_message(document_) : "out of memory",
                      kExitFailed, status);
    }

  private:
    drw_document* document_;
};

// Standard input, read to its end.
bool readInput(std::vector<uint8_t>& bytes, std::string& error) {
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("standard input: cannot read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        if (bytes.size() + static_cast<size_t>(got) > kMaxInputBytes) {
            error = "standard input: more than " + byteCount(kMaxInputBytes) +
                    ", more than a drawing is taken to hold";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

// Loads `input` ("-": standard input) into `document` with the settings' filter and limits.
bool load(const Settings& settings, const std::string& input, Document& document,
          Outcome& outcome) {
    if (document.get() == nullptr) {
        outcome = document.failure(DRW_ERR_MEMORY);
        return false;
    }
    drw_set_limit(document.get(), DRW_LIMIT_IMAGE_BYTES, settings.maxImageBytes);
    drw_set_limit(document.get(), DRW_LIMIT_PICTURE_PIXELS, settings.maxPicturePixels);
    if (!settings.filterPath.empty() &&
        drw_set_filter_path(document.get(), settings.filterPath.c_str()) != DRW_OK) {
        outcome = document.failure(DRW_ERR_FILTER);
        return false;
    }
    drw_status status = DRW_OK;
    if (input == "-") {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!readInput(bytes, error)) {
            outcome = failed(error, kExitFailed, DRW_ERR_IO);
            return false;
        }
        status = drw_load_memory(document.get(), bytes.data(), bytes.size(), "standard input");
    } else {
        struct stat info;
        if (stat(input.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            outcome = failed(input + ": is a directory", kExitFailed, DRW_ERR_OPEN);
            return false;
        }
        status = drw_load_file(document.get(), input.c_str());
    }
    if (status != DRW_OK) {
        outcome = document.failure(status);
        if (drw_exceeded_limit(document.get()) == DRW_LIMIT_PICTURE_PIXELS)
            outcome.message += " (--max-picture-pixels sets it)";
        return false;
    }
    return true;
}

double dpiOf(const Settings& settings) {
    return settings.dpi > 0 ? settings.dpi : kDefaultDpi;
}

// The image size the settings ask for:
// - --width and/or --height: the drawing's aspect ratio within them (a side not given is not
//   bounded), or exactly them with --exact-size, by the rule of the filter's info call;
// - --zoom, --dpi or --scale alone: the drawing at its size on paper (kMillimetresPerUnit a
//   file unit) times the scale and the zoom, at the density;
// - nothing: libdrw's default size (drw.h).
bool imageSize(const Settings& settings, Document& document, const std::string& input,
               int32_t& width, int32_t& height, std::string& error) {
    const bool natural = settings.width == 0 && settings.height == 0 &&
                         (settings.zoom > 0 || settings.dpi > 0 || settings.scale > 0);
    drw_rect extents{};
    if (natural && drw_get_extents(document.get(), &extents) == DRW_OK && extents.x1 > extents.x0 &&
        extents.y1 > extents.y0) {
        const double pixelsPerUnit = kMillimetresPerUnit / 25.4 * dpiOf(settings) *
                                     (settings.scale > 0 ? settings.scale : 1) *
                                     (settings.zoom > 0 ? settings.zoom : 1);
        const double w = std::ceil((extents.x1 - extents.x0) * pixelsPerUnit - 1e-6);
        const double h = std::ceil((extents.y1 - extents.y0) * pixelsPerUnit - 1e-6);
        if (!(w <= kMaxImageSide && h <= kMaxImageSide)) {
            error = input + ": at that size the image would be " + std::to_string(std::lround(w)) +
                    " x " + std::to_string(std::lround(h)) + " pixels, over " +
                    std::to_string(kMaxImageSide) + " pixels a side";
            return false;
        }
        width = std::max<int32_t>(1, static_cast<int32_t>(w));
        height = std::max<int32_t>(1, static_cast<int32_t>(h));
        return true;
    }
    if (drw_image_size(document.get(), settings.width, settings.height,
                       settings.exactSize ? DRW_SIZE_EXACT : DRW_SIZE_FIT, &width,
                       &height) != DRW_OK) {
        error = drw_error_message(document.get());
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        error = input + ": the image would be " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return false;
    }
    return true;
}

// A width x height image within libdrw's limits, which the document holds from the settings;
// the same check for info, render and a PNG conversion. The cause of a refusal is libdrw's
// limit identifier; the words are drwtool's, with the option that sets the limit.
bool withinLimit(Document& document, const std::string& input, int32_t width, int32_t height,
                 std::string& error) {
    if (drw_check_image_size(document.get(), width, height) == DRW_OK) return true;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    switch (drw_exceeded_limit(document.get())) {
    case DRW_LIMIT_IMAGE_BYTES: {
        const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
        error = input + ": an image of " + size + " needs " + byteCount(bytes) +
                " of memory, over the limit of " +
                byteCount(drw_get_limit(document.get(), DRW_LIMIT_IMAGE_BYTES)) +
                " (--max-image-bytes sets it)";
        break;
    }
    default:
        error = drw_error_message(document.get());
        break;
    }
    return false;
}

// The progress callback: stops a render when a signal asked for it or the time is up.
struct Watch {
    bool timed = false;
    std::chrono::steady_clock::time_point deadline;
    bool expired = false;
};

int watchProgress(void* data, size_t, size_t) {
    auto* watch = static_cast<Watch*>(data);
    if (stopSignal() != 0) return 1;
    if (watch->timed && std::chrono::steady_clock::now() >= watch->deadline) {
        watch->expired = true;
        return 1;
    }
    return 0;
}

struct Destination {
    OutputFile* file;
    uint64_t bytes = 0;
};

int writeToDestination(void* data, const void* bytes, size_t size) {
    auto* destination = static_cast<Destination*>(data);
    destination->bytes += size;
    return destination->file->write(bytes, size) ? 0 : 1;
}

// A warning of the export on standard error, "INPUT: warning: what", as one write.
void printWarning(void* input, const char* message) {
    const std::string line =
        *static_cast<const std::string*>(input) + ": warning: " + message + "\n";
    std::fputs(line.c_str(), stderr);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

// Case folding for layer names: ASCII and the Latin-1 letters, which is what the names of a
// drawing's layers hold once their code page is turned into UTF-8 in all but a few files.
std::string foldCase(const std::string& name) {
    std::string folded;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            folded += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < name.size()) {
            // U+00C0 to U+00DE but the multiplication sign: the second byte 0x80 to 0x9E.
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            folded += name[i];
            folded += static_cast<char>(next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 0x20
                                                                                     : next);
            ++i;
        } else {
            folded += name[i];
        }
    }
    return folded;
}

// The layers --layer names, as the drawing spells them: a name matches the layer of that
// exact name, else every layer whose name differs from it in case only. "" when every name
// was found, else why not, with the layers there are.
std::string chosenLayers(const Settings& settings, Document& document, const std::string& input,
                         std::vector<std::string>& chosen) {
    std::vector<std::string> names;
    for (size_t i = 0; i < drw_layer_count(document.get()); ++i) {
        drw_layer_info layer;
        if (drw_get_layer(document.get(), i, &layer) == DRW_OK) names.push_back(layer.name);
    }
    for (const std::string& wanted : settings.layers) {
        if (std::find(names.begin(), names.end(), wanted) != names.end()) {
            chosen.push_back(wanted);
            continue;
        }
        bool found = false;
        for (const std::string& name : names)
            if (foldCase(name) == foldCase(wanted)) {
                if (std::find(chosen.begin(), chosen.end(), name) == chosen.end())
                    chosen.push_back(name);
                found = true;
            }
        if (found) continue;
        std::string known;
        for (const std::string& name : names)
            known += (known.empty() ? "" : ", ") + jsonString(name);
        return input + ": no layer named " + jsonString(wanted) + "; its layers are " +
               (known.empty() ? "none" : known);
    }
    return "";
}

// The drawing exported in `format` at width x height to `output`, which is replaced only
// once the whole of it is written.
Outcome writeOutput(const Settings& settings, Document& document, drw_format format, int32_t width,
                    int32_t height, const std::string& input, const std::string& output,
                    std::chrono::steady_clock::time_point start) {
    // No new temporary file once a stop was asked for: the signal has already removed those
    // there were, and a batch may end before this one could be.
    if (stopSignal() != 0) {
        Outcome outcome = failed(input + ": interrupted", kExitFailed, DRW_ERR_CANCELLED);
        outcome.interrupted = true;
        return outcome;
    }
    OutputFile file(output, settings.outputFlags);
    std::string error;
    if (!file.create(error)) return failed(shownName(output) + ": " + error);

    std::vector<std::string> names;
    if (const std::string refusal = chosenLayers(settings, document, input, names);
        !refusal.empty())
        return failed(refusal, kExitFailed, DRW_ERR_ARGUMENT);
    std::vector<const char*> layers;
    for (const std::string& layer : names)
        layers.push_back(layer.c_str());
    layers.push_back(nullptr);
    Watch watch;
    if (settings.maxSeconds > 0) {
        watch.timed = true;
        watch.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(settings.maxSeconds));
    }
    drw_export_options options;
    drw_export_options_init(&options);
    options.width = width;
    options.height = height;
    options.background = settings.background;
    options.transparent = settings.transparent ? 1 : 0;
    options.layers = settings.layers.empty() ? nullptr : layers.data();
    options.progress = watchProgress;
    options.progress_data = &watch;
    options.dpi = dpiOf(settings);
    options.title = settings.titled ? settings.title.c_str() : nullptr;
    options.text_as_paths = settings.textAsPaths ? 1 : 0;
    options.threads = settings.threads;
    options.png_compression = settings.pngCompression;
    // What a DRW file cannot carry of the drawing, one line per kind of loss.
    options.warning = printWarning;
    options.warning_data = const_cast<std::string*>(&input);

    Destination destination{&file};
    drw_status status = DRW_OK;
    {
        CancellableWork cancellable;
        status = drw_export(document.get(), format, &options, writeToDestination, &destination);
    }
    // An export that ran to its end is kept even when a stop was asked for meanwhile: the
    // output is whole, and a batch counts it as done.
    if (status != DRW_OK) {
        Outcome outcome;
        if (stopSignal() != 0) {
            outcome = failed(input + ": interrupted", kExitFailed, DRW_ERR_CANCELLED);
            outcome.interrupted = true;
        } else if (watch.expired) {
            outcome = failed(input + ": stopped after " + secondsText(settings.maxSeconds) +
                                 " s (--max-seconds)",
                             kExitFailed, DRW_ERR_CANCELLED);
        } else if (!file.writeError().empty()) {
            outcome = failed(shownName(output) + ": cannot write: " + file.writeError());
        } else {
            outcome = document.failure(status);
        }
        return outcome;
    }
    const bool committed = settings.outputGroup != nullptr
                               ? file.commitToGroup(settings.outputGroup, error)
                               : file.commit(error);
    if (!committed) {
        // The signal removed the temporary file before it could be put in place.
        if (stopSignal() != 0) {
            Outcome outcome = failed(input + ": interrupted", kExitFailed, DRW_ERR_CANCELLED);
            outcome.interrupted = true;
            return outcome;
        }
        return failed(shownName(output) + ": " + error);
    }
    Outcome outcome;
    outcome.waiting = settings.outputGroup != nullptr;
    if (settings.verbose) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string what = formatName(format);
        for (char& c : what)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (format != DRW_FORMAT_DRW)
            what += ", " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        outcome.message = shownName(output) + ": " + what + ", " +
                          std::to_string(destination.bytes) + " bytes, " + secondsText(seconds) +
                          " s";
    }
    return outcome;
}

// Text for standard output or a file, written as the other outputs are.
Outcome writeText(const std::string& output, const std::string& text) {
    OutputFile file(output);
    std::string error;
    if (!file.create(error)) return failed(shownName(output) + ": " + error);
    if (!file.write(text.data(), text.size()) || !file.commit(error))
        return failed(shownName(output) + ": " +
                      (error.empty() ? "cannot write: " + file.writeError() : error));
    return Outcome{};
}

Outcome refuseSameFile(const std::string& output) {
    return failed(shownName(output) + ": the output is the input file; nothing was written",
                  kExitUsage);
}

} // namespace

std::string outputBeside(const std::string& input, const char* extension) {
    const size_t slash = input.rfind('/');
    const size_t dot = input.rfind('.');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot names a hidden file, not an extension.
    const std::string stem = dot != std::string::npos && dot > start ? input.substr(0, dot) : input;
    return stem + "." + extension;
}

std::string terminalRefusal(const Settings& settings, drw_format format,
                            const std::string& output) {
    if (settings.force || output != "-" || format == DRW_FORMAT_SVG || isatty(STDOUT_FILENO) != 1)
        return "";
    std::string what = formatName(format == DRW_FORMAT_AUTO ? DRW_FORMAT_PNG : format);
    for (char& c : what)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return "standard output is a terminal: not writing " + what +
           " there; name an output file, redirect it, or use --force";
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

const char* statusName(drw_status status) {
    static const char* const kNames[] = {"OK",        "MEMORY",     "TRUNCATED", "CONTENT",
                                         "DEPTH",     "OPEN",       "IO",        "ARGUMENT",
                                         "TOO_LARGE", "CANCELLED",  "PAINT",     "FORMAT",
                                         "FILTER",    "NO_DRAWING", "INTERNAL",  "NOT_DRW"};
    const auto index = static_cast<size_t>(status);
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "INTERNAL";
}

std::string byteCount(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    int unit = -1;
    uint64_t size = 1;
    while (unit < 3 && bytes >= (size << 10)) {
        size <<= 10;
        ++unit;
    }
    if (unit < 0) return std::to_string(bytes) + " bytes";
    if (bytes % size == 0) return std::to_string(bytes / size) + " " + kUnits[unit];
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s (%llu bytes)",
                  static_cast<double>(bytes) / static_cast<double>(size), kUnits[unit],
                  static_cast<unsigned long long>(bytes));
    return text;
}

const char* formatName(drw_format format) {
    switch (format) {
    case DRW_FORMAT_PNG:
        return "png";
    case DRW_FORMAT_PDF:
        return "pdf";
    case DRW_FORMAT_SVG:
        return "svg";
    case DRW_FORMAT_DRW:
        return "drw";
    case DRW_FORMAT_DXF:
        return "dxf";
    case DRW_FORMAT_AUTO:
        break;
    }
    return "";
}

drw_format outputFormat(const Settings& settings, const std::string& output) {
    if (settings.format != DRW_FORMAT_AUTO) return settings.format;
    if (output == "-") return DRW_FORMAT_AUTO;
    const std::string extension = lowerExtension(output);
    return extension.empty() ? DRW_FORMAT_AUTO : drw_format_from_name(extension.c_str());
}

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
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(height);
    const std::string file = input == "-" ? "standard input" : input;
    struct LayerSummary {
        std::string name;
        size_t objects = 0;
        std::map<std::string, size_t> kinds;
    };
    std::vector<LayerSummary> layers;
    for (size_t i = 0; i < drw_layer_count(document.get()); ++i) {
        drw_layer_info layer;
        size_t counts[DRW_KIND_COUNT];
        drw_status status = drw_get_layer(document.get(), i, &layer);
        if (status == DRW_OK) status = drw_count_objects(document.get(), i, counts);
        if (status != DRW_OK) return document.failure(status);
        LayerSummary summary{layer.name, layer.object_count, {}};
        for (uint32_t kind = 0; kind < DRW_KIND_COUNT; ++kind) {
            if (counts[kind] == 0) continue;
            const char* name = drw_kind_name(kind);
            summary.kinds[name != nullptr ? name : "kind " + std::to_string(kind)] += counts[kind];
        }
        layers.push_back(std::move(summary));
    }
    std::string text;
    if (settings.json) {
        // One object: what the text says, and the drawing's extents in file units and its
        // size on paper at true scale.
        drw_rect extents{};
        const bool bounded = drw_get_extents(document.get(), &extents) == DRW_OK;
        auto number = [](double value) {
            char digits[40];
            std::snprintf(digits, sizeof digits, "%.10g", value);
            return std::string(digits);
        };
        text = "{\"file\": " + jsonString(file) + ", \"format\": " + std::to_string(kFormatDrw) +
               ", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
               ", \"bits\": 24, \"size\": " + std::to_string(imageBytes) + ", \"resolution\": [" +
               std::to_string(kResolution) + ", " + std::to_string(kResolution) +
               "], \"compression\": \"None\",\n \"layers\": [";
        for (size_t i = 0; i < layers.size(); ++i) {
            text += std::string(i == 0 ? "" : ",") +
                    "\n  {\"name\": " + jsonString(layers[i].name) +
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
                    ", \"height\": " + number((extents.y1 - extents.y0) * kMillimetresPerUnit) +
                    "}}\n";
        else
            text += "null, \"paper_mm\": null}\n";
    } else {
        auto line = [&text](const char* label, const std::string& value) {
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
            std::string summary;
            for (const auto& [kind, count] : layers[i].kinds)
                summary += (summary.empty() ? ": " : ", ") + std::to_string(count) + " " + kind;
            // Layers are numbered from 1 in the order the file adds them.
            text += "  layer " + std::to_string(i + 1) + " \"" + layers[i].name +
                    "\": " + std::to_string(layers[i].objects) + " object" +
                    (layers[i].objects == 1 ? "" : "s") + summary + "\n";
        }
    }
    outcome = writeText(output, text);
    // The size is reported as a render would make it, and refused as a render refuses it.
    if (outcome.code == kExitOk && !withinLimit(document, input, width, height, error))
        return failed(error, kExitFailed, DRW_ERR_TOO_LARGE);
    return outcome;
}

int writeDump(void* data, const void* bytes, size_t size) {
    return static_cast<OutputFile*>(data)->write(bytes, size) ? 0 : 1;
}

Outcome runDump(const Settings& settings, const std::string& input, const std::string& output) {
    if (isSameFile(input, output)) return refuseSameFile(output);
    Document document;
    Outcome outcome;
    if (!load(settings, input, document, outcome)) return outcome;
    OutputFile file(output);
    std::string error;
    if (!file.create(error)) return failed(shownName(output) + ": " + error);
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
    if (settings.format != DRW_FORMAT_AUTO && settings.format != DRW_FORMAT_PNG)
        return failed(std::string("render writes PNG only; 'drwtool convert -f ") +
                          formatName(settings.format) + "' writes " + formatName(settings.format),
                      kExitUsage);
    if (settings.format == DRW_FORMAT_AUTO && !extension.empty() && extension != "png") {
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
    if (!imageSize(settings, document, input, width, height, error) ||
        !withinLimit(document, input, width, height, error))
        return failed(error, kExitFailed, DRW_ERR_TOO_LARGE);
    return writeOutput(settings, document, DRW_FORMAT_PNG, width, height, input, output, start);
}

Outcome runConvert(const Settings& settings, const std::string& input, const std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    if (isSameFile(input, output)) return refuseSameFile(output);
    const drw_format format = outputFormat(settings, output);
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
    if (format != DRW_FORMAT_DRW &&
        (!imageSize(settings, document, input, width, height, error) ||
         (format == DRW_FORMAT_PNG && !withinLimit(document, input, width, height, error))))
        return failed(error, kExitFailed, DRW_ERR_TOO_LARGE);
    return writeOutput(settings, document, format, width, height, input, output, start);
}

} // namespace drwtool
