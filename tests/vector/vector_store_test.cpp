// The compact store: whatever a description holds comes back byte for byte, whichever width
// its geometry needs, and changing one object's geometry (which may widen its record and move
// it) leaves every other object as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vector_fixture.h"

namespace vectest {
namespace {

// Geometry values that need each width: 16-bit integers, floats (a half, a negative zero,
// integers beyond 16 bits), doubles (a tenth, huge values, infinities, a NaN).
struct ValueCase {
    // Names the case in every failure message, since the tests print it as the prefix of their
    // `what` text.
    const char* what;
    // Each case lists six values; point() and scalar() index them modulo the size, so any index is
    // valid as long as the list isn't empty.
    std::vector<double> values;
    bool flat; // z and flags zero
};

const std::vector<ValueCase>& valueCases() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid for the loops that hold it.
    static const std::vector<ValueCase> cases = {
        {"16-bit integers", {0, 1, -32768, 32767, 12, -7}, true},
        {"a negative zero among integers", {-0.0, 1, -2, 3, 4, -5}, true},
        {"halves and a negative zero", {0.5, -0.0, 3, -1.25, 100000, 7}, true},
        {"a tenth and huge values", {0.1, 1e300, -1e-300, 2, 4, 8}, true},
        {"infinities and a NaN",
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 1, 2, 3},
         true},
        {"points with z and flags", {1, 2, 3, 4, 5, 6}, false},
    };
    return cases;
}

// Fills every byte of a description with a pattern, so that a byte the store loses or moves
// shows, then makes its header valid again.
template <class T> T patterned(uint32_t kind, uint8_t seed) {
    // Left uninitialised because the loop below writes each of its bytes. Any pointer or count in
    // T then holds pattern garbage, so the caller must set those members before passing the
    // description to roundTrips(), where flatten() follows them.
    T d;
    auto* bytes = reinterpret_cast<unsigned char*>(&d);
    // The sum is cut to 8 bits: seed 1 gives 1, 38, 75 and so on, and index 7 gives 260, stored as
    // 4. As 37 is odd, the pattern repeats only after 256 bytes, so a shift by fewer bytes changes
    // what is read.
    for (size_t i = 0; i < sizeof d; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 37 * i);
    // Has to follow the fill, which overwrote the header along with everything else.
    d.header.size = sizeof(T);
    d.header.objectKind = kind;
    return d;
}

// Takes two neighbouring values as x and y, wrapping at the end of the list: with six values,
// index 5 pairs the last with the first, and index 6 gives the same x and y as index 0.
VecPoint point(const ValueCase& c, size_t i) {
    const double x = c.values[i % c.values.size()];
    const double y = c.values[(i + 1) % c.values.size()];
    if (c.flat) return VecPoint{x, y, 0, 0};
    // z and flags carry the index, so points with equal x and y still differ. Index 2 gets z 2.25
    // and flags 0xA5000002.
    return VecPoint{x, y, static_cast<double>(i) + 0.25, 0xA5000000u + static_cast<uint32_t>(i)};
}

// Starts two values further on than point() does, so index 0 reads the third value and, with six
// values, index 4 wraps to the first.
double scalar(const ValueCase& c, size_t i) {
    return c.values[(i + 2) % c.values.size()];
}

// The bytes of a description, with its pointers cleared, beside the bytes they point to.
struct Flattened {
    std::vector<unsigned char> description;
    std::vector<unsigned char> parts;
    // Compares raw bytes rather than numbers. A NaN therefore matches itself when its bits
    // survive, and a negative zero that came back as a plain zero counts as a difference, which a
    // comparison of doubles would get wrong both ways.
    bool operator==(const Flattened&) const = default;
};

// Takes the description by value, so clearing the pointers below leaves the caller's own intact;
// roundTrips() still needs them to free the copy and to flatten `d` a second time.
template <class T> Flattened flatten(T d, uint32_t kind) {
    Flattened f;
    auto append = [&](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        f.parts.insert(f.parts.end(), b, b + n);
    };
    // Chosen at compile time by whether T has the member, so one template serves kinds with
    // points, with text and with neither.
    if constexpr (requires { d.points; }) {
        append(d.points, sizeof(VecPoint) * static_cast<size_t>(d.pointCount));
        // The input and the copy hold the same points at different addresses, so the pointer must
        // not take part in the comparison; the bytes it led to are already in `parts`.
        d.points = nullptr;
        if constexpr (requires { d.pointTypes; }) {
            append(d.pointTypes, static_cast<size_t>(d.pointCount));
            d.pointTypes = nullptr;
        }
    }
    if constexpr (requires { d.text; }) {
        // Counts 16-bit units up to the terminator, which is then appended as well. The 13 units
        // of the sample text add 28 bytes, so a lost terminator would show too.
        size_t n = 0;
        while (d.text[n] != 0)
            ++n;
        append(d.text, 2 * (n + 1));
        d.text = nullptr;
    }
    (void)kind;
    const auto* b = reinterpret_cast<const unsigned char*>(&d);
    f.description.assign(b, b + sizeof d);
    return f;
}

class StoreTest : public VectorTest {
  protected:
    // Adds `d`, copies it out again and expects the same bytes everywhere; lent, the same
    // bytes again, without a block taken for them.
    template <class T> void roundTrips(const T& d, uint32_t kind, const std::string& what) {
        ObjectHandle object = add(kind, d);
        T out = get<T>(object, kind);
        EXPECT_TRUE(flatten(out, kind) == flatten(d, kind)) << what;
        // Freed only after flatten() has read through the pointers in `out`.
        vecFreeObject(kind, &out.header);
        auto lent = describe<T>(kind);
        // Counted after the copy is freed and just before lending, so the check at the end sees
        // only blocks that lending itself took.
        const int64_t blocks = vecTestLiveBlocks();
        // A failure here leaves roundTrips() only; the calling test goes on with its next kind.
        ASSERT_EQ(vecLendObject(&vector, &object, kind, &lent.header), 1) << what;
        EXPECT_TRUE(flatten(lent, kind) == flatten(d, kind)) << what << ", lent";
        EXPECT_EQ(vecTestLiveBlocks(), blocks) << what << ", lent";
    }
};

TEST_F(StoreTest, EveryKindComesBackByteForByteAtEveryWidth) {
    // Goes up by one for each description, 15 per value case, so the six cases use 1 to 90 without
    // wrapping and no two descriptions share a pattern.
    uint8_t seed = 1;
    for (const ValueCase& c : valueCases()) {
        std::vector<VecPoint> points;
        // Seven points match the seven entries in `types`, and one more than the six values makes
        // the last point wrap.
        for (size_t i = 0; i < 7; ++i)
            points.push_back(point(c, i));
        // One entry per point: a start, a line, one Bézier segment that takes three points, then
        // two lines, the last of which also closes the figure.
        std::vector<uint8_t> types = {VEC_PT_MOVETO,
                                      VEC_PT_LINETO,
                                      VEC_PT_BEZIERTO,
                                      VEC_PT_BEZIERTO,
                                      VEC_PT_BEZIERTO,
                                      VEC_PT_LINETO,
                                      VEC_PT_LINETO | VEC_PT_CLOSEFIGURE};
        std::u16string text = u"Grundri\u00df 1:50";
        const std::string what = c.what;

        auto p = patterned<VecPointObject>(VEC_POINT, seed++);
        p.position = point(c, 0);
        roundTrips(p, VEC_POINT, what + ", point");

        auto l = patterned<VecLine>(VEC_LINE, seed++);
        l.pointA = point(c, 0);
        l.pointB = point(c, 1);
        roundTrips(l, VEC_LINE, what + ", line");

        auto r = patterned<VecRectangle>(VEC_RECTANGLE, seed++);
        r.pointA = point(c, 2);
        r.pointB = point(c, 3);
        roundTrips(r, VEC_RECTANGLE, what + ", rectangle");

        // Both kinds share one struct, so only the kind in the header and in the call tells them
        // apart. The description borrows `points`, which must outlive the call.
        for (uint32_t kind : {VEC_POLYLINE, VEC_CURVE}) {
            auto a = patterned<VecPolyline>(kind, seed++);
            a.points = points.data();
            a.pointCount = static_cast<int32_t>(points.size());
            roundTrips(a, kind, what + ", kind " + std::to_string(kind));
        }
        for (uint32_t kind : {VEC_QUADCURVE, VEC_SPLINE}) {
            auto a = patterned<VecCurveEx>(kind, seed++);
            a.points = points.data();
            a.pointCount = static_cast<int32_t>(points.size());
            roundTrips(a, kind, what + ", kind " + std::to_string(kind));
        }
        auto g = patterned<VecPolygon>(VEC_POLYGON, seed++);
        g.points = points.data();
        g.pointCount = static_cast<int32_t>(points.size());
        roundTrips(g, VEC_POLYGON, what + ", polygon");

        auto path = patterned<VecPolyDraw>(VEC_POLYDRAW, seed++);
        path.points = points.data();
        path.pointTypes = types.data();
        path.pointCount = static_cast<int32_t>(points.size());
        roundTrips(path, VEC_POLYDRAW, what + ", path");

        auto e = patterned<VecEllipse>(VEC_ELLIPSE, seed++);
        e.center = point(c, 4);
        // The radii are taken as they come, -32768 and 32767 in the integer case and a NaN in the
        // infinities case: the store is expected to keep values, not to judge them.
        e.radiusX = scalar(c, 0);
        e.radiusY = scalar(c, 1);
        roundTrips(e, VEC_ELLIPSE, what + ", ellipse");

        auto ci = patterned<VecCircle>(VEC_CIRCLE, seed++);
        ci.center = point(c, 5);
        ci.radius = scalar(c, 2);
        roundTrips(ci, VEC_CIRCLE, what + ", circle");

        auto a = patterned<VecArc>(VEC_ARC, seed++);
        a.center = point(c, 6);
        a.radius = scalar(c, 3);
        a.startAngle = scalar(c, 4);
        a.sweepAngle = scalar(c, 5);
        roundTrips(a, VEC_ARC, what + ", arc");

        for (uint32_t kind : {VEC_PIE, VEC_CHORD}) {
            auto f = patterned<VecFilledArc>(kind, seed++);
            f.center = point(c, 1);
            f.radius = scalar(c, 0);
            f.startAngle = scalar(c, 2);
            f.sweepAngle = scalar(c, 4);
            roundTrips(f, kind, what + ", kind " + std::to_string(kind));
        }

        auto t = patterned<VecText>(VEC_TEXT, seed++);
        t.anchor = point(c, 3);
        t.height = scalar(c, 1);
        t.textExtra = scalar(c, 2);
        t.text = text.data();
        roundTrips(t, VEC_TEXT, what + ", text");
    }
}

// The objects around the one that changes, in the order they were added; the changed one is
// the first, a middle or the last (whose record can grow where it is).
TEST_F(StoreTest, WideningOneObjectLeavesTheOthersAsTheyWere) {
    // Whole numbers that fit 16 bits, so the move by a tenth is what forces a wider record.
    std::vector<VecPoint> points = {vecdesc::point(0, 0), vecdesc::point(10, 5),
                                    vecdesc::point(20, -5), vecdesc::point(30, 0)};
    std::u16string words = u"label";
    auto text = describe<VecText>(VEC_TEXT);
    text.anchor = vecdesc::point(3, 4);
    text.height = 12;
    text.text = words.data();
    text.pen = pen(0x112233);
    auto polyline = samplePointList<VecPolyline>(VEC_POLYLINE, points);
    const std::vector<uint32_t> kinds = {VEC_LINE, VEC_TEXT, VEC_POLYLINE, VEC_ELLIPSE, VEC_TEXT};
    for (size_t changed = 0; changed < kinds.size(); ++changed) {
        // Each round starts from an empty drawing, so records widened in the round before can't
        // influence this one. The layer goes with the rest and has to be added again before any
        // object.
        ASSERT_EQ(vecEmpty(&vector), 1);
        LayerDescription d = layerDescription(u"first");
        ASSERT_EQ(vecAddLayer(&vector, &d, &layer, VEC_LAYER_LAST), 1);
        std::vector<ObjectHandle> objects;
        for (uint32_t kind : kinds) {
            switch (kind) {
            case VEC_LINE:
                objects.push_back(
                    add(kind, sampleLine(vecdesc::point(1, 2), vecdesc::point(3, 4))));
                break;
            case VEC_TEXT:
                objects.push_back(add(kind, text));
                break;
            case VEC_POLYLINE:
                objects.push_back(add(kind, polyline));
                break;
            default:
                objects.push_back(add(kind, sampleEllipse(vecdesc::point(5, 6), 7, 8)));
                break;
            }
        }
        // A tenth needs doubles where 16-bit integers did.
        const VecTriple offset{0.1, -0.1, 0};
        // Passes a single handle with a count of 1, so just one object may change. The handles of
        // the others are used again below and must still find their objects.
        ASSERT_EQ(vecMoveObject(&vector, &offset, &objects[changed], 1), 1);
        for (size_t i = 0; i < kinds.size(); ++i) {
            // Only the moved object is expected to shift. The comparisons are exact, so the sum
            // must be held as a double: with the polyline moved, its point (10, 5) has to read
            // back as 10 + 0.1 and 5 - 0.1, and rounding to float would fail.
            const double dx = i == changed ? 0.1 : 0;
            const double dy = i == changed ? -0.1 : 0;
            const std::string where =
                "object " + std::to_string(i) + ", moved " + std::to_string(changed);
            switch (kinds[i]) {
            case VEC_LINE: {
                auto out = get<VecLine>(objects[i], VEC_LINE);
                EXPECT_EQ(double{out.pointA.x}, 1 + dx) << where;
                EXPECT_EQ(double{out.pointB.y}, 4 + dy) << where;
                EXPECT_EQ(out.pen.color, 0x0000FFu) << where;
                break;
            }
            case VEC_TEXT: {
                auto out = get<VecText>(objects[i], VEC_TEXT);
                EXPECT_EQ(double{out.anchor.x}, 3 + dx) << where;
                EXPECT_EQ(double{out.anchor.y}, 4 + dy) << where;
                // Copies the text up to its terminator, so this has to come before the description
                // is freed.
                EXPECT_EQ(std::u16string(out.text), words) << where;
                EXPECT_EQ(out.pen.color, 0x112233u) << where;
                vecFreeObject(VEC_TEXT, &out.header);
                break;
            }
            case VEC_POLYLINE: {
                auto out = get<VecPolyline>(objects[i], VEC_POLYLINE);
                // Stops the test on a wrong count, because the loop below indexes `out.points` by
                // the size of the expected list.
                ASSERT_EQ(out.pointCount, 4) << where;
                for (size_t k = 0; k < points.size(); ++k) {
                    EXPECT_EQ(double{out.points[k].x}, points[k].x + dx) << where;
                    EXPECT_EQ(double{out.points[k].y}, points[k].y + dy) << where;
                }
                vecFreeObject(VEC_POLYLINE, &out.header);
                break;
            }
            default: {
                auto out = get<VecEllipse>(objects[i], VEC_ELLIPSE);
                EXPECT_EQ(double{out.center.x}, 5 + dx) << where;
                // No offset here even for the moved ellipse: a move shifts the centre and leaves
                // the radii alone.
                EXPECT_EQ(double{out.radiusY}, 8) << where;
                EXPECT_EQ(out.brush.color, 0x654321u) << where;
                break;
            }
            }
        }
    }
}

} // namespace
} // namespace vectest
