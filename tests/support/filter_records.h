// The filter called through its three exports with the host's records, byte for byte as an
// imaging host fills them: for the tests, benchmarks and fuzz targets that look at the
// filter's own interface. The filter itself is loaded by libdrw's loader (filter.h,
// drwfilterloader), dlopen by file name as a host loads it. Everything a program does with
// drawings beyond that (opening, rendering, writing, describing) goes through libdrw. Header
// only, with no test framework, so that every kind of program can use it.
#pragma once

#include <cstring>
#include <string>

#include "filter_api.h"

namespace drwhost {

// fltInfo on a file the caller opened with krnOpen.
inline int32_t callInfo(FltInfoFunction info, int32_t fileHandle, FileInfo* fileInfo,
                        HostResolution* resolution, int32_t width, int32_t height,
                        int32_t sizeMode) {
    InfoRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileHandle = fileHandle;
    request.fileInfo = fileInfo;
    request.resolution = resolution;
    request.width = width;
    request.height = height;
    request.sizeMode = sizeMode;
    return info(&request);
}

// fltLoad in vector mode of the file `path` into `vector`.
inline int32_t callLoadVector(FltLoadFunction load, const char* path, VectorHandle* vector) {
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path;
    request.mode = FLT_MODE_VECTOR;
    request.vector = vector;
    return load(&request);
}

// What a raster load hands the filter besides the file and the size.
struct RasterTarget {
    BitmapHandle* bitmap; // the host's bitmap record
    FltRowCallback rows;  // receives each row
    uintptr_t userData;   // passed to `rows`
    HostResolution* resolution;
    uint32_t callbackValue = 0;
    int32_t vectorOption = 0; // 1: paint over the bitmap's content
};

// fltLoad in raster mode of the file `path` at width x height.
inline int32_t callLoadRaster(FltLoadFunction load, const char* path, int32_t width, int32_t height,
                              const RasterTarget& target) {
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path;
    request.bitmap = target.bitmap;
    request.rowCallback = target.rows;
    request.userData = target.userData;
    request.width = width;
    request.height = height;
    request.callbackValue = target.callbackValue;
    request.vectorOption = target.vectorOption;
    request.mode = FLT_MODE_RASTER;
    request.resolution = target.resolution;
    return load(&request);
}

// fltSave of `vector` into the file `path`.
inline int32_t callSave(FltSaveFunction save, VectorHandle* vector, const char* path,
                        int32_t mode = FLT_MODE_VECTOR) {
    SaveRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path;
    request.mode = mode;
    request.vector = vector;
    return save(&request);
}

} // namespace drwhost
