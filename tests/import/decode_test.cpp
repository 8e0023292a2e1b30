// The object record decoders: what each file version reads from the header, the pen and
// brush conversion, the origin offset, and records too short for their version.
#include <gtest/gtest.h>

#include <algorithm>

#include "import_support.h"

namespace drwtest {
namespace {

class DecodeTest : public FilterTest {};

// Builds a drawing with a single object. A length below the size of the struct cuts the record
// short, which the tests of short records rely on.
Bytes oneObject(int16_t version, const drw::ObjectRecord& record,
                size_t length = sizeof(drw::ObjectRecord)) {
    return drawingOfVersion(version).object(record, length).end().bytes();
}

// The low nibble gives the style, capped at 5. The width is divided by 5, dropping the fraction,
// and a result of 0 becomes 1: width 4 gives 0 and so 1, while -7 gives -1 and is kept.
TEST_F(DecodeTest, PenStyleAndWidthBecomeTheVectorPen) {
    struct Case {
        uint8_t styleByte;
        int16_t width;
        uint32_t style;
        int32_t vectorWidth;
    };
    const Case cases[] = {
        {0x00, 0, 0, 1},   // width 0 reads as 1
        {0x13, 9, 3, 1},   // high nibble ignored; 9 / 5 = 1
        {0x07, 10, 5, 2},  // styles 5 to 15 are 5
        {0xF4, 14, 4, 2},  // 14 / 5 truncates to 2
        {0x25, -3, 5, 1},  // -3 / 5 is 0, read as 1
        {0x12, -7, 2, -1}, // negative widths pass as they come
        {0x0F, 4, 5, 1},
    };
    for (const Case& c : cases) {
        // The byte is cast to int because a stream would print a uint8_t as a character.
        SCOPED_TRACE(::testing::Message()
                     << "style byte " << int(c.styleByte) << " width " << c.width);
        drw::ObjectRecord record = frameRecord(drw::kFileRectangle, 0, 0, 10, 10);
        withPen(record, c.styleByte, c.width, 0x12345678);
        const LoadedDrawing drawing = loadDrawing(oneObject(4, record));
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        const VecPen& pen = drawing.objects[0].pen;
        EXPECT_EQ(pen.size, 64u);
        EXPECT_EQ(pen.style, c.style);
        EXPECT_EQ(pen.width, c.vectorWidth);
        EXPECT_EQ(pen.color, 0x12345678u);
    }
}

// The top two bits choose the fill and the low six bits the pattern, which matters only when both
// top bits are set. 0xC3 is 11 000011 in binary, so it gives style 2 with hatch 3; 0xFF holds
// pattern 63, which is capped at 5.
TEST_F(DecodeTest, BrushStyleByteBecomesTheVectorBrush) {
    struct Case {
        uint8_t styleByte;
        uint32_t style;
        uint32_t hatch;
    };
    const Case cases[] = {
        {0x00, 1, 0}, {0x3F, 1, 0},               // no fill, low bits ignored
        {0x40, 0, 0}, {0x80, 0, 0},               // solid
        {0xC0, 2, 0}, {0xC3, 2, 3}, {0xC4, 2, 4}, // hatched with the pattern
        {0xC5, 2, 5}, {0xFF, 2, 5},               // patterns 5 to 63 are 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "brush byte " << int(c.styleByte));
        const drw::ObjectRecord record =
            frameRecord(drw::kFileRectangle, 0, 0, 10, 10, c.styleByte, 0x00C0FFEE);
        const LoadedDrawing drawing = loadDrawing(oneObject(4, record));
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        const VecBrush& brush = drawing.objects[0].brush;
        EXPECT_EQ(brush.size, 176u);
        EXPECT_EQ(brush.style, c.style);
        EXPECT_EQ(brush.hatch, c.hatch);
        EXPECT_EQ(brush.color, 0x00C0FFEEu) << "the colour is kept whatever the style";
    }
}

// One record is loaded under three versions, so any difference comes from the version alone. From
// version 2 on, width 50 gives 50 / 5 = 10 and the corner moves to (100 + 7, 50 + 9), which is
// (107, -59) once y is negated. Version 1 leaves out both fields, and its missing width reads as
// 1.
TEST_F(DecodeTest, VersionOneIgnoresTheBytesAfterItsHeader) {
    drw::ObjectRecord record = frameRecord(drw::kFileRectangle, 0, 0, 10, 10);
    withOrigin(record, 100, 50);
    withPen(record, 0, 50, 0);
    withOffset(record, 7, 9);
    struct Case {
        int16_t version;
        int32_t width;
        double x, y; // first corner
    };
    const Case cases[] = {
        {1, 1, 100, -50}, // no pen width, no offset
        {2, 10, 107, -59},
        {4, 10, 107, -59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version);
        const LoadedDrawing drawing = loadDrawing(oneObject(c.version, record));
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        EXPECT_EQ(drawing.objects[0].pen.width, c.width);
        expectPoint(drawing.objects[0].points[0], c.x, c.y);
    }
}

// The records that make a well-formed object of each kind, followed by a rectangle that
// shows the stream was consumed up to it.
Bytes objectOfKind(int16_t version, uint8_t kind) {
    // The same records are written for every version, including the point, string and row data
    // after the object. A version that does not import the kind therefore has to pass over those
    // as well to reach the rectangle.
    DrwBuilder b = drawingOfVersion(version);
    switch (kind) {
    case drw::kFileArc:
    case drw::kFileFilledArc:
    case drw::kFileFilledArc2:
    case drw::kFileArc2:
        b.object(arcRecord(kind, 0, 0, 20, 20, 20, 10, 10, 0));
        break;
    case drw::kFilePolygon:
    case drw::kFilePolyline:
    case drw::kFileCurve:
    case drw::kFileFilledCurve:
        b.object(pointListRecord(kind, 4)).points({{0, 0}, {5, 0}, {5, 5}, {0, 5}});
        break;
    case drw::kFileSymbolStart:
        b.object(symbolRecord(0));
        break;
    case drw::kFileEllipse:
    case drw::kFileEllipse2:
    case drw::kFileRectangle:
        b.object(frameRecord(kind, 0, 0, 10, 10));
        break;
    case drw::kFileText:
        b.object(textRecord(12, 0, 0)).record(drw::kRecordString, stringData("T"));
        break;
    case drw::kFileLine:
        b.object(lineRecord(0, 0, 5, 5));
        break;
    case drw::kFileInstance:
        b.object(instanceRecord(0));
        break;
    case drw::kFileBitmap:
        b.object(bitmapRecord(0, 0, 4, 4, 1, 1)).record(6, bitmapRowData(1, 1, {1, 2, 3}));
        break;
    case drw::kFileTextBlock:
        // The header record comes first and announces one piece. The piece uses record type 6, the
        // number that bitmap rows also use, so the object before it decides how such a record is
        // read.
        b.object(textBlockRecord(0, 0))
            .record(drw::kRecordTextBlockHeader, textBlockHeaderData(1))
            .record(6, textPiece(0, 0, 10, "P"));
        break;
    default:
        // The remaining kinds get a bare object record with nothing behind it.
        b.object(objectRecord(kind));
        break;
    }
    return b.object(frameRecord(drw::kFileRectangle, 0, 0, 1, 1)).end().bytes();
}

// Loads every listed kind under versions 1 to 5. A kind that is not imported is no error: the
// status stays 1 and the object is left out. Version 1 yields objects only for kinds 0, 9, 10, 13
// and 14.
TEST_F(DecodeTest, EachVersionImportsItsKinds) {
    struct Case {
        uint8_t kind;
        std::vector<uint32_t> version1; // vector kinds before the closing rectangle
        std::vector<uint32_t> later;    // versions 2 to 5
    };
    const Case cases[] = {
        {0, {VEC_ARC}, {VEC_ARC}},
        {1, {}, {VEC_POLYGON}},
        {2, {}, {}},
        {3, {}, {VEC_ELLIPSE}},
        {4, {}, {}},
        {5, {}, {VEC_TEXT}},
        {6, {}, {VEC_LINE}},
        {7, {}, {}},
        {8, {}, {VEC_POLYLINE}},
        {9, {VEC_PIE}, {VEC_PIE}},
        {10, {VEC_RECTANGLE}, {VEC_RECTANGLE}},
        {11, {}, {VEC_ELLIPSE}},
        {12, {}, {}},
        {13, {VEC_CHORD}, {VEC_CHORD}},
        {14, {VEC_ARC}, {VEC_ARC}},
        {15, {}, {}},
        {16, {}, {}},
        {17, {}, {}},
        {18, {}, {}},
        {21, {}, {}},
        {22, {}, {VEC_RASTER}},
        {23, {}, {VEC_POLYDRAW}},
        {24, {}, {VEC_POLYDRAW}},
        // Version 3 imports text blocks like versions 2, 4 and 5.
        {25, {}, {VEC_TEXT}},
        {26, {}, {}},
        {255, {}, {}},
    };
    for (const Case& c : cases) {
        for (int16_t version = 1; version <= 5; ++version) {
            SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " version " << version);
            const LoadedDrawing drawing = loadDrawing(objectOfKind(version, c.kind));
            ASSERT_EQ(drawing.status, 1);
            // The closing rectangle from objectOfKind is added to every expectation, so kind 10
            // gives two rectangles and a skipped kind gives one.
            std::vector<uint32_t> expected = version == 1 ? c.version1 : c.later;
            expected.push_back(VEC_RECTANGLE);
            EXPECT_EQ(kindsOf(drawing), expected);
            // Kinds that add no object must not add a layer either.
            EXPECT_EQ(drawing.layerCount, 1);
        }
    }
}

TEST_F(DecodeTest, VersionOneKnowsNoSymbolsOrInstances) {
    // In a later version the symbol would move the rectangle and the instance would move
    // and scale it; version 1 skips both records and leaves no trace of them.
    drw::ObjectRecord symbol = symbolRecord(5, 1000, 0);
    // The instance carries the same number, 5, as the symbol before it.
    drw::ObjectRecord instance = instanceRecord(5, 100, 0);
    withFrame(instance, 0, 0, 100, 100, 100, 100);
    const Bytes file = drawingOfVersion(1)
                           .object(symbol)
                           .object(instance)
                           .object(frameRecord(drw::kFileRectangle, 0, 0, 10, 10))
                           .end()
                           .bytes();
    const LoadedDrawing drawing = loadDrawing(file);
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(kindsOf(drawing), std::vector<uint32_t>{VEC_RECTANGLE});
    // The corners are as written, apart from the sign of y, so neither the 1000 of the symbol nor
    // the 100 of the instance has been added.
    expectPoint(drawing.objects[0].points[0], 0, 0);
    expectPoint(drawing.objects[0].points[1], 10, -10);
}

// The sum of origin and offset is kept in 16 bits and y is negated afterwards. In the third case
// -32768 - 1 wraps to 32767 and becomes -32767; in the last, 32767 + 32767 = 65534 wraps to -2 and
// becomes 2.
TEST_F(DecodeTest, OffsetIsAddedToTheOriginWithSixteenBitWrap) {
    struct Case {
        int16_t originX, originY, offsetX, offsetY;
        double x, y; // the line's start
    };
    const Case cases[] = {
        {100, 50, 10, -5, 110, -45},
        {32767, 0, 1, 0, -32768, 0},
        {0, -32768, 0, -1, 0, -32767},
        {-32768, 32767, -32768, 32767, 0, 2}, // both wrap: 0 and -2 (y downwards)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin " << c.originX << "," << c.originY);
        drw::ObjectRecord record = lineRecord(0, 0, 10, 0);
        withOrigin(record, c.originX, c.originY);
        withOffset(record, c.offsetX, c.offsetY);
        const LoadedDrawing drawing = loadDrawing(oneObject(4, record));
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        expectPoint(drawing.objects[0].points[0], c.x, c.y);
        // The wrap moves the whole line and does not stretch it: in the second case it runs from
        // -32768 to -32758.
        expectPoint(drawing.objects[0].points[1], c.x + 10, c.y);
    }
}

TEST_F(DecodeTest, RotationCentreDependsOnTheVersion) {
    // A half turn maps p to 2c - p, which shows the centre c. Versions 2 and 3 turn about
    // the offset, versions 4 and 5 about the stored origin plus the offset.
    drw::ObjectRecord record = lineRecord(0, 0, 10, 0);
    withOrigin(record, 100, 50);
    withOffset(record, 10, -5);
    record.rotation = 1800;
    struct Case {
        int16_t version;
        double cx, cy; // vector centre
    };
    // The offset (10, -5) alone is (10, 5) in the vector, where y is negated. With the origin
    // added it is (110, 45) in the file and (110, -45) in the vector.
    const Case cases[] = {{2, 10, 5}, {3, 10, 5}, {4, 110, -45}, {5, 110, -45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version);
        const LoadedDrawing drawing = loadDrawing(oneObject(c.version, record));
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        const LoadedObject& line = drawing.objects[0];
        ASSERT_EQ(line.kind, uint32_t{VEC_LINE});
        // Before the turn the line runs from (110, -45) to (120, -45). Version 2 turns it about
        // (10, 5), so its start lands on (20 - 110, 10 + 45) = (-90, 55). In version 4 the start
        // is itself the centre and stays, while the end moves to (100, -45).
        expectPoint(line.points[0], 2 * c.cx - 110, 2 * c.cy + 45);
        expectPoint(line.points[1], 2 * c.cx - 120, 2 * c.cy + 45);
    }
}

// An arc is used because version 1 does not import lines. Its box from (0, 0) to (20, 20) has its
// centre at (10, 10), which the origin moves to (110, 60).
TEST_F(DecodeTest, VersionOneTurnsAboutTheDrawingOrigin) {
    drw::ObjectRecord record = arcRecord(drw::kFileArc, 0, 0, 20, 20, 20, 10, 10, 0);
    withOrigin(record, 100, 50);
    withOffset(record, 10, -5); // not part of a version 1 record
    record.rotation = 1800;
    const LoadedDrawing drawing = loadDrawing(oneObject(1, record));
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    // Centre (110, -60) turned half about (0, 0).
    expectPoint(drawing.objects[0].points[0], -110, 60);
}

// Version 1 needs at least 60 bytes and versions 2 to 5 need 68. The lengths on both sides of each
// limit pin it down, and an empty record is refused like any other short one.
TEST_F(DecodeTest, RecordShorterThanItsVersionHeaderIsInvalid) {
    struct Case {
        int16_t version;
        size_t length;
        int32_t status;
    };
    const Case cases[] = {
        {1, 0, -9},  {1, 59, -9}, {1, 60, 1},  {1, 81, 1}, {2, 67, -9}, {2, 68, 1},
        {3, 60, -9}, {4, 0, -9},  {4, 67, -9}, {4, 68, 1}, {5, 67, -9}, {5, 81, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " length " << c.length);
        const LoadedDrawing drawing = loadDrawing(
            oneObject(c.version, frameRecord(drw::kFileRectangle, 0, 0, 10, 10), c.length));
        EXPECT_EQ(drawing.status, c.status);
        // Objects are counted only after a successful load, because loadDrawing leaves the list
        // empty otherwise.
        if (c.status == 1) {
            EXPECT_EQ(drawing.objects.size(), 1u);
        }
    }
}

// Extra bytes at the end of an object record are allowed and ignored, even at 300 bytes.
TEST_F(DecodeTest, LongerRecordIsReadByItsLayout) {
    Bytes data = objectBytes(frameRecord(drw::kFileRectangle, 1, 2, 3, 4));
    // The filler is 0xEE and not zero, so that reading a field from the wrong place would change
    // the corners.
    data.resize(300, 0xEE);
    const LoadedDrawing drawing =
        loadDrawing(drawingOfVersion(4).record(drw::kRecordObject, data).end().bytes());
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    expectPoint(drawing.objects[0].points[0], 1, -2);
    expectPoint(drawing.objects[0].points[1], 3, -4);
}

} // namespace
} // namespace drwtest
