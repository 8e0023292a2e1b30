// Shapes on the page, as the painter draws them (platform/vector/paint_draw.cpp): the fill with
// its brush, even-odd, then the outline with its pen, a round join everywhere. An outline whose
// points all lie near the page goes out as it is; one reaching further is flattened and
// clipped to the page grown by the pen's reach, as the painter clips it, since readers keep
// device coordinates in fixed point and break far beyond the page.
#include <cmath>

#include "pdf_numbers.h"
#include "pdf_page.h"

namespace drw::pdf {

namespace {

constexpr double kFlatness = 0.1; // pixels

bool within(const geo::Box& inner, const geo::Box& outer) {
    return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY &&
           inner.maxY <= outer.maxY;
}

bool touches(const geo::Box& a, const geo::Box& b) {
    return a.any && b.any && a.maxX >= b.minX && a.minX <= b.maxX && a.maxY >= b.minY &&
           a.minY <= b.maxY;
}

double distance(geo::Point a, geo::Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// How far a stroke reaches beyond its outline, in pixels, with room for joins (the painter's).
double strokeMargin(const geo::Pen& pen) {
    return pen.width / 2 + 2;
}

} // namespace

void Page::path(const geo::Outline& outline) {
    const auto& points = outline.points();
    size_t k = 0;
    for (const geo::Outline::Op op : outline.ops()) {
        switch (op) {
        case geo::Outline::Move:
            point(points[k]);
            content_ += "m\n";
            break;
        case geo::Outline::Line:
            point(points[k]);
            content_ += "l\n";
            break;
        case geo::Outline::Cubic:
            point(points[k]);
            point(points[k + 1]);
            point(points[k + 2]);
            content_ += "c\n";
            break;
        case geo::Outline::Close:
            content_ += "h\n";
            break;
        }
        k += static_cast<size_t>(geo::opPoints(op));
    }
}

void Page::clippedFill(const geo::Outline& outline) {
    const geo::Box guard = around(1);
    flattenOutline(outline, guard, kFlatness / view_.scale, flat_);
    bool any = false;
    const size_t figures = flat_.starts.size();
    for (size_t f = 0; f < figures; ++f) {
        const size_t begin = flat_.starts[f];
        const size_t end = f + 1 < figures ? flat_.starts[f + 1] : flat_.points.size();
        if (end - begin < 3) continue; // encloses nothing
        flat_.polygon.assign(flat_.points.begin() + static_cast<ptrdiff_t>(begin),
                             flat_.points.begin() + static_cast<ptrdiff_t>(end));
        clipPolygon(flat_, guard);
        if (flat_.polygon.size() < 3) continue;
        point(flat_.polygon[0]);
        content_ += "m\n";
        for (size_t i = 1; i < flat_.polygon.size(); ++i) {
            point(flat_.polygon[i]);
            content_ += "l\n";
        }
        content_ += "h\n";
        any = true;
    }
    if (any) content_ += "f*\n";
}

// Each run of segments left inside the guard is stroked on its own, its dashes starting where
// the run lies along the whole figure, so that they fall where they would unclipped.
void Page::clippedStroke(const geo::Outline& outline, const geo::Pen& pen) {
    const geo::Box guard = around(strokeMargin(pen));
    flattenOutline(outline, guard, kFlatness / view_.scale, flat_);
    const size_t figures = flat_.starts.size();
    bool open = false;
    auto finishRun = [&] {
        if (open) content_ += "S\n";
        open = false;
    };
    for (size_t f = 0; f < figures; ++f) {
        const size_t begin = flat_.starts[f];
        const size_t end = f + 1 < figures ? flat_.starts[f + 1] : flat_.points.size();
        const size_t count = end - begin;
        if (count < 2) continue;
        const size_t segments = flat_.closed[f] != 0 ? count : count - 1;
        for (size_t s = 0; s < segments; ++s) {
            const geo::Point a = flat_.points[begin + s];
            const geo::Point b = flat_.points[begin + (s + 1) % count];
            geo::Point ca = a;
            geo::Point cb = b;
            bool startCut = false;
            bool endCut = false;
            if (!clipSegment(ca, cb, guard, startCut, endCut)) {
                finishRun();
                continue;
            }
            if (!open || startCut) {
                finishRun();
                // Pixels along the figure to the run's start.
                const double along = (flat_.along[begin + s] + distance(a, ca)) * view_.scale;
                dash(pen, along);
                point(ca);
                content_ += "m\n";
                open = true;
            }
            point(cb);
            content_ += "l\n";
            if (endCut) finishRun();
        }
        finishRun();
    }
}

// A hatched fill is drawn in the page's own space: the drawing's transformation closed (Q),
// the outline's points mapped onto the page, the transformation opened again. A reader lays
// the tiles out in the space the pattern is used in, and poppler sizes each tile's image from
// that space's scale: in drawing units, or through a transformation and its inverse, whose
// product is a hair off one, it resamples the tile and blurs its lines; in the page's space it
// draws the painter's pixels.
void Page::hatchedFill(const geo::Outline& outline, bool direct, const geo::Fill& fill) {
    close();
    fillHatch(hatchName(fill.hatch), fill.color);
    pageSpace_ = true;
    if (direct) {
        path(outline);
        content_ += "f*\n";
    } else {
        clippedFill(outline);
    }
    pageSpace_ = false;
    open();
}

void Page::shape(const geo::Shape& shape) {
    const double scale = view_.scale;
    const bool stroked = shape.pen.visible;
    const bool filled = shape.fill.kind != geo::Fill::None;
    // The painter's cull: the ink with room for antialiasing.
    if (!touches(geo::inkBounds(shape, scale).grown(2 / scale), visible_)) return;
    uint8_t rows[geo::kHatchSpacing];
    const bool hatched =
        filled && shape.fill.kind == geo::Fill::Hatch && geo::hatchRows(shape.fill.hatch, rows);
    const geo::Outline& fillOutline = shape.filled();
    const bool fillDirect = filled && within(fillOutline.bounds(), around(1));
    const bool strokeDirect =
        stroked && within(shape.outline.bounds(), around(strokeMargin(shape.pen)));
    auto pen = [&] { // set after the fill, whose own q ... Q a hatch needs
        strokeColor(shape.pen.color);
        lineWidth(shape.pen.width / scale);
        cap(shape.pen.cap);
    };
    if (filled && !hatched) fillColor(shape.fill.color);
    if (filled && stroked && fillDirect && strokeDirect && !shape.fillClosedOnly && !hatched) {
        pen();
        dash(shape.pen, 0);
        path(shape.outline);
        content_ += "B*\n";
        return;
    }
    if (hatched) {
        if (fillDirect || touches(fillOutline.bounds(), around(1)))
            hatchedFill(fillOutline, fillDirect, shape.fill);
    } else if (filled) {
        if (fillDirect) {
            path(fillOutline);
            content_ += "f*\n";
        } else if (touches(fillOutline.bounds(), around(1))) {
            clippedFill(fillOutline);
        }
    }
    if (!stroked) return;
    pen();
    if (strokeDirect) {
        dash(shape.pen, 0);
        path(shape.outline);
        content_ += "S\n";
    } else {
        clippedStroke(shape.outline, shape.pen);
    }
}

} // namespace drw::pdf
