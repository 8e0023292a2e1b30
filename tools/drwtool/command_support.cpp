// What drwtool's commands share (command_parts.h, commands.h): loading, sizes and limits, the
// text outputs, and the names of formats, statuses and outputs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "command_parts.h"
#include "output_file.h"

namespace drwtool {

// A failure; one of usage (kExitUsage) is an argument's fault unless a status says otherwise.
Outcome failed(const std::string& message, int code, drw_status status) {
    Outcome outcome;
    outcome.code = code;
    outcome.message = message;
    // DRW_ERR_IO is the default of the status parameter, so beside kExitUsage it is read as "no
    // status given" and becomes DRW_ERR_ARGUMENT; other statuses are kept as passed.
    outcome.status = code == kExitUsage && status == DRW_ERR_IO ? DRW_ERR_ARGUMENT : status;
    return outcome;
}

std::string shownName(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder's name: "a.d/plan" gives "", while
    // "a.d/Plan.PNG" gives "png". A name ending in a dot gives "" too, as nothing follows it.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

namespace {

// Standard input, read to its end.
bool readInput(std::vector<uint8_t>& bytes, std::string& error) {
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        // A signal that interrupts the read before data arrives is no failure; the read is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("standard input: cannot read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        // Checked before the chunk is appended, so the vector never grows past kMaxInputBytes;
        // input of exactly that size is accepted.
        if (bytes.size() + static_cast<size_t>(got) > kMaxInputBytes) {
            error = "standard input: more than " + byteCount(kMaxInputBytes) +
                    ", more than a drawing is taken to hold";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

} // namespace

// Loads `input` ("-": standard input) into `document` with the settings' filter and limits.
bool load(const Settings& settings, const std::string& input, Document& document,
          Outcome& outcome) {
    if (document.get() == nullptr) {
        outcome = document.failure(DRW_ERR_MEMORY);
        return false;
    }
    // The limits and the filter are set before the drawing is loaded, so that they hold during the
    // load; withinLimit later relies on the image limit kept in the same document.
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
        // A stat that fails is not reported here: the path goes on to drw_load_file, whose status
        // then gives the reason.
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
    // Empty or unknown extents have no size on paper, so such a drawing falls through to
    // drw_image_size with both sides 0, which asks for the default size.
    if (natural && drw_get_extents(document.get(), &extents) == DRW_OK && extents.x1 > extents.x0 &&
        extents.y1 > extents.y0) {
        // Units become inches (0.1 mm each, 25.4 mm an inch), then pixels. An extent of 2100 units
        // at --dpi 96 is 2100 * 0.1 / 25.4 * 96 = 793.7, rounded up to 794 pixels; with --zoom 2
        // it is 1587.4, so 1588. A scale or zoom left at 0 counts as 1.
        const double pixelsPerUnit = kMillimetresPerUnit / 25.4 * dpiOf(settings) *
                                     (settings.scale > 0 ? settings.scale : 1) *
                                     (settings.zoom > 0 ? settings.zoom : 1);
        // Rounding up leaves room for a last, partly covered pixel. The small subtraction stops
        // floating-point error from adding one more: 100.0000000001 gives 100, not 101.
        const double w = std::ceil((extents.x1 - extents.x0) * pixelsPerUnit - 1e-6);
        const double h = std::ceil((extents.y1 - extents.y0) * pixelsPerUnit - 1e-6);
        // Compared as doubles before the casts below, because converting a double outside the
        // range of int32_t is undefined. The negated form also refuses NaN, for which such
        // comparisons are false.
        if (!(w <= kMaxImageSide && h <= kMaxImageSide)) {
            error = input + ": at that size the image would be " + std::to_string(std::lround(w)) +
                    " x " + std::to_string(std::lround(h)) + " pixels, over " +
                    std::to_string(kMaxImageSide) + " pixels a side";
            return false;
        }
        // An extent under a millionth of a pixel rounds to 0 above, and an image needs at least
        // one pixel a side.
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
    // The size from libdrw is held to the same bounds as the one reckoned above, so a caller that
    // gets true has both sides from 1 to kMaxImageSide.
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
        // Four bytes a pixel, unlike the packed 24-bit size that runInfo reports. The sides are
        // widened before they are multiplied: 30000 x 30000 x 4 is 3,600,000,000, more than an
        // int32_t holds.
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

// Text for standard output or a file, written as the other outputs are.
Outcome writeText(const std::string& output, const std::string& text) {
    OutputFile file(output);
    std::string error;
    if (!file.create(error)) return failed(shownName(output) + ": " + error);
    // The commit runs only if the whole text was written. It puts its reason in error, while a
    // failed write leaves its own in writeError, so an empty error selects the latter.
    if (!file.write(text.data(), text.size()) || !file.commit(error))
        return failed(shownName(output) + ": " +
                      (error.empty() ? "cannot write: " + file.writeError() : error));
    return Outcome{};
}

Outcome refuseSameFile(const std::string& output) {
    return failed(shownName(output) + ": the output is the input file; nothing was written",
                  kExitUsage);
}

std::string outputBeside(const std::string& input, const char* extension) {
    const size_t slash = input.rfind('/');
    const size_t dot = input.rfind('.');
    // The search for an extension is confined to the file name: "a.d/plan" has its dot before
    // start and gives "a.d/plan.png", ".plan" gives ".plan.png", and "plan.tar.drw" loses just its
    // last part.
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot names a hidden file, not an extension.
    const std::string stem = dot != std::string::npos && dot > start ? input.substr(0, dot) : input;
    return stem + "." + extension;
}

std::string terminalRefusal(const Settings& settings, drw_format format,
                            const std::string& output) {
    // SVG is text and may go to a terminal. DRW_FORMAT_AUTO is refused like the binary formats,
    // and the message then speaks of PNG, as formatName has no name for it.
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

std::string byteCount(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    int unit = -1;
    uint64_t size = 1;
    // Picks the largest unit not above the count; unit stays -1 below 1024. Stopping at TiB keeps
    // size at 2^40 or less, so the shift cannot overflow.
    while (unit < 3 && bytes >= (size << 10)) {
        size <<= 10;
        ++unit;
    }
    if (unit < 0) return std::to_string(bytes) + " bytes";
    // Exact multiples print short: 1073741824 gives "1 GiB". Others add the full count, since the
    // one decimal is rounded: 1536 gives "1.5 KiB (1536 bytes)".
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
    // An explicit format wins over the name, so plan.png with -f pdf is a PDF. Standard output has
    // no extension to judge by, and a caller must be ready for AUTO: runConvert refuses it.
    if (settings.format != DRW_FORMAT_AUTO) return settings.format;
    if (output == "-") return DRW_FORMAT_AUTO;
    const std::string extension = lowerExtension(output);
    return extension.empty() ? DRW_FORMAT_AUTO : drw_format_from_name(extension.c_str());
}

} // namespace drwtool
