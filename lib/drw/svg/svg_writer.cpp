// The structured SVG writer (see svg_writer.h): the document, its layers, and one element per
// object with the painter's pens and brushes.
//
// Shapes map to their SVG elements: lines to <line>, rectangles to <rect>, ellipses and circles
// to <ellipse> and <circle>, polylines and polygons to <polyline> and <polygon>, Bezier curves
// to paths of C segments (quadratic ones of Q segments), splines to the C segments the painter
// draws them with, polydraw paths to paths of their own figures, arcs, pies and chords to paths
// of A segments. Points become dots as wide as their pen. Like the painter, a polydraw path
// fills only its closed figures: one with open and closed figures and a brush that fills is a
// group of two paths, the filled closed figures and the stroke of all of them.
//
// Pens and brushes as the painter uses them at the document's size: a stroke never narrower
// than a pixel; dash patterns of the painter's lengths in pixels, with straight ends, solid pens
// with round ends; a fill of the brush colour, none, or a hatch. A hatch is a pattern of
// one-pixel lines 8 pixels apart, anchored where the painter's tiles are (the top-left corner of
// the image); one <pattern> per hatch and colour serves every object that uses it. The root
// carries what every element shares: no fill unless given, even-odd filling, a stroke width of
// one pixel (the pens the painter widens to a pixel give none of their own), round joins and
// round ends, and text whose spaces are kept.
#include "svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "svg_parts.h"
#include "svg_stream.h"

namespace drw {

namespace svg {

namespace {

constexpr double kFitMargin = 0.02; // of the image, each side, as the painter fits
constexpr double kMaxPenPixels = 65536.0;
constexpr int32_t kMaxSide = 1 << 24;
constexpr size_t kLayerNameUnits = 64;

struct Extents {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// ---- pens ----

double penPixels(const View& view, const VecPen& pen) {
    const double width = pen.width > 0 ? static_cast<double>(pen.width) * view.scale : 0;
    if (!(width >= 1.0)) return 1.0;
    return width < kMaxPenPixels ? width : kMaxPenPixels;
}

// The painter's dash pattern in pixels, growing with pens wider than 3 pixels; 0 entries for a
// solid pen.
int dashPattern(uint32_t style, double widthPixels, double (&dashes)[6]) {
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    const double* pattern = nullptr;
    int count = 0;
    switch (style) {
    case VEC_PEN_DASH:
        pattern = kDash;
        count = 2;
        break;
    case VEC_PEN_DOT:
        pattern = kDot;
        count = 2;
        break;
    case VEC_PEN_DASHDOT:
        pattern = kDashDot;
        count = 4;
        break;
    case VEC_PEN_DASHDOTDOT:
        pattern = kDashDotDot;
        count = 6;
        break;
    default:
        return 0;
    }
    const double unit = widthPixels > 3.0 ? widthPixels / 3.0 : 1.0;
    for (int i = 0; i < count; ++i)
        dashes[i] = pattern[i] * unit;
    return count;
}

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

Pt modelPoint(const VecPoint& p) {
    return {p.x, -p.y, false};
}

bool finitePoints(const VecPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    return true;
}

bool finite(double a, double b = 0, double c = 0, double d = 0) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Point 0, then groups of three (control, control, end); left-over points by lines.
void cubicChain(PathData& path, const VecPoint* p, int32_t n) {
    path.move(modelPoint(p[0]));
    int32_t i = 1;
    for (; i + 2 < n; i += 3)
        path.cubic(modelPoint(p[i]), modelPoint(p[i + 1]), modelPoint(p[i + 2]));
    for (; i < n; ++i)
        path.line(modelPoint(p[i]));
    if (n == 1) path.line(modelPoint(p[0]));
}

// Point 0, then pairs (control, end); a left-over point by a line.
void quadraticChain(PathData& path, const VecPoint* p, int32_t n, bool close) {
    path.move(modelPoint(p[0]));
    int32_t i = 1;
    for (; i + 1 < n; i += 2)
        path.quad(modelPoint(p[i]), modelPoint(p[i + 1]));
    for (; i < n; ++i)
        path.line(modelPoint(p[i]));
    if (n == 1) path.line(modelPoint(p[0]));
    if (close) path.close();
}

// The painter's uniform Catmull-Rom spline as cubic segments: an open spline repeats its end
// points as the outer neighbours, a closed one wraps around.
void spline(PathData& path, const VecPoint* p, int32_t n, bool close) {
    path.move(modelPoint(p[0]));
    if (n == 1) {
        path.line(modelPoint(p[0]));
        return;
    }
    auto point = [&](int64_t i) {
        if (close) return modelPoint(p[((i % n) + n) % n]);
        if (i < 0) return modelPoint(p[0]);
        if (i >= n) return modelPoint(p[n - 1]);
        return modelPoint(p[i]);
    };
    const int64_t segments = close ? n : n - 1;
    for (int64_t s = 0; s < segments; ++s) {
        const Pt p0 = point(s - 1);
        const Pt p1 = point(s);
        const Pt p2 = point(s + 1);
        const Pt p3 = point(s + 2);
        path.cubic({p1.x + (p2.x - p0.x) / 6.0, p1.y + (p2.y - p0.y) / 6.0, true},
                   {p2.x - (p3.x - p1.x) / 6.0, p2.y - (p3.y - p1.y) / 6.0, true}, p2);
    }
    if (close) path.close();
}

// Polydraw points: move to, line to, Bezier (control, control, end), each with the close flag
// closing the figure after it, as the painter reads them. A Bezier group cut short by the end of
// the points, and unknown types, are joined by lines; a figure going on after a close starts
// again where the closed one started.
void polyDraw(PathData& path, const VecPoint* p, int32_t n, const uint8_t* types) {
    Pt figureStart = modelPoint(p[0]);
    bool afterClose = false;
    int32_t i = 0;
    while (i < n) {
        const uint8_t type = types[i];
        const uint8_t base = static_cast<uint8_t>(type & ~VEC_PT_CLOSEFIGURE);
        bool close = (type & VEC_PT_CLOSEFIGURE) != 0;
        if (base == VEC_PT_MOVETO) {
            path.move(modelPoint(p[i]));
            figureStart = modelPoint(p[i]);
            afterClose = false;
            ++i;
            continue;
        }
        if (path.ops.empty()) {
            path.move(modelPoint(p[i]));
            figureStart = modelPoint(p[i]);
        } else if (afterClose) {
            path.move(figureStart);
        }
        afterClose = false;
        if (base == VEC_PT_BEZIERTO && i + 2 < n) {
            path.cubic(modelPoint(p[i]), modelPoint(p[i + 1]), modelPoint(p[i + 2]));
            close = (types[i + 2] & VEC_PT_CLOSEFIGURE) != 0;
            i += 3;
        } else {
            path.line(modelPoint(p[i]));
            ++i;
        }
        if (close) {
            path.close();
            afterClose = true;
        }
    }
}

// ---- styles ----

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

StyleKey styleKey(const VecPen* pen, const VecBrush* brush) {
    StyleKey key;
    if (pen != nullptr && pen->style != VEC_PEN_NULL) {
        key.penStyle = pen->style <= VEC_PEN_DASHDOTDOT ? pen->style : uint32_t{VEC_PEN_SOLID};
        key.penWidth = pen->width > 0 ? pen->width : 0;
        key.penColor = pen->color & 0xFFFFFFu;
    }
    if (brush != nullptr && brush->style != VEC_BRUSH_NULL) {
        const bool hatched =
            brush->style == VEC_BRUSH_HATCHED && brush->hatch <= VEC_HATCH_DIAGCROSS;
        key.fill = hatched ? StyleKey::Hatch : StyleKey::Solid;
        key.fillColor = brush->color & 0xFFFFFFu;
        key.hatch = hatched ? brush->hatch : 0;
    }
    return key;
}

// Whether a polydraw path has closed and open figures.
void figureKinds(const PathData& path, bool& anyClosed, bool& anyOpen) {
    anyClosed = false;
    anyOpen = false;
    for (size_t i = 1; i < path.ops.size(); ++i) {
        if (path.ops[i] != PathData::Move) continue;
        (path.ops[i - 1] == PathData::Close ? anyClosed : anyOpen) = true;
    }
    if (!path.ops.empty()) (path.ops.back() == PathData::Close ? anyClosed : anyOpen) = true;
}

// The styles of an object's elements, in the order they are written: 0, 1 or 2 of them. A
// polydraw path's figures are left in `path`.
int objectStyles(uint32_t kind, const VecAnyObject& d, PathData& path, StyleKey (&keys)[2]) {
    switch (kind) {
    case VEC_LINE:
        keys[0] = styleKey(&d.line.pen, nullptr);
        return 1;
    case VEC_RECTANGLE:
        keys[0] = styleKey(&d.rectangle.pen, &d.rectangle.brush);
        return 1;
    case VEC_POLYLINE:
        keys[0] = styleKey(&d.polyline.pen, nullptr);
        return 1;
    case VEC_POLYGON:
        keys[0] = styleKey(&d.polygon.pen, &d.polygon.brush);
        return 1;
    case VEC_CURVE:
        keys[0] = styleKey(&d.curve.pen, nullptr);
        return 1;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        keys[0] = styleKey(&d.curveEx.pen, nullptr);
        return 1;
    case VEC_POLYDRAW: {
        const VecPolyDraw& p = d.polyDraw;
        path.clear();
        if (!finitePoints(p.points, p.pointCount) || p.pointTypes == nullptr) return 0;
        polyDraw(path, p.points, p.pointCount, p.pointTypes);
        bool anyClosed = false;
        bool anyOpen = false;
        figureKinds(path, anyClosed, anyOpen);
        const bool fills = p.brush.style != VEC_BRUSH_NULL && anyClosed;
        if (fills && anyOpen) {
            keys[0] = styleKey(nullptr, &p.brush);
            keys[1] = styleKey(&p.pen, nullptr);
            return 2;
        }
        keys[0] = styleKey(&p.pen, fills ? &p.brush : nullptr);
        return 1;
    }
    case VEC_ELLIPSE:
        keys[0] = styleKey(&d.ellipse.pen, &d.ellipse.brush);
        return 1;
    case VEC_CIRCLE:
        keys[0] = styleKey(&d.circle.pen, &d.circle.brush);
        return 1;
    case VEC_ARC:
        keys[0] = styleKey(&d.arc.pen, nullptr);
        return 1;
    case VEC_PIE:
    case VEC_CHORD:
        keys[0] = styleKey(&d.filledArc.pen, &d.filledArc.brush);
        return 1;
    default:
        return 0;
    }
}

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

void grow(Extents& total, const Extents& e) {
    total.minX = std::fmin(total.minX, e.minX);
    total.minY = std::fmin(total.minY, e.minY);
    total.maxX = std::fmax(total.maxX, e.maxX);
    total.maxY = std::fmax(total.maxY, e.maxY);
}

// Counts the styles of the object's elements.
int32_t countStyles(VectorHandle* vector, ObjectHandle* object, ExtentScan& scan) {
    const uint32_t kind = object->kind;
    const uint32_t size = vecDescriptionSize(kind);
    if (size == 0 || kind == VEC_RASTER || kind == VEC_POINT) return 1;
    std::memset(&scan.buffer, 0, sizeof scan.buffer);
    scan.buffer.header.size = size;
    scan.buffer.header.objectKind = kind;
    const int32_t status = vecGetObject(vector, object, kind, &scan.buffer.header);
    if (status == -1) return -1;
    if (status != 1) return 1;
    StyleKey keys[2];
    int count = 0;
    try {
        if (kind == VEC_TEXT) {
            std::string css = textStyle(scan.buffer.text);
            const auto [slot, added] = scan.texts.emplace(css, -2); // -2: seen once
            if (!added && slot->second == -2) {
                slot->second = static_cast<int64_t>(scan.textOrder.size());
                scan.textOrder.push_back(std::move(css));
            }
        }
        count = objectStyles(kind, scan.buffer, scan.path, keys);
        for (int i = 0; i < count; ++i) {
            StyleUse& use = scan.styles[keys[i]];
            if (use.count++ == 1) {
                use.id = static_cast<int64_t>(scan.order.size());
                scan.order.push_back(keys[i]);
            }
        }
    } catch (const std::bad_alloc&) {
        vecFreeObject(kind, &scan.buffer.header);
        return -1;
    }
    vecFreeObject(kind, &scan.buffer.header);
    return 1;
}

int32_t onScanObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    ExtentScan& scan = *static_cast<ExtentScan*>(userData);
    ++scan.objects;
    if (object->kind == VEC_RASTER) ++scan.rasters;
    if (countStyles(vector, object, scan) != 1) {
        scan.status = -1;
        return -1;
    }
    VecPoint a{};
    VecPoint b{};
    if (vecGetObjectBounds(vector, object, &a, &b, 1) != 1) return 1;
    // pointA is (maxX, minY), pointB (minX, maxY).
    const Extents e{b.x, a.y, a.x, b.y};
    if (!scan.any) {
        scan.all = e;
        scan.any = true;
    } else {
        grow(scan.all, e);
    }
    for (const VecPoint* p : {&a, &b}) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y)) return 1;
    }
    const Extents f{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                    std::fmax(a.y, b.y)};
    if (!scan.anyFinite) {
        scan.finite = f;
        scan.anyFinite = true;
    } else {
        grow(scan.finite, f);
    }
    return 1;
}

int32_t onScanLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, onScanObject, userData, 0);
    return static_cast<ExtentScan*>(userData)->status;
}

// The drawing's extents as the painter finds them: the sum of every object's bounds when that is
// finite and more than a point, otherwise the sum of the finite bounds.
bool findExtents(const ExtentScan& scan, Extents& extents) {
    const Extents& e = scan.all;
    if (scan.any && std::isfinite(e.minX) && std::isfinite(e.minY) && std::isfinite(e.maxX) &&
        std::isfinite(e.maxY) && !(e.maxX == e.minX && e.maxY == e.minY)) {
        extents = e;
        return true;
    }
    extents = scan.finite;
    return scan.anyFinite;
}

// The painter's fit mode: the extents centred, keeping the aspect ratio, with a margin on each
// side; an extent of zero in one axis is fitted by the other; one point keeps a unit a pixel.
View fitView(const ExtentScan& scan, int32_t width, int32_t height) {
    View view;
    view.width = width;
    view.height = height;
    Extents e;
    if (!findExtents(scan, e)) return view;
    const double spanX = e.maxX - e.minX;
    const double spanY = e.maxY - e.minY;
    const double availableX = width * (1 - 2 * kFitMargin);
    const double availableY = height * (1 - 2 * kFitMargin);
    double scale = 1;
    if (spanX > 0 && spanY > 0) {
        scale = std::fmin(availableX / spanX, availableY / spanY);
    } else if (spanX > 0) {
        scale = availableX / spanX;
    } else if (spanY > 0) {
        scale = availableY / spanY;
    }
    view.scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    view.centreX = e.minX * 0.5 + e.maxX * 0.5;
    view.centreY = e.minY * 0.5 + e.maxY * 0.5;
    if (!std::isfinite(view.centreX)) view.centreX = 0;
    if (!std::isfinite(view.centreY)) view.centreY = 0;
    return view;
}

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

int32_t onLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    return static_cast<Writer*>(userData)->layer(layer);
}

int32_t onObject(VectorHandle*, ObjectHandle* object, void* userData) {
    return static_cast<Writer*>(userData)->object(object);
}

bool Writer::chosen(const std::string& name) const {
    if (options_.layers == nullptr) return true;
    for (const char* const* l = options_.layers; *l != nullptr; ++l)
        if (name == *l) return true;
    return false;
}

void Writer::document(const ExtentScan& scan) {
    view_ = fitView(scan, options_.width, options_.height);
    // Computed numbers to a hundredth of a pixel of the document's size.
    out_.setStep(view_.pixel() / 100);
    out_.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" "
             "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" ");
    // Pictures link their data the way every client reads, Inkscape included.
    if (scan.rasters > 0) out_.raw("xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
    out_.raw("width=\"");
    out_.integer(options_.width);
    out_.raw("px\" height=\"");
    out_.integer(options_.height);
    out_.raw("px\" viewBox=\"");
    out_.exact(view_.boxX());
    out_.put(' ');
    out_.exact(view_.boxY());
    out_.put(' ');
    out_.exact(view_.boxWidth());
    out_.put(' ');
    out_.exact(view_.boxHeight());
    out_.raw("\" fill=\"none\" fill-rule=\"evenodd\" stroke-width=\"");
    out_.derived(view_.pixel());
    out_.raw("\" stroke-linecap=\"round\" stroke-linejoin=\"round\" xml:space=\"preserve\">\n");
    if (!options_.title.empty()) {
        out_.raw("<title>");
        out_.escaped(options_.title);
        out_.raw("</title>\n");
    }
    styles_ = &scan.styles;
    texts_ = &scan.texts;
    if (!scan.order.empty() || !scan.textOrder.empty()) {
        out_.raw("<style><![CDATA[\n");
        for (size_t i = 0; i < scan.order.size(); ++i) {
            out_.raw(".s");
            out_.integer(static_cast<int64_t>(i));
            out_.put('{');
            properties(scan.order[i], true);
            out_.raw("}\n");
        }
        for (size_t i = 0; i < scan.textOrder.size(); ++i) {
            out_.raw(".t");
            out_.integer(static_cast<int64_t>(i));
            out_.put('{');
            out_.raw(scan.textOrder[i]); // no ">" in it (see quotedFamily)
            out_.raw("}\n");
        }
        out_.raw("]]></style>\n");
    }
    if (options_.background) {
        const uint32_t rgb = options_.backgroundColor;
        out_.raw("<rect id=\"background\" x=\"");
        out_.exact(view_.boxX());
        out_.raw("\" y=\"");
        out_.exact(view_.boxY());
        out_.raw("\" width=\"");
        out_.exact(view_.boxWidth());
        out_.raw("\" height=\"");
        out_.exact(view_.boxHeight());
        out_.raw("\" fill=\"");
        out_.color(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
        out_.raw("\"/>\n");
    }
}

int32_t Writer::layer(LayerHandle* layer) {
    try {
        LayerDescription description{};
        const int32_t status = vecGetLayer(vector_, layer, &description);
        if (status != 1) {
            return fail(status == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                        "cannot read layer " + std::to_string(layer->index + 1) +
                            " of the drawing (status " + std::to_string(status) + ")");
        }
        const std::string name = utf8FromUtf16(description.name, kLayerNameUnits);
        const std::string number = std::to_string(layer->index + 1);
        out_.raw("<g id=\"layer");
        out_.raw(number);
        out_.raw("\" inkscape:groupmode=\"layer\" inkscape:label=\"");
        if (name.empty()) {
            out_.raw("Layer ");
            out_.raw(number);
        } else {
            out_.escaped(name);
        }
        out_.put('"');
        if (!chosen(name)) out_.raw(" style=\"display:none\"");
        out_.raw(">\n");
        const int32_t walked = vecEnumObjects(vector_, layer, onObject, this, 0);
        if (status_ != DRW_OK) return -1;
        if (walked != 1) {
            return fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                        "cannot walk the objects of layer " + number + " (status " +
                            std::to_string(walked) + ")");
        }
        out_.raw("</g>\n");
        if (out_.failed()) return fail(DRW_ERR_IO, "cannot write the SVG document");
        return 1;
    } catch (const std::bad_alloc&) {
        return fail(DRW_ERR_MEMORY, "out of memory while writing the SVG document");
    } catch (...) {
        return fail(DRW_ERR_INTERNAL, "unexpected failure while writing the SVG document");
    }
}

// The progress callback between objects, as the painter calls it: the objects done so far of
// the total, from 0 before the first to the total after the last. False once it asked to stop.
bool Writer::progress() {
    if (options_.progress == nullptr ||
        options_.progress(options_.progressData, done_, total_) == 0) {
        return true;
    }
    fail(DRW_ERR_CANCELLED, "the SVG export was cancelled");
    return false;
}

int32_t Writer::object(ObjectHandle* object) {
    try {
        if (!progress()) return -1;
        const uint32_t kind = object->kind;
        const uint32_t size = vecDescriptionSize(kind);
        ++done_;
        if (size != 0) {
            std::memset(&buffer_, 0, sizeof buffer_);
            buffer_.header.size = size;
            buffer_.header.objectKind = kind;
            const int32_t status = vecGetObject(vector_, object, kind, &buffer_.header);
            if (status == -1) return fail(DRW_ERR_MEMORY, "out of memory copying an object");
            if (status == 1) {
                struct Release {
                    uint32_t kind;
                    VecObjectHeader* header;
                    ~Release() { vecFreeObject(kind, header); }
                } release{kind, &buffer_.header};
                shape(kind, buffer_);
            }
        }
        if (status_ != DRW_OK) return -1;
        if (out_.failed()) return fail(DRW_ERR_IO, "cannot write the SVG document");
        return 1;
    } catch (const std::bad_alloc&) {
        return fail(DRW_ERR_MEMORY, "out of memory while writing the SVG document");
    } catch (...) {
        return fail(DRW_ERR_INTERNAL, "unexpected failure while writing the SVG document");
    }
}

// The style's properties, as presentation attributes or (with `css`) as declarations.
void Writer::properties(const StyleKey& key, bool css) {
    auto open = [&](const char* name) {
        if (css) {
            out_.raw(name);
            out_.put(':');
        } else {
            out_.put(' ');
            out_.raw(name);
            out_.raw("=\"");
        }
    };
    auto close = [&] { out_.put(css ? ';' : '"'); };
    if (key.fill == StyleKey::Hatch) {
        const HatchKey hatch{key.hatch, key.fillColor};
        if (hatchesSeen_.insert(hatch).second) hatches_.push_back(hatch);
        open("fill");
        out_.raw("url(#hatch");
        out_.integer(key.hatch);
        out_.put('-');
        out_.hex(key.fillColor);
        out_.put(')');
        close();
    } else if (key.fill == StyleKey::Solid) {
        open("fill");
        out_.color(key.fillColor);
        close();
    } // no fill: the root's, none
    open("stroke");
    if (key.penStyle == VEC_PEN_NULL) {
        out_.raw("none");
        close();
        return;
    }
    out_.color(key.penColor);
    close();
    VecPen pen{};
    pen.style = key.penStyle;
    pen.width = key.penWidth;
    const double pixels = penPixels(view_, pen);
    // The pen's own width where the painter uses it; a pen the painter widens to a pixel takes
    // the root's stroke width, a pixel.
    if (pen.width > 0 && pixels == static_cast<double>(pen.width) * view_.scale) {
        open("stroke-width");
        out_.integer(pen.width);
        close();
    } else if (pixels != 1.0) {
        open("stroke-width");
        out_.derived(pixels * view_.pixel());
        close();
    }
    double dashes[6];
    const int count = dashPattern(pen.style, pixels, dashes);
    if (count > 0) {
        open("stroke-dasharray");
        for (int i = 0; i < count; ++i) {
            if (i > 0) out_.put(' ');
            out_.derived(dashes[i] * view_.pixel());
        }
        close();
        open("stroke-linecap");
        out_.raw("butt");
        close();
    }
}

// The element's style: the class of a style that recurs, else its attributes.
void Writer::style(const StyleKey& key) {
    const auto found = styles_->find(key);
    if (found != styles_->end() && found->second.id >= 0) {
        out_.raw(" class=\"s");
        out_.integer(found->second.id);
        out_.put('"');
        return;
    }
    properties(key, false);
}

void Writer::point(const Pt& p) {
    if (p.computed) {
        out_.derived(p.x);
        out_.put(' ');
        out_.derived(p.y);
    } else {
        out_.exact(p.x);
        out_.put(' ');
        out_.exact(p.y);
    }
}

// The path's d attribute content; with `closedOnly` only the figures that end closed.
void Writer::pathData(const PathData& path, bool closedOnly) {
    size_t k = 0;
    bool first = true;
    bool keep = true;
    for (size_t i = 0; i < path.ops.size(); ++i) {
        const PathData::Op op = path.ops[i];
        if (op == PathData::Move && closedOnly) {
            size_t j = i + 1;
            while (j < path.ops.size() && path.ops[j] != PathData::Move)
                ++j;
            keep = path.ops[j - 1] == PathData::Close;
        }
        const size_t used = op == PathData::Cubic   ? 3
                            : op == PathData::Quad  ? 2
                            : op == PathData::Close ? 0
                                                    : 1;
        if (keep) {
            if (!first) out_.put(' ');
            first = false;
            switch (op) {
            case PathData::Move:
                out_.put('M');
                break;
            case PathData::Line:
                out_.put('L');
                break;
            case PathData::Cubic:
                out_.put('C');
                break;
            case PathData::Quad:
                out_.put('Q');
                break;
            case PathData::Close:
                out_.put('Z');
                break;
            }
            for (size_t n = 0; n < used; ++n) {
                if (n > 0) out_.put(' ');
                point(path.points[k + n]);
            }
        }
        k += used;
    }
}

void Writer::pointList(const VecPoint* points, int32_t count) {
    out_.raw(" points=\"");
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) out_.put(' ');
        out_.exact(points[i].x);
        out_.put(',');
        out_.exact(-points[i].y);
    }
    if (count == 1) { // a single point still shows as a dot under round caps
        out_.put(' ');
        out_.exact(points[0].x);
        out_.put(',');
        out_.exact(-points[0].y);
    }
    out_.put('"');
}

// An arc, pie or chord: pieces of at most 180 degrees, counter-clockwise in the drawing for a
// positive sweep (which is counter-clockwise on the page too: the sweep flag 0). A whole turn
// that shows as a plain circle (an arc or a chord, a pie without a pen to draw its radius) is
// a <circle>.
void Writer::arcPath(const VecPoint& c, double radius, double startDegrees, double sweepDegrees,
                     uint32_t kind, bool strokedRadius) {
    const double r = std::fabs(radius);
    const double sweep = std::fmax(-360.0, std::fmin(360.0, sweepDegrees));
    const double start = std::fmod(startDegrees, 360.0);
    if (std::fabs(sweep) == 360.0 && (kind != VEC_PIE || !strokedRadius)) {
        out_.raw("<circle cx=\"");
        out_.exact(c.x);
        out_.raw("\" cy=\"");
        out_.exact(-c.y);
        out_.raw("\" r=\"");
        out_.exact(r);
        out_.put('"');
        return;
    }
    const double toRadians = std::numbers::pi / 180.0;
    auto at = [&](double degrees) {
        const double a = degrees * toRadians;
        return Pt{c.x + r * std::cos(a), -(c.y + r * std::sin(a)), true};
    };
    out_.raw("<path d=\"");
    if (kind == VEC_PIE) {
        out_.put('M');
        point(modelPoint(c));
        out_.put(' ');
        out_.put('L');
    } else {
        out_.put('M');
    }
    point(at(start));
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 180.0)));
    if (sweep == 0) {
        out_.raw(" L");
        point(at(start));
    }
    for (int i = 1; i <= pieces && sweep != 0; ++i) {
        out_.raw(" A");
        out_.derived(r);
        out_.put(' ');
        out_.derived(r);
        out_.raw(sweep > 0 ? " 0 0 0 " : " 0 0 1 ");
        point(at(start + sweep * i / pieces));
    }
    if (kind != VEC_ARC) out_.raw(" Z");
    out_.put('"');
}

void Writer::raster(const VecRaster& raster) {
    // The record is packed: the bitmap's handle is copied out to where its fields are aligned.
    BitmapHandle bitmap;
    std::memcpy(&bitmap, &raster.bitmap, sizeof bitmap);
    if (!drawableBitmap(bitmap)) return;
    const VecPoint& a = raster.pointA;
    const VecPoint& b = raster.pointB;
    if (!finite(a.x, a.y, b.x, b.y)) return;
    const double left = std::fmin(a.x, b.x);
    const double top = std::fmax(a.y, b.y);
    const double width = std::fabs(b.x - a.x);
    const double height = std::fabs(b.y - a.y);
    if (!(width > 0 && height > 0)) return;
    // Nearest pixels, as the painter picks them, rather than a smoothed picture.
    out_.raw("<image x=\"");
    out_.exact(left);
    out_.raw("\" y=\"");
    out_.exact(-top);
    out_.raw("\" width=\"");
    out_.exact(width);
    out_.raw("\" height=\"");
    out_.exact(height);
    out_.raw("\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
             "style=\"image-rendering:pixelated\" xlink:href=\"");
    std::string error;
    if (!writePngDataUri(out_, bitmap, error)) {
        fail(DRW_ERR_MEMORY, error);
        return;
    }
    out_.raw("\"/>\n");
}

void Writer::shape(uint32_t kind, const VecAnyObject& d) {
    PathData& path = path_;
    path.clear();
    StyleKey keys[2];
    const int styles = objectStyles(kind, d, path, keys); // a polydraw path's figures too
    switch (kind) {
    case VEC_POINT: {
        const VecPoint& p = d.point.position;
        if (!finite(p.x, p.y)) return;
        out_.raw("<circle cx=\"");
        out_.exact(p.x);
        out_.raw("\" cy=\"");
        out_.exact(-p.y);
        out_.raw("\" r=\"");
        out_.derived(penPixels(view_, d.point.pen) / 2 * view_.pixel());
        out_.put('"');
        if (d.point.pen.style != VEC_PEN_NULL) {
            out_.raw(" fill=\"");
            out_.color(d.point.pen.color);
            out_.put('"');
        }
        out_.raw("/>\n");
        return;
    }
    case VEC_LINE: {
        const VecPoint& a = d.line.pointA;
        const VecPoint& b = d.line.pointB;
        if (!finite(a.x, a.y, b.x, b.y)) return;
        out_.raw("<line x1=\"");
        out_.exact(a.x);
        out_.raw("\" y1=\"");
        out_.exact(-a.y);
        out_.raw("\" x2=\"");
        out_.exact(b.x);
        out_.raw("\" y2=\"");
        out_.exact(-b.y);
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_RECTANGLE: {
        const VecPoint& a = d.rectangle.pointA;
        const VecPoint& b = d.rectangle.pointB;
        if (!finite(a.x, a.y, b.x, b.y)) return;
        if (a.x == b.x || a.y == b.y) { // a flat rectangle: SVG would show no <rect> at all
            out_.raw("<path d=\"M");
            point(modelPoint(a));
            out_.raw(" L");
            point(modelPoint(b));
            out_.raw(" Z\"");
        } else {
            out_.raw("<rect x=\"");
            out_.exact(std::fmin(a.x, b.x));
            out_.raw("\" y=\"");
            out_.exact(-std::fmax(a.y, b.y));
            out_.raw("\" width=\"");
            out_.exact(std::fabs(b.x - a.x));
            out_.raw("\" height=\"");
            out_.exact(std::fabs(b.y - a.y));
            out_.put('"');
        }
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_POLYLINE:
        if (!finitePoints(d.polyline.points, d.polyline.pointCount)) return;
        out_.raw("<polyline");
        pointList(d.polyline.points, d.polyline.pointCount);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    case VEC_POLYGON:
        if (!finitePoints(d.polygon.points, d.polygon.pointCount)) return;
        out_.raw("<polygon");
        pointList(d.polygon.points, d.polygon.pointCount);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE: {
        const VecPoint* points = kind == VEC_CURVE ? d.curve.points : d.curveEx.points;
        const int32_t count = kind == VEC_CURVE ? d.curve.pointCount : d.curveEx.pointCount;
        if (!finitePoints(points, count)) return;
        if (kind == VEC_CURVE) {
            cubicChain(path, points, count);
        } else if (kind == VEC_QUADCURVE) {
            quadraticChain(path, points, count, d.curveEx.closed != 0);
        } else {
            spline(path, points, count, d.curveEx.closed != 0);
        }
        out_.raw("<path d=\"");
        pathData(path, false);
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_POLYDRAW:
        if (styles == 0) return;
        if (styles == 2) { // the filled closed figures, then the stroke of every figure
            out_.raw("<g><path d=\"");
            pathData(path, true);
            out_.put('"');
            style(keys[0]);
            out_.raw("/><path d=\"");
            pathData(path, false);
            out_.put('"');
            style(keys[1]);
            out_.raw("/></g>\n");
            return;
        }
        out_.raw("<path d=\"");
        pathData(path, false);
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    case VEC_ELLIPSE: {
        const VecEllipse& e = d.ellipse;
        if (!finite(e.center.x, e.center.y, e.radiusX, e.radiusY)) return;
        out_.raw("<ellipse cx=\"");
        out_.exact(e.center.x);
        out_.raw("\" cy=\"");
        out_.exact(-e.center.y);
        out_.raw("\" rx=\"");
        out_.exact(std::fabs(e.radiusX));
        out_.raw("\" ry=\"");
        out_.exact(std::fabs(e.radiusY));
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_CIRCLE: {
        const VecCircle& c = d.circle;
        if (!finite(c.center.x, c.center.y, c.radius)) return;
        out_.raw("<circle cx=\"");
        out_.exact(c.center.x);
        out_.raw("\" cy=\"");
        out_.exact(-c.center.y);
        out_.raw("\" r=\"");
        out_.exact(std::fabs(c.radius));
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_ARC: {
        const VecArc& a = d.arc;
        if (!finite(a.center.x, a.center.y, a.radius) || !finite(a.startAngle, a.sweepAngle))
            return;
        arcPath(a.center, a.radius, a.startAngle, a.sweepAngle, kind, false);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_PIE:
    case VEC_CHORD: {
        const VecFilledArc& a = d.filledArc;
        if (!finite(a.center.x, a.center.y, a.radius) || !finite(a.startAngle, a.sweepAngle))
            return;
        arcPath(a.center, a.radius, a.startAngle, a.sweepAngle, kind, a.pen.style != VEC_PEN_NULL);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_TEXT: {
        const VecText& t = d.text;
        if (!finite(t.anchor.x, t.anchor.y, t.height)) return;
        writeText(out_, t, fonts_, *texts_);
        return;
    }
    case VEC_RASTER:
        raster(d.raster);
        return;
    default:
        return;
    }
}

// One pattern per hatch and colour: one-pixel lines 8 pixels apart, anchored at the image's
// top-left corner as the painter's tiles are. Diagonals pass through the tile's corners, so each
// has short pieces at the other two corners where the neighbouring tiles' lines come in.
void Writer::hatchPatterns() {
    if (hatches_.empty()) return;
    out_.raw("<defs>\n");
    for (const HatchKey& key : hatches_) {
        // The tile in pixels, scaled to drawing units and moved to the image's corner.
        out_.raw("<pattern id=\"hatch");
        out_.integer(key.hatch);
        out_.put('-');
        out_.hex(key.color);
        out_.raw("\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\" "
                 "patternTransform=\"matrix(");
        out_.exact(view_.pixel());
        out_.raw(" 0 0 ");
        out_.exact(view_.pixel());
        out_.put(' ');
        out_.exact(view_.boxX());
        out_.put(' ');
        out_.exact(view_.boxY());
        out_.raw(")\"><path d=\"");
        const uint32_t h = key.hatch;
        if (h == VEC_HATCH_HORIZONTAL || h == VEC_HATCH_CROSS) out_.raw("M0 .5H8");
        if (h == VEC_HATCH_VERTICAL || h == VEC_HATCH_CROSS) out_.raw("M.5 0V8");
        if (h == VEC_HATCH_FDIAGONAL || h == VEC_HATCH_DIAGCROSS) // rising to the right
            out_.raw("M0 8L8 0M-1 1L1 -1M7 9L9 7");
        if (h == VEC_HATCH_BDIAGONAL || h == VEC_HATCH_DIAGCROSS) // falling to the right
            out_.raw("M0 0L8 8M-1 7L1 9M7 -1L9 1");
        out_.raw("\" stroke=\"");
        out_.color(key.color);
        out_.raw("\" stroke-width=\"1\" stroke-linecap=\"butt\"/></pattern>\n");
    }
    out_.raw("</defs>\n");
}

drw_status Writer::run(std::string& error) {
    if (options_.width <= 0 || options_.height <= 0 || options_.width > kMaxSide ||
        options_.height > kMaxSide) {
        error = "an SVG size of " + std::to_string(options_.width) + " x " +
                std::to_string(options_.height) + " pixels";
        return DRW_ERR_ARGUMENT;
    }
    ExtentScan scan;
    const int32_t scanned = vecEnumLayers(vector_, onScanLayer, &scan);
    if (scanned != 1) {
        error = "the vector kernel refuses the drawing (status " + std::to_string(scanned) + ")";
        return scanned == -1 ? DRW_ERR_MEMORY : DRW_ERR_ARGUMENT;
    }
    total_ = scan.objects;
    try {
        document(scan);
        const int32_t walked = vecEnumLayers(vector_, onLayer, this);
        if (status_ == DRW_OK && walked != 1) {
            fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                 "cannot walk the layers (status " + std::to_string(walked) + ")");
        }
        if (status_ == DRW_OK && progress()) {
            hatchPatterns();
            out_.raw("</svg>\n");
        }
    } catch (const std::bad_alloc&) {
        fail(DRW_ERR_MEMORY, "out of memory while writing the SVG document");
    }
    if (status_ == DRW_OK && !out_.flush()) fail(DRW_ERR_IO, "cannot write the SVG document");
    error = message_;
    return status_;
}

} // namespace

} // namespace svg

drw_status writeStructuredSvg(VectorHandle* drawing, const SvgOptions& options, drw_write_fn write,
                              void* user, std::string& error) {
    error.clear();
    if (drawing == nullptr || write == nullptr) {
        error = "no drawing or no output";
        return DRW_ERR_ARGUMENT;
    }
    try {
        svg::Writer writer(drawing, options, write, user);
        return writer.run(error);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the SVG writer";
        return DRW_ERR_MEMORY;
    }
}

} // namespace drw
