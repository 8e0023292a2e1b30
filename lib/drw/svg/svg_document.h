// The structured SVG writer's parts (see svg_writer.h), shared by its files: the document and
// its layers (svg_document.cpp), one element per object (svg_shapes.cpp), the pens and brushes
// as styles (svg_styles.cpp) and the hatch patterns (svg_patterns.cpp).
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry.h"
#include "svg_parts.h"
#include "svg_stream.h"
#include "svg_writer.h"
#include "vector_fit.h"

namespace drw::svg {

// ---- styles (svg_styles.cpp) ----

// What an element's stroke and fill are, as the shared geometry resolves pen and brush (a pen
// of an unknown style draws solid, a brush of an unknown style or hatch fills solid). Elements
// whose style recurs share a class of the document's style sheet.
struct StyleKey {
    uint32_t penStyle = VEC_PEN_NULL; // VEC_PEN_NULL, VEC_PEN_SOLID or a dashed style
    int32_t penWidth = 0;             // drawing units; 0 for none
    uint32_t penColor = 0;
    uint32_t fill = geo::Fill::None;
    uint32_t fillColor = 0;
    uint32_t hatch = 0;
    bool operator==(const StyleKey&) const = default;
    uint64_t hash() const;
};

using StyleTable = UseTable<StyleKey>;

StyleKey styleKey(const geo::Pen* pen, const VecPen* model, const geo::Fill* fill);
// The styles of an object's elements, in the order they are written: 0, 1 or 2 of them. The
// outline of a curve or polydraw path is left in `shape`, built at `scale` (the keys do not
// depend on it).
int objectStyles(uint32_t kind, const VecAnyObject& d, double scale, geo::Shape& shape,
                 StyleKey (&keys)[2]);

// The dashed pens of the document, penStyle << 32 | penWidth, each with a class ("d" and its
// number) of its dash array and ends: an element whose style does not recur takes its dashes
// from there and its colours as attributes.
struct DashClasses {
    NumberTable ids;
    std::vector<uint64_t> order;
    static uint64_t key(const StyleKey& style) {
        return uint64_t{style.penStyle} << 32 | static_cast<uint32_t>(style.penWidth);
    }
    static bool dashed(const StyleKey& style) {
        return style.penStyle != VEC_PEN_NULL && style.penStyle != VEC_PEN_SOLID;
    }
    void use(const StyleKey& style) {
        if (!dashed(style)) return;
        bool added = false;
        (void)ids.number(key(style), added);
        if (added) order.push_back(key(style));
    }
};

// ---- the view ----

struct ExtentScan {
    geo::Box all;    // every object's bounds, as the model sums them (when the view needs them)
    geo::Box finite; // only the bounds with finite corners
    size_t objects = 0;
    size_t rasters = 0;
    bool hatches = false; // whether a style fills with a hatch
    StyleTable styles;
    DashClasses dashes;
    TextStyles texts;
    geo::Shape shape;
    geo::TextRun run;
    VecAnyObject buffer;
    int32_t status = 1; // -1: out of memory
};

// ---- the writer ----

class Writer {
  public:
    Writer(VectorHandle* vector, const SvgOptions& options, drw_write_fn write, void* user)
        : vector_(vector), options_(options), out_(write, user), fonts_(faceMeasure()) {}

    drw_status run(std::string& error);

    // Enumeration callbacks.
    int32_t layer(LayerHandle* layer);
    int32_t object(ObjectHandle* object);
    bool progress();

  private:
    void document(ExtentScan& scan, const VecFit* ink);
    void shape(uint32_t kind, const VecAnyObject& d);
    void outlineShape(int styles, const StyleKey (&keys)[2]);
    void dot(const VecPointObject& object);
    bool straightShape(uint32_t kind, const VecPoint& a, const VecPoint& b);
    bool roundShape(const VecPoint& centre, double rx, double ry, bool circle, bool dashed);
    void open(const char* name, bool css);
    void close(bool css) { out_.put(css ? ';' : '"'); }
    void properties(const StyleKey& key, bool css, bool dashClass = false);
    void dashProperties(const geo::Pen& pen, bool css);
    geo::Pen resolved(uint32_t penStyle, int32_t penWidth) const;
    void patternId(uint32_t number);
    void style(const StyleKey& key);
    void outlineData(const geo::Outline& outline);
    void point(double x, double y, bool exact);
    void pointList(const VecPoint* points, int32_t count, bool closed);
    void arcPath(const VecPoint& centre, double rx, double ry, double start, double sweep,
                 uint32_t kind, bool strokedRadius, bool dashed);
    void raster(const VecRaster& raster);
    void hatchPatterns();
    bool chosen(const std::string& name) const;
    int32_t fail(drw_status status, std::string message) {
        if (status_ == DRW_OK) {
            status_ = status;
            message_ = std::move(message);
        }
        return -1;
    }

    VectorHandle* vector_;
    const SvgOptions& options_;
    SvgStream out_;
    View view_;
    std::unique_ptr<geo::TextMeasure> fonts_;
    geo::Shape shape_;
    std::vector<uint64_t> hatches_; // hatch << 32 | colour, in the order of first use
    NumberTable hatchIds_;          // the index in hatches_
    const StyleTable* styles_ = nullptr;
    const DashClasses* dashes_ = nullptr;
    TextStyles* texts_ = nullptr;
    VecAnyObject buffer_{};
    size_t done_ = 0;
    size_t total_ = 0;
    drw_status status_ = DRW_OK;
    std::string message_;
};

inline bool finite(double a, double b = 0, double c = 0, double d = 0) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

inline bool finitePoints(const VecPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    return true;
}

} // namespace drw::svg
