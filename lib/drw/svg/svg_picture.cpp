// Pictures of raster objects as PNG data URIs, written straight into the base64 of the document
// stream one row at a time, top row first.
//
// The PNG's image data is a zlib stream of stored (uncompressed) deflate blocks: every build
// writes it, the browser's included, which has no zlib, and every build writes the same bytes for
// the same picture, with memory for one row whatever the picture's size. The cost is size: a
// picture takes its pixels' bytes plus one per row and a few per 64 KiB, before base64.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "byte_runs.h"
#include "svg_parts.h"

namespace drw::svg {

namespace {

constexpr size_t kChunkBytes = 1u << 16;    // image data a PNG chunk carries at most
constexpr size_t kStoredBlockBytes = 65535; // a stored deflate block's largest payload

void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// PNG chunks into the stream's base64. The image data's length is known before its first byte
// (see StoredZlib), so its IDAT chunks of kChunkBytes are laid out at the start and their bytes
// go out as they come, their CRC taken on the way, with no copy gathered.
class PngWriter {
  public:
    PngWriter(SvgStream& out, uint64_t imageBytes) : out_(out), imageLeft_(imageBytes) {}

    void signature() {
        static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out_.base64(kSignature, sizeof kSignature);
    }

    // A chunk whose data is at hand whole.
    void chunk(const char* type, const uint8_t* data, size_t size) {
        open(type, size);
        if (size > 0) payload(data, size);
        close();
    }

    // Bytes of the zlib stream, of the length given at the start in all.
    void imageData(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (chunkLeft_ == 0) {
                chunkLeft_ = static_cast<size_t>(std::min<uint64_t>(imageLeft_, kChunkBytes));
                imageLeft_ -= chunkLeft_;
                open("IDAT", chunkLeft_);
            }
            const size_t n = std::min(size, chunkLeft_);
            payload(data, n);
            chunkLeft_ -= n;
            if (chunkLeft_ == 0) close();
            data += n;
            size -= n;
        }
    }

  private:
    void open(const char* type, size_t size) {
        uint8_t head[8];
        putBigEndian(head, static_cast<uint32_t>(size));
        std::copy(type, type + 4, head + 4);
        out_.base64(head, sizeof head);
        crc_ = updateCrc(0xFFFFFFFFu, head + 4, 4);
    }
    void payload(const uint8_t* data, size_t size) {
        crc_ = updateCrc(crc_, data, size);
        out_.base64(data, size);
    }
    void close() {
        uint8_t crc[4];
        putBigEndian(crc, ~crc_);
        out_.base64(crc, sizeof crc);
    }

    SvgStream& out_;
    uint64_t imageLeft_; // bytes of IDAT chunks not yet begun
    size_t chunkLeft_ = 0;
    uint32_t crc_ = 0;
};

// The zlib stream of the filtered rows: its header, the rows in stored blocks of
// kStoredBlockBytes (the last one shorter) whatever the rows' length, the Adler-32 of the rows.
class StoredZlib {
  public:
    // The stream's length for `rawBytes` bytes of rows (at least one).
    static uint64_t streamBytes(uint64_t rawBytes) {
        return 2 + rawBytes + 5 * ((rawBytes + kStoredBlockBytes - 1) / kStoredBlockBytes) + 4;
    }

    StoredZlib(PngWriter& png, uint64_t rawBytes) : png_(png), rawLeft_(rawBytes) {
        static const uint8_t kHeader[] = {0x78, 0x01}; // deflate, 32 KiB window, no dictionary
        png_.imageData(kHeader, sizeof kHeader);
    }

    // The next bytes of the rows; after the last, the checksum.
    void put(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (blockLeft_ == 0) {
                blockLeft_ = static_cast<size_t>(std::min<uint64_t>(rawLeft_, kStoredBlockBytes));
                rawLeft_ -= blockLeft_;
                const size_t n = blockLeft_;
                const uint8_t head[5] = {
                    static_cast<uint8_t>(rawLeft_ == 0 ? 1 : 0), static_cast<uint8_t>(n & 0xFF),
                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n & 0xFF),
                    static_cast<uint8_t>((~n >> 8) & 0xFF)};
                png_.imageData(head, sizeof head);
            }
            const size_t n = std::min(size, blockLeft_);
            updateAdler(a_, b_, data, n);
            png_.imageData(data, n);
            blockLeft_ -= n;
            data += n;
            size -= n;
        }
        if (rawLeft_ == 0 && blockLeft_ == 0) {
            uint8_t sum[4];
            putBigEndian(sum, (b_ << 16) | a_);
            png_.imageData(sum, sizeof sum);
        }
    }

  private:
    PngWriter& png_;
    uint64_t rawLeft_;     // bytes of rows whose block has not begun
    size_t blockLeft_ = 0; // bytes of the current block still to come
    uint32_t a_ = 1;
    uint32_t b_ = 0;
};

// A row of B G R pixels as R G B: four pixels at a time as three words.
void swapRow(uint8_t* __restrict rgb, const uint8_t* __restrict bgr, size_t width) {
    size_t x = 0;
    for (; x + 4 <= width; x += 4, bgr += 12, rgb += 12) {
        uint8_t p[12];
        std::memcpy(p, bgr, 12);
        const uint8_t q[12] = {p[2], p[1], p[0], p[5],  p[4],  p[3],
                               p[8], p[7], p[6], p[11], p[10], p[9]};
        std::memcpy(rgb, q, 12);
    }
    for (; x < width; ++x, bgr += 3, rgb += 3) {
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
    }
}

} // namespace

bool writePngDataUri(SvgStream& out, const BitmapHandle& bitmap, std::string& error) {
    // Rows as they go into the image data: the filter type (0, none) and the pixels as RGB. As
    // many as fill kBatchBytes (one at least) are converted together, so that the passes over
    // them (checksums, base64) take long runs.
    constexpr size_t kBatchBytes = 16384;
    const size_t rowBytes = 1 + static_cast<size_t>(bitmap.width) * 3u;
    const auto height = static_cast<size_t>(bitmap.height);
    const size_t batchRows = std::clamp<size_t>(kBatchBytes / rowBytes, 1, height);
    std::vector<uint8_t> rows;
    try {
        rows.resize(rowBytes * batchRows);
    } catch (const std::bad_alloc&) {
        error = "out of memory for a picture's row";
        return false;
    }
    const uint64_t rawBytes = uint64_t{rowBytes} * height;
    out.raw("data:image/png;base64,");
    PngWriter png(out, StoredZlib::streamBytes(rawBytes));
    png.signature();
    uint8_t header[13];
    putBigEndian(header, static_cast<uint32_t>(bitmap.width));
    putBigEndian(header + 4, static_cast<uint32_t>(bitmap.height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering (every row unfiltered)
    header[12] = 0; // not interlaced
    png.chunk("IHDR", header, sizeof header);
    StoredZlib zlib(png, rawBytes);
    const auto width = static_cast<size_t>(bitmap.width);
    const bool topDown = bitmap.rowOrder == KRN_ROWS_TOP_DOWN;
    auto rowAt = [&](size_t y) {
        const size_t storageRow = topDown ? y : height - 1 - y;
        return bitmap.pixels + storageRow * static_cast<size_t>(bitmap.bytesPerRow);
    };
    const size_t pixelBytes = 3 * width;
    for (size_t y = 0; y < height;) {
        const size_t batch = std::min(batchRows, height - y);
        for (size_t i = 0; i < batch; ++i, ++y) {
            // The pixels are read once, from memory, rows in either direction: the row after
            // the next is asked for while this one is converted.
            if (y + 2 < height) {
                const uint8_t* ahead = rowAt(y + 2);
                for (size_t at = 0; at < pixelBytes; at += 64)
                    __builtin_prefetch(ahead + at);
            }
            uint8_t* row = rows.data() + i * rowBytes;
            row[0] = 0;
            swapRow(row + 1, rowAt(y), width);
        }
        zlib.put(rows.data(), batch * rowBytes);
    }
    png.chunk("IEND", nullptr, 0);
    out.finishBase64();
    return true;
}

} // namespace drw::svg
