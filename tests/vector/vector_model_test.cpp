// The vector kernel's drawing model: handles, layers, objects, deep copies, refused
// descriptions, enumeration and out-of-memory behaviour.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "vector_fixture.h"

using namespace vectest;

namespace {

// --- Handles -------------------------------------------------------------------------------

TEST(VectorHandleTest, InitSetsUpAnEmptyDrawingWithZeroPublicFields) {
    VectorHandle v;
    // The fill makes any field that vecInit leaves unset show up as garbage instead of passing as
    // an accidental zero.
    std::memset(&v, 0xCD, sizeof v);
    ASSERT_EQ(vecInit(&v), 1);
    EXPECT_EQ(v.size, 908u);
    EXPECT_NE(v.magic, 0u);
    EXPECT_NE(+v.drawing, nullptr);
    // The four edges are joined with a bitwise or, so the result is zero only when each of them is
    // zero.
    EXPECT_EQ(v.viewport.left | v.viewport.top | v.viewport.right | v.viewport.bottom, 0);
    EXPECT_EQ(v.drawingWord, 0u);
    EXPECT_EQ(v.paintOver, 0);
    EXPECT_EQ(vecGetLayerCount(&v), 0);
    EXPECT_EQ(vecFree(&v), 1);
}

// Keeps two states apart that are easily confused: a zero-filled handle can be freed but is
// refused with -9 by other calls, while a handle that was set up and then freed still answers,
// with no layers.
TEST(VectorHandleTest, FreeIsHarmlessTwiceAndOnAZeroFilledHandle) {
    int64_t before = vecTestLiveBlocks();
    VectorHandle zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    EXPECT_EQ(vecFree(&zeroed), 1);
    EXPECT_EQ(vecFree(&zeroed), 1);
    EXPECT_EQ(vecGetLayerCount(&zeroed), -9) << "a handle vecInit never saw is not usable";

    VectorHandle v;
    ASSERT_EQ(vecInit(&v), 1);
    LayerDescription d = layerDescription();
    // The layer gives vecFree something to release, so the block count below would reveal content
    // left behind by either free.
    ASSERT_EQ(vecAddLayer(&v, &d, nullptr, VEC_LAYER_LAST), 1);
    EXPECT_EQ(vecFree(&v), 1);
    EXPECT_EQ(vecFree(&v), 1);
    EXPECT_EQ(vecTestLiveBlocks(), before);
    EXPECT_EQ(vecGetLayerCount(&v), 0) << "a freed handle reads as an empty drawing";
}

TEST(VectorHandleTest, FreedHandleCanBeEmptiedAndFilledAgain) {
    // A failed load frees the caller's handle; the next load empties it and adds layers.
    VectorHandle v;
    ASSERT_EQ(vecInit(&v), 1);
    ASSERT_EQ(vecFree(&v), 1);
    // Emptying is what makes a freed handle ready for content again. Numbering starts over, so the
    // first layer added afterwards is number 1.
    ASSERT_EQ(vecEmpty(&v), 1);
    LayerDescription d = layerDescription();
    LayerHandle layer{};
    ASSERT_EQ(vecAddLayer(&v, &d, &layer, VEC_LAYER_LAST), 1);
    EXPECT_EQ(layer.number, 1u);
    VecLine l = sampleLine(point(0, 0), point(1, 1));
    EXPECT_EQ(vecAddObject(&v, &layer, VEC_LINE, &l.header, nullptr), 1);
    EXPECT_EQ(vecFree(&v), 1);
}

// Emptying removes the layers and their objects but keeps the handle's own fields, as the value 77
// shows.
TEST_F(VectorTest, EmptyRemovesContentRestartsNumberingAndStalesHandles) {
    ObjectHandle object = add(VEC_LINE, sampleLine(point(0, 0), point(5, 5)));
    vector.drawingWord = 77;
    ASSERT_EQ(vecEmpty(&vector), 1);
    EXPECT_EQ(vecGetLayerCount(&vector), 0);
    EXPECT_EQ(vector.drawingWord, 77u) << "the handle's own fields are not content";

    LayerDescription d = layerDescription();
    ASSERT_EQ(vecAddLayer(&vector, &d, &layer, VEC_LAYER_LAST), 1);
    EXPECT_EQ(layer.number, 1u);
    ObjectHandle again = add(VEC_LINE, sampleLine(point(1, 1), point(2, 2)));
    // The new object takes the same index and layer as the old one, and both are lines, so only
    // the serial can tell the two handles apart. Without these checks the refusal below could
    // merely mean that the old place no longer exists.
    ASSERT_EQ(again.index, object.index);
    ASSERT_EQ(again.layer, object.layer);
    auto out = describe<VecLine>(VEC_LINE);
    EXPECT_EQ(vecGetObject(&vector, &object, VEC_LINE, &out.header), -9)
        << "a handle from before the emptying must not reach the new object";
}

TEST_F(VectorTest, AdjustSizeKeepsTheDrawingsAspectRatio) {
    struct Case {
        const char* name;
        std::vector<VecLine> lines; // the drawing
        int32_t mode, width, height;
        int32_t status, wantWidth, wantHeight;
    };
    // The requested size is the outer limit and one side shrinks to fit the extent of the drawing.
    // An extent of 100 by 50 in 400 by 400 gives 400 * 50 / 100 = 200 for the height; 3 by 1 in
    // 100 by 100 gives 33.3, rounded to 33; 1000 by 1 in 400 by 400 gives 0.4, raised to 1. An
    // extent with a zero side has no usable ratio, so the request stays.
    const std::vector<Case> cases = {
        {"wide drawing limits the height",
         {sampleLine(point(0, 0), point(100, -50))},
         0,
         400,
         400,
         1,
         400,
         200},
        {"tall drawing limits the width",
         {sampleLine(point(0, 0), point(50, 100))},
         0,
         400,
         400,
         1,
         200,
         400},
        {"rounds to the nearest pixel",
         {sampleLine(point(0, 0), point(3, 1))},
         0,
         100,
         100,
         1,
         100,
         33},
        {"never below one pixel",
         {sampleLine(point(0, 0), point(1000, 1))},
         0,
         400,
         400,
         1,
         400,
         1},
        {"empty drawing keeps the request", {}, 0, 640, 480, 1, 640, 480},
        {"a single point keeps the request",
         {sampleLine(point(3, 3), point(3, 3))},
         0,
         640,
         480,
         1,
         640,
         480},
        {"a flat line keeps the request",
         {sampleLine(point(0, 0), point(10, 0))},
         0,
         640,
         480,
         1,
         640,
         480},
        {"other modes are refused",
         {sampleLine(point(0, 0), point(100, -50))},
         1,
         400,
         400,
         -9,
         400,
         400},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(vecEmpty(&vector), 1);
        // Emptying has made the fixture's layer handle stale, and add() uses that handle, so it is
        // filled again before the lines of each case go in.
        LayerDescription d = layerDescription();
        ASSERT_EQ(vecAddLayer(&vector, &d, &layer, VEC_LAYER_LAST), 1);
        for (const VecLine& l : c.lines)
            add(VEC_LINE, l);
        int32_t w = c.width, h = c.height;
        EXPECT_EQ(vecAdjustSize(&vector, c.mode, &w, &h), c.status) << c.name;
        // The sizes are checked for the refused mode as well: a refusal must leave the caller's
        // numbers alone.
        EXPECT_EQ(w, c.wantWidth) << c.name;
        EXPECT_EQ(h, c.wantHeight) << c.name;
    }
}

// Only the returned status is checked here. A missing pan record and a handle that was never set
// up are both refused with -9.
TEST_F(VectorTest, ViewOperationsAcceptTheirArgumentsAndRefuseBadHandles) {
    VecPan pan{3, -4};
    EXPECT_EQ(vecResetViewA(&vector, 0, 0), 1);
    EXPECT_EQ(vecResetViewB(&vector, 0), 1);
    EXPECT_EQ(vecResetViewC(&vector, 0), 1);
    EXPECT_EQ(vecSetPan(&vector, &pan), 1);
    EXPECT_EQ(vecSetPan(&vector, nullptr), -9);
    VectorHandle zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    EXPECT_EQ(vecResetViewC(&zeroed, 0), -9);
    EXPECT_EQ(vecSetPan(&zeroed, &pan), -9);
}

// --- Layers --------------------------------------------------------------------------------

TEST_F(VectorTest, LayersAreNumberedInTheOrderTheyAreAdded) {
    // The fixture has already added a layer, so these two become the second and third. Indices
    // count from 0 and numbers from 1, which is why the loop below expects i and i + 1.
    LayerDescription d = layerDescription();
    LayerHandle second{}, third{};
    ASSERT_EQ(vecAddLayer(&vector, &d, &second, VEC_LAYER_LAST), 1);
    ASSERT_EQ(vecAddLayer(&vector, &d, &third, VEC_LAYER_LAST), 1);
    EXPECT_EQ(vecGetLayerCount(&vector), 3);
    EXPECT_EQ(layer.number, 1u);
    EXPECT_EQ(second.number, 2u);
    EXPECT_EQ(third.number, 3u);
    for (int32_t i = 0; i < 3; ++i) {
        LayerHandle h{};
        ASSERT_EQ(vecGetLayerByIndex(&vector, i, &h), 1);
        EXPECT_EQ(h.index, static_cast<uint32_t>(i));
        EXPECT_EQ(h.number, static_cast<uint32_t>(i + 1));
    }
}

TEST_F(VectorTest, LayerIndexOutsideTheLayersIsRefusedAndChangesNothing) {
    // The drawing has one layer, so index 1 is the first one outside it. The values 111 and 222
    // are markers that show a refused call writes nothing to the handle.
    for (int32_t index : {-1, 1, 2, INT_MIN, INT_MAX}) {
        LayerHandle h{111, 222};
        EXPECT_EQ(vecGetLayerByIndex(&vector, index, &h), -9) << index;
        EXPECT_EQ(h.index, 111u) << index;
        EXPECT_EQ(h.number, 222u) << index;
    }
}

TEST_F(VectorTest, LayerDescriptionRoundTripsWithPrivateDataUntouched) {
    int privateThing = 0;
    LayerDescription in = layerDescription(u"Walls");
    in.primaryAttribute = 0;
    in.secondaryAttribute = 42;
    // The private pointer is an opaque value to the kernel: the same address comes back, and
    // neither reading the layer nor freeing the description changes what it points to.
    in.privateData = &privateThing;
    ASSERT_EQ(vecSetLayer(&vector, &layer, &in), 1);

    LayerDescription out;
    std::memset(&out, 0, sizeof out); // the load side asks with a zero-filled record
    ASSERT_EQ(vecGetLayer(&vector, &layer, &out), 1);
    EXPECT_EQ(out.size, sizeof(LayerDescription));
    EXPECT_EQ(std::u16string(out.name), u"Walls");
    EXPECT_EQ(out.primaryAttribute, 0u);
    EXPECT_EQ(out.secondaryAttribute, 42u);
    EXPECT_EQ(+out.privateData, &privateThing);
    EXPECT_EQ(vecFreeLayer(&out), 1);
    EXPECT_EQ(privateThing, 0);
}

TEST_F(VectorTest, UnterminatedLayerNameIsStoredTerminated) {
    // The whole name array is filled, leaving no zero in it. The stored name reads back as 63
    // units, so the last place is given up for the terminator and the std::u16string constructor
    // below cannot run past the array.
    LayerDescription in = layerDescription();
    for (char16_t& unit : in.name)
        unit = u'x';
    ASSERT_EQ(vecSetLayer(&vector, &layer, &in), 1);
    LayerDescription out{};
    ASSERT_EQ(vecGetLayer(&vector, &layer, &out), 1);
    EXPECT_EQ(std::u16string(out.name).size(), 63u);
}

TEST_F(VectorTest, BadLayerCallsAreRefused) {
    LayerDescription good = layerDescription();
    LayerDescription shortOne = good;
    shortOne.size = 143;
    // This handle has the index of a real layer but the wrong number, so it tests that the number
    // is compared as well. The next handle has an index with no layer behind it.
    LayerHandle stale{layer.index, layer.number + 1};
    LayerHandle outside{5, 6};
    LayerDescription out{};
    struct Case {
        const char* name;
        std::function<int32_t()> call;
    };
    const std::vector<Case> cases = {
        {"add with a wrong size", [&] { return vecAddLayer(&vector, &shortOne, nullptr, 4); }},
        {"add at another place", [&] { return vecAddLayer(&vector, &good, nullptr, 0); }},
        {"add at place 5", [&] { return vecAddLayer(&vector, &good, nullptr, 5); }},
        {"add without description", [&] { return vecAddLayer(&vector, nullptr, nullptr, 4); }},
        {"set with a wrong size", [&] { return vecSetLayer(&vector, &layer, &shortOne); }},
        {"set through a stale handle", [&] { return vecSetLayer(&vector, &stale, &good); }},
        {"get through a stale handle", [&] { return vecGetLayer(&vector, &stale, &out); }},
        {"get outside the layers", [&] { return vecGetLayer(&vector, &outside, &out); }},
        {"free nothing", [&] { return vecFreeLayer(nullptr); }},
    };
    // The calls run one after another on the same drawing; the layer count at the end shows that
    // none of the refused additions left a layer behind.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), -9) << c.name;
    EXPECT_EQ(vecGetLayerCount(&vector), 1);
}

// --- Enumeration ---------------------------------------------------------------------------

struct Recorder {
    std::vector<int32_t> results; // what the callback answers, call by call
    std::vector<uint32_t> seen;   // layer numbers or object indices, in call order
};

// The number is recorded before the answer is looked up, so the first call returns results[0]. The
// results must hold at least one entry for each call that is made.
int32_t recordLayer(VectorHandle*, LayerHandle* layer, void* user) {
    auto* r = static_cast<Recorder*>(user);
    r->seen.push_back(layer->number);
    return r->results[r->seen.size() - 1];
}

int32_t recordObject(VectorHandle*, ObjectHandle* object, void* user) {
    auto* r = static_cast<Recorder*>(user);
    r->seen.push_back(object->index);
    return r->results[r->seen.size() - 1];
}

TEST_F(VectorTest, EnumerationStopsAtTheFirstResultOtherThanOne) {
    // Two more layers and three lines give three layers and three objects, so that one table of
    // cases serves both kinds of enumeration.
    LayerDescription d = layerDescription();
    ASSERT_EQ(vecAddLayer(&vector, &d, nullptr, VEC_LAYER_LAST), 1);
    ASSERT_EQ(vecAddLayer(&vector, &d, nullptr, VEC_LAYER_LAST), 1);
    for (int i = 0; i < 3; ++i)
        add(VEC_LINE, sampleLine(point(i, 0), point(i, 1)));

    struct Case {
        std::vector<int32_t> results;
        int32_t expected;
        size_t calls;
    };
    // The enumeration returns the callback's own last answer. With 1, -1, 1 it stops after the
    // second call and returns -1; zero and 2 stop it just as a negative answer does, and a full
    // run returns 1.
    const std::vector<Case> cases = {
        {{1, 1, 1}, 1, 3},   {{1, 1, 7}, 7, 3}, {{0, 1, 1}, 0, 1},
        {{1, -1, 1}, -1, 2}, {{2, 1, 1}, 2, 1},
    };
    for (const Case& c : cases) {
        Recorder layers{c.results, {}};
        EXPECT_EQ(vecEnumLayers(&vector, recordLayer, &layers), c.expected);
        EXPECT_EQ(layers.seen.size(), c.calls);
        // Layers are recorded by number, counted from 1, and objects by index, counted from 0,
        // hence the different expectations in the two loops.
        for (size_t i = 0; i < layers.seen.size(); ++i)
            EXPECT_EQ(layers.seen[i], i + 1);

        Recorder objects{c.results, {}};
        EXPECT_EQ(vecEnumObjects(&vector, &layer, recordObject, &objects, 0), c.expected);
        EXPECT_EQ(objects.seen.size(), c.calls);
        for (size_t i = 0; i < objects.seen.size(); ++i)
            EXPECT_EQ(objects.seen[i], i);
    }
}

TEST_F(VectorTest, EnumeratedObjectHandlesReachTheirObjectsInInsertionOrder) {
    for (int i = 0; i < 5; ++i)
        add(VEC_LINE, sampleLine(point(i, 0), point(i, 1)));
    struct Visit {
        VectorTest* test;
        std::vector<double> xs;
    } visit{this, {}};
    // The lambda captures nothing, so it can be passed as a plain function pointer; its state
    // travels through the user pointer instead. Reading an object from inside the enumeration is
    // part of what is tested, and a failed read returns -3, which would end the run and appear as
    // its result.
    auto callback = [](VectorHandle* v, ObjectHandle* object, void* user) {
        auto* visit = static_cast<Visit*>(user);
        EXPECT_EQ(object->kind, static_cast<uint32_t>(VEC_LINE));
        auto d = describe<VecLine>(VEC_LINE);
        if (vecGetObject(v, object, VEC_LINE, &d.header) != 1) return -3;
        visit->xs.push_back(d.pointA.x);
        vecFreeObject(VEC_LINE, &d.header);
        return 1;
    };
    EXPECT_EQ(vecEnumObjects(&vector, &layer, callback, &visit, 0), 1);
    EXPECT_EQ(visit.xs, (std::vector<double>{0, 1, 2, 3, 4}));
}

TEST_F(VectorTest, EnumerationWithoutCallbackOrThroughAStaleLayerIsRefused) {
    // Index 0 exists but number 9 does not, so the handle is stale rather than out of range. The
    // recorder must stay empty, which shows that the refusal comes before the first callback.
    LayerHandle stale{0, 9};
    Recorder r{{1}, {}};
    EXPECT_EQ(vecEnumLayers(&vector, nullptr, nullptr), -9);
    EXPECT_EQ(vecEnumObjects(&vector, &layer, nullptr, nullptr, 0), -9);
    EXPECT_EQ(vecEnumObjects(&vector, &stale, recordObject, &r, 0), -9);
    EXPECT_TRUE(r.seen.empty());
}

// --- Objects: init, add, get, free ---------------------------------------------------------

TEST(VectorObjectTest, InitObjectWritesOnlyTheKernelsHeaderBytes) {
    // The buffer is larger than the header, so a write beyond it would be seen. Only bytes 8 to 31
    // may change; the first eight and everything from 32 on must keep the fill value.
    unsigned char buffer[64];
    std::memset(buffer, 0xAB, sizeof buffer);
    EXPECT_EQ(vecInitObject(reinterpret_cast<VecObjectHeader*>(buffer)), 1);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(buffer[i], 0xAB) << i;
    for (size_t i = 32; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], 0xAB) << i;
    EXPECT_EQ(vecInitObject(nullptr), -9);
}

TEST_F(VectorTest, AddedObjectHandleNamesItsKindLayerAndPlace) {
    LayerDescription d = layerDescription();
    LayerHandle second{};
    ASSERT_EQ(vecAddLayer(&vector, &d, &second, VEC_LAYER_LAST), 1);
    // This line goes into the first layer to show that places are counted per layer. The second
    // rectangle of the second layer has index 1; counted over the whole drawing it would be 2.
    add(VEC_LINE, sampleLine(point(0, 0), point(1, 1)));
    ObjectHandle object{};
    auto r = sampleRectangle(point(0, 0), point(2, -2));
    ASSERT_EQ(vecAddObject(&vector, &second, VEC_RECTANGLE, &r.header, &object), 1);
    ASSERT_EQ(vecAddObject(&vector, &second, VEC_RECTANGLE, &r.header, &object), 1);
    EXPECT_EQ(object.index, 1u);
    EXPECT_EQ(object.kind, static_cast<uint32_t>(VEC_RECTANGLE));
    EXPECT_EQ(object.layer, 1u);
    // The text and bitmap handlers of the load side add without asking for a handle.
    EXPECT_EQ(vecAddObject(&vector, &second, VEC_RECTANGLE, &r.header, nullptr), 1);
}

TEST_F(VectorTest, PointListsAndPointTypesAreCopiedDeeply) {
    std::vector<VecPoint> points = {point(0, 0), point(10, 0), point(10, 10), point(0, 10)};
    std::vector<uint8_t> types = {VEC_PT_MOVETO, VEC_PT_LINETO, VEC_PT_LINETO,
                                  VEC_PT_LINETO | VEC_PT_CLOSEFIGURE};
    auto path = samplePointList<VecPolyDraw>(VEC_POLYDRAW, points);
    path.pointTypes = types.data();
    path.brush = brush(0x777777);
    ObjectHandle object = add(VEC_POLYDRAW, path);

    // The caller reuses and then releases its buffers at once.
    for (VecPoint& p : points)
        p = point(-1, -1);
    std::fill(types.begin(), types.end(), 0);
    points.clear();
    points.shrink_to_fit();
    types.clear();
    types.shrink_to_fit();

    auto out = get<VecPolyDraw>(object, VEC_POLYDRAW);
    ASSERT_EQ(out.pointCount, 4);
    EXPECT_EQ(out.points[2].x, 10);
    EXPECT_EQ(out.points[2].y, 10);
    EXPECT_EQ(out.pointTypes[0], VEC_PT_MOVETO);
    EXPECT_EQ(out.pointTypes[3], VEC_PT_LINETO | VEC_PT_CLOSEFIGURE);
    EXPECT_EQ(out.brush.color, 0x777777u);

    // What the copy points to is the copy's: changing it leaves the stored object alone.
    out.points[2].x = 99;
    auto again = get<VecPolyDraw>(object, VEC_POLYDRAW);
    // Each vecGetObject call allocates its own arrays, so both descriptions have to be released
    // separately.
    EXPECT_NE(+again.points, +out.points);
    EXPECT_EQ(again.points[2].x, 10);
    EXPECT_EQ(vecFreeObject(VEC_POLYDRAW, &out.header), 1);
    // Freeing clears the pointers in the description, so the second call finds nothing left to
    // release.
    EXPECT_EQ(+out.points, nullptr);
    EXPECT_EQ(+out.pointTypes, nullptr);
    EXPECT_EQ(vecFreeObject(VEC_POLYDRAW, &out.header), 1) << "freeing twice is harmless";
    EXPECT_EQ(vecFreeObject(VEC_POLYDRAW, &again.header), 1);
}

TEST_F(VectorTest, TextIsCopiedUpToItsZero) {
    std::u16string buffer = u"Hello";
    // The zero is appended by hand because building the string from a literal stops at the first
    // zero. The buffer then holds "Hello", a zero and "tail", and only the part before the zero
    // may be stored.
    buffer.push_back(0);
    buffer += u"tail";
    auto text = describe<VecText>(VEC_TEXT);
    text.text = buffer.data();
    text.height = 12;
    text.font.lfEscapement = 450;
    ObjectHandle object = add(VEC_TEXT, text);
    // The new contents have the same length, so they overwrite the old ones, the zero included. A
    // kernel that had kept the pointer would return number signs here instead of "Hello".
    buffer.assign(buffer.size(), u'#');

    auto out = get<VecText>(object, VEC_TEXT);
    ASSERT_NE(+out.text, nullptr);
    EXPECT_EQ(std::u16string(out.text), u"Hello");
    EXPECT_EQ(+out.height, 12);
    EXPECT_EQ(out.font.lfEscapement, 450);
    EXPECT_EQ(vecFreeObject(VEC_TEXT, &out.header), 1);
    EXPECT_EQ(+out.text, nullptr);
}

// A reader of a stored text can rely on a string being there: a missing text comes back as a
// pointer to a single zero, not as null.
TEST_F(VectorTest, NullTextIsStoredAsTheEmptyText) {
    auto text = describe<VecText>(VEC_TEXT);
    text.text = nullptr;
    ObjectHandle object = add(VEC_TEXT, text);
    auto out = get<VecText>(object, VEC_TEXT);
    ASSERT_NE(+out.text, nullptr);
    EXPECT_EQ(out.text[0], 0);
    vecFreeObject(VEC_TEXT, &out.header);
}

// Bitmap records sit unaligned inside packed descriptions (in 64-bit builds): the raster
// kernel is handed aligned copies of them.
BitmapHandle bitmapOf(const VecRaster& raster) {
    return raster.bitmap;
}

TEST_F(VectorTest, RasterBitmapIsCopiedAndTheCallersMayBeFreedAtOnce) {
    BitmapHandle bitmap;
    ASSERT_EQ(krnCreateBitmap(&bitmap, 168, 1, 3, 2, 24, 0, 0, 1, 0, 0), 1);
    // The bitmap is created with row order 1 and changed to 0 afterwards. The copy must report 0,
    // so the order is taken from the caller's record as it stands when the object is added.
    bitmap.rowOrder = 0;
    // Three pixels of 24 bits take 9 bytes. The arrays hold 12, but only the first 9 are written
    // and compared, so the last three zeros play no part.
    const uint8_t row0[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    const uint8_t row1[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    ASSERT_EQ(krnPutRow(&bitmap, row0, 0, 9), 9);
    ASSERT_EQ(krnPutRow(&bitmap, row1, 1, 9), 9);
    auto raster = describe<VecRaster>(VEC_RASTER);
    raster.pointA = point(0, 0);
    raster.pointB = point(30, -20);
    // The size counts four bytes on top of the 168 of the bitmap record itself; the later cases
    // show that a raster without this size is refused.
    raster.bitmapSize = 172;
    raster.bitmap = bitmap;
    ObjectHandle object = add(VEC_RASTER, raster);
    // The caller's bitmap is released before the first read, so the rows below can only come from
    // storage that the drawing owns.
    ASSERT_EQ(krnFreeBitmap(&bitmap), 1);

    auto out = get<VecRaster>(object, VEC_RASTER);
    BitmapHandle copy = bitmapOf(out);
    EXPECT_EQ(copy.width, 3);
    EXPECT_EQ(copy.height, 2);
    EXPECT_EQ(copy.bitsPerPixel, 24);
    EXPECT_EQ(copy.rowOrder, 0);
    uint8_t got[9];
    ASSERT_EQ(krnGetRow(&copy, got, 0, 9), 9);
    EXPECT_EQ(std::memcmp(got, row0, 9), 0);
    ASSERT_EQ(krnGetRow(&copy, got, 1, 9), 9);
    EXPECT_EQ(std::memcmp(got, row1, 9), 0);

    // The copy handed out is separate from the stored bitmap.
    const uint8_t zeros[9] = {};
    // Blanking a row in the copy and then fetching the object again shows whether the two share
    // pixels; the second copy must still have the original first row.
    ASSERT_EQ(krnPutRow(&copy, zeros, 0, 9), 9);
    auto again = get<VecRaster>(object, VEC_RASTER);
    BitmapHandle second = bitmapOf(again);
    ASSERT_EQ(krnGetRow(&second, got, 0, 9), 9);
    EXPECT_EQ(std::memcmp(got, row0, 9), 0);
    EXPECT_EQ(vecFreeObject(VEC_RASTER, &out.header), 1);
    EXPECT_EQ(vecFreeObject(VEC_RASTER, &again.header), 1);
}

// A lent picture is the stored one: its pixels are read where they are, with no bitmap taken
// for them, and a handle of another kind or a description of another size is refused.
TEST_F(VectorTest, RasterLentIsTheStoredBitmap) {
    BitmapHandle bitmap;
    ASSERT_EQ(krnCreateBitmap(&bitmap, 168, 1, 3, 2, 24, 0, 0, 1, 0, 0), 1);
    const uint8_t row1[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    ASSERT_EQ(krnPutRow(&bitmap, row1, 1, 9), 9);
    auto raster = describe<VecRaster>(VEC_RASTER);
    raster.pointB = point(30, -20);
    raster.bitmapSize = 172;
    raster.bitmap = bitmap;
    ObjectHandle object = add(VEC_RASTER, raster);
    ASSERT_EQ(krnFreeBitmap(&bitmap), 1);

    // Counted after the object was added, so the stored bitmap is already included. Lending must
    // leave the number as it is, whereas vecGetObject would take another bitmap for its copy.
    const int64_t bitmaps = krnTestLiveBlocks("raster/bitmap");
    auto lent = describe<VecRaster>(VEC_RASTER);
    ASSERT_EQ(vecLendObject(&vector, &object, VEC_RASTER, &lent.header), 1);
    EXPECT_EQ(krnTestLiveBlocks("raster/bitmap"), bitmaps);
    BitmapHandle stored = bitmapOf(lent);
    EXPECT_EQ(stored.width, 3);
    const double y = lent.pointB.y; // the record is packed: no reference to its fields
    EXPECT_EQ(y, -20);
    uint8_t got[9];
    ASSERT_EQ(krnGetRow(&stored, got, 1, 9), 9);
    EXPECT_EQ(std::memcmp(got, row1, 9), 0);
    auto again = describe<VecRaster>(VEC_RASTER);
    // Neither lent description is passed to vecFreeObject: the pixels belong to the drawing, and
    // releasing them here would take them away from the stored object.
    ASSERT_EQ(vecLendObject(&vector, &object, VEC_RASTER, &again.header), 1);
    EXPECT_EQ(bitmapOf(again).pixels, stored.pixels); // the same storage both times

    // The object is a raster, so asking for it as a line is refused even though the line
    // description is well formed. The next case asks for the right kind with a size one byte
    // short.
    auto line = describe<VecLine>(VEC_LINE);
    EXPECT_EQ(vecLendObject(&vector, &object, VEC_LINE, &line.header), -9);
    auto wrongSize = describe<VecRaster>(VEC_RASTER);
    wrongSize.header.size -= 1;
    EXPECT_EQ(vecLendObject(&vector, &object, VEC_RASTER, &wrongSize.header), -9);
    EXPECT_EQ(vecLendObject(&vector, &object, VEC_RASTER, nullptr), -9);
}

TEST_F(VectorTest, EmptyRasterBitmapIsAccepted) {
    BitmapHandle bitmap;
    // A bitmap of 0 by 0 pixels is still a record that was set up, unlike the one in the refused
    // cases of the next test, and so the raster is stored and read back like any other.
    ASSERT_EQ(krnCreateBitmap(&bitmap, 168, 1, 0, 0, 24, 0, 0, 1, 0, 0), 1);
    auto raster = describe<VecRaster>(VEC_RASTER);
    raster.bitmapSize = 172;
    raster.bitmap = bitmap;
    ObjectHandle object = add(VEC_RASTER, raster);
    auto out = get<VecRaster>(object, VEC_RASTER);
    EXPECT_EQ(bitmapOf(out).width, 0);
    EXPECT_EQ(vecFreeObject(VEC_RASTER, &out.header), 1);
    krnFreeBitmap(&bitmap);
}

TEST_F(VectorTest, BadDescriptionsAreRefusedAndChangeNothing) {
    std::vector<VecPoint> points = {point(0, 0), point(1, 1)};
    struct Case {
        const char* name;
        uint32_t kind;
        std::function<void(std::vector<unsigned char>&)> build;
    };
    // Descriptions of different types are turned into plain bytes so that one table can hold them
    // all. The 64 zero bytes behind each one keep a read beyond the description inside the buffer.
    auto as = [](std::vector<unsigned char>& bytes, auto description) {
        bytes.assign(sizeof description + 64, 0);
        std::memcpy(bytes.data(), &description, sizeof description);
    };
    // The cases copy these two valid descriptions and spoil one field at a time, so each refusal
    // has a single cause.
    auto lineDescription = sampleLine(point(0, 0), point(1, 1));
    auto polyline = samplePointList<VecPolyline>(VEC_POLYLINE, points);
    const std::vector<Case> cases = {
        {"a size one short", VEC_LINE,
         [&](auto& b) {
             auto d = lineDescription;
             d.header.size -= 1;
             as(b, d);
         }},
        {"the size of another kind", VEC_LINE,
         [&](auto& b) {
             auto d = lineDescription;
             d.header.size = sizeof(VecRectangle);
             as(b, d);
         }},
        {"a header kind other than the kind given", VEC_RECTANGLE,
         [&](auto& b) {
             auto d = sampleRectangle(point(0, 0), point(1, 1));
             d.header.objectKind = VEC_LINE;
             as(b, d);
         }},
        {"kind 0", 0, [&](auto& b) { as(b, describe<VecLine>(0)); }},
        {"kind 10", 10, [&](auto& b) { as(b, describe<VecFilledArc>(10)); }},
        {"kind 16", 16, [&](auto& b) { as(b, describe<VecRaster>(16)); }},
        {"kind 20", 20, [&](auto& b) { as(b, describe<VecRaster>(20)); }},
        {"a negative point count", VEC_POLYLINE,
         [&](auto& b) {
             auto d = polyline;
             d.pointCount = -1;
             as(b, d);
         }},
        {"no points for a count of two", VEC_POLYGON,
         [&](auto& b) {
             auto d = samplePointList<VecPolygon>(VEC_POLYGON, points);
             d.points = nullptr;
             as(b, d);
         }},
        {"a path without point types", VEC_POLYDRAW,
         [&](auto& b) {
             auto d = samplePointList<VecPolyDraw>(VEC_POLYDRAW, points);
             d.pointTypes = nullptr;
             as(b, d);
         }},
        {"a raster without its bitmap size", VEC_RASTER,
         [&](auto& b) {
             // Here the bitmap record states its size but the raster's bitmapSize is not given.
             // The next case is the reverse: bitmapSize is right and the record itself was never
             // set up.
             auto d = describe<VecRaster>(VEC_RASTER);
             d.bitmap.size = 168;
             as(b, d);
         }},
        {"a raster whose bitmap record is not set up", VEC_RASTER,
         [&](auto& b) {
             auto d = describe<VecRaster>(VEC_RASTER);
             d.bitmapSize = 172;
             as(b, d);
         }},
    };
    // Together with the object count this catches a description refused halfway, after some memory
    // had already been taken for it.
    int64_t blocks = vecTestLiveBlocks();
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes;
        c.build(bytes);
        ObjectHandle object{1, 2, 3, 4};
        EXPECT_EQ(vecAddObject(&vector, &layer, c.kind,
                               reinterpret_cast<VecObjectHeader*>(bytes.data()), &object),
                  -9)
            << c.name;
        // The handle starts as 1, 2, 3, 4, and the serial still being 4 shows that a refused
        // addition does not write to it.
        EXPECT_EQ(object.serial, 4u) << c.name;
    }
    EXPECT_EQ(vecAddObject(&vector, &layer, VEC_LINE, nullptr, nullptr), -9);
    EXPECT_EQ(objectCount(), 0);
    EXPECT_EQ(vecTestLiveBlocks(), blocks);
}

// The counterpart of the refused case with a count of two and no points: a null array is accepted
// when the count is zero, and it comes back as null.
TEST_F(VectorTest, EmptyPointListWithoutArrayIsAccepted) {
    auto polyline = describe<VecPolyline>(VEC_POLYLINE);
    ObjectHandle object = add(VEC_POLYLINE, polyline);
    auto out = get<VecPolyline>(object, VEC_POLYLINE);
    EXPECT_EQ(out.pointCount, 0);
    EXPECT_EQ(+out.points, nullptr);
    EXPECT_EQ(vecFreeObject(VEC_POLYLINE, &out.header), 1);
}

TEST_F(VectorTest, GetObjectRefusesWrongKindsSizesAndStaleHandles) {
    ObjectHandle object = add(VEC_LINE, sampleLine(point(0, 0), point(1, 1)));
    VectorHandle other;
    ASSERT_EQ(vecInit(&other), 1);
    LayerDescription d = layerDescription();
    LayerHandle otherLayer{};
    ASSERT_EQ(vecAddLayer(&other, &d, &otherLayer, VEC_LAYER_LAST), 1);
    auto l = sampleLine(point(0, 0), point(1, 1));
    ObjectHandle foreign{};
    ASSERT_EQ(vecAddObject(&other, &otherLayer, VEC_LINE, &l.header, &foreign), 1);
    // Both objects are lines at the same index of their drawings. The foreign handle therefore
    // names a place that exists in this drawing too, and must still be refused.
    ASSERT_EQ(foreign.index, object.index);

    // Each of the next four handles differs from the valid one in a single field. The drawing has
    // one object in one layer, so index 1 and layer 1 are the first values outside it.
    ObjectHandle wrongSerial = object;
    wrongSerial.serial += 1;
    ObjectHandle wrongKind = object;
    wrongKind.kind = VEC_RECTANGLE;
    ObjectHandle beyond = object;
    beyond.index = 1;
    ObjectHandle noLayer = object;
    noLayer.layer = 1;
    struct Case {
        const char* name;
        ObjectHandle handle;
        uint32_t kind;
        uint32_t size;
    };
    const std::vector<Case> cases = {
        {"a kind that is not the object's", object, VEC_RECTANGLE, sizeof(VecRectangle)},
        {"a buffer size of another kind", object, VEC_LINE, sizeof(VecRectangle)},
        {"a buffer without its size", object, VEC_LINE, 0},
        {"a serial that is not the object's", wrongSerial, VEC_LINE, sizeof(VecLine)},
        {"a handle kind that is not the object's", wrongKind, VEC_LINE, sizeof(VecLine)},
        {"an index beyond the layer", beyond, VEC_LINE, sizeof(VecLine)},
        {"a layer that does not exist", noLayer, VEC_LINE, sizeof(VecLine)},
        {"a handle of another drawing", foreign, VEC_LINE, sizeof(VecLine)},
    };
    for (const Case& c : cases) {
        auto out = describe<VecLine>(VEC_LINE);
        // The size is replaced for every case, including those where the handle is at fault and
        // the size is right, so that a wrong size cannot hide the refusal under test.
        out.header.size = c.size;
        // The point -7, -7 is a marker: a call that checks too late would already have overwritten
        // it with the stored line's 0, 0.
        out.pointA = point(-7, -7);
        EXPECT_EQ(vecGetObject(&vector, &c.handle, c.kind, &out.header), -9) << c.name;
        EXPECT_EQ(out.pointA.x, -7) << c.name << ": the buffer must stay as it was";
    }
    EXPECT_EQ(vecFree(&other), 1);
}

TEST(VectorObjectTest, FreeObjectRefusesAMismatchedKind) {
    // No drawing is needed here, since the kind in the header is what is compared with the kind
    // given. A description that never came from the kernel can be freed as well, and a line has
    // nothing to release.
    auto l = sampleLine(point(0, 0), point(1, 1));
    EXPECT_EQ(vecFreeObject(VEC_RECTANGLE, &l.header), -9);
    EXPECT_EQ(vecFreeObject(10, &l.header), -9);
    EXPECT_EQ(vecFreeObject(VEC_LINE, nullptr), -9);
    EXPECT_EQ(vecFreeObject(VEC_LINE, &l.header), 1);
}

// --- Small operations ----------------------------------------------------------------------

TEST(VectorPointTest, PointAngleIsInDegreesInVectorSpace) {
    VecPoint centre = point(10, 10);
    struct Case {
        VecPoint point;
        double degrees;
    };
    // The angle is that of the direction from the centre to the point. Y grows upwards, so 10, 20
    // lies above the centre 10, 10 and gives 90. The point below gives -90 rather than 270, while
    // the one to the left gives 180.
    const std::vector<Case> cases = {
        {point(20, 10), 0},  {point(10, 20), 90}, {point(0, 10), 180},
        {point(10, 0), -90}, {point(20, 20), 45},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vecPointAngle(&centre, &c.point), c.degrees, 1e-12) << c.degrees;
}

TEST(VectorPointTest, CopyPointCopiesAllFields) {
    // Every field has a distinct nonzero value and the destination starts as zeros, so comparing
    // the bytes exposes any field that was not copied.
    VecPoint source{1.5, -2.5, 3.5, 0xDEADBEEF};
    VecPoint destination{};
    vecCopyPoint(&destination, &source);
    EXPECT_EQ(std::memcmp(&destination, &source, sizeof source), 0);
}

TEST(VectorPointTest, PenAndBrushInfoReportStyleWidthColourAndHatch) {
    VecPen p = pen(0x00112233, 7);
    p.style = VEC_PEN_DASHDOT;
    VecPenInfo penInfo;
    // The record is filled with ones first, so a field that vecGetPenInfo did not write could not
    // match the expected style, width or colour.
    std::memset(&penInfo, 0xFF, sizeof penInfo);
    ASSERT_EQ(vecGetPenInfo(&p, &penInfo), 1);
    EXPECT_EQ(penInfo.style, static_cast<uint32_t>(VEC_PEN_DASHDOT));
    EXPECT_EQ(penInfo.width, 7);
    EXPECT_EQ(penInfo.color, 0x00112233u);

    VecBrush b = brush(0x00445566, VEC_BRUSH_HATCHED);
    b.hatch = VEC_HATCH_CROSS;
    VecBrushInfo brushInfo{};
    ASSERT_EQ(vecGetBrushInfo(&b, &brushInfo), 1);
    EXPECT_EQ(brushInfo.style, static_cast<uint32_t>(VEC_BRUSH_HATCHED));
    EXPECT_EQ(brushInfo.color, 0x00445566u);
    EXPECT_EQ(brushInfo.hatch, static_cast<uint32_t>(VEC_HATCH_CROSS));
    EXPECT_EQ(vecGetPenInfo(nullptr, &penInfo), -9);
    EXPECT_EQ(vecGetBrushInfo(&b, nullptr), -9);
}

// --- Out of memory -------------------------------------------------------------------------

// Runs `call` with the n-th kernel allocation failing, for n = 1, 2, ... until a run needs no
// failure, then `undo`es the successful run; every failing run must return -1 and leave
// `unchanged` true.
void sweepKernelAllocations(const std::function<int32_t()>& call, const std::function<void()>& undo,
                            const std::function<bool()>& unchanged) {
    const drwtest::SweepResult result = drwtest::sweepAllocations(
        drwtest::Allocator::kVector, call,
        [&](int64_t n, int32_t status) {
            EXPECT_EQ(status, -1) << "allocation " << n;
            EXPECT_TRUE(unchanged()) << "allocation " << n;
        },
        1000);
    // The undo step releases what the successful run produced. If the sweep ended without such a
    // run there is nothing to release, and calling it could act on a failed result.
    if (result.ended) undo();
}

TEST_F(VectorTest, OutOfMemoryLeavesTheDrawingAsItWas) {
    // Enough objects beforehand that the layer's slots and the arena must grow.
    for (int i = 0; i < 8; ++i)
        add(VEC_LINE, sampleLine(point(i, 0), point(i, 1)));
    std::vector<VecPoint> points = {point(0, 0), point(1, 1), point(2, 0), point(3, 1)};
    std::vector<uint8_t> types = {VEC_PT_MOVETO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO};
    auto path = samplePointList<VecPolyDraw>(VEC_POLYDRAW, points);
    path.pointTypes = types.data();
    // Taken after the eight lines are in, this is the number every failed run must return to. A
    // path needs copies of both its points and its types, so a failure between the two must give
    // the first one back.
    int64_t blocks = vecTestLiveBlocks();
    sweepKernelAllocations(
        [&] { return vecAddObject(&vector, &layer, VEC_POLYDRAW, &path.header, nullptr); }, [] {},
        [&] { return objectCount() == 8 && vecTestLiveBlocks() == blocks; });
    // The sweep ends with one successful run, which has no undo here, so exactly one path is added
    // to the eight lines.
    EXPECT_EQ(objectCount(), 9);

    LayerDescription d = layerDescription();
    sweepKernelAllocations([&] { return vecAddLayer(&vector, &d, nullptr, VEC_LAYER_LAST); }, [] {},
                           [&] { return vecGetLayerCount(&vector) == 1; });

    auto text = describe<VecText>(VEC_TEXT);
    // The field is a pointer to writable text, hence the cast. Adding a text copies the string, so
    // the literal is only read.
    text.text = const_cast<char16_t*>(u"abc");
    ObjectHandle textObject = add(VEC_TEXT, text);
    // One description serves all runs. After a failed run its text must still be null, and the
    // copy made by the successful run is released by the undo step.
    auto out = describe<VecText>(VEC_TEXT);
    sweepKernelAllocations(
        [&] { return vecGetObject(&vector, &textObject, VEC_TEXT, &out.header); },
        [&] { vecFreeObject(VEC_TEXT, &out.header); }, [&] { return out.text == nullptr; });
}

TEST_F(VectorTest, OutOfMemoryInAChangeOfKindLeavesTheObjectAsItWas) {
    ObjectHandle object = add(VEC_ARC, sampleArc(point(0, 0), 10, 0, 90));
    // Scaling by 2 across and 1 upwards turns a circular arc into an elliptical one, which a
    // single radius cannot describe, so the object has to become a path.
    VecTriple uneven{2, 1, 0};
    VecPoint origin = point(0, 0);
    sweepKernelAllocations(
        [&] { return vecScaleObject(&vector, &uneven, &object, &origin, 1); }, [] {},
        [&] {
            auto a = get<VecArc>(object, VEC_ARC);
            return object.kind == VEC_ARC && a.radius == 10 && a.sweepAngle == 90;
        });
    // After the successful run the caller's handle has been updated to the new kind; a handle that
    // still said arc would no longer match the object.
    EXPECT_EQ(object.kind, static_cast<uint32_t>(VEC_POLYDRAW));
}

TEST_F(VectorTest, BitmapCopyFailureIsReportedAndAddsNothing) {
    BitmapHandle bitmap;
    ASSERT_EQ(krnCreateBitmap(&bitmap, 168, 1, 4, 4, 24, 0, 0, 1, 0, 0), 1);
    auto raster = describe<VecRaster>(VEC_RASTER);
    raster.bitmapSize = 172;
    raster.bitmap = bitmap;
    // Set only after the caller's bitmap exists, because the failure is meant for the copy made
    // while adding the raster. It concerns the raster kernel's allocations, not those that
    // sweepKernelAllocations makes fail.
    krnTestFailAllocation(1);
    EXPECT_EQ(vecAddObject(&vector, &layer, VEC_RASTER, &raster.header, nullptr), -1);
    // The fault is cleared before any further kernel call, so the remaining checks and the release
    // run under normal conditions.
    krnTestResetFaults();
    EXPECT_EQ(objectCount(), 0);
    krnFreeBitmap(&bitmap);
}

} // namespace
