// The filter's three exports. Each builds its load on its own stack, works through the
// driver and releases everything it acquired on every path out. A raster load runs paint,
// release, deliver: the drawing is gone before the first row reaches the host.
#include "filter_api.h"
#include "image_size.h"

#include "drw/raster_output.h"
#include "load/load_drawing.h"
#include "memory.h"
#include "save/save_drawing.h"
#include "status.h"

namespace drw {

namespace {

constexpr int32_t kBitsPerPixel = 24;
constexpr char16_t kCompressionName[] = u"None";
constexpr int32_t kCompressionUnits = 20;

// Fills what a raster load of the drawing would give. The other bytes of the record stay as
// the host set them.
void fillFileInfo(FileInfo& info, int32_t width, int32_t height, uint32_t sizeInBytes,
                  const HostResolution& resolution) {
    info.format = FLT_FORMAT_DRW;
    info.width = width;
    info.height = height;
    info.bitsPerPixel = kBitsPerPixel;
    info.sizeInBytes = sizeInBytes;
    int32_t i = 0;
    for (; i < kCompressionUnits - 1 && kCompressionName[i] != 0; ++i)
        info.compression[i] = kCompressionName[i];
    info.compression[i] = 0;
    info.value1092 = 1;
    info.value1096 = 1;
    info.xResolution = resolution.x;
    info.yResolution = resolution.y;
}

int32_t info(InfoRequest& request) {
    Load load;
    beginLoad(load, nullptr);
    krnSeek(request.fileHandle, 0, KRN_SEEK_SET);
    int32_t status = loadDrawing(load, request.fileHandle, true);
    if (status != kStatusOk) {
        releaseLoad(load);
        return status;
    }
    // The size in bytes is a 32-bit field: an image too large for it cannot be described,
    // and neither can one whose size the vector kernel made negative. The rule is shared
    // with hosts that compute the size themselves; its statuses are the kernel's.
    int32_t width = 0;
    int32_t height = 0;
    uint32_t size = 0;
    status = drwImageSize(load.state.vector, request.width, request.height, request.sizeMode,
                          &width, &height, &size);
    releaseLoad(load);
    if (status != kStatusOk) return status;
    // A raster load of this size would be refused by the raster kernel (KRN_ERR_TOO_LARGE):
    // so is the info, in the same words. The probe allocates nothing.
    BitmapHandle probe;
    status = krnInitBitmap(&probe, KRN_BITMAP_HANDLE_SIZE, width, height, DRW_IMAGE_BITS_PER_PIXEL);
    if (status != kStatusOk) return status;
    fillFileInfo(*request.fileInfo, width, height, size, *request.resolution);
    return kStatusOk;
}

int32_t load(LoadRequest& request) {
    Load load;
    switch (request.mode) {
    case FLT_MODE_RASTER:
        // The raster path hands rows to the host's bitmap and callback and reports its
        // resolution: without them there is nothing to deliver to.
        if (request.bitmap == nullptr || request.rowCallback == nullptr ||
            request.resolution == nullptr)
            return kStatusBadContent;
        beginLoad(load, nullptr);
        break;
    case FLT_MODE_VECTOR:
        if (request.vector == nullptr) return kStatusNoVector;
        beginLoad(load, request.vector);
        break;
    default:
        return kStatusBadContent;
    }

    // A file that cannot be opened is not tested here: its first record read fails, and the
    // request ends as cut short.
    const int32_t file = krnOpen(request.fileName, KRN_O_BINARY | KRN_O_RDONLY, KRN_S_IREAD);
    // A load does not test the leading bytes; the record loop's header rule still applies.
    int32_t status = loadDrawing(load, file, false);
    if (file >= 0) krnClose(file);
    if (status != kStatusOk) {
        // In vector mode this empties the caller's drawing: a failed load leaves no partial
        // result.
        releaseLoad(load);
        return status;
    }
    if (request.mode == FLT_MODE_VECTOR) {
        keepDrawing(load);
        releaseLoad(load);
        return kStatusOk;
    }

    BitmapHandle* image = nullptr;
    status = paintDrawing(load.state.vector, request, image);
    // The drawing is no longer needed once it is painted.
    releaseLoad(load);
    if (status != kStatusOk) return status;
    return deliverImage(image, request);
}

int32_t save(SaveRequest& request) {
    if (request.mode != FLT_MODE_VECTOR) return kStatusBadContent;
    if (request.vector == nullptr) return kStatusNoVector;
    return saveDrawing(request.vector, request.fileName);
}

// The host's code for a status of the filter. A status the filter passed on from a kernel or
// from the host's row callback is already in the host's terms and reaches it unchanged.
int32_t toHostStatus(int32_t status) {
    switch (status) {
    case kStatusOk:
        return FLT_OK;
    case kStatusOutOfMemory:
        return FLT_ERR_MEMORY;
    case kStatusCutShort:
        return FLT_ERR_READ;
    case kStatusBadContent:
        return FLT_ERR_CONTENT;
    case kStatusNoVector:
        return FLT_ERR_NO_VECTOR;
    case kStatusBadDepth:
        return FLT_ERR_DEPTH;
    default:
        return status;
    }
}

} // namespace

} // namespace drw

// A request the host did not fill in (no request, nowhere to write the file information) is
// refused as invalid before anything is read.

extern "C" int32_t fltInfo(InfoRequest* request) {
    if (request == nullptr || request->fileInfo == nullptr || request->resolution == nullptr)
        return FLT_ERR_CONTENT;
    return drw::toHostStatus(drw::info(*request));
}

extern "C" int32_t fltLoad(LoadRequest* request) {
    if (request == nullptr) return FLT_ERR_CONTENT;
    return drw::toHostStatus(drw::load(*request));
}

extern "C" int32_t fltSave(SaveRequest* request) {
    if (request == nullptr) return FLT_ERR_CONTENT;
    return drw::toHostStatus(drw::save(*request));
}
