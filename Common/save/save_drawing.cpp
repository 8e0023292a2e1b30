// The save driver: creates the file, writes the header records, walks the drawing's layers
// and objects through the vector kernel's enumeration and hands each object to the writer of
// its kind, then writes the end record. Also the coordinate conversion and the point buffer
// that every writer shares.
#include "save/save_drawing.h"

#include <math.h>

#include "memory.h"
#include "os_layer.h"
#include "save/save_context.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/save";

// Read-write, create and truncate; write permission.
constexpr int32_t kOpenFlags = KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC;
constexpr int32_t kOpenPermission = KRN_S_IWRITE;

void putU16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value & 0xFFu);
    out[1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
}

void putU32(uint8_t* out, uint32_t value) {
    putU16(out, value & 0xFFFFu);
    putU16(out + 2, value >> 16);
}

// Header, stamp, version and drawing word records, in that order.
int32_t writeHeader(SaveContext& context, const VectorHandle* vector) {
    uint8_t* scratch = context.scratch;
    scratch[0] = kHeaderGeneration;
    int32_t status = writeRecord(context.writer, scratch, 1, kRecordHeader);
    if (status != kStatusOk) return status;

    for (int i = 0; i < 4; ++i)
        scratch[i] = kStampData[i];
    status = writeRecord(context.writer, scratch, 4, kRecordStamp);
    if (status != kStatusOk) return status;

    putU16(scratch, kSaveVersion);
    status = writeRecord(context.writer, scratch, 2, kRecordVersion);
    if (status != kStatusOk) return status;

    putU32(scratch, vector->drawingWord);
    return writeRecord(context.writer, scratch, 4, kRecordDrawingWord);
}

// Counting pass: every object the kernel enumerates counts, whatever its kind.
int32_t countObject(VectorHandle*, ObjectHandle*, void* counter) {
    uint32_t& count = *static_cast<uint32_t*>(counter);
    if (count < UINT32_MAX) ++count;
    return kStatusOk;
}

// The loader keeps at most this many bytes of a layer name record.
constexpr int32_t kMaxNameBytes = 63;
constexpr int32_t kNameUnits = 64; // the layer description's name, with its terminating zero

// The layer's name in the ANSI code page, at most kMaxNameBytes bytes, cut at a character
// boundary: the longest leading run of whole characters whose conversion fits. Returns the
// byte count (0 for an empty name); `out` holds kScratchSize bytes.
int32_t layerNameBytes(const LayerDescription& description, uint8_t* out) {
    int32_t units = 0;
    while (units < kNameUnits && description.name[units] != 0)
        ++units;
    char* text = reinterpret_cast<char*>(out);
    for (; units > 0; --units) {
        // A surrogate pair is one character: never cut between its halves.
        const char16_t last = description.name[units - 1];
        if (last >= 0xD800 && last <= 0xDBFF) continue;
        const int32_t bytes =
            WideCharToMultiByte(CP_ACP, 0, description.name, units, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0 || bytes > kMaxNameBytes) continue;
        if (WideCharToMultiByte(CP_ACP, 0, description.name, units, text, kScratchSize, nullptr,
                                nullptr) != bytes)
            continue;
        // A zero byte ends the name for the loader; a name is never longer than what it reads.
        int32_t length = 0;
        while (length < bytes && out[length] != 0)
            ++length;
        return length;
    }
    return 0;
}

// The layer record (number and object count, each as its low 16 bits), the primary and
// secondary attribute records and, for a named layer, the layer name record.
int32_t writeLayerRecords(SaveContext& context, VectorHandle* vector, LayerHandle* layer) {
    uint32_t count = 0;
    // A failed count would put a wrong object count into the layer record, so the failure
    // ends the save instead.
    int32_t status = vecEnumObjects(vector, layer, countObject, &count, 0);
    if (status != kStatusOk) return status;

    uint8_t layerRecord[4];
    putU16(layerRecord, layer->number & 0xFFFFu);
    putU16(layerRecord + 2, count & 0xFFFFu);
    status = writeRecord(context.writer, layerRecord, 4, kRecordLayer);
    if (status != kStatusOk) return status;

    LayerDescription description{};
    description.size = sizeof(LayerDescription);
    status = vecGetLayer(vector, layer, &description);
    if (status != kStatusOk) return status;

    putU16(context.scratch, description.primaryAttribute & 0xFFFFu);
    status = writeRecord(context.writer, context.scratch, 2, kRecordPrimaryAttribute);
    if (status == kStatusOk) {
        putU16(context.scratch, description.secondaryAttribute & 0xFFFFu);
        status = writeRecord(context.writer, context.scratch, 2, kRecordSecondaryAttribute);
    }
    if (status == kStatusOk) {
        const int32_t length = layerNameBytes(description, context.scratch);
        if (length > 0)
            status = writeRecord(context.writer, context.scratch, length, kRecordLayerName);
    }
    const int32_t released = vecFreeLayer(&description);
    return status != kStatusOk ? status : released;
}

int32_t saveObject(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    switch (object->kind) {
    case VEC_POINT:
        return saveVertex(vector, object, context);
    case VEC_LINE:
        return saveLine(vector, object, context);
    case VEC_RECTANGLE:
        return saveRectangle(vector, object, context);
    case VEC_POLYLINE:
        return savePolyline(vector, object, context);
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        return saveCurve(vector, object, context);
    case VEC_POLYGON:
        return savePolygon(vector, object, context);
    case VEC_ELLIPSE:
        return saveEllipse(vector, object, context);
    case VEC_CIRCLE:
        return saveCircle(vector, object, context);
    case VEC_ARC:
        return saveArc(vector, object, context);
    case VEC_PIE:
    case VEC_CHORD:
        return saveFilledArc(vector, object, context);
    case VEC_POLYDRAW:
        return savePolyDraw(vector, object, context);
    case VEC_TEXT:
        return saveText(vector, object, context);
    case VEC_RASTER:
        return saveRaster(vector, object, context);
    default:
        return kStatusOk;
    }
}

// Hands the object to the writer of its vector kind; kinds without a writer are skipped.
// Every object starts at the origin 0; its writer moves the origin where it needs one.
int32_t onSaveObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    SaveContext& context = *static_cast<SaveContext*>(userData);
    const int32_t status = saveObject(vector, object, context);
    context.originX = context.originY = 0;
    context.symbolX = context.symbolY = 0;
    return status;
}

int32_t onSaveLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    SaveContext& context = *static_cast<SaveContext*>(userData);
    const int32_t status = writeLayerRecords(context, vector, layer);
    if (status != kStatusOk) return status;
    return vecEnumObjects(vector, layer, onSaveObject, &context, 0);
}

} // namespace

int32_t toFileValue(double value, int16_t& out) {
    const double truncated = wholeFileUnit(value);
    // The comparison is false for NaN as well; only values a 16-bit field holds unchanged are
    // converted, so nothing wraps and no out-of-range double reaches an integer conversion.
    if (!(truncated >= -32768.0 && truncated <= 32767.0)) return kStatusBadContent;
    out = static_cast<int16_t>(truncated);
    return kStatusOk;
}

int32_t toFilePoint(const VecPoint& point, int16_t& x, int16_t& y) {
    const int32_t status = toFileValue(point.x, x);
    if (status != kStatusOk) return status;
    return toFileValue(-point.y, y);
}

int32_t growFilePoints(SaveContext& context, int32_t count) {
    if (count <= context.filePointCapacity) return kStatusOk;
    if (context.filePoints != nullptr) DRW_FREE(context.filePoints);
    context.filePoints = nullptr;
    context.filePointCapacity = 0;
    void* block = DRW_ALLOC(sizeof(FilePoint), static_cast<uint32_t>(count));
    if (block == nullptr) return kStatusOutOfMemory;
    context.filePoints = static_cast<FilePoint*>(block);
    context.filePointCapacity = count;
    return kStatusOk;
}

int32_t placeObjectValues(SaveContext& context, const FileBounds& bounds, FileShift& shift) {
    shift = FileShift{};
    if (bounds.notFinite) return kStatusBadContent;
    if (bounds.empty) return kStatusOk;
    FileAxisPlacement x{}, y{};
    if (placeFileAxis(bounds.minX, bounds.maxX, x) != kFileFits ||
        placeFileAxis(bounds.minY, bounds.maxY, y) != kFileFits)
        return kStatusBadContent;
    context.originX = x.origin;
    context.originY = y.origin;
    context.symbolX = x.symbol;
    context.symbolY = y.symbol;
    shift.x = static_cast<double>(int32_t{x.origin} + x.symbol);
    shift.y = static_cast<double>(int32_t{y.origin} + y.symbol);
    return kStatusOk;
}

FileBounds wholeBounds(const VecPoint* points, int32_t count) {
    FileBounds bounds;
    for (int32_t i = 0; points != nullptr && i < count; ++i) {
        const VecPoint& p = points[i];
        bounds.add(isfinite(p.x) ? wholeFileUnit(p.x) : p.x,
                   isfinite(p.y) ? -wholeFileUnit(-p.y) : p.y);
    }
    return bounds;
}

bool canPlace(const FileBounds& bounds) {
    FileAxisPlacement x{}, y{};
    return !bounds.notFinite &&
           (bounds.empty || (placeFileAxis(bounds.minX, bounds.maxX, x) == kFileFits &&
                             placeFileAxis(bounds.minY, bounds.maxY, y) == kFileFits));
}

int32_t placePoints(SaveContext& context, VecPoint* points, int32_t count) {
    const FileBounds bounds = wholeBounds(points, count);
    for (int32_t i = 0; !bounds.notFinite && points != nullptr && i < count; ++i) {
        points[i].x = wholeFileUnit(points[i].x);
        points[i].y = -wholeFileUnit(-points[i].y);
    }
    FileShift shift{};
    const int32_t status = placeObjectValues(context, bounds, shift);
    if (status == kStatusOk) shiftPoints(points, count, shift);
    return status;
}

int32_t writeObjectRecord(SaveContext& context) {
    if (context.symbolX != 0 || context.symbolY != 0) {
        // The symbol holds the one record after it; the loader closes it at the next object
        // record, whose slot then belongs to no symbol.
        ObjectRecord symbol{};
        symbol.kind = kFileSymbolStart;
        symbol.originX = context.symbolX;
        symbol.originY = context.symbolY;
        symbol.payload.symbol.memberCount = 1;
        const int32_t status = writeRecord(context.writer, &symbol, sizeof symbol, kRecordObject);
        if (status != kStatusOk) return status;
    }
    context.objectBuffer.originX = context.originX;
    context.objectBuffer.originY = context.originY;
    return writeRecord(context.writer, &context.objectBuffer, sizeof(ObjectRecord), kRecordObject);
}

int32_t saveDrawing(VectorHandle* vector, const char* fileName) {
    SaveContext context{};
    context.writer.fileHandle = -1;

    context.scratch = static_cast<uint8_t*>(DRW_ALLOC(1, kScratchSize));
    if (context.scratch == nullptr) return kStatusOutOfMemory;

    // Every writer runs once without writing, so that a drawing the format cannot carry (or
    // a failure of memory or of the kernel) ends the save before the file is created: an
    // existing file of that name is left as it was.
    context.writer.discard = true;
    const int32_t checked = vecEnumLayers(vector, onSaveLayer, &context);
    context.writer.discard = false;
    // The file's bytes are those of one pass: what the check left in the object buffer goes.
    context.objectBuffer = ObjectRecord{};

    const int32_t fileHandle =
        checked == kStatusOk ? krnOpen(fileName, kOpenFlags, kOpenPermission) : -1;
    if (checked != kStatusOk) {
        context.status = checked;
    } else if (fileHandle < 0) {
        // A file that cannot be created is reported like one that cannot be written.
        context.status = kStatusCutShort;
    } else {
        context.writer.fileHandle = fileHandle;
        context.status = writeHeader(context, vector);
        if (context.status == kStatusOk)
            context.status = vecEnumLayers(vector, onSaveLayer, &context);
        // The end record is written only after every layer and object succeeded.
        if (context.status == kStatusOk)
            context.status = writeRecord(context.writer, nullptr, 0, kRecordEnd);
        // A close that fails may have lost written bytes.
        if (krnClose(fileHandle) != kStatusOk && context.status == kStatusOk)
            context.status = kStatusCutShort;
    }

    if (context.filePoints != nullptr) DRW_FREE(context.filePoints);
    context.filePoints = nullptr;
    context.filePointCapacity = 0;
    DRW_FREE(context.scratch);
    context.scratch = nullptr;
    context.writer.fileHandle = -1;
    return context.status;
}

} // namespace drw
