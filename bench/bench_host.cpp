/*
 * Connects the benchmarks to the filter library and the vector kernel. The library is opened on
 * first use and shared from then on, so load, raster load and save all go through the same entry
 * points. A raster load hands its rows to a callback that sums them into a sink on the caller's
 * stack, while object counting nests one kernel enumeration inside another.
 */
#include "bench_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filter_records.h"

namespace drwbench {

namespace {

// The environment variable wins over the path compiled in, and an empty value counts as unset.
// Without a filter there is nothing to measure, so failure ends the process with status 2.
FilterLibrary openFilter() {
    const char* path = std::getenv("DRW_FILTER_PATH");
    if (path == nullptr || *path == '\0') path = DRW_FILTER_PATH;
    std::string error;
    const drwlib::Filter* filter = drwlib::filterAt(path, error);
    if (filter == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    return *filter;
}

struct RowSink {
    uint64_t checksum = 0;
    int32_t rows = 0;
    int32_t rowBytes = 0;
};

// Takes each row as a host would: reads it once (a sum of its bytes, 8 at a time).
int32_t takeRow(uint32_t, BitmapHandle*, uint8_t* buffer, uint32_t, int32_t, int32_t,
                uintptr_t userData) {
    auto* sink = reinterpret_cast<RowSink*>(userData);
    uint64_t sum = 0;
    int32_t i = 0;
    for (; i + 8 <= sink->rowBytes; i += 8) {
        uint64_t word;
        // memcpy because the row buffer need not be aligned for a 64-bit read.
        std::memcpy(&word, buffer + i, 8);
        sum += word;
    }
    for (; i < sink->rowBytes; ++i)
        sum += buffer[i];
    sink->checksum += sum;
    ++sink->rows;
    return 1;
}

int32_t countLayerObjects(VectorHandle*, ObjectHandle*, void* userData) {
    ++*static_cast<uint64_t*>(userData);
    return 1;
}

// Passes the same counter on for each layer, so the count runs across the whole drawing.
int32_t countLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    const int32_t status = vecEnumObjects(vector, layer, countLayerObjects, userData, 0);
    return status == 1 ? 1 : status;
}

} // namespace

const FilterLibrary& filter() {
    static const FilterLibrary lib = openFilter();
    return lib;
}

int32_t loadVector(const char* path, VectorHandle* vector) {
    return drwhost::callLoadVector(filter().load, path, vector);
}

int32_t loadRaster(const char* path, int32_t width, int32_t height, uint64_t* checksum,
                   int32_t* rows) {
    BitmapHandle hostBitmap;
    std::memset(&hostBitmap, 0, sizeof hostBitmap);
    hostBitmap.width = width;
    HostResolution resolution{0, 96, 96};
    RowSink sink;
    // Rows of 24-bit pixels padded to 4 bytes: width 1000 gives 24031 / 32 = 750 words, 3000
    // bytes; width 1 gives 4. Set before the load, as takeRow reads it.
    sink.rowBytes = ((24 * width + 31) / 32) * 4;
    const drwhost::RasterTarget target{&hostBitmap, takeRow, reinterpret_cast<uintptr_t>(&sink),
                                       &resolution};
    const int32_t status = drwhost::callLoadRaster(filter().load, path, width, height, target);
    if (checksum != nullptr) *checksum = sink.checksum;
    if (rows != nullptr) *rows = sink.rows;
    return status;
}

int32_t save(VectorHandle* vector, const char* path) {
    return drwhost::callSave(filter().save, vector, path);
}

Vector::Vector() {
    std::memset(&handle_, 0, sizeof handle_);
    if (vecInit(&handle_) != 1) {
        std::fprintf(stderr, "vecInit failed\n");
        std::exit(2);
    }
}

Vector::~Vector() {
    vecFree(&handle_);
}

// Rebuilds the handle in place, so its address stays the same while the drawing it held is gone.
void Vector::reset() {
    vecFree(&handle_);
    std::memset(&handle_, 0, sizeof handle_);
    if (vecInit(&handle_) != 1) {
        std::fprintf(stderr, "vecInit failed\n");
        std::exit(2);
    }
}

uint64_t countObjects(VectorHandle* vector) {
    uint64_t count = 0;
    vecEnumLayers(vector, countLayer, &count);
    return count;
}

} // namespace drwbench
