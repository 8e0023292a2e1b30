// The benchmark families and the drawings they run on.
#pragma once

#include <cstdint>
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

constexpr int32_t kRenderSize = 1000;

} // namespace drwbench
