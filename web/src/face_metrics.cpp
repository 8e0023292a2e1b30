// Face metrics for the browser's build, which has no font selection of its own: the ascent and
// descent (for a size of 1) that cairo's font selection finds on a machine set up as this project
// sets up its machines (fonts-liberation, whose faces stand in for the common Windows faces, and
// DejaVu Sans for any other name), so that a text is placed in the page's SVG exactly where the
// native SVG export places it. tests/web checks the table against cairo on the build machine.
#include <strings.h>

#include "svg_parts.h"

namespace drw::svg {

namespace {

struct KnownFace {
    const char* family;
    double ascent;
    double descent;
};

// Every weight and slant of these faces has the same metrics.
constexpr KnownFace kKnownFaces[] = {
    {"Arial", 0.9052734375, 0.2119140625},
    {"Liberation Sans", 0.9052734375, 0.2119140625},
    {"Times New Roman", 0.89111328125, 0.21630859375},
    {"Liberation Serif", 0.89111328125, 0.21630859375},
    {"Courier New", 0.83251953125, 0.30029296875},
    {"Liberation Mono", 0.83251953125, 0.30029296875},
};

// The face font selection falls back to for a name it does not know (and for no name).
constexpr KnownFace kFallback = {"DejaVu Sans", 0.92822265625, 0.23583984375};

// The ascent and descent of the run's face; no advance (the SVG needs none).
class KnownFaces final : public geo::TextMeasure {
  public:
    bool measure(const geo::TextRun& run, bool advance, geo::TextMetrics& metrics) override {
        const KnownFace* face = &kFallback;
        for (const KnownFace& known : kKnownFaces)
            if (strcasecmp(run.face.c_str(), known.family) == 0) face = &known;
        metrics.ascent = face->ascent;
        metrics.descent = face->descent;
        return !advance;
    }
};

} // namespace

std::unique_ptr<geo::TextMeasure> faceMeasure() {
    return std::make_unique<KnownFaces>();
}

} // namespace drw::svg
