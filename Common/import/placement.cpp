// How an object reaches the drawing: the group offsets of symbols and instances, the add, and
// the frame scale, move and rotation that place an added object.
#include "import/object_handlers.h"
#include "status.h"

namespace drw {

namespace {

void movePoint(VecPoint& point, int16_t ox, int16_t oy) {
    point.x += ox;
    point.y -= oy; // the offset is in file units; vector y grows upwards
}

void movePoints(VecPoint* points, int32_t count, int16_t ox, int16_t oy) {
    if (points == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        movePoint(points[i], ox, oy);
}

// Moves the points of a description by a file offset. Returns false for a kind that has
// nothing to move.
bool moveDescription(uint32_t vectorKind, VecObjectHeader& description, int16_t ox, int16_t oy) {
    switch (vectorKind) {
    case VEC_LINE: {
        auto& line = reinterpret_cast<VecLine&>(description);
        movePoint(line.pointA, ox, oy);
        movePoint(line.pointB, ox, oy);
        return true;
    }
    case VEC_RECTANGLE: {
        auto& rectangle = reinterpret_cast<VecRectangle&>(description);
        movePoint(rectangle.pointA, ox, oy);
        movePoint(rectangle.pointB, ox, oy);
        return true;
    }
    case VEC_RASTER: {
        auto& raster = reinterpret_cast<VecRaster&>(description);
        movePoint(raster.pointA, ox, oy);
        movePoint(raster.pointB, ox, oy);
        return true;
    }
    case VEC_POLYLINE: {
        auto& polyline = reinterpret_cast<VecPolyline&>(description);
        movePoints(polyline.points, polyline.pointCount, ox, oy);
        return true;
    }
    case VEC_POLYDRAW: {
        auto& path = reinterpret_cast<VecPolyDraw&>(description);
        movePoints(path.points, path.pointCount, ox, oy);
        return true;
    }
    case VEC_POLYGON: {
        auto& polygon = reinterpret_cast<VecPolygon&>(description);
        movePoints(polygon.points, polygon.pointCount, ox, oy);
        return true;
    }
    case VEC_ELLIPSE:
        movePoint(reinterpret_cast<VecEllipse&>(description).center, ox, oy);
        return true;
    case VEC_ARC:
        movePoint(reinterpret_cast<VecArc&>(description).center, ox, oy);
        return true;
    case VEC_PIE:
    case VEC_CHORD:
        // Both filled-arc kinds share one layout and both are members of their symbol or
        // instance: the chord moves with them like the pie, or it would be left behind.
        movePoint(reinterpret_cast<VecFilledArc&>(description).center, ox, oy);
        return true;
    case VEC_TEXT:
        movePoint(reinterpret_cast<VecText&>(description).anchor, ox, oy);
        return true;
    default:
        return false;
    }
}

// Moves a description by a group offset, and its rotation centre with it: the centre is a
// point of the object's own record, so it follows the object wherever the group puts it
// (file units, 16-bit wrap; +oy in file units is -oy in vector units, as for the points).
void applyOffset(LoadState& load, VecObjectHeader& description, int16_t ox, int16_t oy) {
    if (!moveDescription(description.objectKind, description, ox, oy)) return;
    load.frame.pivotX = add16(load.frame.pivotX, ox);
    load.frame.pivotY = add16(load.frame.pivotY, oy);
}

// The group offsets of an object about to reach the drawing: the symbol's, then the
// instance's.
void applyGroupOffsets(LoadState& load, VecObjectHeader& description) {
    const GroupOffsets offsets = reachDrawing(load.group);
    if (offsets.inSymbol) applyOffset(load, description, offsets.symbolX, offsets.symbolY);
    if (offsets.inInstance) applyOffset(load, description, offsets.instanceX, offsets.instanceY);
}

// The frame difference of one axis: 16-bit, and 0 counts as 1.
int16_t frameExtent(int16_t low, int16_t high) {
    const int16_t extent = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint16_t>(high) - static_cast<uint16_t>(low)));
    return extent == 0 ? int16_t{1} : extent;
}

double axisFactor(int16_t extent, int16_t delta) {
    const int16_t sized = add16(extent, delta);
    // A frame whose size delta cancels its extent has no finite factor; such an axis is left
    // unscaled, so that no infinite or NaN factor reaches the kernel.
    if (sized == 0) return 1.0;
    return static_cast<double>(extent) / static_cast<double>(sized);
}

bool isUnitScale(const VecTriple& factors) {
    return factors.x == 1.0 && factors.y == 1.0;
}

// Scales the object by its own factors and those of its instance and symbol (each about its
// top-left bounds corner), then moves it back so that its bounds keep their top-left corner.
int32_t scaleInPlace(LoadState& load, ObjectHandle& object, const VecTriple& own,
                     const VecTriple* inst, const VecTriple* sym) {
    VecPoint corner{};
    VecPoint before{};
    int32_t status = vecGetObjectBounds(load.vector, &object, &corner, &before, 1);
    if (status != kStatusOk) return status;
    status = vecScaleObject(load.vector, &own, &object, nullptr, 1);
    if (status != kStatusOk) return status;
    if (inst != nullptr) {
        status = vecScaleObject(load.vector, inst, &object, nullptr, 1);
        if (status != kStatusOk) return status;
    }
    if (sym != nullptr) {
        status = vecScaleObject(load.vector, sym, &object, nullptr, 1);
        if (status != kStatusOk) return status;
    }
    VecPoint after{};
    status = vecGetObjectBounds(load.vector, &object, &corner, &after, 1);
    if (status != kStatusOk) return status;
    const VecTriple delta{after.x - before.x, before.y - after.y, 0.0};
    return vecMoveObject(load.vector, &delta, &object, 1);
}

} // namespace

int32_t addObject(LoadState& load, VecObjectHeader& description, ObjectHandle& object) {
    return vecAddObject(load.vector, &load.currentLayer, description.objectKind, &description,
                        &object);
}

int32_t addOffsetObject(LoadState& load, VecObjectHeader& description) {
    applyGroupOffsets(load, description);
    ObjectHandle object{};
    return addObject(load, description, object);
}

int32_t addPlacedObject(LoadState& load, VecObjectHeader& description) {
    applyGroupOffsets(load, description);
    ObjectHandle object{};
    const int32_t status = addObject(load, description, object);
    if (status != kStatusOk) return status;
    return placeObject(load, object);
}

int32_t placeObject(LoadState& load, ObjectHandle& object) {
    const VecTriple own = frameScale(load.frame);
    VecTriple inst{1.0, 1.0, 0.0};
    const bool instance = placeMember(load.group);
    if (instance) inst = frameScale(load.group.instance.frame);
    const SymbolFrame* top = load.group.symbols;
    VecTriple sym{1.0, 1.0, 0.0};
    if (top != nullptr) sym = frameScale(top->frame);
    // Scaling by 1 about the object's corner and moving it back by nothing leave it where
    // it is: an object that no frame scales skips the bounds, scales and move.
    const bool scaled = !isUnitScale(own) || (instance && !isUnitScale(inst)) ||
                        (top != nullptr && !isUnitScale(sym));
    if (scaled) {
        const int32_t status = scaleInPlace(load, object, own, instance ? &inst : nullptr,
                                            top != nullptr ? &sym : nullptr);
        if (status != kStatusOk) return status;
    }

    if (load.frame.rotation != 0) {
        // Whole degrees, truncated toward zero: 9 tenths still rotate, by 0 degrees.
        const VecTriple angles{0.0, 0.0, static_cast<double>(load.frame.rotation / 10)};
        VecPoint centre{};
        centre.x = load.frame.pivotX;
        centre.y = -static_cast<int32_t>(load.frame.pivotY);
        centre.z = 0.0;
        centre.flags = 0;
        // A rotation the kernel cannot apply leaves the object as placed so far.
        (void)vecRotateObject(load.vector, &angles, &object, &centre, 1);
    }
    return kStatusOk;
}

VecTriple frameScale(const ObjectFrame& frame) {
    VecTriple factors;
    factors.x = axisFactor(frameExtent(frame.left, frame.right), frame.dx);
    factors.y = axisFactor(frameExtent(frame.top, frame.bottom), frame.dy);
    factors.z = 0.0;
    return factors;
}

} // namespace drw
