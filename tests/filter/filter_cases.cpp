/*
 * Helpers for the filter tests: one side reads a loaded vector back into plain LayerView values,
 * the other builds file records and a complete DRW image in bytes. layersOf() goes through the
 * vector's C interface and copies what it needs, so its result does not depend on the layer
 * descriptions it frees. The record builders feed severalRecordsDrawing().
 */
#include "filter_cases.h"

#include <gtest/gtest.h>

#include <cstring>

namespace drwtest {

namespace {

// The cast requires userData to point to an int, which LayerView::objects must therefore be.
// Returning 1 lets the enumeration go on.
int32_t countObject(VectorHandle*, ObjectHandle*, void* userData) {
    ++*static_cast<int*>(userData);
    return 1;
}

} // namespace

// A layer that cannot be read is reported and ends the loop, so the caller gets the layers before
// it.
std::vector<LayerView> layersOf(VectorHandle* vector) {
    std::vector<LayerView> layers;
    const int32_t count = vecGetLayerCount(vector);
    for (int32_t i = 0; i < count; ++i) {
        LayerHandle handle{};
        if (vecGetLayerByIndex(vector, i, &handle) != 1) {
            ADD_FAILURE() << "layer " << i << " of " << count << " cannot be found";
            break;
        }
        LayerDescription description;
        std::memset(&description, 0, sizeof description);
        if (vecGetLayer(vector, &handle, &description) != 1) {
            ADD_FAILURE() << "layer " << i << " cannot be copied out";
            break;
        }
        LayerView view;
        // Stops at 64 characters as well as at a zero, so a name that fills the array needs no
        // terminator.
        for (int k = 0; k < 64 && description.name[k] != 0; ++k)
            view.name.push_back(description.name[k]);
        view.primaryAttribute = description.primaryAttribute;
        view.secondaryAttribute = description.secondaryAttribute;
        view.hasPrivateData = description.privateData != nullptr;
        // Must come after the privateData check above; the enumeration below needs only the
        // handle.
        vecFreeLayer(&description);
        EXPECT_EQ(vecEnumObjects(vector, &handle, countObject, &view.objects, 0), 1);
        layers.push_back(view);
    }
    return layers;
}

drw::ObjectRecord rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom,
                            uint8_t brushStyle, uint32_t brushColor, uint8_t penStyle) {
    drw::ObjectRecord record = objectRecord(drw::kFileRectangle);
    record.penStyle = penStyle;
    record.penWidth = 5;
    // The bounds are stored twice, in the record's own frame and in the payload, and are kept
    // equal here.
    record.frameLeft = left;
    record.frameTop = top;
    record.frameRight = right;
    record.frameBottom = bottom;
    record.payload.frame.brush.style = brushStyle;
    record.payload.frame.brush.color = brushColor;
    record.payload.frame.left = left;
    record.payload.frame.top = top;
    record.payload.frame.right = right;
    record.payload.frame.bottom = bottom;
    return record;
}

drw::ObjectRecord line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    drw::ObjectRecord record = objectRecord(drw::kFileLine);
    record.penWidth = 5;
    record.payload.line.startX = x1;
    record.payload.line.startY = y1;
    record.payload.line.endX = x2;
    record.payload.line.endY = y2;
    return record;
}

// Calls follow file order, and settings and objects belong to the layer begun before them: layer 1
// gets one rectangle, layer 2 a line and a rectangle.
Bytes severalRecordsDrawing() {
    return DrwBuilder()
        .version(4)
        .drawingWord(0x01020304)
        .layer(1)
        .layerName("Walls")
        .primaryAttribute(3)
        .secondaryAttribute(4)
        .object(rectangle(0, 0, 100, 50))
        .record(100, {0xFF, 0x00, 0x01})
        .layer(2)
        .record(drw::kRecordLayerValue, {1, 2, 3, 4})
        .object(line(0, 0, 100, 50))
        .object(rectangle(10, 10, 20, 20, 0xC3, 0x123456))
        .end()
        .bytes();
}

} // namespace drwtest
