// The object walk: each object copied out of the vector kernel once, turned into the public
// drw_object (points, pen, brush, text in UTF-8, picture as RGB rows), and handed on. The
// arrays and strings live in the walk's buffers, reused from one object to the next.
#include "walk.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry.h"
#include "raster_kernel.h"

namespace drwlib {
namespace {

// The width is widened to double and the colour rearranged by rgbOf; the style value passes
// through unchanged.
drw_pen penOf(const VecPen& pen) {
    return drw_pen{pen.style, static_cast<double>(pen.width), geo::rgbOf(pen.color)};
}

drw_brush brushOf(const VecBrush& brush) {
    return drw_brush{brush.style, geo::rgbOf(brush.color), brush.hatch};
}

// One pass over a drawing for one visitor. The pointers in the drw_object it hands out lead into
// the buffers below, so they hold only until the next object is described; a visitor that needs
// the data longer has to copy it.
class Walk {
  public:
    Walk(drw_document* document, bool pictures, WalkVisitor& visitor)
        : document_(document), pictures_(pictures), visitor_(visitor) {}

    WalkResult run(size_t only) {
        VectorHandle* vector = &document_->vector;
        const int32_t count = vecGetLayerCount(vector);
        // The loop ends at the first failure or stop. An index that matches no layer visits
        // nothing and reports no error, so drw_walk_objects checks the index beforehand.
        for (int32_t i = 0; i < count && result_.status == 1 && !result_.stopped; ++i)
            if (only == DRW_ALL_LAYERS || only == static_cast<size_t>(i)) walkLayer(i);
        return result_;
    }

  private:
    void walkLayer(int32_t index) {
        VectorHandle* vector = &document_->vector;
        LayerHandle layer{};
        int32_t status = vecGetLayerByIndex(vector, index, &layer);
        LayerDescription description;
        std::memset(&description, 0, sizeof description);
        description.size = sizeof description;
        if (status == 1) status = vecGetLayer(vector, &layer, &description);
        if (status != 1) {
            result_.status = status;
            return;
        }
        // The name field holds 64 units, and the bound is passed along with it.
        const std::string name = utf8(description.name, 64);
        const WalkedLayer walked{static_cast<size_t>(index), layer, description, name};
        layer_ = static_cast<size_t>(index);
        // Object indices start again in each layer.
        objectIndex_ = 0;
        if (!visitor_.layer(walked)) {
            result_.stopped = true;
        } else {
            status = vecEnumObjects(vector, &layer, visit, this, 0);
            // The enumeration's status is kept only when the callback has recorded nothing itself.
            // A callback that returns 0 may also change that status, and without these tests a
            // visitor's stop could pass for a kernel error, or the first error be overwritten.
            if (result_.status == 1 && !result_.stopped && status != 1) result_.status = status;
            // layerEnd is called only for a layer walked to its end; after a stop or a failure the
            // visitor must not expect it.
            if (result_.status == 1 && !result_.stopped && !visitor_.layerEnd(walked))
                result_.stopped = true;
        }
        // Freed last, because the visitor receives the description both at the start and at the
        // end of the layer.
        vecFreeLayer(&description);
    }

    // The kernel takes a plain function, so the walk travels through userData and the answer
    // becomes its 1 for go on and 0 for end.
    static int32_t visit(VectorHandle* vector, ObjectHandle* handle, void* userData) {
        auto* walk = static_cast<Walk*>(userData);
        return walk->visitObject(vector, handle) ? 1 : 0;
    }

    bool visitObject(VectorHandle* vector, ObjectHandle* handle) {
        VecAnyObject d;
        std::memset(&d, 0, sizeof d);
        const uint32_t size = vecDescriptionSize(handle->kind);
        // A kind without a description is not dropped: it still reaches the visitor with its kind,
        // index and bounds, and with a zeroed description.
        if (size != 0) {
            d.header.size = size;
            d.header.objectKind = handle->kind;
            const int32_t status = vecGetObject(vector, handle, handle->kind, &d.header);
            // Unlike the walk in save_losses.cpp, an object that cannot be read ends this walk,
            // with its status as the result.
            if (status != 1) {
                result_.status = status;
                return false;
            }
        }
        drw_object object;
        describe(vector, handle, size != 0 ? &d : nullptr, object);
        // The visitor gets the kernel's description as well as the public object, so it is freed
        // only once the call has returned.
        const bool go = visitor_.object(WalkedObject{object, d});
        if (size != 0) vecFreeObject(handle->kind, &d.header);
        if (!go) result_.stopped = true;
        return go;
    }

    // Replaces the previous object's points; a null list gives none, whatever the count says.
    void setPoints(const VecPoint* list, int32_t count) {
        points_.clear();
        for (int32_t i = 0; list != nullptr && i < count; ++i)
            points_.push_back(drw_point{list[i].x, list[i].y});
    }
    void setPoints(std::initializer_list<VecPoint> list) {
        points_.clear();
        for (const VecPoint& p : list)
            points_.push_back(drw_point{p.x, p.y});
    }

    // The flag tells a caller whether the pen means anything; kinds that never come here keep the
    // 0 set by describe.
    void pen(drw_object& o, const VecPen& pen) {
        o.has_pen = 1;
        o.pen = penOf(pen);
    }
    void brush(drw_object& o, const VecBrush& brush) {
        o.has_brush = 1;
        o.brush = brushOf(brush);
    }
    void arc(drw_object& o, const VecPoint& center, double rx, double ry, double start,
             double sweep) {
        setPoints({center});
        o.radius_x = rx;
        o.radius_y = ry;
        o.start_angle = start;
        o.sweep_angle = sweep;
    }

    // The picture's rows as RGB, top row first; nothing when its pixels cannot be read.
    void picture(drw_object& o, const VecRaster& raster) {
        BitmapHandle b;
        // The bitmap record may lie unaligned inside the raster, so it is copied out before its
        // fields are read.
        std::memcpy(&b, reinterpret_cast<const uint8_t*>(&raster) + offsetof(VecRaster, bitmap),
                    sizeof b);
        // Set before the checks, so a caller learns the picture's size even when no pixels are
        // given.
        o.picture_width = b.width;
        o.picture_height = b.height;
        // The row length is compared in 64 bits, as three times a large width would overflow 32.
        // It may exceed the pixels' bytes: a width of 5 needs 15, and a padded row of 16 passes.
        if (!pictures_ || b.storage != 1 || b.width <= 0 || b.height <= 0 || b.bitsPerPixel != 24 ||
            b.bytesPerRow < int64_t{b.width} * 3)
            return;
        if (krnAccessBitmap(&b) != 1) return;
        const size_t stride = static_cast<size_t>(b.width) * 3;
        // The output rows are packed without padding, so the stride is exactly three bytes a
        // pixel.
        pixels_.resize(stride * static_cast<size_t>(b.height));
        row_.resize(static_cast<size_t>(b.bytesPerRow));
        bool complete = true;
        for (int32_t r = 0; r < b.height && complete; ++r) {
            // A row that comes back short ends the loop and leaves the pixel pointer null, so a
            // half-read picture is never handed out.
            complete = krnGetRow(&b, row_.data(), r, static_cast<uint32_t>(b.bytesPerRow)) ==
                       b.bytesPerRow;
            // Rows stored from the bottom are turned over: with a height of 4, row 0 goes to
            // output row 3 and row 3 to output row 0.
            const int32_t top = b.rowOrder == KRN_ROWS_TOP_DOWN ? r : b.height - 1 - r;
            uint8_t* out = pixels_.data() + static_cast<size_t>(top) * stride;
            for (int32_t x = 0; complete && x < b.width; ++x) { // stored B, G, R
                out[3 * x] = row_[3 * static_cast<size_t>(x) + 2];
                out[3 * x + 1] = row_[3 * static_cast<size_t>(x) + 1];
                out[3 * x + 2] = row_[3 * static_cast<size_t>(x)];
            }
        }
        // Released before the completeness check, so a failed read gives the bitmap back as well.
        krnReleaseBitmap(&b);
        if (!complete) return;
        o.picture_pixels = pixels_.data();
        o.picture_stride = stride;
    }

    // Fills the public object from zero, so whatever a kind does not set reads as 0 or null.
    void describe(VectorHandle* vector, ObjectHandle* handle, VecAnyObject* any, drw_object& o) {
        std::memset(&o, 0, sizeof o);
        o.size = sizeof o;
        o.layer = layer_;
        o.index = objectIndex_++;
        o.kind = handle->kind;
        VecPoint a{};
        VecPoint b{};
        // The two corners may come in either order, so they are sorted into minimum and maximum.
        // When the kernel gives no bounds, the rectangle stays all zero.
        if (vecGetObjectBounds(vector, handle, &a, &b, 1) == 1)
            o.bounds = drw_rect{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                                std::fmax(a.y, b.y)};
        // Emptied for each object so that nothing is left from the last one. The pixel buffer
        // needs no clearing, as only picture() sets a pointer to it.
        points_.clear();
        types_.clear();
        text_.clear();
        face_.clear();
        if (any != nullptr) parts(handle->kind, *any, o);
        // The pointers are taken only after parts() has finished, because a growing vector moves
        // its storage.
        o.points = points_.empty() ? nullptr : points_.data();
        o.point_count = points_.size();
        o.point_types = handle->kind == VEC_POLYDRAW && !types_.empty() ? types_.data() : nullptr;
        // A text object has non-null strings even when they are empty; other kinds keep null.
        if (handle->kind == VEC_TEXT) {
            o.text = text_.c_str();
            o.text_face = face_.c_str();
        }
    }

    // The points, pen, brush and the fields of its own of an object of each kind.
    void parts(uint32_t kind, const VecAnyObject& d, drw_object& o) {
        switch (kind) {
        case VEC_POINT:
            setPoints({d.point.position});
            pen(o, d.point.pen);
            break;
        case VEC_LINE:
            setPoints({d.line.pointA, d.line.pointB});
            pen(o, d.line.pen);
            break;
        case VEC_RECTANGLE:
            setPoints({d.rectangle.pointA, d.rectangle.pointB});
            pen(o, d.rectangle.pen);
            brush(o, d.rectangle.brush);
            break;
        case VEC_POLYLINE:
            setPoints(d.polyline.points, d.polyline.pointCount);
            pen(o, d.polyline.pen);
            break;
        case VEC_CURVE:
            setPoints(d.curve.points, d.curve.pointCount);
            pen(o, d.curve.pen);
            break;
        case VEC_QUADCURVE:
        case VEC_SPLINE:
            // Quadratic curves and splines share one description, which also tells whether the
            // curve is closed.
            setPoints(d.curveEx.points, d.curveEx.pointCount);
            pen(o, d.curveEx.pen);
            o.closed = d.curveEx.closed != 0;
            break;
        case VEC_POLYGON:
            setPoints(d.polygon.points, d.polygon.pointCount);
            pen(o, d.polygon.pen);
            brush(o, d.polygon.brush);
            break;
        case VEC_POLYDRAW:
            polyDraw(o, d.polyDraw);
            break;
        case VEC_ELLIPSE:
        case VEC_CIRCLE:
        case VEC_ARC:
        case VEC_PIE:
        case VEC_CHORD:
            roundParts(kind, d, o);
            break;
        case VEC_TEXT:
            text(o, d.text);
            break;
        case VEC_RASTER:
            // The two corners are the only points; a picture has neither pen nor brush, so both
            // flags stay 0.
            setPoints({d.raster.pointA, d.raster.pointB});
            picture(o, d.raster);
            break;
        default:
            break;
        }
    }

    // The ellipse family: a centre, two radii and the angles of the arc.
    void roundParts(uint32_t kind, const VecAnyObject& d, drw_object& o) {
        switch (kind) {
        case VEC_ELLIPSE:
            // A whole ellipse or circle is given as an arc from 0 through 360 degrees, so a caller
            // can treat the round kinds alike.
            arc(o, d.ellipse.center, d.ellipse.radiusX, d.ellipse.radiusY, 0, 360);
            pen(o, d.ellipse.pen);
            brush(o, d.ellipse.brush);
            break;
        case VEC_CIRCLE:
            arc(o, d.circle.center, d.circle.radius, d.circle.radius, 0, 360);
            pen(o, d.circle.pen);
            brush(o, d.circle.brush);
            break;
        case VEC_ARC:
            arc(o, d.arc.center, d.arc.radius, d.arc.radius, d.arc.startAngle, d.arc.sweepAngle);
            pen(o, d.arc.pen);
            break;
        default: // VEC_PIE, VEC_CHORD
            arc(o, d.filledArc.center, d.filledArc.radius, d.filledArc.radius,
                d.filledArc.startAngle, d.filledArc.sweepAngle);
            pen(o, d.filledArc.pen);
            brush(o, d.filledArc.brush);
            break;
        }
    }

    // A path's points with a type for each; all lines when the types do not match the points.
    void polyDraw(drw_object& o, const VecPolyDraw& p) {
        setPoints(p.points, p.pointCount);
        for (int32_t i = 0; p.pointTypes != nullptr && i < p.pointCount; ++i)
            types_.push_back(p.pointTypes[i]);
        // Also covers a missing type array: the types are then empty, the sizes differ, and each
        // point becomes a line point.
        if (types_.size() != points_.size()) types_.assign(points_.size(), DRW_POINT_LINE);
        pen(o, p.pen);
        brush(o, p.brush);
    }

    void text(drw_object& o, const VecText& t) {
        setPoints({t.anchor});
        pen(o, t.pen);
        text_ = utf8(t.text);
        // The face name sits in a fixed array, so its length in units is passed as the limit.
        face_ = utf8(t.font.lfFaceName, sizeof t.font.lfFaceName / sizeof t.font.lfFaceName[0]);
        o.text_height = t.height;
        // The escapement counts tenths of a degree: 450 becomes 45.0.
        o.text_rotation = t.font.lfEscapement / 10.0;
        o.text_alignment = t.alignment;
        o.text_weight = t.font.lfWeight;
        o.text_italic = t.font.lfItalic != 0;
    }

    drw_document* document_;
    bool pictures_;
    WalkVisitor& visitor_;
    // Written by both the layer loop and the object callback. A failure is held in the status and
    // a visitor's stop in the flag, so the two can be told apart afterwards.
    WalkResult result_;
    size_t layer_ = 0;
    size_t objectIndex_ = 0;
    // These buffers back the pointers in the drw_object. They keep their capacity between objects,
    // which saves an allocation for each one.
    std::vector<drw_point> points_;
    std::vector<uint8_t> types_;
    std::string text_;
    std::string face_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> row_;
};

// drw_walk_objects' visitor: the caller's callback.
class CallbackVisitor : public WalkVisitor {
  public:
    CallbackVisitor(drw_object_fn callback, void* userData)
        : callback_(callback), userData_(userData) {}
    bool object(const WalkedObject& walked) override {
        // The callback's 0 means go on; any other value stops the walk.
        return callback_(userData_, &walked.object) == 0;
    }

  private:
    drw_object_fn callback_;
    void* userData_;
};

} // namespace

// Each call builds a fresh walk, so its buffers are gone on return and no pointer given to the
// visitor may be kept.
WalkResult walkDrawing(drw_document* document, size_t layer, bool pictures, WalkVisitor& visitor) {
    Walk walk(document, pictures, visitor);
    return walk.run(layer);
}

} // namespace drwlib

using namespace drwlib;

extern "C" {

// The arguments are checked before the first callback, so a refused call has visited nothing.
// Pictures are requested here, so pixels are decoded for each picture that can be read.
DRW_API drw_status drw_walk_objects(drw_document* document, size_t layer, drw_object_fn callback,
                                    void* userData) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (callback == nullptr) return fail(document, DRW_ERR_ARGUMENT, "no object callback");
        const size_t count = drw_layer_count(document);
        // Checked here because the walk itself would take an index past the end as an empty result
        // and report success.
        if (layer != DRW_ALL_LAYERS && layer >= count)
            return fail(document, DRW_ERR_ARGUMENT,
                        "no layer " + std::to_string(layer) + " (the drawing has " +
                            std::to_string(count) + ")");
        CallbackVisitor visitor(callback, userData);
        const WalkResult result = walkDrawing(document, layer, true, visitor);
        // A stop asked for by the callback is reported as cancelled, not as success; objects
        // already handed over are not taken back.
        if (result.stopped)
            return fail(document, DRW_ERR_CANCELLED, document->name + ": the walk was stopped");
        if (result.status != 1)
            return failKernel(document, result.status, document->name + ": reading the objects");
        return succeed(document);
    });
}

} // extern "C"
