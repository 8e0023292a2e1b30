// The description of a drawing: every layer and every object with all its fields, as
// indented text for people or as JSON, printed straight into a fixed output buffer that is
// handed to the caller's callback whenever it fills, while the object walk (walk.cpp) goes
// over the drawing. What is
// held at any time is one object's copy and that buffer, whatever the size of the drawing;
// no field costs an allocation.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document.h"
#include "dump_out.h"
#include "geometry.h"
#include "walk.h"

using namespace drwlib;
using namespace drwlib::dump;

namespace {

// ---- The fields of each kind ----

// A value from a table of names by its name, or the value itself when it has none.
template <size_t N>
void named(ObjectOut& object, const char* key, uint32_t value, const char* const (&names)[N]) {
    if (value < N)
        object.string(key, names[value]);
    else
        object.integer(key, value);
}

constexpr const char* kPenStyles[] = {"solid", "dash", "dot", "dash-dot", "dash-dot-dot", "none"};
constexpr const char* kBrushStyles[] = {"solid", "none", "hatched"};
constexpr const char* kHatches[] = {"horizontal",        "vertical", "forward diagonal",
                                    "backward diagonal", "cross",    "diagonal cross"};

// Colours are 0x00BBGGRR; they print as #rrggbb, or as the whole hex value when the top byte
// is not zero.
void color(ObjectOut& object, const char* key, uint32_t bgr) {
    static constexpr char kHex[] = "0123456789abcdef";
    char text[10];
    size_t size = 0;
    if ((bgr >> 24) == 0) {
        text[size++] = '#';
        for (const uint32_t byte : {bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF}) {
            text[size++] = kHex[byte >> 4];
            text[size++] = kHex[byte & 0xF];
        }
    } else {
        text[size++] = '0';
        text[size++] = 'x';
        for (int shift = 28; shift >= 0; shift -= 4)
            text[size++] = kHex[(bgr >> shift) & 0xF];
    }
    object.string(key, std::string_view(text, size));
}

void points(ObjectOut& object, const VecPoint* list, int32_t count) {
    ArrayOut array = object.array("points", false);
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        array.point(list[i]);
    array.end();
}

void pen(ObjectOut& object, const VecPen& p) {
    ObjectOut v = object.object("pen");
    named(v, "style", p.style, kPenStyles);
    v.integer("width", p.width);
    color(v, "color", p.color);
    v.end();
}

void brush(ObjectOut& object, const VecBrush& b) {
    ObjectOut v = object.object("brush");
    named(v, "style", b.style, kBrushStyles);
    color(v, "color", b.color);
    named(v, "hatch", b.hatch, kHatches);
    v.end();
}

void alignment(ObjectOut& object, uint32_t value) {
    const char* horizontal[] = {"left", "right", "center", "left"};
    const uint32_t vertical = value & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM);
    ObjectOut v = object.object("alignment");
    v.integer("value", value);
    v.string("horizontal", horizontal[value & 3]);
    v.string("vertical", vertical == VEC_ALIGN_BOTTOM     ? "bottom"
                         : vertical == VEC_ALIGN_BASELINE ? "baseline"
                                                          : "top");
    v.end();
}

void font(ObjectOut& object, const LOGFONTW& f) {
    ObjectOut v = object.object("font");
    v.utf16("face", f.lfFaceName, sizeof f.lfFaceName / sizeof f.lfFaceName[0]);
    v.integer("height", f.lfHeight);
    v.integer("width", f.lfWidth);
    v.integer("escapement", f.lfEscapement);
    v.integer("orientation", f.lfOrientation);
    v.integer("weight", f.lfWeight);
    v.integer("italic", f.lfItalic);
    v.integer("underline", f.lfUnderline);
    v.integer("strikeOut", f.lfStrikeOut);
    v.integer("charSet", f.lfCharSet);
    v.integer("outPrecision", f.lfOutPrecision);
    v.integer("clipPrecision", f.lfClipPrecision);
    v.integer("quality", f.lfQuality);
    v.integer("pitchAndFamily", f.lfPitchAndFamily);
    v.end();
}

// The bitmap's geometry and a hash of its pixels (FNV-1a over the pixel bytes of every row,
// padding left out), so that a change of content shows in the description. The record is a
// copy: inside a raster description it lies 4-byte aligned, short of what it needs. `row` is
// the walk's row buffer, kept from one bitmap to the next.
void bitmap(ObjectOut& object, BitmapHandle b, std::string& row) {
    ObjectOut v = object.object("bitmap");
    v.integer("width", b.width);
    v.integer("height", b.height);
    v.integer("bitsPerPixel", b.bitsPerPixel);
    v.integer("bytesPerRow", b.bytesPerRow);
    v.string("rowOrder", b.rowOrder == KRN_ROWS_TOP_DOWN ? "top-down" : "bottom-up");
    v.integer("xResolution", b.xResolution);
    v.integer("yResolution", b.yResolution);
    const int64_t used = (int64_t{b.width} * b.bitsPerPixel + 7) / 8;
    if (b.storage == 1 && b.bytesPerRow > 0 && b.height > 0 && b.width > 0 &&
        used <= b.bytesPerRow && krnAccessBitmap(&b) == 1) {
        if (row.size() < static_cast<size_t>(b.bytesPerRow))
            row.resize(static_cast<size_t>(b.bytesPerRow));
        uint64_t hash = 0xcbf29ce484222325ull;
        bool complete = true;
        for (int32_t r = 0; r < b.height && complete; ++r) {
            complete =
                krnGetRow(&b, row.data(), r, static_cast<uint32_t>(b.bytesPerRow)) == b.bytesPerRow;
            for (int64_t i = 0; complete && i < used; ++i) {
                hash ^= static_cast<uint8_t>(row[static_cast<size_t>(i)]);
                hash *= 0x100000001b3ull;
            }
        }
        krnReleaseBitmap(&b);
        if (complete) {
            char text[24];
            std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
            v.string("pixelHash", text);
        }
    }
    v.end();
}

BitmapHandle rasterBitmap(const VecRaster& raster) {
    BitmapHandle b;
    std::memcpy(&b, reinterpret_cast<const uint8_t*>(&raster) + offsetof(VecRaster, bitmap),
                sizeof b);
    return b;
}

void describeFields(uint32_t kind, VecAnyObject& d, ObjectOut& v, std::string& row) {
    switch (kind) {
    case VEC_POINT:
        v.point("position", d.point.position);
        pen(v, d.point.pen);
        break;
    case VEC_LINE:
        v.point("pointA", d.line.pointA);
        v.point("pointB", d.line.pointB);
        pen(v, d.line.pen);
        break;
    case VEC_RECTANGLE:
        v.point("pointA", d.rectangle.pointA);
        v.point("pointB", d.rectangle.pointB);
        pen(v, d.rectangle.pen);
        brush(v, d.rectangle.brush);
        break;
    case VEC_POLYLINE:
        points(v, d.polyline.points, d.polyline.pointCount);
        pen(v, d.polyline.pen);
        break;
    case VEC_CURVE:
        points(v, d.curve.points, d.curve.pointCount);
        pen(v, d.curve.pen);
        break;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        points(v, d.curveEx.points, d.curveEx.pointCount);
        pen(v, d.curveEx.pen);
        v.integer("closed", d.curveEx.closed);
        break;
    case VEC_POLYGON:
        points(v, d.polygon.points, d.polygon.pointCount);
        pen(v, d.polygon.pen);
        brush(v, d.polygon.brush);
        v.integer("filled", d.polygon.filled);
        break;
    case VEC_POLYDRAW: {
        points(v, d.polyDraw.points, d.polyDraw.pointCount);
        ArrayOut types = v.array("pointTypes", true);
        for (int32_t i = 0; d.polyDraw.pointTypes != nullptr && i < d.polyDraw.pointCount; ++i)
            types.integer(d.polyDraw.pointTypes[i]);
        types.end();
        pen(v, d.polyDraw.pen);
        brush(v, d.polyDraw.brush);
        break;
    }
    case VEC_ELLIPSE:
        v.point("center", d.ellipse.center);
        v.number("radiusX", d.ellipse.radiusX);
        v.number("radiusY", d.ellipse.radiusY);
        pen(v, d.ellipse.pen);
        brush(v, d.ellipse.brush);
        break;
    case VEC_CIRCLE:
        v.point("center", d.circle.center);
        v.number("radius", d.circle.radius);
        pen(v, d.circle.pen);
        brush(v, d.circle.brush);
        break;
    case VEC_ARC:
        v.point("center", d.arc.center);
        v.number("radius", d.arc.radius);
        v.number("startAngle", d.arc.startAngle);
        v.number("sweepAngle", d.arc.sweepAngle);
        pen(v, d.arc.pen);
        break;
    case VEC_PIE:
    case VEC_CHORD:
        v.point("center", d.filledArc.center);
        v.number("radius", d.filledArc.radius);
        v.number("startAngle", d.filledArc.startAngle);
        v.number("sweepAngle", d.filledArc.sweepAngle);
        pen(v, d.filledArc.pen);
        brush(v, d.filledArc.brush);
        break;
    case VEC_TEXT:
        v.point("anchor", d.text.anchor);
        v.utf16("text", d.text.text, SIZE_MAX);
        alignment(v, d.text.alignment);
        v.number("height", d.text.height);
        v.number("textExtra", d.text.textExtra);
        pen(v, d.text.pen);
        font(v, d.text.font);
        break;
    case VEC_RASTER:
        v.point("pointA", d.raster.pointA);
        v.point("pointB", d.raster.pointB);
        bitmap(v, rasterBitmap(d.raster), row);
        break;
    default:
        break;
    }
}

void kind(ObjectOut& object, uint32_t value) {
    const char* name = drw_kind_name(value);
    if (name != nullptr) {
        object.string("kind", name);
        return;
    }
    char text[24] = "kind ";
    const auto result = std::to_chars(text + 5, text + sizeof text, value);
    object.string("kind", std::string_view(text, static_cast<size_t>(result.ptr - text)));
}

// The description as a visitor of the object walk: a layer opens its object and its array of
// objects, each object is written from the walk's copy of it, the layer's end closes both.
class Describer : public WalkVisitor {
  public:
    Describer(Writer& out, bool json) : out_(out), json_(json) {}

    bool layer(const WalkedLayer& layer) override {
        if (!layers_) start();
        layer_.emplace(layers_->object());
        layer_->integer("index", static_cast<int64_t>(layer.index));
        layer_->integer("number", layer.handle.number);
        layer_->utf16("name", layer.description.name, 64);
        layer_->integer("primaryAttribute", layer.description.primaryAttribute);
        layer_->integer("secondaryAttribute", layer.description.secondaryAttribute);
        objects_.emplace(layer_->array("objects", false));
        return !out_.failed();
    }

    bool object(const WalkedObject& walked) override {
        ObjectOut object = objects_->object();
        object.integer("index", static_cast<int64_t>(walked.object.index));
        kind(object, walked.object.kind);
        // The fields as the kernel holds them: a description shows all of them, z and the
        // font's every field among them.
        VecAnyObject d = walked.description;
        describeFields(walked.object.kind, d, object, row_);
        object.end();
        return !out_.failed();
    }

    bool layerEnd(const WalkedLayer&) override {
        objects_->end();
        objects_.reset();
        layer_->end();
        layer_.reset();
        return !out_.failed();
    }

    // {drawingWord, layers: [{index, number, name, primaryAttribute, secondaryAttribute,
    // objects: [{index, kind, ...}]}]}
    void start() {
        char word[16];
        std::snprintf(word, sizeof word, "0x%08x", word_);
        top_.emplace(out_, json_, 0, false);
        top_->string("drawingWord", word);
        layers_.emplace(top_->array("layers", false));
    }
    void finish() {
        if (!layers_) start();
        layers_->end();
        top_->end();
        if (json_) out_.put('\n');
    }
    void setDrawingWord(uint32_t word) { word_ = word; }

  private:
    Writer& out_;
    bool json_;
    uint32_t word_ = 0;
    std::string row_;
    std::optional<ObjectOut> top_;
    std::optional<ArrayOut> layers_;
    std::optional<ObjectOut> layer_;
    std::optional<ArrayOut> objects_;
};

} // namespace

extern "C" {

DRW_API drw_status drw_dump(drw_document* document, drw_dump_format format, drw_write_fn write,
                            void* userData) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (write == nullptr) return fail(document, DRW_ERR_ARGUMENT, "no write callback");
        const int which = rawValue(format);
        if (which != DRW_DUMP_TEXT && which != DRW_DUMP_JSON)
            return fail(document, DRW_ERR_ARGUMENT,
                        "no description format numbered " + std::to_string(which));
        Writer out(write, userData);
        Describer describer(out, format == DRW_DUMP_JSON);
        describer.setDrawingWord(document->vector.drawingWord);
        describer.start();
        const WalkResult walked = walkDrawing(document, DRW_ALL_LAYERS, false, describer);
        if (walked.status != 1)
            return failKernel(document, walked.status,
                              document->name + ": cannot read the drawing back");
        if (!walked.stopped) describer.finish();
        if (!out.flush() || walked.stopped)
            return fail(document, DRW_ERR_IO,
                        document->name + ": cannot write the description: the output refused it");
        return succeed(document);
    });
}

} // extern "C"
