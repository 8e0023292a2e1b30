/*
 * Fills object records and the byte strings that follow them in a DRW test file. The record
 * builders start from objectRecord, write one payload and return the record by value; the with
 * functions change header fields of a record the caller already holds. The data functions append
 * fields in file order. Counts and coordinates passed in are stored unchecked, so a test can also
 * build a record that disagrees with its data.
 */
#include "object_builder.h"

namespace drwtest {

// Hands back the record it was given, so calls can be nested. The non-const reference needs a
// named record, not a builder's temporary result.
drw::ObjectRecord& withOrigin(drw::ObjectRecord& record, int16_t x, int16_t y) {
    record.originX = x;
    record.originY = y;
    return record;
}

drw::ObjectRecord& withOffset(drw::ObjectRecord& record, int16_t x, int16_t y) {
    record.offsetX = x;
    record.offsetY = y;
    return record;
}

// Leaving out dx and dy sets both to zero, even if the record held other values.
drw::ObjectRecord& withFrame(drw::ObjectRecord& record, int16_t left, int16_t top, int16_t right,
                             int16_t bottom, int16_t dx, int16_t dy) {
    record.frameLeft = left;
    record.frameTop = top;
    record.frameRight = right;
    record.frameBottom = bottom;
    record.frameDX = dx;
    record.frameDY = dy;
    return record;
}

drw::ObjectRecord& withPen(drw::ObjectRecord& record, uint8_t style, int16_t width,
                           uint32_t color) {
    record.penStyle = style;
    record.penWidth = width;
    record.penColor = color;
    return record;
}

drw::ObjectRecord lineRecord(int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
    drw::ObjectRecord record = objectRecord(drw::kFileLine);
    record.payload.line.startX = startX;
    record.payload.line.startY = startY;
    record.payload.line.endX = endX;
    record.payload.line.endY = endY;
    return record;
}

drw::ObjectRecord frameRecord(uint8_t kind, int16_t left, int16_t top, int16_t right,
                              int16_t bottom, uint8_t brushStyle, uint32_t brushColor) {
    drw::ObjectRecord record = objectRecord(kind);
    drw::FramePayload& frame = record.payload.frame;
    frame.brush.style = brushStyle;
    frame.brush.color = brushColor;
    frame.left = left;
    frame.top = top;
    frame.right = right;
    frame.bottom = bottom;
    return record;
}

drw::ObjectRecord arcRecord(uint8_t kind, int16_t left, int16_t top, int16_t right, int16_t bottom,
                            int16_t startX, int16_t startY, int16_t endX, int16_t endY,
                            uint8_t brushStyle, uint32_t brushColor) {
    drw::ObjectRecord record = objectRecord(kind);
    drw::ArcPayload& arc = record.payload.arc;
    arc.brush.style = brushStyle;
    arc.brush.color = brushColor;
    arc.left = left;
    arc.top = top;
    arc.right = right;
    arc.bottom = bottom;
    arc.startX = startX;
    arc.startY = startY;
    arc.endX = endX;
    arc.endY = endY;
    return record;
}

// Stores the count but no points; nothing here compares it with the points a test adds afterwards.
drw::ObjectRecord pointListRecord(uint8_t kind, uint16_t pointCount, uint8_t brushStyle,
                                  uint32_t brushColor) {
    drw::ObjectRecord record = objectRecord(kind);
    record.payload.pointList.brush.style = brushStyle;
    record.payload.pointList.brush.color = brushColor;
    record.payload.pointList.pointCount = pointCount;
    return record;
}

drw::ObjectRecord symbolRecord(uint16_t memberCount, int16_t originX, int16_t originY) {
    drw::ObjectRecord record = objectRecord(drw::kFileSymbolStart);
    record.payload.symbol.memberCount = memberCount;
    // withOrigin returns a reference to the local record, so this function must return by value to
    // copy it out.
    return withOrigin(record, originX, originY);
}

drw::ObjectRecord instanceRecord(uint16_t memberCount, int16_t originX, int16_t originY,
                                 uint8_t brushStyle, uint32_t brushColor) {
    drw::ObjectRecord record = objectRecord(drw::kFileInstance);
    record.payload.instance.memberCount = memberCount;
    record.payload.instance.brush.style = brushStyle;
    record.payload.instance.brush.color = brushColor;
    return withOrigin(record, originX, originY);
}

drw::ObjectRecord textRecord(uint16_t height, int16_t anchorX, int16_t anchorY, uint8_t alignment) {
    drw::ObjectRecord record = objectRecord(drw::kFileText);
    record.payload.text.height = height;
    record.payload.text.anchorX = anchorX;
    record.payload.text.anchorY = anchorY;
    record.payload.text.alignment = alignment;
    return record;
}

drw::ObjectRecord textBlockRecord(int16_t blockX, int16_t blockY) {
    drw::ObjectRecord record = objectRecord(drw::kFileTextBlock);
    record.payload.textBlock.blockX = blockX;
    record.payload.textBlock.blockY = blockY;
    return record;
}

drw::ObjectRecord bitmapRecord(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t width,
                               int16_t height, int16_t bitsPerPixel, int16_t rowStride) {
    drw::ObjectRecord record = objectRecord(drw::kFileBitmap);
    drw::BitmapPayload& bitmap = record.payload.bitmap;
    bitmap.x1 = x1;
    bitmap.y1 = y1;
    bitmap.x2 = x2;
    bitmap.y2 = y2;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    // A negative stride, the default, becomes three bytes a pixel without padding: width 5 gives
    // 15. Zero or more is stored unchanged, and bitsPerPixel plays no part.
    bitmap.rowStride = rowStride >= 0 ? rowStride : static_cast<int16_t>(3 * width);
    return record;
}

Bytes stringData(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes textBlockHeaderData(int16_t pieceCount, size_t length) {
    // The zeros put the count at offset 12, making 14 bytes; the resize then pads with zeros or
    // cuts. A length of 13 keeps one byte of the count, 12 or less none.
    Bytes data(12, 0);
    putI16(data, pieceCount);
    data.resize(length, 0);
    return data;
}

Bytes subRecord(uint8_t kind, const Bytes& body) {
    Bytes data;
    putU8(data, kind);
    // Counts the body without the three bytes before it: a 16-byte body makes a 19-byte record.
    // The signed field holds lengths up to 32767.
    putI16(data, static_cast<int16_t>(body.size()));
    data.insert(data.end(), body.begin(), body.end());
    return data;
}

Bytes textPieceBody(int16_t x, int16_t y, int16_t height, const std::string& text,
                    std::optional<int16_t> stringLength) {
    Bytes body;
    putI16(body, x);
    putI16(body, y);
    // This zero and the 32-bit one below keep height at offset 6 and the string length at offset
    // 12.
    putU16(body, 0);
    putI16(body, height);
    putU32(body, 0);
    // Tests whether a length was given, not its value, so an explicit 0 is stored as 0. The text
    // is appended whole either way.
    putI16(body, stringLength ? *stringLength : static_cast<int16_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

Bytes textPiece(int16_t x, int16_t y, int16_t height, const std::string& text) {
    return subRecord(drw::kSubRecordTextPiece, textPieceBody(x, y, height, text));
}

Bytes bitmapRowData(uint16_t pixelsPerRow, uint16_t rowCount, const Bytes& pixels) {
    // Four zero bytes come first, so the two counts sit at offsets 4 and 6 and the pixels start at
    // 8.
    Bytes data(4, 0);
    putU16(data, pixelsPerRow);
    putU16(data, rowCount);
    data.insert(data.end(), pixels.begin(), pixels.end());
    return data;
}

Bytes join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

DrwBuilder drawingOfVersion(int16_t version) {
    DrwBuilder builder;
    // Both calls act on the named builder, which is then returned; the chain's own result is
    // dropped.
    builder.version(version).layer(1);
    return builder;
}

} // namespace drwtest
