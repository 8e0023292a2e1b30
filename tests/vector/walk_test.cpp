// The whole-drawing walks (the fit's ink and extents, vecAdjustSize's extents) on several
// threads give what one thread gives, to the bit, visit every object once across chunks and
// layers, and fall back to the extents' fit, never a partial walk's view, without memory.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "vector_fit.h"
#include "vector_fixture.h"
#include "vector_walk.h"

namespace vectest {
namespace {

constexpr int kChunk = 4096; // the kernel's chunk of a walk

// The calling thread's walks on `threads` threads while it lives; one thread after.
class Threads {
  public:
    explicit Threads(int32_t threads) { vecSetWalkThreads(threads); }
    ~Threads() { vecSetWalkThreads(1); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
};

bool sameBits(const VecFit& a, const VecFit& b) {
    return std::memcmp(&a.centreX, &b.centreX, sizeof(double)) == 0 &&
           std::memcmp(&a.centreY, &b.centreY, sizeof(double)) == 0 &&
           std::memcmp(&a.scale, &b.scale, sizeof(double)) == 0;
}

std::string shown(const VecFit& fit) {
    char text[128];
    std::snprintf(text, sizeof text, "centre (%a, %a) scale %a", fit.centreX, fit.centreY,
                  fit.scale);
    return text;
}

// What the walks find, on the calling thread's setting.
struct Walked {
    VecFit fit{};
    int32_t width = 4000;
    int32_t height = 4000;
};

class WalkConcurrency : public VectorTest {
  protected:
    void SetUp() override {
        VectorTest::SetUp();
        ASSERT_EQ(krnCreateBitmap(&bitmap_, 168, 1, 2, 2, 24, 0, 0, 1, 0, 0), 1);
        picture_ = describe<VecRaster>(VEC_RASTER);
        picture_.bitmapSize = 172;
        picture_.bitmap = bitmap_;
    }
    void TearDown() override {
        krnFreeBitmap(&bitmap_); // the aligned handle: the one in the description is packed
        VectorTest::TearDown();
    }

    LayerHandle addLayer(const char16_t* name) {
        LayerDescription d = layerDescription(name);
        LayerHandle added{};
        EXPECT_EQ(vecAddLayer(&vector, &d, &added, VEC_LAYER_LAST), 1);
        return added;
    }

    void addTo(const LayerHandle& target, uint32_t kind, const VecObjectHeader& header) {
        ASSERT_EQ(vecAddObject(&vector, &target, kind, &header, nullptr), 1);
    }

    // `count` objects of every kind the fit measures differently, within 0 .. 1000 by
    // 0 .. 700 drawing units: dashed and wide pens, curves, pictures, turned texts. Every
    // thousand objects there is also a text of narrow glyphs that reaches the right edge,
    // whose measured ink is shorter than an estimate: a thread that measured it otherwise (or
    // not at all) would move the view.
    void fill(const LayerHandle& target, int count, uint32_t seed) {
        std::vector<VecPoint> points(6);
        for (int i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double x = (seed >> 8) % 900 + 50;
            const double y = (seed >> 4) % 600 + 50;
            const VecPen dashed = pen(0x102030, static_cast<int32_t>(seed % 7), VEC_PEN_DASH);
            switch (i % 8) {
            case 0:
                addTo(target, VEC_LINE, line(point(x, y), point(x + 40, y - 30), dashed).header);
                break;
            case 1:
                addTo(target, VEC_RECTANGLE,
                      rectangle(point(x, y), point(x + 20, y + 10), pen(0, 9)).header);
                break;
            case 2:
                addTo(target, VEC_ELLIPSE, ellipse(point(x, y), 30, 12, dashed).header);
                break;
            case 3: {
                for (size_t p = 0; p < points.size(); ++p)
                    points[p] = point(x + 7.0 * p, y + ((p * seed) % 17));
                addTo(target, VEC_CURVE, samplePointList<VecCurve>(VEC_CURVE, points).header);
                break;
            }
            case 4: {
                VecRaster picture = picture_;
                picture.pointA = point(x, y);
                picture.pointB = point(x + 16, y + 16);
                addTo(target, VEC_RASTER, picture.header);
                break;
            }
            case 5: {
                const std::u16string words = u"Walk " + std::u16string(1 + seed % 9, u'W');
                VecText turned = text(words, point(x, y), 8 + seed % 20);
                turned.font.lfEscapement = static_cast<int32_t>(seed % 3600);
                turned.font.lfItalic = seed % 2;
                addTo(target, VEC_TEXT, turned.header);
                break;
            }
            case 6:
                addTo(target, VEC_ARC, arc(point(x, y), 25, 10, 200, dashed).header);
                break;
            default:
                addTo(target, VEC_POINT, vertex(point(x, y), pen(0, 5)).header);
                break;
            }
            if (i % 1000 == 0) {
                const std::u16string narrow = u"iiiiiiiiiiiiiiii";
                VecText edge = text(narrow, point(900, 20 + i % 600), 30);
                addTo(target, VEC_TEXT, edge.header);
            }
        }
    }

    // Layers of these sizes (0: an empty one) after the fixture's first, which stays empty.
    void build(std::initializer_list<int> sizes) {
        uint32_t seed = 7;
        for (int size : sizes) {
            const LayerHandle added = addLayer(u"walked");
            if (size > 0) fill(added, size, seed++);
        }
    }

    Walked walk(int32_t threads) {
        const Threads setting(threads);
        Walked walked;
        EXPECT_EQ(vecFitView(&vector, 800, 600, &walked.fit), 1);
        EXPECT_EQ(vecAdjustSize(&vector, 0, &walked.width, &walked.height), 1);
        return walked;
    }

    // The walks on 1, 2, 3, 8 and 64 threads find the same view and size.
    void expectTheSameOnAnyThreads() {
        const Walked one = walk(1);
        EXPECT_GT(one.fit.centreX, 300); // the drawing's view, not an empty drawing's
        for (int32_t threads : {2, 3, 8, 64}) {
            SCOPED_TRACE(threads);
            const Walked many = walk(threads);
            EXPECT_TRUE(sameBits(many.fit, one.fit))
                << shown(many.fit) << " on one thread " << shown(one.fit);
            EXPECT_EQ(many.width, one.width);
            EXPECT_EQ(many.height, one.height);
        }
    }

    BitmapHandle bitmap_{};
    VecRaster picture_{};
};

TEST_F(WalkConcurrency, LargeDrawingIsFittedAndSizedTheSameOnAnyNumberOfThreads) {
    // Eleven chunks, crossing layers, with empty layers between and at the end.
    build({20000, 0, kChunk + 1, 17000, 0, 3000, 0});
    expectTheSameOnAnyThreads();
}

TEST_F(WalkConcurrency, SmallDrawingIsFittedAndSizedTheSameOnAnyNumberOfThreads) {
    build({300, 0, 40});
    expectTheSameOnAnyThreads();
}

// One object far from the others, at each place a chunk or a layer begins or ends: every
// walk must see it once, on one thread or on many.
TEST_F(WalkConcurrency, EveryObjectIsWalkedAtTheSeamsOfChunksAndLayers) {
    // Layers of 4100, 0, 4092 and 1 objects: chunk 1 begins inside the first layer and ends
    // with the third; chunk 2 is the last layer's one object.
    const int sizes[] = {4100, 0, 4092, 1};
    for (int far : {0, kChunk - 1, kChunk, 4099, 4100, 2 * kChunk - 1, 2 * kChunk}) {
        SCOPED_TRACE(far);
        ASSERT_EQ(vecEmpty(&vector), 1);
        int at = 0;
        for (int size : sizes) {
            const LayerHandle added = addLayer(u"seams");
            for (int i = 0; i < size; ++i, ++at) {
                const VecPoint a = at == far ? point(990, 5) : point(i % 10, 0);
                addTo(added, VEC_LINE, line(a, point(a.x, 10), pen(0, 1)).header);
            }
        }
        for (int32_t threads : {1, 8}) {
            SCOPED_TRACE(threads);
            const Walked walked = walk(threads);
            // The extents are 990 x 10 units: 4000 x 40 pixels.
            EXPECT_EQ(walked.width, 4000);
            EXPECT_EQ(walked.height, 40);
            EXPECT_NEAR(walked.fit.centreX, 495, 1);
        }
    }
}

// Without memory for the walk, the view is the extents' fit, on one thread as on many, never
// the view of the objects walked so far.
TEST_F(WalkConcurrency, WalkWithoutMemoryFitsTheExtents) {
    build({3 * kChunk, 2 * kChunk});
    const Walked whole = walk(1); // also makes this thread's room for expanded objects
    VecFit extents{};
    {
        const Threads one(1);
        vecTestFailAllocation(1);
        ASSERT_EQ(vecFitView(&vector, 800, 600, &extents), 1);
        ASSERT_EQ(vecTestAllocationFailureHit(), 1);
        vecTestFailAllocation(0);
    }
    ASSERT_FALSE(sameBits(extents, whole.fit)); // the texts reach beyond the extents
    const Threads many(8);
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        VecFit fit{};
        vecTestFailAllocation(n);
        ASSERT_EQ(vecFitView(&vector, 800, 600, &fit), 1);
        const bool hit = vecTestAllocationFailureHit() == 1;
        vecTestFailAllocation(0);
        EXPECT_TRUE(sameBits(fit, hit ? extents : whole.fit)) << shown(fit);
        if (!hit) break;
        ASSERT_LT(n, 100) << "the walk makes more allocations than expected";
    }
}

// The walk itself: every chunk once, whatever the threads; a worker that throws, or cannot be
// made, fails the walk on one thread as on many.
TEST(WalkChunksConcurrency, RunsEveryChunkOnceAndFailsWhenAWorkerThrows) {
    struct Case {
        const char* name;
        size_t throwAt; // the chunk whose run throws; SIZE_MAX: none
        bool makeThrows;
        bool done;
    };
    const Case cases[] = {
        {"every chunk run", SIZE_MAX, false, true},       {"first chunk throws", 0, false, false},
        {"a later chunk throws", 37, false, false},       {"last chunk throws", 99, false, false},
        {"no worker can be made", SIZE_MAX, true, false},
    };
    for (const Case& c : cases) {
        for (int32_t workers : {1, 8}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(workers));
            std::vector<std::atomic<int>> runs(100);
            const bool done = vec::walkChunks(runs.size(), workers, [&] {
                if (c.makeThrows) throw std::bad_alloc();
                return [&](size_t chunk) {
                    if (chunk == c.throwAt) throw std::bad_alloc();
                    runs[chunk].fetch_add(1);
                };
            });
            EXPECT_EQ(done, c.done);
            for (size_t i = 0; i < runs.size() && c.done; ++i)
                EXPECT_EQ(runs[i].load(), 1) << i;
            for (size_t i = 0; i < runs.size(); ++i)
                EXPECT_LE(runs[i].load(), 1) << i;
        }
    }
}

} // namespace
} // namespace vectest
