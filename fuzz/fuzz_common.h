// Shared pieces of the fuzz targets: the input goes to a file (the filter loads by name),
// every call must leave no block of the filter's live, and a broken invariant aborts so that
// the fuzzer keeps the input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filter_api.h"
#include "raster_test_control.h"

namespace drwfuzz {

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A per-process scratch file holding the current input.
inline const std::string& scratchPath(const char* suffix) {
    static std::string path;
    if (path.empty()) {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/drwfuzz-" + std::to_string(getpid());
    }
    static std::string withSuffix;
    withSuffix = path + suffix;
    return withSuffix;
}

inline std::string writeInput(const uint8_t* data, size_t size, const char* suffix = ".drw") {
    const std::string path = scratchPath(suffix);
    FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "scratch file can be created");
    if (size > 0) require(std::fwrite(data, 1, size, file) == size, "scratch file written");
    std::fclose(file);
    return path;
}

inline void requireNoFilterBlocks() {
    require(krnTestLiveBlocks("Common/") == 0, "the filter released every block");
}

inline int32_t loadVector(const std::string& path, VectorHandle* vector) {
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path.c_str();
    request.mode = FLT_MODE_VECTOR;
    request.vector = vector;
    const int32_t status = fltLoad(&request);
    requireNoFilterBlocks();
    return status;
}

inline bool isStatus(int32_t status) {
    return status == 1 || status == -1 || status == -7 || status == -9 || status == -27;
}

} // namespace drwfuzz
