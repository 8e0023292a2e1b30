// Running out of memory at each allocation of a load that holds every object kind: the load
// fails with -1, the caller's drawing is left empty and nothing is leaked (the fixture and
// the test host check the raster kernel's account after every call).
#include <gtest/gtest.h>

#include <optional>

#include "allocation_sweep.h"
#include "import_support.h"

namespace drwtest {
namespace {

class OutOfMemoryTest : public FilterTest {};

// Every kind but the text block, inside a symbol and an instance, with two point lists of
// growing length so that the point buffer grows.
Bytes everyKind() {
    DrwBuilder b = drawingOfVersion(4);
    b.object(symbolRecord(20, 10, 10)).object(instanceRecord(2, 5, 5, 0xC2, 0x00FF00));
    b.object(lineRecord(0, 0, 10, 10));
    b.object(frameRecord(drw::kFileRectangle, 0, 0, 20, 10));
    b.object(frameRecord(drw::kFileEllipse, 0, 0, 20, 10));
    b.object(frameRecord(drw::kFileEllipse2, 0, 0, 20, 10));
    for (uint8_t kind : {drw::kFileArc, drw::kFileFilledArc, drw::kFileFilledArc2, drw::kFileArc2})
        b.object(arcRecord(kind, 0, 0, 20, 20, 20, 10, 10, 0));
    b.object(pointListRecord(drw::kFilePolygon, 3)).points({{0, 0}, {9, 0}, {9, 9}});
    b.object(pointListRecord(drw::kFilePolyline, 6))
        .points({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}});
    b.object(pointListRecord(drw::kFileCurve, 4)).points({{0, 0}, {1, 1}, {2, 1}, {3, 0}});
    b.object(pointListRecord(drw::kFileFilledCurve, 7))
        .points({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {0, 0}});
    b.object(textRecord(12, 0, 0, 0x06)).record(drw::kRecordString, stringData("text"));
    b.object(bitmapRecord(0, 0, 8, 8, 2, 2))
        .record(6, bitmapRowData(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    b.layer(2).object(lineRecord(0, 0, 1, 1));
    return b.end().bytes();
}

Bytes textBlockOfThree() {
    return drawingOfVersion(4)
        .object(textBlockRecord(0, 0))
        .record(drw::kRecordTextBlockHeader, textBlockHeaderData(2))
        .record(6, join({textPiece(0, 0, 10, "one"), textPiece(0, 0, 10, "two")}))
        .record(6, textPiece(0, 0, 10, "three"))
        .end()
        .bytes();
}

// Loads `file` with the n-th allocation failing, for n = 1, 2, ... until a load completes
// without reaching the failure, which must hold `objectCount` objects; `check` sees each
// failed run's status and drawing. Returns the number of failed runs.
template <typename Check>
int64_t sweep(Allocator allocator, const Bytes& file, size_t objectCount, Check check) {
    const std::string path = writeTemp("out-of-memory.drw", file);
    // Each run loads into a fresh drawing, made while no failure is injected.
    std::optional<TestVector> vector;
    vector.emplace();
    const SweepResult result = sweepAllocations(
        allocator, [&] { return callLoadVector(path, vector->get()); },
        [&](int64_t n, int32_t status) {
            check(n, status, vector->get());
            vector.emplace();
        });
    if (result.ended) {
        EXPECT_EQ(readObjects(vector->get()).size(), objectCount) << "the load that met no failure";
    }
    return result.failures;
}

TEST_F(OutOfMemoryTest, EveryAllocationOfALoadWithEveryKindFails) {
    const Bytes file = everyKind();
    const LoadedDrawing full = loadDrawing(file);
    ASSERT_EQ(full.status, 1);
    ASSERT_EQ(full.objects.size(), 15u);
    for (Allocator allocator : {Allocator::kRaster, Allocator::kVector}) {
        SCOPED_TRACE(allocatorName(allocator));
        const int64_t failures = sweep(allocator, file, full.objects.size(),
                                       [](int64_t n, int32_t status, VectorHandle* v) {
                                           EXPECT_EQ(status, -1) << "allocation " << n;
                                           EXPECT_EQ(vecGetLayerCount(v), 0) << "allocation " << n;
                                       });
        EXPECT_GT(failures, 0);
    }
}

TEST_F(OutOfMemoryTest, TextBlockLeavesOutAPieceItCannotHold) {
    // A piece whose string or text cannot be allocated is missing and the block goes on;
    // every other failure ends the load.
    for (Allocator allocator : {Allocator::kRaster, Allocator::kVector}) {
        SCOPED_TRACE(allocatorName(allocator));
        int piecesLeftOut = 0;
        sweep(allocator, textBlockOfThree(), 3, [&](int64_t n, int32_t status, VectorHandle* v) {
            if (status == 1) {
                EXPECT_EQ(readObjects(v).size(), 2u) << "allocation " << n;
                ++piecesLeftOut;
            } else {
                EXPECT_EQ(status, -1) << "allocation " << n;
                EXPECT_EQ(vecGetLayerCount(v), 0) << "allocation " << n;
            }
        });
        if (allocator == Allocator::kRaster) {
            EXPECT_GE(piecesLeftOut, 3);
        }
    }
}

} // namespace
} // namespace drwtest
