// drwtool's command line (arguments.h): the commands and options, their help, and the
// parsing of the arguments.
#include "arguments.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "option_values.h"

namespace drwtool {
namespace {

// The rows drive the lookup of a command, the help texts and the suggestions for a misspelt name,
// and the help lists them in this order. The second field is a bit, so an option's row can name
// several commands in one mask.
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
     "render does, pdf as a page drawn as the painter draws, svg as a document of the\n"
     "drawing's layers and objects, drw through the filter's save, dxf as CAD entities on\n"
     "the drawing's layers. Without OUT, --format names it: FILE's name with the format's\n"
     "extension, beside it. OUT is replaced only once it is written completely.\n"},
};

// A row gives the option, its long and short name (0 for none), its value's placeholder (nullptr
// for a plain switch), the commands that take it and its help. An option may have several rows, as
// --format has, to word its help for each command; commandsOf joins their masks. The general help
// shows the first such row, so their order matters.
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
     "a large drawing's view and PNG bands on N threads (default: the processors; one with -j)"},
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

// Matches the whole name, with no abbreviations, and gives nullptr for an unknown one. The pointer
// is into the static table, so it stays valid.
const CommandSpec* findCommand(const std::string& name) {
    for (const CommandSpec& entry : kCommands)
        if (name == entry.name) return &entry;
    return nullptr;
}

std::string optionName(const OptionSpec& entry) {
    return std::string("--") + entry.longName;
}

// Lists the options that share at least one command with the mask, one for each long name. The
// general help passes kEvery, a command's help its own bit.
std::string optionList(unsigned commands) {
    std::string text;
    std::vector<std::string> listed;
    for (const OptionSpec& entry : kOptions) {
        if ((entry.commands & commands) == 0) continue;
        // An option with a row for each command is listed once in the general help.
        if (std::find(listed.begin(), listed.end(), entry.longName) != listed.end()) continue;
        listed.push_back(entry.longName);
        std::string left = "  ";
        // Four blanks take the place of "-o, " where there is no short name, so the long names
        // line up.
        left += entry.shortName != 0 ? std::string("-") + entry.shortName + ", " : "    ";
        left += optionName(entry);
        if (entry.value != nullptr) left += std::string(" ") + entry.value;
        // The help text starts in column 30. "  -o, --output FILE" is 19 characters and gets 11
        // blanks; a left part of 30 or more would leave no gap, so its help goes on the next line.
        if (left.size() < 30)
            text += left + std::string(30 - left.size(), ' ') + entry.help + "\n";
        else
            text += left + "\n" + std::string(30, ' ') + entry.help + "\n";
    }
    return text;
}

} // namespace

std::string generalHelp() {
    std::string text = "usage: drwtool COMMAND [OPTIONS] FILE [OUT]\n"
                       "       drwtool render|convert [OPTIONS] --output-dir FOLDER FILE...\n"
                       "\n"
                       "Commands:\n";
    for (const CommandSpec& entry : kCommands) {
        // The summaries start in column 24, with at least one blank before them: "  render FILE
        // [OUT.png]" is 23 characters and gets just that one.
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
    // Commands that write images also take many files with --output-dir, so they get a second
    // usage line.
    if (entry.command & kImages)
        text += std::string("       drwtool ") + entry.name +
                " [OPTIONS] --output-dir FOLDER FILE...\n";
    text += std::string("\n") + entry.description + "\nOptions:\n" + optionList(entry.command);
    return text;
}

namespace {

// The commands that take the option, over all its rows.
unsigned commandsOf(const OptionSpec& entry) {
    // Goes by the option, not by the row: either row of --format gives render and convert
    // together. Testing a single row's mask would refuse the option to a command that has its own
    // row.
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
    // d[i][j] is the number of edits that turn the first i letters of a into the first j letters
    // of b. The whole table is kept, not just the last row, because a swap looks two rows back.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Reaching the empty string takes one deletion for each letter; the next loop does the same
    // for insertions.
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            // The three choices are to delete a's letter, to insert b's, or to pair the two, which
            // costs nothing when they are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours in swapped order count as one edit, so "wdith" is 1 away from "width"
            // instead of 2.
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
        // rfind with position 0 tests just the start of the name. An empty string would begin
        // every name, so it is left out.
        if (name.rfind(given, 0) == 0 && !given.empty()) starting.push_back(name);
        const size_t distance = editDistance(given, name);
        // The strict comparison keeps the earlier name on a tie, so the order of the tables
        // decides.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    // A single name that begins with the given text wins whatever its distance: "back" suggests
    // background, six letters longer. When several begin with it, the distance decides.
    if (starting.size() == 1) return "; did you mean " + prefix + starting[0] + "?";
    // Up to eight letters allow two edits, twelve allow four. The distance must also be below the
    // length of the given text, otherwise a two-letter text would match any two-letter name by
    // replacing both letters. With no known names the distance stays at npos and nothing is
    // suggested.
    if (bestDistance <= std::max<size_t>(2, given.size() / 3) && bestDistance < given.size())
        return "; did you mean " + prefix + best + "?";
    return "";
}

std::string unknownOption(const Arguments& args, const std::string& arg) {
    // Short options get no suggestion: a single letter gives nothing to compare.
    if (arg.size() < 3 || arg[1] != '-') return "unknown option " + arg;
    // Cuts out the name between the dashes and any "=": in "--wdith=5" the sign is at 7, so five
    // letters are taken.
    const std::string name =
        arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
    std::vector<std::string> known;
    // Once the command is known, the suggestions are limited to options it takes; before that, all
    // options are candidates.
    for (const OptionSpec& entry : kOptions)
        if (args.command == nullptr || (entry.commands & args.command->command) != 0)
            known.push_back(entry.longName);
    return "unknown option " + arg + nearest(name, known, "--");
}

} // namespace

// Returns the exit code so that a caller can report and leave in one statement. The hint names the
// command when one has been read already.
int usageError(const Arguments& args, const std::string& message) {
    std::fprintf(stderr, "drwtool: %s\n", message.c_str());
    if (args.command != nullptr)
        std::fprintf(stderr, "Try 'drwtool %s --help'.\n", args.command->name);
    else
        std::fprintf(stderr, "Try 'drwtool --help'.\n");
    return kExitUsage;
}

namespace {

// Takes an option of what is made (the image's size, density, background, layers and limits,
// the painting, the title) into `s`: false when the option is none of those. A value that is
// wrong leaves its words in `error`.
bool takeImageOption(Settings& s, Option option, const std::string& name, const std::string& value,
                     std::string& error) {
    // Returns true although the value is wrong: the option was recognised, and the filled error
    // tells takeOption that it failed. False would pass the option on to takeRunOption.
    auto bad = [&](const std::string& message) {
        error = message;
        return true;
    };
    // Receives the parsed number at full width; the range given to parseInteger makes the
    // narrowing casts below lossless.
    int64_t integer = 0;
    switch (option) {
    case Option::Width:
    case Option::Height:
        if (!parseInteger(value, 1, kMaxImageSide, integer))
            return bad(name + " needs a number of pixels from 1 to " +
                       std::to_string(kMaxImageSide));
        (option == Option::Width ? s.width : s.height) = static_cast<int32_t>(integer);
        break;
    case Option::KeepAspect:
        // This and --exact-size write the same field, so the later of the two on the command line
        // wins.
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
        // Checked before the colour names, so these two words never reach parseColour. The later
        // --background wins: a colour after none switches transparency off again.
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
        // Repeats add up in the order given, unlike the options that overwrite one setting.
        s.layers.push_back(value);
        break;
    case Option::MaxImageBytes:
        if (!parseByteCount(value, s.maxImageBytes))
            return bad(name + " needs a size in bytes, such as 268435456, 512M or 2G");
        break;
    case Option::MaxPicturePixels:
        // The parser for byte counts serves here as well, which is why a number of pixels may be
        // written as 64M.
        if (!parseByteCount(value, s.maxPicturePixels))
            return bad(name + " needs a number of pixels, such as 268435456, 64M or 1G");
        break;
    case Option::Title:
        s.title = value;
        // Records that a title was given at all, so that an empty one (--title=) can be told from
        // none.
        s.titled = true;
        break;
    case Option::TextAsPaths:
        s.textAsPaths = true;
        break;
    case Option::MaxSeconds:
        if (!parseNumber(value, 0, 1e9, s.maxSeconds))
            return bad(name + " needs a number of seconds above 0");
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
    default:
        return false;
    }
    return true;
}

// Takes the other options: where the outputs go, how the files are run and what is said.
bool takeRunOption(Arguments& args, Option option, const std::string& name,
                   const std::string& value, std::string& error) {
    Settings& s = args.settings;
    auto bad = [&](const std::string& message) {
        error = message;
        return true;
    };
    int64_t integer = 0;
    switch (option) {
    case Option::Output:
        if (value.empty()) return bad(name + " needs a file name");
        args.output = value;
        break;
    case Option::Format:
        s.format = drw_format_from_name(value.c_str());
        // A value with a dot is refused even if the lookup finds a format for it, so a file name
        // such as out.png isn't taken for a format. The field has been overwritten by then, which
        // does no harm because the error ends the parsing.
        if (s.format == DRW_FORMAT_AUTO || value.find('.') != std::string::npos)
            return bad(name + " takes png, pdf, svg, drw or dxf, not '" + value + "'");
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
        // Just sets a flag. The arguments after it are still parsed, so a mistake further on is
        // still a usage error.
        args.help = true;
        break;
    case Option::Version:
        args.version = true;
        break;
    default:
        return false;
    }
    return true;
}

// Takes one option and its value; false after a usage error was reported.
bool takeOption(Arguments& args, const OptionSpec& entry, const std::string& value, int& code) {
    const std::string name = optionName(entry);
    std::string error;
    // The two functions split the options between them, and the second is asked when the first
    // doesn't know the option. A new option needs a case in one of them: if both return false, no
    // error is raised and the option has no effect.
    if (!takeImageOption(args.settings, entry.option, name, value, error))
        takeRunOption(args, entry.option, name, value, error);
    if (!error.empty()) {
        code = usageError(args, error);
        return false;
    }
    // Remembered for checkOptions, because an option may stand before the command and can't be
    // checked against it yet. The entry must come from kOptions, since its address is kept.
    args.given.push_back(&entry);
    return true;
}

} // namespace

// kExitOk, or the exit code of a usage error already reported.
int parseArguments(int argc, char** argv, Arguments& args) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is an operand (standard input or output), and so is an empty argument. After
        // "--" everything is, even text that begins with a dash.
        if (optionsEnd || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            // The first operand names the command, with options allowed before it. After "--" it
            // is no longer looked up, so "drwtool -- info" leaves the command unset and info an
            // operand.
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
                    // "help render" describes render; an unknown word after help leaves the
                    // command null. Whatever follows is not parsed.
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
        // Both searches below take the first row that matches and let a later one replace it if no
        // command is known yet or the command takes that row. If no row fits the command, the
        // first match stays, so the error can say which commands own the option.
        const OptionSpec* entry = nullptr;
        std::string value;
        bool attached = false;
        if (arg[1] == '-') {
            // In "--width=800" the sign is at 7, so the name is the five characters from position
            // 2. Without a sign, npos as the length takes the rest.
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
                // Splits at the first "=", so the value may hold more of them or be empty. An
                // empty value still counts as attached, and the next argument is not consumed.
                value = arg.substr(equals + 1);
                attached = true;
            }
        } else {
            for (const OptionSpec& candidate : kOptions)
                if (arg[1] == candidate.shortName &&
                    (entry == nullptr || args.command == nullptr ||
                     (candidate.commands & args.command->command) != 0))
                    entry = &candidate;
            // All that follows the letter is its value, as in -w800. Switches therefore can't be
            // bundled: -ab is read as -a with the value "b" and refused further down.
            if (arg.size() > 2) {
                value = arg.substr(2);
                attached = true;
            }
        }
        if (entry == nullptr) return usageError(args, unknownOption(args, arg));
        // Catches an option that follows its command. One that comes before the command passes
        // here and is caught by checkOptions.
        if (args.command != nullptr && (commandsOf(*entry) & args.command->command) == 0)
            return usageError(args, optionName(*entry) + " belongs to " + owners(*entry));
        if (entry->value == nullptr && attached) return usageError(args, "unknown option " + arg);
        if (entry->value != nullptr && !attached) {
            if (i + 1 >= argc) return usageError(args, arg + " needs a value: " + entry->value);
            // Takes the next argument whatever it looks like, so "-o -" means standard output, and
            // a value may begin with a dash. Advancing i keeps it from being read again as an
            // operand or option.
            value = argv[++i];
        }
        int code = kExitOk;
        if (!takeOption(args, *entry, value, code)) return code;
    }
    return kExitOk;
}

// Whether an option applies to the command; a usage error otherwise.
int checkOptions(const Arguments& args) {
    // Needs args.command to be set, so the caller must deal with a missing command first. It asks
    // commandsOf rather than the stored row: for --format before "convert" the parser kept
    // render's row, although convert takes the option too.
    for (const OptionSpec* entry : args.given) {
        if (commandsOf(*entry) & args.command->command) continue;
        return usageError(args, optionName(*entry) + " belongs to " + owners(*entry));
    }
    const Settings& s = args.settings;
    // 0 stands for a side not given, which can't clash with a real value because parsing accepts 1
    // and up. This check waits until all options are read, so their order doesn't matter.
    const bool sized = s.width != 0 || s.height != 0;
    if (sized && s.zoom > 0)
        return usageError(args, "--zoom sets the size: it does not go with --width or --height");
    if (sized && s.scale > 0)
        return usageError(args, "--scale sets the size: it does not go with --width or --height");
    return kExitOk;
}

} // namespace drwtool
