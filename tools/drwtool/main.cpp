// drwtool: a command-line host of the DRW filter. It loads libfltdrw.so as the imaging host
// does and inspects, renders and converts drawings through the filter's three entry points.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dump.h"
#include "host.h"
#include "output.h"
#include "output_file.h"

namespace drwtool {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Image sizes the tool asks for; larger ones are refused before the filter is called.
constexpr int32_t kMaxImageSide = 32767;
constexpr int32_t kDefaultSide = 800;

const char* const kGeneralHelp =
    "usage: drwtool [--filter PATH] COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  info FILE       what the filter reports about a drawing, its layers and objects\n"
    "  render FILE OUT.png\n"
    "                  paint the drawing into a PNG image\n"
    "  dump FILE       every layer and object of the loaded drawing with all its fields\n"
    "  convert FILE OUT.{png,pdf,svg,drw}\n"
    "                  write the drawing as an image, a vector page or a DRW file\n"
    "\n"
    "--filter PATH loads the filter from PATH instead of libfltdrw.so beside drwtool.\n"
    "drwtool COMMAND --help describes a command.\n";

const char* const kSizeHelp =
    "  --width W      image width in pixels (default 800)\n"
    "  --height H     image height in pixels (default 800)\n"
    "  --exact-size   use W x H as given; without it the image takes the drawing's\n"
    "                 aspect ratio within W x H\n";

const std::map<std::string, std::string> kCommandHelp = {
    {"info", std::string("usage: drwtool info FILE [--width W] [--height H] [--exact-size]\n"
                         "\n"
                         "Prints what the filter reports for a raster load of FILE (size, depth,\n"
                         "bytes, resolution, format, compression) and, from a vector load, each\n"
                         "layer with its name and its objects counted by kind.\n"
                         "\n") +
                 kSizeHelp},
    {"render",
     std::string("usage: drwtool render FILE OUT.png [--width W] [--height H] [--exact-size]\n"
                 "\n"
                 "Paints FILE through the filter's raster load and writes the rows as a 24-bit\n"
                 "PNG. OUT.png is replaced only when the whole image was written.\n"
                 "\n") +
         kSizeHelp},
    {"dump", "usage: drwtool dump FILE [--json]\n"
             "\n"
             "Loads FILE into a drawing and prints every layer and every object with all\n"
             "its fields, in the drawing's order: as indented text, or as JSON with --json.\n"},
    {"convert",
     std::string("usage: drwtool convert FILE OUT.{png,pdf,svg,drw} [--width W] [--height H]\n"
                 "                       [--exact-size]\n"
                 "\n"
                 "Writes FILE in the format that OUT's extension names: .png as render does,\n"
                 ".pdf and .svg as a vector page painted by the same painter, .drw through the\n"
                 "filter's save. OUT is replaced only when it was written completely; after a\n"
                 "failure an existing OUT is left as it was.\n"
                 "\n") +
         kSizeHelp},
};

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::string filterPath;
    int32_t width = kDefaultSide;
    int32_t height = kDefaultSide;
    bool exactSize = false;
    bool json = false;
    bool help = false;
};

int usageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "drwtool: %s\n", message.c_str());
    if (!command.empty())
        std::fprintf(stderr, "Try 'drwtool %s --help'.\n", command.c_str());
    else
        std::fprintf(stderr, "Try 'drwtool --help'.\n");
    return kExitUsage;
}

int failure(const std::string& subject, const std::string& message) {
    std::fprintf(stderr, "drwtool: %s: %s\n", subject.c_str(), message.c_str());
    return kExitFailed;
}

bool parseSide(const std::string& text, int32_t& side) {
    if (text.empty() || text.size() > 6) return false;
    int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxImageSide) return false;
    side = value;
    return true;
}

// Returns kExitOk, or the exit code of a usage error already reported.
int parseArguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        auto takeValue = [&](std::string& out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            args.help = true;
        } else if (arg == "--filter") {
            if (!takeValue(args.filterPath) || args.filterPath.empty())
                return usageError(args.command, "--filter needs a path");
        } else if (arg == "--width" || arg == "--height") {
            std::string text;
            int32_t& side = arg == "--width" ? args.width : args.height;
            if (!takeValue(text) || !parseSide(text, side))
                return usageError(args.command, arg + " needs a number of pixels from 1 to " +
                                                    std::to_string(kMaxImageSide));
        } else if (arg == "--exact-size" && !hasValue) {
            args.exactSize = true;
        } else if (arg == "--json" && !hasValue) {
            args.json = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError(args.command, "unknown option " + arg);
        } else if (args.command.empty()) {
            args.command = arg;
        } else {
            args.positional.push_back(arg);
        }
    }
    return kExitOk;
}

bool openTheFilter(const Arguments& args, Filter& filter) {
    const std::string path = args.filterPath.empty() ? defaultFilterPath() : args.filterPath;
    std::string error;
    if (openFilter(path, filter, error)) return true;
    failure("cannot load the filter", error);
    return false;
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

// fltInfo with the size options; false after reporting the failure.
bool imageSize(const Filter& filter, const Arguments& args, const std::string& file,
               FileInfo& info) {
    const InfoResult result =
        queryInfo(filter, file, args.width, args.height, args.exactSize ? FLT_SIZE_EXACT : 0);
    if (!result.opened) {
        failure(file, std::string("cannot open: ") + std::strerror(errno));
        return false;
    }
    if (result.status != FLT_OK) {
        failure(file, statusText(result.status));
        return false;
    }
    info = result.info;
    return true;
}

bool loadDrawing(const Filter& filter, const std::string& file, Drawing& drawing) {
    if (drawing.initStatus() != 1) {
        failure(file, "cannot make a drawing: " + statusText(drawing.initStatus()));
        return false;
    }
    const int32_t status = loadVector(filter, file, drawing);
    if (status != FLT_OK) {
        failure(file, statusText(status));
        return false;
    }
    return true;
}

// The raster load streamed into a PNG beside `target`, renamed into place once complete.
int writePng(const Filter& filter, const Arguments& args, const std::string& file,
             const std::string& target) {
    FileInfo info;
    if (!imageSize(filter, args, file, info)) return kExitFailed;
    const int32_t width = info.width;
    const int32_t height = info.height;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        return failure(file, "the filter reports an image of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels");

    OutputFile output(target);
    PngWriter png;
    std::string error;
    int32_t expected = 0;
    // The file is created when the first row arrives: a load that fails writes nothing.
    const RowSink sink = [&](const uint8_t* row, size_t bytes, int32_t number, uint32_t) {
        if (expected == 0 &&
            (!output.create(error) || !png.begin(output.stream(), width, height))) {
            if (error.empty()) error = png.error();
            return 0;
        }
        if (number != expected || bytes < static_cast<size_t>(width) * 3) {
            error = "row " + std::to_string(number) + " delivered where row " +
                    std::to_string(expected) + " was due";
            return 0;
        }
        if (!png.writeRow(row)) {
            error =
                output.writeError().empty() ? png.error() : "cannot write: " + output.writeError();
            return 0;
        }
        ++expected;
        return 1;
    };
    const int32_t status = loadRaster(filter, file, width, height, sink);
    if (!error.empty()) return failure(target, error);
    if (status != FLT_OK) return failure(file, statusText(status));
    if (!png.finish())
        return failure(target, output.writeError().empty()
                                   ? png.error()
                                   : "cannot write: " + output.writeError());
    if (!output.commit(error)) return failure(target, error);
    std::printf("%s: %d x %d pixels\n", target.c_str(), width, height);
    return kExitOk;
}

int runInfo(const Filter& filter, const Arguments& args) {
    const std::string& file = args.positional[0];
    FileInfo info;
    if (!imageSize(filter, args, file, info)) return kExitFailed;
    Drawing drawing;
    if (!loadDrawing(filter, file, drawing)) return kExitFailed;
    Value tree;
    const int32_t status = describeDrawing(drawing.get(), false, tree);
    if (status != 1) return failure(file, "cannot read the drawing back: " + statusText(status));

    char16_t compression[21];
    std::memcpy(compression, info.compression, sizeof info.compression);
    compression[20] = 0;
    std::printf("file:          %s\n", file.c_str());
    std::printf("format:        %u\n", info.format);
    std::printf("width:         %d\n", info.width);
    std::printf("height:        %d\n", info.height);
    std::printf("bits:          %d\n", info.bitsPerPixel);
    std::printf("size:          %u bytes\n", info.sizeInBytes);
    std::printf("resolution:    %d x %d\n", info.xResolution, info.yResolution);
    std::printf("compression:   %s\n", utf8(compression).c_str());
    const Value& layers = *tree.find("layers");
    std::printf("layers:        %zu\n", layers.items().size());
    for (const Value& layer : layers.items()) {
        const std::vector<Value>& objects = layer.find("objects")->items();
        std::map<std::string, int> counts;
        for (const Value& object : objects)
            ++counts[object.find("kind")->asString()];
        std::string summary;
        for (const auto& [kind, count] : counts)
            summary += (summary.empty() ? ": " : ", ") + std::to_string(count) + " " + kind;
        std::printf("  layer %lld \"%s\": %zu object%s%s\n",
                    static_cast<long long>(layer.find("number")->asInt()),
                    layer.find("name")->asString().c_str(), objects.size(),
                    objects.size() == 1 ? "" : "s", summary.c_str());
    }
    return kExitOk;
}

int runDump(const Filter& filter, const Arguments& args) {
    const std::string& file = args.positional[0];
    Drawing drawing;
    if (!loadDrawing(filter, file, drawing)) return kExitFailed;
    Value tree;
    const int32_t status = describeDrawing(drawing.get(), true, tree);
    if (status != 1) return failure(file, "cannot read the drawing back: " + statusText(status));
    const std::string text = args.json ? tree.json() : tree.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

int runConvert(const Filter& filter, const Arguments& args) {
    const std::string& file = args.positional[0];
    const std::string& target = args.positional[1];
    const std::string extension = lowerExtension(target);
    if (extension == "png") return writePng(filter, args, file, target);
    if (extension != "pdf" && extension != "svg" && extension != "drw")
        return usageError("convert", "cannot tell the output format of " + target +
                                         ": use .png, .pdf, .svg or .drw");

    FileInfo info;
    if (extension != "drw" && !imageSize(filter, args, file, info)) return kExitFailed;
    Drawing drawing;
    if (!loadDrawing(filter, file, drawing)) return kExitFailed;
    OutputFile output(target);
    std::string error;
    if (!output.create(error, OutputFile::Access::ByName)) return failure(target, error);
    if (extension == "drw") {
        const int32_t status = saveVector(filter, drawing, output.path());
        if (status != FLT_OK) return failure(target, "cannot save: " + statusText(status));
    } else {
        const int32_t status =
            paintVectorFile(drawing.get(), extension == "pdf" ? SurfaceKind::Pdf : SurfaceKind::Svg,
                            output.path(), info.width, info.height, error);
        if (status != 1)
            return failure(target, "cannot paint: " + (error.empty() ? statusText(status) : error));
    }
    if (!output.commit(error)) return failure(target, error);
    return kExitOk;
}

int run(int argc, char** argv) {
    Arguments args;
    if (const int code = parseArguments(argc, argv, args); code != kExitOk) return code;
    if (args.command.empty() && !args.help) {
        std::fputs(kGeneralHelp, stderr);
        return kExitUsage;
    }
    if (args.command.empty() || args.command == "help") {
        const std::string topic = args.positional.empty() ? "" : args.positional[0];
        const auto help = kCommandHelp.find(topic);
        std::fputs(help != kCommandHelp.end() ? help->second.c_str() : kGeneralHelp, stdout);
        return kExitOk;
    }
    const auto help = kCommandHelp.find(args.command);
    if (help == kCommandHelp.end()) return usageError("", "unknown command " + args.command);
    if (args.help) {
        std::fputs(help->second.c_str(), stdout);
        return kExitOk;
    }

    const size_t wanted = args.command == "render" || args.command == "convert" ? 2 : 1;
    if (args.positional.size() != wanted)
        return usageError(args.command,
                          args.command + " takes " +
                              (wanted == 2 ? "an input and an output file" : "one drawing file"));
    if (args.json && args.command != "dump")
        return usageError(args.command, "--json belongs to dump");

    if (wanted == 2 && isSameFile(args.positional[0], args.positional[1])) {
        std::fprintf(stderr, "drwtool: %s: the output is the input file; nothing was written\n",
                     args.positional[1].c_str());
        return kExitUsage;
    }

    Filter filter;
    if (!openTheFilter(args, filter)) return kExitFailed;
    if (args.command == "info") return runInfo(filter, args);
    if (args.command == "dump") return runDump(filter, args);
    if (args.command == "render")
        return writePng(filter, args, args.positional[0], args.positional[1]);
    return runConvert(filter, args);
}

} // namespace
} // namespace drwtool

int main(int argc, char** argv) {
    return drwtool::run(argc, argv);
}
