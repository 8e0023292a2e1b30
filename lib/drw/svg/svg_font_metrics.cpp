// Texts' faces as the painter finds them: through cairo's font selection, by the shared
// geometry's measure.
#include "geometry_fonts.h"
#include "svg_parts.h"

namespace drw::svg {

std::unique_ptr<geo::TextMeasure> faceMeasure() {
    return std::make_unique<geo::CairoTextMeasure>();
}

} // namespace drw::svg
