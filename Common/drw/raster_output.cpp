// Raster output: the drawing is painted into a bitmap of the filter's own, and the bitmap's
// rows are copied one by one into a row buffer for the host.
#include "drw/raster_output.h"

#include "memory.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/drw";

constexpr int32_t kBitsPerPixel = 24;
constexpr int32_t kRowsTopDown = 1;

// Paints the drawing into `bitmap`, which holds pixel storage: the image starts black, the
// view is fitted to the whole bitmap, and the painter draws every layer. With the request's
// vector option the painter paints over the bitmap instead of clearing it. A painting that
// fails is the request's failure: an image the painter could not finish is never delivered.
int32_t paintInto(VectorHandle* vector, BitmapHandle* bitmap, int32_t width, int32_t height,
                  int32_t vectorOption) {
    KrnDC dc = krnCreateBitmapDC(bitmap);
    if (dc == nullptr) return kStatusOutOfMemory;
    (void)krnFillBitmap(bitmap, 0);
    (void)vecResetViewC(vector, 0);
    SetRect(&vector->viewport, 0, 0, width, height);
    const VecPan origin{0, 0};
    (void)vecSetPan(vector, &origin);
    if (vectorOption == 1) vector->paintOver = 1;
    const int32_t painted = vecPaint(dc, vector, 1);
    krnDeleteBitmapDC(dc);
    return painted;
}

// The row callback's flags: every row carries 3; the first delivery adds 4, the last adds 8.
inline uint32_t rowFlags(int32_t row, int32_t height) {
    uint32_t flags = FLT_ROW_DATA;
    if (row == 0) flags |= FLT_ROW_FIRST;
    if (row == height - 1) flags |= FLT_ROW_LAST;
    return flags;
}

} // namespace

void freeImage(BitmapHandle* bitmap) {
    krnFreeBitmap(bitmap);
    DRW_FREE(bitmap);
}

int32_t paintDrawing(VectorHandle* vector, const LoadRequest& request, BitmapHandle*& image) {
    image = nullptr;
    const int32_t width = request.width;
    const int32_t height = request.height;
    auto* bitmap = static_cast<BitmapHandle*>(DRW_ALLOC(1, sizeof(BitmapHandle)));
    if (bitmap == nullptr) return kStatusOutOfMemory;
    int32_t status = krnInitBitmap(bitmap, KRN_BITMAP_HANDLE_SIZE, width, height, kBitsPerPixel);
    if (status != kStatusOk) {
        DRW_FREE(bitmap);
        return status;
    }
    // The bitmap takes the host's row order, so that its rows come out the way the host
    // lays out its own.
    bitmap->rowOrder = request.bitmap->rowOrder;
    status = krnAllocBitmap(bitmap, 1);
    if (status != kStatusOk) {
        DRW_FREE(bitmap);
        return status;
    }
    status = paintInto(vector, bitmap, width, height, request.vectorOption);
    if (status != kStatusOk) {
        freeImage(bitmap);
        return status;
    }
    image = bitmap;
    return kStatusOk;
}

int32_t deliverImage(BitmapHandle* image, const LoadRequest& request) {
    BitmapHandle* host = request.bitmap;
    host->xResolution = request.resolution->x;
    host->yResolution = request.resolution->y;
    host->rowOrder = kRowsTopDown;
    const int32_t status =
        deliverRows(image, request.callbackValue, host, request.rowCallback, request.userData);
    freeImage(image);
    return status;
}

int32_t deliverRows(BitmapHandle* bitmap, uint32_t callbackValue, BitmapHandle* hostBitmap,
                    FltRowCallback callback, uintptr_t userData) {
    const int32_t height = bitmap->height;
    // An image with no rows or no columns (a request with a side of zero or less) is empty:
    // nothing is delivered, and the load succeeds.
    if (height <= 0 || bitmap->bytesPerRow <= 0) return kStatusOk;
    const uint32_t bytesPerRow = static_cast<uint32_t>(bitmap->bytesPerRow);
    auto* buffer = static_cast<uint8_t*>(DRW_ALLOC(1, bytesPerRow));
    if (buffer == nullptr) return kStatusOutOfMemory;
    int32_t status = krnAccessBitmap(bitmap);
    if (status != kStatusOk) {
        DRW_FREE(buffer);
        return status;
    }

    // Delivery i carries the bitmap's row height - 1 - i: the rows go from the last index to
    // the first.
    status = kStatusOk;
    for (int32_t i = 0; i < height && status == kStatusOk; ++i) {
        const int32_t got = krnGetRow(bitmap, buffer, height - 1 - i, bytesPerRow);
        if (got < 0) {
            status = got;
            break;
        }
        status = callback(callbackValue, hostBitmap, buffer, rowFlags(i, height), i, 1, userData);
    }

    (void)krnReleaseBitmap(bitmap);
    DRW_FREE(buffer);
    return status;
}

} // namespace drw
