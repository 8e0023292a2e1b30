// drwtool: inspects, renders and converts DRW drawings through libdrw. This file is the command
// line: the options, help, and what is printed; the work is in commands.cpp and batch.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "batch.h"
#include "commands.h"
#include "drw/drw.h"
#include "output_file.h"

namespace drwtool {
namespace {

enum Command : unsigned { kInfo = 1, kRender = 2, kDump = 4, kConvert = 8 };
constexpr unsigned kImages = kRender | kConvert;
constexpr unsigned kSized = kInfo | kRender | kConvert;
constexpr unsigned kEvery = kInfo | kRender | kDump | kConvert;

struct CommandSpec {
    const char* name;
    Command command;
    const char* operands;
    const char* summary;
    const char* description;
};

const CommandSpec kCommands[] = {
    {"info", kInfo, "FILE", "what a drawing holds: the image a raster load gives, its layers",
     "Prints what the filter reports for a raster load of FILE (size, depth, bytes, resolution,\n"
     "format, compression) at the size the options ask for, and each layer with its name and\n"
     "its objects counted by kind. A size whose pixels would not fit the limit is refused as\n"
     "render refuses it.\n"},
    {"render", kRender, "FILE [OUT.png]", "paint the drawing into a PNG image",
     "Paints FILE into a PNG image: RGB on the background colour, or RGBA with --background\n"
     "none. Without OUT the image is FILE's name with .png for its extension, beside it.\n"
     "OUT is replaced only once the whole image is written. render writes PNG only; an\n"
     "output named for another format is refused (convert writes those).\n"},
    {"dump", kDump, "FILE", "every layer and object with all its fields",
     "Loads FILE and prints every layer and every object with all its fields, in the\n"
     "drawing's order: as indented text, or as JSON with --json.\n"},
    {"convert", kConvert, "FILE [OUT]", "write the drawing as PNG, PDF, SVG, DRW or DXF",
     "Writes FILE in the format --format names, else the one OUT's extension names: png as\n"
     "render does, pdf as a page painted by the same painter, svg as a document of the\n"
     "drawing's layers and objects, drw through the filter's save, dxf as CAD entities on\n"
     "the drawing's layers. Without OUT, --format names it: FILE's name with the format's\n"
     "extension, beside it. OUT is replaced only once it is written completely.\n"},
};

enum class Option {
    Output,
    Format,
    Width,
    Height,
    KeepAspect,
    ExactSize,
    Zoom,
    Dpi,
    Scale,
    Background,
    Layer,
    MaxImageBytes,
    MaxPicturePixels,
    MaxSeconds,
    Title,
    TextAsPaths,
    OutputDir,
    Jobs,
    Threads,
    Compression,
    Json,
    NoSync,
    Report,
    Force,
    Filter,
    Verbose,
    Help,
    Version,
};

struct OptionSpec {
    Option option;
    const char* longName;
    char shortName;    // 0: none
    const char* value; // the value's name, or nullptr for a flag
    unsigned commands; // where it applies
    const char* help;
};

const OptionSpec kOptions[] = {
    {Option::Output, "output", 'o', "FILE", kEvery,
     "write to FILE instead of OUT (- for standard output)"},
    {Option::Format, "format", 'f', "FORMAT", kConvert,
     "png, pdf, svg, drw or dxf (default: the output's extension)"},
    {Option::Format, "format", 'f', "FORMAT", kRender, "png, the one format render writes"},
    {Option::Width, "width", 'w', "W", kSized, "image width in pixels (1 to 32767)"},
    {Option::Height, "height", 'h', "H", kSized, "image height in pixels (1 to 32767)"},
    {Option::KeepAspect, "keep-aspect-ratio", 'a', nullptr, kSized,
     "keep the drawing's aspect ratio within W x H (the default)"},
    {Option::ExactSize, "exact-size", 0, nullptr, kSized, "use W x H as given"},
    {Option::Zoom, "zoom", 'z', "FACTOR", kSized,
     "the drawing's size on paper times FACTOR, at the density"},
    {Option::Dpi, "dpi", 'd', "DPI", kSized,
     "pixels per inch of a PNG and of a PDF's page (default 96)"},
    {Option::Scale, "scale", 0, "FACTOR", kSized,
     "print at FACTOR times true size (1: one file unit is 0.1 mm)"},
    {Option::Background, "background", 'b', "COLOUR", kImages,
     "#RRGGBB, #RGB, a name, or none: transparent (default white)"},
    {Option::Layer, "layer", 0, "NAME", kImages,
     "paint only the layer NAME; repeat it for more layers"},
    {Option::MaxImageBytes, "max-image-bytes", 0, "SIZE", kSized,
     "largest pixel buffer an image may need, e.g. 512M, 2G (default 1G)"},
    {Option::MaxPicturePixels, "max-picture-pixels", 0, "N", kEvery,
     "largest picture a drawing may hold, in pixels, e.g. 64M (default 256M)"},
    {Option::MaxSeconds, "max-seconds", 0, "N", kImages, "stop painting a drawing after N seconds"},
    {Option::OutputDir, "output-dir", 0, "FOLDER", kImages,
     "write each FILE to FOLDER/NAME.EXT; many FILEs may be given"},
    {Option::Jobs, "jobs", 'j', "N", kImages,
     "with --output-dir: N files at once (default: the processors)"},
    {Option::Threads, "threads", 0, "N", kImages,
     "paint a large PNG in bands on N threads (default: the processors; one with -j)"},
    {Option::Compression, "compression", 0, "HOW", kImages,
     "PNG: fast (the default) or smallest, the same pixels either way"},
    {Option::Title, "title", 0, "TEXT", kConvert,
     "the title of an SVG or PDF (default: FILE's name without extension)"},
    {Option::TextAsPaths, "text-as-paths", 0, nullptr, kConvert,
     "SVG: letters as glyph outlines, not <text>"},
    {Option::Json, "json", 0, nullptr, kInfo | kDump, "JSON instead of indented text"},
    {Option::NoSync, "no-sync", 0, nullptr, kImages,
     "do not flush outputs to the disk: for scratch space, a system crash may damage them"},
    {Option::Report, "report", 0, "FILE", kImages,
     "write one JSON line a drawing to FILE: path, output, ok, status, message"},
    {Option::Force, "force", 0, nullptr, kImages,
     "write a PNG, PDF or DRW to standard output even when it is a terminal"},
    {Option::Filter, "filter", 0, "PATH", kEvery,
     "use the filter at PATH, not the one installed with libdrw"},
    {Option::Verbose, "verbose", 0, nullptr, kEvery, "say what was written"},
    {Option::Help, "help", '?', nullptr, kEvery, "describe drwtool, or a command"},
    {Option::Version, "version", 0, nullptr, kEvery, "print the version and stop"},
};

const CommandSpec* findCommand(const std::string& name) {
    for (const CommandSpec& entry : kCommands)
        if (name == entry.name) return &entry;
    return nullptr;
}

std::string optionName(const OptionSpec& entry) {
    return std::string("--") + entry.longName;
}

std::string optionList(unsigned commands) {
    std::string text;
    std::vector<std::string> listed;
    for (const OptionSpec& entry : kOptions) {
        if ((entry.commands & commands) == 0) continue;
        // An option with a row for each command is listed once in the general help.
        if (std::find(listed.begin(), listed.end(), entry.longName) != listed.end()) continue;
        listed.push_back(entry.longName);
        std::string left = "  ";
        left += entry.shortName != 0 ? std::string("-") + entry.shortName + ", " : "    ";
        left += optionName(entry);
        if (entry.value != nullptr) left += std::string(" ") + entry.value;
        if (left.size() < 30)
            text += left + std::string(30 - left.size(), ' ') + entry.help + "\n";
        else
            text += left + "\n" + std::string(30, ' ') + entry.help + "\n";
    }
    return text;
}

std::string generalHelp() {
    std::string text = "usage: drwtool COMMAND [OPTIONS] FILE [OUT]\n"
                       "       drwtool render|convert [OPTIONS] --output-dir FOLDER FILE...\n"
                       "\n"
                       "Commands:\n";
    for (const CommandSpec& entry : kCommands) {
        std::string left = std::string("  ") + entry.name + " " + entry.operands;
        text +=
            left + std::string(left.size() < 24 ? 24 - left.size() : 1, ' ') + entry.summary + "\n";
    }
    text += "\nFILE and OUT may be - for standard input and output.\n\nOptions:\n";
    text += optionList(kEvery);
    text += "\ndrwtool COMMAND --help describes a command and its options.\n";
    return text;
}

std::string commandHelp(const CommandSpec& entry) {
    std::string text =
        std::string("usage: drwtool ") + entry.name + " [OPTIONS] " + entry.operands + "\n";
    if (entry.command & kImages)
        text += std::string("       drwtool ") + entry.name +
                " [OPTIONS] --output-dir FOLDER FILE...\n";
    text += std::string("\n") + entry.description + "\nOptions:\n" + optionList(entry.command);
    return text;
}

struct Arguments {
    const CommandSpec* command = nullptr;
    std::vector<std::string> operands;
    std::vector<const OptionSpec*> given;
    Settings settings;
    std::string output;
    std::string outputDir;
    std::string report; // --report FILE, or ""
    unsigned jobs = 0;
    bool help = false;
    bool version = false;
};

// The commands that take the option, over all its rows.
unsigned commandsOf(const OptionSpec& entry) {
    unsigned commands = 0;
    for (const OptionSpec& row : kOptions)
        if (row.option == entry.option) commands |= row.commands;
    return commands;
}

// "render and convert": the commands that take the option.
std::string owners(const OptionSpec& entry) {
    std::string names;
    for (const CommandSpec& command : kCommands)
        if (commandsOf(entry) & command.command)
            names += (names.empty() ? "" : " and ") + std::string(command.name);
    return names;
}

// The edits that turn one name into the other (insertions, deletions, substitutions and
// swaps of neighbours).
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "; did you mean --width?" for the known name nearest to `given`, when one is near enough
// to be a slip (a third of its letters at most, and at least two), or when `given` begins
// one name only; else "".
std::string nearest(const std::string& given, const std::vector<std::string>& known,
                    const std::string& prefix) {
    std::string best;
    size_t bestDistance = std::string::npos;
    std::vector<std::string> starting;
    for (const std::string& name : known) {
        if (name.rfind(given, 0) == 0 && !given.empty()) starting.push_back(name);
        const size_t distance = editDistance(given, name);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    if (starting.size() == 1) return "; did you mean " + prefix + starting[0] + "?";
    if (bestDistance <= std::max<size_t>(2, given.size() / 3) && bestDistance < given.size())
        return "; did you mean " + prefix + best + "?";
    return "";
}

std::string unknownOption(const Arguments& args, const std::string& arg) {
    if (arg.size() < 3 || arg[1] != '-') return "unknown option " + arg;
    const std::string name =
        arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
    std::vector<std::string> known;
    for (const OptionSpec& entry : kOptions)
        if (args.command == nullptr || (entry.commands & args.command->command) != 0)
            known.push_back(entry.longName);
    return "unknown option " + arg + nearest(name, known, "--");
}

int usageError(const Arguments& args, const std::string& message) {
    std::fprintf(stderr, "drwtool: %s\n", message.c_str());
    if (args.command != nullptr)
        std::fprintf(stderr, "Try 'drwtool %s --help'.\n", args.command->name);
    else
        std::fprintf(stderr, "Try 'drwtool --help'.\n");
    return kExitUsage;
}

bool parseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    int64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    if (result < low || result > high) return false;
    value = result;
    return true;
}

bool parseNumber(const std::string& text, double low, double high, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double result = std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(result) || result <= low || result > high)
        return false;
    value = result;
    return true;
}

// "1073741824", "512K", "64M", "1G", "2GiB": binary multiples, of bytes or of pixels.
bool parseByteCount(const std::string& text, uint64_t& value) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    int64_t number = 0;
    if (!parseInteger(text.substr(0, digits), 1, int64_t{1} << 40, number)) return false;
    std::string unit = text.substr(digits);
    if (unit.size() == 3 && (unit[1] == 'i' || unit[1] == 'I') &&
        (unit[2] == 'B' || unit[2] == 'b'))
        unit.resize(1);
    int shift = 0;
    if (unit.empty())
        shift = 0;
    else if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M" || unit == "m")
        shift = 20;
    else if (unit == "G" || unit == "g")
        shift = 30;
    else if (unit == "T" || unit == "t")
        shift = 40;
    else
        return false;
    const uint64_t result = static_cast<uint64_t>(number) << shift;
    if ((result >> shift) != static_cast<uint64_t>(number)) return false;
    value = result;
    return true;
}

// #RRGGBB, #RGB or one of the colour names of HTML.
bool parseColour(const std::string& text, uint32_t& colour) {
    static const struct {
        const char* name;
        uint32_t value;
    } kNames[] = {
        {"white", 0xFFFFFF},  {"black", 0x000000},   {"red", 0xFF0000},     {"lime", 0x00FF00},
        {"green", 0x008000},  {"blue", 0x0000FF},    {"yellow", 0xFFFF00},  {"cyan", 0x00FFFF},
        {"aqua", 0x00FFFF},   {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF}, {"silver", 0xC0C0C0},
        {"gray", 0x808080},   {"grey", 0x808080},    {"maroon", 0x800000},  {"olive", 0x808000},
        {"purple", 0x800080}, {"teal", 0x008080},    {"navy", 0x000080},    {"orange", 0xFFA500}};
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& entry : kNames)
        if (lower == entry.name) {
            colour = entry.value;
            return true;
        }
    if (lower.empty() || lower[0] != '#' || (lower.size() != 4 && lower.size() != 7)) return false;
    uint32_t value = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
        const char c = lower[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
        if (lower.size() == 4) value = value * 16 + static_cast<uint32_t>(digit);
    }
    colour = value;
    return true;
}

// Takes one option and its value; false after a usage error was reported.
bool takeOption(Arguments& args, const OptionSpec& entry, const std::string& value, int& code) {
    Settings& s = args.settings;
    const std::string name = optionName(entry);
    auto bad = [&](const std::string& message) {
        code = usageError(args, message);
        return false;
    };
    int64_t integer = 0;
    switch (entry.option) {
    case Option::Output:
        if (value.empty()) return bad(name + " needs a file name");
        args.output = value;
        break;
    case Option::Format:
        s.format = drw_format_from_name(value.c_str());
        if (s.format == DRW_FORMAT_AUTO || value.find('.') != std::string::npos)
            return bad(name + " takes png, pdf, svg, drw or dxf, not '" + value + "'");
        break;
    case Option::Width:
    case Option::Height:
        if (!parseInteger(value, 1, kMaxImageSide, integer))
            return bad(name + " needs a number of pixels from 1 to " +
                       std::to_string(kMaxImageSide));
        (entry.option == Option::Width ? s.width : s.height) = static_cast<int32_t>(integer);
        break;
    case Option::KeepAspect:
        s.exactSize = false;
        break;
    case Option::ExactSize:
        s.exactSize = true;
        break;
    case Option::Zoom:
        if (!parseNumber(value, 0, 1000, s.zoom)) return bad(name + " needs a factor above 0");
        break;
    case Option::Dpi:
        if (!parseNumber(value, 0, 100000, s.dpi))
            return bad(name + " needs a number of pixels per inch above 0");
        break;
    case Option::Scale:
        if (!parseNumber(value, 0, 100000, s.scale)) return bad(name + " needs a factor above 0");
        break;
    case Option::Background:
        if (value == "none" || value == "transparent") {
            s.transparent = true;
        } else if (parseColour(value, s.background)) {
            s.transparent = false;
        } else {
            return bad(name + " takes #RRGGBB, #RGB, a colour name or none, not '" + value + "'");
        }
        break;
    case Option::Layer:
        if (value.empty()) return bad(name + " needs a layer name");
        s.layers.push_back(value);
        break;
    case Option::MaxImageBytes:
        if (!parseByteCount(value, s.maxImageBytes))
            return bad(name + " needs a size in bytes, such as 268435456, 512M or 2G");
        break;
    case Option::MaxPicturePixels:
        if (!parseByteCount(value, s.maxPicturePixels))
            return bad(name + " needs a number of pixels, such as 268435456, 64M or 1G");
        break;
    case Option::Title:
        s.title = value;
        s.titled = true;
        break;
    case Option::TextAsPaths:
        s.textAsPaths = true;
        break;
    case Option::MaxSeconds:
        if (!parseNumber(value, 0, 1e9, s.maxSeconds))
            return bad(name + " needs a number of seconds above 0");
        break;
    case Option::OutputDir:
        if (value.empty()) return bad(name + " needs a folder");
        args.outputDir = value;
        break;
    case Option::Jobs:
        if (!parseInteger(value, 1, 4096, integer))
            return bad(name + " needs a number of files from 1 to 4096");
        args.jobs = static_cast<unsigned>(integer);
        break;
    case Option::Threads:
        if (!parseInteger(value, 1, 4096, integer))
            return bad(name + " needs a number of threads from 1 to 4096");
        s.threads = static_cast<int32_t>(integer);
        break;
    case Option::Compression:
        if (value == "fast")
            s.pngCompression = DRW_PNG_FAST;
        else if (value == "smallest")
            s.pngCompression = DRW_PNG_SMALLEST;
        else
            return bad(name + " needs fast or smallest");
        break;
    case Option::Json:
        s.json = true;
        break;
    case Option::NoSync:
        s.outputFlags = DRW_OUTPUT_NO_SYNC;
        break;
    case Option::Report:
        if (value.empty()) return bad(name + " needs a file name");
        args.report = value;
        break;
    case Option::Force:
        s.force = true;
        break;
    case Option::Filter:
        if (value.empty()) return bad(name + " needs a path");
        s.filterPath = value;
        break;
    case Option::Verbose:
        s.verbose = true;
        break;
    case Option::Help:
        args.help = true;
        break;
    case Option::Version:
        args.version = true;
        break;
    }
    args.given.push_back(&entry);
    return true;
}

// kExitOk, or the exit code of a usage error already reported.
int parseArguments(int argc, char** argv, Arguments& args) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            if (args.command == nullptr && args.operands.empty() && !optionsEnd) {
                args.command = findCommand(arg);
                if (args.command == nullptr && arg != "help") {
                    std::vector<std::string> known;
                    for (const CommandSpec& command : kCommands)
                        known.push_back(command.name);
                    return usageError(args, "unknown command " + arg + nearest(arg, known, ""));
                }
                if (args.command == nullptr) {
                    args.help = true;
                    if (i + 1 < argc) args.command = findCommand(argv[i + 1]);
                    return kExitOk;
                }
                continue;
            }
            args.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        const OptionSpec* entry = nullptr;
        std::string value;
        bool attached = false;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            // The row of the command given, where an option has one for each.
            for (const OptionSpec& candidate : kOptions)
                if (name == candidate.longName &&
                    (entry == nullptr || args.command == nullptr ||
                     (candidate.commands & args.command->command) != 0))
                    entry = &candidate;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                attached = true;
            }
        } else {
            for (const OptionSpec& candidate : kOptions)
                if (arg[1] == candidate.shortName &&
                    (entry == nullptr || args.command == nullptr ||
                     (candidate.commands & args.command->command) != 0))
                    entry = &candidate;
            if (arg.size() > 2) {
                value = arg.substr(2);
                attached = true;
            }
        }
        if (entry == nullptr) return usageError(args, unknownOption(args, arg));
        if (args.command != nullptr && (commandsOf(*entry) & args.command->command) == 0)
            return usageError(args, optionName(*entry) + " belongs to " + owners(*entry));
        if (entry->value == nullptr && attached) return usageError(args, "unknown option " + arg);
        if (entry->value != nullptr && !attached) {
            if (i + 1 >= argc) return usageError(args, arg + " needs a value: " + entry->value);
            value = argv[++i];
        }
        int code = kExitOk;
        if (!takeOption(args, *entry, value, code)) return code;
    }
    return kExitOk;
}

// Whether an option applies to the command; a usage error otherwise.
int checkOptions(const Arguments& args) {
    for (const OptionSpec* entry : args.given) {
        if (commandsOf(*entry) & args.command->command) continue;
        return usageError(args, optionName(*entry) + " belongs to " + owners(*entry));
    }
    const Settings& s = args.settings;
    const bool sized = s.width != 0 || s.height != 0;
    if (sized && s.zoom > 0)
        return usageError(args, "--zoom sets the size: it does not go with --width or --height");
    if (sized && s.scale > 0)
        return usageError(args, "--scale sets the size: it does not go with --width or --height");
    return kExitOk;
}

// One file's outcome as the user sees it.
void printOutcome(const Outcome& outcome) {
    if (!outcome.message.empty()) std::fprintf(stderr, "drwtool: %s\n", outcome.message.c_str());
}

Outcome runOne(const Arguments& args, const std::string& input, const std::string& output) {
    switch (args.command->command) {
    case kInfo:
        return runInfo(args.settings, input, output);
    case kDump:
        return runDump(args.settings, input, output);
    case kRender:
        return runRender(args.settings, input, output);
    case kConvert:
        return runConvert(args.settings, input, output);
    }
    return Outcome{};
}

// The progress line on a terminal: files done of all, the rate and the time left, redrawn in
// place with a carriage return.
class ProgressLine {
  public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    void update(const BatchProgress& progress) {
        if (!shown_ || progress.seconds < 1.0) return;
        const double rate = progress.seconds > 0 ? progress.done / progress.seconds : 0;
        char text[160];
        const double left = rate > 0 ? (progress.total - progress.done) / rate : 0;
        std::snprintf(text, sizeof text,
                      "\r%zu of %zu files, %zu failed, %.1f files/s, %d:%02d left ", progress.done,
                      progress.total, progress.failed, rate, static_cast<int>(left) / 60,
                      static_cast<int>(left) % 60);
        std::fputs(text, stderr);
        width_ = std::strlen(text);
        std::fflush(stderr);
    }
    // Clears the line before another message or the end.
    void clear() {
        if (width_ == 0) return;
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
        width_ = 0;
    }

  private:
    bool shown_;
    size_t width_ = 0;
};

// One line of --report for a file: its path, the output made (null when none was), whether
// it worked, libdrw's status by name and what went wrong.
std::string reportLine(const std::string& input, const std::string& output,
                       const Outcome& outcome) {
    const bool ok = outcome.code == kExitOk;
    return "{\"path\": " + jsonString(input) +
           ", \"output\": " + (ok ? jsonString(output) : std::string("null")) +
           ", \"ok\": " + (ok ? "true" : "false") +
           ", \"status\": " + jsonString(statusName(outcome.status)) +
           ", \"message\": " + jsonString(ok ? "" : outcome.message) + "}\n";
}

// The report as a whole, written as every output is: complete or not at all.
bool writeReport(const std::string& path, const std::string& lines) {
    OutputFile file(path);
    std::string error;
    if (file.create(error) && file.write(lines.data(), lines.size()) && file.commit(error))
        return true;
    if (error.empty()) error = "cannot write: " + file.writeError();
    std::fprintf(stderr, "drwtool: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

int runMany(const Arguments& args) {
    const Settings& s = args.settings;
    const bool render = args.command->command == kRender;
    if (!render && s.format == DRW_FORMAT_AUTO)
        return usageError(args, "--output-dir needs --format: png, pdf, svg, drw or dxf");
    for (const std::string& input : args.operands)
        if (input == "-")
            return usageError(args, "standard input has no name to write under --output-dir");
    struct stat folder;
    if (stat(args.outputDir.c_str(), &folder) != 0) {
        if (mkdir(args.outputDir.c_str(), 0777) != 0) {
            std::fprintf(stderr, "drwtool: %s: cannot make the folder: %s\n",
                         args.outputDir.c_str(), std::strerror(errno));
            return kExitFailed;
        }
    } else if (!S_ISDIR(folder.st_mode)) {
        return usageError(args, args.outputDir + ": not a folder");
    }
    const drw_format format = render ? DRW_FORMAT_PNG : s.format;
    const std::vector<BatchJob> jobs = batchJobs(args.operands, args.outputDir, formatName(format));

    ProgressLine line(isatty(STDERR_FILENO) == 1);
    const unsigned threads = args.jobs != 0 ? args.jobs : processorCount();
    // Files on several threads at once: each painted on one, unless --threads says otherwise.
    Arguments each = args;
    if (threads > 1 && each.settings.threads == 0) each.settings.threads = 1;
    // Outputs reach the disk together: each waits, whole, in its temporary file, and every
    // tenth of a second, and at the end, the sync thread puts those finished in place by one
    // sync of the file system (drw_output_group_sync). A file is reported, and counted as
    // done, once its output is in place; with --no-sync each is renamed at once.
    std::unique_ptr<drw_output_group, void (*)(drw_output_group*)> group(
        (s.outputFlags & DRW_OUTPUT_NO_SYNC) == 0 ? drw_output_group_new() : nullptr,
        drw_output_group_free);
    each.settings.outputGroup = group.get();
    // Every record in the order the files finished; written at the end, also after a stop.
    std::string report;
    std::mutex reportLock; // the report, the lines printed, the outcomes waiting
    auto tell = [&](const BatchJob& job, const Outcome& outcome) {
        if (!args.report.empty()) report += reportLine(job.input, job.output, outcome);
        if (outcome.message.empty() || outcome.interrupted) return;
        line.clear();
        printOutcome(outcome);
    };
    // Outcomes waiting for their output's sync, and syncs that came before their outcome, by
    // output name.
    std::map<std::string, std::pair<const BatchJob*, Outcome>> waiting;
    std::map<std::string, std::string> synced; // the error, "" when in place
    size_t lateFailures = 0;
    size_t lateStops = 0;
    // Under reportLock: the outcome of a file whose output's sync is known.
    auto settle = [&](const BatchJob& job, Outcome outcome, const std::string& error) {
        if (!error.empty() && stopSignal() != 0) {
            // The stop removed the temporary file before it was put in place.
            ++lateStops;
            return;
        }
        if (!error.empty()) {
            outcome.code = kExitFailed;
            outcome.status = DRW_ERR_IO;
            outcome.message = job.output + ": " + error;
            ++lateFailures;
        }
        tell(job, outcome);
    };
    auto syncGroup = [&] {
        if (!group) return;
        std::vector<std::pair<std::string, std::string>> results;
        drw_output_group_sync(
            group.get(),
            [](void* data, const char* path, drw_status, const char* error) {
                static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                    path, error);
            },
            &results);
        std::lock_guard<std::mutex> guard(reportLock);
        for (const auto& [path, error] : results) {
            const auto found = waiting.find(path);
            if (found == waiting.end()) {
                synced[path] = error;
                continue;
            }
            settle(*found->second.first, found->second.second, error);
            waiting.erase(found);
        }
    };
    std::mutex syncLock;
    std::condition_variable syncWake;
    bool syncEnd = false;
    std::thread syncer([&] {
        if (!group) return;
        std::unique_lock<std::mutex> guard(syncLock);
        while (!syncEnd) {
            syncWake.wait_for(guard, std::chrono::milliseconds(10));
            guard.unlock();
            syncGroup();
            guard.lock();
        }
    });
    BatchResult result;
    {
        // A signal anywhere in the batch, between files too, asks it to stop.
        CancellableWork batch;
        result = runBatch(
            jobs, threads,
            [&](const BatchJob& job) {
                if (!job.refusal.empty()) {
                    Outcome outcome;
                    outcome.code = kExitFailed;
                    outcome.status = DRW_ERR_ARGUMENT;
                    outcome.message = job.input + ": " + job.refusal;
                    return outcome;
                }
                return runOne(each, job.input, job.output);
            },
            [&](const BatchJob& job, const Outcome& outcome) {
                std::lock_guard<std::mutex> guard(reportLock);
                if (!outcome.waiting || outcome.code != kExitOk) return tell(job, outcome);
                const auto found = synced.find(job.output);
                if (found == synced.end()) {
                    waiting.emplace(job.output, std::make_pair(&job, outcome));
                    return;
                }
                settle(job, outcome, found->second);
                synced.erase(found);
            },
            [&](const BatchProgress& progress) {
                std::lock_guard<std::mutex> guard(reportLock);
                line.update(progress);
            });
    }
    {
        std::lock_guard<std::mutex> guard(syncLock);
        syncEnd = true;
    }
    syncWake.notify_all();
    syncer.join();
    // What finished, also after a stop, is put in place and reported.
    syncGroup();
    result.converted -= lateFailures + lateStops;
    result.failed += lateFailures;
    result.notDone += lateStops;
    line.clear();
    // One file, as xargs gives them, is told by its exit status alone; a batch says how it
    // went.
    const char* verb = render ? "rendered" : "converted";
    if (stopSignal() != 0)
        std::fprintf(stderr, "drwtool: interrupted: %s %zu, failed %zu, not done %zu, in %.1f s\n",
                     verb, result.converted, result.failed, result.notDone, result.seconds);
    else if (jobs.size() > 1)
        std::fprintf(stderr, "drwtool: %s %zu, failed %zu, in %.1f s\n", verb, result.converted,
                     result.failed, result.seconds);
    const bool reported = args.report.empty() || writeReport(args.report, report);
    endIfStopped();
    return result.failed > 0 || !reported ? kExitFailed : kExitOk;
}

int run(int argc, char** argv) {
    installSignalHandlers();
    Arguments args;
    if (const int code = parseArguments(argc, argv, args); code != kExitOk) return code;
    if (args.version) {
        std::printf("drwtool %s (libdrw %s)\n", DRW_VERSION_STRING, drw_version());
        return kExitOk;
    }
    if (args.help) {
        std::fputs(args.command != nullptr ? commandHelp(*args.command).c_str()
                                           : generalHelp().c_str(),
                   stdout);
        return kExitOk;
    }
    if (args.command == nullptr) {
        std::fputs(generalHelp().c_str(), stderr);
        return kExitUsage;
    }
    if (const int code = checkOptions(args); code != kExitOk) return code;

    const unsigned command = args.command->command;
    const bool images = (command & kImages) != 0;
    if (!args.outputDir.empty()) {
        if (!args.output.empty())
            return usageError(args, "--output and --output-dir do not go together");
        if (args.operands.empty()) return usageError(args, "no drawing files given");
        return runMany(args);
    }
    if (args.jobs != 0) return usageError(args, "--jobs needs --output-dir");
    if (images && !args.report.empty() && args.report == args.output)
        return usageError(args, "--report and --output name the same file");
    std::string output = args.output;
    if (images && output.empty() && args.operands.size() == 2) output = args.operands[1];
    const size_t inputs =
        args.operands.size() - (images && args.output.empty() && args.operands.size() == 2 ? 1 : 0);
    if (args.operands.empty() || inputs != 1) {
        if (images && args.operands.size() > 2)
            return usageError(args, "several drawings need --output-dir FOLDER");
        return usageError(args, std::string(args.command->name) + " takes " +
                                    (images ? "an input and an output file" : "one drawing file"));
    }
    if (output.empty()) {
        // An image beside its drawing, as a user who names none expects; standard input has
        // no name to go by, so its image goes to standard output (refused on a terminal).
        const std::string& input = args.operands[0];
        const drw_format format = command == kRender ? DRW_FORMAT_PNG : args.settings.format;
        if (!images || input == "-")
            output = "-";
        else if (format != DRW_FORMAT_AUTO)
            output = outputBeside(input, formatName(format));
        else
            return usageError(args, "convert needs an output file, or --format to write one "
                                    "beside the drawing");
    }
    const Outcome outcome = runOne(args, args.operands[0], output);
    if (!outcome.interrupted) printOutcome(outcome);
    const bool reported = args.report.empty() ||
                          writeReport(args.report, reportLine(args.operands[0], output, outcome));
    endIfStopped();
    return outcome.code != kExitOk ? outcome.code : reported ? kExitOk : kExitFailed;
}

} // namespace
} // namespace drwtool

int main(int argc, char** argv) {
    return drwtool::run(argc, argv);
}
