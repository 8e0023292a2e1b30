// The benchmark families and the drawings they run on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drawing_generator.h"

namespace drwbench {

struct Sizes {
    Mix mix;
    std::vector<uint32_t> objects;
};

// Load, save, render and memory run on every size; the record stream on the middle ones.
const std::vector<Sizes>& filterSizes();
const std::vector<Sizes>& recordSizes();

// Names are "<family>/<mix>/<objects>".
void registerRecordBenchmarks();
void registerFilterBenchmarks();
// SVG export: the structured writer beside cairo's SVG surface.
void registerSvgBenchmarks();

constexpr int32_t kRenderSize = 1000;

// "stroke/<style>/<points>": a zigzag polyline of each pen style rendered at kRenderSize.
void registerStrokeBenchmarks();
const std::vector<int>& strokePoints();
const std::vector<std::pair<uint8_t, const char*>>& strokeStyles();
std::string strokeName(const char* style, int points);

} // namespace drwbench
