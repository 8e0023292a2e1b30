// The record loop and the lifetime of a load: validates a drawing file, prepares the vector
// it is read into, reads the file record by record and hands each record to its handler.
#include "load/load_drawing.h"

#include "drw_format.h"
#include "memory.h"
#include "status.h"
#include "import/layer_records.h"
#include "import/object_import.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/io";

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
    reader.aheadNext = 0;
    reader.aheadEnd = 0;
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
int32_t prepareVector(Load& load) {
    LoadState& state = load.state;
    if (load.ownsVector == 1) {
        auto* vector = static_cast<VectorHandle*>(DRW_ALLOC(1, sizeof(VectorHandle)));
        if (vector == nullptr) return kStatusOutOfMemory;
        krnFill(vector, 0, sizeof(VectorHandle));
        const int32_t status = vecInit(vector);
        if (status != kStatusOk) {
            DRW_FREE(vector);
            return status;
        }
        state.vector = vector;
    }
    return vecEmpty(state.vector);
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
int32_t drawingWordRecord(LoadState& state) {
    if (state.reader.recordLength != 4) return kStatusBadContent;
    state.vector->drawingWord = dataUint32(state.reader.data);
    return kStatusOk;
}

// Record 5: a new layer. Only the layer number (bytes 0 and 1) is handed on; the object
// count in bytes 2 and 3 is the saver's and is not needed here.
int32_t layerRecord(LoadState& state) {
    if (state.reader.recordLength != 4) return kStatusBadContent;
    return addLayerRecord(state, dataInt16(state.reader.data));
}

// Record 10: two bytes without meaning here.
int32_t recordTen(const LoadState& state) {
    return state.reader.recordLength == 2 ? kStatusOk : kStatusBadContent;
}

// Record 33: the file version, which decides the layout of the object records after it.
// The value is kept even when it is rejected.
int32_t versionRecord(LoadState& state) {
    if (state.reader.recordLength != 2) return kStatusBadContent;
    state.fileVersion = dataInt16(state.reader.data);
    if (state.fileVersion < kMinVersion || state.fileVersion > kMaxVersion)
        return kStatusBadContent;
    return kStatusOk;
}

// Hands the current body record to its handler. `ended` is set at the end record.
int32_t dispatchRecord(LoadState& state, bool& ended) {
    switch (state.reader.recordType) {
    case kRecordDrawingWord:
        return drawingWordRecord(state);
    case kRecordLayer:
        return layerRecord(state);
    case kRecordObject:
        return objectRecord(state);
    case kRecordLayerValue:
    case kRecordPrimaryAttribute:
    case kRecordSecondaryAttribute:
        return layerAttributeRecord(state);
    case kRecordTen:
        return recordTen(state);
    case kRecordLayerName:
        return layerNameRecord(state);
    case kRecordVersion:
        return versionRecord(state);
    case kRecordEnd:
        if (state.reader.recordLength != 0) return kStatusBadContent;
        ended = true;
        return kStatusOk;
    default:
        // Every other type is skipped whole: its data has been decoded and is dropped.
        return kStatusOk;
    }
}

// The header, the stamp and the body up to the end record; nothing after it is read.
int32_t readDrawingRecords(LoadState& state) {
    RecordReader& reader = state.reader;
    int32_t status = readHeaderRecord(reader);
    if (status != kStatusOk) return status;
    status = readStampRecord(reader);
    if (status != kStatusOk) return status;
    for (;;) {
        status = readRecord(reader);
        if (status != kStatusOk) return status;
        bool ended = false;
        status = dispatchRecord(state, ended);
        if (status != kStatusOk) return status;
        if (ended) return kStatusOk;
    }
}

} // namespace

void beginLoad(Load& load, VectorHandle* vector) {
    krnFill(&load, 0, sizeof load);
    load.ownsVector = vector == nullptr ? 1 : 0;
    LoadState& state = load.state;
    state.vector = vector;
    state.fileVersion = kDefaultVersion;
    clearReader(state.reader);
    resetGroupState(state.group);
}

int32_t loadDrawing(Load& load, int32_t fileHandle, bool checkHeader) {
    LoadState& state = load.state;
    int32_t status;
    if (checkHeader) {
        status = checkLeadingBytes(fileHandle);
        if (status != kStatusOk) return status;
    }
    status = prepareVector(load);
    if (status != kStatusOk) return status;
    status = initRecordReader(state.reader, fileHandle);
    if (status != kStatusOk) return status;
    status = readDrawingRecords(state);
    if (status != kStatusOk) return status;

    // The secondary layer attributes take effect now that every object is in place. The
    // outcome of this pass does not decide the load; a pass that stopped early still must
    // not leave layer states behind in the drawing.
    if (finishLayers(state) != kStatusOk) releaseLayerLoadStates(state);

    // The view is reset for the finished drawing; these calls report nothing the load acts
    // on.
    (void)vecResetViewA(state.vector, 0, 0);
    (void)vecResetViewB(state.vector, 0);
    (void)vecResetViewC(state.vector, 0);
    return kStatusOk;
}

void keepDrawing(Load& load) {
    load.state.vector = nullptr;
}

void releaseLoad(Load& load) {
    LoadState& state = load.state;
    if (state.vector != nullptr) {
        // Layers of a load that failed before its end still carry their load states. Only
        // a load that added layers has any: before that the vector may hold the caller's.
        if (state.layerAdded == 1) releaseLayerLoadStates(state);
        vecFree(state.vector);
        if (load.ownsVector == 1) DRW_FREE(state.vector);
        state.vector = nullptr;
    }
    freeRecordReader(state.reader);
    releasePointBuffer(state.points);
    releaseSymbols(state.group);
}

} // namespace drw
