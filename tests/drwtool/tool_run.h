// drwtool run as a subprocess, as a user runs it, and the small file helpers its tests share.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace drwtest {

struct ToolRun {
    int exitCode = -1; // -1 when the program was ended by a signal
    int signal = 0;    // the signal that ended it, or 0
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;         // a file given as standard input; "": an empty one
    std::optional<uid_t> user; // run as this user and group (root only)
    int errorDescriptor = -1;  // standard error goes here (a terminal) instead of to a file
    int outputDescriptor = -1; // standard output likewise
};

// Starts `program` with `args`, its standard output and error going to files of their own;
// finishRun() waits for it and reads them.
struct StartedRun {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};
StartedRun startProgram(const std::string& program, const std::vector<std::string>& args,
                        const RunOptions& options = {});
ToolRun finishRun(const StartedRun& run);

ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options = {});
ToolRun drwtool(const std::vector<std::string>& args, const RunOptions& options = {});

// A new empty folder for one test's files, inside the test process's temporary folder.
std::string freshFolder(const std::string& name);
// The names in `folder`, sorted; hidden ones too.
std::vector<std::string> folderEntries(const std::string& folder);
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
mode_t modeOf(const std::string& path);
size_t countOf(const std::string& text, const std::string& what);

} // namespace drwtest
