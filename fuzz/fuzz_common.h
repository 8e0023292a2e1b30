// Shared pieces of the fuzz targets: the input goes to a file (the filter loads by name),
// every call must leave no block of the filter's live, a broken invariant aborts so that the
// fuzzer keeps the input, and libdrw must agree with the filter on what the input is.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "filter_records.h"
#include "raster_limits.h"
#include "raster_test_control.h"

namespace drwfuzz {

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The scratch files this process made, removed when it exits (a run stopped by a signal
// leaves them in the temporary folder fuzz/run.sh makes for it, which it removes).
inline std::vector<std::string>& scratchFiles() {
    static std::vector<std::string> files;
    return files;
}

inline void removeScratchFiles() {
    for (const std::string& file : scratchFiles())
        std::remove(file.c_str());
}

// A per-process scratch file holding the current input, in the temporary folder.
inline const std::string& scratchPath(const char* suffix) {
    static std::string path;
    if (path.empty()) {
        std::error_code ignored;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
        if (folder.empty()) folder = ".";
        path = (folder / ("drwfuzz-" + std::to_string(getpid()))).string();
        scratchFiles();
        std::atexit(removeScratchFiles);
    }
    static std::string withSuffix;
    withSuffix = path + suffix;
    std::vector<std::string>& files = scratchFiles();
    if (std::find(files.begin(), files.end(), withSuffix) == files.end())
        files.push_back(withSuffix);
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
    const int32_t status = drwhost::callLoadVector(fltLoad, path.c_str(), vector);
    requireNoFilterBlocks();
    return status;
}

// The filter's own statuses, and the raster kernel's refusal of a picture over its limit.
inline bool isStatus(int32_t status) {
    return status == 1 || status == -1 || status == -7 || status == -9 || status == -27 ||
           status == KRN_ERR_PICTURE_TOO_LARGE;
}

// The status libdrw gives for a filter status.
inline drw_status libraryStatus(int32_t status) {
    switch (status) {
    case 1:
        return DRW_OK;
    case -1:
        return DRW_ERR_MEMORY;
    case -7:
        return DRW_ERR_TRUNCATED;
    case -9:
        return DRW_ERR_CONTENT;
    case -27:
        return DRW_ERR_DEPTH;
    case KRN_ERR_PICTURE_TOO_LARGE:
        return DRW_ERR_TOO_LARGE;
    default:
        return DRW_ERR_INTERNAL;
    }
}

inline int discard(void*, const void*, size_t) {
    return 0;
}

// The same bytes through libdrw, from memory: the load ends with the status the filter gave
// `filterStatus`, and a drawing that loads is described in both forms and rendered small,
// leaving no block of the filter's and no block at all once the document is freed.
inline void requireLibraryAgrees(const uint8_t* data, size_t size, int32_t filterStatus) {
    drw_document* document = drw_new();
    require(document != nullptr, "a document");
    const drw_status status = drw_load_memory(document, data, size, "input");
    // Input without the header record is "not a DRW drawing" in libdrw where the filter fails.
    require(status == libraryStatus(filterStatus) ||
                (status == DRW_ERR_NOT_DRW && filterStatus != 1),
            "libdrw loads as the filter does");
    require((status == DRW_OK) == (drw_error_message(document)[0] == '\0'),
            "a message exactly for a failure");
    if (status == DRW_OK) {
        require(drw_dump(document, DRW_DUMP_TEXT, discard, nullptr) == DRW_OK, "text description");
        require(drw_dump(document, DRW_DUMP_JSON, discard, nullptr) == DRW_OK, "JSON description");
        drw_render_options options;
        drw_render_options_init(&options);
        options.width = 24;
        options.height = 17;
        uint8_t pixels[24 * 17 * 4];
        const drw_status rendered = drw_render(document, &options, DRW_PIXEL_RGBA, pixels, 24 * 4);
        require(rendered == DRW_OK || rendered == DRW_ERR_PAINT || rendered == DRW_ERR_MEMORY,
                "a render paints or says why not");
    }
    requireNoFilterBlocks();
    drw_free(document);
    require(krnTestLiveBlocks("") == 0, "the document released every block");
}

} // namespace drwfuzz
