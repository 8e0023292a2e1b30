// drwtool: inspects, renders and converts DRW drawings through libdrw. This file is the command
// line: arguments, help and what is printed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "output_file.h"

namespace drwtool {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Image sizes the tool asks for; larger ones are refused before the filter is called.
constexpr int32_t kMaxImageSide = 32767;
constexpr int32_t kDefaultSide = 800;
// What info reports of the image besides its size: the filter's format number for DRW and the
// screen resolution.
constexpr unsigned kFormatDrw = 136;
constexpr int kResolution = 96;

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
    // Reports the last failure on the document; the exit code of a failure.
    int failed() {
        std::fprintf(stderr, "drwtool: %s\n",
                     document_ != nullptr ? drw_error_message(document_) : "out of memory");
        return kExitFailed;
    }

  private:
    drw_document* document_;
};

// Loads the file with the filter the arguments name; false after reporting the failure.
bool loadDrawing(const Arguments& args, const std::string& file, Document& document) {
    if (document.get() == nullptr) {
        document.failed();
        return false;
    }
    if (!args.filterPath.empty() &&
        drw_set_filter_path(document.get(), args.filterPath.c_str()) != DRW_OK) {
        document.failed();
        return false;
    }
    if (drw_load_file(document.get(), file.c_str()) != DRW_OK) {
        document.failed();
        return false;
    }
    return true;
}

// The image size the options ask for, as a raster load of the drawing gives it; false after
// reporting the failure.
bool imageSize(const Arguments& args, Document& document, int32_t& width, int32_t& height) {
    if (drw_image_size(document.get(), args.width, args.height,
                       args.exactSize ? DRW_SIZE_EXACT : DRW_SIZE_FIT, &width, &height) != DRW_OK) {
        document.failed();
        return false;
    }
    return true;
}

int writeToStream(void* stream, const void* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<FILE*>(stream)) == size ? 0 : 1;
}

int writeToOutput(void* output, const void* data, size_t size) {
    return static_cast<OutputFile*>(output)->write(data, size) ? 0 : 1;
}

// The drawing exported in `format` at width x height to `target` by the output file's rules.
int writeOutput(Document& document, drw_format format, int32_t width, int32_t height,
                const std::string& target) {
    OutputFile output(target);
    std::string error;
    if (!output.create(error)) return failure(target, error);
    drw_export_options options;
    drw_export_options_init(&options);
    options.render.width = width;
    options.render.height = height;
    if (drw_export(document.get(), format, &options, writeToOutput, &output) != DRW_OK) {
        if (!output.writeError().empty())
            return failure(target, "cannot write: " + output.writeError());
        return document.failed();
    }
    if (!output.commit(error)) return failure(target, error);
    return kExitOk;
}

int writePng(const Arguments& args, const std::string& file, const std::string& target) {
    Document document;
    if (!loadDrawing(args, file, document)) return kExitFailed;
    int32_t width = 0;
    int32_t height = 0;
    if (!imageSize(args, document, width, height)) return kExitFailed;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        return failure(file, "the filter reports an image of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels");
    if (const int code = writeOutput(document, DRW_FORMAT_PNG, width, height, target);
        code != kExitOk)
        return code;
    std::printf("%s: %d x %d pixels\n", target.c_str(), width, height);
    return kExitOk;
}

int runInfo(const Arguments& args) {
    const std::string& file = args.positional[0];
    Document document;
    if (!loadDrawing(args, file, document)) return kExitFailed;
    int32_t width = 0;
    int32_t height = 0;
    if (!imageSize(args, document, width, height)) return kExitFailed;

    // What the filter's info call reports for the image: 24-bit rows padded to whole 32-bit
    // words, at the screen resolution hosts give it.
    const uint64_t rowBytes = (24 * static_cast<uint64_t>(width) + 31) / 32 * 4;
    std::printf("file:          %s\n", file.c_str());
    std::printf("format:        %u\n", kFormatDrw);
    std::printf("width:         %d\n", width);
    std::printf("height:        %d\n", height);
    std::printf("bits:          %d\n", 24);
    std::printf("size:          %llu bytes\n",
                static_cast<unsigned long long>(rowBytes * static_cast<uint64_t>(height)));
    std::printf("resolution:    %d x %d\n", kResolution, kResolution);
    std::printf("compression:   %s\n", "None");
    const size_t layers = drw_layer_count(document.get());
    std::printf("layers:        %zu\n", layers);
    for (size_t i = 0; i < layers; ++i) {
        drw_layer_info layer;
        size_t counts[DRW_KIND_COUNT];
        if (drw_get_layer(document.get(), i, &layer) != DRW_OK ||
            drw_count_objects(document.get(), i, counts) != DRW_OK)
            return document.failed();
        std::map<std::string, size_t> byName;
        for (uint32_t kind = 0; kind < DRW_KIND_COUNT; ++kind) {
            if (counts[kind] == 0) continue;
            const char* name = drw_kind_name(kind);
            byName[name != nullptr ? name : "kind " + std::to_string(kind)] += counts[kind];
        }
        std::string summary;
        for (const auto& [kind, count] : byName)
            summary += (summary.empty() ? ": " : ", ") + std::to_string(count) + " " + kind;
        // Layers are numbered from 1 in the order the file adds them.
        std::printf("  layer %zu \"%s\": %zu object%s%s\n", i + 1, layer.name, layer.object_count,
                    layer.object_count == 1 ? "" : "s", summary.c_str());
    }
    return kExitOk;
}

int runDump(const Arguments& args) {
    Document document;
    if (!loadDrawing(args, args.positional[0], document)) return kExitFailed;
    if (drw_dump(document.get(), args.json ? DRW_DUMP_JSON : DRW_DUMP_TEXT, writeToStream,
                 stdout) != DRW_OK)
        return document.failed();
    return kExitOk;
}

int runConvert(const Arguments& args) {
    const std::string& file = args.positional[0];
    const std::string& target = args.positional[1];
    const std::string extension = lowerExtension(target);
    if (extension == "png") return writePng(args, file, target);
    if (extension != "pdf" && extension != "svg" && extension != "drw")
        return usageError("convert", "cannot tell the output format of " + target +
                                         ": use .png, .pdf, .svg or .drw");

    Document document;
    if (!loadDrawing(args, file, document)) return kExitFailed;
    int32_t width = 0;
    int32_t height = 0;
    if (extension != "drw" && !imageSize(args, document, width, height)) return kExitFailed;
    return writeOutput(document, drw_format_from_name(extension.c_str()), width, height, target);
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

    if (args.command == "info") return runInfo(args);
    if (args.command == "dump") return runDump(args);
    if (args.command == "render") return writePng(args, args.positional[0], args.positional[1]);
    return runConvert(args);
}

} // namespace
} // namespace drwtool

int main(int argc, char** argv) {
    return drwtool::run(argc, argv);
}
