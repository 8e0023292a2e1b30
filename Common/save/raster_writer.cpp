// Raster objects: a bitmap stretched into a rectangle goes out as a bitmap object (file kind
// 22) followed by row records, in the layout the loader decodes: 24 bits a pixel, rows of
// exactly three bytes a pixel without padding, the first and third byte of each pixel
// exchanged, and file row r standing where the loader's bottom-up bitmap puts its row r.
//
// Everything about the picture is checked before its first record is written: a picture the
// format cannot carry (a size beyond the 16-bit fields, or a pixel depth without a 24-bit
// form) is refused with kStatusBadContent, and nothing of it reaches the file.
#include <string.h>

#include "memory.h"
#include "save/save_context.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/save";

constexpr int32_t kFileBitsPerPixel = 24;
constexpr int32_t kFileBytesPerPixel = 3;
constexpr int32_t kMaxRecordBytes = 65535;
constexpr int32_t kRowHeaderBytes = static_cast<int32_t>(sizeof(BitmapRowHeader));
// The loader does not look at the type of a row record; this is the one the format's
// drawings use, among the types the record loop skips.
constexpr uint8_t kRecordBitmapRows = 34;

// Bytes a pixel of the bitmap's depth: 3 and 4 are carried (a fourth byte is dropped).
int32_t sourceBytesPerPixel(const BitmapHandle& bitmap) {
    if (bitmap.bitsPerPixel == 24) return 3;
    if (bitmap.bitsPerPixel == 32) return 4;
    return 0;
}

struct RasterLayout {
    int16_t x1, y1, x2, y2;
    int32_t width, height;
    int32_t sourceBytes; // bytes a pixel in the bitmap
    int32_t rowsARecord; // rows that fit one row record
};

int32_t layoutOf(const VecRaster& raster, const BitmapHandle& bitmap, RasterLayout& out) {
    int32_t status = toFilePoint(raster.pointA, out.x1, out.y1);
    if (status == kStatusOk) status = toFilePoint(raster.pointB, out.x2, out.y2);
    if (status != kStatusOk) return status;
    out.width = bitmap.width;
    out.height = bitmap.height;
    out.sourceBytes = sourceBytesPerPixel(bitmap);
    if (out.sourceBytes == 0 || out.width < 0 || out.height < 0) return kStatusBadContent;
    // The row stride is a signed 16-bit field, and so are the width and the height.
    if (out.height > 32767 || out.width > 32767 / kFileBytesPerPixel) return kStatusBadContent;
    const int32_t rowBytes = out.width * kFileBytesPerPixel;
    out.rowsARecord = rowBytes > 0 ? (kMaxRecordBytes - kRowHeaderBytes) / rowBytes : out.height;
    if (out.rowsARecord > out.height) out.rowsARecord = out.height;
    // A picture with pixels needs its storage.
    if (out.width > 0 && out.height > 0 &&
        (bitmap.storage != 1 || bitmap.bytesPerRow < out.width * out.sourceBytes))
        return kStatusBadContent;
    return kStatusOk;
}

// Rows first to last of the file: the loader's bitmap is bottom-up, so a top-down bitmap's
// rows go out in reverse.
int32_t sourceRow(const BitmapHandle& bitmap, int32_t fileRow) {
    return bitmap.rowOrder == KRN_ROWS_TOP_DOWN ? bitmap.height - 1 - fileRow : fileRow;
}

// The buffers of one picture: one row record and one row of the bitmap.
struct RowBuffers {
    uint8_t* record;
    uint8_t* source;
};

int32_t allocateRows(const RasterLayout& layout, RowBuffers& out) {
    const int32_t recordBytes =
        kRowHeaderBytes + layout.rowsARecord * layout.width * kFileBytesPerPixel;
    const int32_t sourceRowBytes = layout.width * layout.sourceBytes;
    out.record = static_cast<uint8_t*>(DRW_ALLOC(1, static_cast<uint32_t>(recordBytes)));
    out.source = static_cast<uint8_t*>(
        DRW_ALLOC(1, static_cast<uint32_t>(sourceRowBytes > 0 ? sourceRowBytes : 1)));
    return out.record != nullptr && out.source != nullptr ? kStatusOk : kStatusOutOfMemory;
}

void releaseRows(RowBuffers& buffers) {
    if (buffers.record != nullptr) DRW_FREE(buffers.record);
    if (buffers.source != nullptr) DRW_FREE(buffers.source);
    buffers = RowBuffers{};
}

int32_t writeRows(SaveContext& context, BitmapHandle& bitmap, const RasterLayout& layout,
                  const RowBuffers& buffers) {
    const int32_t rowBytes = layout.width * kFileBytesPerPixel;
    const int32_t sourceRowBytes = layout.width * layout.sourceBytes;
    uint8_t* record = buffers.record;
    uint8_t* source = buffers.source;
    int32_t status = kStatusOk;
    int32_t row = 0;
    // A picture without rows has no row record; one with rows but no columns has one record
    // of empty rows.
    while (status == kStatusOk && row < layout.height) {
        int32_t rows = layout.height - row;
        if (rowBytes > 0 && rows > layout.rowsARecord) rows = layout.rowsARecord;
        BitmapRowHeader header{};
        header.pixelsPerRow = static_cast<uint16_t>(layout.width);
        header.rowCount = static_cast<uint16_t>(rows);
        memcpy(record, &header, sizeof header);
        uint8_t* out = record + kRowHeaderBytes;
        for (int32_t r = 0; r < rows && status == kStatusOk && rowBytes > 0; ++r) {
            const int32_t got = krnGetRow(&bitmap, source, sourceRow(bitmap, row + r),
                                          static_cast<uint32_t>(sourceRowBytes));
            if (got != sourceRowBytes) {
                status = got < 0 ? got : kStatusBadContent;
                break;
            }
            for (int32_t p = 0; p < layout.width; ++p) {
                const uint8_t* pixel = source + p * layout.sourceBytes;
                out[0] = pixel[2];
                out[1] = pixel[1];
                out[2] = pixel[0];
                out += kFileBytesPerPixel;
            }
        }
        if (status == kStatusOk)
            status = writeRecord(context.writer, record, kRowHeaderBytes + rows * rowBytes,
                                 kRecordBitmapRows);
        row += rows;
    }
    return status;
}

} // namespace

int32_t saveRaster(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecRaster raster;
    int32_t status = getDescription(vector, object, VEC_RASTER, raster);
    if (status != kStatusOk) return status;
    // The bitmap record sits at an offset that is not a multiple of its alignment in 64-bit
    // builds, so it is read through an aligned copy; the copy shares the description's
    // pixels, which vecFreeObject releases.
    BitmapHandle bitmap;
    memcpy(&bitmap, &raster.bitmap, sizeof bitmap);
    RasterLayout layout{};
    RowBuffers buffers{};
    VecPoint corners[2] = {raster.pointA, raster.pointB};
    status = placePoints(context, corners, 2);
    raster.pointA = corners[0];
    raster.pointB = corners[1];
    if (status == kStatusOk) status = layoutOf(raster, bitmap, layout);
    // The buffers come first, so a picture that cannot be written leaves no record behind.
    if (status == kStatusOk) status = allocateRows(layout, buffers);
    if (status == kStatusOk) {
        ObjectRecord& record = context.objectBuffer;
        // The pen fields of a bitmap record carry nothing; they keep what the object before
        // left there, like every payload byte this kind does not use.
        record.kind = kFileBitmap;
        record.payload.bitmap.x1 = layout.x1;
        record.payload.bitmap.y1 = layout.y1;
        record.payload.bitmap.x2 = layout.x2;
        record.payload.bitmap.y2 = layout.y2;
        record.payload.bitmap.bitsPerPixel = kFileBitsPerPixel;
        record.payload.bitmap.rowStride = static_cast<int16_t>(layout.width * kFileBytesPerPixel);
        record.payload.bitmap.height = static_cast<int16_t>(layout.height);
        record.payload.bitmap.width = static_cast<int16_t>(layout.width);
        status = writeObjectRecord(context);
    }
    if (status == kStatusOk) status = writeRows(context, bitmap, layout, buffers);
    releaseRows(buffers);
    return releaseDescription(VEC_RASTER, raster, status);
}

} // namespace drw
