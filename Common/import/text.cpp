// Text objects and text blocks.
//
// Strings arrive in the system ANSI code page and go to the vector kernel as UTF-16,
// converted by the operating system with code page 0. Every text uses the face "Arial".
#include <stdint.h>
#include <string.h>

#include "import/follow_on.h"
#include "import/object_handlers.h"
#include "memory.h"
#include "os_layer.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";
constexpr char16_t kFaceName[] = u"Arial";
constexpr uint8_t kCharSet = 1;

// The font of every text built here; only the height differs. The rotation (tenths of a
// degree) becomes the escapement and the orientation, so a text is turned by its font, never
// by a transform after it is added.
void buildFont(const LoadState& load, int32_t height, LOGFONTW& font) {
    krnFill(&font, 0, sizeof font);
    font.lfHeight = height;
    font.lfEscapement = load.frame.rotation;
    font.lfOrientation = load.frame.rotation;
    font.lfCharSet = kCharSet;
    static_assert(sizeof kFaceName <= sizeof font.lfFaceName);
    krnCopy(font.lfFaceName, kFaceName, sizeof kFaceName);
}

// Alignment flags from the alignment byte: horizontal code 2 is the kernel's right
// alignment, every other code its left; vertical code 1 anchors the bottom, 2 the base line.
uint32_t alignmentFlags(uint8_t code) {
    const uint32_t horizontal = (code & 0x03u) == 2 ? VEC_ALIGN_RIGHT : VEC_ALIGN_LEFT;
    uint32_t vertical = 0;
    switch ((code >> 2) & 0x03u) {
    case 1:
        vertical = VEC_ALIGN_BOTTOM;
        break;
    case 2:
        vertical = VEC_ALIGN_BASELINE;
        break;
    default:
        break;
    }
    return horizontal | vertical;
}

// Converts the `length` bytes at `text` into `wide`, which holds `length` + 1 units. A zero
// byte ends the text early. A text the conversion refuses is left empty.
void convertString(const uint8_t* text, int32_t length, char16_t* wide) {
    wide[0] = 0;
    if (text == nullptr || length <= 0) return;
    const void* zero = memchr(text, 0, static_cast<size_t>(length));
    const int32_t bytes =
        zero != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - text) : length;
    if (bytes == 0) return;
    int32_t units =
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(text), bytes, wide, length);
    if (units < 0) units = 0;
    if (units > length) units = length;
    wide[units] = 0;
}

// One text piece of a piece record, checked against what is left of the record.
struct TextPiece {
    TextPieceHeader header;
    const uint8_t* string; // header.length bytes
};

} // namespace

int32_t addText(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                const ObjectPayload& payload) {
    const TextPayload& text = payload.text;
    VecText description;
    beginDescription(description, VEC_TEXT);
    description.anchor = filePoint(origin, text.anchorX, text.anchorY);
    convertPen(penSpec, description.pen);
    description.height = static_cast<double>(text.height); // unsigned in the file

    // Whatever record follows is the string; its length is the text's, nothing terminates it.
    RecordReader& reader = load.reader;
    const int32_t read = readFollowOn(reader, FollowOn::kNext);
    if (read != kStatusOk) return read;
    const int32_t length = reader.recordLength;
    auto* wide = static_cast<char16_t*>(
        DRW_ALLOC(static_cast<uint32_t>(length) + 1u, static_cast<uint32_t>(sizeof(char16_t))));
    if (wide == nullptr) return kStatusOutOfMemory;
    convertString(reader.data, length, wide);

    description.text = wide;
    description.fontSize = sizeof(LOGFONTW);
    buildFont(load, 0, description.font);
    description.alignment = alignmentFlags(text.alignment);

    // The text takes the group offsets but is not placed: it is neither scaled nor moved
    // after the add, and it does not use up a member of a pending instance.
    const int32_t status = addOffsetObject(load, description.header);
    DRW_FREE(wide);
    return status;
}

int32_t addTextPiece(LoadState& load, const PenSpec& penSpec, int16_t x, int16_t y,
                     const char* text, const LOGFONTW& font) {
    VecText description;
    beginDescription(description, VEC_TEXT);
    description.anchor.x = x; // already in vector orientation
    description.anchor.y = y;
    description.anchor.z = 0.0;
    description.anchor.flags = 0;
    convertPen(penSpec, description.pen);
    description.height = static_cast<double>(font.lfHeight);

    const size_t length = strlen(text);
    auto* wide = static_cast<char16_t*>(
        DRW_ALLOC(static_cast<uint32_t>(length + 1), static_cast<uint32_t>(sizeof(char16_t))));
    if (wide == nullptr) return kStatusOutOfMemory;
    const int32_t units =
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, static_cast<int32_t>(length + 1));
    if (units <= 0 || static_cast<size_t>(units) > length + 1) {
        DRW_FREE(wide);
        return kStatusBadContent;
    }
    wide[units - 1] = 0;
    description.text = wide;
    description.fontSize = sizeof(LOGFONTW);
    krnCopy(&description.font, &font, sizeof font);

    // Pieces take no group offset and no placement: the block's base point already holds
    // the object's origin.
    ObjectHandle object{};
    const int32_t status = addObject(load, description.header, object);
    DRW_FREE(wide);
    return status;
}

int32_t addTextBlock(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                     const ObjectPayload& payload) {
    LOGFONTW font;
    buildFont(load, 0, font);
    const int16_t baseX = add16(origin.x, payload.textBlock.blockX);
    const int16_t baseY = add16(origin.y, payload.textBlock.blockY);

    RecordReader& reader = load.reader;
    int32_t status = readFollowOn(reader, FollowOn::kAfterOptional);
    if (status != kStatusOk) return status;
    // Anything but a header drops the block; the record is consumed all the same.
    if (reader.recordType != kRecordTextBlockHeader) return kStatusOk;
    // A header too short to hold the piece count is damaged content.
    if (reader.recordLength < static_cast<int32_t>(sizeof(TextBlockHeader)) ||
        reader.data == nullptr)
        return kStatusBadContent;
    TextBlockHeader header;
    memcpy(&header, reader.data, sizeof header);
    const int16_t pieceCount = header.pieceCount;
    if (pieceCount <= 0) return kStatusOk;

    // Each piece moves down by the heights of all pieces before it. Only the low 16 bits of
    // that drop reach a coordinate, so it is kept as a wrapping 16-bit value.
    uint16_t drop = 0;
    for (int16_t piece = 0; piece < pieceCount; ++piece) {
        status = readFollowOn(reader, FollowOn::kNext);
        if (status != kStatusOk) return status;
        const uint8_t* data = reader.data;
        const int32_t length = reader.recordLength;
        int32_t position = 0;
        while (position < length) {
            // A sub-record must lie inside its record, and a text piece inside its sub-record:
            // anything else is damaged content.
            if (length - position < static_cast<int32_t>(sizeof(SubRecordHeader)))
                return kStatusBadContent;
            SubRecordHeader sub;
            memcpy(&sub, data + position, sizeof sub);
            const int32_t bodyStart = position + static_cast<int32_t>(sizeof sub);
            if (sub.length < 0 || sub.length > length - bodyStart) return kStatusBadContent;
            if (sub.kind == kSubRecordTextPiece) {
                if (sub.length < static_cast<int32_t>(sizeof(TextPieceHeader)))
                    return kStatusBadContent;
                TextPiece text;
                memcpy(&text.header, data + bodyStart, sizeof text.header);
                const int32_t stringLength = text.header.length;
                if (stringLength < 0 ||
                    stringLength > sub.length - static_cast<int32_t>(sizeof(TextPieceHeader)))
                    return kStatusBadContent;
                text.string = data + bodyStart + sizeof(TextPieceHeader);
                auto* string =
                    static_cast<char*>(DRW_ALLOC(static_cast<uint32_t>(stringLength) + 1u, 1));
                // A piece whose string cannot be held is left out; the block goes on.
                if (string != nullptr) {
                    const void* zero = memchr(text.string, 0, static_cast<size_t>(stringLength));
                    const size_t bytes =
                        zero != nullptr
                            ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - text.string)
                            : static_cast<size_t>(stringLength);
                    if (bytes > 0) memcpy(string, text.string, bytes);
                    string[bytes] = '\0';
                    // Positions are 16-bit: the sums and the negation wrap.
                    const int16_t x = add16(text.header.x, baseX);
                    const int16_t down =
                        add16(add16(baseY, text.header.y), static_cast<int16_t>(drop));
                    const int16_t y = static_cast<int16_t>(
                        static_cast<uint16_t>(0u - static_cast<uint16_t>(down)));
                    drop = static_cast<uint16_t>(drop + static_cast<uint16_t>(text.header.height));
                    font.lfHeight = text.header.height;
                    // A piece the kernel cannot take is missing from the drawing; the rest of
                    // the block still loads.
                    const int32_t added = addTextPiece(load, penSpec, x, y, string, font);
                    (void)added;
                    DRW_FREE(string);
                }
            }
            position = bodyStart + sub.length;
        }
    }
    return kStatusOk;
}

} // namespace drw
