#include "output.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "raster_cairo.h"

namespace drwtool {

// libpng reports errors by longjmp; every call into it below is made from a function that
// has set the jump point and holds nothing that needs destroying.
struct PngWriter::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowsWritten = 0;
    std::vector<uint8_t> rgb;
    char message[256] = {};
};

namespace {

void pngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 256, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

} // namespace

PngWriter::~PngWriter() {
    if (state_ != nullptr) {
        png_destroy_write_struct(&state_->png, &state_->info);
        delete state_;
    }
}

bool PngWriter::begin(FILE* stream, int32_t width, int32_t height) {
    if (stream == nullptr || width <= 0 || height <= 0) {
        error_ = "no image to write";
        return false;
    }
    state_ = new State;
    state_->width = width;
    state_->height = height;
    state_->rgb.resize(static_cast<size_t>(width) * 3);
    state_->png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, state_->message, pngError, pngWarning);
    if (state_->png != nullptr) state_->info = png_create_info_struct(state_->png);
    if (state_->png == nullptr || state_->info == nullptr) {
        error_ = "out of memory for the PNG writer";
        return false;
    }
    if (setjmp(png_jmpbuf(state_->png)) != 0) {
        error_ = state_->message;
        return false;
    }
    png_init_io(state_->png, stream);
    png_set_IHDR(state_->png, state_->info, static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state_->png, state_->info);
    return true;
}

bool PngWriter::writeRow(const uint8_t* bgr) {
    if (state_ == nullptr || state_->rowsWritten >= state_->height) {
        error_ = "more rows than the image holds";
        return false;
    }
    uint8_t* rgb = state_->rgb.data();
    for (int32_t x = 0; x < state_->width; ++x) {
        rgb[3 * x] = bgr[3 * x + 2];
        rgb[3 * x + 1] = bgr[3 * x + 1];
        rgb[3 * x + 2] = bgr[3 * x];
    }
    if (setjmp(png_jmpbuf(state_->png)) != 0) {
        error_ = state_->message;
        return false;
    }
    png_write_row(state_->png, rgb);
    ++state_->rowsWritten;
    return true;
}

bool PngWriter::finish() {
    if (state_ == nullptr || state_->rowsWritten != state_->height) {
        error_ =
            "image incomplete: " + std::to_string(state_ != nullptr ? state_->rowsWritten : 0) +
            " of " + std::to_string(state_ != nullptr ? state_->height : 0) + " rows delivered";
        return false;
    }
    if (setjmp(png_jmpbuf(state_->png)) != 0) {
        error_ = state_->message;
        return false;
    }
    png_write_end(state_->png, state_->info);
    return true;
}

int32_t paintVectorFile(VectorHandle* vector, SurfaceKind kind, const std::string& path,
                        int32_t width, int32_t height, std::string& error) {
    cairo_surface_t* surface = kind == SurfaceKind::Pdf
                                   ? cairo_pdf_surface_create(path.c_str(), width, height)
                                   : cairo_svg_surface_create(path.c_str(), width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return -1;
    }
    KrnDC context = krnCreateSurfaceDC(surface, width, height);
    if (context == nullptr) {
        error = "no drawing context on the page";
        cairo_surface_destroy(surface);
        return -1;
    }
    // As the raster output does: fit the view to the page, then paint every layer.
    int32_t status = vecResetViewC(vector, 0);
    SetRect(&vector->viewport, 0, 0, width, height);
    const VecPan pan{0, 0};
    if (status == 1) status = vecSetPan(vector, &pan);
    if (status == 1) status = vecPaint(context, vector, 1);
    krnDeleteBitmapDC(context);
    cairo_surface_finish(surface);
    if (status == 1 && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_surface_status(surface));
        status = -1;
    }
    cairo_surface_destroy(surface);
    return status;
}

} // namespace drwtool
