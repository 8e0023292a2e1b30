// The host's progress hook: called before the first object and after each, and able to stop
// the painting between two objects.

#include <vector>

#include "paint_support.h"
#include "vector_progress.h"

namespace painttest {
namespace {

class PaintProgressTest : public PaintTest {
  protected:
    void TearDown() override {
        vecSetPaintProgress(nullptr, nullptr);
        PaintTest::TearDown();
    }
};

struct Calls {
    std::vector<std::pair<uint64_t, uint64_t>> seen; // (done, total)
    uint64_t stopAt = UINT64_MAX;                    // the done count that asks to stop
};

int32_t record(void* userData, uint64_t done, uint64_t total) {
    Calls& calls = *static_cast<Calls*>(userData);
    calls.seen.emplace_back(done, total);
    return done >= calls.stopAt ? 1 : 0;
}

// Ten vertical lines, one a column apart, left to right.
void addLines(Drawing& drawing) {
    for (int i = 0; i < 10; ++i) {
        VecLine line = describe<VecLine>(VEC_LINE);
        line.pointA = px(5 + 4 * i, 5);
        line.pointB = px(5 + 4 * i, 35);
        line.pen = pen(kBlack);
        drawing.add(line);
    }
}

TEST_F(PaintProgressTest, TheHookSeesEveryObjectAndCanStopBetweenTwo) {
    struct Case {
        const char* name;
        uint64_t stopAt;
        int32_t status;
        int32_t linesPainted;
    };
    const Case cases[] = {
        {"never stops", UINT64_MAX, 1, 10},
        {"stops before the first", 0, VEC_ERR_CANCELLED, 0},
        {"stops after the third", 3, VEC_ERR_CANCELLED, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(50, 40);
        Drawing drawing;
        addLines(drawing);
        Calls calls;
        calls.stopAt = c.stopAt;
        vecSetPaintProgress(record, &calls);
        EXPECT_EQ(drawing.paint(canvas), c.status);
        ASSERT_FALSE(calls.seen.empty());
        for (size_t i = 0; i < calls.seen.size(); ++i) {
            EXPECT_EQ(calls.seen[i].first, i);
            EXPECT_EQ(calls.seen[i].second, 10u);
        }
        EXPECT_EQ(calls.seen.size(), static_cast<size_t>(c.linesPainted) + 1);
        int32_t painted = 0;
        for (int i = 0; i < 10; ++i)
            painted += canvas.ink(5 + 4 * i, 20) ? 1 : 0;
        EXPECT_EQ(painted, c.linesPainted);
    }
    // Without the hook the painting is whole again.
    vecSetPaintProgress(nullptr, nullptr);
    Canvas canvas(50, 40);
    Drawing drawing;
    addLines(drawing);
    EXPECT_EQ(drawing.paint(canvas), 1);
    EXPECT_TRUE(canvas.ink(41, 20));
}

} // namespace
} // namespace painttest
