/*
 * Turns typed values into the bytes of a drawing file held in memory. Each builder method packs
 * its fields into a little data buffer and hands it to record(), which run-length codes it, puts
 * the length and type in front and appends the result; raw() alone appends bytes as they are.
 * Records land in the order of the calls, and nothing checks that order or the counts, so the
 * caller must add layers, objects and the end record in a sensible sequence. The methods return
 * the builder itself so that calls can be chained.
 */
#include "drw_builder.h"

#include <cstring>
#include <stdexcept>

namespace drwtest {

void putU8(Bytes& out, uint8_t value) {
    out.push_back(value);
}

void putU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putI16(Bytes& out, int16_t value) {
    putU16(out, static_cast<uint16_t>(value));
}

void putU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// 05 05 05 07 FF becomes FF 03 05, 07, FF 01 FF: a run, a literal, and a lone FF that must be a
// run because FF marks one.
Bytes encodeData(const Bytes& data) {
    Bytes out;
    size_t i = 0;
    while (i < data.size()) {
        const uint8_t b = data[i];
        // Past the end the neighbour counts as 0xFF, which differs from any byte that may be a
        // literal, so a last single byte is written plainly.
        const uint8_t next = i + 1 < data.size() ? data[i + 1] : 0xFF;
        if (b != next && b != 0xFF) {
            out.push_back(b);
            ++i;
            continue;
        }
        size_t k = 0;
        // The count is one byte, so longer runs are split: 300 zeros become a run of 255 and one
        // of 45.
        while (i + k < data.size() && data[i + k] == b && k < 255)
            ++k;
        out.push_back(0xFF);
        out.push_back(static_cast<uint8_t>(k));
        out.push_back(b);
        i += k;
    }
    return out;
}

Bytes rawRecord(uint8_t type, uint32_t length, const Bytes& coded) {
    Bytes out;
    // 255 itself needs the long form, as a single 0xFF there announces it: 300 is written FF 2C
    // 01.
    if (length >= 255) {
        out.push_back(0xFF);
        putU16(out, static_cast<uint16_t>(length));
    } else {
        out.push_back(static_cast<uint8_t>(length));
    }
    out.push_back(type);
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

Bytes encodeRecord(uint8_t type, const Bytes& data) {
    if (data.size() > 65535) throw std::length_error("record data longer than 65535 bytes");
    // The length field holds the size before coding, not the number of stored bytes.
    return rawRecord(type, static_cast<uint32_t>(data.size()), encodeData(data));
}

drw::ObjectRecord objectRecord(uint8_t kind) {
    drw::ObjectRecord record;
    // Clears padding and unused payload bytes too, since objectBytes copies the record's raw
    // memory.
    std::memset(&record, 0, sizeof record);
    record.kind = kind;
    return record;
}

Bytes objectBytes(const drw::ObjectRecord& record, size_t length) {
    if (length > sizeof record) throw std::length_error("object record longer than its layout");
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + length);
}

Bytes pointData(const std::vector<drw::FilePoint>& points) {
    Bytes out;
    for (const drw::FilePoint& p : points) {
        putI16(out, p.x);
        putI16(out, p.y);
    }
    return out;
}

DrwBuilder::DrwBuilder(bool bare) {
    if (!bare) header().stamp();
}

DrwBuilder& DrwBuilder::record(uint8_t type, const Bytes& data) {
    const Bytes r = encodeRecord(type, data);
    bytes_.insert(bytes_.end(), r.begin(), r.end());
    return *this;
}

DrwBuilder& DrwBuilder::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DrwBuilder& DrwBuilder::header(uint8_t generation) {
    return record(drw::kRecordHeader, {generation});
}

DrwBuilder& DrwBuilder::stamp() {
    return record(drw::kRecordStamp, Bytes(std::begin(drw::kStampData), std::end(drw::kStampData)));
}

DrwBuilder& DrwBuilder::version(int16_t version) {
    Bytes data;
    putI16(data, version);
    return record(drw::kRecordVersion, data);
}

DrwBuilder& DrwBuilder::drawingWord(uint32_t word) {
    Bytes data;
    putU32(data, word);
    return record(drw::kRecordDrawingWord, data);
}

DrwBuilder& DrwBuilder::layer(int16_t number, uint16_t objectCount) {
    Bytes data;
    putI16(data, number);
    putU16(data, objectCount);
    return record(drw::kRecordLayer, data);
}

DrwBuilder& DrwBuilder::primaryAttribute(uint16_t value) {
    Bytes data;
    putU16(data, value);
    return record(drw::kRecordPrimaryAttribute, data);
}

DrwBuilder& DrwBuilder::secondaryAttribute(uint16_t value) {
    Bytes data;
    putU16(data, value);
    return record(drw::kRecordSecondaryAttribute, data);
}

DrwBuilder& DrwBuilder::layerName(const std::string& name) {
    return record(drw::kRecordLayerName, Bytes(name.begin(), name.end()));
}

DrwBuilder& DrwBuilder::object(const drw::ObjectRecord& record, size_t length) {
    // this-> is needed because the parameter hides the method of the same name.
    return this->record(drw::kRecordObject, objectBytes(record, length));
}

DrwBuilder& DrwBuilder::points(const std::vector<drw::FilePoint>& points, uint8_t type) {
    // A point takes four bytes, so more than 16383 points exceed a record and throw.
    return record(type, pointData(points));
}

DrwBuilder& DrwBuilder::end() {
    return record(drw::kRecordEnd, {});
}

Bytes minimalDrawing() {
    // Returning by value copies the bytes before the temporary builder they belong to is
    // destroyed.
    return DrwBuilder().end().bytes();
}

} // namespace drwtest
