// The DRW file format: record types, object kinds and the layouts of the records, shared by
// import and export. Offsets are into a record's decoded data; numbers are little-endian and
// the structs below are packed so that they lie over decoded data byte for byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace drw {

// Record types.
enum RecordType : uint8_t {
    kRecordDrawingWord = 1,
    kRecordStamp = 3,
    kRecordOptional = 4, // may precede a point record or a text block header
    kRecordLayer = 5,
    kRecordPoints = 6,   // written after point-list objects
    kRecordObject = 7,
    kRecordString = 8,   // written after text objects
    kRecordLayerValue = 9,
    kRecordTen = 10,     // named by its number: two bytes whose meaning the format does not give
    kRecordPrimaryAttribute = 17,
    kRecordLayerName = 23,
    kRecordSecondaryAttribute = 29,
    kRecordTextBlockHeader = 31,
    kRecordVersion = 33,
    kRecordEnd = 254,
    kRecordHeader = 255,
};

// Object kinds of the object record's `kind` byte.
enum FileObjectKind : uint8_t {
    kFileArc = 0,
    kFilePolygon = 1,
    kFileSymbolStart = 2,
    kFileEllipse = 3,
    kFileText = 5,
    kFileLine = 6,
    kFilePolyline = 8,
    kFileFilledArc = 9,   // vector kind 11
    kFileRectangle = 10,
    kFileEllipse2 = 11,
    kFileFilledArc2 = 13, // vector kind 12
    kFileArc2 = 14,
    kFileInstance = 17,
    kFileBitmap = 22,
    kFileCurve = 23,
    kFileFilledCurve = 24,
    kFileTextBlock = 25,
};

constexpr int kMinVersion = 1;
constexpr int kMaxVersion = 5;
constexpr int kDefaultVersion = 5;
constexpr int kSaveVersion = 4;
constexpr uint8_t kHeaderGeneration = 2;
constexpr uint8_t kStampData[4] = {0x02, 0x00, 0x02, 0x0D};

// Object record lengths: the bytes a decoder reads for each version, and what the save side
// writes.
constexpr int kObjectRecordV1Length = 60;
constexpr int kObjectRecordLength = 68;
constexpr int kObjectRecordSaveLength = 81;

// The largest point count a point record can frame (4 bytes a point, 16-bit length).
constexpr int kMaxFilePoints = 16383;

// Brush style byte written by the save side.
constexpr uint8_t kBrushByteSolid = 0x40;
constexpr uint8_t kBrushByteHatched = 0xC0; // with the hatch pattern in the low six bits
constexpr uint8_t kBrushByteNone = 0x00;

#pragma pack(push, 1)

// The five bytes of a brush: style byte (top two bits the fill type, low six the hatch) and
// colour.
struct BrushSpec {
    uint8_t style;
    uint32_t color;
};

struct ArcPayload { // kinds 0, 9, 13, 14
    BrushSpec brush; // kinds 9 and 13 only
    int16_t startX, startY;
    int16_t endX, endY;
    int16_t left, top, right, bottom;
    uint8_t unused[5];
};

struct FramePayload { // kinds 3, 10, 11
    BrushSpec brush;
    int16_t left, top, right, bottom;
    uint8_t unused[13];
};

struct LinePayload { // kind 6: the end point comes first
    int16_t endX, endY;
    int16_t startX, startY;
    uint8_t unused[18];
};

struct PointListPayload { // kinds 1, 8, 23, 24
    BrushSpec brush; // kinds 1 and 24 only
    uint8_t unused0[2];
    uint16_t pointCount;
    uint8_t unused1[17];
};

struct SymbolPayload { // kind 2
    uint8_t unused0[4];
    uint16_t memberCount;
    uint8_t unused1[20];
};

struct InstancePayload { // kind 17
    BrushSpec brush;
    uint8_t unused0[4];
    uint16_t memberCount;
    uint8_t unused1[15];
};

struct TextPayload { // kind 5
    uint8_t unused0[2];
    uint8_t flag;         // not read; written as 1
    uint16_t charCount;   // not read; written as the text length
    uint16_t height;
    int16_t extra;        // not read; written from the description
    uint8_t unused1[2];
    int16_t anchorX, anchorY;
    uint8_t unused2[2];
    uint8_t alignment;    // bits 0-1 horizontal code, bits 2-3 vertical code
    uint8_t unused3[8];
};

struct TextBlockPayload { // kind 25
    uint8_t unused0[4];
    int16_t blockX, blockY;
    uint8_t unused1[18];
};

struct BitmapPayload { // kind 22
    uint8_t unused0[2];
    int16_t x1, y1, x2, y2;
    int16_t bitsPerPixel;
    int16_t rowStride;
    uint8_t unused1[2];
    int16_t height;
    int16_t width;
    uint8_t unused2[6];
};

union ObjectPayload {
    uint8_t bytes[26];
    ArcPayload arc;
    FramePayload frame;
    LinePayload line;
    PointListPayload pointList;
    SymbolPayload symbol;
    InstancePayload instance;
    TextPayload text;
    TextBlockPayload textBlock;
    BitmapPayload bitmap;
};

// The object record (type 7). Version 1 stores bytes 0 to 59; versions 2 to 5 also 60 to 67;
// the save side writes all 81 bytes.
struct ObjectRecord {
    uint8_t kind;          // 0
    uint8_t penStyle;      // 1: low four bits 0-4 the pen style, other values style 5
    int16_t originX;       // 2
    int16_t originY;       // 4
    int16_t frameLeft;     // 6
    int16_t frameTop;      // 8
    int16_t frameRight;    // 10
    int16_t frameBottom;   // 12
    int16_t rotation;      // 14: tenths of a degree
    int16_t frameDX;       // 16
    int16_t frameDY;       // 18
    uint32_t penColor;     // 20
    uint8_t unused0[10];   // 24
    ObjectPayload payload; // 34
    int16_t penWidth;      // 60: five times the vector width (versions 2-5)
    uint8_t unused1[2];    // 62
    int16_t offsetX;       // 64 (versions 2-5)
    int16_t offsetY;       // 66
    uint8_t unused2[13];   // 68
};

struct FilePoint { // a point of a point record
    int16_t x;
    int16_t y;
};

struct TextBlockHeader { // record type 31; only the piece count is read
    uint8_t unused0[12];
    int16_t pieceCount;
};

struct SubRecordHeader { // a sub-record of a text block piece record
    uint8_t kind; // 4: text piece
    int16_t length;
};

constexpr uint8_t kSubRecordTextPiece = 4;

struct TextPieceHeader { // the first 14 bytes of a text piece
    int16_t x;
    int16_t y;
    uint8_t unused0[2];
    int16_t height;
    uint8_t unused1[4];
    int16_t length;
};

struct BitmapRowHeader { // the first 8 bytes of a bitmap row record
    uint8_t unused0[4];
    uint16_t pixelsPerRow;
    uint16_t rowCount;
};

#pragma pack(pop)

static_assert(sizeof(BrushSpec) == 5);
static_assert(sizeof(ArcPayload) == 26 && offsetof(ArcPayload, startX) == 5 &&
              offsetof(ArcPayload, left) == 13 && offsetof(ArcPayload, bottom) == 19);
static_assert(sizeof(FramePayload) == 26 && offsetof(FramePayload, left) == 5);
static_assert(sizeof(LinePayload) == 26 && offsetof(LinePayload, startX) == 4);
static_assert(sizeof(PointListPayload) == 26 && offsetof(PointListPayload, pointCount) == 7);
static_assert(sizeof(SymbolPayload) == 26 && offsetof(SymbolPayload, memberCount) == 4);
static_assert(sizeof(InstancePayload) == 26 && offsetof(InstancePayload, memberCount) == 9);
static_assert(sizeof(TextPayload) == 26 && offsetof(TextPayload, flag) == 2 &&
              offsetof(TextPayload, charCount) == 3 && offsetof(TextPayload, height) == 5 &&
              offsetof(TextPayload, extra) == 7 && offsetof(TextPayload, anchorX) == 11 &&
              offsetof(TextPayload, anchorY) == 13 && offsetof(TextPayload, alignment) == 17);
static_assert(sizeof(TextBlockPayload) == 26 && offsetof(TextBlockPayload, blockX) == 4);
static_assert(sizeof(BitmapPayload) == 26 && offsetof(BitmapPayload, x1) == 2 &&
              offsetof(BitmapPayload, bitsPerPixel) == 10 &&
              offsetof(BitmapPayload, rowStride) == 12 && offsetof(BitmapPayload, height) == 16 &&
              offsetof(BitmapPayload, width) == 18);
static_assert(sizeof(ObjectRecord) == 81);
static_assert(offsetof(ObjectRecord, originX) == 2 && offsetof(ObjectRecord, rotation) == 14 &&
              offsetof(ObjectRecord, frameDY) == 18 && offsetof(ObjectRecord, penColor) == 20 &&
              offsetof(ObjectRecord, payload) == 34 && offsetof(ObjectRecord, penWidth) == 60 &&
              offsetof(ObjectRecord, offsetX) == 64 && offsetof(ObjectRecord, offsetY) == 66);
static_assert(sizeof(TextBlockHeader) == 14 && offsetof(TextBlockHeader, pieceCount) == 12);
static_assert(sizeof(SubRecordHeader) == 3);
static_assert(sizeof(TextPieceHeader) == 14 && offsetof(TextPieceHeader, height) == 6 &&
              offsetof(TextPieceHeader, length) == 12);
static_assert(sizeof(BitmapRowHeader) == 8 && offsetof(BitmapRowHeader, rowCount) == 6);

} // namespace drw
