// The comparison of two saves of one drawing: the file the save wrote from a loaded drawing,
// and the file it wrote after loading that file again. Shared by the round-trip fuzz target
// and the replay of kept fuzz inputs in the test suite, so that both hold a file to the same
// rules. Plain standard C++: no sanitizer, fuzzer or test framework needed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "drw_format.h"

namespace drwfuzz {

struct SavedRecord {
    uint8_t type;
    std::vector<uint8_t> data;
};

inline bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return true;
}

// Takes apart a file the save side wrote (length byte or 0xFF and a 16-bit length, type
// byte, run-length coded data); returns false when it is not well formed.
inline bool decodeSaved(const std::vector<uint8_t>& bytes, std::vector<SavedRecord>& records) {
    size_t at = 0;
    auto next = [&](uint8_t& out) {
        if (at >= bytes.size()) return false;
        out = bytes[at++];
        return true;
    };
    while (at < bytes.size()) {
        uint8_t b0, lo, hi, type;
        if (!next(b0)) return false;
        uint32_t length = b0;
        if (b0 == 0xFF) {
            if (!next(lo) || !next(hi)) return false;
            length = lo | (hi << 8);
        }
        if (!next(type)) return false;
        SavedRecord record{type, {}};
        while (record.data.size() < length) {
            uint8_t b;
            if (!next(b)) return false;
            if (b != 0xFF) {
                record.data.push_back(b);
                continue;
            }
            uint8_t count, value;
            if (!next(count) || !next(value)) return false;
            record.data.insert(record.data.end(), count, value);
        }
        if (record.data.size() != length) return false;
        records.push_back(std::move(record));
    }
    return true;
}

inline bool decodeSavedFile(const std::string& path, std::vector<SavedRecord>& records) {
    std::vector<uint8_t> bytes;
    return readWholeFile(path, bytes) && decodeSaved(bytes, records);
}

inline bool isArcKind(uint8_t kind) {
    return kind == drw::kFileArc || kind == drw::kFileFilledArc || kind == drw::kFileFilledArc2;
}

inline bool holdsArcs(const std::vector<SavedRecord>& records) {
    for (const SavedRecord& r : records)
        if (r.type == drw::kRecordObject && !r.data.empty() && isArcKind(r.data[0])) return true;
    return false;
}

// Whether the save gives byte `at` (34 to 54, the payload) of an object record of file kind
// `kind` a value of its own. The other payload bytes keep what the object written before left
// in the one buffer all object records are built in, and carry no meaning.
inline bool payloadByteWritten(uint8_t kind, size_t at) {
    switch (kind) {
    case drw::kFileLine:
        return at <= 41;
    case drw::kFileRectangle:
    case drw::kFileEllipse:
        return at <= 46;
    case drw::kFileArc:
        return at >= 39;
    case drw::kFileFilledArc:
    case drw::kFileFilledArc2:
        return true;
    case drw::kFilePolyline:
        return at == 41 || at == 42;
    case drw::kFilePolygon:
        return at <= 38 || at == 41 || at == 42;
    case drw::kFileText:
        return (at >= 36 && at <= 42) || (at >= 45 && at <= 48) || at == 51;
    case drw::kFileCurve:
        return at == 41 || at == 42;
    case drw::kFileFilledCurve:
        return at <= 38 || at == 41 || at == 42;
    case drw::kFileTextBlock:
        return at >= 38 && at <= 41;
    case drw::kFileBitmap:
        return at >= 36 && at <= 53 && at != 48 && at != 49;
    default:
        return true;
    }
}

inline int16_t int16At(const std::vector<uint8_t>& data, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(data[at] | (data[at + 1] << 8)));
}

// The loader's reading of an arc record: the circle of half the frame's smaller side that
// touches its left and top edges, and the angles of the two points about its centre.
struct DecodedArc {
    double radius, startAngle, sweepAngle;
};

inline DecodedArc decodeArc(const std::vector<uint8_t>& data) {
    const int32_t sx = int16At(data, 39), sy = int16At(data, 41);
    const int32_t ex = int16At(data, 43), ey = int16At(data, 45);
    const int32_t left = int16At(data, 47), top = int16At(data, 49);
    const int32_t right = int16At(data, 51), bottom = int16At(data, 53);
    const double halfWidth = 0.5 * (right - left), halfHeight = 0.5 * (bottom - top);
    const double r = halfWidth < halfHeight ? halfWidth : halfHeight;
    const double cx = left + r, cy = -(top + r);
    constexpr double kDegrees = 180 / 3.14159265358979323846;
    const double a = std::atan2(-sy - cy, sx - cx) * kDegrees;
    const double b = std::atan2(-ey - cy, ex - cx) * kDegrees;
    return {r, a, b - a};
}

// Arc records: the save chooses the end points whose angles come nearest the arc's, so a
// second save may pick other units on the same rays. The frame must be the same, and the
// two arcs must start and end within one unit of each other on their circle, with sweeps of
// the same direction; every other byte as for any record.
inline bool sameArc(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t at = 47; at <= 54; ++at)
        if (a[at] != b[at]) return false;
    const DecodedArc x = decodeArc(a), y = decodeArc(b);
    const double r = std::fabs(x.radius);
    auto apart = [r](double p, double q) {
        return 2 * r * std::fabs(std::sin((p - q) * 3.14159265358979323846 / 360));
    };
    constexpr double kUnit = 1.0 + 1e-6;
    if (apart(x.startAngle, y.startAngle) > kUnit * 2) return false;
    if (apart(x.startAngle + x.sweepAngle, y.startAngle + y.sweepAngle) > kUnit * 2) return false;
    return std::fabs(x.sweepAngle - y.sweepAngle) * r * 3.14159265358979323846 / 180 <= 4 * kUnit;
}

// Every byte of every record must be the same, but for the end points of arc records
// (sameArc) and, in a file holding arcs, the payload bytes a kind does not write: they
// repeat an earlier record, which may be an arc's end point.
inline bool sameRecordData(const SavedRecord& a, const SavedRecord& b, bool arcs) {
    if (a.type != drw::kRecordObject || a.data.size() != 81) return a.data == b.data;
    const uint8_t kind = a.data[0];
    for (size_t at = 0; at < a.data.size(); ++at) {
        const bool payload = at >= 34 && at <= 54;
        if (arcs && payload && !payloadByteWritten(kind, at)) continue;
        if (payload && isArcKind(kind) && at >= 39) continue;
        if (a.data[at] != b.data[at]) return false;
    }
    return !isArcKind(kind) || sameArc(a.data, b.data);
}

// Object records that follow the layer record at `layer`, up to the next layer record or the
// end record; a symbol start (which the save writes around an object its origin alone cannot
// reach) loads as no object and is not counted.
inline uint32_t objectRecordsOfLayer(const std::vector<SavedRecord>& records, size_t layer) {
    uint32_t count = 0;
    for (size_t i = layer + 1; i < records.size(); ++i) {
        if (records[i].type == drw::kRecordLayer || records[i].type == drw::kRecordEnd) break;
        const bool symbol = !records[i].data.empty() && records[i].data[0] == drw::kFileSymbolStart;
        if (records[i].type == drw::kRecordObject && !symbol) ++count;
    }
    return count;
}

inline uint16_t word16(const std::vector<uint8_t>& data, size_t at) {
    return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

// nullptr when `second` (the save of the reloaded `first`) keeps what the format carries;
// otherwise the rule it breaks.
//
// The object count of a layer record is the one field that may change without a fault: the
// save counts every object the drawing holds in the layer, including kinds it does not write
// (bitmaps among them) and counting a path written as one polyline per figure once, and the
// load does not read the count. The reloaded layer holds exactly the objects written, so the
// second save's count must be the number of object records the first file has in that layer.
// Every other byte must be the same (sameRecordData).
inline const char* compareSaves(const std::vector<SavedRecord>& first,
                                const std::vector<SavedRecord>& second) {
    if (first.size() != second.size()) return "same number of records";
    const bool arcs = holdsArcs(first);
    for (size_t i = 0; i < first.size(); ++i) {
        const SavedRecord& a = first[i];
        const SavedRecord& b = second[i];
        if (a.type != b.type) return "same record types";
        if (a.data.size() != b.data.size()) return "same record lengths";
        if (a.type == drw::kRecordLayer && a.data.size() == 4) {
            if (word16(a.data, 0) != word16(b.data, 0)) return "same layer number";
            if (word16(b.data, 2) != (objectRecordsOfLayer(first, i) & 0xFFFFu))
                return "the second layer count is the objects written in the first file";
            continue;
        }
        if (!sameRecordData(a, b, arcs)) return "same record data";
    }
    return nullptr;
}

} // namespace drwfuzz
