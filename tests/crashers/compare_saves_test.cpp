// The rules by which the replay and the round-trip fuzz target compare two saves of one
// drawing, on small hand-made record lists: what they must catch and what they must let pass.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>

#include "round_trip_check.h"

namespace {

using drwfuzz::SavedRecord;
using Records = std::vector<SavedRecord>;

SavedRecord layer(uint16_t number, uint16_t count) {
    return {drw::kRecordLayer,
            {uint8_t(number), uint8_t(number >> 8), uint8_t(count), uint8_t(count >> 8)}};
}

SavedRecord object(uint8_t kind) {
    SavedRecord r{drw::kRecordObject, std::vector<uint8_t>(81, 0)};
    r.data[0] = kind;
    r.data[20] = 0x33; // pen colour
    for (size_t at = 34; at <= 54; ++at)
        r.data[at] = uint8_t(at);
    if (kind == drw::kFileArc) {
        // A quarter circle on the frame (0, 0)-(100, 100): from (100, 50) to (50, 0).
        const int16_t arc[8] = {100, 50, 50, 0, 0, 0, 100, 100};
        for (size_t i = 0; i < 8; ++i) {
            r.data[39 + 2 * i] = uint8_t(arc[i] & 0xFF);
            r.data[40 + 2 * i] = uint8_t((arc[i] >> 8) & 0xFF);
        }
    }
    return r;
}

// Header records, a layer of a line, a polyline with its points and (optionally) an arc.
Records file(bool withArc, uint16_t layerCount) {
    Records records = {{drw::kRecordHeader, {2}},
                       layer(1, layerCount),
                       object(drw::kFileLine),
                       object(drw::kFilePolyline),
                       {drw::kRecordPoints, {1, 0, 2, 0, 3, 0, 4, 0}}};
    if (withArc) records.push_back(object(drw::kFileArc));
    records.push_back({drw::kRecordEnd, {}});
    return records;
}

struct Case {
    const char* what;
    bool withArc;
    std::function<void(Records&)> change; // applied to the second save
    const char* broken;                   // nullptr: the two saves count as the same
};

TEST(CompareSaves, CatchesChangedContentAndAcceptsWhatTheFormatDoesNotKeep) {
    const Case cases[] = {
        {"identical", false, [](Records&) {}, nullptr},
        {"a line's end point moved", false, [](Records& r) { r[2].data[34] ^= 1; },
         "same record data"},
        {"a polyline's leftover payload byte, no arcs", false,
         [](Records& r) { r[3].data[34] ^= 1; }, "same record data"},
        {"a point moved", false, [](Records& r) { r[4].data[0] ^= 1; }, "same record data"},
        {"an arc's end point moved", true, [](Records& r) { r[5].data[43] ^= 1; }, nullptr},
        {"an arc's frame moved", true, [](Records& r) { r[5].data[53] ^= 1; }, "same record data"},
        {"an arc's ends exchanged: the other way round the circle", true,
         [](Records& r) {
             for (size_t at = 39; at < 43; ++at)
                 std::swap(r[5].data[at], r[5].data[at + 4]);
         },
         "same record data"},
        {"an arc's pen colour changed", true, [](Records& r) { r[5].data[20] ^= 1; },
         "same record data"},
        {"a line's end point moved beside an arc", true, [](Records& r) { r[2].data[36] ^= 1; },
         "same record data"},
        {"a polyline's leftover payload byte beside an arc", true,
         [](Records& r) { r[3].data[34] ^= 1; }, nullptr},
        {"a polyline's point count beside an arc", true, [](Records& r) { r[3].data[41] ^= 1; },
         "same record data"},
        {"a point moved beside an arc", true, [](Records& r) { r[4].data[2] ^= 1; },
         "same record data"},
        {"layer number", false, [](Records& r) { r[1] = layer(2, 2); }, "same layer number"},
        {"layer count kept although an object was not written", false,
         [](Records& r) { r[1] = layer(1, 4); },
         "the second layer count is the objects written in the first file"},
        {"an object record lost", false, [](Records& r) { r.erase(r.begin() + 2); },
         "same number of records"},
        {"an object record of another kind", false,
         [](Records& r) { r[2] = object(drw::kFileRectangle); }, "same record data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first save counted an object it does not write (a bitmap, say); the second
        // counts the ones that came back.
        const uint16_t written = c.withArc ? 3 : 2;
        const Records first = file(c.withArc, written + 1);
        Records second = file(c.withArc, written);
        c.change(second);
        const char* broken = drwfuzz::compareSaves(first, second);
        EXPECT_EQ(broken == nullptr ? std::string("(none)") : std::string(broken),
                  c.broken == nullptr ? std::string("(none)") : std::string(c.broken));
    }
}

TEST(CompareSaves, DecodesRunsAndRefusesACutFile) {
    Records records;
    // 4 bytes of data: a run of three 0x07, then 0x09; then a record cut short.
    ASSERT_TRUE(drwfuzz::decodeSaved({4, 7, 0xFF, 3, 7, 9}, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, (std::vector<uint8_t>{7, 7, 7, 9}));
    records.clear();
    EXPECT_FALSE(drwfuzz::decodeSaved({4, 7, 0xFF, 3, 7}, records));
}

} // namespace
