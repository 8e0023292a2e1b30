// What the filter tests look at in a loaded drawing, and the few object records they use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drw_builder.h"
#include "vector_kernel.h"

namespace drwtest {

// One layer of a drawing as the vector kernel describes it.
struct LayerView {
    std::u16string name;
    uint32_t primaryAttribute = 0;
    uint32_t secondaryAttribute = 0;
    bool hasPrivateData = false;
    int objects = 0;
};

std::vector<LayerView> layersOf(VectorHandle* vector);

// A rectangle (file kind 10) from (left, top) to (right, bottom) in file coordinates, with a
// solid pen and the given brush byte and colour.
drw::ObjectRecord rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom,
                            uint8_t brushStyle = 0x40, uint32_t brushColor = 0x0000FF,
                            uint8_t penStyle = 0);

// A line (file kind 6, versions 2 to 5 only).
drw::ObjectRecord line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// A drawing of several records of every sort the loop handles: version, drawing word, two
// layers with names and attributes, a skipped record and objects in both layers.
Bytes severalRecordsDrawing();

} // namespace drwtest
