// The PDF page's size: points per pixel of the image the page shows.
#include <cmath>

#include "export.h"

namespace drwlib {

namespace {

constexpr double kPointsPerInch = 72;

} // namespace

// Points per pixel of a PDF page. With a scale (file units per inch on paper) a file unit is
// 72 / scale points, and a pixel of the fitted view 1 / (pixels per unit) file units; the view
// is fitted as the painter fits it (the extents with 2 % of the page free on each side). Else
// the options' density (DRW_DEFAULT_DPI unless they give one).
double pdfPointsPerPixel(drw_document* document, const Settings& options) {
    const drw_render_options& render = options.render;
    if (options.scale > 0 && std::isfinite(options.scale)) {
        drw_rect extents{};
        if (drw_get_extents(document, &extents) == DRW_OK) {
            const double spanX = extents.x1 - extents.x0;
            const double spanY = extents.y1 - extents.y0;
            const double fitX = spanX > 0 ? render.width * 0.96 / spanX : INFINITY;
            const double fitY = spanY > 0 ? render.height * 0.96 / spanY : INFINITY;
            const double pixelsPerUnit = std::fmin(fitX, fitY);
            const double points = kPointsPerInch / (options.scale * pixelsPerUnit);
            if (std::isfinite(points) && points > 0) return points;
        }
    }
    return kPointsPerInch / densityOf(options);
}

} // namespace drwlib
