// Bitmap objects: the raster object's corners, the pixels taken from the row records, and
// the checks that keep row data inside its record and the image.
#include <gtest/gtest.h>

#include "import_support.h"

namespace drwtest {
namespace {

class BitmapTest : public FilterTest {};

// A 2 x 2 image: file pixels (1, 2, 3) (4, 5, 6) on the first row, (7, 8, 9) (10, 11, 12) on
// the second.
const Bytes kRow0 = {1, 2, 3, 4, 5, 6};
const Bytes kRow1 = {7, 8, 9, 10, 11, 12};

// Writes the object record and then its row records in the order given, since the pixels follow
// the object they belong to. With complete set, a rectangle and the end record close the file, so
// a test can see that reading went on correctly after the pixels. Without it the file stops right
// after the last row record.
Bytes bitmapFile(const drw::ObjectRecord& record, const std::vector<Bytes>& rowRecords,
                 bool complete = true) {
    DrwBuilder b = drawingOfVersion(4);
    b.object(record);
    for (const Bytes& rows : rowRecords)
        b.record(6, rows);
    if (complete) b.object(frameRecord(drw::kFileRectangle, 0, 0, 1, 1)).end();
    return b.bytes();
}

// The three cases split the same four pixels differently over the records and must give the same
// image, so one set of expectations serves them all.
TEST_F(BitmapTest, RowRecordsFillTheBitmapWithTheOuterBytesExchanged) {
    struct Case {
        const char* what;
        std::vector<Bytes> rows;
    };
    const Case cases[] = {
        {"one record of two rows", {bitmapRowData(2, 2, join({kRow0, kRow1}))}},
        {"two records of one row", {bitmapRowData(2, 1, kRow0), bitmapRowData(2, 1, kRow1)}},
        {"a record may carry bytes after its rows",
         {bitmapRowData(2, 1, join({kRow0, Bytes{0xEE}})), bitmapRowData(2, 1, kRow1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drw::ObjectRecord record = bitmapRecord(0, 0, 40, 30, 2, 2);
        // The origin is added before y is negated: the corners (0, 0) and (40, 30) become (100,
        // 50) and (140, 80) in the file's terms, then (100, -50) and (140, -80) in the vector.
        withOrigin(record, 100, 50);
        const LoadedDrawing drawing = loadDrawing(bitmapFile(record, c.rows));
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(kindsOf(drawing), (std::vector<uint32_t>{VEC_RASTER, VEC_RECTANGLE}));
        const LoadedObject& raster = drawing.objects[0];
        expectPoint(raster.points[0], 100, -50, "first corner");
        expectPoint(raster.points[1], 140, -80, "second corner");
        EXPECT_EQ(raster.bitmapWidth, 2);
        EXPECT_EQ(raster.bitmapHeight, 2);
        ASSERT_EQ(raster.rows.size(), 2u);
        // The first and third byte of each pixel change places and the middle one stays: (1, 2, 3)
        // (4, 5, 6) is stored as 3, 2, 1, 6, 5, 4.
        EXPECT_EQ(raster.rows[0], (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
        EXPECT_EQ(raster.rows[1], (std::vector<uint8_t>{9, 8, 7, 12, 11, 10}));
    }
}

TEST_F(BitmapTest, WideImageInOneRecordPerRow) {
    // 300 pixels a row: rows longer than a small record, read through the large buffer.
    const int16_t width = 300;
    // Each pixel differs from its neighbours, so a shifted row would show. The casts keep the low
    // eight bits, so the values repeat after 256 pixels.
    Bytes row;
    for (int i = 0; i < width; ++i)
        row.insert(row.end(), {static_cast<uint8_t>(i), 0x80, static_cast<uint8_t>(255 - i)});
    // The first record holds one row of 900 bytes and the second holds two, which gives the three
    // rows of the image.
    const LoadedDrawing drawing = loadDrawing(
        bitmapFile(bitmapRecord(0, 0, 10, 10, width, 3),
                   {bitmapRowData(width, 1, row), bitmapRowData(width, 2, join({row, row}))}));
    ASSERT_EQ(drawing.status, 1);
    const LoadedObject& raster = drawing.objects[0];
    ASSERT_EQ(raster.rows.size(), 3u);
    for (const auto& stored : raster.rows) {
        ASSERT_EQ(stored.size(), row.size());
        // Pixel 7 starts at byte 21 and was written as 7, 0x80, 248, so with the outer bytes
        // exchanged it reads 248, 0x80, 7.
        EXPECT_EQ(stored[3 * 7 + 0], 255 - 7);
        EXPECT_EQ(stored[3 * 7 + 1], 0x80);
        EXPECT_EQ(stored[3 * 7 + 2], 7);
    }
}

// A zero width or height is valid and still adds a raster object. The rectangle behind it shows
// that the reader took the right number of row records: none for height 0, but one for width 0
// with height 2.
TEST_F(BitmapTest, ImageWithoutPixelsIsAddedEmpty) {
    struct Case {
        const char* what;
        int16_t width, height;
        std::vector<Bytes> rows;
    };
    const Case cases[] = {
        {"no rows: no row record is read", 2, 0, {}},
        {"no columns: the rows carry no pixels", 0, 2, {bitmapRowData(0, 2, {})}},
        {"nothing at all", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing =
            loadDrawing(bitmapFile(bitmapRecord(0, 0, 8, 8, c.width, c.height), c.rows));
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(kindsOf(drawing), (std::vector<uint32_t>{VEC_RASTER, VEC_RECTANGLE}));
        EXPECT_TRUE(drawing.objects[0].rows.empty());
    }
}

// The row data is valid for a 2 x 2 image at 24 bits, so the depth alone causes the refusal. It
// has its own status, -27, apart from the -9 for row data that does not fit.
TEST_F(BitmapTest, OnlyTwentyFourBitImagesAreAccepted) {
    for (int16_t bits : {1, 8, 16, 32, 0, -24}) {
        SCOPED_TRACE(bits);
        const LoadedDrawing drawing = loadDrawing(bitmapFile(
            bitmapRecord(0, 0, 8, 8, 2, 2, bits), {bitmapRowData(2, 2, join({kRow0, kRow1}))}));
        EXPECT_EQ(drawing.status, -27);
    }
}

TEST_F(BitmapTest, RowDataThatDoesNotFitIsInvalid) {
    struct Case {
        const char* what;
        int16_t width, height, stride;
        std::vector<Bytes> rows;
        int32_t status;
        // Stays true unless a case sets it; the last case turns it off to cut the file after one
        // of two rows, which gives -7 instead of -9.
        bool complete = true;
    };
    // Each case breaks one rule. For width 2 the stride must be exactly 6, so 8 and 4 both fail.
    // The negative width comes with stride -6, which still agrees with three bytes a pixel,
    // leaving the sign as the error. One row followed by two makes three for a height of 2, and 11
    // pixel bytes fall one short of the 12 that two rows need.
    const Case cases[] = {
        {"a stride longer than three bytes a pixel",
         2,
         2,
         8,
         {bitmapRowData(2, 2, join({kRow0, kRow1}))},
         -9},
        {"a stride shorter than three bytes a pixel",
         2,
         2,
         4,
         {bitmapRowData(2, 2, join({kRow0, kRow1}))},
         -9},
        {"a negative width", -2, 2, -6, {bitmapRowData(2, 2, join({kRow0, kRow1}))}, -9},
        {"a negative height", 2, -2, 6, {}, -9},
        {"pixels per row other than the width",
         2,
         2,
         6,
         {bitmapRowData(3, 1, join({kRow0, Bytes{0, 0, 0}})), bitmapRowData(2, 1, kRow1)},
         -9},
        {"more rows than the image still needs",
         2,
         2,
         6,
         {bitmapRowData(2, 1, kRow0), bitmapRowData(2, 2, join({kRow1, kRow1}))},
         -9},
        {"a record shorter than its rows",
         2,
         2,
         6,
         {bitmapRowData(2, 2, join({kRow0, Bytes{7, 8, 9, 10, 11}}))},
         -9},
        {"a record shorter than its row header", 2, 2, 6, {Bytes{0, 0, 0, 0, 2, 0, 2}}, -9},
        {"an empty row record", 2, 2, 6, {Bytes{}}, -9},
        {"the file ends inside the rows", 2, 2, 6, {bitmapRowData(2, 1, kRow0)}, -7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing = loadDrawing(bitmapFile(
            bitmapRecord(0, 0, 8, 8, c.width, c.height, 24, c.stride), c.rows, c.complete));
        EXPECT_EQ(drawing.status, c.status);
    }
}

// A record that announces zero rows neither ends the image nor counts towards its height; the next
// record still supplies both rows.
TEST_F(BitmapTest, RowRecordsWithoutRowsAreReadPast) {
    const LoadedDrawing drawing = loadDrawing(
        bitmapFile(bitmapRecord(0, 0, 8, 8, 2, 2),
                   {bitmapRowData(2, 0, {}), bitmapRowData(2, 2, join({kRow0, kRow1}))}));
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects[0].rows.size(), 2u);
    EXPECT_EQ(drawing.objects[0].rows[1], (std::vector<uint8_t>{9, 8, 7, 12, 11, 10}));
}

// The frame and the quarter turn (900 tenths of a degree) are set on purpose and must leave no
// trace: the corners come out as (0, 0) and (40, -30), changed only by the sign of y.
TEST_F(BitmapTest, BitmapIsNotScaledOrRotated) {
    drw::ObjectRecord record = bitmapRecord(0, 0, 40, 30, 1, 1);
    withFrame(record, 0, 0, 100, 100, 100, 100);
    record.rotation = 900;
    const LoadedDrawing drawing = loadDrawing(bitmapFile(record, {bitmapRowData(1, 1, {1, 2, 3})}));
    ASSERT_EQ(drawing.status, 1);
    expectPoint(drawing.objects[0].points[0], 0, 0);
    expectPoint(drawing.objects[0].points[1], 40, -30);
}

} // namespace
} // namespace drwtest
