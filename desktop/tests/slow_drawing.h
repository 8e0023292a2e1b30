// Drawings that take long to paint, for the tests of the time bounds of thumbnails and of
// the pixbuf loader: many objects, so that a bound checked between objects stops them.
#pragma once

#include <cstdint>
#include <vector>

#include "object_builder.h"

namespace drwdesktop {

// `count` filled polygons of `points` points each, zigzagging across the whole drawing: each
// costs the painter its full area many times over, whatever the image's size.
inline std::vector<unsigned char> slowDrawing(int count, uint16_t points) {
    drwtest::DrwBuilder file = drwtest::drawingOfVersion(4);
    for (int object = 0; object < count; ++object) {
        std::vector<drw::FilePoint> zigzag;
        for (uint16_t i = 0; i < points; ++i)
            zigzag.push_back({static_cast<int16_t>(i * 1000 / points),
                              static_cast<int16_t>((i + object) % 2 == 0 ? 0 : 1000)});
        file.object(drwtest::pointListRecord(drw::kFilePolygon, points, 0x40,
                                             0x102030u * static_cast<uint32_t>(object + 1)));
        file.points(zigzag);
    }
    const drwtest::Bytes bytes = file.end().bytes();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace drwdesktop
