// Text writer: a text object goes out as an object record of file kind 5 (anchor, height,
// alignment, pen) followed by a string record holding the text in the system ANSI code page.
// The text's font is not part of the format's text record.
#include "memory.h"
#include "os_layer.h"
#include "save/save_context.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/save";

constexpr int32_t kMaxStringLength = 65535;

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

// The converted text's length in bytes, without its terminating zero. It is measured by the
// conversion itself, so characters that take more than one byte in the code page are not
// cut; a text longer than a string record can hold is refused (-9).
int32_t measureText(const char16_t* text, int32_t& length) {
    length = 0;
    if (text == nullptr) return 1;
    const int32_t needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0 || needed - 1 > kMaxStringLength) return -9;
    length = needed - 1;
    return 1;
}

int32_t writeText(SaveContext& context, const VecText& text) {
    int16_t anchorX = 0, anchorY = 0, height = 0, extra = 0;
    int32_t status = toFilePoint(text.anchor, anchorX, anchorY);
    if (status == 1) status = toFileValue(text.height < 0.0 ? -text.height : text.height, height);
    if (status == 1) status = toFileValue(text.textExtra, extra);
    int32_t length = 0;
    if (status == 1) status = measureText(text.text, length);
    if (status != 1) return status;

    // The text is converted before the object record goes out, so a text that cannot be
    // converted leaves no half-written object behind.
    char* converted = static_cast<char*>(DRW_ALLOC(1, static_cast<uint32_t>(length) + 1));
    if (converted == nullptr) return -1;
    converted[0] = 0;
    if (length > 0) {
        const int32_t written =
            WideCharToMultiByte(CP_ACP, 0, text.text, -1, converted, length + 1, nullptr, nullptr);
        if (written != length + 1) status = -9;
    }

    if (status == 1) status = emitPen(context, text.pen);
    if (status == 1) {
        ObjectRecord& record = context.objectBuffer;
        record.kind = kFileText;
        record.payload.text.flag = 1;
        record.payload.text.charCount = static_cast<uint16_t>(length);
        record.payload.text.height = static_cast<uint16_t>(height);
        record.payload.text.extra = extra;
        record.payload.text.anchorX = anchorX;
        record.payload.text.anchorY = anchorY;
        record.payload.text.alignment = alignmentCode(text.alignment);
        status = writeObjectRecord(context);
    }
    if (status == 1) status = writeRecord(context.writer, converted, length, kRecordString);
    DRW_FREE(converted);
    return status;
}

} // namespace

int32_t saveText(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecText text;
    int32_t status = getDescription(vector, object, VEC_TEXT, text);
    if (status != 1) return status;
    status = writeText(context, text);
    return releaseDescription(VEC_TEXT, text, status);
}

} // namespace drw
