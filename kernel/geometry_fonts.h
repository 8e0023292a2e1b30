// Text measured through cairo's font selection, unhinted at a reference size: the faces and
// metrics the cairo painter draws with, for the painter, libdrw's view and the SVG writer.
#pragma once

#include <memory>

#include "geometry.h"

namespace geo {

class CairoTextMeasure final : public TextMeasure {
  public:
    CairoTextMeasure();
    ~CairoTextMeasure() override;
    CairoTextMeasure(const CairoTextMeasure&) = delete;
    CairoTextMeasure& operator=(const CairoTextMeasure&) = delete;

    bool measure(const TextRun& run, bool advance, TextMetrics& metrics) override;

  private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};

} // namespace geo
