// Generated DRW drawings for the benchmarks: a given number of objects of a fixed mix, written
// once per process into a temporary folder and removed when the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drwbench {

enum class Mix {
    simple,  // lines and rectangles only, unrotated and unscaled
    mixed,   // lines, rectangles, ellipses, arcs, polylines and polygons of 2 to 50 points,
             // curves, text and symbols with members (some nested), some rotated or scaled
    bitmaps, // mostly 24-bit bitmaps of 8 to 48 pixels a side, with a few lines and rectangles
    text,    // the mixed drawing with three in five shapes texts
    hatched, // rectangles, ellipses, polygons and filled arcs, every one hatched
};

const char* mixName(Mix mix);

// What the filter asks of the vector kernel for one object beyond adding it, in file order:
// the calls that place it (bounds, scales, move, rotation), as the import performs them.
struct PlacementCalls {
    uint8_t scaleCalls; // 0: not scaled (text, bitmaps, unscaled frames); else 1 + open symbol
    bool rotate;        // a rotation call follows the move
    int16_t degrees;    // whole degrees of that rotation
    int16_t pivotX;     // rotation centre, file units, y downwards
    int16_t pivotY;
};

struct Drawing {
    Mix mix;
    uint32_t objects = 0; // vector objects a load adds
    uint32_t layers = 0;
    uint64_t fileBytes = 0;
    std::string path;
    std::vector<PlacementCalls> calls; // one per vector object, in the order they are added
};

// The drawing of `objects` objects of `mix`, generated on first use. The same arguments give
// the same bytes in every run.
const Drawing& drawing(Mix mix, uint32_t objects);
// That drawing if it has been generated, else null.
const Drawing* generatedDrawing(Mix mix, uint32_t objects);

// A path in the process's temporary folder, for files the benchmarks write.
std::string scratchPath(const std::string& name);

} // namespace drwbench
