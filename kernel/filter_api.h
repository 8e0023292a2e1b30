// The filter's interface to its host: the three exported entry points and the host records
// they read and fill. The records are fixed byte by byte for the 32-bit host ABI (checked in
// the abi32 build); only the fields the filter touches are named.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "raster_kernel.h"
#include "vector_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Status codes.
enum {
    FLT_OK = 1,
    FLT_ERR_MEMORY = -1,
    FLT_ERR_READ = -7,
    FLT_ERR_CONTENT = -9,
    FLT_ERR_NO_VECTOR = -13,
    FLT_ERR_DEPTH = -27,
};

enum { FLT_FORMAT_DRW = 136 };
enum { FLT_MODE_RASTER = 0, FLT_MODE_VECTOR = 1 };
enum { FLT_SIZE_EXACT = 1 };

// Row callback flags.
enum { FLT_ROW_DATA = 3, FLT_ROW_FIRST = 4, FLT_ROW_LAST = 8 };

// Host record carrying a resolution: 32-bit values at offsets 4 and 8.
typedef struct HostResolution {
    int32_t reserved;
    int32_t x; // 4
    int32_t y; // 8
} HostResolution;

typedef struct FileInfo {
    uint32_t reserved0;        // 0
    uint32_t format;           // 4: 136
    uint8_t reserved1[1024];   // 8
    int32_t width;             // 1032
    int32_t height;            // 1036
    int32_t bitsPerPixel;      // 1040
    uint32_t reserved2;        // 1044
    uint32_t sizeInBytes;      // 1048
    char16_t compression[20];  // 1052: "None"
    uint32_t value1092;        // 1092: 1; named by its offset, its meaning is the host's
    uint32_t value1096;        // 1096: 1; named by its offset, its meaning is the host's
    uint32_t reserved3[2];     // 1100
    int32_t xResolution;       // 1108
    int32_t yResolution;       // 1112
    uint32_t reserved4[2];     // 1116
} FileInfo;

typedef struct InfoRequest {
    uint32_t reserved0[2];      // 0
    int32_t fileHandle;         // 8: raster-kernel file handle, opened by the host
    FileInfo* fileInfo;         // 12
    uint32_t reserved1[5];      // 16
    HostResolution* resolution; // 36
    uint32_t reserved2[3];      // 40
    int32_t width;              // 52: zero or negative means 400
    int32_t height;             // 56
    int32_t sizeMode;           // 60: 1 exact, other values adapted by vecAdjustSize
} InfoRequest;

// Receives the image one row at a time; a result other than 1 stops the delivery.
typedef int32_t (*FltRowCallback)(uint32_t value, BitmapHandle* bitmap, uint8_t* buffer,
                                  uint32_t flags, int32_t row, int32_t rows,
                                  uintptr_t userData);

typedef struct LoadRequest {
    const char* fileName;       // 0
    BitmapHandle* bitmap;       // 4: the host's bitmap (raster mode)
    uint32_t reserved0;         // 8
    FltRowCallback rowCallback; // 12
    uintptr_t userData;         // 16
    uint32_t reserved1[7];      // 20
    int32_t width;              // 48
    int32_t height;             // 52
    uint32_t callbackValue;     // 56
    uint32_t reserved2[7];      // 60
    int32_t vectorOption;       // 88: 1, paint over the bitmap's content
    VectorHandle* vector;       // 92: the caller's drawing (vector mode)
    uint8_t reserved3[2040];    // 96
    int32_t mode;               // 2136: 0 raster, 1 vector
    uint32_t reserved4[3];      // 2140
    HostResolution* resolution; // 2152
    uint32_t reserved5;         // 2156
} LoadRequest;

typedef struct SaveRequest {
    const char* fileName;   // 0
    uint32_t reserved0[15]; // 4
    int32_t mode;           // 64: must be 1
    uint32_t reserved1[2];  // 68
    VectorHandle* vector;   // 76
} SaveRequest;

typedef int32_t (*FltInfoFunction)(InfoRequest* request);
typedef int32_t (*FltLoadFunction)(LoadRequest* request);
typedef int32_t (*FltSaveFunction)(SaveRequest* request);

#if defined(DRW_BUILDING_FILTER)
#define DRW_FILTER_API __attribute__((visibility("default")))
#else
#define DRW_FILTER_API
#endif

DRW_FILTER_API int32_t fltInfo(InfoRequest* request);
DRW_FILTER_API int32_t fltLoad(LoadRequest* request);
DRW_FILTER_API int32_t fltSave(SaveRequest* request);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(FileInfo, format) == 4 && offsetof(FileInfo, width) == 1032 &&
              offsetof(FileInfo, height) == 1036 && offsetof(FileInfo, bitsPerPixel) == 1040 &&
              offsetof(FileInfo, sizeInBytes) == 1048 && offsetof(FileInfo, compression) == 1052 &&
              offsetof(FileInfo, value1092) == 1092 && offsetof(FileInfo, value1096) == 1096 &&
              offsetof(FileInfo, xResolution) == 1108 && offsetof(FileInfo, yResolution) == 1112);
static_assert(offsetof(HostResolution, x) == 4 && offsetof(HostResolution, y) == 8);
static_assert(offsetof(InfoRequest, fileHandle) == 8 && offsetof(InfoRequest, fileInfo) == 12 &&
              offsetof(InfoRequest, resolution) == 36 && offsetof(InfoRequest, width) == 52 &&
              offsetof(InfoRequest, height) == 56 && offsetof(InfoRequest, sizeMode) == 60);
static_assert(offsetof(LoadRequest, bitmap) == 4 && offsetof(LoadRequest, rowCallback) == 12 &&
              offsetof(LoadRequest, userData) == 16 && offsetof(LoadRequest, width) == 48 &&
              offsetof(LoadRequest, height) == 52 && offsetof(LoadRequest, callbackValue) == 56 &&
              offsetof(LoadRequest, vectorOption) == 88 && offsetof(LoadRequest, vector) == 92 &&
              offsetof(LoadRequest, mode) == 2136 && offsetof(LoadRequest, resolution) == 2152);
static_assert(offsetof(SaveRequest, mode) == 64 && offsetof(SaveRequest, vector) == 76);
#endif
