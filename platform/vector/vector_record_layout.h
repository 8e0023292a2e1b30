// Stored records: the compact form of an object in its drawing's arena, and its expansion
// to the host layout.
//
// A record is, in this order (every section 4-byte aligned unless said otherwise):
//   the index of the rest of the description (u32), then the pen's index shifted left by 8
//   with the value width (bits 0-1) and the flat mark (bit 2) below it (u32);
//   the brush's index (u32), for kinds with a brush;
//   the point count or text length (u32), for kinds with a point array or a text;
//   the 32-bit fields kept per object (colours, alignment, font size and angles);
//   the geometry values: for each point (the kind's own, then the array's) x and y, and z
//   unless the record is flat, then the kind's scalars (radii, angles, text height), each at
//   the record's width (16-bit integer, float or double; unaligned, read and written by copy);
//   the flags of every point (u32 each), unless the record is flat;
//   the point types (one byte each), for a polydraw path;
//   the text, zero-terminated UTF-16 (2-byte aligned);
//   the bitmap record, for a raster object.
// The rest, the pen and the brush are the description's bytes with the per-object fields
// cleared, so an object expands to exactly the bytes it was stored from.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "vector_store.h"

namespace vec::record {

enum Width : uint8_t { kInt16 = 0, kFloat = 1, kDouble = 2 };
constexpr size_t kWidthBytes[] = {2, 4, 8};
constexpr uint32_t kFlatBit = 4;
constexpr uint32_t kIndexShift = 8;
constexpr uint32_t kMaxPenIndex = UINT32_MAX >> kIndexShift;

// Where the fields of a kind's description are, and how each is kept.
struct KindLayout {
    bool known = false;
    uint8_t pointCount = 0; // the kind's own VecPoint fields
    uint16_t points[2] = {};
    uint8_t scalarCount = 0; // double fields
    uint16_t scalars[3] = {};
    uint8_t wordCount = 0; // 32-bit fields kept per object
    uint16_t words[6] = {};
    int16_t pen = -1;
    int16_t brush = -1;
    int16_t array = -1; // the point array's pointer, count and (kind 13) types
    int16_t arrayCount = -1;
    int16_t types = -1;
    int16_t text = -1;
    int16_t bitmap = -1;
};

constexpr uint32_t kKindLimit = VEC_SPLINE + 1;

// The layout of every kind the kernel defines (vector_record_layout.cpp).
struct LayoutTable {
    KindLayout kinds[kKindLimit];
};
extern const LayoutTable kLayoutTable;

// The layout of `kind`; an unknown kind's is not `known`.
inline const KindLayout& layoutOf(uint32_t kind) {
    static constexpr KindLayout kUnknown{};
    return kind < kKindLimit ? kLayoutTable.kinds[kind] : kUnknown;
}

// --- Sizes ---------------------------------------------------------------------------------

inline size_t checkedAdd(size_t a, size_t b) {
    if (a > SIZE_MAX - b) throw std::bad_alloc();
    return a + b;
}

inline size_t checkedMul(size_t a, size_t b) {
    if (b != 0 && a > SIZE_MAX / b) throw std::bad_alloc();
    return a * b;
}

inline size_t alignUp(size_t n, size_t to) {
    return checkedAdd(n, to - 1) & ~(to - 1);
}

// Offsets of a record's sections, from its layout, width, flatness and count.
struct Sections {
    size_t brush, count, words, values, flags, types, text, bitmap, end;
    size_t pointTotal; // the kind's own points and the array's
};

inline Sections sectionsOf(const KindLayout& l, uint8_t width, bool flat, size_t count) {
    Sections s{};
    size_t at = 8;
    s.brush = at;
    if (l.brush >= 0) at += 4;
    s.count = at;
    if (l.array >= 0 || l.text >= 0) at += 4;
    s.words = at;
    at += 4u * l.wordCount;
    s.values = at;
    s.pointTotal = checkedAdd(l.pointCount, l.array >= 0 ? count : 0);
    const size_t values = checkedAdd(checkedMul(s.pointTotal, flat ? 2 : 3), l.scalarCount);
    at = checkedAdd(at, checkedMul(values, kWidthBytes[width]));
    at = alignUp(at, 4);
    s.flags = at;
    if (!flat) at = checkedAdd(at, checkedMul(s.pointTotal, 4));
    s.types = at;
    if (l.types >= 0) at = checkedAdd(at, count);
    at = alignUp(at, 2);
    s.text = at;
    if (l.text >= 0) at = checkedAdd(at, checkedMul(checkedAdd(count, 1), sizeof(char16_t)));
    at = alignUp(at, 4);
    s.bitmap = at;
    if (l.bitmap >= 0) at = checkedAdd(at, sizeof(BitmapHandle));
    s.end = alignUp(at, Arena::kAlignment);
    return s;
}

// --- Field access by copy (packed descriptions and records are not aligned) -----------------

template <class T> inline T getAt(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

template <class T> inline void putAt(void* base, size_t offset, const T& value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

// What a record's head says: its shared parts, width, flatness and count.
struct Head {
    uint32_t rest;
    uint32_t pen;
    uint8_t width;
    bool flat;
    uint32_t brush;
    size_t count;
};

inline Head headOf(const unsigned char* record, const KindLayout& l) {
    Head h{};
    h.rest = getAt<uint32_t>(record, 0);
    const auto word = getAt<uint32_t>(record, 4);
    h.pen = word >> kIndexShift;
    h.width = static_cast<uint8_t>(word & 3);
    h.flat = (word & kFlatBit) != 0;
    size_t at = 8;
    if (l.brush >= 0) {
        h.brush = getAt<uint32_t>(record, at);
        at += 4;
    }
    if (l.array >= 0 || l.text >= 0) h.count = getAt<uint32_t>(record, at);
    return h;
}

} // namespace vec::record
