// The gdk-pixbuf loader module through gdk-pixbuf's own loading API, as programs use it: a
// GdkPixbufLoader fed in pieces, loading at a size, asking for the file's size. The module is
// registered from a loader cache written here (what gdk-pixbuf-query-loaders writes), so the
// test also runs under AddressSanitizer, where the uninstrumented query program cannot load
// an instrumented module. Damaged drawings (every prefix, single-byte corruptions, the kept
// crash inputs) must end in a GError with words, never a crash.
#include <gtest/gtest.h>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <drw/drw.h>

#include "object_builder.h"
#include "raster_test_control.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector, not an error, so a wrong path shows up later
// as the load of an empty drawing.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> drawingsIn(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".drw") paths.push_back(entry.path());
    // Directory iteration has no set order. Sorting keeps examples().front() and the order of the
    // damaged corpus the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<fs::path> examples() {
    return drawingsIn(fs::path(DRW_SOURCE_DIR) / "examples");
}

std::string quoted(const char* text) {
    std::string out = "\"";
    // The bytes are read as unsigned so that those from 0x80 up take the octal branch: 0x01 0xFF
    // becomes \001\377. The three fixed digits keep a digit that follows in the text from joining
    // the escape. The loop ends at the first zero byte.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += static_cast<char>(*c);
        } else if (*c < 0x20 || *c >= 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", *c);
            out += octal;
        } else {
            out += static_cast<char>(*c);
        }
    }
    return out + "\"";
}

// The loader cache for the module alone, written from the module's own fill_info as
// gdk-pixbuf-query-loaders writes it.
std::string writeLoaderCache(const fs::path& folder) {
    // The handle stays open, since the strings and arrays that fill_info hands back may live in
    // the module and are read below.
    void* module = dlopen(PIXBUF_LOADER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::string("dlopen: ") + dlerror();
    using FillInfo = void (*)(GdkPixbufFormat*);
    auto fillInfo = reinterpret_cast<FillInfo>(dlsym(module, "fill_info"));
    // Only fill_info is called here, but gdk-pixbuf needs both functions to use the module.
    // Checking now gives a plain message instead of a failed load in each test.
    if (fillInfo == nullptr || dlsym(module, "fill_vtable") == nullptr)
        return "the module exports no fill_info or fill_vtable";
    GdkPixbufFormat info{};
    fillInfo(&info);
    std::string cache = quoted(PIXBUF_LOADER_PATH) + "\n";
    cache += quoted(info.name) + " " + std::to_string(info.flags) + " \"gdk-pixbuf\" " +
             quoted(info.description) + " " + quoted(info.license) + "\n";
    // The three lists are walked to their terminators: a null pointer for the types and
    // extensions, a null prefix for the signature. The cache is read by position, so the order of
    // these blocks must stay as it is.
    for (gchar** m = info.mime_types; *m; ++m)
        cache += quoted(*m) + " ";
    cache += "\"\"\n";
    for (gchar** e = info.extensions; *e; ++e)
        cache += quoted(*e) + " ";
    cache += "\"\"\n";
    for (GdkPixbufModulePattern* p = info.signature; p->prefix; ++p)
        cache += quoted(p->prefix) + " " + quoted(p->mask ? p->mask : "") + " " +
                 std::to_string(p->relevance) + "\n";
    cache += "\n";
    const fs::path file = folder / "loaders.cache";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the variable names it. gdk-pixbuf reads its loader list once, when first
    // needed, so this must run before a test makes a loader.
    std::ofstream(file) << cache;
    setenv("GDK_PIXBUF_MODULE_FILE", file.c_str(), 1);
    return "";
}

// gdk-pixbuf picks the module for a file by the type the desktop's type detection gives it:
// the file type goes into a private shared-mime-info database, read before the system's.
std::string installFileType(const fs::path& folder) {
    const fs::path packages = folder / "share" / "mime" / "packages";
    fs::create_directories(packages);
    fs::copy_file(fs::path(DRW_SOURCE_DIR) / "desktop" / "mime" / "drw.xml", packages / "drw.xml");
    const std::string command =
        "update-mime-database '" + (folder / "share" / "mime").string() + "'";
    if (std::system(command.c_str()) != 0) return command + " failed";
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // The private folder comes first, so its types are found before the system's. Setting the
    // variable replaces the built-in default, so that default is written out when the variable was
    // unset or empty: with /opt/share set, the result is FOLDER/share:/opt/share.
    const std::string path =
        (folder / "share").string() + ":" + (dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    setenv("XDG_DATA_DIRS", path.c_str(), 1);
    return "";
}

// The module and the file type are installed once for the suite, in a temporary folder that the
// teardown removes. A failure there is kept as text, and SetUp then stops each test with that
// reason.
class PixbufLoaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string templ = (fs::temp_directory_path() / "drw-pixbuf-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs a writable buffer. The
        // path is copied into folder_ because the buffer ends with this function.
        folder_ = mkdtemp(templ.data());
        cacheError_ = writeLoaderCache(folder_);
        if (cacheError_.empty()) cacheError_ = installFileType(folder_);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void SetUp() override { ASSERT_EQ(cacheError_, ""); }

    // What one load gave: either a pixbuf with its size, or the error's text. load() fills it
    // through a reference because ASSERT macros need a function that returns void. The destructor
    // drops the one reference held, so a copy would drop it twice. A domainCode of -1 means no
    // error, or one outside GDK_PIXBUF_ERROR.
    struct Result {
        GdkPixbuf* pixbuf = nullptr; // owned
        std::string error;
        gint domainCode = -1;
        int width = 0, height = 0;
        ~Result() {
            if (pixbuf) g_object_unref(pixbuf);
        }
    };

    // Feeds `bytes` to a loader in pieces of `piece` bytes; width > 0 asks for that size.
    static void load(const Bytes& bytes, Result& result, size_t piece = 1000, int width = 0,
                     int height = 0, const char* type = nullptr) {
        GError* error = nullptr;
        GdkPixbufLoader* loader = type
                                      ? gdk_pixbuf_loader_new_with_type(type, &error)
                                      : gdk_pixbuf_loader_new_with_mime_type("image/x-drw", &error);
        ASSERT_NE(loader, nullptr) << (error ? error->message : "");
        // The size has to be set before the first write, because the loader settles the image's
        // size while it is being fed.
        if (width > 0) gdk_pixbuf_loader_set_size(loader, width, height);
        bool ok = true;
        // Writing stops at the first refused piece. 2500 bytes in pieces of 1000 go in as 1000,
        // 1000 and 500; empty input skips the loop, and its error can only come from the close.
        for (size_t at = 0; ok && at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, &error);
        }
        // The close stands left of && so that it runs even after a failed write. In that case it
        // gets no error pointer, because a GError that is already set must not be set again and
        // the first reason is the one to keep.
        ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
        if (!ok) {
            EXPECT_NE(error, nullptr) << "a failed load without an error";
            if (error) {
                result.error = error->message;
                result.domainCode = error->domain == GDK_PIXBUF_ERROR ? error->code : -1;
                g_error_free(error);
            }
        } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
            // The loader owns the pixbuf it returns, so a reference is taken before the loader is
            // released below.
            result.pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
            result.width = gdk_pixbuf_get_width(pixbuf);
            result.height = gdk_pixbuf_get_height(pixbuf);
        }
        g_object_unref(loader);
    }

    // The natural size libdrw gives the drawing.
    static void naturalSize(const fs::path& path, int32_t& width, int32_t& height) {
        drw_document* document = drw_new();
        ASSERT_EQ(drw_load_file(document, path.c_str()), DRW_OK);
        ASSERT_EQ(drw_image_size(document, 0, 0, DRW_SIZE_FIT, &width, &height), DRW_OK);
        drw_free(document);
    }

    static inline std::string folder_;
    static inline std::string cacheError_;
};

// Distinct colours of the image: a drawing is more than a blank page.
size_t colourCount(GdkPixbuf* pixbuf) {
    std::vector<uint32_t> colours;
    const int n = gdk_pixbuf_get_n_channels(pixbuf);
    // Rows may end in padding, so a pixel is found through the rowstride and not through width
    // times channels. An alpha channel, if there is one, is skipped.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
            const guchar* p = pixels + y * stride + x * n;
            // Red, green and blue are packed into one number, so 0x12, 0x34, 0x56 become 0x123456
            // and whole colours can be sorted.
            colours.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
    // std::unique removes only equal neighbours, so the colours must be sorted first.
    std::sort(colours.begin(), colours.end());
    return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

TEST_F(PixbufLoaderTest, ExamplesLoadAtTheirNaturalSizeFromSmallPieces) {
    for (const fs::path& path : examples()) {
        int32_t width = 0, height = 0;
        naturalSize(path, width, height);
        // Single bytes split every multi-byte value across writes, sevens split at shifting
        // places, and 1048576 bytes hand over a file up to that size in one write. The image must
        // not depend on the split.
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
            Result result;
            load(readFile(path), result, piece);
            ASSERT_NE(result.pixbuf, nullptr) << path << ": " << result.error;
            EXPECT_EQ(result.width, width) << path;
            EXPECT_EQ(result.height, height) << path;
            EXPECT_FALSE(gdk_pixbuf_get_has_alpha(result.pixbuf));
            EXPECT_GT(colourCount(result.pixbuf), 2u) << path;
        }
    }
}

TEST_F(PixbufLoaderTest, TheSizeAskedForIsTheSizeGiven) {
    const fs::path path = examples().front();
    // The loader is given these sizes directly and must fill them exactly, even where the shape
    // does not suit the drawing. Keeping the ratio is left to the caller, as the next test shows.
    for (const auto& [w, h] : {std::pair{256, 256}, std::pair{31, 500}, std::pair{1, 1}}) {
        Result result;
        load(readFile(path), result, 4096, w, h);
        ASSERT_NE(result.pixbuf, nullptr) << result.error;
        EXPECT_EQ(result.width, w);
        EXPECT_EQ(result.height, h);
    }
}

TEST_F(PixbufLoaderTest, LoadingAtASizeKeepsTheAspectRatio) {
    for (const fs::path& path : examples()) {
        int32_t width = 0, height = 0;
        naturalSize(path, width, height);
        GError* error = nullptr;
        // Loading by path goes through gdk-pixbuf's own choice of module, so this test also
        // depends on the file type installed for the suite.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(path.c_str(), 256, 256, &error);
        ASSERT_NE(pixbuf, nullptr) << path << ": " << (error ? error->message : "");
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        EXPECT_EQ(std::max(w, h), 256) << path;
        // The shorter side is rounded to whole pixels, which shifts the ratio a little: a 3:2
        // drawing becomes 256 x 171, or 1.497 against 1.5.
        EXPECT_NEAR(double(w) / h, double(width) / height, 0.02) << path;
        g_object_unref(pixbuf);

        gint infoWidth = 0, infoHeight = 0;
        // The format belongs to gdk-pixbuf and is not freed, while the name taken from it is a
        // copy that is. The size reported must be the natural one, since no size was asked for.
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &infoWidth, &infoHeight);
        ASSERT_NE(format, nullptr) << path;
        gchar* name = gdk_pixbuf_format_get_name(format);
        EXPECT_STREQ(name, "drw");
        g_free(name);
        EXPECT_EQ(infoWidth, width) << path;
        EXPECT_EQ(infoHeight, height) << path;
    }
}

TEST_F(PixbufLoaderTest, ContentThatIsNoDrawingFailsWithTheReason) {
    const Bytes png = readFile(fs::path(DRW_SOURCE_DIR) / "tests/render/reference/logo.png");
    const struct {
        const char* name;
        Bytes bytes;
        gint code;
        const char* words;
    } cases[] = {
        {"empty", {}, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "empty"},
        {"a PNG", png, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Cannot read the DRW drawing"},
        {"only the header record",
         {0x01, 0xFF, 0x02},
         GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
         "Cannot read the DRW drawing"},
    };
    for (const auto& c : cases) {
        Result result;
        // Naming the type sends even the PNG to this module; detection by content would pick
        // gdk-pixbuf's PNG loader.
        load(c.bytes, result, 100, 0, 0, "drw");
        EXPECT_EQ(result.pixbuf, nullptr) << c.name;
        EXPECT_EQ(result.domainCode, c.code) << c.name << ": " << result.error;
        EXPECT_NE(result.error.find(c.words), std::string::npos) << c.name << ": " << result.error;
    }
}

// Forty thousand overlapping ellipses: seconds of painting at a large size, even on many
// threads.
Bytes slowDrawing() {
    // The frames are 30 units wide and start every 10, so inside the grid a point lies in up to
    // nine of them. The multipliers scatter the colours, and the mask keeps 24 bits: row 1, column
    // 0 gives 0x3779B1. The largest coordinate, 2020, fits the 16-bit fields.
    drwtest::DrwBuilder file = drwtest::drawingOfVersion(4);
    for (int16_t row = 0; row < 200; ++row)
        for (int16_t column = 0; column < 200; ++column)
            file.object(drwtest::frameRecord(
                drw::kFileEllipse, static_cast<int16_t>(column * 10),
                static_cast<int16_t>(row * 10), static_cast<int16_t>(column * 10 + 30),
                static_cast<int16_t>(row * 10 + 30), 0x40,
                static_cast<uint32_t>(row * 2654435761u ^ column * 40503u) & 0xFFFFFF));
    const drwtest::Bytes bytes = file.end().bytes();
    return Bytes(bytes.begin(), bytes.end());
}

TEST_F(PixbufLoaderTest, ADrawingTooSlowToPaintGivesNoImage) {
    const Bytes slow = slowDrawing();
    // The bound set low, so that the test is quick; the default is a few seconds.
    ASSERT_EQ(setenv("DRW_PIXBUF_MAX_SECONDS", "0.2", 1), 0);
    // The clock starts after the drawing is built, so only the load is timed.
    const auto start = std::chrono::steady_clock::now();
    Result result;
    load(slow, result, 1 << 20, 4000, 4000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The variable is cleared before the small image is loaded, so that load and the later tests
    // run under the default bound.
    unsetenv("DRW_PIXBUF_MAX_SECONDS");
    EXPECT_EQ(result.pixbuf, nullptr);
    EXPECT_NE(result.error.find("takes longer than 0.2 s"), std::string::npos) << result.error;
    EXPECT_LT(seconds, 3.0);
    // A small image of it is quick and made as ever.
    Result small;
    // 64 x 64 is 4096 pixels, about 3900 times fewer than the 16 million asked for above.
    load(slow, small, 1 << 20, 64, 64);
    EXPECT_NE(small.pixbuf, nullptr) << small.error;
}

TEST_F(PixbufLoaderTest, DamagedDrawingsEndInAnErrorWithWords) {
    std::vector<std::pair<std::string, Bytes>> corpus;
    for (const fs::path& path : examples()) {
        const Bytes whole = readFile(path);
        // Every third length is cut, from one byte up: a file of 10 bytes gives 1, 4 and 7. The
        // empty file has its own case in an earlier test.
        for (size_t n = 1; n < whole.size(); n += 3)
            corpus.emplace_back(path.filename().string() + " cut at " + std::to_string(n),
                                Bytes(whole.begin(), whole.begin() + long(n)));
        for (size_t at = 0; at < whole.size(); at += 5)
            for (const unsigned char value : {0x00, 0xFF, ~whole[at] & 0xFF}) {
                // A value the byte already has would leave the drawing whole, so it is skipped: a
                // byte of 0x00 is tried only as 0xFF, which is also its complement.
                if (value == whole[at]) continue;
                Bytes damaged = whole;
                damaged[at] = value;
                corpus.emplace_back(path.filename().string() + " byte " + std::to_string(at) +
                                        " = " + std::to_string(value),
                                    damaged);
            }
    }
    for (const fs::path& path : drawingsIn(fs::path(DRW_SOURCE_DIR) / "tests/crashers"))
        corpus.emplace_back(path.filename().string(), readFile(path));

    size_t refused = 0;
    for (const auto& [name, bytes] : corpus) {
        Result result;
        load(bytes, result, 512, 64, 48);
        if (result.pixbuf == nullptr) {
            ++refused;
            EXPECT_NE(result.error.find("DRW drawing: "), std::string::npos)
                << name << ": " << result.error;
            EXPECT_GT(result.error.size(), std::string("Cannot read the DRW drawing: ").size())
                << name;
        } else {
            // Damage may leave a readable drawing, and an image is then a valid outcome, but it
            // must still have the size asked for.
            EXPECT_EQ(result.width, 64) << name;
        }
        if (HasFailure()) return;
    }
    // Without this check, a loader that accepted almost everything would pass the loop above.
    EXPECT_GT(refused, corpus.size() / 2);
}

// Every door gives the same image when no size is asked for: drwtool's render, libdrw's
// export and render with default options, and this loader, for each example (the Python
// module's door is in its own tests). drwtool's PNG is the library's byte for byte; the loader's
// pixels are the library's render at its default size.
TEST_F(PixbufLoaderTest, EveryDoorGivesTheSameDefaultImage) {
    // The folder lies inside the suite's own, so the teardown removes the images with it.
    const fs::path folder = fs::path(folder_) / "doors";
    fs::create_directories(folder);
    for (const fs::path& path : examples()) {
        SCOPED_TRACE(path.filename().string());
        drw_document* document = drw_new();
        ASSERT_EQ(drw_load_file(document, path.c_str()), DRW_OK);
        int32_t width = 0, height = 0;
        ASSERT_EQ(drw_image_size(document, 0, 0, DRW_SIZE_FIT, &width, &height), DRW_OK);
        EXPECT_LE(std::max(width, height), DRW_DEFAULT_BOX);

        // The C door: an export with the default options, and a render at the default size.
        const fs::path library = folder / (path.stem().string() + "-library.png");
        ASSERT_EQ(drw_export_file(document, library.c_str(), DRW_FORMAT_PNG, nullptr), DRW_OK);
        drw_render_options options;
        drw_render_options_init(&options);
        options.width = width;
        options.height = height;
        // Three bytes a pixel and no padding: a width of 100 gives rows of 300 bytes.
        const size_t stride = static_cast<size_t>(width) * 3;
        Bytes rendered(stride * static_cast<size_t>(height));
        ASSERT_EQ(drw_render(document, &options, DRW_PIXEL_RGB, rendered.data(), stride), DRW_OK);
        drw_free(document);

        // drwtool's door: render with no size.
        const fs::path tool = folder / (path.stem().string() + "-drwtool.png");
        const std::string command = std::string("'") + DRWTOOL_PATH + "' render '" + path.string() +
                                    "' '" + tool.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(readFile(tool), readFile(library)) << "drwtool's default image is libdrw's";

        // The loader's door, asked for no size.
        Result result;
        load(readFile(path), result);
        ASSERT_NE(result.pixbuf, nullptr) << result.error;
        ASSERT_EQ(result.width, width);
        ASSERT_EQ(result.height, height);
        // Only the first stride bytes of each row are compared, because the loader's rows may be
        // padded while the rendered ones are not. The sum counts unlike rows, not unlike bytes.
        const guchar* pixels = gdk_pixbuf_read_pixels(result.pixbuf);
        const int rowstride = gdk_pixbuf_get_rowstride(result.pixbuf);
        size_t differing = 0;
        for (int32_t y = 0; y < height; ++y)
            differing +=
                std::memcmp(pixels + static_cast<size_t>(y) * rowstride,
                            rendered.data() + static_cast<size_t>(y) * stride, stride) != 0;
        EXPECT_EQ(differing, 0u) << "rows of the loader's image unlike libdrw's render";
    }
}

// A size the program asks for that no image may have, and a failed allocation at each step of
// the load and the painting: each ends in gdk-pixbuf's out-of-memory error with words, or in
// the image where the failure was one the painting can do without, and leaves no block behind.
TEST_F(PixbufLoaderTest, ImagesTooLargeAndFailedAllocationsEndInAMemoryError) {
    // The drawing mixes a rectangle, a text with its string and a 2 x 2 bitmap with its 12 bytes
    // of pixels, so that the failures below also strike while the records that follow an object
    // are read.
    drw::ObjectRecord text = drwtest::textRecord(40, 10, 10);
    const drwtest::Bytes built =
        drwtest::drawingOfVersion(4)
            .object(drwtest::frameRecord(drw::kFileRectangle, 0, 0, 300, 200, 0x40, 0x00336699))
            .object(text)
            .record(drw::kRecordString, drwtest::stringData("label"))
            .object(drwtest::bitmapRecord(0, 0, 100, 100, 2, 2))
            .record(6, drwtest::bitmapRowData(2, 2, drwtest::Bytes(12, 0x80)))
            .end()
            .bytes();
    const Bytes drawing(built.begin(), built.end());

    for (const auto& [width, height] :
         {std::pair{DRW_MAX_IMAGE_SIDE + 1, 10}, std::pair{30000, 30000}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Result result;
        load(drawing, result, 1000, width, height);
        EXPECT_EQ(result.pixbuf, nullptr);
        EXPECT_EQ(result.domainCode, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY) << result.error;
        EXPECT_NE(result.error.find("Cannot paint the DRW drawing: "), std::string::npos)
            << result.error;
    }

    // The count before the first failure is the mark that each round must come back to.
    const int64_t before = krnTestLiveBlocks("");
    bool finished = false;
    int64_t failures = 0;
    // Round n fails the nth allocation, and the first round that never reaches its failure ends
    // the loop. If a load made 300 allocations, rounds 1 to 300 would be hit and round 301 would
    // have to give the image.
    for (int64_t n = 1; n <= 20000 && !finished; ++n) {
        Result result;
        krnTestFailAllocation(n);
        load(drawing, result, 1000, 64, 48);
        // The hit is read before the reset, and the reset comes before the checks, so that no
        // allocation made by the checks is failed.
        const bool hit = krnTestAllocationFailureHit() != 0;
        krnTestResetFaults();
        if (!hit) {
            EXPECT_NE(result.pixbuf, nullptr) << result.error;
            finished = true;
        } else if (++failures, result.pixbuf == nullptr) {
            EXPECT_EQ(result.domainCode, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY)
                << "allocation " << n << ": " << result.error;
            EXPECT_NE(result.error.find("DRW drawing"), std::string::npos)
                << "allocation " << n << ": " << result.error;
        } else {
            EXPECT_EQ(result.width, 64) << "allocation " << n;
        }
        // The result is still alive here, so the count has to match even while an image is held.
        ASSERT_EQ(krnTestLiveBlocks(""), before) << "allocation " << n << " leaked";
        if (HasFailure()) return;
    }
    EXPECT_TRUE(finished) << "still failing after 20000 allocations";
    // With no failure hit, the first round would end the loop and the test would have shown
    // nothing.
    EXPECT_GT(failures, 0) << "no allocation was failed";
}

} // namespace
