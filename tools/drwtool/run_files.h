// Running a command over files: one file, or many under --output-dir, and the --report lines
// of their outcomes.
#pragma once

#include <string>

#include "arguments.h"

namespace drwtool {

// One file's outcome as the user sees it.
void printOutcome(const Outcome& outcome);
Outcome runOne(const Arguments& args, const std::string& input, const std::string& output);
// One line of --report for a file.
std::string reportLine(const std::string& input, const std::string& output, const Outcome& outcome);
// The report as a whole, written as every output is: complete or not at all.
bool writeReport(const std::string& path, const std::string& lines);
// Every input of the command to its own output in --output-dir.
int runMany(const Arguments& args);

} // namespace drwtool
