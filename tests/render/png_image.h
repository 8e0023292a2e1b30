// 8-bit RGB images read from and written to PNG files, for the tests that look at pictures.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace drwtest {

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // rows top to bottom, red, green, blue

    const uint8_t* at(int32_t x, int32_t y) const {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3];
    }
};

// False, with libpng's reason in `error`, when the file is not a readable PNG.
inline bool readPng(const std::string& path, RgbImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

inline bool writePng(const std::string& path, const RgbImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

// The image the filter delivers as rows of 24-bit pixels (blue, green, red, rows padded to
// four bytes), the first delivered row at the top.
template <typename Rows> RgbImage imageFromRows(int32_t width, const Rows& rows) {
    RgbImage image;
    image.width = width;
    image.height = static_cast<int32_t>(rows.size());
    image.pixels.reserve(static_cast<size_t>(width) * rows.size() * 3);
    for (const auto& row : rows) {
        for (int32_t x = 0; x < width; ++x) {
            image.pixels.push_back(row.bytes[3 * x + 2]);
            image.pixels.push_back(row.bytes[3 * x + 1]);
            image.pixels.push_back(row.bytes[3 * x]);
        }
    }
    return image;
}

} // namespace drwtest
