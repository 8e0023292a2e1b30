// Symbol nesting and object placement: the symbol stack, the offsets of symbols and
// instances, and the scale, move and rotation that place an added object.
#include "memory.h"
#include "import/object_handlers.h"
#include "import/object_import.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";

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
void applyOffset(LoadContext& context, uint32_t vectorKind, VecObjectHeader& description,
                 int16_t ox, int16_t oy) {
    if (!moveDescription(vectorKind, description, ox, oy)) return;
    context.pivotX = add16(context.pivotX, ox);
    context.pivotY = add16(context.pivotY, oy);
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

} // namespace

int32_t pushSymbol(LoadContext& context, FileOrigin origin, const ObjectPayload& payload) {
    auto* frame = static_cast<SymbolFrame*>(DRW_ALLOC(1, sizeof(SymbolFrame)));
    if (frame == nullptr) return -1;
    SymbolFrame* parent = context.symbolStack;
    frame->offsetX = add16(origin.x, parent != nullptr ? parent->offsetX : int16_t{0});
    frame->offsetY = add16(origin.y, parent != nullptr ? parent->offsetY : int16_t{0});
    frame->frameLeft = context.frameLeft;
    frame->frameTop = context.frameTop;
    frame->frameRight = context.frameRight;
    frame->frameBottom = context.frameBottom;
    frame->rotation = context.rotation;
    frame->frameDX = context.frameDX;
    frame->frameDY = context.frameDY;
    frame->remaining = payload.symbol.memberCount;
    frame->parent = parent;
    context.symbolStack = frame;
    return 1;
}

void releaseSymbolFrames(LoadContext& context) {
    SymbolFrame* frame = context.symbolStack;
    while (frame != nullptr) {
        SymbolFrame* parent = frame->parent;
        DRW_FREE(frame);
        frame = parent;
    }
    context.symbolStack = nullptr;
}

int32_t popSymbol(LoadContext& context) {
    SymbolFrame* top = context.symbolStack;
    if (top == nullptr) {
        context.inSymbol = 0;
        return 1;
    }
    SymbolFrame* parent = top->parent;
    DRW_FREE(top);
    context.symbolStack = parent;
    if (parent == nullptr) {
        context.inSymbol = 0;
        return 1;
    }
    if (parent->remaining != 0) {
        // The record that closed the symbol is charged to its parent.
        parent->remaining = static_cast<uint16_t>(parent->remaining - 1u);
        return 1;
    }
    // The parent has no slot left for the record either: every open symbol ends here.
    context.inSymbol = 0;
    releaseSymbolFrames(context);
    return 1;
}

int32_t applySymbolOffset(LoadContext& context, uint32_t vectorKind, VecObjectHeader& description) {
    const SymbolFrame* top = context.symbolStack;
    if (top != nullptr) applyOffset(context, vectorKind, description, top->offsetX, top->offsetY);
    return 1;
}

int32_t applyInstanceOffset(LoadContext& context, uint32_t vectorKind,
                            VecObjectHeader& description) {
    applyOffset(context, vectorKind, description, context.instX, context.instY);
    return 1;
}

void applyGroupOffsets(LoadContext& context, VecObjectHeader& description) {
    const uint32_t kind = description.objectKind;
    if (context.inSymbol != 0) applySymbolOffset(context, kind, description);
    if (context.instActive != 0) {
        if (context.instRemaining != 0) {
            applyInstanceOffset(context, kind, description);
        } else {
            // The instance has run out: this object is not one of its members.
            context.instActive = 0;
        }
        // Every member but the last gives its slot back: the instance header and all its
        // members use one slot of the symbol.
        if (context.inSymbol != 0 && context.instRemaining > 1 && context.symbolStack != nullptr)
            context.symbolStack->remaining =
                static_cast<uint16_t>(context.symbolStack->remaining + 1u);
    }
}

int32_t addPlacedObject(LoadContext& context, VecObjectHeader& description) {
    applyGroupOffsets(context, description);
    ObjectHandle object{};
    const int32_t status = vecAddObject(context.vector, &context.currentLayer,
                                        description.objectKind, &description, &object);
    if (status != 1) return status;
    return placeObject(context, object);
}

int32_t placeObject(LoadContext& context, ObjectHandle& object) {
    const VecTriple own = frameScale(context.frameLeft, context.frameTop, context.frameRight,
                                     context.frameBottom, context.frameDX, context.frameDY);
    const bool instance = context.instActive != 0;
    VecTriple inst{1.0, 1.0, 0.0};
    if (instance) {
        context.instRemaining = static_cast<uint16_t>(context.instRemaining - 1u);
        inst = frameScale(context.instLeft, context.instTop, context.instRight, context.instBottom,
                          context.instDX, context.instDY);
    }
    const SymbolFrame* top = context.inSymbol != 0 ? context.symbolStack : nullptr;
    VecTriple sym{1.0, 1.0, 0.0};
    if (top != nullptr)
        sym = frameScale(top->frameLeft, top->frameTop, top->frameRight, top->frameBottom,
                         top->frameDX, top->frameDY);

    VecPoint corner{};
    VecPoint before{};
    int32_t status = vecGetObjectBounds(context.vector, &object, &corner, &before, 1);
    if (status != 1) return status;
    status = vecScaleObject(context.vector, &own, &object, nullptr, 1);
    if (status != 1) return status;
    if (instance) {
        status = vecScaleObject(context.vector, &inst, &object, nullptr, 1);
        if (status != 1) return status;
    }
    if (top != nullptr) {
        status = vecScaleObject(context.vector, &sym, &object, nullptr, 1);
        if (status != 1) return status;
    }
    VecPoint after{};
    status = vecGetObjectBounds(context.vector, &object, &corner, &after, 1);
    if (status != 1) return status;
    const VecTriple delta{after.x - before.x, before.y - after.y, 0.0};
    status = vecMoveObject(context.vector, &delta, &object, 1);
    if (status != 1) return status;

    if (context.rotation != 0) {
        // Whole degrees, truncated toward zero: 9 tenths still rotate, by 0 degrees.
        const VecTriple angles{0.0, 0.0, static_cast<double>(context.rotation / 10)};
        VecPoint centre{};
        centre.x = context.pivotX;
        centre.y = -static_cast<int32_t>(context.pivotY);
        centre.z = 0.0;
        centre.flags = 0;
        // A rotation the kernel cannot apply leaves the object as placed so far.
        (void)vecRotateObject(context.vector, &angles, &object, &centre, 1);
    }
    return 1;
}

VecTriple frameScale(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t dx,
                     int16_t dy) {
    VecTriple factors;
    factors.x = axisFactor(frameExtent(left, right), dx);
    factors.y = axisFactor(frameExtent(top, bottom), dy);
    factors.z = 0.0;
    return factors;
}

} // namespace drw
