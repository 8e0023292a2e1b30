// The comparison of two saves of one drawing: the file the save wrote from a loaded drawing,
// and the file it wrote after loading that file again. Shared by the round-trip fuzz target
// and the replay of kept fuzz inputs in the test suite, so that both hold a file to the same
// rules. Plain standard C++: no sanitizer, fuzzer or test framework needed.
#pragma once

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
    default:
        return true;
    }
}

// Arc-family objects may move by a unit or two on each save: their frame and end points are
// truncated as they are written, and the load rebuilds the circle from the truncated frame.
// So in a file holding them, the coordinates of arc records (bytes 39 to 54) and the payload
// bytes that only repeat an earlier record are left out of the comparison; every other byte,
// of every record, must still be the same.
inline bool sameRecordData(const SavedRecord& a, const SavedRecord& b, bool arcs) {
    if (!arcs || a.type != drw::kRecordObject || a.data.size() != 81) return a.data == b.data;
    const uint8_t kind = a.data[0];
    for (size_t at = 0; at < a.data.size(); ++at) {
        const bool payload = at >= 34 && at <= 54;
        if (payload && !payloadByteWritten(kind, at)) continue;
        if (payload && isArcKind(kind) && at >= 39) continue;
        if (a.data[at] != b.data[at]) return false;
    }
    return true;
}

// Object records that follow the layer record at `layer`, up to the next layer record or the
// end record.
inline uint32_t objectRecordsOfLayer(const std::vector<SavedRecord>& records, size_t layer) {
    uint32_t count = 0;
    for (size_t i = layer + 1; i < records.size(); ++i) {
        if (records[i].type == drw::kRecordLayer || records[i].type == drw::kRecordEnd) break;
        if (records[i].type == drw::kRecordObject) ++count;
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
// Every other byte must be the same for drawings without arcs (see sameRecordData for those
// with arcs).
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
