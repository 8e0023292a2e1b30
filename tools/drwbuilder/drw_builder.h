// Builds DRW files byte by byte for tests: records with run-length coded data, the header
// records, layer records and object records of every file version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drw_format.h"

namespace drwtest {

using Bytes = std::vector<uint8_t>;

// Little-endian pieces of record data.
void putU8(Bytes& out, uint8_t value);
void putU16(Bytes& out, uint16_t value);
void putI16(Bytes& out, int16_t value);
void putU32(Bytes& out, uint32_t value);

// Run-length codes record data: two or more equal bytes and every 0xFF byte become run items
// (0xFF, count, value); other bytes are literals.
Bytes encodeData(const Bytes& data);
// One complete record: length (1 byte, or 0xFF and 16 bits from 255 on), type, coded data.
Bytes encodeRecord(uint8_t type, const Bytes& data);
// A record whose stored bytes are given as they are: length field, type, then `coded`.
Bytes rawRecord(uint8_t type, uint32_t length, const Bytes& coded);

// An object record with every field zero but the kind; fill what a test needs.
drw::ObjectRecord objectRecord(uint8_t kind);
// The record's first `length` bytes (81 by default: the whole record).
Bytes objectBytes(const drw::ObjectRecord& record, size_t length = sizeof(drw::ObjectRecord));
// The data of a point record.
Bytes pointData(const std::vector<drw::FilePoint>& points);

class DrwBuilder {
  public:
    // Starts with the header record (generation 2) and the stamp record unless `bare`.
    explicit DrwBuilder(bool bare = false);

    DrwBuilder& record(uint8_t type, const Bytes& data);
    DrwBuilder& raw(const Bytes& bytes);
    DrwBuilder& header(uint8_t generation = 2);
    DrwBuilder& stamp();
    DrwBuilder& version(int16_t version);
    DrwBuilder& drawingWord(uint32_t word);
    DrwBuilder& layer(int16_t number = 1, uint16_t objectCount = 0);
    DrwBuilder& primaryAttribute(uint16_t value);
    DrwBuilder& secondaryAttribute(uint16_t value);
    DrwBuilder& layerName(const std::string& name);
    // An object record of the given length (81: all bytes).
    DrwBuilder& object(const drw::ObjectRecord& record, size_t length = sizeof(drw::ObjectRecord));
    DrwBuilder& points(const std::vector<drw::FilePoint>& points, uint8_t type = 6);
    DrwBuilder& end();

    const Bytes& bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

// The smallest valid drawing: header, stamp and end record.
Bytes minimalDrawing();

} // namespace drwtest
