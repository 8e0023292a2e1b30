#include "dump.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace drwtool {

Value Value::boolean(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}

Value Value::integer(int64_t i) {
    Value v;
    v.type_ = Type::Int;
    v.int_ = i;
    return v;
}

Value Value::number(double d) {
    Value v;
    v.type_ = Type::Double;
    v.double_ = d;
    return v;
}

Value Value::string(std::string s) {
    Value v;
    v.type_ = Type::String;
    v.string_ = std::move(s);
    return v;
}

Value Value::array() {
    Value v;
    v.type_ = Type::Array;
    return v;
}

Value Value::object() {
    Value v;
    v.type_ = Type::Object;
    return v;
}

Value& Value::set(std::string key, Value value) {
    fields_.emplace_back(std::move(key), std::move(value));
    return *this;
}

Value& Value::push(Value value) {
    items_.push_back(std::move(value));
    return *this;
}

const Value* Value::find(const std::string& key) const {
    for (const auto& field : fields_)
        if (field.first == key) return &field.second;
    return nullptr;
}

// Printing. Doubles are written in their shortest form that reads back exactly.
struct ValuePrinter {
    static std::string number(double d) {
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
        return std::string(buffer, result.ptr);
    }

    static void jsonString(const std::string& s, std::string& out) {
        out += '"';
        for (const unsigned char c : s) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        out += '"';
    }

    static void json(const Value& v, int indent, std::string& out) {
        const std::string pad(static_cast<size_t>(indent) + 2, ' ');
        switch (v.type_) {
        case Value::Type::Null:
            out += "null";
            break;
        case Value::Type::Bool:
            out += v.bool_ ? "true" : "false";
            break;
        case Value::Type::Int:
            out += std::to_string(v.int_);
            break;
        case Value::Type::Double:
            // JSON has no NaN or infinity; those travel as strings.
            if (std::isfinite(v.double_))
                out += number(v.double_);
            else
                jsonString(number(v.double_), out);
            break;
        case Value::Type::String:
            jsonString(v.string_, out);
            break;
        case Value::Type::Array:
            if (v.items_.empty()) {
                out += "[]";
                break;
            }
            if (isFlat(v)) {
                out += '[';
                for (size_t i = 0; i < v.items_.size(); ++i) {
                    if (i > 0) out += ", ";
                    json(v.items_[i], indent, out);
                }
                out += ']';
                break;
            }
            out += "[\n";
            for (size_t i = 0; i < v.items_.size(); ++i) {
                out += pad;
                json(v.items_[i], indent + 2, out);
                out += i + 1 < v.items_.size() ? ",\n" : "\n";
            }
            out += std::string(static_cast<size_t>(indent), ' ') + ']';
            break;
        case Value::Type::Object:
            if (v.fields_.empty()) {
                out += "{}";
                break;
            }
            if (isPoint(v)) {
                out += "{";
                for (size_t i = 0; i < v.fields_.size(); ++i) {
                    if (i > 0) out += ", ";
                    jsonString(v.fields_[i].first, out);
                    out += ": ";
                    json(v.fields_[i].second, indent, out);
                }
                out += "}";
                break;
            }
            out += "{\n";
            for (size_t i = 0; i < v.fields_.size(); ++i) {
                out += pad;
                jsonString(v.fields_[i].first, out);
                out += ": ";
                json(v.fields_[i].second, indent + 2, out);
                out += i + 1 < v.fields_.size() ? ",\n" : "\n";
            }
            out += std::string(static_cast<size_t>(indent), ' ') + '}';
            break;
        }
    }

    static bool isScalar(const Value& v) {
        return v.type_ != Value::Type::Array && v.type_ != Value::Type::Object;
    }

    // A point {x, y, z} prints on one line.
    static bool isPoint(const Value& v) {
        if (v.type_ != Value::Type::Object || v.fields_.size() != 3) return false;
        const char* names[] = {"x", "y", "z"};
        for (size_t i = 0; i < 3; ++i)
            if (v.fields_[i].first != names[i] || !isScalar(v.fields_[i].second)) return false;
        return true;
    }

    // An array of scalars prints on one line.
    static bool isFlat(const Value& v) {
        for (const Value& item : v.items_)
            if (!isScalar(item)) return false;
        return true;
    }

    // Text output leaves a string unquoted when it is words of letters, digits and # . _ + -
    // separated by single spaces; anything else is quoted as in JSON.
    static bool isPlainWords(const std::string& s) {
        if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
        for (size_t i = 0; i < s.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '#' || c == '.' || c == '_' ||
                              c == '+' || c == '-';
            if (!word && !(c == ' ' && s[i - 1] != ' ')) return false;
        }
        return true;
    }

    static bool isInline(const Value& v) {
        return isScalar(v) || isPoint(v) || (v.type_ == Value::Type::Array && isFlat(v)) ||
               (v.type_ == Value::Type::Object && v.fields_.empty());
    }

    static std::string inlineText(const Value& v) {
        switch (v.type_) {
        case Value::Type::Null:
            return "-";
        case Value::Type::Bool:
            return v.bool_ ? "yes" : "no";
        case Value::Type::Int:
            return std::to_string(v.int_);
        case Value::Type::Double:
            return number(v.double_);
        case Value::Type::String: {
            if (isPlainWords(v.string_)) return v.string_;
            std::string out;
            jsonString(v.string_, out);
            return out;
        }
        case Value::Type::Array: {
            std::string out = "[";
            for (size_t i = 0; i < v.items_.size(); ++i)
                out += (i > 0 ? ", " : "") + inlineText(v.items_[i]);
            return out + "]";
        }
        case Value::Type::Object: {
            std::string out = "(";
            for (size_t i = 0; i < v.fields_.size(); ++i)
                out += (i > 0 ? ", " : "") + inlineText(v.fields_[i].second);
            return out + ")";
        }
        }
        return "";
    }

    // Indented text: "key: value" lines, nested blocks indented by two, array items as "- ".
    static void text(const Value& v, int indent, std::string& out) {
        const std::string pad(static_cast<size_t>(indent), ' ');
        if (v.type_ == Value::Type::Object) {
            for (const auto& [key, value] : v.fields_) {
                if (isInline(value)) {
                    out += pad + key + ": " + inlineText(value) + "\n";
                } else {
                    out += pad + key + ":\n";
                    text(value, indent + 2, out);
                }
            }
        } else if (v.type_ == Value::Type::Array) {
            for (const Value& item : v.items_) {
                if (isInline(item)) {
                    out += pad + "- " + inlineText(item) + "\n";
                    continue;
                }
                // The item's first line shares the dash.
                std::string block;
                text(item, indent + 2, block);
                out += pad + "- " + block.substr(static_cast<size_t>(indent) + 2);
            }
        } else {
            out += pad + inlineText(v) + "\n";
        }
    }
};

std::string Value::json() const {
    std::string out;
    ValuePrinter::json(*this, 0, out);
    return out + "\n";
}

std::string Value::text() const {
    std::string out;
    ValuePrinter::text(*this, 0, out);
    return out;
}

std::string utf8(const char16_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// The name of a value from a table of names, or the value itself when it has none.
Value named(uint32_t value, const char* const* names, size_t count) {
    if (value < count) return Value::string(names[value]);
    return Value::integer(value);
}

template <size_t N> Value named(uint32_t value, const char* const (&names)[N]) {
    return named(value, names, N);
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

Value points(const VecPoint* list, int32_t count) {
    Value v = Value::array();
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        v.push(point(list[i]));
    return v;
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
// padding left out), so that a change of content shows in the dump. The record is a copy:
// inside a raster description it lies 4-byte aligned, short of what it needs.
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
    std::vector<uint8_t> row(static_cast<size_t>(b.bytesPerRow));
    uint64_t hash = 0xcbf29ce484222325ull;
    if (krnAccessBitmap(&b) != 1) return v;
    bool complete = true;
    for (int32_t r = 0; r < b.height && complete; ++r) {
        complete =
            krnGetRow(&b, row.data(), r, static_cast<uint32_t>(b.bytesPerRow)) == b.bytesPerRow;
        for (int64_t i = 0; complete && i < used; ++i) {
            hash ^= row[static_cast<size_t>(i)];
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

void describeFields(uint32_t kind, VecAnyObject& d, Value& v) {
    switch (kind) {
    case VEC_POINT:
        v.set("position", point(d.point.position)).set("pen", pen(d.point.pen));
        break;
    case VEC_LINE:
        v.set("pointA", point(d.line.pointA))
            .set("pointB", point(d.line.pointB))
            .set("pen", pen(d.line.pen));
        break;
    case VEC_RECTANGLE:
        v.set("pointA", point(d.rectangle.pointA))
            .set("pointB", point(d.rectangle.pointB))
            .set("pen", pen(d.rectangle.pen))
            .set("brush", brush(d.rectangle.brush));
        break;
    case VEC_POLYLINE:
        v.set("points", points(d.polyline.points, d.polyline.pointCount))
            .set("pen", pen(d.polyline.pen));
        break;
    case VEC_CURVE:
        v.set("points", points(d.curve.points, d.curve.pointCount)).set("pen", pen(d.curve.pen));
        break;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        v.set("points", points(d.curveEx.points, d.curveEx.pointCount))
            .set("pen", pen(d.curveEx.pen))
            .set("closed", Value::integer(d.curveEx.closed));
        break;
    case VEC_POLYGON:
        v.set("points", points(d.polygon.points, d.polygon.pointCount))
            .set("pen", pen(d.polygon.pen))
            .set("brush", brush(d.polygon.brush))
            .set("filled", Value::integer(d.polygon.filled));
        break;
    case VEC_POLYDRAW: {
        Value types = Value::array();
        for (int32_t i = 0; d.polyDraw.pointTypes != nullptr && i < d.polyDraw.pointCount; ++i)
            types.push(Value::integer(d.polyDraw.pointTypes[i]));
        v.set("points", points(d.polyDraw.points, d.polyDraw.pointCount))
            .set("pointTypes", types)
            .set("pen", pen(d.polyDraw.pen))
            .set("brush", brush(d.polyDraw.brush));
        break;
    }
    case VEC_ELLIPSE:
        v.set("center", point(d.ellipse.center))
            .set("radiusX", Value::number(d.ellipse.radiusX))
            .set("radiusY", Value::number(d.ellipse.radiusY))
            .set("pen", pen(d.ellipse.pen))
            .set("brush", brush(d.ellipse.brush));
        break;
    case VEC_CIRCLE:
        v.set("center", point(d.circle.center))
            .set("radius", Value::number(d.circle.radius))
            .set("pen", pen(d.circle.pen))
            .set("brush", brush(d.circle.brush));
        break;
    case VEC_ARC:
        v.set("center", point(d.arc.center))
            .set("radius", Value::number(d.arc.radius))
            .set("startAngle", Value::number(d.arc.startAngle))
            .set("sweepAngle", Value::number(d.arc.sweepAngle))
            .set("pen", pen(d.arc.pen));
        break;
    case VEC_PIE:
    case VEC_CHORD:
        v.set("center", point(d.filledArc.center))
            .set("radius", Value::number(d.filledArc.radius))
            .set("startAngle", Value::number(d.filledArc.startAngle))
            .set("sweepAngle", Value::number(d.filledArc.sweepAngle))
            .set("pen", pen(d.filledArc.pen))
            .set("brush", brush(d.filledArc.brush));
        break;
    case VEC_TEXT:
        v.set("anchor", point(d.text.anchor))
            .set("text", Value::string(utf8(d.text.text)))
            .set("alignment", alignment(d.text.alignment))
            .set("height", Value::number(d.text.height))
            .set("textExtra", Value::number(d.text.textExtra))
            .set("pen", pen(d.text.pen))
            .set("font", font(d.text.font));
        break;
    case VEC_RASTER:
        v.set("pointA", point(d.raster.pointA))
            .set("pointB", point(d.raster.pointB))
            .set("bitmap", bitmap(rasterBitmap(d.raster)));
        break;
    default:
        break;
    }
}

struct HandleList {
    std::vector<LayerHandle> layers;
    std::vector<ObjectHandle> objects;
};

int32_t collectLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    static_cast<HandleList*>(userData)->layers.push_back(*layer);
    return 1;
}

int32_t collectObject(VectorHandle*, ObjectHandle* object, void* userData) {
    static_cast<HandleList*>(userData)->objects.push_back(*object);
    return 1;
}

int32_t describeObject(VectorHandle* vector, const ObjectHandle& handle, size_t index,
                       bool withFields, Value& out) {
    out = Value::object();
    out.set("index", Value::integer(static_cast<int64_t>(index)))
        .set("kind", Value::string(kindName(handle.kind)));
    const uint32_t size = vecDescriptionSize(handle.kind);
    if (!withFields || size == 0) return 1;
    VecAnyObject d;
    std::memset(&d, 0, sizeof d);
    d.header.size = size;
    d.header.objectKind = handle.kind;
    const int32_t status = vecGetObject(vector, &handle, handle.kind, &d.header);
    if (status != 1) return status;
    describeFields(handle.kind, d, out);
    vecFreeObject(handle.kind, &d.header);
    return 1;
}

} // namespace

std::string kindName(uint32_t kind) {
    switch (kind) {
    case VEC_POINT:
        return "point";
    case VEC_LINE:
        return "line";
    case VEC_RECTANGLE:
        return "rectangle";
    case VEC_POLYLINE:
        return "polyline";
    case VEC_CURVE:
        return "curve";
    case VEC_POLYGON:
        return "polygon";
    case VEC_ELLIPSE:
        return "ellipse";
    case VEC_CIRCLE:
        return "circle";
    case VEC_ARC:
        return "arc";
    case VEC_PIE:
        return "pie";
    case VEC_CHORD:
        return "chord";
    case VEC_POLYDRAW:
        return "polydraw path";
    case VEC_TEXT:
        return "text";
    case VEC_RASTER:
        return "raster";
    case VEC_QUADCURVE:
        return "quadratic curve";
    case VEC_SPLINE:
        return "spline";
    default:
        return "kind " + std::to_string(kind);
    }
}

int32_t describeDrawing(VectorHandle* vector, bool withFields, Value& out) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x", vector->drawingWord);
    out = Value::object();
    out.set("drawingWord", Value::string(word));

    HandleList list;
    int32_t status = vecEnumLayers(vector, collectLayer, &list);
    if (status != 1) return status;
    Value layers = Value::array();
    for (size_t i = 0; i < list.layers.size(); ++i) {
        LayerHandle layer = list.layers[i];
        LayerDescription description;
        std::memset(&description, 0, sizeof description);
        description.size = sizeof description;
        status = vecGetLayer(vector, &layer, &description);
        if (status != 1) return status;
        char16_t name[65];
        std::memcpy(name, description.name, sizeof description.name);
        name[64] = 0;
        Value v = Value::object();
        v.set("index", Value::integer(static_cast<int64_t>(i)))
            .set("number", Value::integer(layer.number))
            .set("name", Value::string(utf8(name)))
            .set("primaryAttribute", Value::integer(description.primaryAttribute))
            .set("secondaryAttribute", Value::integer(description.secondaryAttribute));
        vecFreeLayer(&description);

        list.objects.clear();
        status = vecEnumObjects(vector, &layer, collectObject, &list, 0);
        if (status != 1) return status;
        Value objects = Value::array();
        for (size_t j = 0; j < list.objects.size(); ++j) {
            Value object;
            status = describeObject(vector, list.objects[j], j, withFields, object);
            if (status != 1) return status;
            objects.push(std::move(object));
        }
        v.set("objects", std::move(objects));
        layers.push(std::move(v));
    }
    out.set("layers", std::move(layers));
    return 1;
}

} // namespace drwtool
