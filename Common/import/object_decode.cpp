// Object record decoders, one per file version, and the pen and brush conversions.
//
// A decoder copies the record into a zeroed ObjectRecord, copies the common header into the
// load, applies the origin offset, keeps the count of the innermost open symbol and hands
// the record to the handler of its kind.
#include <string.h>

#include "memory.h"
#include "status.h"
#include "import/object_handlers.h"
#include "import/object_import.h"

namespace drw {

namespace {

// The three layouts of the object record: version 1 stores 60 bytes, no pen width and no
// offset; versions 2 and 3 turn an object about its offset; versions 4 and 5 about its stored
// origin plus the offset.
enum class Layout { kVersion1, kVersion2To3, kVersion4To5 };

// Copies the current record into `record`, bounded by the record's length. A record shorter
// than its version's header is damaged content: its fields would otherwise be read from
// bytes the file never held.
int32_t copyObjectRecord(const RecordReader& reader, Layout layout, ObjectRecord& record) {
    const int32_t minimum =
        layout == Layout::kVersion1 ? kObjectRecordV1Length : kObjectRecordLength;
    if (reader.recordLength < minimum || reader.data == nullptr) return kStatusBadContent;
    memset(&record, 0, sizeof record);
    const size_t length = static_cast<size_t>(reader.recordLength) < sizeof record
                              ? static_cast<size_t>(reader.recordLength)
                              : sizeof record;
    memcpy(&record, reader.data, length);
    if (layout == Layout::kVersion1) {
        // Version 1 stores nothing beyond byte 59: whatever a file carries there is ignored.
        record.penWidth = 0;
        record.offsetX = 0;
        record.offsetY = 0;
    }
    return kStatusOk;
}

int32_t dispatchVersion1(LoadState& load, PenSpec& pen, const ObjectRecord& record) {
    const FileOrigin origin{record.originX, record.originY};
    switch (record.kind) {
    case kFileArc:
    case kFileFilledArc:
    case kFileFilledArc2:
    case kFileArc2:
        return addArcShape(load, pen, record.kind, origin, record.payload);
    case kFileRectangle:
        return addRectangle(load, pen, origin, record.payload);
    default:
        return kStatusOk; // version 1 has no symbol bookkeeping: a skipped kind leaves no trace
    }
}

int32_t dispatchVersion2To5(LoadState& load, PenSpec& pen, const ObjectRecord& record) {
    const FileOrigin origin{record.originX, record.originY};
    const ObjectPayload& payload = record.payload;
    switch (record.kind) {
    case kFileArc:
    case kFileFilledArc:
    case kFileFilledArc2:
    case kFileArc2:
        return addArcShape(load, pen, record.kind, origin, payload);
    case kFilePolygon:
        return addPointList(load, pen, origin, payload, true);
    case kFilePolyline:
        return addPointList(load, pen, origin, payload, false);
    case kFileSymbolStart:
        return openSymbol(load.group, origin.x, origin.y, load.frame, payload.symbol.memberCount);
    case kFileEllipse:
    case kFileEllipse2:
        return addEllipse(load, pen, origin, payload);
    case kFileText:
        return addText(load, pen, origin, payload);
    case kFileLine:
        return addLine(load, pen, origin, payload);
    case kFileRectangle:
        return addRectangle(load, pen, origin, payload);
    case kFileInstance:
        // The header adds no object.
        beginInstance(load.group, record, load.frame);
        return kStatusOk;
    case kFileBitmap:
        return addBitmap(load, origin, payload);
    case kFileCurve:
        return addCurve(load, pen, origin, payload, false);
    case kFileFilledCurve:
        return addCurve(load, pen, origin, payload, true);
    case kFileTextBlock:
        // Version 3 files carry text blocks in the same layout as versions 2, 4 and 5, so
        // every version from 2 on imports them; skipping them would lose the text.
        return addTextBlock(load, pen, origin, payload);
    default:
        skipKind(load.group);
        return kStatusOk;
    }
}

int32_t decodeObject(LoadState& load, Layout layout) {
    ObjectRecord record;
    const int32_t copied = copyObjectRecord(load.reader, layout, record);
    if (copied != kStatusOk) return copied;

    ObjectFrame& frame = load.frame;
    frame.rotation = record.rotation;
    frame.left = record.frameLeft;
    frame.top = record.frameTop;
    frame.right = record.frameRight;
    frame.bottom = record.frameBottom;
    frame.dx = record.frameDX;
    frame.dy = record.frameDY;
    PenSpec pen;
    pen.style = record.penStyle;
    pen.color = record.penColor;
    pen.width = layout == Layout::kVersion1 ? int16_t{1} : record.penWidth;

    if (layout == Layout::kVersion1) return dispatchVersion1(load, pen, record);

    // The rotation centre: versions 2 and 3 take the offset alone, versions 4 and 5 the
    // stored origin plus the offset. Then the offset moves the origin (16-bit wrap).
    if (layout == Layout::kVersion4To5) {
        frame.pivotX = add16(record.originX, record.offsetX);
        frame.pivotY = add16(record.originY, record.offsetY);
    } else {
        frame.pivotX = record.offsetX;
        frame.pivotY = record.offsetY;
    }
    record.originX = add16(record.originX, record.offsetX);
    record.originY = add16(record.originY, record.offsetY);

    takeSymbolSlot(load.group);
    return dispatchVersion2To5(load, pen, record);
}

} // namespace

int32_t decodeObjectRecord(LoadState& load) {
    switch (load.fileVersion) {
    case 1:
        return decodeObject(load, Layout::kVersion1);
    case 2:
    case 3:
        return decodeObject(load, Layout::kVersion2To3);
    case 4:
    case 5:
        return decodeObject(load, Layout::kVersion4To5);
    default:
        return kStatusBadContent;
    }
}

void convertPen(const PenSpec& penSpec, VecPen& pen) {
    krnFill(&pen, 0, sizeof pen);
    pen.size = sizeof(VecPen);
    const uint32_t style = penSpec.style & 0x0Fu;
    pen.style = style <= VEC_PEN_DASHDOTDOT ? style : static_cast<uint32_t>(VEC_PEN_NULL);
    // Five file units make one vector unit; the division truncates toward zero and a result
    // of 0 is read as the thinnest pen. Negative widths pass as they come.
    int32_t width = penSpec.width / 5;
    if (width == 0) width = 1;
    pen.width = width;
    pen.reserved0 = 0;
    pen.color = penSpec.color;
}

void convertBrush(uint8_t style, uint32_t color, VecBrush& brush) {
    krnFill(&brush, 0, sizeof brush);
    brush.size = sizeof(VecBrush);
    brush.reserved0 = 0;
    switch (style >> 6) {
    case 0:
        brush.style = VEC_BRUSH_NULL;
        break;
    case 1:
    case 2:
        brush.style = VEC_BRUSH_SOLID;
        break;
    default: {
        brush.style = VEC_BRUSH_HATCHED;
        const uint32_t hatch = style & 0x3Fu;
        brush.hatch = hatch <= VEC_HATCH_CROSS ? hatch : static_cast<uint32_t>(VEC_HATCH_DIAGCROSS);
        break;
    }
    }
    brush.color = color; // stored whatever the style
}

} // namespace drw
