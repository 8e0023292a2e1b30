// The DXF writer's pieces (see dxf_writer.h): the writer's state, shared by the document and
// tables (dxf_writer.cpp), the entities (dxf_entities.cpp) and the text faces (dxf_text.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dxf_out.h"
#include "dxf_writer.h"
#include "geometry.h"
#include "geometry_fonts.h"

namespace drw::dxf {

// Millimetres of a drawing unit.
constexpr double kMillimetres = 0.1;

// The handles every file has; layers, text styles and entities follow from kFirstEntity.
enum FixedHandle : uint64_t {
    kRootDictionary = 1,
    kGroupDictionary,
    kVportTable,
    kActiveVport,
    kLtypeTable,
    kLtypeByBlock,
    kLtypeByLayer,
    kLtypeContinuous,
    kLtypeDash, // DASH, DOT, DASHDOT, DASHDOTDOT follow in pen style order
    kLtypeDot,
    kLtypeDashDot,
    kLtypeDashDotDot,
    kLayerTable,
    kLayerZero,
    kStyleTable,
    kStyleStandard,
    kViewTable,
    kUcsTable,
    kAppidTable,
    kAppidAcad,
    kDimstyleTable,
    kDimstyleStandard,
    kBlockRecordTable,
    kModelSpaceRecord,
    kPaperSpaceRecord,
    kModelSpaceBlock,
    kModelSpaceEnd,
    kPaperSpaceBlock,
    kPaperSpaceEnd,
    kFirstEntity = 0x40,
};

// The painter's fit of the drawing into the options' size: `scale` pixels per drawing unit, the
// image's top-left corner at (left, top) in drawing units.
struct View {
    double scale = 1;
    double left = 0;
    double top = 0;
    double pixel() const { return 1 / scale; } // drawing units of one pixel
};

struct Extents {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct Layer {
    std::string name; // as written
    bool on = true;
    uint64_t handle = 0;
    std::string entityGroups; // the groups every entity on the layer has after its handle
};

// A text face: one STYLE each.
struct Face {
    std::string family; // "" for the default face
    bool bold = false;
    bool italic = false;
    std::string style;        // the STYLE's name
    std::string file;         // the font file's name, as the system resolves the family
    geo::TextMetrics metrics; // for a size of 1 (an em), as the painter measures the face
    uint64_t handle = 0;
};

// How an entity is drawn: colour, line weight, line type.
struct Paint {
    uint32_t rgb = 0;
    int lineweight = 0;          // hundredths of a millimetre
    const char* ltype = nullptr; // null: continuous, by layer
    double ltscale = 1;
};

// What the file could not carry, counted in the first pass and reported once.
struct Losses {
    size_t pictures = 0;
    size_t widePens = 0;
    size_t struckOut = 0;
    size_t notNumbers = 0;
    std::vector<std::string> renamedLayers;
};

// A figure of straight and cubic pieces, in millimetres.
struct Figure {
    struct Piece {
        bool cubic;
        double x1, y1, x2, y2, x, y; // controls (cubic only) and end
    };
    double startX = 0, startY = 0;
    std::vector<Piece> pieces;
    bool closed = false;

    bool straight() const {
        for (const Piece& p : pieces)
            if (p.cubic) return false;
        return true;
    }
};

// The figures of an object, reused from one object to the next so that their pieces keep their
// room: the first `count` of `all`.
struct Figures {
    std::vector<Figure> all;
    size_t count = 0;

    const Figure* begin() const { return all.data(); }
    const Figure* end() const { return all.data() + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

// A vertex of an LWPOLYLINE or a polyline hatch boundary, in millimetres; `bulge` is the tangent
// of a quarter of the arc to the next vertex (0: straight).
struct Vertex {
    double x, y, bulge;
};

class Writer {
  public:
    Writer(VectorHandle* vector, const DxfOptions& options, drw_write_fn write, void* user)
        : vector_(vector), options_(options), out_(write, user) {}

    drw_status run(std::string& error);

    int32_t layer(LayerHandle* layer);
    int32_t object(ObjectHandle* object);

  private:
    friend int32_t onScanObject(VectorHandle*, ObjectHandle*, void*);

    // dxf_writer.cpp
    void header();
    void tables();
    void lineTypes();
    void table(const char* name, uint64_t handle, size_t count);
    void blocks();
    void objects();
    void reportLosses();
    std::string layerName(const LayerDescription& description, uint32_t index);
    bool chosen(const std::string& name) const;
    bool progress();
    int32_t fail(drw_status status, std::string message);

    // dxf_entities.cpp
    void shape(uint32_t kind, const VecAnyObject& d);
    void entity(const char* type, const Paint& paint);
    Paint penPaint(const VecPen& pen);
    void lwpolyline(const std::vector<Vertex>& vertices, bool closed, const Paint& paint);
    void spline(const Figure& figure, const Paint& paint);
    void figure(const Figure& figure, const Paint& paint);
    void hatch(const geo::Fill& fill, const std::vector<std::vector<Vertex>>& boundaries,
               size_t paths);
    void hatchCircle(const geo::Fill& fill, double cx, double cy, double rx, double ry);
    void hatchHead(const geo::Fill& fill, size_t paths);
    void hatchTail(const geo::Fill& fill);
    void pointEntity(const VecPoint& p, const VecPen& pen);
    void ellipse(const VecEllipse& e);
    void arc(const VecArc& a);
    void filledArc(uint32_t kind, const VecFilledArc& a);
    void outlined(const VecPen& pen);

    // dxf_text.cpp
    Face& face(const geo::TextRun& run, bool named);
    void text(const VecText& text);
    void styles();

    VectorHandle* vector_;
    const DxfOptions& options_;
    DxfOut out_;
    View view_;
    Extents extents_;
    bool anyExtents_ = false;
    std::vector<Layer> layers_;
    std::set<std::string> layerKeys_; // the layers' names without case, as DXF compares them
    size_t layerIndex_ = 0;           // of the layer being walked
    std::vector<Face> faces_;
    geo::CairoTextMeasure measure_; // the faces' metrics
    std::map<std::string, size_t> faceIndex_;
    std::set<std::string> styleNames_;
    Losses losses_;
    geo::Shape shape_;             // reused between objects
    Figures figures_;              // reused between objects
    std::vector<Vertex> vertices_; // reused between figures
    std::vector<double> controls_; // reused between splines
    VecAnyObject buffer_{};
    uint64_t handleSeed_ = kFirstEntity;
    // The nearest colour index of the colours seen lately, by a hash of the colour.
    struct CachedColor {
        uint32_t rgb = UINT32_MAX;
        int index = 0;
    };
    std::array<CachedColor, 256> colorCache_{};
    size_t done_ = 0;
    size_t total_ = 0;
    drw_status status_ = DRW_OK;
    std::string message_;
};

// The figures of an outline of the shared geometry, in millimetres (dxf_entities.cpp).
void figuresOf(const geo::Outline& outline, Figures& figures);

// The line types of the dashed pen styles, in pen style order from VEC_PEN_DASH; their lengths
// are the shared geometry's dash patterns.
struct LineType {
    uint32_t style;
    const char* name;
    const char* description;
};
constexpr LineType kLineTypes[] = {
    {VEC_PEN_DASH, "DASH", "Dashed __ __ __"},
    {VEC_PEN_DOT, "DOT", "Dotted . . . ."},
    {VEC_PEN_DASHDOT, "DASHDOT", "Dash dot __ . __ ."},
    {VEC_PEN_DASHDOTDOT, "DASHDOTDOT", "Dash dot dot __ . . __"},
};

// The line type's name of a dashed style; null for the others.
inline const char* lineTypeName(uint32_t style) {
    for (const LineType& type : kLineTypes)
        if (type.style == style) return type.name;
    return nullptr;
}

} // namespace drw::dxf
