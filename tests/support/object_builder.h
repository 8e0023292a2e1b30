// Object records of every kind and the records that follow them, for building DRW files in
// tests. Each builder returns an ObjectRecord whose header fields are zero but the kind and
// those named; tests set any other header field directly (origin, frame, rotation, deltas,
// pen, offset) before handing the record to DrwBuilder::object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drw_builder.h"
#include "drw_format.h"

namespace drwtest {

// Header fields most tests set together.
drw::ObjectRecord& withOrigin(drw::ObjectRecord& record, int16_t x, int16_t y);
drw::ObjectRecord& withOffset(drw::ObjectRecord& record, int16_t x, int16_t y);
drw::ObjectRecord& withFrame(drw::ObjectRecord& record, int16_t left, int16_t top, int16_t right,
                             int16_t bottom, int16_t dx = 0, int16_t dy = 0);
drw::ObjectRecord& withPen(drw::ObjectRecord& record, uint8_t style, int16_t width, uint32_t color);

// Payloads by kind.
drw::ObjectRecord lineRecord(int16_t startX, int16_t startY, int16_t endX, int16_t endY);
// Kinds 3, 10, 11.
drw::ObjectRecord frameRecord(uint8_t kind, int16_t left, int16_t top, int16_t right,
                              int16_t bottom, uint8_t brushStyle = 0x40,
                              uint32_t brushColor = 0x00FF00);
// Kinds 0, 9, 13, 14.
drw::ObjectRecord arcRecord(uint8_t kind, int16_t left, int16_t top, int16_t right, int16_t bottom,
                            int16_t startX, int16_t startY, int16_t endX, int16_t endY,
                            uint8_t brushStyle = 0x40, uint32_t brushColor = 0x00FF00);
// Kinds 1, 8, 23, 24.
drw::ObjectRecord pointListRecord(uint8_t kind, uint16_t pointCount, uint8_t brushStyle = 0x40,
                                  uint32_t brushColor = 0x0000FF);
drw::ObjectRecord symbolRecord(uint16_t memberCount, int16_t originX = 0, int16_t originY = 0);
drw::ObjectRecord instanceRecord(uint16_t memberCount, int16_t originX = 0, int16_t originY = 0,
                                 uint8_t brushStyle = 0x40, uint32_t brushColor = 0xABCDEF);
drw::ObjectRecord textRecord(uint16_t height, int16_t anchorX, int16_t anchorY,
                             uint8_t alignment = 0);
drw::ObjectRecord textBlockRecord(int16_t blockX, int16_t blockY);
drw::ObjectRecord bitmapRecord(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t width,
                               int16_t height, int16_t bitsPerPixel = 24, int16_t rowStride = -1);

// Records that follow an object.
Bytes stringData(const std::string& text);
Bytes textBlockHeaderData(int16_t pieceCount, size_t length = sizeof(drw::TextBlockHeader));
// A sub-record of a piece record: kind, 16-bit length, body.
Bytes subRecord(uint8_t kind, const Bytes& body);
// The body of a text piece (sub-record kind 4); the string length stored is the string's
// own unless `stringLength` is given.
Bytes textPieceBody(int16_t x, int16_t y, int16_t height, const std::string& text,
                    std::optional<int16_t> stringLength = std::nullopt);
Bytes textPiece(int16_t x, int16_t y, int16_t height, const std::string& text);
// A bitmap row record: pixels per row, row count, then the pixel bytes as the file holds them.
Bytes bitmapRowData(uint16_t pixelsPerRow, uint16_t rowCount, const Bytes& pixels);

// Concatenates byte strings.
Bytes join(const std::vector<Bytes>& parts);

// A drawing of the given file version with one layer, ready for objects.
DrwBuilder drawingOfVersion(int16_t version);

} // namespace drwtest
