// PNG of the fitted view: fast (filtered and deflated in bands on several threads) or smallest
// (encoded by libpng row by row).
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "export.h"
#include "image_memory.h"
#include "render.h"

namespace drwlib {

namespace {

// ---- PNG ----

// libpng reports errors by longjmp: every call into it is made from encodePng, which holds
// nothing that needs destroying while it runs.
struct PngJob {
    Sink* sink;
    cairo_surface_t* surface;
    int32_t width;
    int32_t height;
    bool alpha;
    double dpi;
    bool smallest; // the smallest file the encoder can make, not the fastest
    uint8_t* row;  // width * 4 bytes
    char message[256];
};

void pngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (!job->sink->put(data, size)) png_error(png, "the output refused the bytes");
}

void pngFlush(png_structp) {}

// One surface row as PNG bytes: RGB, or RGBA with straight alpha, into `out`.
void pngRow(const PngJob& job, int32_t y, uint8_t* out) {
    const uint8_t* data = cairo_image_surface_get_data(job.surface);
    const auto* source = reinterpret_cast<const uint32_t*>(
        data + static_cast<size_t>(y) * cairo_image_surface_get_stride(job.surface));
    for (int32_t x = 0; x < job.width; ++x) {
        const uint32_t p = source[x];
        uint32_t r = (p >> 16) & 0xFF;
        uint32_t g = (p >> 8) & 0xFF;
        uint32_t b = p & 0xFF;
        if (job.alpha) {
            const uint32_t a = p >> 24;
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            *out++ = static_cast<uint8_t>(r);
            *out++ = static_cast<uint8_t>(g);
            *out++ = static_cast<uint8_t>(b);
            *out++ = static_cast<uint8_t>(a);
        } else {
            *out++ = static_cast<uint8_t>(r);
            *out++ = static_cast<uint8_t>(g);
            *out++ = static_cast<uint8_t>(b);
        }
    }
}

// The smallest PNG, written by libpng row by row.
bool encodeSmallestPng(PngJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        std::snprintf(job.message, sizeof job.message, "out of memory for the PNG writer");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, pngWrite, pngFlush);
    // Every filter tried on every row, the strongest deflate: the smallest file, several
    // times slower than the fast encoding.
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width),
                 static_cast<png_uint_32>(job.height), 8,
                 job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto perMetre = static_cast<png_uint_32>(job.dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int32_t y = 0; y < job.height; ++y) {
        pngRow(job, y, job.row);
        png_write_row(png, job.row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- The fast PNG ----
//
// One fixed filter and deflate's fastest level, about a third of the time of libpng's own
// choice of filters and level for files under 1.4 times its size. The filter is Up, since a
// drawing's rows mostly repeat the row above (fills, pictures): of the fixed filters it gave
// the smallest files on drawings and pictures alike. The rows are deflated in bands on several
// threads, each band a run of deflate blocks that ends on a byte (a full flush) and needs
// nothing before it, so that the bands joined in order are the one zlib stream of the IDAT
// chunks; the image's checksum is the bands' combined.

constexpr int32_t kMinEncodedRows = 64;
constexpr size_t kMinEncodedBytes = 256 * 1024;

// Deflate's state for one band (about 262 KiB at the fastest level) from a slice of one block
// of image memory for all the bands: a few huge page faults, where each band's own allocations
// would fault in every 4 KiB page they touch.
constexpr size_t kDeflateSlice = 320 * 1024;

struct DeflateSlice {
    uint8_t* base = nullptr; // null: deflate allocates from the heap
    size_t used = 0;
};

voidpf sliceAllocate(voidpf opaque, uInt items, uInt size) {
    auto* slice = static_cast<DeflateSlice*>(opaque);
    const size_t bytes = (static_cast<size_t>(items) * size + 63) & ~size_t{63};
    if (bytes > kDeflateSlice - slice->used) return Z_NULL; // deflate fails for want of memory
    uint8_t* block = slice->base + slice->used;
    slice->used += bytes;
    return block;
}

void sliceFree(voidpf, voidpf) {}

struct EncodedBand {
    int32_t top = 0;
    int32_t rows = 0;
    DeflateSlice slice;
    std::unique_ptr<uint8_t[]> bytes; // raw deflate, `size` of them
    size_t size = 0;
    uLong adler = 1;
    size_t length = 0; // bytes deflated
    bool ok = false;
};

const uint32_t* surfaceRow(const PngJob& job, int32_t y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(job.surface) +
                                             static_cast<size_t>(y) *
                                                 cairo_image_surface_get_stride(job.surface));
}

// Row y of an opaque image filtered Up, straight from the surface's pixels: each byte of R, G,
// B less the same byte of the row above (none above the first row).
void filterOpaqueRow(const PngJob& job, int32_t y, uint8_t* out) {
    const uint32_t* row = surfaceRow(job, y);
    if (y == 0) {
        pngRow(job, y, out);
        return;
    }
    const uint32_t* above = surfaceRow(job, y - 1);
    for (int32_t x = 0; x < job.width; ++x) {
        const uint32_t p = row[x];
        const uint32_t q = above[x];
        *out++ = static_cast<uint8_t>((p >> 16) - (q >> 16));
        *out++ = static_cast<uint8_t>((p >> 8) - (q >> 8));
        *out++ = static_cast<uint8_t>(p - q);
    }
}

// The Adler-32 checksum after `count` more zero bytes: the sum of the bytes stays, and the sum
// of those sums grows by it `count` times.
uLong adlerOfZeros(uLong adler, size_t count) {
    constexpr uint64_t kBase = 65521;
    const uint64_t bytes = adler & 0xFFFF;
    const uint64_t sums = (adler >> 16) & 0xFFFF;
    return static_cast<uLong>(((sums + (count % kBase) * bytes) % kBase) << 16 | bytes);
}

void encodeBand(const PngJob& job, EncodedBand& band, bool last) {
    const size_t rowBytes = static_cast<size_t>(job.width) * (job.alpha ? 4 : 3);
    const size_t pixelBytes = static_cast<size_t>(job.width) * 4;
    // With alpha the rows are converted (straight alpha) before they are filtered.
    std::vector<uint8_t> previous(job.alpha ? rowBytes : 0, 0);
    std::vector<uint8_t> current(job.alpha ? rowBytes : 0);
    std::vector<uint8_t> filtered(rowBytes + 1);
    filtered[0] = 2; // Up
    if (job.alpha && band.top > 0) pngRow(job, band.top - 1, previous.data());
    z_stream z{};
    if (band.slice.base != nullptr) {
        z.zalloc = sliceAllocate;
        z.zfree = sliceFree;
        z.opaque = &band.slice;
    }
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const size_t bound = deflateBound(&z, static_cast<uLong>((rowBytes + 1) * band.rows)) + 64;
    band.bytes.reset(new (std::nothrow) uint8_t[bound]); // untouched until deflate writes it
    if (band.bytes == nullptr) {
        deflateEnd(&z);
        return;
    }
    z.next_out = band.bytes.get();
    z.avail_out = static_cast<uInt>(bound);
    bool ok = true;
    bool zeros = false; // `filtered` holds a row of zeros
    for (int32_t j = 0; j < band.rows && ok; ++j) {
        const int32_t y = band.top + j;
        // A row the same as the one above, as most rows of a drawing are, filters to zeros.
        if (y > 0 && std::memcmp(surfaceRow(job, y), surfaceRow(job, y - 1), pixelBytes) == 0) {
            if (!zeros) std::memset(filtered.data() + 1, 0, rowBytes);
            zeros = true;
        } else if (!job.alpha) {
            filterOpaqueRow(job, y, filtered.data() + 1);
            zeros = false;
        } else {
            pngRow(job, y, current.data());
            for (size_t i = 0; i < rowBytes; ++i)
                filtered[i + 1] = static_cast<uint8_t>(current[i] - previous[i]);
            std::swap(previous, current);
            zeros = false;
        }
        band.adler = zeros
                         ? adlerOfZeros(adler32(band.adler, filtered.data(), 1), rowBytes)
                         : adler32(band.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        band.length += filtered.size();
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        const bool end = j + 1 == band.rows;
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
        const int status = deflate(&z, flush);
        ok = (status == Z_OK || status == Z_STREAM_END) && z.avail_in == 0;
    }
    band.size = bound - z.avail_out;
    deflateEnd(&z);
    band.ok = ok;
}

void putU32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// One chunk: length, type, data, CRC of type and data.
bool putChunk(Sink& sink, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8];
    putU32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    putU32(tail, static_cast<uint32_t>(crc));
    return sink.put(head, 8) && (size == 0 || sink.put(data, size)) && sink.put(tail, 4);
}

bool encodeFastPng(PngJob& job, int32_t threads) {
    const size_t rowBytes = static_cast<size_t>(job.width) * (job.alpha ? 4 : 3) + 1;
    // A PNG's rows may not hold more than 2^31 bytes; cairo's sides keep far below that.
    int32_t count = std::max(threads, 1);
    count = std::min(count, std::max(job.height / kMinEncodedRows, 1));
    const size_t bytes = rowBytes * static_cast<size_t>(job.height);
    count = std::min<int32_t>(count,
                              static_cast<int32_t>(std::max<size_t>(bytes / kMinEncodedBytes, 1)));
    std::vector<EncodedBand> bands(static_cast<size_t>(count));
    ImageBlock deflateMemory;
    const bool sliced = deflateMemory.allocate(kDeflateSlice * bands.size());
    for (int32_t i = 0; i < count; ++i) {
        EncodedBand& band = bands[static_cast<size_t>(i)];
        if (sliced) band.slice.base = deflateMemory.data() + kDeflateSlice * static_cast<size_t>(i);
        band.top = static_cast<int32_t>(static_cast<int64_t>(job.height) * i / count);
        band.rows =
            static_cast<int32_t>(static_cast<int64_t>(job.height) * (i + 1) / count) - band.top;
    }
    std::vector<std::thread> workers;
    std::vector<size_t> inline_;
    for (size_t i = 1; i < bands.size(); ++i) {
        try {
            workers.emplace_back(encodeBand, std::cref(job), std::ref(bands[i]),
                                 i + 1 == bands.size());
        } catch (...) {
            inline_.push_back(i); // no thread for it: encoded here
        }
    }
    encodeBand(job, bands[0], bands.size() == 1);
    for (size_t i : inline_)
        encodeBand(job, bands[i], i + 1 == bands.size());
    for (std::thread& worker : workers)
        worker.join();
    for (const EncodedBand& band : bands)
        if (!band.ok) {
            std::snprintf(job.message, sizeof job.message, "out of memory for the PNG encoder");
            return false;
        }

    Sink& sink = *job.sink;
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    putU32(header, static_cast<uint32_t>(job.width));
    putU32(header + 4, static_cast<uint32_t>(job.height));
    header[8] = 8;                            // bits a sample
    header[9] = job.alpha ? 6 : 2;            // RGBA or RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    uint8_t density[9];
    const auto perMetre = static_cast<uint32_t>(job.dpi / 0.0254 + 0.5);
    putU32(density, perMetre);
    putU32(density + 4, perMetre);
    density[8] = 1; // the metre
    if (!sink.put(kSignature, sizeof kSignature) || !putChunk(sink, "IHDR", header, 13) ||
        !putChunk(sink, "pHYs", density, 9))
        return false;
    // The zlib stream: its header (deflate, 32 KiB window, the fastest level), the bands, the
    // checksum of all the filtered rows.
    const uint8_t zlibHeader[2] = {0x78, 0x01};
    uLong adler = 1;
    for (size_t i = 0; i < bands.size(); ++i) {
        const EncodedBand& band = bands[i];
        adler = i == 0 ? band.adler
                       : adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
        std::vector<uint8_t> data;
        data.reserve(band.size + 6);
        if (i == 0) data.insert(data.end(), zlibHeader, zlibHeader + 2);
        data.insert(data.end(), band.bytes.get(), band.bytes.get() + band.size);
        if (i + 1 == bands.size()) {
            uint8_t sum[4];
            putU32(sum, static_cast<uint32_t>(adler));
            data.insert(data.end(), sum, sum + 4);
        }
        if (!putChunk(sink, "IDAT", data.data(), data.size())) return false;
    }
    return putChunk(sink, "IEND", nullptr, 0);
}

} // namespace

drw_status exportPng(drw_document* document, const Settings& options, Sink& sink) {
    if (const int which = rawValue(options.png_compression);
        which != DRW_PNG_FAST && which != DRW_PNG_SMALLEST)
        return fail(document, DRW_ERR_ARGUMENT,
                    "no PNG compression numbered " + std::to_string(which));
    cairo_surface_t* surface = nullptr;
    if (const drw_status status = renderSurface(document, options.render, &surface);
        status != DRW_OK)
        return status;
    std::vector<uint8_t> row(static_cast<size_t>(options.render.width) * 4);
    PngJob job{};
    job.sink = &sink;
    job.surface = surface;
    job.width = options.render.width;
    job.height = options.render.height;
    job.alpha = options.render.transparent != 0;
    job.dpi = densityOf(options);
    job.smallest = options.png_compression == DRW_PNG_SMALLEST;
    job.row = row.data();
    const bool written =
        job.smallest ? encodeSmallestPng(job)
                     : encodeFastPng(job, options.threads > 0 ? options.threads : processorCount());
    cairo_surface_destroy(surface);
    if (sink.failed) return writeFailed(document, "PNG");
    if (!written)
        return fail(document, DRW_ERR_IO,
                    document->name + ": cannot write the PNG: " + job.message);
    return succeed(document);
}

} // namespace drwlib
