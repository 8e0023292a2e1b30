// The drawings the fidelity tests show through every door: the examples, and drawings made in
// the vector model and saved through the filter, covering every object kind, pen style and
// hatch, overlapping hatches, text of every alignment and several turns, long lines of text
// and thick pens at the edge of the drawing. (A DRW file holds no face, weight, slant or
// decoration of a text: those are shown from the model, in fidelity_test.cpp.)
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fidelity {

struct Drawing {
    std::string name;
    std::string path;  // a DRW file
    bool text = false; // it holds text whose placement is measured
};

// The examples, then the generated drawings, written into `folder`.
std::vector<Drawing> drawings(const std::filesystem::path& folder);

} // namespace fidelity
