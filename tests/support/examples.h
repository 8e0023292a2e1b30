// The example drawings of the repository, which the sweeps, the reference images and the
// tool tests run over: the one place that lists them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace drwtest {

struct Example {
    std::string name; // file name without folder
    std::string path;
};

// Every example, in the order of their file names.
std::vector<Example> exampleDrawings();
// The examples' names without the extension ("floorplan"), in the same order.
std::vector<std::string> exampleStems();
// The path of the example named `stem`.
std::string examplePath(const std::string& stem);
// gtest parameter names: the file name with every character that is not alphanumeric
// replaced by '_'.
std::string exampleTestName(const Example& example);

inline void PrintTo(const Example& example, std::ostream* out) {
    *out << example.name;
}

} // namespace drwtest
