// Layer records on load: which layers a file gives, with their names, attributes and
// objects, and which layer records end the load.
#include <gtest/gtest.h>

#include "filter_cases.h"
#include "filter_host.h"

namespace drwtest {
namespace {

// Loads a table of small drawings through the filter and compares the layers that come out with
// those expected. cases() pairs the bytes of a file with its status and layers; the test writes
// them to a temporary file, loads it into a new vector and reads the result back with layersOf().
// The rows cover when a layer starts, which layer a name or attribute goes to, and which record
// lengths or orders end the load with -9.
class Layers : public FilterTest {};

// Rows fill this by position, so {u"", 1, 0, 2} means no name, primary attribute 1, secondary
// attribute 0 and two objects. The values 1 and 0 are what a layer has when no attribute record
// follows it.
struct Expected {
    std::u16string name;
    uint32_t primary;
    uint32_t secondary;
    int objects;
};

struct Case {
    const char* what;
    Bytes file;
    // 1 for a load that succeeds; the files refused in this table end with -9.
    int32_t status;
    std::vector<Expected> layers; // after a failed load: none
};

// No end record is added here: a row calls end() itself once its records are in place, because a
// file without one does not load.
DrwBuilder drawing() {
    return DrwBuilder().version(4);
}

// The number in a layer record does not identify the layer: layer(3) twice gives two. A name or
// attribute changes the layer started last, so a 7 set before the second layer record leaves that
// second layer at 1. A layer value record is held to its length although its four bytes change
// nothing.
std::vector<Case> cases() {
    const drw::ObjectRecord box = rectangle(0, 0, 10, 10);
    return {
        {"an object before any layer gets a default layer",
         drawing().object(box).end().bytes(),
         1,
         {{u"", 1, 0, 1}}},
        {"a second object adds no second layer",
         drawing().object(box).object(box).end().bytes(),
         1,
         {{u"", 1, 0, 2}}},
        {"a layer record after objects starts a new layer for the objects after it",
         drawing().object(box).layer(1).object(box).object(box).end().bytes(),
         1,
         {{u"", 1, 0, 1}, {u"", 1, 0, 2}}},
        {"two layer records with the same number give two layers",
         drawing().layer(3).layer(3).end().bytes(),
         1,
         {{u"", 1, 0, 0}, {u"", 1, 0, 0}}},
        {"a name of 100 bytes keeps 63 characters",
         drawing().layer().layerName(std::string(100, 'x')).end().bytes(),
         1,
         {{std::u16string(63, u'x'), 1, 0, 0}}},
        {"a zero byte ends the name",
         drawing()
             .layer()
             .record(drw::kRecordLayerName, {0x41, 0x42, 0x00, 0x43, 0x44})
             .end()
             .bytes(),
         1,
         {{u"AB", 1, 0, 0}}},
        {"an empty name record leaves the name",
         drawing().layer().layerName("Q").layerName("").end().bytes(),
         1,
         {{u"Q", 1, 0, 0}}},
        {"a name record starting with a zero byte empties the name",
         drawing().layer().layerName("Q").record(drw::kRecordLayerName, {0, 0x41}).end().bytes(),
         1,
         {{u"", 1, 0, 0}}},
        {"a name is converted from the ANSI code page",
         drawing().layer().layerName("caf\xE9").end().bytes(),
         1,
         {{u"caf\u00E9", 1, 0, 0}}},
        {"names and attributes go to the last layer",
         drawing().layer().layerName("A").primaryAttribute(7).layer().layerName("B").end().bytes(),
         1,
         {{u"A", 7, 0, 0}, {u"B", 1, 0, 0}}},
        {"a primary attribute of 0",
         drawing().layer().primaryAttribute(0).end().bytes(),
         1,
         {{u"", 0, 0, 0}}},
        {"the primary attribute is 16 bits, zero-extended",
         drawing().layer().primaryAttribute(0xFFFF).end().bytes(),
         1,
         {{u"", 0xFFFF, 0, 0}}},
        {"the last secondary attribute of a layer wins",
         drawing()
             .layer()
             .secondaryAttribute(5)
             .object(box)
             .secondaryAttribute(0xFFFE)
             .end()
             .bytes(),
         1,
         {{u"", 1, 0xFFFE, 1}}},
        {"each layer keeps its own secondary attribute",
         drawing().layer().secondaryAttribute(5).layer().secondaryAttribute(9).end().bytes(),
         1,
         {{u"", 1, 5, 0}, {u"", 1, 9, 0}}},
        {"a layer value record is not applied",
         drawing().layer().record(drw::kRecordLayerValue, {1, 2, 3, 4}).end().bytes(),
         1,
         {{u"", 1, 0, 0}}},
        {"a layer value record of 3 bytes",
         drawing().layer().record(drw::kRecordLayerValue, {1, 2, 3}).end().bytes(),
         -9,
         {}},
        {"a primary attribute record of 4 bytes",
         drawing().layer().record(drw::kRecordPrimaryAttribute, {1, 0, 0, 0}).end().bytes(),
         -9,
         {}},
        {"a primary attribute record of 1 byte",
         drawing().layer().record(drw::kRecordPrimaryAttribute, {1}).end().bytes(),
         -9,
         {}},
        {"a secondary attribute record of 4 bytes",
         drawing().layer().record(drw::kRecordSecondaryAttribute, {1, 0, 0, 0}).end().bytes(),
         -9,
         {}},
        {"a name before any layer", drawing().layerName("A").end().bytes(), -9, {}},
        {"a primary attribute before any layer",
         drawing().primaryAttribute(2).end().bytes(),
         -9,
         {}},
        {"a secondary attribute before any layer",
         drawing().secondaryAttribute(2).end().bytes(),
         -9,
         {}},
        {"a layer value before any layer",
         drawing().record(drw::kRecordLayerValue, {1, 2, 3, 4}).end().bytes(),
         -9,
         {}},
    };
}

// A failed load is checked as well: its row lists no layers, so the size comparison demands an
// empty vector after -9.
TEST_F(Layers, LayersOfEachFile) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        TestVector vector;
        ASSERT_EQ(callLoadVector(writeTemp("layers.drw", c.file), vector.get()), c.status);
        const std::vector<LayerView> layers = layersOf(vector.get());
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(layers.size(), c.layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(i));
            // Compared as a bool, so a failure would not show the names; the message gives the
            // length instead, which tells 63 characters from 100.
            EXPECT_TRUE(layers[i].name == c.layers[i].name)
                << "name of " << layers[i].name.size() << " units";
            EXPECT_EQ(layers[i].primaryAttribute, c.layers[i].primary);
            EXPECT_EQ(layers[i].secondaryAttribute, c.layers[i].secondary);
            EXPECT_EQ(layers[i].objects, c.layers[i].objects);
            EXPECT_FALSE(layers[i].hasPrivateData) << "the load's layer state is gone";
        }
    }
}

} // namespace
} // namespace drwtest
