/*
 * Finds the example drawings by listing the source tree's examples folder, so a new .drw file
 * joins the tests without a change here. The other lookups build on that list or on the same
 * folder.
 */
#include "examples.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace drwtest {

namespace {

std::filesystem::path examplesFolder() {
    return std::filesystem::path(DRW_SOURCE_DIR) / "examples";
}

} // namespace

std::vector<Example> exampleDrawings() {
    std::vector<Example> examples;
    const std::filesystem::path folder = examplesFolder();
    std::error_code error;
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".drw")
            examples.push_back({entry.path().filename().string(), entry.path().string()});
    }
    // Directory iteration has no specified order; sorting keeps the test order stable.
    std::sort(examples.begin(), examples.end(),
              [](const Example& a, const Example& b) { return a.name < b.name; });
    return examples;
}

std::vector<std::string> exampleStems() {
    std::vector<std::string> stems;
    for (const Example& example : exampleDrawings())
        stems.push_back(std::filesystem::path(example.name).stem().string());
    return stems;
}

std::string examplePath(const std::string& stem) {
    return (examplesFolder() / (stem + ".drw")).string();
}

std::string exampleTestName(const Example& example) {
    std::string name = example.name;
    // The cast matters because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace drwtest
