// The load context and the record loop: validates a drawing file, prepares the vector it is
// read into, reads the file record by record and hands each record to its handler.
#include "import/load_state.h"

#include "drw_format.h"
#include "memory.h"
#include "status.h"
#include "import/layer_records.h"
#include "import/object_import.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/io";

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint8_t kHeaderByte0 = 0x01;
constexpr uint8_t kHeaderByte1 = 0xFF;

// Puts the reader back to "no file, no buffers" without releasing anything.
void clearReader(RecordReader& reader) {
    reader.fileHandle = -1;
    reader.recordType = 0;
    reader.data = nullptr;
    reader.smallBuffer = nullptr;
    reader.largeBuffer = nullptr;
    reader.recordLength = 0;
}

inline int16_t dataInt16(const uint8_t* data) {
    return static_cast<int16_t>(static_cast<uint16_t>(data[0] | (data[1] << 8)));
}

inline uint32_t dataUint32(const uint8_t* data) {
    return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
           (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

// An info request only takes files that start with the header record as written, 01 FF
// (length 1, type 255). The file is left at its first byte.
int32_t checkLeadingBytes(int32_t file) {
    krnSeek(file, 0, KRN_SEEK_SET);
    uint8_t lead[2] = {0, 0};
    if (krnRead(file, lead, 2) != 2) return kStatusCutShort;
    if (lead[0] != kHeaderByte0 || lead[1] != kHeaderByte1) return kStatusBadContent;
    krnSeek(file, 0, KRN_SEEK_SET);
    return kStatusOk;
}

// An info or raster request builds its drawing in a vector of its own; a vector request
// fills the caller's, whose earlier content is discarded before the first record is read.
int32_t prepareVector(LoadContext& context) {
    if (context.ownsVector == 1) {
        auto* vector = static_cast<VectorHandle*>(DRW_ALLOC(1, sizeof(VectorHandle)));
        if (vector == nullptr) return kStatusOutOfMemory;
        krnFill(vector, 0, sizeof(VectorHandle));
        const int32_t status = vecInit(vector);
        if (status != kStatusOk) {
            DRW_FREE(vector);
            return status;
        }
        context.vector = vector;
    }
    return vecEmpty(context.vector);
}

// The header record: any type (an info request has already required 255), length 1, and the
// format generation 1 or 2 as its data.
int32_t readHeaderRecord(RecordReader& reader) {
    const int32_t status = readRecord(reader);
    if (status != kStatusOk) return status;
    if (reader.recordLength != 1) return kStatusBadContent;
    if (reader.data[0] != 1 && reader.data[0] != 2) return kStatusBadContent;
    return kStatusOk;
}

// The stamp record: type 3, content not examined. The type is tested before the read status,
// so a file that ends before the type byte is invalid (-9) rather than cut short, while one
// that ends inside the stamp's data is cut short (-7).
int32_t readStampRecord(RecordReader& reader) {
    const int32_t status = readRecord(reader);
    if (reader.recordType != kRecordStamp) return kStatusBadContent;
    return status;
}

// Record 1: the drawing word, carried unchanged in the vector's field at offset 40.
int32_t drawingWordRecord(LoadContext& context) {
    if (context.reader.recordLength != 4) return kStatusBadContent;
    context.vector->drawingWord = dataUint32(context.reader.data);
    return kStatusOk;
}

// Record 5: a new layer. Only the layer number (bytes 0 and 1) is handed on; the object
// count in bytes 2 and 3 is the saver's and is not needed here.
int32_t layerRecord(LoadContext& context) {
    if (context.reader.recordLength != 4) return kStatusBadContent;
    return addLayerRecord(context, dataInt16(context.reader.data));
}

// Record 10: two bytes without meaning here.
int32_t recordTen(const LoadContext& context) {
    return context.reader.recordLength == 2 ? kStatusOk : kStatusBadContent;
}

// Record 33: the file version, which decides the layout of the object records after it.
// The value is kept even when it is rejected.
int32_t versionRecord(LoadContext& context) {
    if (context.reader.recordLength != 2) return kStatusBadContent;
    context.fileVersion = dataInt16(context.reader.data);
    if (context.fileVersion < kMinVersion || context.fileVersion > kMaxVersion)
        return kStatusBadContent;
    return kStatusOk;
}

// Hands the current body record to its handler. `ended` is set at the end record.
int32_t dispatchRecord(LoadContext& context, bool& ended) {
    switch (context.reader.recordType) {
    case kRecordDrawingWord:
        return drawingWordRecord(context);
    case kRecordLayer:
        return layerRecord(context);
    case kRecordObject:
        return objectRecord(context);
    case kRecordLayerValue:
    case kRecordPrimaryAttribute:
    case kRecordSecondaryAttribute:
        return layerAttributeRecord(context);
    case kRecordTen:
        return recordTen(context);
    case kRecordLayerName:
        return layerNameRecord(context);
    case kRecordVersion:
        return versionRecord(context);
    case kRecordEnd:
        if (context.reader.recordLength != 0) return kStatusBadContent;
        ended = true;
        return kStatusOk;
    default:
        // Every other type is skipped whole: its data has been decoded and is dropped.
        return kStatusOk;
    }
}

} // namespace

void resetLoadContext(LoadContext& context) {
    context.closeNextFigure = 0;
    context.instBrushColor = kWhite;
    context.fileVersion = kDefaultVersion;
    context.inSymbol = 0;
    context.instActive = 0;
    context.rotation = 0;
    context.frameDX = 0;
    context.frameDY = 0;
    context.instRemaining = 0;
    releaseSymbolFrames(context);
    context.symbolStack = nullptr;
    if (context.ownsVector == 1) context.vector = nullptr;
    context.layerAdded = 0;
    clearReader(context.reader);
    context.pointBuffer = nullptr;
    context.pointCapacity = 0;
}

int32_t loadDrawing(int32_t fileHandle, LoadContext& context) {
    int32_t status;
    if (context.checkHeader != 0) {
        status = checkLeadingBytes(fileHandle);
        if (status != kStatusOk) return status;
    }
    status = prepareVector(context);
    if (status != kStatusOk) return status;
    status = initRecordReader(context.reader, fileHandle);
    if (status != kStatusOk) return status;
    status = readDrawingRecords(context);
    if (status != kStatusOk) return status;

    // The secondary layer attributes take effect now that every object is in place. The
    // outcome of this pass does not decide the load; a pass that stopped early still must
    // not leave layer states behind in the drawing.
    if (finishLayers(context) != kStatusOk) releaseLayerLoadStates(context);

    // The view is reset for the finished drawing; these calls report nothing the load acts
    // on.
    (void)vecResetViewA(context.vector, 0, 0);
    (void)vecResetViewB(context.vector, 0);
    (void)vecResetViewC(context.vector, 0);
    return kStatusOk;
}

int32_t readDrawingRecords(LoadContext& context) {
    RecordReader& reader = context.reader;
    int32_t status = readHeaderRecord(reader);
    if (status != kStatusOk) return status;
    status = readStampRecord(reader);
    if (status != kStatusOk) return status;

    // The body, up to the end record; nothing after it is read.
    for (;;) {
        status = readRecord(reader);
        if (status != kStatusOk) return status;
        bool ended = false;
        status = dispatchRecord(context, ended);
        if (status != kStatusOk) return status;
        if (ended) return kStatusOk;
    }
}

void releaseLoadContext(LoadContext& context) {
    if (context.vector != nullptr) {
        // Layers of a load that failed before its end still carry their load states. Only
        // a load that added layers has any: before that the vector may hold the caller's.
        if (context.layerAdded == 1) releaseLayerLoadStates(context);
        vecFree(context.vector);
        if (context.ownsVector == 1) {
            DRW_FREE(context.vector);
            context.vector = nullptr;
        }
    }
    freeRecordReader(context.reader);
    if (context.pointBuffer != nullptr) {
        DRW_FREE(context.pointBuffer);
        context.pointBuffer = nullptr;
    }
    resetLoadContext(context);
}

} // namespace drw
