// Pictures of raster objects as PNG data URIs: the bitmap encoded by libpng row by row, top row
// first, straight into the base64 of the document stream.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "svg_parts.h"

namespace drw::svg {

namespace {

struct PngSink {
    SvgStream* out;
    char message[200];
};

void onPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngWrite(png_structp png, png_bytep data, size_t size) {
    static_cast<PngSink*>(png_get_io_ptr(png))->out->base64(data, size);
}

void onPngFlush(png_structp) {}

// The libpng calls, behind the jump point: nothing here needs destroying when libpng jumps
// out. `rgb` has room for one row.
bool encodeRows(png_structp png, png_infop info, PngSink& sink, const BitmapHandle& bitmap,
                uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, &sink, onPngWrite, onPngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width),
                 static_cast<png_uint_32>(bitmap.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = 0; row < bitmap.height; ++row) {
        const int32_t storageRow =
            bitmap.rowOrder == KRN_ROWS_TOP_DOWN ? row : bitmap.height - 1 - row;
        const uint8_t* source = bitmap.pixels + static_cast<size_t>(storageRow) *
                                                    static_cast<size_t>(bitmap.bytesPerRow);
        for (int32_t x = 0; x < bitmap.width; ++x) {
            rgb[3 * x] = source[3 * x + 2];
            rgb[3 * x + 1] = source[3 * x + 1];
            rgb[3 * x + 2] = source[3 * x];
        }
        png_write_row(png, rgb);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool drawableBitmap(const BitmapHandle& bitmap) {
    if (bitmap.bitsPerPixel != 24 || bitmap.width <= 0 || bitmap.height <= 0) return false;
    if (bitmap.pixels == nullptr || bitmap.bytesPerRow <= 0) return false;
    if (static_cast<uint64_t>(bitmap.bytesPerRow) < static_cast<uint64_t>(bitmap.width) * 3u) {
        return false;
    }
    return static_cast<uint64_t>(bitmap.bytesPerRow) * static_cast<uint64_t>(bitmap.height) <=
           bitmap.sizeInBytes;
}

bool writePngDataUri(SvgStream& out, const BitmapHandle& bitmap, std::string& error) {
    std::vector<uint8_t> rgb(static_cast<size_t>(bitmap.width) * 3u);
    PngSink sink{&out, {}};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        error = "out of memory for the PNG encoder";
        return false;
    }
    out.raw("data:image/png;base64,");
    const bool encoded = encodeRows(png, info, sink, bitmap, rgb.data());
    png_destroy_write_struct(&png, &info);
    out.finishBase64();
    if (!encoded) error = std::string("cannot encode a picture: ") + sink.message;
    return encoded;
}

} // namespace drw::svg
