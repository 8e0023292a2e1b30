// vecPaint: paints every layer and object of a drawing, in order, into a drawing context.
//
// Objects are copied out through the public operations (vecEnumLayers, vecEnumObjects,
// vecGetObject, vecFreeObject), one at a time, and painted through cairo, clipped to the
// viewport: shapes are built as device paths (paint_shape.cpp) with their pens and brushes
// resolved (paint_style.cpp) and filled and stroked (paint_draw.cpp, through paint_path.cpp's
// culling and clipping); text and raster objects have painters of their own (paint_text.cpp,
// paint_raster.cpp). Kinds the kernel does not define are skipped. This file holds the
// enumeration, the view (fit mode or one unit per pixel, with the pan) and the entry point.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "geometry_fonts.h"
#include "paint_internal.h"
#include "raster_cairo.h"
#include "vector_fit.h"
#include "vector_internal.h"
#include "vector_progress.h"

namespace vec::paint {

namespace {

constexpr int32_t kMaxSurfaceSide = 1 << 21; // keeps the clipping guard within cairo's range

// The calling thread's progress hook (vector_progress.h).
struct ProgressHook {
    VecPaintProgress call = nullptr;
    void* userData = nullptr;
};
thread_local ProgressHook progressHook;

// The calling thread's view for fit mode (vector_fit.h), when the host found it.
struct FitHook {
    bool set = false;
    VecFit fit{};
};
thread_local FitHook fitHook;

// The measure of each thread of the fit's walk: its own faces, cairo's font map shared.
std::unique_ptr<geo::TextMeasure> cairoMeasure() {
    return std::make_unique<geo::CairoTextMeasure>();
}

// Room for the description of any kind the painter copies out.
using ObjectBuffer = VecAnyObject;

void paintObject(Painter& painter, uint32_t kind, const ObjectBuffer& d) {
    switch (kind) {
    case VEC_TEXT:
        paintText(painter, d.text);
        return;
    case VEC_RASTER:
        paintRaster(painter, d.raster);
        return;
    default: {
        Shape shape;
        if (buildShape(painter.view, kind, d, painter.shapes, shape)) drawShape(painter, shape);
        return;
    }
    }
}

// ---- enumeration ----

struct ObjectCopy {
    uint32_t kind;
    ObjectBuffer buffer;
    bool held = false;
    ~ObjectCopy() {
        if (held) vecFreeObject(kind, &buffer.header);
    }
};

// Paints one object: the painter's status, or 1 for an object that is skipped.
int32_t paintOne(VectorHandle* vector, ObjectHandle* object, Painter& painter) {
    try {
        const uint32_t size = vecDescriptionSize(object->kind);
        if (size == 0) return 1;
        ObjectCopy copy;
        copy.kind = object->kind;
        std::memset(&copy.buffer, 0, sizeof copy.buffer);
        copy.buffer.header.size = size;
        copy.buffer.header.objectKind = copy.kind;
        const int32_t status = vecGetObject(vector, object, copy.kind, &copy.buffer.header);
        if (status == -1) {
            painter.status = -1;
            return -1;
        }
        if (status != 1) return 1; // not paintable: skipped
        copy.held = true;
        paintObject(painter, copy.kind, copy.buffer);
    } catch (...) {
        painter.status = -1; // out of memory in the painter's buffers
    }
    if (painter.status == 1 && cairo_status(painter.cairo) == CAIRO_STATUS_NO_MEMORY) {
        painter.status = -1;
    }
    return painter.status;
}

// Every object, painted or skipped, counts as done for the progress hook.
int32_t onObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    Painter& painter = *static_cast<Painter*>(userData);
    const int32_t status = paintOne(vector, object, painter);
    if (status == 1 && painter.progress.call != nullptr) {
        painter.done += 1;
        if (painter.progress.call(painter.progress.userData, painter.done, painter.total) != 0) {
            painter.status = VEC_ERR_CANCELLED;
            return painter.status;
        }
    }
    return status;
}

int32_t countObject(VectorHandle*, ObjectHandle*, void* userData) {
    *static_cast<uint64_t*>(userData) += 1;
    return 1;
}

int32_t countLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    return vecEnumObjects(vector, layer, countObject, userData, 0);
}

int32_t onLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    const int32_t status = vecEnumObjects(vector, layer, onObject, userData, 0);
    Painter& painter = *static_cast<Painter*>(userData);
    return painter.status != 1 ? painter.status : status;
}

// Fit mode: the drawing's ink centred in the viewport, keeping the aspect ratio, with a margin
// on each side (fitDrawing), so that no stroke, text or picture is cut off at the edge.
View fitView(VectorHandle* vector, const RECT& viewport, const ViewState& state) {
    View view;
    const double width = static_cast<double>(viewport.right) - viewport.left;
    const double height = static_cast<double>(viewport.bottom) - viewport.top;
    view.originX = viewport.left + width / 2 + state.panX;
    view.originY = viewport.top + height / 2 + state.panY;
    geo::Fit fit;
    if (fitHook.set) {
        fit = {fitHook.fit.centreX, fitHook.fit.centreY, fitHook.fit.scale};
    } else {
        if (!fitDrawing(vector, width, height, cairoMeasure, fit)) return view;
    }
    view.scale = fit.scale;
    view.centreX = fit.centreX;
    view.centreY = fit.centreY;
    return view;
}

// Whether the painting goes into an image (a bitmap), where text sizes may be rounded so
// that glyphs are rendered once per size.
bool paintsIntoImage(cairo_t* cairo) {
    return cairo_surface_get_type(cairo_get_target(cairo)) == CAIRO_SURFACE_TYPE_IMAGE;
}

// On an image whose context is clipped to part of the view (a band of a larger image, painted
// apart), the shapes wholly outside that part are left out: they change none of its pixels.
void cullToClip(Painter& painter) {
    cairo_matrix_t matrix;
    cairo_get_matrix(painter.cairo, &matrix);
    if (!painter.imageTarget || matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 ||
        matrix.yx != 0 || matrix.x0 != 0 || matrix.y0 != 0)
        return;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(painter.cairo, &x0, &y0, &x1, &y1);
    const DevRect clip{std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1)};
    if (painter.visible.contains(clip) && !clip.contains(painter.visible)) {
        painter.cull = clip;
        painter.culled = true;
    }
}

int32_t paintDrawing(KrnDC context, VectorHandle* vector) {
    vec::ViewState state{};
    if (!viewState(vector, state)) return -9;
    cairo_t* cairo = krnDCCairo(context);
    if (cairo == nullptr) return -9;
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) return -1;

    const int64_t surfaceWidth = std::min<int64_t>(krnDCWidth(context), kMaxSurfaceSide);
    const int64_t surfaceHeight = std::min<int64_t>(krnDCHeight(context), kMaxSurfaceSide);
    const RECT& viewport = vector->viewport;
    const int64_t left = std::max<int64_t>(viewport.left, 0);
    const int64_t top = std::max<int64_t>(viewport.top, 0);
    const int64_t right = std::min<int64_t>(viewport.right, surfaceWidth);
    const int64_t bottom = std::min<int64_t>(viewport.bottom, surfaceHeight);
    if (left >= right || top >= bottom) return 1; // nothing of the viewport is on the surface

    Painter painter;
    painter.cairo = cairo;
    painter.vector = vector;
    painter.visible = {static_cast<double>(left), static_cast<double>(top),
                       static_cast<double>(right), static_cast<double>(bottom)};
    if (state.fitMode != 0) {
        painter.view = fitView(vector, viewport, state);
    } else {
        // Without fit mode one drawing unit is one pixel, from the viewport's top-left corner.
        painter.view.originX = static_cast<double>(viewport.left) + state.panX;
        painter.view.originY = static_cast<double>(viewport.top) + state.panY;
    }

    cairo_save(cairo);
    cairo_new_path(cairo);
    cairo_rectangle(cairo, painter.visible.left, painter.visible.top,
                    painter.visible.right - painter.visible.left,
                    painter.visible.bottom - painter.visible.top);
    if (vector->paintOver != 1) {
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_fill_preserve(cairo);
    }
    cairo_clip(cairo);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
    painter.imageTarget = paintsIntoImage(cairo);
    cullToClip(painter);

    int32_t status = 1;
    painter.progress = {progressHook.call, progressHook.userData};
    if (painter.progress.call != nullptr) {
        (void)vecEnumLayers(vector, countLayer, &painter.total);
        if (painter.progress.call(painter.progress.userData, 0, painter.total) != 0)
            painter.status = VEC_ERR_CANCELLED;
    }
    if (painter.status == 1) status = vecEnumLayers(vector, onLayer, &painter);

    cairo_restore(cairo);
    if (painter.hatchPattern != nullptr) cairo_pattern_destroy(painter.hatchPattern);
    releaseTextCache(painter.textCache);
    if (painter.status != 1) return painter.status;
    const cairo_status_t cairoStatus = cairo_status(cairo);
    if (cairoStatus == CAIRO_STATUS_NO_MEMORY) return -1;
    if (cairoStatus != CAIRO_STATUS_SUCCESS) return -9;
    return status < 0 ? status : 1;
}

} // namespace

} // namespace vec::paint

extern "C" DRW_VECTOR_API void vecSetPaintProgress(VecPaintProgress progress, void* userData) {
    vec::paint::progressHook = {progress, userData};
}

extern "C" DRW_VECTOR_API void vecSetPaintFit(const VecFit* fit) {
    vec::paint::fitHook.set = fit != nullptr;
    if (fit != nullptr) vec::paint::fitHook.fit = *fit;
}

extern "C" DRW_VECTOR_API int32_t vecFitView(VectorHandle* vector, double width, double height,
                                             VecFit* fit) {
    if (vector == nullptr || fit == nullptr) return -9;
    vec::ViewState state{};
    if (!vec::viewState(vector, state)) return -9;
    *fit = VecFit{0, 0, 1};
    try {
        geo::Fit found;
        if (vec::fitDrawing(vector, width, height, vec::paint::cairoMeasure, found))
            *fit = VecFit{found.centreX, found.centreY, found.scale};
    } catch (...) {
        return -1;
    }
    return 1;
}

extern "C" DRW_VECTOR_API int32_t vecPaint(KrnDC context, VectorHandle* vector, int32_t flags) {
    (void)flags; // the one mode there is: paint everything
    if (context == nullptr || vector == nullptr) return -9;
    try {
        return vec::paint::paintDrawing(context, vector);
    } catch (...) {
        return -1;
    }
}
