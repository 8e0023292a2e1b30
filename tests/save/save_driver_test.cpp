// The save driver: header records, layer records with their counts and attributes, the end
// record, and what a failed write, open or allocation does to a save.
#include <fstream>
#include <iterator>
#include <cstring>

#include "allocation_sweep.h"
#include "raster_test_control.h"
#include "save_support.h"
#include "vector_test_control.h"

namespace savetest {
namespace {

using drw::ObjectRecord;
using drwtest::DrwBuilder;

class SaveDriverTest : public SaveTest {
  protected:
    // A raster object of 2 x 2 black pixels: one bitmap object record and one row record.
    void addRaster() {
        VecRaster raster;
        std::memset(&raster, 0, sizeof raster);
        raster.header.size = sizeof raster;
        raster.header.objectKind = VEC_RASTER;
        raster.pointA = point(0, 10);
        raster.pointB = point(10, 0);
        raster.bitmapSize = 172;
        // Built apart and copied in: the description's bitmap field is not 8-byte aligned in
        // 64-bit builds.
        BitmapHandle bitmap;
        std::memset(&bitmap, 0, sizeof bitmap);
        ASSERT_EQ(krnCreateBitmap(&bitmap, sizeof bitmap, 1, 2, 2, 24, 0, 0, 0, 0, 0), 1);
        std::memcpy(&raster.bitmap, &bitmap, sizeof bitmap);
        add(raster);
        krnFreeBitmap(&bitmap);
    }

    ObjectRecord lineRecord(int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
        ObjectRecord record = drwtest::objectRecord(drw::kFileLine);
        record.penWidth = 5; // the default pen is one unit wide
        record.payload.line.startX = startX;
        record.payload.line.startY = startY;
        record.payload.line.endX = endX;
        record.payload.line.endY = endY;
        return record;
    }
};

TEST_F(SaveDriverTest, DrawingWithoutLayersIsTheFiveHeaderAndEndRecords) {
    const Bytes expected = {0x01, 0xFF, 0x02, 0x04, 0x03, 0x02, 0x00, 0x02, 0x0D, 0x02,
                            0x21, 0x04, 0x00, 0x04, 0x01, 0xFF, 0x04, 0x00, 0x00, 0xFE};
    EXPECT_EQ(saveOk(), expected);
}

TEST_F(SaveDriverTest, DrawingWordIsCarriedUnchanged) {
    vector.get()->drawingWord = 0xFF000702u;
    EXPECT_EQ(saveOk(), savedFile(0xFF000702u).end().bytes());
}

TEST_F(SaveDriverTest, LayerWithoutObjectsGetsItsThreeRecordsOnly) {
    addLayer(0x12345, 0xFFFF0007u); // the attributes go out as their low 16 bits
    const Bytes expected =
        savedFile().layer(1, 0).primaryAttribute(0x2345).secondaryAttribute(0x0007).end().bytes();
    EXPECT_EQ(saveOk(), expected);
}

TEST_F(SaveDriverTest, LayersGoOutInOrderWithTheirNumbersAndObjects) {
    addLayer(1, 2);
    auto a = vecdesc::line(point(1, -2), point(3, -4));
    add(a);
    addLayer(3, 4);
    addLayer(5, 6);
    auto b = vecdesc::line(point(5, -6), point(7, -8));
    add(b);
    add(a);
    const Bytes expected = savedFile()
                               .layer(1, 1)
                               .primaryAttribute(1)
                               .secondaryAttribute(2)
                               .object(lineRecord(1, 2, 3, 4))
                               .layer(2, 0)
                               .primaryAttribute(3)
                               .secondaryAttribute(4)
                               .layer(3, 2)
                               .primaryAttribute(5)
                               .secondaryAttribute(6)
                               .object(lineRecord(5, 6, 7, 8))
                               .object(lineRecord(1, 2, 3, 4))
                               .end()
                               .bytes();
    EXPECT_EQ(saveOk(), expected);
}

// Every object the layer holds counts once, whatever records it takes: here two rasters of
// an object record and a row record each, and a line.
TEST_F(SaveDriverTest, EveryObjectIsCountedOnceWhateverRecordsItTakes) {
    addLayer(9, 9);
    addRaster();
    auto line = vecdesc::line(point(1, -2), point(3, -4));
    add(line);
    addRaster();
    const std::vector<SavedRecord> records = parseRecords(saveOk());
    const std::vector<uint8_t> types = {255, 3, 33, 1, 5, 17, 29, 7, 34, 7, 7, 34, 254};
    ASSERT_EQ(records.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(records[i].type, types[i]) << "record " << i;
    EXPECT_EQ(records[4].data, (Bytes{0x01, 0x00, 0x03, 0x00}));
    EXPECT_EQ(val(asObject(records[7]).kind), drw::kFileBitmap);
    EXPECT_EQ(val(asObject(records[9]).kind), drw::kFileLine);
}

TEST_F(SaveDriverTest, ObjectCountIsStoredAsItsLow16Bits) {
    addLayer();
    for (int i = 0; i < 65537; ++i)
        addRaster();
    const std::vector<SavedRecord> records = parseRecords(saveOk());
    ASSERT_EQ(records.size(), 8u + 2u * 65537u);
    EXPECT_EQ(records[4].type, drw::kRecordLayer);
    EXPECT_EQ(records[4].data, (Bytes{0x01, 0x00, 0x01, 0x00}));
}

// A refused object ends the save before the file is created: an existing file of that name
// keeps its bytes, and no new one is made.
TEST_F(SaveDriverTest, FailingObjectEndsTheSaveBeforeTheFileIsTouched) {
    addLayer();
    auto good = vecdesc::line(point(1, -2), point(3, -4));
    // 70000 units from end to end: more than 16 bits, whatever the origin.
    auto bad = vecdesc::line(point(70000, 0), point(0, 0));
    add(good);
    add(bad);
    add(good);
    addLayer();
    add(good);
    int32_t status = 0;
    EXPECT_TRUE(save(status, "refused.drw").empty()) << "no file is made";
    EXPECT_EQ(status, -9);

    const std::string kept = drwtest::tempPath("kept.drw");
    std::ofstream(kept, std::ios::binary) << "earlier bytes";
    EXPECT_EQ(drwtest::callSave(vector.get(), kept), -9);
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier bytes");
}

TEST_F(SaveDriverTest, UncreatableFileFailsWithMinus7) {
    int32_t status = 0;
    const Bytes file = save(status, "no-such-folder/saved.drw");
    EXPECT_EQ(status, -7);
    EXPECT_TRUE(file.empty());
}

// A drawing that exercises every writer's records and the point buffer.
class SaveFaultTest : public SaveDriverTest {
  protected:
    void SetUp() override {
        SaveDriverTest::SetUp();
        addLayer(1, 2);
        add(line);
        add(polyline);
        add(polygon);
        add(path);
        add(text);
        addLayer(3, 4);
        add(curve);
        add(arc);
    }

    std::vector<VecPoint> points{point(0, 0), point(10, -10), point(20, 5), point(-3, 7)};
    std::vector<uint8_t> types{VEC_PT_MOVETO, VEC_PT_LINETO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO};
    std::vector<VecPoint> pathPoints{point(0, 0),  point(10, 0), point(20, 5), point(30, 5),
                                     point(40, 0), point(50, 5), point(60, 0)};
    std::vector<uint8_t> pathTypes{VEC_PT_MOVETO,
                                   VEC_PT_LINETO,
                                   VEC_PT_BEZIERTO,
                                   VEC_PT_BEZIERTO,
                                   VEC_PT_BEZIERTO,
                                   VEC_PT_MOVETO,
                                   VEC_PT_LINETO + VEC_PT_CLOSEFIGURE};
    std::u16string string = u"Fault";
    VecLine line = vecdesc::line(point(1, 2), point(3, 4));
    VecPolyline polyline = vecdesc::polyline(points);
    VecPolygon polygon = vecdesc::polygon(points);
    VecPolyDraw path = vecdesc::polyDraw(pathPoints, pathTypes);
    VecText text = vecdesc::text(string, point(5, 5), 12);
    VecCurve curve = vecdesc::curve(points);
    VecArc arc = vecdesc::arc(point(0, 0), 10, 0, 90);
};

TEST_F(SaveFaultTest, WriteFailingAtAnyByteGivesMinus7AndAPrefix) {
    const Bytes full = saveOk("full.drw");
    ASSERT_GT(full.size(), 100u);
    for (size_t n = 0; n < full.size(); ++n) {
        krnTestFailWritesAfter(static_cast<int64_t>(n));
        int32_t status = 0;
        const Bytes file = save(status, "cut.drw");
        krnTestResetFaults();
        ASSERT_EQ(status, -7) << "write failing after " << n << " bytes";
        ASSERT_EQ(file, Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(n)))
            << "write failing after " << n << " bytes";
    }
}

TEST_F(SaveFaultTest, AllocationFailingAnywhereGivesMinus1AndLeaksNothing) {
    const Bytes full = saveOk("full.drw");
    const drwtest::SweepResult result = drwtest::sweepAllocations(
        drwtest::Allocator::kRaster,
        [&] {
            int32_t status = 0;
            save(status, "oom.drw");
            return status;
        },
        [&](int64_t n, int32_t status) {
            EXPECT_EQ(status, -1) << "allocation " << n << " failing";
            expectNoFilterBlocks("after a failed allocation");
        });
    EXPECT_GE(result.failures, 4); // scratch, point buffer, both path buffers, the text buffer
}

TEST_F(SaveFaultTest, KernelAllocationFailingAnywhereGivesMinus1AndReleasesEveryCopy) {
    const Bytes full = saveOk("full.drw");
    const int64_t kernelBlocks = vecTestLiveBlocks();
    const drwtest::SweepResult result = drwtest::sweepAllocations(
        drwtest::Allocator::kVector,
        [&] {
            int32_t status = 0;
            save(status, "oom.drw");
            EXPECT_EQ(vecTestLiveBlocks(), kernelBlocks) << "a copy left behind";
            return status;
        },
        [&](int64_t n, int32_t status) {
            EXPECT_EQ(status, -1) << "kernel allocation " << n << " failing";
        });
    EXPECT_TRUE(result.ended);
}

TEST_F(SaveFaultTest, PointBufferIsAllocatedOncePerLongestList) {
    // Saving the same drawing with more point lists of the same length makes no further
    // allocation in the filter.
    const int64_t before = krnTestAllocationCount();
    saveOk("once.drw");
    const int64_t oneSave = krnTestAllocationCount() - before;
    for (int i = 0; i < 20; ++i)
        add(polyline);
    const int64_t again = krnTestAllocationCount();
    saveOk("twice.drw");
    EXPECT_EQ(krnTestAllocationCount() - again, oneSave);
}

} // namespace
} // namespace savetest
