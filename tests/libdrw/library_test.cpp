// libdrw's documents: loading from files and memory, what they report, the statuses and
// messages of failures, the description and the export writers, each checked against the
// filter called directly with the host's records.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "drw_builder.h"
#include "examples.h"
#include "filter_host.h"

namespace drwtest {
namespace {

// Lets Document free its handle on each way out of a test, including the early return that a
// failed ASSERT makes.
struct DocumentDeleter {
    void operator()(drw_document* document) const { drw_free(document); }
};
using Document = std::unique_ptr<drw_document, DocumentDeleter>;

// Uses EXPECT rather than ASSERT, because an ASSERT returns without a value and so does not
// compile in a function that returns one. A failed load is therefore recorded with its message,
// and the caller still gets the document and carries on with it.
Document loaded(const std::string& path) {
    Document document(drw_new());
    EXPECT_EQ(drw_load_file(document.get(), path.c_str()), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

// The output callback for the tests that want the whole text. userData must point to a
// std::string. Returning 0 accepts the piece; the callbacks further down return 1 to refuse one.
int appendTo(void* userData, const void* data, size_t size) {
    auto* out = static_cast<std::string*>(userData);
    out->append(static_cast<const char*>(data), size);
    return 0;
}

// Collects a whole description in memory. A failure is recorded but whatever arrived before it is
// still returned, so a comparison by the caller may fail as well.
std::string dumped(drw_document* document, drw_dump_format format) {
    std::string out;
    EXPECT_EQ(drw_dump(document, format, appendTo, &out), DRW_OK) << drw_error_message(document);
    return out;
}

// Sets just the two sides on top of the initialised options, so the rest of an export runs on the
// library's defaults. The small default size keeps the picture formats quick to write.
std::string exported(drw_document* document, drw_format format, int32_t width = 120,
                     int32_t height = 90) {
    drw_export_options options;
    drw_export_options_init(&options);
    options.width = width;
    options.height = height;
    std::string out;
    EXPECT_EQ(drw_export(document, format, &options, appendTo, &out), DRW_OK)
        << drw_error_message(document);
    return out;
}

class Library : public FilterTest {};

// A size that is given is sized by the rule of the filter's info call; a missing one by the
// library's own defaults (ImageSizeWithoutASide below).
TEST_F(Library, ImageSizeIsWhatTheFiltersInfoReportsForEverySizeAndMode) {
    // A square, a wide shape, the smallest size, and two extreme ratios that use 32767, the
    // largest signed 16-bit value, on either side.
    const std::pair<int32_t, int32_t> sizes[] = {
        {800, 800}, {800, 300}, {1, 1}, {32767, 7}, {1, 32767}};
    for (const Example& example : exampleDrawings()) {
        Document document = loaded(example.path);
        for (const auto& [width, height] : sizes) {
            for (const drw_size_mode mode : {DRW_SIZE_FIT, DRW_SIZE_EXACT}) {
                SCOPED_TRACE(example.name + " " + std::to_string(width) + " x " +
                             std::to_string(height) + " mode " + std::to_string(mode));
                // The filter takes the mode as a number: 1 for the exact size, 0 for fitting.
                const InfoResult info =
                    callInfo(example.path, width, height, mode == DRW_SIZE_EXACT ? 1 : 0);
                // Starts from a value that is no size, so a call that reports success without
                // writing its results can't match by chance.
                int32_t w = -1;
                int32_t h = -1;
                const drw_status status =
                    drw_image_size(document.get(), width, height, mode, &w, &h);
                // The filter reports success as 1 and the library as DRW_OK, so the two outcomes
                // are compared as booleans. Both refusing a size counts as agreement, and the
                // sizes are then not compared.
                ASSERT_EQ(info.status == 1, status == DRW_OK) << drw_error_message(document.get());
                if (status != DRW_OK) continue;
                EXPECT_EQ(w, info.info.width);
                EXPECT_EQ(h, info.info.height);
            }
        }
    }
}

// Counts the objects in three ways that have to agree: by enumerating the filter's own vector,
// from the layer's info, and by adding up the counts per kind. The vector and the document are
// loaded separately from the same file.
TEST_F(Library, LayersAndObjectCountsAreWhatTheFilterLoads) {
    for (const Example& example : exampleDrawings()) {
        SCOPED_TRACE(example.name);
        TestVector vector;
        ASSERT_EQ(callLoadVector(example.path, vector.get()), 1);
        Document document = loaded(example.path);
        const size_t layers = drw_layer_count(document.get());
        ASSERT_EQ(static_cast<int32_t>(layers), vecGetLayerCount(vector.get()));
        // The counts over all layers, held against the sum of the single layers once the loop has
        // gone through them.
        size_t total[DRW_KIND_COUNT];
        ASSERT_EQ(drw_count_objects(document.get(), DRW_ALL_LAYERS, total), DRW_OK);
        size_t sum[DRW_KIND_COUNT] = {};
        for (size_t i = 0; i < layers; ++i) {
            drw_layer_info info;
            ASSERT_EQ(drw_get_layer(document.get(), i, &info), DRW_OK);
            LayerHandle layer{};
            ASSERT_EQ(vecGetLayerByIndex(vector.get(), static_cast<int32_t>(i), &layer), 1);
            size_t count = 0;
            // The lambda captures nothing, so that it converts to the plain function pointer the
            // call takes. The counter reaches it through the user pointer instead.
            vecEnumObjects(
                vector.get(), &layer,
                [](VectorHandle*, ObjectHandle*, void* n) -> int32_t {
                    ++*static_cast<size_t*>(n);
                    return 1;
                },
                &count, 0);
            EXPECT_EQ(info.object_count, count);
            EXPECT_NE(info.name, nullptr);
            size_t counts[DRW_KIND_COUNT];
            ASSERT_EQ(drw_count_objects(document.get(), i, counts), DRW_OK);
            // Adding up the kinds of one layer has to give the enumerated count, which shows that
            // no object is missing from the kinds or counted under two of them.
            size_t inLayer = 0;
            for (size_t k = 0; k < DRW_KIND_COUNT; ++k) {
                inLayer += counts[k];
                sum[k] += counts[k];
                // A name is required just for the kinds that occur in the layer, so a kind without
                // objects is not checked here.
                if (counts[k] > 0) {
                    EXPECT_NE(drw_kind_name(static_cast<uint32_t>(k)), nullptr);
                }
            }
            EXPECT_EQ(inLayer, count);
        }
        for (size_t k = 0; k < DRW_KIND_COUNT; ++k)
            EXPECT_EQ(sum[k], total[k]) << "kind " << k;
        // The comparisons are strict: an example whose extents had no width or no height would
        // fail.
        drw_rect extents{};
        ASSERT_EQ(drw_get_extents(document.get(), &extents), DRW_OK);
        EXPECT_LT(extents.x0, extents.x1);
        EXPECT_LT(extents.y0, extents.y1);
    }
}

TEST_F(Library, AMemoryLoadIsAFileLoadAndLeavesNoFileBehind) {
    const std::string folder = tempPath("spool");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The text is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the variable changes. Later, saved serves only to tell an unset variable from an
    // empty one.
    const char* saved = getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    // Points temporary files at a new, empty folder, so that whatever a load leaves there can be
    // found at the end.
    setenv("TMPDIR", folder.c_str(), 1);
    for (const Example& example : exampleDrawings()) {
        SCOPED_TRACE(example.name);
        const Bytes bytes = readFile(example.path);
        Document fromMemory(drw_new());
        ASSERT_EQ(drw_load_memory(fromMemory.get(), bytes.data(), bytes.size(), "given.drw"),
                  DRW_OK)
            << drw_error_message(fromMemory.get());
        Document fromFile = loaded(example.path);
        // The descriptions stand in for the documents: equal JSON text means both loads gave the
        // same drawing as far as the description tells.
        EXPECT_EQ(dumped(fromMemory.get(), DRW_DUMP_JSON), dumped(fromFile.get(), DRW_DUMP_JSON));
        // Half of the bytes go into the document that has just loaded the whole drawing. The name
        // passed with the bytes has to head the message, as there is no path to report.
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
        EXPECT_EQ(drw_load_memory(fromMemory.get(), cut.data(), cut.size(), "given.drw"),
                  DRW_ERR_TRUNCATED);
        EXPECT_NE(std::string(drw_error_message(fromMemory.get())).find("given.drw: "),
                  std::string::npos)
            << drw_error_message(fromMemory.get());
    }
    // A variable that was not set before is removed again rather than left empty, since programs
    // may treat the two differently.
    if (saved != nullptr)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> left;
    // Names that start with a dot are passed over, which drops the . and .. entries of the folder.
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') left.push_back(entry->d_name);
    closedir(dir);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

// One load that must fail, with the status and a part of the message to expect from it.
struct FailureCase {
    const char* name;
    Bytes bytes; // empty: the path names no file
    drw_status status;
    const char* words;
};

TEST_F(Library, EachFailureHasItsStatusAndAMessageNamingTheFile) {
    const Bytes whole = readFile(exampleDrawings().front().path);
    // A small bitmap whose sizes agree with each other: 2 pixels of 8 bits make a row of 2 bytes,
    // the stride given. The depth is then what the load has to object to.
    drw::ObjectRecord bitmap = objectRecord(drw::kFileBitmap);
    bitmap.payload.bitmap.bitsPerPixel = 8;
    bitmap.payload.bitmap.width = 2;
    bitmap.payload.bitmap.height = 2;
    bitmap.payload.bitmap.rowStride = 2;
    const FailureCase cases[] = {
        {"cut_short.drw", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
         DRW_ERR_TRUNCATED, "file cut short or unreadable (-7)"},
        {"unknown_generation.drw", DrwBuilder(true).header(7).stamp().end().bytes(),
         DRW_ERR_CONTENT, "invalid or unsupported content (-9)"},
        {"bitmap_of_8_bits.drw", DrwBuilder().version(4).layer().object(bitmap).end().bytes(),
         DRW_ERR_DEPTH, "unsupported bitmap depth (-27)"},
        {"absent.drw", {}, DRW_ERR_OPEN, "cannot open"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without bytes gets a path but no file, which is how the missing file is produced.
        const std::string path = c.bytes.empty() ? tempPath(c.name) : writeTemp(c.name, c.bytes);
        // Each case starts from a document that already holds a drawing. Otherwise the layer count
        // of 0 after the failure would prove nothing.
        Document document = loaded(exampleDrawings().front().path);
        EXPECT_EQ(drw_load_file(document.get(), path.c_str()), c.status);
        const std::string message = drw_error_message(document.get());
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        // A failed load leaves no drawing, not the one before.
        EXPECT_EQ(drw_layer_count(document.get()), 0u);
        // appendTo would write through the null pointer it is given here, so the dump has to
        // refuse before its first call to the callback.
        EXPECT_EQ(drw_dump(document.get(), DRW_DUMP_TEXT, appendTo, nullptr), DRW_ERR_NO_DRAWING);
        EXPECT_STRNE(drw_status_string(c.status), "");
    }

    Document folder(drw_new());
    EXPECT_EQ(drw_load_file(folder.get(), tempPath("").c_str()), DRW_ERR_OPEN);
    // Setting the path succeeds even though no such library exists; the failure shows at the load.
    // The same document must then work once the path is right, and the successful load has to
    // clear the earlier message.
    Document noFilter(drw_new());
    ASSERT_EQ(drw_set_filter_path(noFilter.get(), tempPath("libnothing.so").c_str()), DRW_OK);
    EXPECT_EQ(drw_load_file(noFilter.get(), exampleDrawings().front().path.c_str()),
              DRW_ERR_FILTER);
    EXPECT_NE(std::string(drw_error_message(noFilter.get())).find("cannot load the filter"),
              std::string::npos);
    ASSERT_EQ(drw_set_filter_path(noFilter.get(), DRW_FILTER_PATH), DRW_OK);
    EXPECT_EQ(drw_load_file(noFilter.get(), exampleDrawings().front().path.c_str()), DRW_OK);
    EXPECT_STREQ(drw_error_message(noFilter.get()), "");
}

TEST_F(Library, TheDescriptionIsStreamedAndAFailingOutputEndsIt) {
    const Example example = exampleDrawings().front();
    Document document = loaded(example.path);
    // Keeps the accepted text and counts the calls, so that a test can choose which call is
    // refused.
    struct Chunks {
        size_t calls = 0;
        size_t refuseAt = 0; // 0: accept all
        std::string text;
    };
    const auto take = [](void* userData, const void* data, size_t size) -> int {
        auto* chunks = static_cast<Chunks*>(userData);
        ++chunks->calls;
        // The count is raised first, so refuseAt is 1 for the first call. Later calls are refused
        // as well, and a refused piece is not added to the text.
        if (chunks->refuseAt != 0 && chunks->calls >= chunks->refuseAt) return 1;
        chunks->text.append(static_cast<const char*>(data), size);
        return 0;
    };
    Chunks all;
    ASSERT_EQ(drw_dump(document.get(), DRW_DUMP_JSON, take, &all), DRW_OK);
    EXPECT_EQ(all.text, dumped(document.get(), DRW_DUMP_JSON));
    EXPECT_EQ(all.text.front(), '{');
    // A drawing far larger than the output buffer reaches the callback in pieces of bounded
    // size as it is walked, not as one text built first.
    DrwBuilder file;
    file.version(4).layer(1, 20000);
    drw::ObjectRecord line = objectRecord(drw::kFileLine);
    for (int i = 0; i < 20000; ++i) {
        // Gives each line its own coordinates: the first runs from 0 to 7, the last from 19999 to
        // 20006.
        line.payload.line.startX = i;
        line.payload.line.endX = i + 7;
        file.object(line);
    }
    const std::string large = writeTemp("many-lines.drw", file.end().bytes());
    Document many = loaded(large);
    // Records the sizes alone, as the text itself is not needed here.
    struct Sizes {
        size_t calls = 0;
        size_t largest = 0;
        size_t total = 0;
    } sizes;
    ASSERT_EQ(drw_dump(
                  many.get(), DRW_DUMP_TEXT,
                  [](void* userData, const void*, size_t size) -> int {
                      auto* s = static_cast<Sizes*>(userData);
                      ++s->calls;
                      s->largest = std::max(s->largest, size);
                      s->total += size;
                      return 0;
                  },
                  &sizes),
              DRW_OK);
    // The text must exceed 2 MiB while no piece exceeds 128 KiB. Such pieces already need more
    // than 16 calls, and the test asks for more than 30.
    EXPECT_GT(sizes.total, size_t{2} << 20);
    EXPECT_LE(sizes.largest, size_t{128} << 10);
    EXPECT_GT(sizes.calls, 30u);

    Chunks refused;
    refused.refuseAt = 1;
    EXPECT_EQ(drw_dump(document.get(), DRW_DUMP_TEXT, take, &refused), DRW_ERR_IO);
    EXPECT_NE(std::string(drw_error_message(document.get())).find("cannot write"),
              std::string::npos);
    // The export writers must report a refused first piece with the same status as the dump. The
    // counter starts anew for each format, so the refusal falls on the first call of each.
    for (const drw_format format :
         {DRW_FORMAT_PNG, DRW_FORMAT_PDF, DRW_FORMAT_SVG, DRW_FORMAT_DRW}) {
        SCOPED_TRACE(format);
        Chunks failing;
        failing.refuseAt = 1;
        drw_export_options options;
        drw_export_options_init(&options);
        EXPECT_EQ(drw_export(document.get(), format, &options, take, &failing), DRW_ERR_IO);
    }
}

// A description many times the output buffer: identical lines, so every object's block must
// read the same but for its index, wherever the buffer's seams fall, and a refusal after the
// first piece ends the dump with that piece alone delivered.
TEST_F(Library, ALongDescriptionArrivesWholeAcrossTheOutputBuffer) {
    constexpr int kLines = 3000;
    DrwBuilder file;
    file.version(4).layer(1, kLines).layerName("many lines");
    drw::ObjectRecord line = objectRecord(drw::kFileLine);
    line.penWidth = 3;
    line.penColor = 0x00336699;
    line.payload.line.startX = 7;
    line.payload.line.startY = -11;
    // This number is looked for in the first block below, which shows that the blocks really hold
    // the line's data and are not merely equal to each other.
    line.payload.line.endX = 1234;
    line.payload.line.endY = 56;
    for (int i = 0; i < kLines; ++i)
        file.object(line);
    Document document = loaded(writeTemp("many_lines.drw", file.end().bytes()));
    // The start text includes the line break and the indentation, since the depth is what sets an
    // object's index apart from a layer's.
    struct Format {
        drw_dump_format format;
        const char* objectStart; // what starts each object's block, not a layer's
    };
    for (const Format f : {Format{DRW_DUMP_TEXT, "\n      - index: "},
                           Format{DRW_DUMP_JSON, "\n          \"index\": "}}) {
        SCOPED_TRACE(f.format);
        const std::string all = dumped(document.get(), f.format);
        ASSERT_GT(all.size(), size_t{256} * 1024); // several buffers
        std::vector<std::string> blocks;
        // Cuts the text at each object's start. The search resumes one character further on so as
        // not to find the same start again, and the last block runs to the end of the text.
        for (size_t at = all.find(f.objectStart); at != std::string::npos;) {
            const size_t next = all.find(f.objectStart, at + 1);
            std::string block = all.substr(at, next == std::string::npos ? next : next - at);
            // The index, then the rest of its line.
            const size_t digits = std::strlen(f.objectStart);
            const size_t end = block.find_first_not_of("0123456789", digits);
            // The number of blocks stored so far is the index to expect: the third block is
            // checked while two are stored, so it must read 2.
            EXPECT_EQ(block.substr(digits, end - digits), std::to_string(blocks.size()));
            // Drops the index and keeps what follows it, so that the blocks can be compared as
            // they are.
            blocks.push_back(block.substr(end));
            at = next;
        }
        ASSERT_EQ(blocks.size(), size_t{kLines});
        EXPECT_NE(blocks.front().find("1234"), std::string::npos) << blocks.front();
        // Blocks 1 to 2998 are compared with block 0. The last one is left out because it also
        // holds whatever closes the layer and the document.
        for (size_t i = 1; i + 1 < blocks.size(); ++i)
            ASSERT_EQ(blocks[i], blocks.front()) << "object " << i;

        struct FirstPiece {
            size_t calls = 0;
            std::string text;
        } first;
        // Accepts the first piece and refuses the second, so the dump is broken off in the middle
        // rather than at its start.
        const auto takeOne = [](void* userData, const void* data, size_t size) -> int {
            auto* piece = static_cast<FirstPiece*>(userData);
            if (++piece->calls > 1) return 1;
            piece->text.append(static_cast<const char*>(data), size);
            return 0;
        };
        EXPECT_EQ(drw_dump(document.get(), f.format, takeOne, &first), DRW_ERR_IO);
        // Exactly two calls: the one accepted and the one refused. A third would mean that the
        // dump went on after the refusal.
        EXPECT_EQ(first.calls, 2u);
        ASSERT_FALSE(first.text.empty());
        // The accepted piece must be the beginning of the full text, with nothing skipped or
        // changed.
        EXPECT_EQ(all.compare(0, first.text.size(), first.text), 0);
    }
}

TEST_F(Library, ExportsWriteEachFormatAndTheSavedDrawingLoadsTheSame) {
    for (const Example& example : exampleDrawings()) {
        SCOPED_TRACE(example.name);
        Document document = loaded(example.path);
        // The three picture formats are recognised by their opening bytes alone; what they draw is
        // not compared here.
        EXPECT_EQ(exported(document.get(), DRW_FORMAT_PNG).substr(0, 8), "\x89PNG\r\n\x1A\n");
        EXPECT_EQ(exported(document.get(), DRW_FORMAT_PDF).substr(0, 5), "%PDF-");
        EXPECT_EQ(exported(document.get(), DRW_FORMAT_SVG).substr(0, 5), "<?xml");
        // The DRW export is the filter's save, byte for byte.
        TestVector vector;
        // The filter saves a vector it loaded itself, and that file is the measure for both the
        // export through the callback and drw_save.
        ASSERT_EQ(callLoadVector(example.path, vector.get()), 1);
        const std::string direct = tempPath(example.name + ".saved.drw");
        ASSERT_EQ(callSave(vector.get(), direct), 1);
        const Bytes expected = readFile(direct);
        const std::string saved = exported(document.get(), DRW_FORMAT_DRW);
        EXPECT_TRUE(Bytes(saved.begin(), saved.end()) == expected);
        const std::string viaSave = tempPath(example.name + ".drw");
        ASSERT_EQ(drw_save(document.get(), viaSave.c_str()), DRW_OK);
        EXPECT_TRUE(readFile(viaSave) == expected);

        // The file writer: the extension names the format; an unknown one writes nothing.
        const std::string path = tempPath(example.name + ".svg");
        ASSERT_EQ(drw_export_file(document.get(), path.c_str(), DRW_FORMAT_AUTO, nullptr), DRW_OK);
        const Bytes svg = readFile(path);
        EXPECT_EQ(std::string(svg.begin(), svg.begin() + 5), "<?xml");
        const std::string unknown = tempPath(example.name + ".bmp");
        EXPECT_EQ(drw_export_file(document.get(), unknown.c_str(), DRW_FORMAT_AUTO, nullptr),
                  DRW_ERR_FORMAT);
        EXPECT_TRUE(readFile(unknown).empty());
    }
    // The extension is matched without regard to case, and a bare format name works too. Only the
    // last extension counts, so x.drw.txt is not a drawing, and a dot in a folder's name is not
    // taken for one.
    EXPECT_EQ(drw_format_from_name("a/b.Pdf"), DRW_FORMAT_PDF);
    EXPECT_EQ(drw_format_from_name("PNG"), DRW_FORMAT_PNG);
    EXPECT_EQ(drw_format_from_name("x.drw.txt"), DRW_FORMAT_AUTO);
    EXPECT_EQ(drw_format_from_name("folder.svg/file"), DRW_FORMAT_AUTO);
}

// Goes through calls on an empty document, null arguments and numbers outside the enumerations,
// each of which must come back as a status or a zero count.
TEST_F(Library, CallsOutOfOrderOrWithoutArgumentsAreRefused) {
    Document document(drw_new());
    drw_render_options options;
    drw_render_options_init(&options);
    uint8_t pixel[4];
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGB, pixel, 3), DRW_ERR_NO_DRAWING);
    EXPECT_EQ(drw_save(document.get(), tempPath("never.drw").c_str()), DRW_ERR_NO_DRAWING);
    EXPECT_EQ(drw_load_file(nullptr, "x"), DRW_ERR_ARGUMENT);
    EXPECT_EQ(drw_load_file(document.get(), nullptr), DRW_ERR_ARGUMENT);
    EXPECT_EQ(drw_layer_count(nullptr), 0u);
    EXPECT_STREQ(drw_version(), "1.0.0");
    // The limits a new document starts with: 1 GiB for an image and 268435456 pixels for a
    // picture.
    EXPECT_EQ(drw_get_limit(document.get(), DRW_LIMIT_IMAGE_BYTES), uint64_t{1} << 30);
    EXPECT_EQ(drw_get_limit(document.get(), DRW_LIMIT_PICTURE_PIXELS), uint64_t{1} << 28);
    // Numbers outside an enumeration, as a C caller may pass them.
    EXPECT_EQ(drw_set_limit(document.get(), static_cast<drw_limit>(9), 1), DRW_ERR_ARGUMENT);
    // These checks need a loaded drawing, because an empty document is refused with
    // DRW_ERR_NO_DRAWING, as the render above shows, and that could hide the answer about the
    // argument.
    Document drawing = loaded(exampleDrawings().front().path);
    EXPECT_EQ(drw_render(drawing.get(), &options, static_cast<drw_pixel_format>(7), pixel, 3),
              DRW_ERR_ARGUMENT);
    // An unknown format has its own status, unlike the other bad numbers here, which count as bad
    // arguments.
    EXPECT_EQ(drw_export(drawing.get(), static_cast<drw_format>(99), nullptr, appendTo, nullptr),
              DRW_ERR_FORMAT);
    EXPECT_EQ(drw_dump(drawing.get(), static_cast<drw_dump_format>(-1), appendTo, nullptr),
              DRW_ERR_ARGUMENT);
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(drw_image_size(drawing.get(), 10, 10, static_cast<drw_size_mode>(5), &w, &h),
              DRW_ERR_ARGUMENT);
    // There is no result to check; freeing null passes by returning at all.
    drw_free(nullptr);
}

} // namespace
} // namespace drwtest
