// Object record decoders, one per file version, and the pen and brush conversions.
//
// A decoder copies the record into a zeroed ObjectRecord, copies the common header into the
// context, applies the origin offset, keeps the count of the innermost open symbol and hands
// the record to the handler of its kind.
#include <string.h>

#include "memory.h"
#include "import/object_handlers.h"
#include "import/object_import.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";

enum class Layout { kVersion1, kVersion2, kVersion3, kVersion4 };

// Copies the current record into `record`, bounded by the record's length. A record shorter
// than its version's header ends the load with -9: its fields would otherwise be read from
// bytes the file never held.
int32_t copyObjectRecord(const RecordReader& reader, Layout layout, ObjectRecord& record) {
    const int32_t minimum =
        layout == Layout::kVersion1 ? kObjectRecordV1Length : kObjectRecordLength;
    if (reader.recordLength < minimum || reader.data == nullptr) return -9;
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
    return 1;
}

// The slot rule of a skipped kind: inside a symbol, a record skipped while an instance still
// has more than one member to come gives its slot back.
int32_t skipObject(LoadContext& context) {
    if (context.inSymbol != 0 && context.instRemaining > 1 && context.symbolStack != nullptr)
        context.symbolStack->remaining = static_cast<uint16_t>(context.symbolStack->remaining + 1u);
    return 1;
}

// The instance header: records the pending instance; it adds no object.
int32_t decodeInstance(LoadContext& context, const ObjectRecord& record) {
    // The header gives back the slot the count-down took: the header and its members use
    // one slot of the symbol together.
    if (context.inSymbol != 0 && context.symbolStack != nullptr)
        context.symbolStack->remaining = static_cast<uint16_t>(context.symbolStack->remaining + 1u);
    const InstancePayload& instance = record.payload.instance;
    context.instBrushStyle = instance.brush.style;
    context.instBrushColor = instance.brush.color;
    context.closeNextFigure = 1;
    context.instActive = 1;
    context.instX = record.originX;
    context.instY = record.originY;
    context.instLeft = record.frameLeft;
    context.instTop = record.frameTop;
    context.instRight = record.frameRight;
    context.instBottom = record.frameBottom;
    context.instRotation = record.rotation;
    context.instDX = record.frameDX;
    context.instDY = record.frameDY;
    context.instRemaining = instance.memberCount;
    context.instPenStyle = record.penStyle;
    context.instPenWidth = record.penWidth;
    context.instPenColor = record.penColor;
    return 1;
}

int32_t dispatchVersion1(LoadContext& context, PenSpec& pen, const ObjectRecord& record) {
    const FileOrigin origin{record.originX, record.originY};
    switch (record.kind) {
    case kFileArc:
    case kFileFilledArc:
    case kFileFilledArc2:
    case kFileArc2:
        return addArcShape(context, pen, record.kind, origin, record.payload);
    case kFileRectangle:
        return addRectangle(context, pen, origin, record.payload);
    default:
        return 1; // version 1 has no symbol bookkeeping: a skipped kind leaves no trace
    }
}

int32_t dispatchVersion2To5(LoadContext& context, PenSpec& pen, const ObjectRecord& record) {
    const FileOrigin origin{record.originX, record.originY};
    const ObjectPayload& payload = record.payload;
    switch (record.kind) {
    case kFileArc:
    case kFileFilledArc:
    case kFileFilledArc2:
    case kFileArc2:
        return addArcShape(context, pen, record.kind, origin, payload);
    case kFilePolygon:
        return addPointList(context, pen, origin, payload, true);
    case kFilePolyline:
        return addPointList(context, pen, origin, payload, false);
    case kFileSymbolStart:
        context.inSymbol = 1;
        return pushSymbol(context, origin, payload);
    case kFileEllipse:
    case kFileEllipse2:
        return addEllipse(context, pen, origin, payload);
    case kFileText:
        return addText(context, pen, origin, payload);
    case kFileLine:
        return addLine(context, pen, origin, payload);
    case kFileRectangle:
        return addRectangle(context, pen, origin, payload);
    case kFileInstance:
        return decodeInstance(context, record);
    case kFileBitmap:
        return addBitmap(context, origin, payload);
    case kFileCurve:
        return addCurve(context, pen, origin, payload, false);
    case kFileFilledCurve:
        return addCurve(context, pen, origin, payload, true);
    case kFileTextBlock:
        // Version 3 files carry text blocks in the same layout as versions 2, 4 and 5, so
        // every version from 2 on imports them; skipping them would lose the text.
        return addTextBlock(context, pen, origin, payload);
    default:
        return skipObject(context);
    }
}

int32_t decodeObject(LoadContext& context, Layout layout) {
    ObjectRecord record;
    const int32_t copied = copyObjectRecord(context.reader, layout, record);
    if (copied != 1) return copied;

    context.rotation = record.rotation;
    context.frameLeft = record.frameLeft;
    context.frameTop = record.frameTop;
    context.frameRight = record.frameRight;
    context.frameBottom = record.frameBottom;
    context.frameDX = record.frameDX;
    context.frameDY = record.frameDY;
    PenSpec pen;
    pen.style = record.penStyle;
    pen.color = record.penColor;
    pen.width = layout == Layout::kVersion1 ? int16_t{1} : record.penWidth;

    if (layout == Layout::kVersion1) return dispatchVersion1(context, pen, record);

    // The rotation centre: versions 2 and 3 take the offset alone, versions 4 and 5 the
    // stored origin plus the offset. Then the offset moves the origin (16-bit wrap).
    if (layout == Layout::kVersion4) {
        context.pivotX = add16(record.originX, record.offsetX);
        context.pivotY = add16(record.originY, record.offsetY);
    } else {
        context.pivotX = record.offsetX;
        context.pivotY = record.offsetY;
    }
    record.originX = add16(record.originX, record.offsetX);
    record.originY = add16(record.originY, record.offsetY);

    // Every record inside a symbol uses a slot of the innermost one; once its slots are used
    // up the record closes it and is charged to the enclosing symbol instead.
    if (context.inSymbol != 0) {
        SymbolFrame* top = context.symbolStack;
        if (top == nullptr || top->remaining == 0) {
            const int32_t popped = popSymbol(context);
            if (popped != 1) return popped;
        } else {
            top->remaining = static_cast<uint16_t>(top->remaining - 1u);
        }
    }
    return dispatchVersion2To5(context, pen, record);
}

} // namespace

int32_t decodeObjectV1(LoadContext& context) {
    return decodeObject(context, Layout::kVersion1);
}
int32_t decodeObjectV2(LoadContext& context) {
    return decodeObject(context, Layout::kVersion2);
}
int32_t decodeObjectV3(LoadContext& context) {
    return decodeObject(context, Layout::kVersion3);
}
int32_t decodeObjectV4(LoadContext& context) {
    return decodeObject(context, Layout::kVersion4);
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
