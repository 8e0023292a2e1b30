// The record loop: the first two records' rules, the length each drawing record must have,
// the file version, skipped types and the end of the drawing.
#include <gtest/gtest.h>

#include "filter_cases.h"
#include "filter_host.h"

namespace drwtest {
namespace {

// Feeds hand-built record sequences to the filter and checks how the reading ends and what it
// passes on. The first test runs a table of files through both the vector load and the info
// request, which must agree on the status. The other two look into the loaded vector: the drawing
// word it received, and the objects left after version records have changed how later objects are
// read.
class RecordLoop : public FilterTest {};

// Starts behind the two opening records, so what a row adds is read under the rules of the body;
// rows about the opening itself use DrwBuilder(true). The same type can fare differently: type 4
// is refused as the second record but skipped here.
DrwBuilder body() {
    return DrwBuilder();
}

TEST_F(RecordLoop, StatusOfEachFile) {
    struct Case {
        const char* what;
        Bytes file;
        // 1 for success, -7 for a file that ends too early, -9 for a record or value that is
        // refused.
        int32_t status;
    };
    // Where a file stops decides its status. With the second record missing, or cut after its
    // length byte, the result is -9; cut within that record's data it is -7, and so is a body that
    // stops before its end record. A layer record needs its exact length, so 3 and 5 bytes are
    // refused, while the stamp may have any length.
    const Case cases[] = {
        {"header, stamp and end record", minimalDrawing(), 1},
        {"generation 1", DrwBuilder(true).header(1).stamp().end().bytes(), 1},
        {"generation 0", DrwBuilder(true).header(0).stamp().end().bytes(), -9},
        {"generation 3", DrwBuilder(true).header(3).stamp().end().bytes(), -9},
        {"a header record of two bytes", DrwBuilder(true).record(255, {2, 0}).stamp().end().bytes(),
         -9},
        {"a header record of no bytes", DrwBuilder(true).record(255, {}).stamp().end().bytes(), -9},
        {"a second record of type 4",
         DrwBuilder(true).header().record(4, {2, 0, 2, 13}).end().bytes(), -9},
        {"a file of the header record alone", DrwBuilder(true).header().bytes(), -9},
        {"a file ending after the stamp's length", DrwBuilder(true).header().raw({4}).bytes(), -9},
        {"a file ending inside the stamp's data",
         DrwBuilder(true).header().raw({4, 3, 2, 0}).bytes(), -7},
        {"a stamp of any length and content", DrwBuilder(true).header().record(3, {}).end().bytes(),
         1},
        {"version 0", body().version(0).end().bytes(), -9},
        {"version 6", body().version(6).end().bytes(), -9},
        {"version -1", body().version(-1).end().bytes(), -9},
        {"version 1", body().version(1).end().bytes(), 1},
        {"version 5", body().version(5).end().bytes(), 1},
        {"a version record of 3 bytes", body().record(33, {4, 0, 0}).end().bytes(), -9},
        {"a drawing word of 3 bytes", body().record(1, {1, 2, 3}).end().bytes(), -9},
        {"a drawing word of 5 bytes", body().record(1, {1, 2, 3, 4, 5}).end().bytes(), -9},
        {"record 10 of 2 bytes", body().record(10, {7, 7}).end().bytes(), 1},
        {"record 10 of 3 bytes", body().record(10, {7, 7, 7}).end().bytes(), -9},
        {"a layer record of 3 bytes", body().record(5, {1, 0, 0}).end().bytes(), -9},
        {"a layer record of 5 bytes", body().record(5, {1, 0, 0, 0, 0}).end().bytes(), -9},
        {"an end record with data", body().record(254, {0}).bytes(), -9},
        {"types 0, 255 and 100 in the body are skipped",
         body().record(0, {1}).record(255, {1, 2}).record(100, {}).end().bytes(), 1},
        {"a second stamp in the body is skipped", body().stamp().stamp().end().bytes(), 1},
        {"records that follow objects are skipped on their own",
         body().record(4, {9}).record(6, {1, 2, 3}).record(8, {'x'}).record(31, {}).end().bytes(),
         1},
        {"a file without an end record", body().version(4).layer().bytes(), -7},
        {"a file cut inside a body record", body().raw({5, 5, 1, 0}).bytes(), -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeTemp("loop.drw", c.file);
        TestVector vector;
        EXPECT_EQ(callLoadVector(path, vector.get()), c.status) << "vector load";
        EXPECT_EQ(callInfo(path).status, c.status) << "info";
    }
}

TEST_F(RecordLoop, DrawingWordReachesTheVector) {
    // The second word has its top bit set, so it also shows that all 32 bits arrive unsigned.
    const std::string path =
        writeTemp("word.drw", body().drawingWord(0x1234ABCD).drawingWord(0x89ABCDEF).end().bytes());
    TestVector vector;
    ASSERT_EQ(callLoadVector(path, vector.get()), 1);
    EXPECT_EQ(vector.handle.drawingWord, 0x89ABCDEFu) << "the last record wins";
}

// A line object exists from version 2 on; version 1 passes over it. A file without a
// version record is read as version 5.
TEST_F(RecordLoop, VersionSelectsTheObjectLayout) {
    struct Case {
        const char* what;
        Bytes file;
        int objects;
    };
    // In the last row the first line is read as version 5 and counts; version(1) then takes
    // effect, the second line is passed over, and the total stays 1.
    const Case cases[] = {
        {"no version record", body().layer().object(line(0, 0, 50, 50)).end().bytes(), 1},
        {"version 1", body().version(1).layer().object(line(0, 0, 50, 50)).end().bytes(), 0},
        {"version 5", body().version(5).layer().object(line(0, 0, 50, 50)).end().bytes(), 1},
        {"a version record after an object applies to the objects after it",
         body()
             .layer()
             .object(line(0, 0, 50, 50))
             .version(1)
             .object(line(0, 0, 9, 9))
             .end()
             .bytes(),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestVector vector;
        // Passing over an object is no failure: the load still returns 1, and the layer exists
        // with 0 objects.
        ASSERT_EQ(callLoadVector(writeTemp("version.drw", c.file), vector.get()), 1);
        const std::vector<LayerView> layers = layersOf(vector.get());
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0].objects, c.objects);
    }
}

} // namespace
} // namespace drwtest
