// The description of a drawing: every layer and every object with all its fields, as
// indented text for people or as JSON, written to the caller's callback while the drawing is
// walked. What is held at any time is one object's copy and the output buffer, whatever the
// size of the drawing.
#include <cstdio>
#include <cstring>
#include <string>

#include "document.h"
#include "dump_value.h"

using namespace drwlib;

namespace {

constexpr size_t kFlushBytes = 64 * 1024;

// Buffered output to the caller's callback.
class Writer {
  public:
    Writer(drw_write_fn write, void* userData) : write_(write), userData_(userData) {}
    void put(const std::string& text) {
        if (failed_) return;
        buffer_ += text;
        if (buffer_.size() >= kFlushBytes) flush();
    }
    bool flush() {
        if (!failed_ && !buffer_.empty() && write_(userData_, buffer_.data(), buffer_.size()) != 0)
            failed_ = true;
        buffer_.clear();
        return !failed_;
    }
    bool failed() const { return failed_; }

  private:
    drw_write_fn write_;
    void* userData_;
    std::string buffer_;
    bool failed_ = false;
};

std::string pad(int count) {
    return std::string(static_cast<size_t>(count > 0 ? count : 0), ' ');
}

class ArrayOut;

// An object written field by field. JSON: `indent` is the object's own (its braces), the
// fields are two further in, and the opening brace is written at once. Text: `indent` is the
// fields' own; the first field of an array item shares the line of the item's dash.
class ObjectOut {
  public:
    ObjectOut(Writer& out, bool json, int indent, bool arrayItem)
        : out_(out), json_(json), indent_(indent), arrayItem_(arrayItem) {
        if (json_) out_.put("{");
    }

    void field(const std::string& key, const Value& value) {
        std::string text = start(key);
        if (json_) {
            ValuePrinter::json(value, indent_ + 2, text);
        } else if (ValuePrinter::isInline(value)) {
            text += ": " + ValuePrinter::inlineText(value) + "\n";
        } else {
            text += ":\n";
            ValuePrinter::text(value, indent_ + 2, text);
        }
        out_.put(text);
    }

    // A field whose value is an array written item by item. `flat` arrays hold scalars and
    // print on one line.
    ArrayOut array(const std::string& key, bool flat);

    void end() {
        if (json_) out_.put(any_ ? "\n" + pad(indent_) + "}" : "}");
    }

  private:
    // The start of a field's line: JSON, the separator, the indent and the quoted key with its
    // colon; text, the indent (or the item's dash) and the key.
    std::string start(const std::string& key) {
        std::string text;
        if (json_) {
            text = (any_ ? ",\n" : "\n") + pad(indent_ + 2);
            ValuePrinter::jsonString(key, text);
            text += ": ";
        } else {
            text = (!any_ && arrayItem_ ? pad(indent_ - 2) + "- " : pad(indent_)) + key;
        }
        any_ = true;
        return text;
    }

    Writer& out_;
    bool json_;
    int indent_;
    bool arrayItem_;
    bool any_ = false;

    friend class ArrayOut;
};

// An array written item by item. JSON: `indent` is the array's own (its brackets). Text:
// `indent` is that of the field that holds it, whose key line is written with the first
// item, or as "key: []" for an array without items.
class ArrayOut {
  public:
    ArrayOut(Writer& out, bool json, int indent, std::string keyLine, bool flat)
        : out_(out), json_(json), indent_(indent), keyLine_(std::move(keyLine)), flat_(flat) {
        if (json_) out_.put("[");
        if (!json_ && flat_) out_.put(keyLine_ + ": [");
    }

    void item(const Value& value) {
        std::string text;
        if (flat_) {
            text = any_ ? ", " : "";
            if (json_)
                ValuePrinter::json(value, indent_, text);
            else
                text += ValuePrinter::inlineText(value);
        } else if (json_) {
            text = (any_ ? ",\n" : "\n") + pad(indent_ + 2);
            ValuePrinter::json(value, indent_ + 2, text);
        } else {
            text = any_ ? "" : keyLine_ + ":\n";
            if (ValuePrinter::isInline(value)) {
                text += pad(indent_ + 2) + "- " + ValuePrinter::inlineText(value) + "\n";
            } else {
                std::string block;
                ValuePrinter::text(value, indent_ + 4, block);
                text += pad(indent_ + 2) + "- " + block.substr(static_cast<size_t>(indent_) + 4);
            }
        }
        any_ = true;
        out_.put(text);
    }

    // An item that is an object written field by field; end() it before the next item.
    ObjectOut object() {
        if (json_)
            out_.put((any_ ? ",\n" : "\n") + pad(indent_ + 2));
        else if (!any_)
            out_.put(keyLine_ + ":\n");
        any_ = true;
        return ObjectOut(out_, json_, json_ ? indent_ + 2 : indent_ + 4, true);
    }

    void end() {
        if (json_)
            out_.put(flat_ || !any_ ? "]" : "\n" + pad(indent_) + "]");
        else if (flat_)
            out_.put("]\n");
        else if (!any_)
            out_.put(keyLine_ + ": []\n");
    }

  private:
    Writer& out_;
    bool json_;
    int indent_;
    std::string keyLine_;
    bool flat_;
    bool any_ = false;
};

ArrayOut ObjectOut::array(const std::string& key, bool flat) {
    std::string line = start(key);
    if (json_) {
        out_.put(line);
        return ArrayOut(out_, true, indent_ + 2, "", flat);
    }
    return ArrayOut(out_, false, indent_, line, flat);
}

// ---- The fields of each kind ----

// The name of a value from a table of names, or the value itself when it has none.
template <size_t N> Value named(uint32_t value, const char* const (&names)[N]) {
    if (value < N) return Value::string(names[value]);
    return Value::integer(value);
}

constexpr const char* kPenStyles[] = {"solid", "dash", "dot", "dash-dot", "dash-dot-dot", "none"};
constexpr const char* kBrushStyles[] = {"solid", "none", "hatched"};
constexpr const char* kHatches[] = {"horizontal",        "vertical", "forward diagonal",
                                    "backward diagonal", "cross",    "diagonal cross"};

// Colours are 0x00BBGGRR; they print as #rrggbb, or as the whole hex value when the top byte
// is not zero.
Value color(uint32_t bgr) {
    char text[16];
    if ((bgr >> 24) == 0)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF,
                      (bgr >> 16) & 0xFF);
    else
        std::snprintf(text, sizeof text, "0x%08x", bgr);
    return Value::string(text);
}

Value point(const VecPoint& p) {
    Value v = Value::object();
    v.set("x", Value::number(p.x)).set("y", Value::number(p.y)).set("z", Value::number(p.z));
    return v;
}

void points(ObjectOut& object, const VecPoint* list, int32_t count) {
    ArrayOut array = object.array("points", false);
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        array.item(point(list[i]));
    array.end();
}

Value pen(const VecPen& p) {
    Value v = Value::object();
    v.set("style", named(p.style, kPenStyles))
        .set("width", Value::integer(p.width))
        .set("color", color(p.color));
    return v;
}

Value brush(const VecBrush& b) {
    Value v = Value::object();
    v.set("style", named(b.style, kBrushStyles))
        .set("color", color(b.color))
        .set("hatch", named(b.hatch, kHatches));
    return v;
}

Value alignment(uint32_t value) {
    const char* horizontal[] = {"left", "right", "center", "left"};
    const uint32_t vertical = value & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM);
    Value v = Value::object();
    v.set("value", Value::integer(value))
        .set("horizontal", Value::string(horizontal[value & 3]))
        .set("vertical", Value::string(vertical == VEC_ALIGN_BOTTOM     ? "bottom"
                                       : vertical == VEC_ALIGN_BASELINE ? "baseline"
                                                                        : "top"));
    return v;
}

Value font(const LOGFONTW& f) {
    char16_t face[33];
    std::memcpy(face, f.lfFaceName, sizeof f.lfFaceName);
    face[32] = 0;
    Value v = Value::object();
    v.set("face", Value::string(utf8(face)))
        .set("height", Value::integer(f.lfHeight))
        .set("width", Value::integer(f.lfWidth))
        .set("escapement", Value::integer(f.lfEscapement))
        .set("orientation", Value::integer(f.lfOrientation))
        .set("weight", Value::integer(f.lfWeight))
        .set("italic", Value::integer(f.lfItalic))
        .set("underline", Value::integer(f.lfUnderline))
        .set("strikeOut", Value::integer(f.lfStrikeOut))
        .set("charSet", Value::integer(f.lfCharSet))
        .set("outPrecision", Value::integer(f.lfOutPrecision))
        .set("clipPrecision", Value::integer(f.lfClipPrecision))
        .set("quality", Value::integer(f.lfQuality))
        .set("pitchAndFamily", Value::integer(f.lfPitchAndFamily));
    return v;
}

// The bitmap's geometry and a hash of its pixels (FNV-1a over the pixel bytes of every row,
// padding left out), so that a change of content shows in the description. The record is a
// copy: inside a raster description it lies 4-byte aligned, short of what it needs.
Value bitmap(BitmapHandle b) {
    Value v = Value::object();
    v.set("width", Value::integer(b.width))
        .set("height", Value::integer(b.height))
        .set("bitsPerPixel", Value::integer(b.bitsPerPixel))
        .set("bytesPerRow", Value::integer(b.bytesPerRow))
        .set("rowOrder", Value::string(b.rowOrder == KRN_ROWS_TOP_DOWN ? "top-down" : "bottom-up"))
        .set("xResolution", Value::integer(b.xResolution))
        .set("yResolution", Value::integer(b.yResolution));
    if (b.storage != 1 || b.bytesPerRow <= 0 || b.height <= 0 || b.width <= 0) return v;
    const int64_t used = (int64_t{b.width} * b.bitsPerPixel + 7) / 8;
    if (used > b.bytesPerRow) return v;
    std::string row(static_cast<size_t>(b.bytesPerRow), '\0');
    uint64_t hash = 0xcbf29ce484222325ull;
    if (krnAccessBitmap(&b) != 1) return v;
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
    if (!complete) return v;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    v.set("pixelHash", Value::string(text));
    return v;
}

BitmapHandle rasterBitmap(const VecRaster& raster) {
    BitmapHandle b;
    std::memcpy(&b, reinterpret_cast<const uint8_t*>(&raster) + offsetof(VecRaster, bitmap),
                sizeof b);
    return b;
}

void describeFields(uint32_t kind, VecAnyObject& d, ObjectOut& v) {
    switch (kind) {
    case VEC_POINT:
        v.field("position", point(d.point.position));
        v.field("pen", pen(d.point.pen));
        break;
    case VEC_LINE:
        v.field("pointA", point(d.line.pointA));
        v.field("pointB", point(d.line.pointB));
        v.field("pen", pen(d.line.pen));
        break;
    case VEC_RECTANGLE:
        v.field("pointA", point(d.rectangle.pointA));
        v.field("pointB", point(d.rectangle.pointB));
        v.field("pen", pen(d.rectangle.pen));
        v.field("brush", brush(d.rectangle.brush));
        break;
    case VEC_POLYLINE:
        points(v, d.polyline.points, d.polyline.pointCount);
        v.field("pen", pen(d.polyline.pen));
        break;
    case VEC_CURVE:
        points(v, d.curve.points, d.curve.pointCount);
        v.field("pen", pen(d.curve.pen));
        break;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        points(v, d.curveEx.points, d.curveEx.pointCount);
        v.field("pen", pen(d.curveEx.pen));
        v.field("closed", Value::integer(d.curveEx.closed));
        break;
    case VEC_POLYGON:
        points(v, d.polygon.points, d.polygon.pointCount);
        v.field("pen", pen(d.polygon.pen));
        v.field("brush", brush(d.polygon.brush));
        v.field("filled", Value::integer(d.polygon.filled));
        break;
    case VEC_POLYDRAW: {
        points(v, d.polyDraw.points, d.polyDraw.pointCount);
        ArrayOut types = v.array("pointTypes", true);
        for (int32_t i = 0; d.polyDraw.pointTypes != nullptr && i < d.polyDraw.pointCount; ++i)
            types.item(Value::integer(d.polyDraw.pointTypes[i]));
        types.end();
        v.field("pen", pen(d.polyDraw.pen));
        v.field("brush", brush(d.polyDraw.brush));
        break;
    }
    case VEC_ELLIPSE:
        v.field("center", point(d.ellipse.center));
        v.field("radiusX", Value::number(d.ellipse.radiusX));
        v.field("radiusY", Value::number(d.ellipse.radiusY));
        v.field("pen", pen(d.ellipse.pen));
        v.field("brush", brush(d.ellipse.brush));
        break;
    case VEC_CIRCLE:
        v.field("center", point(d.circle.center));
        v.field("radius", Value::number(d.circle.radius));
        v.field("pen", pen(d.circle.pen));
        v.field("brush", brush(d.circle.brush));
        break;
    case VEC_ARC:
        v.field("center", point(d.arc.center));
        v.field("radius", Value::number(d.arc.radius));
        v.field("startAngle", Value::number(d.arc.startAngle));
        v.field("sweepAngle", Value::number(d.arc.sweepAngle));
        v.field("pen", pen(d.arc.pen));
        break;
    case VEC_PIE:
    case VEC_CHORD:
        v.field("center", point(d.filledArc.center));
        v.field("radius", Value::number(d.filledArc.radius));
        v.field("startAngle", Value::number(d.filledArc.startAngle));
        v.field("sweepAngle", Value::number(d.filledArc.sweepAngle));
        v.field("pen", pen(d.filledArc.pen));
        v.field("brush", brush(d.filledArc.brush));
        break;
    case VEC_TEXT:
        v.field("anchor", point(d.text.anchor));
        v.field("text", Value::string(utf8(d.text.text)));
        v.field("alignment", alignment(d.text.alignment));
        v.field("height", Value::number(d.text.height));
        v.field("textExtra", Value::number(d.text.textExtra));
        v.field("pen", pen(d.text.pen));
        v.field("font", font(d.text.font));
        break;
    case VEC_RASTER:
        v.field("pointA", point(d.raster.pointA));
        v.field("pointB", point(d.raster.pointB));
        v.field("bitmap", bitmap(rasterBitmap(d.raster)));
        break;
    default:
        break;
    }
}

std::string kindText(uint32_t kind) {
    const char* name = drw_kind_name(kind);
    return name != nullptr ? name : "kind " + std::to_string(kind);
}

struct ObjectWalk {
    ArrayOut* objects;
    Writer* out;
    size_t index = 0;
    int32_t status = 1;
};

int32_t describeObject(VectorHandle* vector, ObjectHandle* handle, void* userData) {
    auto* walk = static_cast<ObjectWalk*>(userData);
    ObjectOut object = walk->objects->object();
    object.field("index", Value::integer(static_cast<int64_t>(walk->index++)));
    object.field("kind", Value::string(kindText(handle->kind)));
    const uint32_t size = vecDescriptionSize(handle->kind);
    if (size != 0) {
        VecAnyObject d;
        std::memset(&d, 0, sizeof d);
        d.header.size = size;
        d.header.objectKind = handle->kind;
        const int32_t status = vecGetObject(vector, handle, handle->kind, &d.header);
        if (status != 1) {
            walk->status = status;
            return status;
        }
        describeFields(handle->kind, d, object);
        vecFreeObject(handle->kind, &d.header);
    }
    object.end();
    return walk->out->failed() ? 0 : 1;
}

// {drawingWord, layers: [{index, number, name, primaryAttribute, secondaryAttribute,
// objects: [{index, kind, ...}]}]}; 1, the first failing kernel status, or 0 when the
// output failed.
int32_t describeDrawing(VectorHandle* vector, bool json, Writer& out) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x", vector->drawingWord);
    ObjectOut top(out, json, 0, false);
    top.field("drawingWord", Value::string(word));
    ArrayOut layers = top.array("layers", false);
    const int32_t count = vecGetLayerCount(vector);
    for (int32_t i = 0; i < count; ++i) {
        LayerHandle layer{};
        int32_t status = vecGetLayerByIndex(vector, i, &layer);
        if (status != 1) return status;
        LayerDescription description;
        std::memset(&description, 0, sizeof description);
        description.size = sizeof description;
        status = vecGetLayer(vector, &layer, &description);
        if (status != 1) return status;
        const std::string name = utf8(description.name, 64);
        const uint32_t primary = description.primaryAttribute;
        const uint32_t secondary = description.secondaryAttribute;
        vecFreeLayer(&description);

        ObjectOut v = layers.object();
        v.field("index", Value::integer(i));
        v.field("number", Value::integer(layer.number));
        v.field("name", Value::string(name));
        v.field("primaryAttribute", Value::integer(primary));
        v.field("secondaryAttribute", Value::integer(secondary));
        ArrayOut objects = v.array("objects", false);
        ObjectWalk walk{&objects, &out};
        status = vecEnumObjects(vector, &layer, describeObject, &walk, 0);
        if (walk.status != 1) return walk.status;
        if (out.failed()) return 0;
        if (status != 1) return status;
        objects.end();
        v.end();
    }
    layers.end();
    top.end();
    if (json) out.put("\n");
    return 1;
}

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
        const int32_t status = describeDrawing(&document->vector, format == DRW_DUMP_JSON, out);
        if (status != 1 && status != 0)
            return failKernel(document, status, document->name + ": cannot read the drawing back");
        if (!out.flush() || status == 0)
            return fail(document, DRW_ERR_IO,
                        document->name + ": cannot write the description: the output refused it");
        return succeed(document);
    });
}

} // extern "C"
