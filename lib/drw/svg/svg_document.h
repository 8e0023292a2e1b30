// The structured SVG writer's parts (see svg_writer.h), shared by its files: the document and
// its layers (svg_document.cpp), one element per object (svg_shapes.cpp), the pens and brushes
// as styles (svg_styles.cpp) and the hatch patterns (svg_patterns.cpp).
#pragma once

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "svg_parts.h"
#include "svg_stream.h"
#include "svg_writer.h"

namespace drw::svg {

struct Extents {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// ---- paths ----

struct Pt {
    double x, y; // SVG coordinates: y already negated
    bool computed;
};

// A path's figures, kept between objects so that the buffers are reused.
struct PathData {
    enum Op : uint8_t { Move, Line, Cubic, Quad, Close };
    std::vector<Op> ops;
    std::vector<Pt> points;

    void clear() {
        ops.clear();
        points.clear();
    }
    void move(Pt p) {
        ops.push_back(Move);
        points.push_back(p);
    }
    void line(Pt p) {
        ops.push_back(ops.empty() ? Move : Line);
        points.push_back(p);
    }
    void cubic(Pt c1, Pt c2, Pt p) {
        if (ops.empty()) move(c1);
        ops.push_back(Cubic);
        points.insert(points.end(), {c1, c2, p});
    }
    void quad(Pt c, Pt p) {
        if (ops.empty()) move(c);
        ops.push_back(Quad);
        points.insert(points.end(), {c, p});
    }
    void close() {
        if (!ops.empty() && ops.back() != Close) ops.push_back(Close);
    }
};

inline Pt modelPoint(const VecPoint& p) {
    return {p.x, -p.y, false};
}

inline bool finitePoints(const VecPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    return true;
}

inline bool finite(double a, double b = 0, double c = 0, double d = 0) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The chains of the curves and polydraw paths (svg_shapes.cpp).
void cubicChain(PathData& path, const VecPoint* p, int32_t n);
void quadraticChain(PathData& path, const VecPoint* p, int32_t n, bool close);
void spline(PathData& path, const VecPoint* p, int32_t n, bool close);
void polyDraw(PathData& path, const VecPoint* p, int32_t n, const uint8_t* types);

// ---- styles (svg_styles.cpp) ----

struct HatchKey {
    uint32_t hatch;
    uint32_t color;
    bool operator==(const HatchKey&) const = default;
};

struct HatchKeyHash {
    size_t operator()(const HatchKey& k) const {
        const uint64_t h = (uint64_t{k.hatch} << 32 | k.color) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

// What an element's stroke and fill are, as the painter resolves pen and brush: a pen of an
// unknown style draws solid, a brush of an unknown style or hatch fills solid. Elements whose
// style recurs share a class of the document's style sheet.
struct StyleKey {
    enum Fill : uint32_t { None, Solid, Hatch };
    uint32_t penStyle = VEC_PEN_NULL;
    int32_t penWidth = 0;
    uint32_t penColor = 0;
    uint32_t fill = None;
    uint32_t fillColor = 0;
    uint32_t hatch = 0;
    bool operator==(const StyleKey&) const = default;
};

struct StyleKeyHash {
    size_t operator()(const StyleKey& k) const {
        uint64_t h = 1469598103934665603ull;
        for (const uint32_t v : {k.penStyle, static_cast<uint32_t>(k.penWidth), k.penColor, k.fill,
                                 k.fillColor, k.hatch}) {
            h = (h ^ v) * 1099511628211ull;
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

StyleKey styleKey(const VecPen* pen, const VecBrush* brush);
void figureKinds(const PathData& path, bool& anyClosed, bool& anyOpen);
// The styles of an object's elements, in the order they are written: 0, 1 or 2 of them. A
// polydraw path's figures are left in `path`.
int objectStyles(uint32_t kind, const VecAnyObject& d, PathData& path, StyleKey (&keys)[2]);
double penPixels(const View& view, const VecPen& pen);

struct StyleUse {
    uint32_t count = 0;
    int64_t id = -1; // the class, for styles used more than once
};
using StyleTable = std::unordered_map<StyleKey, StyleUse, StyleKeyHash>;

// ---- the view ----

struct ExtentScan {
    Extents all; // every object's bounds, as the model sums them
    bool any = false;
    Extents finite; // only the bounds with finite corners
    bool anyFinite = false;
    size_t objects = 0;
    size_t rasters = 0;
    StyleTable styles;
    std::vector<StyleKey> order; // the styles by first use
    TextClasses texts;
    std::vector<std::string> textOrder;
    PathData path;
    VecAnyObject buffer;
    int32_t status = 1; // -1: out of memory
};

// ---- the writer ----

class Writer {
  public:
    Writer(VectorHandle* vector, const SvgOptions& options, drw_write_fn write, void* user)
        : vector_(vector), options_(options), out_(write, user) {}

    drw_status run(std::string& error);

    // Enumeration callbacks.
    int32_t layer(LayerHandle* layer);
    int32_t object(ObjectHandle* object);
    bool progress();

  private:
    void document(const ExtentScan& scan);
    void shape(uint32_t kind, const VecAnyObject& d);
    void properties(const StyleKey& key, bool css);
    void style(const StyleKey& key);
    void pathData(const PathData& path, bool closedOnly);
    void point(const Pt& p);
    void pointList(const VecPoint* points, int32_t count);
    void arcPath(const VecPoint& centre, double radius, double start, double sweep, uint32_t kind,
                 bool strokedRadius);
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
    FontMetrics fonts_;
    PathData path_;
    std::vector<HatchKey> hatches_; // in the order of first use, as the patterns are written
    std::unordered_set<HatchKey, HatchKeyHash> hatchesSeen_;
    const StyleTable* styles_ = nullptr;
    const TextClasses* texts_ = nullptr;
    VecAnyObject buffer_{};
    size_t done_ = 0;
    size_t total_ = 0;
    drw_status status_ = DRW_OK;
    std::string message_;
};

} // namespace drw::svg
