// Stored records expanded to the host layout: whole, for what the geometry needs, or as a copy
// that owns its parts.

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "vector_geometry.h"
#include "vector_record_layout.h"
#include "vector_store.h"

namespace vec {

using namespace record;

namespace {

// Turns stored records back into descriptions in the host's layout. expandInto does the work: it
// reads the record's head, derives the section offsets from it, then puts back the shared parts,
// the per-object words and the values in the order they were written. expandRecord and
// expandGeometry lend it the calling thread's scratch arrays, so their result must be used before
// that thread expands another array, while copyRecordOut hands it blocks that the copy keeps.
inline const unsigned char* getValue(const unsigned char* at, uint8_t width, double& v) {
    switch (width) {
    // Widening int16 or float to double loses nothing, so the number comes back exactly as it was
    // measured. Copying bytes means the value needs no alignment in the record.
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

// Puts an interned rest back in place around the pen and brush blocks of `target`.
void scatterRest(unsigned char* target, const unsigned char* rest, const KindLayout& l,
                 size_t size) noexcept {
    size_t at = 0;   // in the description
    size_t from = 0; // in the rest
    // Copies what lies between the blocks. With a pen of 32 bytes at 40 and a brush of 16 at 72 in
    // a description of 100, it copies 40 bytes, then none, then 12 from offset 40 of the rest to
    // 88. The brush must follow the pen, or end - at would wrap.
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
    // Must follow the copies above: the interned parts hold zeros where the per-object words
    // belong, so a pen or brush copied later would wipe its colour.
    for (uint8_t i = 0; i < l.wordCount; ++i)
        putAt<uint32_t>(target, l.words[i], getAt<uint32_t>(record, s.words + 4u * i));

    const unsigned char* at = record + s.values;
    const unsigned char* flags = record + s.flags;
    auto getPoint = [&](VecPoint& point) {
        double x, y, z = 0;
        at = getValue(at, h.width, x);
        at = getValue(at, h.width, y);
        // A flat record stores neither z nor flags; the zeros set here are the very bits that
        // isFlat required.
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
        // Points into the record itself, so it is good only while the record stays in place, and
        // must not be written through.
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

    // Grows to at least `count` without keeping the old contents. From empty, a count of 200 goes
    // 64, 128, 256; near the top of size_t it takes `count` itself, as doubling would wrap.
    void reserve(size_t count) {
        if (count <= capacity) return;
        size_t wanted = capacity < 64 ? 64 : capacity;
        while (wanted < count)
            wanted = wanted > SIZE_MAX / 2 ? count : wanted * 2;
        if (wanted > SIZE_MAX / sizeof(VecPoint)) throw std::bad_alloc();
        // Both arrays are made before either is replaced, so if the second allocation throws, the
        // old pair still matches its capacity.
        auto newPoints = std::make_unique<VecPoint[]>(wanted);
        auto newTypes = std::make_unique<uint8_t[]>(wanted);
        points = std::move(newPoints);
        types = std::move(newTypes);
        capacity = wanted;
    }
};

thread_local Scratch tScratch;

} // namespace

void expandRecord(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out) {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    // Room is made here because expandInto is noexcept and expects arrays that already hold the
    // count.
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
        // Failing to get scratch room ends here too, so false does not prove that the object has
        // no bounds.
        return false;
    }
}

int32_t copyRecordOut(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out) {
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    // For text the head's count is the string's length, so it must not size a point array.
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
        // expandInto left the text pointer aimed at the record; the copy gets its own characters,
        // terminator included.
        std::memcpy(text, slot.record + s.text, (h.count + 1) * sizeof(char16_t));
        out.text.text = text;
    }
    // The bitmap is the record's: the copy gets its own.
    if (l.bitmap >= 0) return copyParts(&out.header, VEC_RASTER);
    return kOk;
}

// Frees the bitmap of a raster record. The handle is freed through a local copy and its bytes stay
// in the record, so this may run only once for each stored bitmap.
void releaseRecord(const ObjectSlot& slot) noexcept {
    if (slot.kind != VEC_RASTER) return;
    const KindLayout& l = layoutOf(slot.kind);
    const Head h = headOf(slot.record, l);
    const Sections s = sectionsOf(l, h.width, h.flat, h.count);
    auto bitmap = getAt<BitmapHandle>(slot.record, s.bitmap);
    krnFreeBitmap(&bitmap);
}

} // namespace vec
