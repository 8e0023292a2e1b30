// Stored records: a description stored compactly in its drawing's arena, its shared parts
// interned, and its geometry at the narrowest width that holds it exactly (the record's layout
// is in vector_record_layout.h).

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "vector_record_layout.h"
#include "vector_store.h"

namespace vec {

using namespace record;

namespace {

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

size_t recordBytes(const ObjectSlot& slot) noexcept {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    return sectionsOf(l, h.width, h.flat, h.count).end;
}

} // namespace vec
