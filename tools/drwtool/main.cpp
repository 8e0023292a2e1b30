// drwtool: inspects, renders and converts DRW drawings through libdrw. This file is the command
// line's start: the arguments (arguments.cpp) checked, then one file or many (run_files.cpp);
// the work is in commands.cpp and batch.cpp.
#include <cstdio>
#include <string>

#include "arguments.h"
#include "drw/drw.h"
#include "output_file.h"
#include "run_files.h"

namespace drwtool {
namespace {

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
            output = std::string(1, '-'); // not `= "-"`, which g++ 12 takes for an overlap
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
