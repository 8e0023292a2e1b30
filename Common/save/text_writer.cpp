// Text writer: a text object goes out as an object record of file kind 5 (anchor, height,
// alignment, pen) followed by a string record holding the text in the system ANSI code page.
// The text's font is not part of the format's text record.
#include <math.h>
#include <string.h>

#include "memory.h"
#include "os_layer.h"
#include "save/save_context.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/save";

constexpr int32_t kMaxStringLength = 65535;
// The loader does not look at the type of a piece record; this one is skipped by the record
// loop like every type it does not handle.
constexpr uint8_t kRecordTextBlockPiece = 32;

// The alignment code: horizontal right (1) and centre (2) trade places as codes 2 and 1, the
// vertical flags baseline (4) and bottom (8) as codes 8 and 4; every other combination,
// both vertical flags among them, is code 0.
uint8_t alignmentCode(uint32_t alignment) {
    uint8_t code = 0;
    switch (alignment & 3u) {
    case VEC_ALIGN_RIGHT:
        code |= 2;
        break;
    case VEC_ALIGN_CENTER:
        code |= 1;
        break;
    default:
        break;
    }
    switch (alignment & 12u) {
    case VEC_ALIGN_BASELINE:
        code |= 8;
        break;
    case VEC_ALIGN_BOTTOM:
        code |= 4;
        break;
    default:
        break;
    }
    return code;
}

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Whether the `units` first units of `text` end inside a surrogate pair.
bool splitsPair(const char16_t* text, int32_t units) {
    return units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF;
}

// The bytes the first `units` units of `text` take in the ANSI code page; 0 for none.
int32_t encodedLength(const char16_t* text, int32_t units) {
    if (units <= 0) return 0;
    return WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
}

// The text as the string record carries it: its units, with U+FFFD (what the loader makes of
// bytes it cannot read) as '?' in every code page, as the conversion writes any character a
// code page lacks, and the number of its leading units that the record holds. A text that
// takes more than kMaxStringLength bytes is cut after the longest run of whole characters
// that fits. Returns the status and sets `units` and `bytes`.
int32_t prepareText(char16_t* text, int32_t& units, int32_t& bytes) {
    units = 0;
    bytes = 0;
    if (text == nullptr) return kStatusOk;
    while (text[units] != 0) {
        if (text[units] == kReplacementCharacter) text[units] = u'?';
        ++units;
    }
    if (units == 0) return kStatusOk;
    bytes = encodedLength(text, units);
    if (bytes <= 0) return kStatusBadContent;
    if (bytes <= kMaxStringLength) return kStatusOk;
    // Every unit takes at least one byte, so the cut lies within the first 65535 units; the
    // byte count grows with the units, so the longest prefix that fits is found by halving.
    int32_t low = 0, high = units < kMaxStringLength ? units : kMaxStringLength;
    while (low < high) {
        const int32_t middle = low + (high - low + 1) / 2;
        const int32_t length = encodedLength(text, middle);
        if (length > 0 && length <= kMaxStringLength)
            low = middle;
        else
            high = middle - 1;
    }
    if (splitsPair(text, low)) --low;
    units = low;
    bytes = encodedLength(text, units);
    return bytes >= 0 ? kStatusOk : kStatusBadContent;
}

// The height field is unsigned: the absolute height truncated toward zero, 0 to 65535.
int32_t toFileHeight(double height, uint16_t& out) {
    const double truncated = trunc(height < 0.0 ? -height : height);
    if (!(truncated <= 65535.0)) return kStatusBadContent;
    out = static_cast<uint16_t>(truncated);
    return kStatusOk;
}

// The rotation field holds the font's escapement in tenths of a degree; an escapement beyond
// 16 bits is brought to the same angle within one turn.
int16_t fileRotation(int32_t escapement) {
    if (escapement >= -32768 && escapement <= 32767) return static_cast<int16_t>(escapement);
    return static_cast<int16_t>(escapement % 3600);
}

// Room ahead of the converted text for the heads of a text piece record.
constexpr int32_t kPieceHead =
    static_cast<int32_t>(sizeof(SubRecordHeader) + sizeof(TextPieceHeader));
constexpr int32_t kMaxPieceString = 32767 - static_cast<int32_t>(sizeof(TextPieceHeader));

// A text whose font has a height of its own is what the loader makes of one piece of a text
// block: a block piece sets both the height and the font height, and leaves the alignment 0.
// Such a text goes out as a block of one piece, so the font height comes back; every other
// text as a text object, whose font height loads as 0.
bool asTextBlock(const VecText& text, int16_t anchorY, int32_t length) {
    const int32_t fontHeight = text.font.lfHeight;
    return text.fontSize != 0 && fontHeight != 0 && fontHeight >= -32768 && fontHeight <= 32767 &&
           text.height == static_cast<double>(fontHeight) && text.alignment == 0 &&
           anchorY != -32768 && length <= kMaxPieceString;
}

// The block record, its header (type 31) and one piece record; `piece` holds kPieceHead bytes
// and then the converted text.
int32_t writeTextBlock(SaveContext& context, int16_t anchorX, int16_t anchorY, int16_t height,
                       uint8_t* piece, int32_t length) {
    ObjectRecord& record = context.objectBuffer;
    record.kind = kFileTextBlock;
    record.payload.textBlock.blockX = 0;
    record.payload.textBlock.blockY = 0;
    int32_t status = writeObjectRecord(context);
    if (status != kStatusOk) return status;

    TextBlockHeader header{};
    header.pieceCount = 1;
    status = writeRecord(context.writer, &header, sizeof header, kRecordTextBlockHeader);
    if (status != kStatusOk) return status;

    SubRecordHeader sub{};
    sub.kind = kSubRecordTextPiece;
    sub.length = static_cast<int16_t>(sizeof(TextPieceHeader) + static_cast<uint32_t>(length));
    TextPieceHeader text{};
    text.x = anchorX;
    text.y = anchorY;
    text.height = height;
    text.length = static_cast<int16_t>(length);
    memcpy(piece, &sub, sizeof sub);
    memcpy(piece + sizeof sub, &text, sizeof text);
    return writeRecord(context.writer, piece, kPieceHead + length, kRecordTextBlockPiece);
}

int32_t writeText(SaveContext& context, VecText& text) {
    VecPoint anchor = text.anchor;
    int32_t status = placePoints(context, &anchor, 1);
    if (status != kStatusOk) return status;
    const bool atOrigin = context.originX == 0 && context.originY == 0 && context.symbolX == 0 &&
                          context.symbolY == 0;
    text.anchor = anchor;

    int16_t anchorX = 0, anchorY = 0, extra = 0;
    uint16_t height = 0;
    status = toFilePoint(text.anchor, anchorX, anchorY);
    if (status == kStatusOk) status = toFileHeight(text.height, height);
    if (status == kStatusOk) status = toFileValue(text.textExtra, extra);
    int32_t units = 0, length = 0;
    if (status == kStatusOk) status = prepareText(text.text, units, length);
    if (status != kStatusOk) return status;

    // The text is converted once, before the object record goes out, so a text that cannot
    // be converted leaves no half-written object behind.
    auto* buffer =
        static_cast<uint8_t*>(DRW_ALLOC(1, static_cast<uint32_t>(kPieceHead + length) + 1));
    if (buffer == nullptr) return kStatusOutOfMemory;
    char* converted = reinterpret_cast<char*>(buffer + kPieceHead);
    converted[0] = 0;
    if (length > 0) {
        const int32_t written =
            WideCharToMultiByte(CP_ACP, 0, text.text, units, converted, length, nullptr, nullptr);
        if (written != length) status = kStatusBadContent;
    }

    if (status == kStatusOk) status = emitPen(context, text.pen);
    ObjectRecord& record = context.objectBuffer;
    // The loader turns a text by its font alone, taking the record's rotation as both the
    // escapement and the orientation. No other writer sets the field, so it goes back to 0
    // once the text is written.
    record.rotation = fileRotation(text.font.lfEscapement);
    // A block's pieces take no origin: only a text at the origin 0 can be one.
    if (status == kStatusOk && atOrigin && asTextBlock(text, anchorY, length)) {
        status = writeTextBlock(context, anchorX, anchorY, static_cast<int16_t>(text.font.lfHeight),
                                buffer, length);
    } else if (status == kStatusOk) {
        record.kind = kFileText;
        record.payload.text.flag = 1;
        record.payload.text.charCount = static_cast<uint16_t>(length);
        record.payload.text.height = height;
        record.payload.text.extra = extra;
        record.payload.text.anchorX = anchorX;
        record.payload.text.anchorY = anchorY;
        record.payload.text.alignment = alignmentCode(text.alignment);
        status = writeObjectRecord(context);
        if (status == kStatusOk)
            status = writeRecord(context.writer, converted, length, kRecordString);
    }
    record.rotation = 0;
    DRW_FREE(buffer);
    return status;
}

} // namespace

int32_t saveText(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecText text;
    int32_t status = getDescription(vector, object, VEC_TEXT, text);
    if (status != kStatusOk) return status;
    status = writeText(context, text);
    return releaseDescription(VEC_TEXT, text, status);
}

} // namespace drw
