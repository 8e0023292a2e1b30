#include "examples.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace drwtest {

std::vector<Example> exampleDrawings() {
    std::vector<Example> examples;
    const std::filesystem::path folder = std::filesystem::path(DRW_SOURCE_DIR) / "examples";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".drw")
            examples.push_back({entry.path().filename().string(), entry.path().string()});
    }
    std::sort(examples.begin(), examples.end(),
              [](const Example& a, const Example& b) { return a.name < b.name; });
    return examples;
}

std::string exampleTestName(const Example& example) {
    std::string name = example.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace drwtest
