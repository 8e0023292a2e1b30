// What drw.h promises every caller: one set of defaults, limits checked before anything is
// allocated with the limit named by a value, options structs that can grow, the version, and
// "not a DRW drawing" for input that is no drawing.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "drw_builder.h"
#include "examples.h"
#include "filter_host.h"

namespace drwtest {
namespace {

// The layout of version 1.0's options, which compiled callers hold: fields are only ever added
// after these.
constexpr size_t P = sizeof(void*);
// The first double follows progress_data, which starts at 3 * P + 16: with 8-byte pointers it ends
// at 40 + 8 = 48, with 4-byte ones at 28 + 4 = 32.
constexpr size_t kDoubleAt = P == 8 ? 48 : 32; // i386 aligns a double in a struct to 4
// The size has to come first: it is read before anything is known about how much of the struct the
// caller has. A moved field breaks the build here rather than failing at run time.
static_assert(offsetof(drw_render_options, size) == 0);
static_assert(offsetof(drw_render_options, width) == P &&
              offsetof(drw_render_options, height) == P + 4);
static_assert(offsetof(drw_render_options, background) == P + 8);
static_assert(offsetof(drw_render_options, transparent) == P + 12);
// Four 4-byte fields stand between size and this pointer, so it lands on a pointer boundary
// without padding: 8 + 16 = 24 on a 64-bit platform.
static_assert(offsetof(drw_render_options, layers) == P + 16);
static_assert(offsetof(drw_render_options, progress) == 2 * P + 16);
static_assert(offsetof(drw_render_options, progress_data) == 3 * P + 16);
// 1.0 ended here; later fields follow.
static_assert(offsetof(drw_render_options, threads) == 4 * P + 16);
// From size to progress_data the export options have the same offsets as the render options; they
// part at dpi.
static_assert(offsetof(drw_export_options, size) == 0);
static_assert(offsetof(drw_export_options, width) == P &&
              offsetof(drw_export_options, height) == P + 4);
static_assert(offsetof(drw_export_options, background) == P + 8);
static_assert(offsetof(drw_export_options, transparent) == P + 12);
static_assert(offsetof(drw_export_options, layers) == P + 16);
static_assert(offsetof(drw_export_options, progress) == 2 * P + 16);
static_assert(offsetof(drw_export_options, progress_data) == 3 * P + 16);
static_assert(offsetof(drw_export_options, dpi) == kDoubleAt);
static_assert(offsetof(drw_export_options, scale) == kDoubleAt + 8);
static_assert(offsetof(drw_export_options, title) == kDoubleAt + 16);
static_assert(offsetof(drw_export_options, text_as_paths) == kDoubleAt + 16 + P);
// text_as_paths takes a whole pointer-sized slot, so that warning is aligned: with P = 8 they
// stand at 72 and 80.
static_assert(offsetof(drw_export_options, warning) == kDoubleAt + 16 + 2 * P);
static_assert(offsetof(drw_export_options, warning_data) == kDoubleAt + 16 + 3 * P);
static_assert(offsetof(drw_export_options, threads) == kDoubleAt + 16 + 4 * P);

// Frees the document at the end of its scope, which also covers a test left early by a failed
// ASSERT.
struct DocumentDeleter {
    void operator()(drw_document* document) const { drw_free(document); }
};
using Document = std::unique_ptr<drw_document, DocumentDeleter>;

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one. After a failed load the caller still gets the document, and the test runs on with
// the failure recorded.
Document fromBytes(const Bytes& bytes) {
    Document document(drw_new());
    EXPECT_EQ(drw_load_memory(document.get(), bytes.data(), bytes.size(), "drawing"), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

Document fromFile(const std::string& path) {
    Document document(drw_new());
    EXPECT_EQ(drw_load_file(document.get(), path.c_str()), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

// One rectangle of width x height file units (0.1 mm each) on a layer.
Bytes rectangleDrawing(int16_t width, int16_t height) {
    // The top edge gets the larger coordinate, so the extents run from 0 to width and from 0 to
    // height. Coordinates are 16-bit, which limits a side to 32767 units.
    drw::ObjectRecord r = objectRecord(drw::kFileRectangle);
    r.payload.frame.left = 0;
    r.payload.frame.top = height;
    r.payload.frame.right = width;
    r.payload.frame.bottom = 0;
    return DrwBuilder().layer().object(r).end().bytes();
}

// The output function for drw_export. It appends because an export may hand over its bytes in
// several pieces; returning 0 accepts the piece, anything else would refuse it and fail the
// export.
int appendTo(void* userData, const void* data, size_t size) {
    static_cast<std::string*>(userData)->append(static_cast<const char*>(data), size);
    return 0;
}

// The width and height recorded in a PNG's header.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
    // The size ends at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then
    // width at 16 and height at 20. Shorter data gives 0 x 0, which matches no image the tests
    // expect.
    if (png.size() < 24) return {0, 0};
    // PNG stores its numbers with the highest byte first. The bytes are widened to unsigned before
    // the shift, as a byte of 0x80 or more shifted by 24 would not fit a signed int.
    auto word = [&](size_t at) {
        const auto* b = reinterpret_cast<const uint8_t*>(png.data() + at);
        return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    };
    return {word(16), word(20)};
}

std::pair<int32_t, int32_t> imageSize(drw_document* document, int32_t width, int32_t height,
                                      drw_size_mode mode = DRW_SIZE_FIT) {
    // Starts from -1 so that a call which fails without writing a size cannot look like a correct
    // answer.
    int32_t w = -1;
    int32_t h = -1;
    EXPECT_EQ(drw_image_size(document, width, height, mode, &w, &h), DRW_OK)
        << drw_error_message(document);
    return {w, h};
}

// Covers the three ways a default size comes about: the paper size where it fits the box, the box
// where it does not, and the box again for a drawing without extent.
TEST(Defaults, NoSizeIsTheDrawingOnPaperWithinTheBox) {
    // 2 x 1 inches (508 x 254 units of 0.1 mm) at 96 pixels per inch.
    Document small = fromBytes(rectangleDrawing(508, 254));
    EXPECT_EQ(imageSize(small.get(), 0, 0), std::make_pair(192, 96));
    EXPECT_EQ(imageSize(small.get(), -3, 0, DRW_SIZE_EXACT), std::make_pair(192, 96))
        << "no size is the default whatever the mode";

    // Larger than the box on paper: the aspect ratio within the box, as the filter sizes it.
    for (const Example& example : exampleDrawings()) {
        SCOPED_TRACE(example.name);
        Document document = fromFile(example.path);
        drw_rect extents{};
        ASSERT_EQ(drw_get_extents(document.get(), &extents), DRW_OK);
        const auto [w, h] = imageSize(document.get(), 0, 0);
        // Extents are in units of 0.1 mm, 254 to the inch: a width of 508 is 2 inches.
        const double inches = (extents.x1 - extents.x0) / 254;
        // One side over the box is enough to scale the whole drawing down, so a tall narrow
        // drawing takes this branch as well as a wide one.
        if (inches * DRW_DEFAULT_DPI > DRW_DEFAULT_BOX ||
            (extents.y1 - extents.y0) / 254 * DRW_DEFAULT_DPI > DRW_DEFAULT_BOX) {
            // The expected size is asked of the filter with the box as both sides, not worked out
            // again here, so the library and the filter cannot drift apart unnoticed.
            const InfoResult info = callInfo(example.path, DRW_DEFAULT_BOX, DRW_DEFAULT_BOX, 0);
            EXPECT_EQ(w, info.info.width);
            EXPECT_EQ(h, info.info.height);
        } else {
            // The paper size is a fraction of pixels while the image has whole ones, hence the
            // tolerance of one pixel.
            EXPECT_NEAR(w, inches * DRW_DEFAULT_DPI, 1.0);
        }
        EXPECT_LE(std::max(w, h), DRW_DEFAULT_BOX);
    }

    // A drawing without area has no size on paper: the box's rule.
    Document empty = fromBytes(minimalDrawing());
    // The filter is given a path, so the same bytes that were loaded from memory are also written
    // to a file.
    const std::string path = writeTemp("empty.drw", minimalDrawing());
    const InfoResult info = callInfo(path, DRW_DEFAULT_BOX, DRW_DEFAULT_BOX, 0);
    EXPECT_EQ(imageSize(empty.get(), 0, 0), std::make_pair(info.info.width, info.info.height));
}

TEST(Defaults, OneSideGivenBoundsOnlyThatSide) {
    const Example example = exampleDrawings().front();
    Document document = fromFile(example.path);
    // The default size supplies the side that is not given in the exact cases below.
    const auto [dw, dh] = imageSize(document.get(), 0, 0);
    // Each case pairs a call with one side missing with the full request to the filter that must
    // give the same image. When fitting, the missing side becomes the largest allowed, so that
    // only the given side binds; in exact mode it becomes that side of the default image, so 300 x
    // 0 stands for 300 x dh.
    struct Case {
        int32_t width, height;
        drw_size_mode mode;
        int32_t infoWidth, infoHeight; // the filter's request of the same image
        int infoMode;
    } cases[] = {
        {300, 0, DRW_SIZE_FIT, 300, DRW_MAX_IMAGE_SIDE, 0},
        {0, 250, DRW_SIZE_FIT, DRW_MAX_IMAGE_SIDE, 250, 0},
        {300, 0, DRW_SIZE_EXACT, 300, dh, 1},
        {0, 250, DRW_SIZE_EXACT, dw, 250, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const InfoResult info = callInfo(example.path, c.infoWidth, c.infoHeight, c.infoMode);
        EXPECT_EQ(imageSize(document.get(), c.width, c.height, c.mode),
                  std::make_pair(info.info.width, info.info.height));
    }
}

// Options left at their defaults give the default image; the initialised structs say so.
TEST(Defaults, InitialisedOptionsGiveTheDefaultImage) {
    drw_render_options render;
    // Filling the struct with 0xAB first makes a field that the initialiser skips show up, where
    // fresh memory might hold zero by chance.
    std::memset(&render, 0xAB, sizeof render);
    drw_render_options_init(&render);
    EXPECT_EQ(render.size, sizeof render);
    EXPECT_EQ(render.width, 0);
    EXPECT_EQ(render.height, 0);
    EXPECT_EQ(render.background, 0xFFFFFFu);
    EXPECT_EQ(render.layers, nullptr);
    drw_export_options options;
    std::memset(&options, 0xAB, sizeof options);
    drw_export_options_init(&options);
    EXPECT_EQ(options.size, sizeof options);
    EXPECT_EQ(options.dpi, DRW_DEFAULT_DPI);
    EXPECT_EQ(options.title, nullptr);

    Document document = fromFile(exampleDrawings().front().path);
    const auto [w, h] = imageSize(document.get(), 0, 0);
    std::string png;
    ASSERT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, &options, appendTo, &png), DRW_OK);
    EXPECT_EQ(pngSize(png), std::make_pair(uint32_t(w), uint32_t(h)));
    png.clear();
    // Null options must mean the same as initialised ones, so the second export has to give the
    // same size as the first.
    ASSERT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, nullptr, appendTo, &png), DRW_OK);
    EXPECT_EQ(pngSize(png), std::make_pair(uint32_t(w), uint32_t(h)));

    // drw_render writes into the caller's buffer, whose size only the caller knows.
    std::vector<uint8_t> pixels(16);
    // Width and height are still 0 here. An export can choose its own size, but a render cannot,
    // so it must refuse and point the caller to drw_image_size.
    EXPECT_EQ(drw_render(document.get(), &render, DRW_PIXEL_RGBA, pixels.data(), 16),
              DRW_ERR_ARGUMENT);
    EXPECT_NE(std::string(drw_error_message(document.get())).find("drw_image_size"),
              std::string::npos);
}

// A caller built against an older header passes a shorter struct; one built against a newer
// header a longer one.
TEST(GrowableOptions, TheLibraryReadsTheCallersSizeAndNoMore) {
    Document document = fromFile(exampleDrawings().front().path);
    // Stands for the struct of a caller whose header knows 16 bytes more than this one; a smaller
    // value in size turns the same memory into a shorter struct.
    struct Older {
        drw_export_options known;
        unsigned char beyond[16];
    };
    // The image every accepted case must reproduce byte for byte: 40 x 30 pixels from options
    // passed with their ordinary size.
    const std::string reference = [&] {
        drw_export_options options;
        drw_export_options_init(&options);
        options.width = 40;
        options.height = 30;
        std::string png;
        EXPECT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, &options, appendTo, &png), DRW_OK);
        return png;
    }();
    // A size below the full struct is accepted if it ends at a known field, and a larger one only
    // while the extra bytes are zero: a set byte there asks for something this library does not
    // know and must not be silently ignored.
    struct Case {
        const char* name;
        size_t size;
        unsigned char tail; // the bytes after drw_export_options
        drw_status status;
    } cases[] = {
        {"an older caller: no dpi and after", offsetof(drw_export_options, dpi), 0, DRW_OK},
        {"this header", sizeof(drw_export_options), 0, DRW_OK},
        {"a newer caller asking nothing new", sizeof(Older), 0, DRW_OK},
        {"a newer caller asking for more", sizeof(Older), 1, DRW_ERR_ARGUMENT},
        {"not initialised", 0, 0, DRW_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Older older;
        drw_export_options_init(&older.known);
        older.known.width = 40;
        older.known.height = 30;
        // What an older caller never wrote is garbage, not the default.
        if (c.size <= offsetof(drw_export_options, dpi)) older.known.dpi = -12345;
        std::memset(older.beyond, 0, sizeof older.beyond);
        // Only the very last byte is set, so the check has to look through the whole tail and not
        // just at its start.
        older.beyond[sizeof older.beyond - 1] = c.tail;
        // Must come after the initialiser, which writes the full size into this field.
        older.known.size = c.size;
        std::string png;
        EXPECT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, &older.known, appendTo, &png),
                  c.status)
            << drw_error_message(document.get());
        if (c.status == DRW_OK) {
            EXPECT_EQ(png, reference);
        }
    }
    drw_render_options render;
    drw_render_options_init(&render);
    // The render options follow the same rule. A 2 x 2 image at 8 bytes a row fits the 16-byte
    // buffer, so the zero size is the only thing wrong with the call.
    render.size = 0;
    render.width = render.height = 2;
    uint8_t pixels[16];
    EXPECT_EQ(drw_render(document.get(), &render, DRW_PIXEL_RGBA, pixels, 8), DRW_ERR_ARGUMENT);
}

// The _init macros pass the caller's own size: a library newer than the caller's header sets
// every byte the caller has and writes none after them.
TEST(GrowableOptions, InitialisingAnOlderCallersStructWritesNothingPastIt) {
    // Not zero, so that a default of zero written past the caller's struct is noticed too.
    constexpr unsigned char kGuard = 0xA5;
    struct Case {
        const char* name;
        size_t size;
        size_t whole;
        // The two initialisers take different struct types; a void pointer lets one table hold
        // both, and each lambda casts back to its own type.
        void (*init)(void* options, size_t size);
    } cases[] = {
        {"export options without dpi", offsetof(drw_export_options, dpi),
         sizeof(drw_export_options),
         [](void* o, size_t n) {
             drw_export_options_init_size(static_cast<drw_export_options*>(o), n);
         }},
        {"render options without threads", offsetof(drw_render_options, threads),
         sizeof(drw_render_options),
         [](void* o, size_t n) {
             drw_render_options_init_size(static_cast<drw_render_options*>(o), n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer holds the library's full struct and 16 bytes more, so an initialiser that
        // ignores the given size still writes inside it and is caught by the guard bytes.
        std::vector<unsigned char> bytes(c.whole + 16, kGuard);
        c.init(bytes.data(), c.size);
        size_t size = 0;
        // The size is the first field, at offset 0. It is copied out because the buffer is plain
        // bytes and not a struct.
        std::memcpy(&size, bytes.data(), sizeof size);
        EXPECT_EQ(size, c.size);
        // Everything from the caller's size to the end of the buffer must be untouched, including
        // the fields that the library knows and this caller does not.
        for (size_t i = c.size; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], kGuard) << "byte " << i;
    }
    drw_export_options full;
    // With every byte at 0xFF, a field whose default is 0, such as threads, passes only if it was
    // really written.
    std::memset(&full, 0xFF, sizeof full);
    drw_export_options_init(&full);
    EXPECT_EQ(full.size, sizeof full);
    EXPECT_EQ(full.background, 0xFFFFFFu);
    EXPECT_EQ(full.dpi, DRW_DEFAULT_DPI);
    EXPECT_EQ(full.threads, 0);
}

TEST(Version, TheHeaderAndTheLibraryAgree) {
    // The macros are fixed when the test is compiled and the functions answer from the library it
    // runs with, so this fails when the two come from different versions.
    EXPECT_STREQ(drw_version(), DRW_VERSION_STRING);
    EXPECT_EQ(drw_version_number(), uint32_t(DRW_VERSION_NUMBER));
    // Two decimal digits each for minor and micro: a version 1.2.3 would be 10203.
    EXPECT_EQ(DRW_VERSION_NUMBER,
              DRW_VERSION_MAJOR * 10000 + DRW_VERSION_MINOR * 100 + DRW_VERSION_MICRO);
    EXPECT_EQ(std::to_string(DRW_VERSION_MAJOR) + "." + std::to_string(DRW_VERSION_MINOR) + "." +
                  std::to_string(DRW_VERSION_MICRO),
              DRW_VERSION_STRING);
    EXPECT_TRUE(DRW_CHECK_VERSION(1, 0, 0));
    EXPECT_TRUE(DRW_CHECK_VERSION(DRW_VERSION_MAJOR, DRW_VERSION_MINOR, DRW_VERSION_MICRO));
    // The check means "at least this version": the header's own version passes, and one step more
    // in micro, minor or major does not.
    EXPECT_FALSE(DRW_CHECK_VERSION(DRW_VERSION_MAJOR, DRW_VERSION_MINOR, DRW_VERSION_MICRO + 1));
    EXPECT_FALSE(DRW_CHECK_VERSION(DRW_VERSION_MAJOR, DRW_VERSION_MINOR + 1, 0));
    EXPECT_FALSE(DRW_CHECK_VERSION(DRW_VERSION_MAJOR + 1, 0, 0));
}

// The names reports give statuses: each status its own, and a value that is no status one
// that says so rather than passing for a real one.
TEST(StatusNames, EachStatusHasItsOwnNameAndOtherValuesNone) {
    // The last two cases lie just outside the range on either side. A status added after
    // DRW_ERR_NOT_DRW makes the first of them fail, a reminder to extend this test.
    const struct {
        int status; // as a C caller may pass any int
        const char* name;
    } kCases[] = {
        {DRW_OK, "OK"},
        {DRW_ERR_TRUNCATED, "TRUNCATED"},
        {DRW_ERR_TOO_LARGE, "TOO_LARGE"},
        {DRW_ERR_NOT_DRW, "NOT_DRW"},
        {DRW_ERR_NOT_DRW + 1, "UNKNOWN"},
        {-1, "UNKNOWN"},
    };
    for (const auto& c : kCases)
        EXPECT_STREQ(drw_status_name(static_cast<drw_status>(c.status)), c.name) << c.status;
    // A set drops duplicates, so it reaches the full count only if no two statuses share a name.
    // The loop relies on the statuses being consecutive from DRW_OK.
    std::set<std::string> names;
    for (int status = DRW_OK; status <= DRW_ERR_NOT_DRW; ++status)
        names.insert(drw_status_name(static_cast<drw_status>(status)));
    EXPECT_EQ(names.size(), size_t{DRW_ERR_NOT_DRW + 1});
    EXPECT_EQ(names.count("UNKNOWN"), 0u);
}

TEST(Limits, ASizeIsCheckedBeforeAnythingIsAllocatedAndTheLimitIsNamed) {
    Document document(drw_new()); // no drawing needed
    EXPECT_EQ(drw_get_limit(document.get(), DRW_LIMIT_IMAGE_BYTES), DRW_DEFAULT_IMAGE_BYTES);
    EXPECT_EQ(drw_get_limit(document.get(), DRW_LIMIT_PICTURE_PIXELS), DRW_DEFAULT_PICTURE_PIXELS);
    EXPECT_EQ(drw_get_limit(document.get(), DRW_LIMIT_IMAGE_SIDE), uint64_t{DRW_MAX_IMAGE_SIDE});
    // An image takes 4 bytes a pixel: 16384 x 16384 x 4 is 1073741824, exactly the limit and still
    // allowed, and one more row goes over it. The 32768 x 1 image needs only 131072 bytes, so
    // there the side alone is at fault. The 64-bit sides matter for 1 << 40, which cut to 32 bits
    // would become 0. A limit of -1 means that none was exceeded.
    struct Case {
        int64_t width, height;
        drw_status status;
        int limit;
        const char* words;
    } cases[] = {
        {1, 1, DRW_OK, -1, ""},
        {16384, 16384, DRW_OK, -1, ""}, // exactly 1 GiB
        {16384, 16385, DRW_ERR_TOO_LARGE, DRW_LIMIT_IMAGE_BYTES, "limit of 1073741824"},
        {30000, 30000, DRW_ERR_TOO_LARGE, DRW_LIMIT_IMAGE_BYTES, "limit of 1073741824"},
        {32768, 1, DRW_ERR_TOO_LARGE, DRW_LIMIT_IMAGE_SIDE, "limit of 32767 pixels a side"},
        {1, INT64_C(1) << 40, DRW_ERR_TOO_LARGE, DRW_LIMIT_IMAGE_SIDE, "a side"},
        {0, 10, DRW_ERR_ARGUMENT, -1, "no image of 0 x 10"},
        {10, -1, DRW_ERR_ARGUMENT, -1, "no image of 10 x -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(drw_check_image_size(document.get(), c.width, c.height), c.status);
        // All cases share one document, so the argument errors after the oversized images also
        // show that an earlier limit does not linger.
        EXPECT_EQ(drw_exceeded_limit(document.get()), c.limit);
        EXPECT_NE(std::string(drw_error_message(document.get())).find(c.words), std::string::npos)
            << drw_error_message(document.get());
    }

    // The largest side may be set lower, never higher, and every render keeps to it.
    EXPECT_EQ(drw_set_limit(document.get(), DRW_LIMIT_IMAGE_SIDE, 0), DRW_ERR_ARGUMENT);
    // One above the built-in maximum is refused rather than lowered to it.
    EXPECT_EQ(drw_set_limit(document.get(), DRW_LIMIT_IMAGE_SIDE, DRW_MAX_IMAGE_SIDE + 1),
              DRW_ERR_ARGUMENT);
    Document drawing = fromFile(exampleDrawings().front().path);
    // The limit belongs to the document it is set on, so this one starts from the defaults
    // whatever was done to the other.
    ASSERT_EQ(drw_set_limit(drawing.get(), DRW_LIMIT_IMAGE_SIDE, 50), DRW_OK);
    drw_export_options options;
    drw_export_options_init(&options);
    // One pixel over the limit of 50, with a height well inside it.
    options.width = 51;
    options.height = 10;
    std::string png;
    EXPECT_EQ(drw_export(drawing.get(), DRW_FORMAT_PNG, &options, appendTo, &png),
              DRW_ERR_TOO_LARGE);
    EXPECT_EQ(drw_exceeded_limit(drawing.get()), DRW_LIMIT_IMAGE_SIDE);
    // The refusal comes before any output: the caller's function has not received a single byte.
    EXPECT_TRUE(png.empty());
    // The limit itself is still allowed, and the success clears the exceeded limit reported by the
    // call before.
    options.width = 50;
    EXPECT_EQ(drw_export(drawing.get(), DRW_FORMAT_PNG, &options, appendTo, &png), DRW_OK);
    EXPECT_EQ(drw_exceeded_limit(drawing.get()), -1);
}

TEST(NotADrawing, InputWithoutTheHeaderRecordIsNamedSoByEveryLoad) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const std::string text = "layer 1: a line from 0,0 to 10,10\n";
    Bytes withoutHeader = minimalDrawing();
    // What remains is a drawing's later records unchanged, so the verdict has to rest on the first
    // record and not on anything recognisable further in.
    withoutHeader.erase(withoutHeader.begin(), withoutHeader.begin() + 3);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* words;
    } cases[] = {
        {"empty", {}, "not a DRW drawing (the input is empty)"},
        {"one byte", {0x01}, "not a DRW drawing"},
        {"text", Bytes(text.begin(), text.end()), "not a DRW drawing"},
        {"a PNG", png, "not a DRW drawing"},
        {"a drawing without its first record", withoutHeader, "not a DRW drawing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes go through both loads: the message starts with the path for a file and
        // with the name given by the caller for memory.
        const std::string path = writeTemp("input.drw", c.bytes);
        Document document(drw_new());
        EXPECT_EQ(drw_load_file(document.get(), path.c_str()), DRW_ERR_NOT_DRW);
        std::string message = drw_error_message(document.get());
        EXPECT_NE(message.find(path + ": " + c.words), std::string::npos) << message;
        // Loads into the document whose last load has just failed: a failure does not use the
        // document up.
        EXPECT_EQ(drw_load_memory(document.get(), c.bytes.data(), c.bytes.size(), "bytes"),
                  DRW_ERR_NOT_DRW);
        message = drw_error_message(document.get());
        EXPECT_NE(message.find(std::string("bytes: ") + c.words), std::string::npos) << message;
    }
    EXPECT_STREQ(drw_status_string(DRW_ERR_NOT_DRW), "not a DRW drawing");

    // A drawing with its header record but damaged after it keeps the filter's verdict, with
    // the length of the header record written short or escaped.
    const Bytes cut = {0x01, 0xFF, 0x02, 0x04, 0x03};
    const Bytes escaped = {0xFF, 0x01, 0x00, 0xFF, 0x02, 0x04, 0x03};
    for (const Bytes& bytes : {cut, escaped}) {
        Document document(drw_new());
        // No name is given here; the load must still end in its proper status.
        EXPECT_EQ(drw_load_memory(document.get(), bytes.data(), bytes.size(), nullptr),
                  DRW_ERR_TRUNCATED)
            << drw_error_message(document.get());
    }
}

// Bytes in memory stay in memory: the load makes no file in the temporary folder (watched with
// inotify), not even one removed at once, that a kill could leave behind.
TEST(MemoryInput, ALoadFromMemoryCreatesNoFile) {
    // A folder of its own keeps files made by other programs in the shared temporary folder from
    // being counted.
    const std::string folder = tempPath("watched");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const char* saved = getenv("TMPDIR");
    // Copied before setenv, which may invalidate the text getenv points to. The pointer itself is
    // used afterwards only to tell whether the variable was set.
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", folder.c_str(), 1);
    // Non-blocking, because the expected outcome is no event at all, and a blocking read would
    // then wait forever.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to be in place before the load. The kernel queues an event when a name is
    // created, so a file deleted straight away still leaves its trace, and IN_MOVED_TO catches one
    // renamed into the folder.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const Bytes bytes = readFile(exampleDrawings().front().path);
    Document document(drw_new());
    EXPECT_EQ(drw_load_memory(document.get(), bytes.data(), bytes.size(), "bytes"), DRW_OK);
    char events[4096];
    // With nothing queued the non-blocking read returns -1; a positive count would mean that at
    // least one event came in.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a file was made in the temporary folder";
    close(watch);
    // A variable that was not set before is removed again rather than set to empty, as the two are
    // different to later tests in this process.
    if (saved != nullptr)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace
} // namespace drwtest
