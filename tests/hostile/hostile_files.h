// Hostile DRW files: small files crafted to cost as much memory or time as the format lets
// them, or to make a failure look like success. Each is made here from the byte builder, so
// the table of files is part of the source; make_hostile writes them out, and the tests,
// benchmarks and fuzz seeds use the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drw_builder.h"

namespace drwhostile {

struct HostileFile {
    std::string name; // a file name without folder, ending in .drw
    std::string what; // what the file does
    drwtest::Bytes bytes;
};

// Every hostile file, in a fixed order; the same bytes in every run.
std::vector<HostileFile> hostileFiles();

// A polyline of `points` points going back and forth along the diagonal of a square of 600
// units, with the pen
// style given in file terms (0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot), in a
// drawing of nothing else. Used by the stroking benchmark too.
drwtest::Bytes zigzagDrawing(int points, uint8_t penStyle);

} // namespace drwhostile
