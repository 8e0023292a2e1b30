#include "save_losses.h"

#include <cmath>
#include <cstring>

namespace drwlib {

namespace {

// The kinds of loss, in the order their lines are given.
enum Loss {
    kBezierCurves,
    kQuadraticCurves,
    kSplines,
    kPaths,
    kWholeUnits,
    kArcsSplit,
    kDiscs,
    kOutlines,
    kTextFonts,
    kCentredTexts,
    kTextExtras,
    kTextCharacters,
    kLayerCharacters,
    kLayerNamesCut,
    kPictureBytes,
    kLossCount
};

struct LossText {
    const char* one;
    const char* many;
};

const LossText kTexts[kLossCount] = {
    {"Bezier curve written as a polyline", "Bezier curves written as polylines"},
    {"quadratic curve written as a polyline", "quadratic curves written as polylines"},
    {"spline written as a polyline", "splines written as polylines"},
    {"polydraw path written as polylines", "polydraw paths written as polylines"},
    {"object moved to whole file units", "objects moved to whole file units"},
    {"arc across the 180-degree line or around the whole circle written as two arcs",
     "arcs across the 180-degree line or around the whole circle written as two arcs"},
    {"full pie or chord written as an ellipse", "full pies or chords written as ellipses"},
    {"pie or chord across the 180-degree line written as a polygon",
     "pies or chords across the 180-degree line written as polygons"},
    {"text without its font (face, weight, style, orientation)",
     "texts without their font (face, weight, style, orientation)"},
    {"centred text written left-aligned", "centred texts written left-aligned"},
    {"text without its extra value", "texts without their extra value"},
    {"text with characters outside the ANSI code page, written as '?'",
     "texts with characters outside the ANSI code page, written as '?'"},
    {"layer name with characters outside the ANSI code page, written as '?'",
     "layer names with characters outside the ANSI code page, written as '?'"},
    {"layer name cut to the 63 bytes a file keeps", "layer names cut to the 63 bytes a file keeps"},
    {"32-bit picture written with 24 bits a pixel", "32-bit pictures written with 24 bits a pixel"},
};

constexpr int32_t kMaxNameBytes = 63;

bool whole(double value) {
    return std::fabs(value - std::round(value)) < 1e-6;
}

bool wholePoint(const VecPoint& p) {
    return whole(p.x) && whole(p.y);
}

bool wholePoints(const VecPoint* points, int32_t count) {
    for (int32_t i = 0; points != nullptr && i < count; ++i)
        if (!wholePoint(points[i])) return false;
    return true;
}

// The frame of a circle or ellipse comes back exactly when its edges are whole units.
bool wholeFrame(const VecPoint& centre, double rx, double ry) {
    return whole(centre.x - rx) && whole(centre.x + rx) && whole(centre.y - ry) &&
           whole(centre.y + ry);
}

// A path of a plain move-to and Bezier points only, the last one alone closing the figure,
// goes out as a curve record; any other is flattened.
bool curveRecordShaped(const VecPolyDraw& path) {
    const int32_t count = path.pointCount;
    if (count < 2 || path.pointTypes == nullptr || path.pointTypes[0] != VEC_PT_MOVETO)
        return false;
    for (int32_t i = 1; i < count - 1; ++i)
        if (path.pointTypes[i] != VEC_PT_BEZIERTO) return false;
    const uint8_t last = path.pointTypes[count - 1];
    return (last & ~VEC_PT_CLOSEFIGURE) == VEC_PT_BEZIERTO;
}

double normalised(double angle) {
    double a = std::fmod(angle, 360.0);
    if (a <= -180.0) a += 360.0;
    if (a > 180.0) a -= 360.0;
    return a;
}

// Whether the part of the circle an arc covers crosses the 180-degree line, which one record
// of the file cannot carry.
bool crossesTheLine(double start, double sweep) {
    const double low = normalised(sweep >= 0 ? start : start + sweep);
    return low + std::fabs(sweep) > 180.0 + 1e-9;
}

// Whether the text converts to the code page without a default character.
bool fitsCodePage(const char16_t* text, int32_t units) {
    if (text == nullptr || units == 0) return true;
    int32_t usedDefault = 0;
    const int32_t bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::vector<char> out(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_ACP, 0, text, units, out.data(), bytes, nullptr, &usedDefault);
    return usedDefault == 0;
}

// The font the loader gives every text: Arial, character set 1, the escapement as the
// orientation, everything else 0; a font height of its own only on a text that goes out as
// a block piece (no alignment, the font height equal to the height).
bool fontKept(const VecText& text) {
    if (text.fontSize == 0) return true;
    const LOGFONTW& f = text.font;
    static const char16_t kArial[] = u"Arial";
    if (std::memcmp(f.lfFaceName, kArial, sizeof kArial) != 0) return false;
    if (f.lfWidth != 0 || f.lfWeight != 0 || f.lfItalic != 0 || f.lfUnderline != 0 ||
        f.lfStrikeOut != 0 || f.lfCharSet != 1 || f.lfOutPrecision != 0 || f.lfClipPrecision != 0 ||
        f.lfQuality != 0 || f.lfPitchAndFamily != 0)
        return false;
    if (f.lfOrientation != f.lfEscapement) return false;
    if (f.lfHeight == 0) return true;
    return text.alignment == 0 && text.height == static_cast<double>(f.lfHeight);
}

int32_t textUnits(const char16_t* text) {
    int32_t units = 0;
    while (text != nullptr && text[units] != 0)
        ++units;
    return units;
}

void countObject(const VecAnyObject& d, uint32_t kind, size_t* counts) {
    switch (kind) {
    case VEC_POINT:
        if (!wholePoint(d.point.position)) ++counts[kWholeUnits];
        break;
    case VEC_LINE:
        if (!wholePoint(d.line.pointA) || !wholePoint(d.line.pointB)) ++counts[kWholeUnits];
        break;
    case VEC_RECTANGLE:
        if (!wholePoint(d.rectangle.pointA) || !wholePoint(d.rectangle.pointB))
            ++counts[kWholeUnits];
        break;
    case VEC_POLYLINE:
        if (!wholePoints(d.polyline.points, d.polyline.pointCount)) ++counts[kWholeUnits];
        break;
    case VEC_POLYGON:
        if (!wholePoints(d.polygon.points, d.polygon.pointCount)) ++counts[kWholeUnits];
        break;
    case VEC_CURVE:
        ++counts[kBezierCurves];
        break;
    case VEC_QUADCURVE:
        ++counts[kQuadraticCurves];
        break;
    case VEC_SPLINE:
        ++counts[kSplines];
        break;
    case VEC_POLYDRAW:
        if (!curveRecordShaped(d.polyDraw))
            ++counts[kPaths];
        else if (!wholePoints(d.polyDraw.points, d.polyDraw.pointCount))
            ++counts[kWholeUnits];
        break;
    case VEC_ELLIPSE:
        if (!wholeFrame(d.ellipse.center, d.ellipse.radiusX, d.ellipse.radiusY))
            ++counts[kWholeUnits];
        break;
    case VEC_CIRCLE:
        if (!wholeFrame(d.circle.center, d.circle.radius, d.circle.radius)) ++counts[kWholeUnits];
        break;
    case VEC_ARC:
    case VEC_PIE:
    case VEC_CHORD: {
        const bool open = kind == VEC_ARC;
        const VecPoint& centre = open ? d.arc.center : d.filledArc.center;
        const double radius = open ? d.arc.radius : d.filledArc.radius;
        const double start = open ? d.arc.startAngle : d.filledArc.startAngle;
        const double sweep = open ? d.arc.sweepAngle : d.filledArc.sweepAngle;
        if (!wholeFrame(centre, radius, radius)) ++counts[kWholeUnits];
        const bool full = std::fabs(sweep) >= 360.0;
        if (open && (full || crossesTheLine(start, sweep)))
            ++counts[kArcsSplit];
        else if (!open && full)
            ++counts[kDiscs];
        else if (!open && crossesTheLine(start, sweep))
            ++counts[kOutlines];
        break;
    }
    case VEC_TEXT: {
        const VecText& text = d.text;
        if (!wholePoint(text.anchor)) ++counts[kWholeUnits];
        if (!fontKept(text)) ++counts[kTextFonts];
        if ((text.alignment & 3u) == VEC_ALIGN_CENTER || (text.alignment & 3u) == 3u)
            ++counts[kCentredTexts];
        if (text.textExtra != 0.0) ++counts[kTextExtras];
        if (!fitsCodePage(text.text, textUnits(text.text))) ++counts[kTextCharacters];
        break;
    }
    case VEC_RASTER: {
        if (!wholePoint(d.raster.pointA) || !wholePoint(d.raster.pointB)) ++counts[kWholeUnits];
        // The bitmap record is not aligned in 64-bit builds: read its depth through a copy.
        int32_t bits = 0;
        std::memcpy(&bits,
                    reinterpret_cast<const uint8_t*>(&d.raster.bitmap) +
                        offsetof(BitmapHandle, bitsPerPixel),
                    sizeof bits);
        if (bits == 32) ++counts[kPictureBytes];
        break;
    }
    default:
        break;
    }
}

struct Walk {
    size_t counts[kLossCount] = {};
};

int32_t onObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    Walk& walk = *static_cast<Walk*>(userData);
    const uint32_t size = vecDescriptionSize(object->kind);
    if (size == 0) return 1;
    VecAnyObject d;
    std::memset(&d, 0, sizeof d);
    d.header.size = size;
    d.header.objectKind = object->kind;
    if (vecGetObject(vector, object, object->kind, &d.header) != 1) return 1;
    countObject(d, object->kind, walk.counts);
    vecFreeObject(object->kind, &d.header);
    return 1;
}

int32_t onLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    Walk& walk = *static_cast<Walk*>(userData);
    LayerDescription description;
    std::memset(&description, 0, sizeof description);
    description.size = sizeof description;
    if (vecGetLayer(vector, layer, &description) == 1) {
        int32_t units = 0;
        while (units < 64 && description.name[units] != 0)
            ++units;
        if (!fitsCodePage(description.name, units)) ++walk.counts[kLayerCharacters];
        if (units > 0 && WideCharToMultiByte(CP_ACP, 0, description.name, units, nullptr, 0,
                                             nullptr, nullptr) > kMaxNameBytes)
            ++walk.counts[kLayerNamesCut];
        vecFreeLayer(&description);
    }
    vecEnumObjects(vector, layer, onObject, &walk, 0);
    return 1;
}

} // namespace

std::vector<std::string> saveLosses(VectorHandle* vector) {
    Walk walk;
    if (vector != nullptr) vecEnumLayers(vector, onLayer, &walk);
    std::vector<std::string> lines;
    for (int i = 0; i < kLossCount; ++i) {
        const size_t n = walk.counts[i];
        if (n > 0)
            lines.push_back(std::to_string(n) + " " + (n == 1 ? kTexts[i].one : kTexts[i].many));
    }
    return lines;
}

} // namespace drwlib
