// drwtool's command line: the commands, their options and help, and the arguments parsed.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

namespace drwtool {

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

// The help of drwtool, and of one command.
std::string generalHelp();
std::string commandHelp(const CommandSpec& entry);
// Reports a usage error and where to find help; kExitUsage.
int usageError(const Arguments& args, const std::string& message);
// kExitOk, or the exit code of a usage error already reported.
int parseArguments(int argc, char** argv, Arguments& args);
// Whether the options given apply to the command; a usage error otherwise.
int checkOptions(const Arguments& args);

} // namespace drwtool
