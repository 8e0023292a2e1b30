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

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "vector_geometry.h"
#include "vector_store.h"

namespace vec {

namespace {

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

constexpr void withPen(KindLayout& l, size_t pen) {
    l.pen = static_cast<int16_t>(pen);
    l.words[l.wordCount++] = static_cast<uint16_t>(pen + offsetof(VecPen, color));
}

constexpr void withBrush(KindLayout& l, size_t brush) {
    l.brush = static_cast<int16_t>(brush);
    l.words[l.wordCount++] = static_cast<uint16_t>(brush + offsetof(VecBrush, color));
}

constexpr void withPoint(KindLayout& l, size_t offset) {
    l.points[l.pointCount++] = static_cast<uint16_t>(offset);
}

constexpr void withScalar(KindLayout& l, size_t offset) {
    l.scalars[l.scalarCount++] = static_cast<uint16_t>(offset);
}

template <class T> constexpr void withArray(KindLayout& l) {
    l.array = static_cast<int16_t>(offsetof(T, points));
    l.arrayCount = static_cast<int16_t>(offsetof(T, pointCount));
    withPen(l, offsetof(T, pen));
}

constexpr KindLayout makeLayout(uint32_t kind) {
    KindLayout l;
    l.known = true;
    switch (kind) {
    case VEC_POINT:
        withPoint(l, offsetof(VecPointObject, position));
        withPen(l, offsetof(VecPointObject, pen));
        break;
    case VEC_LINE:
        withPoint(l, offsetof(VecLine, pointA));
        withPoint(l, offsetof(VecLine, pointB));
        withPen(l, offsetof(VecLine, pen));
        break;
    case VEC_RECTANGLE:
        withPoint(l, offsetof(VecRectangle, pointA));
        withPoint(l, offsetof(VecRectangle, pointB));
        withPen(l, offsetof(VecRectangle, pen));
        withBrush(l, offsetof(VecRectangle, brush));
        break;
    case VEC_POLYLINE:
        withArray<VecPolyline>(l);
        break;
    case VEC_CURVE:
        withArray<VecCurve>(l);
        break;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        withArray<VecCurveEx>(l);
        break;
    case VEC_POLYGON:
        withArray<VecPolygon>(l);
        withBrush(l, offsetof(VecPolygon, brush));
        break;
    case VEC_POLYDRAW:
        withArray<VecPolyDraw>(l);
        l.types = static_cast<int16_t>(offsetof(VecPolyDraw, pointTypes));
        withBrush(l, offsetof(VecPolyDraw, brush));
        break;
    case VEC_ELLIPSE:
        withPoint(l, offsetof(VecEllipse, center));
        withPen(l, offsetof(VecEllipse, pen));
        withBrush(l, offsetof(VecEllipse, brush));
        withScalar(l, offsetof(VecEllipse, radiusX));
        withScalar(l, offsetof(VecEllipse, radiusY));
        break;
    case VEC_CIRCLE:
        withPoint(l, offsetof(VecCircle, center));
        withPen(l, offsetof(VecCircle, pen));
        withBrush(l, offsetof(VecCircle, brush));
        withScalar(l, offsetof(VecCircle, radius));
        break;
    case VEC_ARC:
        withPoint(l, offsetof(VecArc, center));
        withPen(l, offsetof(VecArc, pen));
        withScalar(l, offsetof(VecArc, radius));
        withScalar(l, offsetof(VecArc, startAngle));
        withScalar(l, offsetof(VecArc, sweepAngle));
        break;
    case VEC_PIE:
    case VEC_CHORD:
        withPoint(l, offsetof(VecFilledArc, center));
        withPen(l, offsetof(VecFilledArc, pen));
        withBrush(l, offsetof(VecFilledArc, brush));
        withScalar(l, offsetof(VecFilledArc, radius));
        withScalar(l, offsetof(VecFilledArc, startAngle));
        withScalar(l, offsetof(VecFilledArc, sweepAngle));
        break;
    case VEC_TEXT:
        withPoint(l, offsetof(VecText, anchor));
        withPen(l, offsetof(VecText, pen));
        withScalar(l, offsetof(VecText, height));
        withScalar(l, offsetof(VecText, textExtra));
        l.text = static_cast<int16_t>(offsetof(VecText, text));
        l.words[l.wordCount++] = offsetof(VecText, alignment);
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfHeight);
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfWidth);
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfEscapement);
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfOrientation);
        break;
    case VEC_RASTER:
        withPoint(l, offsetof(VecRaster, pointA));
        withPoint(l, offsetof(VecRaster, pointB));
        l.bitmap = static_cast<int16_t>(offsetof(VecRaster, bitmap));
        break;
    default:
        l.known = false;
        break;
    }
    return l;
}

constexpr uint32_t kKindLimit = VEC_SPLINE + 1;

struct LayoutTable {
    KindLayout kinds[kKindLimit];
    constexpr LayoutTable() {
        for (uint32_t k = 0; k < kKindLimit; ++k)
            kinds[k] = makeLayout(k);
    }
};

constexpr LayoutTable kLayouts;

// The rest of a description is stored without its pen and brush blocks, the pen first.
constexpr bool penBeforeBrush() {
    for (const KindLayout& l : kLayouts.kinds)
        if (l.pen >= 0 && l.brush >= 0 && l.brush < l.pen + static_cast<int>(sizeof(VecPen)))
            return false;
    return true;
}
static_assert(penBeforeBrush());

const KindLayout& layoutOf(uint32_t kind) {
    static constexpr KindLayout kUnknown{};
    return kind < kKindLimit ? kLayouts.kinds[kind] : kUnknown;
}

// --- Sizes ---------------------------------------------------------------------------------

size_t checkedAdd(size_t a, size_t b) {
    if (a > SIZE_MAX - b) throw std::bad_alloc();
    return a + b;
}

size_t checkedMul(size_t a, size_t b) {
    if (b != 0 && a > SIZE_MAX / b) throw std::bad_alloc();
    return a * b;
}

size_t alignUp(size_t n, size_t to) {
    return checkedAdd(n, to - 1) & ~(to - 1);
}

// Offsets of a record's sections, from its layout, width, flatness and count.
struct Sections {
    size_t brush, count, words, values, flags, types, text, bitmap, end;
    size_t pointTotal; // the kind's own points and the array's
};

Sections sectionsOf(const KindLayout& l, uint8_t width, bool flat, size_t count) {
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

template <class T> T getAt(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

template <class T> void putAt(void* base, size_t offset, const T& value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

inline uint8_t widthOf(double v) {
    if (v >= -32768.0 && v <= 32767.0) {
        const auto i = static_cast<int16_t>(v);
        if (static_cast<double>(i) == v && (i != 0 || !std::signbit(v))) return kInt16;
    }
    if (std::fabs(v) <= static_cast<double>(FLT_MAX)) {
        const auto f = static_cast<float>(v);
        if (static_cast<double>(f) == v) return kFloat;
    }
    return kDouble;
}

inline bool isFlat(const VecPoint& p) {
    uint64_t zBits;
    std::memcpy(&zBits, &p.z, sizeof zBits);
    return zBits == 0 && p.flags == 0;
}

inline unsigned char* putValue(unsigned char* at, uint8_t width, double v) {
    switch (width) {
    case kInt16: {
        const auto i = static_cast<int16_t>(v);
        std::memcpy(at, &i, sizeof i);
        return at + 2;
    }
    case kFloat: {
        const auto f = static_cast<float>(v);
        std::memcpy(at, &f, sizeof f);
        return at + 4;
    }
    default:
        std::memcpy(at, &v, sizeof v);
        return at + 8;
    }
}

inline const unsigned char* getValue(const unsigned char* at, uint8_t width, double& v) {
    switch (width) {
    case kInt16: {
        int16_t i;
        std::memcpy(&i, at, sizeof i);
        v = i;
        return at + 2;
    }
    case kFloat: {
        float f;
        std::memcpy(&f, at, sizeof f);
        v = f;
        return at + 4;
    }
    default:
        std::memcpy(&v, at, sizeof v);
        return at + 8;
    }
}

size_t textLength(const char16_t* text) {
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != 0)
            ++length;
    return length;
}

// --- Storing ---------------------------------------------------------------------------------

// One interned part of a description being stored: its key bytes and where it is (or will be).
struct Part {
    const void* bytes = nullptr;
    uint32_t length = 0;
    uint64_t hash = 0;
    uint32_t index = 0;
    uint32_t hint = 0;
    bool missing = false;
};

void findPart(Interner& interner, Part& part, uint32_t hint) {
    part.hint = hint;
    part.index = interner.findHinted(part.bytes, part.length, hint, part.hash);
    part.missing = part.index == Interner::kMissing;
    if (part.missing) interner.reserveOne(part.length);
}

void commitPart(Interner& interner, Part& part) noexcept {
    if (!part.missing) return;
    part.index = interner.add(part.bytes, part.length, part.hash);
    interner.setHint(part.hint, part.index);
}

// The geometry of a description as it will be stored.
struct Geometry {
    const VecPoint* arrayPoints = nullptr;
    const uint8_t* arrayTypes = nullptr;
    const char16_t* text = nullptr;
    size_t count = 0; // points of the array, or the text's length
    uint8_t width = kInt16;
    bool flat = true;
};

// Finds the narrowest width that holds every value exactly, and whether every point is flat.
// `widest` and `flatAtMost` keep a record that is stored again from getting narrower, so that
// its size never shrinks and a record changed many times moves at most a few times.
Geometry measure(const KindLayout& l, const unsigned char* source, uint8_t widest, bool flatAtMost,
                 bool withText) {
    Geometry g;
    // One pass: the width of the x and y values, that of the z values, and flatness.
    uint8_t width = widest;
    uint8_t zWidth = kInt16;
    bool flat = true;
    auto visit = [&](const VecPoint& point) {
        width = std::max(width, std::max(widthOf(point.x), widthOf(point.y)));
        zWidth = std::max(zWidth, widthOf(point.z));
        flat = flat && isFlat(point);
    };
    for (uint8_t i = 0; i < l.pointCount; ++i)
        visit(getAt<VecPoint>(source, l.points[i]));
    for (uint8_t i = 0; i < l.scalarCount; ++i)
        width = std::max(width, widthOf(getAt<double>(source, l.scalars[i])));
    if (l.array >= 0) {
        g.arrayPoints = getAt<VecPoint*>(source, static_cast<size_t>(l.array));
        const auto count = getAt<int32_t>(source, static_cast<size_t>(l.arrayCount));
        g.count = count > 0 && g.arrayPoints != nullptr ? static_cast<size_t>(count) : 0;
        if (l.types >= 0) g.arrayTypes = getAt<uint8_t*>(source, static_cast<size_t>(l.types));
        for (size_t i = 0; i < g.count; ++i)
            visit(g.arrayPoints[i]);
    }
    g.flat = flat && flatAtMost;
    g.width = g.flat ? width : std::max(width, zWidth);
    if (l.text >= 0 && withText) {
        g.text = getAt<const char16_t*>(source, static_cast<size_t>(l.text));
        g.count = textLength(g.text);
    }
    return g;
}

// The shared parts of a description: its rest, pen and brush with what is kept per object
// cleared, looked up in the interners (with room made for the ones not there yet).
struct SharedParts {
    AnyDescription rest;
    VecPen pen;
    VecBrush brush;
    Part restPart, penPart, brushPart;
};

void findShared(VecDrawing* d, const KindLayout& l, uint32_t kind, const VecObjectHeader* source,
                SharedParts& p) {
    const uint32_t size = descriptionSize(kind);
    std::memcpy(&p.rest, source, size);
    unsigned char* rest = reinterpret_cast<unsigned char*>(&p.rest);
    for (uint8_t i = 0; i < l.pointCount; ++i)
        std::memset(rest + l.points[i], 0, sizeof(VecPoint));
    for (uint8_t i = 0; i < l.scalarCount; ++i)
        std::memset(rest + l.scalars[i], 0, sizeof(double));
    for (uint8_t i = 0; i < l.wordCount; ++i)
        std::memset(rest + l.words[i], 0, sizeof(uint32_t));
    if (l.array >= 0) {
        putAt<VecPoint*>(rest, static_cast<size_t>(l.array), nullptr);
        putAt<int32_t>(rest, static_cast<size_t>(l.arrayCount), 0);
    }
    if (l.types >= 0) putAt<uint8_t*>(rest, static_cast<size_t>(l.types), nullptr);
    if (l.text >= 0) putAt<char16_t*>(rest, static_cast<size_t>(l.text), nullptr);
    if (l.bitmap >= 0) std::memset(rest + l.bitmap, 0, sizeof(BitmapHandle));
    if (l.pen >= 0) {
        std::memcpy(&p.pen, rest + l.pen, sizeof p.pen);
        std::memset(rest + l.pen, 0, sizeof p.pen);
        p.penPart.bytes = &p.pen;
        p.penPart.length = sizeof p.pen;
        findPart(d->pens, p.penPart, 0);
        // A new pen gets the next index; it must fit beside the width and flat bits.
        if (p.penPart.missing && d->pens.size() > kMaxPenIndex) throw std::bad_alloc();
    }
    if (l.brush >= 0) {
        std::memcpy(&p.brush, rest + l.brush, sizeof p.brush);
        std::memset(rest + l.brush, 0, sizeof p.brush);
        p.brushPart.bytes = &p.brush;
        p.brushPart.length = sizeof p.brush;
        findPart(d->brushes, p.brushPart, 0);
    }
    // The rest without the pen and brush blocks, which are interned on their own: the last
    // block first, so that the first one's offset still holds.
    size_t length = size;
    if (l.brush >= 0) {
        const size_t after = static_cast<size_t>(l.brush) + sizeof(VecBrush);
        std::memmove(rest + l.brush, rest + after, length - after);
        length -= sizeof(VecBrush);
    }
    if (l.pen >= 0) {
        const size_t after = static_cast<size_t>(l.pen) + sizeof(VecPen);
        std::memmove(rest + l.pen, rest + after, length - after);
        length -= sizeof(VecPen);
    }
    p.restPart.bytes = &p.rest;
    p.restPart.length = static_cast<uint32_t>(length);
    findPart(d->rests, p.restPart, kind);
}

// Puts an interned rest back in place around the pen and brush blocks of `target`.
void scatterRest(unsigned char* target, const unsigned char* rest, const KindLayout& l,
                 size_t size) noexcept {
    size_t at = 0;   // in the description
    size_t from = 0; // in the rest
    auto copyUpTo = [&](size_t end) {
        std::memcpy(target + at, rest + from, end - at);
        from += end - at;
        at = end;
    };
    if (l.pen >= 0) {
        copyUpTo(static_cast<size_t>(l.pen));
        at += sizeof(VecPen);
    }
    if (l.brush >= 0) {
        copyUpTo(static_cast<size_t>(l.brush));
        at += sizeof(VecBrush);
    }
    copyUpTo(size);
}

void putHead(unsigned char* record, const KindLayout& l, const Sections& s, uint32_t rest,
             uint32_t pen, uint32_t brush, const Geometry& g) noexcept {
    putAt<uint32_t>(record, 0, rest);
    putAt<uint32_t>(record, 4, (pen << kIndexShift) | g.width | (g.flat ? kFlatBit : 0));
    if (l.brush >= 0) putAt<uint32_t>(record, s.brush, brush);
    if (l.array >= 0 || l.text >= 0)
        putAt<uint32_t>(record, s.count, static_cast<uint32_t>(g.count));
}

// Writes the per-object words, the geometry values and the point flags.
void putGeometry(unsigned char* record, const KindLayout& l, const Sections& s,
                 const unsigned char* source, const Geometry& g) noexcept {
    for (uint8_t i = 0; i < l.wordCount; ++i)
        putAt<uint32_t>(record, s.words + 4u * i, getAt<uint32_t>(source, l.words[i]));
    unsigned char* at = record + s.values;
    unsigned char* flags = record + s.flags;
    const uint8_t width = g.width;
    const bool flat = g.flat;
    auto putPoint = [&](const VecPoint& point) {
        at = putValue(at, width, point.x);
        at = putValue(at, width, point.y);
        if (!flat) {
            at = putValue(at, width, point.z);
            std::memcpy(flags, &point.flags, sizeof point.flags);
            flags += 4;
        }
    };
    for (uint8_t i = 0; i < l.pointCount; ++i)
        putPoint(getAt<VecPoint>(source, l.points[i]));
    for (uint8_t i = 0; i < l.scalarCount; ++i)
        at = putValue(at, width, getAt<double>(source, l.scalars[i]));
    if (l.array >= 0)
        for (size_t i = 0; i < g.count; ++i)
            putPoint(g.arrayPoints[i]);
}

// Stores a whole description at `record` (new, or the object's own record when it has room).
// Nothing can fail here.
void putRecord(VecDrawing* d, unsigned char* record, const KindLayout& l, const Sections& s,
               const VecObjectHeader* description, SharedParts& p, const Geometry& g) noexcept {
    commitPart(d->rests, p.restPart);
    commitPart(d->pens, p.penPart);
    commitPart(d->brushes, p.brushPart);
    const auto* source = reinterpret_cast<const unsigned char*>(description);
    // The text first: its source may be this very record.
    if (l.text >= 0) {
        if (g.count > 0) std::memmove(record + s.text, g.text, g.count * sizeof(char16_t));
        putAt<char16_t>(record, s.text + g.count * sizeof(char16_t), 0);
    }
    putHead(record, l, s, p.restPart.index, l.pen >= 0 ? p.penPart.index : 0, p.brushPart.index, g);
    putGeometry(record, l, s, source, g);
    if (l.types >= 0 && g.count > 0) std::memcpy(record + s.types, g.arrayTypes, g.count);
    if (l.bitmap >= 0) std::memcpy(record + s.bitmap, source + l.bitmap, sizeof(BitmapHandle));
}

// --- Expanding -------------------------------------------------------------------------------

struct Head {
    uint32_t rest;
    uint32_t pen;
    uint8_t width;
    bool flat;
    uint32_t brush;
    size_t count;
};

Head headOf(const unsigned char* record, const KindLayout& l) {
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

// Fills `out` from the record; the array's points go to `points` (room for the count), its
// types to `types`, and the text pointer points into the record.
// Without `full`, only what the geometry needs is filled: the per-object words, the points,
// scalars and arrays, the text, the bitmap, and the rest of the curves that may be closed.
void expandInto(const VecDrawing* d, const unsigned char* record, uint32_t kind,
                AnyDescription& out, VecPoint* points, uint8_t* types, bool full) noexcept {
    const KindLayout& l = layoutOf(kind);
    const Head h = headOf(record, l);
    const Sections s = sectionsOf(l, h.width, h.flat, h.count);
    auto* target = reinterpret_cast<unsigned char*>(&out);
    if (full || kind == VEC_QUADCURVE || kind == VEC_SPLINE)
        scatterRest(target, d->rests.at(h.rest), l, descriptionSize(kind));
    if (full && l.pen >= 0) std::memcpy(target + l.pen, d->pens.at(h.pen), sizeof(VecPen));
    if (full && l.brush >= 0)
        std::memcpy(target + l.brush, d->brushes.at(h.brush), sizeof(VecBrush));
    for (uint8_t i = 0; i < l.wordCount; ++i)
        putAt<uint32_t>(target, l.words[i], getAt<uint32_t>(record, s.words + 4u * i));

    const unsigned char* at = record + s.values;
    const unsigned char* flags = record + s.flags;
    auto getPoint = [&](VecPoint& point) {
        double x, y, z = 0;
        at = getValue(at, h.width, x);
        at = getValue(at, h.width, y);
        uint32_t f = 0;
        if (!h.flat) {
            at = getValue(at, h.width, z);
            std::memcpy(&f, flags, sizeof f);
            flags += 4;
        }
        point.x = x;
        point.y = y;
        point.z = z;
        point.flags = f;
    };
    for (uint8_t i = 0; i < l.pointCount; ++i) {
        VecPoint point;
        getPoint(point);
        putAt(target, l.points[i], point);
    }
    for (uint8_t i = 0; i < l.scalarCount; ++i) {
        double v;
        at = getValue(at, h.width, v);
        putAt(target, l.scalars[i], v);
    }
    if (l.array >= 0) {
        for (size_t i = 0; i < h.count; ++i)
            getPoint(points[i]);
        putAt<VecPoint*>(target, static_cast<size_t>(l.array), h.count > 0 ? points : nullptr);
        putAt<int32_t>(target, static_cast<size_t>(l.arrayCount), static_cast<int32_t>(h.count));
        if (l.types >= 0) {
            if (h.count > 0) std::memcpy(types, record + s.types, h.count);
            putAt<uint8_t*>(target, static_cast<size_t>(l.types), h.count > 0 ? types : nullptr);
        }
    }
    if (l.text >= 0) {
        auto* text = reinterpret_cast<const char16_t*>(record + s.text);
        putAt<char16_t*>(target, static_cast<size_t>(l.text), const_cast<char16_t*>(text));
    }
    if (l.bitmap >= 0) std::memcpy(target + l.bitmap, record + s.bitmap, sizeof(BitmapHandle));
}

// The calling thread's room for expanded points and point types.
struct Scratch {
    std::unique_ptr<VecPoint[]> points;
    std::unique_ptr<uint8_t[]> types;
    size_t capacity = 0;

    void reserve(size_t count) {
        if (count <= capacity) return;
        size_t wanted = capacity < 64 ? 64 : capacity;
        while (wanted < count)
            wanted = wanted > SIZE_MAX / 2 ? count : wanted * 2;
        if (wanted > SIZE_MAX / sizeof(VecPoint)) throw std::bad_alloc();
        auto newPoints = std::make_unique<VecPoint[]>(wanted);
        auto newTypes = std::make_unique<uint8_t[]>(wanted);
        points = std::move(newPoints);
        types = std::move(newTypes);
        capacity = wanted;
    }
};

thread_local Scratch tScratch;

} // namespace

unsigned char* storeRecord(VecDrawing* d, uint32_t kind, const VecObjectHeader* description) {
    const KindLayout& l = layoutOf(kind);
    if (!l.known) throw std::bad_alloc();
    const auto* source = reinterpret_cast<const unsigned char*>(description);
    const Geometry g = measure(l, source, kInt16, true, true);
    const Sections s = sectionsOf(l, g.width, g.flat, g.count);
    SharedParts p;
    findShared(d, l, kind, description, p);
    unsigned char* record = d->arena.allocate(s.end);
    // Nothing can fail from here on.
    putRecord(d, record, l, s, description, p, g);
    return record;
}

void replaceRecord(VecDrawing* d, ObjectSlot& slot, const VecObjectHeader* replacement,
                   uint32_t newKind) {
    const KindLayout& l = layoutOf(newKind);
    if (!l.known) throw std::bad_alloc();
    const size_t oldEnd = recordBytes(slot);
    const auto* source = reinterpret_cast<const unsigned char*>(replacement);
    const Geometry g = measure(l, source, kInt16, true, true);
    const Sections s = sectionsOf(l, g.width, g.flat, g.count);
    SharedParts p;
    findShared(d, l, newKind, replacement, p);
    unsigned char* record = slot.record;
    if (s.end > oldEnd && !d->arena.resizeLast(record, s.end)) record = d->arena.allocate(s.end);
    // Nothing can fail from here on.
    putRecord(d, record, l, s, replacement, p, g);
    slot.record = record;
    slot.kind = newKind;
}

void replaceGeometry(VecDrawing* d, ObjectSlot& slot, const VecObjectHeader* changed) {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    const Sections old = sectionsOf(l, h.width, h.flat, h.count);
    const auto* source = reinterpret_cast<const unsigned char*>(changed);
    Geometry g = measure(l, source, h.width, h.flat, false);
    if (l.array >= 0 && g.count != h.count) {
        // Not a change of geometry alone: store the whole description.
        replaceRecord(d, slot, changed, slot.kind);
        return;
    }
    g.count = h.count;
    const Sections s = sectionsOf(l, g.width, g.flat, g.count);
    unsigned char* record = slot.record;
    if (s.end > old.end) {
        if (d->arena.resizeLast(record, s.end)) {
            // Grown in place: the sections after the geometry move up, the last one first.
            if (l.bitmap >= 0)
                std::memmove(record + s.bitmap, record + old.bitmap, sizeof(BitmapHandle));
            if (l.text >= 0)
                std::memmove(record + s.text, record + old.text, (h.count + 1) * sizeof(char16_t));
            if (l.types >= 0) std::memmove(record + s.types, record + old.types, h.count);
        } else {
            record = d->arena.allocate(s.end);
            // Nothing can fail from here on.
            const unsigned char* from = slot.record;
            if (l.bitmap >= 0)
                std::memcpy(record + s.bitmap, from + old.bitmap, sizeof(BitmapHandle));
            if (l.text >= 0)
                std::memcpy(record + s.text, from + old.text, (h.count + 1) * sizeof(char16_t));
            if (l.types >= 0) std::memcpy(record + s.types, from + old.types, h.count);
        }
    }
    putHead(record, l, s, h.rest, h.pen, h.brush, g);
    putGeometry(record, l, s, source, g);
    slot.record = record;
}

void expandRecord(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out) {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    if (l.array >= 0) tScratch.reserve(h.count);
    expandInto(d, slot.record, slot.kind, out, tScratch.points.get(), tScratch.types.get(), true);
}

void expandGeometry(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out) {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    if (l.array >= 0) tScratch.reserve(h.count);
    expandInto(d, slot.record, slot.kind, out, tScratch.points.get(), tScratch.types.get(), false);
}

bool recordBounds(const VecDrawing* d, const ObjectSlot& slot, Extents& extents) noexcept {
    try {
        AnyDescription any;
        expandGeometry(d, slot, any);
        return descriptionBounds(slot.kind, &any.header, extents);
    } catch (...) {
        return false;
    }
}

int32_t copyRecordOut(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out) {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    const size_t arrayCount = l.array >= 0 ? h.count : 0;
    VecPoint* points = allocateArray<VecPoint>(arrayCount);
    uint8_t* types = nullptr;
    char16_t* text = nullptr;
    try {
        if (l.types >= 0) types = allocateArray<uint8_t>(arrayCount);
        if (l.text >= 0) text = allocateArray<char16_t>(checkedAdd(h.count, 1));
    } catch (...) {
        releaseBlock(points);
        releaseBlock(types);
        throw;
    }
    expandInto(d, slot.record, slot.kind, out, points, types, true);
    if (l.text >= 0) {
        const Sections s = sectionsOf(l, h.width, h.flat, h.count);
        std::memcpy(text, slot.record + s.text, (h.count + 1) * sizeof(char16_t));
        out.text.text = text;
    }
    // The bitmap is the record's: the copy gets its own.
    if (l.bitmap >= 0) return copyParts(&out.header, VEC_RASTER);
    return kOk;
}

void releaseRecord(const ObjectSlot& slot) noexcept {
    if (slot.kind != VEC_RASTER) return;
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    const Sections s = sectionsOf(l, h.width, h.flat, h.count);
    auto bitmap = getAt<BitmapHandle>(slot.record, s.bitmap);
    krnFreeBitmap(&bitmap);
}

size_t recordBytes(const ObjectSlot& slot) noexcept {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    return sectionsOf(l, h.width, h.flat, h.count).end;
}

} // namespace vec
