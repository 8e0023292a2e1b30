/*
 * Works out, before a save, what a drawing loses in the file format and whether the format can
 * hold it at all. Both answers come from a walk over layers and objects, in which an object is
 * copied out of the kernel, examined and freed again. The loss walk adds to one counter for each
 * kind of loss and turns the counters above zero into lines at the end. The refusal walk measures
 * objects in file units and stops at the first one that does not fit, with its position kept in a
 * struct the layer and object callbacks share. The two walks are independent, so a drawing that is
 * refused can still have losses listed.
 */
#include "save_losses.h"

#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "drw/drw.h"
#include "file_origin.h"
#include "number_text.h"

namespace drwlib {

namespace {

// The kinds of loss, in the order their lines are given.
enum Loss {
    // The values index both the counters and kTexts, so a new kind needs its wording at the same
    // place in that table.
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
    kTextsCut,
    kCurveBrushes,
    kLayerCharacters,
    kLayerNamesCut,
    kPictureBytes,
    // Sizes the counters and the table, so it has to stay last.
    kLossCount
};

// The wording for a count of exactly one and for larger counts; the number itself is put in front
// by saveLosses.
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
    {"text cut to the 65535 bytes a string record holds",
     "texts cut to the 65535 bytes a string record holds"},
    {"open curve written without its brush", "open curves written without their brushes"},
    {"layer name with characters outside the ANSI code page, written as '?'",
     "layer names with characters outside the ANSI code page, written as '?'"},
    {"layer name cut to the 63 bytes a file keeps", "layer names cut to the 63 bytes a file keeps"},
    {"32-bit picture written with 24 bits a pixel", "32-bit pictures written with 24 bits a pixel"},
};

// Both limits count bytes in the ANSI code page, not characters: a layer name of 40 characters at
// two bytes each takes 80 bytes and is over the 63.
constexpr int32_t kMaxNameBytes = 63;
constexpr int32_t kMaxStringBytes = 65535;
// A text goes out as a block piece only when it fits one: the piece's head and its bytes in
// 32767.
constexpr int32_t kMaxPieceBytes = 32767 - 14;
constexpr char16_t kReplacementCharacter = 0xFFFD;

bool whole(double value) {
    return std::fabs(value - std::round(value)) < 1e-6;
}

bool wholePoint(const VecPoint& p) {
    return whole(p.x) && whole(p.y);
}

// A null or empty list counts as whole, so an object without points is not reported as moved.
bool wholePoints(const VecPoint* points, int32_t count) {
    for (int32_t i = 0; points != nullptr && i < count; ++i)
        if (!wholePoint(points[i])) return false;
    return true;
}

// The frame of a circle or ellipse comes back exactly when its edges are whole units.
bool wholeFrame(const VecPoint& centre, double rx, double ry) {
    // The edges are tested and not the centre and radius, because halves can cancel: centre 10.5
    // with radius 2.5 gives edges 8 and 13, both whole, while centre 10 with radius 2.5 gives 7.5
    // and 12.5.
    return whole(centre.x - rx) && whole(centre.x + rx) && whole(centre.y - ry) &&
           whole(centre.y + ry);
}

// A path of a plain move-to and Bezier points only, the last one alone closing the figure,
// goes out as a curve record; any other is flattened.
bool curveRecordShaped(const VecPolyDraw& path) {
    const int32_t count = path.pointCount;
    // Callers index the last point type after a true result, so this test also guarantees them a
    // type array and at least two points.
    if (count < 2 || path.pointTypes == nullptr || path.pointTypes[0] != VEC_PT_MOVETO)
        return false;
    for (int32_t i = 1; i < count - 1; ++i)
        if (path.pointTypes[i] != VEC_PT_BEZIERTO) return false;
    // Only the last type may carry the close flag, so it is masked off here; the loop above
    // compares without a mask and rejects a close flag on an earlier point.
    const uint8_t last = path.pointTypes[count - 1];
    return (last & ~VEC_PT_CLOSEFIGURE) == VEC_PT_BEZIERTO;
}

// Brings an angle into the range above -180 up to and including 180: 270 becomes -90, and -180
// becomes 180. fmod keeps the sign of its argument, which is why both ends need a correction.
double normalised(double angle) {
    double a = std::fmod(angle, 360.0);
    if (a <= -180.0) a += 360.0;
    if (a > 180.0) a -= 360.0;
    return a;
}

// Whether the part of the circle an arc covers crosses the 180-degree line, which one record
// of the file cannot carry.
bool crossesTheLine(double start, double sweep) {
    // A negative sweep is turned round so that the arc is measured upwards from its lower end.
    // Start -100 with sweep -100 ends at -200, which normalises to 160; 160 + 100 = 260 is past
    // 180, so it crosses.
    const double low = normalised(sweep >= 0 ? start : start + sweep);
    // The small margin keeps an arc that ends on the line from counting as crossing: start 90 with
    // sweep 90 gives exactly 180 and stays one record.
    return low + std::fabs(sweep) > 180.0 + 1e-9;
}

// Whether the text converts to the code page without a default character. U+FFFD, what the
// loader makes of bytes it cannot read, goes out as '?' in every code page.
bool fitsCodePage(const char16_t* text, int32_t units) {
    if (text == nullptr || units == 0) return true;
    // Looked for before the conversion, so that the answer for U+FFFD does not depend on the code
    // page in use.
    for (int32_t i = 0; i < units; ++i)
        if (text[i] == kReplacementCharacter) return false;
    int32_t usedDefault = 0;
    // The first call only measures. The second converts into a buffer of that size and reports
    // through usedDefault whether a character had to be replaced. A failed measurement counts as
    // not fitting.
    const int32_t bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::vector<char> out(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_ACP, 0, text, units, out.data(), bytes, nullptr, &usedDefault);
    return usedDefault == 0;
}

// The bytes the text takes in the ANSI code page, as the filter writes it: U+FFFD as '?'.
int32_t encodedBytes(const char16_t* text) {
    // The replacement is made before measuring, so that the length is that of the '?' which is
    // written and not of whatever the code page would make of U+FFFD.
    std::u16string written;
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i)
        written += text[i] == kReplacementCharacter ? u'?' : text[i];
    if (written.empty()) return 0;
    return WideCharToMultiByte(CP_ACP, 0, written.data(), static_cast<int32_t>(written.size()),
                               nullptr, 0, nullptr, nullptr);
}

// The brush the loader gives an open curve read from a curve record: none, white.
bool defaultBrush(const VecBrush& brush) {
    // All three fields have to match: a null brush with another colour or hatch also comes back
    // changed and is counted.
    return brush.style == VEC_BRUSH_NULL && brush.color == 0x00FFFFFFu && brush.hatch == 0;
}

// The font the loader gives every text: Arial, character set 1, the escapement as the
// orientation, everything else 0; a font height of its own only on a text that goes out as
// a block piece (no alignment, the font height equal to the height).
bool fontKept(const VecText& text) {
    // A font size of 0 is taken as a text that brings no font, so there is nothing to lose.
    if (text.fontSize == 0) return true;
    const LOGFONTW& f = text.font;
    static const char16_t kArial[] = u"Arial";
    // The compared size includes the terminating zero, so a longer name that merely begins with
    // Arial does not pass.
    if (std::memcmp(f.lfFaceName, kArial, sizeof kArial) != 0) return false;
    if (f.lfWidth != 0 || f.lfWeight != 0 || f.lfItalic != 0 || f.lfUnderline != 0 ||
        f.lfStrikeOut != 0 || f.lfCharSet != 1 || f.lfOutPrecision != 0 || f.lfClipPrecision != 0 ||
        f.lfQuality != 0 || f.lfPitchAndFamily != 0)
        return false;
    if (f.lfOrientation != f.lfEscapement) return false;
    if (f.lfHeight == 0) return true;
    // The font height comes back only through a block piece, which takes no origin.
    const double x = text.anchor.x, y = -text.anchor.y;
    // A block piece holds the anchor itself in 16 bits, with y turned over. The lower y bound is
    // exclusive: an anchor y of 32767 passes, 32768 becomes -32768 and does not.
    const bool atOrigin = x >= -32768.0 && x <= 32767.0 && y > -32768.0 && y <= 32767.0;
    // The heights are compared exactly, so a text of height 12.5 can never match the whole number
    // in the font and its font counts as lost.
    return atOrigin && text.alignment == 0 && text.height == static_cast<double>(f.lfHeight) &&
           encodedBytes(text.text) <= kMaxPieceBytes;
}

// Counts UTF-16 units and not characters, as the conversion call expects: a surrogate pair counts
// as two. Null gives 0.
int32_t textUnits(const char16_t* text) {
    int32_t units = 0;
    while (text != nullptr && text[units] != 0)
        ++units;
    return units;
}

// Adds one object's losses to the counters. An object can touch several of them, but adds at most
// one to each, so the lines give numbers of objects and not of points or lost values.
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
        // Counted without looking at the points, since the object is written as a polyline
        // whatever they are; a shift to whole units gets no line of its own here.
        ++counts[kBezierCurves];
        break;
    case VEC_QUADCURVE:
        ++counts[kQuadraticCurves];
        break;
    case VEC_SPLINE:
        ++counts[kSplines];
        break;
    case VEC_POLYDRAW:
        if (!curveRecordShaped(d.polyDraw)) {
            ++counts[kPaths];
        } else {
            if (!wholePoints(d.polyDraw.points, d.polyDraw.pointCount)) ++counts[kWholeUnits];
            // An open curve record carries no brush: the loader gives it its own.
            const uint8_t last = d.polyDraw.pointTypes[d.polyDraw.pointCount - 1];
            if ((last & VEC_PT_CLOSEFIGURE) == 0 && !defaultBrush(d.polyDraw.brush))
                ++counts[kCurveBrushes];
        }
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
        // Arcs keep their values in one member and pies and chords in another, so each value is
        // picked by kind before the shared tests.
        const VecPoint& centre = open ? d.arc.center : d.filledArc.center;
        const double radius = open ? d.arc.radius : d.filledArc.radius;
        const double start = open ? d.arc.startAngle : d.filledArc.startAngle;
        const double sweep = open ? d.arc.sweepAngle : d.filledArc.sweepAngle;
        if (!wholeFrame(centre, radius, radius)) ++counts[kWholeUnits];
        const bool full = std::fabs(sweep) >= 360.0;
        // The full case has to be tested before the crossing. A sweep of 360 from a start above
        // -180 always passes 180, so a full pie would otherwise be counted as a polygon when it
        // goes out as an ellipse.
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
        // Only the low two bits are compared, so other alignment flags do not hide a centred text;
        // the value 3 counts as centred as well.
        if ((text.alignment & 3u) == VEC_ALIGN_CENTER || (text.alignment & 3u) == 3u)
            ++counts[kCentredTexts];
        if (text.textExtra != 0.0) ++counts[kTextExtras];
        if (!fitsCodePage(text.text, textUnits(text.text))) ++counts[kTextCharacters];
        // Independent of the character test above: one text can be counted both for replaced
        // characters and for its length.
        if (encodedBytes(text.text) > kMaxStringBytes) ++counts[kTextsCut];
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

// The counters the callbacks share through userData; they start at zero and cover the whole
// drawing, not one layer.
struct Walk {
    size_t counts[kLossCount] = {};
};

// Returns 1 on every path, so an object that cannot be read is left out of the counts and the walk
// goes on.
int32_t onObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    Walk& walk = *static_cast<Walk*>(userData);
    const uint32_t size = vecDescriptionSize(object->kind);
    if (size == 0) return 1;
    VecAnyObject d;
    std::memset(&d, 0, sizeof d);
    // The size and kind are filled in before vecGetObject is called, on an otherwise zeroed
    // description.
    d.header.size = size;
    d.header.objectKind = object->kind;
    if (vecGetObject(vector, object, object->kind, &d.header) != 1) return 1;
    countObject(d, object->kind, walk.counts);
    // Only a description that was filled is freed, and only after the counting, which reads its
    // point lists and text.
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
        // The name field holds 64 units and may be full without a terminating zero, so the length
        // is bounded here.
        while (units < 64 && description.name[units] != 0)
            ++units;
        if (!fitsCodePage(description.name, units)) ++walk.counts[kLayerCharacters];
        if (units > 0 && WideCharToMultiByte(CP_ACP, 0, description.name, units, nullptr, 0,
                                             nullptr, nullptr) > kMaxNameBytes)
            ++walk.counts[kLayerNamesCut];
        vecFreeLayer(&description);
    }
    // The objects are walked even when the layer's own description could not be read; only the
    // name checks are skipped.
    vecEnumObjects(vector, layer, onObject, &walk, 0);
    return 1;
}

// ---- Refusals ----

std::string number(double value) {
    char text[32];
    // shortestText gives back the end of what it wrote, so the string is built from that range and
    // needs no terminating zero.
    return std::string(text, drw::shortestText(text, text + sizeof text, value));
}

// Why one axis of an object's values cannot be placed; "" when it can.
std::string axisRefusal(const char* axis, double low, double high) {
    drw::FileAxisPlacement placement{};
    // Only the verdict matters here; the placement it works out is not used.
    switch (drw::placeFileAxis(low, high, placement)) {
    case drw::kFileFits:
        return "";
    case drw::kFileValueNotFinite:
        return std::string("a ") + axis + " value that is not a finite number";
    case drw::kFileSpanTooWide:
        return std::string(axis) + " runs from " + number(low) + " to " + number(high) +
               ", more than the 65535 units one object can span in a file";
    case drw::kFileTooFar:
        break;
    }
    // Names the end that lies farther from zero: for -120000 to -100000 the message says -120000.
    // When both are equally far, the upper end is named.
    const double far = std::fabs(low) > std::fabs(high) ? low : high;
    return std::string(axis) + " reaches " + number(far) +
           ", beyond the -98304 to 98301 units an origin and a symbol reach";
}

std::string boundsRefusal(const drw::FileBounds& bounds) {
    // Tested first, since limits cannot be judged on values that are not finite. Then x goes
    // before y and only the first failure is told, so an object too wide and too high is reported
    // for x alone.
    if (bounds.notFinite) return "a coordinate that is not a finite number";
    if (bounds.empty) return "";
    std::string why = axisRefusal("x", bounds.minX, bounds.maxX);
    if (why.empty()) why = axisRefusal("y", bounds.minY, bounds.maxY);
    return why;
}

// Points are placed in whole file units, as the filter converts them.
void addPoints(drw::FileBounds& bounds, const VecPoint* points, int32_t count) {
    for (int32_t i = 0; points != nullptr && i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        // y is turned over, rounded and turned back, so that the rounding acts on the value in the
        // file's direction and a half falls to the same side as in the writer. Values that are not
        // finite bypass the rounding and go in as they are.
        bounds.add(std::isfinite(x) ? drw::wholeFileUnit(x) : x,
                   std::isfinite(y) ? -drw::wholeFileUnit(-y) : y);
    }
}

void addPoint(drw::FileBounds& bounds, VecPoint point) {
    addPoints(bounds, &point, 1);
}

drw::FileBounds pointBounds(const VecPoint* points, int32_t count) {
    drw::FileBounds bounds;
    addPoints(bounds, points, count);
    return bounds;
}

// The filter writes a point list of more than 16383 points, which one point record cannot
// hold, only when it can split it: open lists split, filled ones cannot.
std::string pointCountRefusal(int32_t count, const char* what) {
    // The limit is inclusive: 16383 points pass, 16384 are refused.
    if (count <= 16383) return "";
    return std::string(what) + " of " + std::to_string(count) +
           " points, more than the 16383 one filled point record holds";
}

// Why the filter's writers refuse this object (the same placement rule, file_origin.h, and
// the same limits); "" when it saves.
std::string objectRefusal(const VecAnyObject& d, uint32_t kind) {
    drw::FileBounds bounds;
    switch (kind) {
    case VEC_POINT:
        addPoint(bounds, d.point.position);
        break;
    case VEC_LINE:
        addPoint(bounds, d.line.pointA);
        addPoint(bounds, d.line.pointB);
        break;
    case VEC_RECTANGLE:
        addPoint(bounds, d.rectangle.pointA);
        addPoint(bounds, d.rectangle.pointB);
        break;
    case VEC_POLYLINE:
        addPoints(bounds, d.polyline.points, d.polyline.pointCount);
        break;
    case VEC_POLYGON: {
        // Checked before the bounds, so a polygon with too many points is refused for that reason
        // even when its coordinates do not fit either.
        const std::string why = pointCountRefusal(d.polygon.pointCount, "a polygon");
        if (!why.empty()) return why;
        addPoints(bounds, d.polygon.points, d.polygon.pointCount);
        break;
    }
    case VEC_POLYDRAW: {
        // A curve record is placed by all its points; a flattened path figure by figure.
        const VecPolyDraw& path = d.polyDraw;
        // When the path fits as a single curve record the answer is settled; otherwise it is
        // judged as a flattened path below.
        if (curveRecordShaped(path) &&
            boundsRefusal(pointBounds(path.points, path.pointCount)).empty())
            return "";
        int32_t start = 0;
        // A figure ends at the next move-to or at the end of the path, where the loop returns. For
        // the types move, line, line, move, line, i = 3 checks points 0 to 2 and i = 5 checks
        // points 3 and 4. Figures are measured apart, so two small ones far from each other can
        // both fit although their common span would not.
        for (int32_t i = 1; path.points != nullptr && path.pointTypes != nullptr; ++i) {
            if (i < path.pointCount && (path.pointTypes[i] & ~VEC_PT_CLOSEFIGURE) != VEC_PT_MOVETO)
                continue;
            const std::string why = boundsRefusal(pointBounds(path.points + start, i - start));
            if (!why.empty() || i >= path.pointCount) return why;
            start = i;
        }
        return "";
    }
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE: {
        VecPointList list{};
        // Curves are judged by the polyline the kernel makes of them, not by their control points,
        // which can lie well outside the curve. The list belongs to the kernel's allocation and is
        // freed once its points are in the bounds.
        if (vecObjectToPoints(&d.header, &list) == 1) {
            addPoints(bounds, list.points, list.count);
            vecFreePoints(&list);
        }
        break;
    }
    case VEC_ELLIPSE:
        drw::addEllipseBounds(bounds, d.ellipse.center.x, d.ellipse.center.y, d.ellipse.radiusX,
                              d.ellipse.radiusY);
        break;
    case VEC_CIRCLE:
        drw::addEllipseBounds(bounds, d.circle.center.x, d.circle.center.y, d.circle.radius,
                              d.circle.radius);
        break;
    case VEC_ARC:
        drw::addArcBounds(bounds, d.arc.center.x, d.arc.center.y, d.arc.radius);
        // The bounds are built from the centre and radius alone, so a bad angle would not show up
        // in them and needs a test of its own.
        if (!std::isfinite(d.arc.startAngle) || !std::isfinite(d.arc.sweepAngle))
            return "an angle that is not a finite number";
        break;
    case VEC_PIE:
    case VEC_CHORD:
        drw::addArcBounds(bounds, d.filledArc.center.x, d.filledArc.center.y, d.filledArc.radius);
        if (!std::isfinite(d.filledArc.startAngle) || !std::isfinite(d.filledArc.sweepAngle))
            return "an angle that is not a finite number";
        break;
    case VEC_TEXT: {
        addPoint(bounds, d.text.anchor);
        const double height = std::trunc(std::fabs(d.text.height));
        // Written as a negated comparison so that NaN is refused too. The fraction is dropped
        // first: 65535.9 passes as 65535, and -70000 is refused by its absolute value.
        if (!(height <= 65535.0))
            return "a text height of " + number(d.text.height) +
                   ", more than the 65535 units a file holds";
        const double extra = std::trunc(d.text.textExtra);
        // Cut toward zero in the same way, so 32767.9 still fits; the negation again catches NaN.
        if (!(extra >= -32768.0 && extra <= 32767.0))
            return "a text extra value of " + number(d.text.textExtra) + ", beyond 16 bits";
        break;
    }
    case VEC_RASTER: {
        addPoint(bounds, d.raster.pointA);
        addPoint(bounds, d.raster.pointB);
        BitmapHandle bitmap;
        std::memcpy(&bitmap, &d.raster.bitmap, sizeof bitmap);
        // 32 bits pass here because such a picture is still written, with 24 bits, and appears
        // among the losses instead.
        if (bitmap.bitsPerPixel != 24 && bitmap.bitsPerPixel != 32)
            return "a picture of " + std::to_string(bitmap.bitsPerPixel) +
                   " bits a pixel, which has no 24-bit form";
        if (bitmap.width > 10922 || bitmap.height > 32767)
            return "a picture of " + std::to_string(bitmap.width) + " x " +
                   std::to_string(bitmap.height) +
                   " pixels, more than the 10922 x 32767 a file holds";
        break;
    }
    default:
        return "";
    }
    return boundsRefusal(bounds);
}

// What the refusal callbacks share: the position of the object being looked at and, once found,
// the message. An empty refusal means that nothing has been refused so far.
struct RefusalWalk {
    size_t layer = 0;
    size_t object = 0;
    std::string layerName;
    std::string refusal;
};

int32_t onRefusalObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    RefusalWalk& walk = *static_cast<RefusalWalk*>(userData);
    // The index is taken and advanced before the early returns, so objects that are passed over
    // still count and the number in the message is the object's place in its layer.
    const size_t index = walk.object++;
    const uint32_t kind = object->kind;
    const uint32_t size = vecDescriptionSize(kind);
    if (size == 0) return 1;
    VecAnyObject d;
    std::memset(&d, 0, sizeof d);
    d.header.size = size;
    d.header.objectKind = kind;
    if (vecGetObject(vector, object, kind, &d.header) != 1) return 1;
    // The reason is a string of its own, so it outlives the description freed right after it.
    const std::string why = objectRefusal(d, kind);
    vecFreeObject(kind, &d.header);
    if (why.empty()) return 1;
    const char* name = drw_kind_name(kind);
    walk.refusal = "layer index " + std::to_string(walk.layer) +
                   (walk.layerName.empty() ? "" : " \"" + walk.layerName + "\"") +
                   ", object index " + std::to_string(index) + " (" +
                   (name != nullptr ? name : "object") + "): " + why;
    return 0; // the first refusal ends the walk
}

// The layer's name in UTF-8, for the message.
std::string utf8Name(const LayerDescription& description) {
    std::string out;
    for (int i = 0; i < 64 && description.name[i] != 0; ++i) {
        uint32_t c = description.name[i];
        // Each half of a surrogate pair is replaced on its own, so one such character shows as two
        // U+FFFD.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD; // surrogates are not needed for a message
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9. The branch below uses three,
            // with 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int32_t onRefusalLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    RefusalWalk& walk = *static_cast<RefusalWalk*>(userData);
    walk.object = 0;
    // Cleared so that a layer whose description cannot be read is not reported under the name of
    // the one before it.
    walk.layerName.clear();
    LayerDescription description;
    std::memset(&description, 0, sizeof description);
    description.size = sizeof description;
    if (vecGetLayer(vector, layer, &description) == 1) {
        walk.layerName = utf8Name(description);
        vecFreeLayer(&description);
    }
    vecEnumObjects(vector, layer, onRefusalObject, &walk, 0);
    // Advanced after the objects, because their callback puts the current index in the message.
    ++walk.layer;
    // Ending the object enumeration does not end the one over the layers, so the stop is passed on
    // here.
    return walk.refusal.empty() ? 1 : 0;
}

} // namespace

// A null vector gives "", the same as a drawing that fits.
std::string saveRefusal(VectorHandle* vector) {
    RefusalWalk walk;
    if (vector != nullptr) vecEnumLayers(vector, onRefusalLayer, &walk);
    return walk.refusal;
}

std::vector<std::string> saveLosses(VectorHandle* vector) {
    Walk walk;
    if (vector != nullptr) vecEnumLayers(vector, onLayer, &walk);
    std::vector<std::string> lines;
    // The lines come in the order of the enum and not in that of the drawing; a null vector leaves
    // all counters at zero and gives no lines.
    for (int i = 0; i < kLossCount; ++i) {
        const size_t n = walk.counts[i];
        if (n > 0)
            lines.push_back(std::to_string(n) + " " + (n == 1 ? kTexts[i].one : kTexts[i].many));
    }
    return lines;
}

} // namespace drwlib
