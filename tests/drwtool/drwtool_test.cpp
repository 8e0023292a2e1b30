// drwtool run as a subprocess, as a user runs it: renders, conversions, inspection, failures
// and usage, checked against what the filter gives in this process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "drw_builder.h"
#include "examples.h"
#include "filter_host.h"
#include "png_image.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using drwtest::Bytes;

using drwtest::countOf;
using drwtest::drwtool;
using drwtest::examplePath;
using drwtest::folderEntries;
using drwtest::freshFolder;
using drwtest::modeOf;
using drwtest::readText;
using drwtest::runProgram;
using drwtest::ToolRun;
using drwtest::writeText;

// What the filter loads from a drawing: objects per layer.
std::vector<size_t> objectsPerLayer(const std::string& path) {
    // The drawing is loaded here in the test process, so these counts do not depend on what
    // drwtool prints and can be held against its output.
    drwtest::TestVector vector;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns one. A failed load is recorded with the path and the walk
    // still runs.
    EXPECT_EQ(drwtest::callLoadVector(path, vector.get()), 1) << path;
    std::vector<size_t> counts;
    // The enumeration callbacks are lambdas without captures, since only those convert to plain
    // function pointers. What they need travels through the void pointer instead, and this struct
    // bundles it: the vector handle and the list to fill.
    struct Walk {
        VectorHandle* vector;
        std::vector<size_t>* counts;
    } walk{vector.get(), &counts};
    vecEnumLayers(
        vector.get(),
        [](VectorHandle* v, LayerHandle* layer, void* data) -> int32_t {
            auto* w = static_cast<Walk*>(data);
            size_t count = 0;
            // The inner walk runs to its end before the outer callback goes on. The counter is a
            // local of the outer callback, so it starts at 0 for each layer.
            vecEnumObjects(
                v, layer,
                [](VectorHandle*, ObjectHandle*, void* n) -> int32_t {
                    ++*static_cast<size_t*>(n);
                    return 1;
                },
                &count, 0);
            // Pushed once per layer, also when the count is 0, so an empty layer keeps its place
            // and index i stays the i-th enumerated layer.
            w->counts->push_back(count);
            return 1;
        },
        &walk);
    return counts;
}

// Counts pixels, not bytes: a pixel with one, two or three channels below 255 adds one.
size_t nonWhitePixels(const drwtest::RgbImage& image) {
    size_t count = 0;
    // Writing the bound as i + 2 < size avoids size - 2, which would wrap around for an empty
    // image. With 7 bytes the loop visits 0 and 3 and stops at 6, as 8 is not below 7, so an
    // incomplete last pixel is never read.
    for (size_t i = 0; i + 2 < image.pixels.size(); i += 3)
        if (image.pixels[i] != 255 || image.pixels[i + 1] != 255 || image.pixels[i + 2] != 255)
            ++count;
    return count;
}

// A version 4 drawing with one layer of three objects whose every field the dump must show.
Bytes smallDrawing() {
    // The values below are tied to the text expected in ShowsEveryFieldOfEachObject. Changing one
    // here means changing the matching line there.
    drwtest::DrwBuilder file;
    file.version(4).drawingWord(0x12345678).layer(1, 3).layerName("Ground floor");
    drw::ObjectRecord line = drwtest::objectRecord(drw::kFileLine);
    // The dump must show pen style 1 as "dash", and the width of 10 set next as 2, so neither
    // field is printed as it is stored.
    line.penStyle = 1;
    line.penWidth = 10;
    // The stored colour has red in its lowest byte: 0x00CC6633 is red 0x33, green 0x66, blue 0xCC,
    // which the dump must show as #3366cc.
    line.penColor = 0x00CC6633;
    line.payload.line.startX = 10;
    // Vertical coordinates change sign on the way to the dump: the 20 stored here is expected as
    // -20, while startX 10 stays 10.
    line.payload.line.startY = 20;
    line.payload.line.endX = 110;
    line.payload.line.endY = 20;
    file.object(line);
    drw::ObjectRecord box = drwtest::objectRecord(drw::kFileRectangle);
    // This one style byte must come out as two dumped fields, style "hatched" and hatch "cross".
    box.payload.frame.brush.style = 0xC4;
    // With red in the lowest byte this is pure red, #ff0000. Read in the opposite order it would
    // come out blue, so the test notices swapped channels.
    box.payload.frame.brush.color = 0x000000FF;
    box.payload.frame.left = 0;
    box.payload.frame.top = 0;
    box.payload.frame.right = 50;
    box.payload.frame.bottom = 40;
    file.object(box);
    drw::ObjectRecord text = drwtest::objectRecord(drw::kFileText);
    text.payload.text.height = 30;
    text.payload.text.anchorX = 5;
    text.payload.text.anchorY = 60;
    // Stored 0x06 is expected in the dump as value 9, horizontal right and vertical bottom, so the
    // stored number and the reported one differ.
    text.payload.text.alignment = 0x06;
    file.object(text);
    // The string is a record of its own, added right after the text object it belongs to. The byte
    // 0xE9 is é in a single-byte Latin encoding, and the dump must give it as the two UTF-8 bytes
    // C3 A9.
    file.record(drw::kRecordString, Bytes{'C', 'a', 'f', 0xE9});
    return file.end().bytes();
}

// Damaged inputs and what the tool must say about them.
struct Damage {
    // Serves both as the trace label and as the name of the test's scratch folder, so it has to be
    // unique and usable as a folder name.
    const char* name;
    Bytes bytes;
    // Searched for as a substring of stderr, number in brackets included, so the tool may put
    // other text such as the file name around it.
    const char* words;
};

// The order matters to AFailedConversionKeepsTheExistingOutput, which takes the first entry
// through front(). Putting another entry first changes which damage that test covers.
std::vector<Damage> damagedFiles() {
    const Bytes whole = drwtest::readFile(examplePath("floorplan"));
    drw::ObjectRecord bitmap = drwtest::objectRecord(drw::kFileBitmap);
    // The rest of the bitmap record agrees with this depth: 2 pixels of 8 bits fill 2 bytes, which
    // is the row stride set below. The depth is what the expected message names.
    bitmap.payload.bitmap.bitsPerPixel = 8;
    bitmap.payload.bitmap.width = 2;
    bitmap.payload.bitmap.height = 2;
    bitmap.payload.bitmap.rowStride = 2;
    // The cut file keeps the first half of a real example, rounded down by the integer division,
    // so it starts like a proper drawing and ends too early.
    return {
        {"cut_short", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
         "file cut short or unreadable (-7)"},
        {"unknown_generation", drwtest::DrwBuilder(true).header(7).stamp().end().bytes(),
         "invalid or unsupported content (-9)"},
        {"bitmap_of_8_bits", drwtest::DrwBuilder().version(4).layer().object(bitmap).end().bytes(),
         "unsupported bitmap depth (-27)"},
    };
}

// The parameter is the stem of an example drawing, which examplePath turns into a path. Each
// TEST_P below runs once for each stem.
class ExampleTest : public ::testing::TestWithParam<std::string> {};

// With no size given, at libdrw's default size.
TEST_P(ExampleTest, RendersAtTheSizeTheFilterReports) {
    const std::string path = examplePath(GetParam());
    drw_document* document = drw_new();
    ASSERT_EQ(drw_load_file(document, path.c_str()), DRW_OK);
    drwtest::InfoResult info;
    // Width and height 0 ask the library for its own size. The tool is run below without size
    // options, so the two must agree.
    ASSERT_EQ(drw_image_size(document, 0, 0, DRW_SIZE_FIT, &info.info.width, &info.info.height),
              DRW_OK);
    drw_free(document);
    const std::string out = freshFolder("render") + "/out.png";
    const ToolRun run = drwtool({"render", path, out});
    // Checked before the PNG is read, so a failed run shows the tool's own message instead of a
    // complaint about an unreadable image.
    ASSERT_EQ(run.exitCode, 0) << run.err;

    drwtest::RgbImage image;
    std::string error;
    ASSERT_TRUE(drwtest::readPng(out, image, error)) << error;
    EXPECT_EQ(image.width, info.info.width);
    EXPECT_EQ(image.height, info.info.height);
    // Dividing by 3 gives the number of pixels and by 100 one percent of them. An image of 200 by
    // 100 has 60000 bytes, so 20000 pixels, and needs more than 200 that are not white. A blank
    // page of the right size fails here.
    EXPECT_GT(nonWhitePixels(image), image.pixels.size() / 3 / 100) << "the drawing is missing";
}

TEST_P(ExampleTest, WritesTheDeliveredRowsFirstRowAtTheTop) {
    const std::string path = examplePath(GetParam());
    // The reference rows come from the filter in this process at the same 160 by 120 that the tool
    // is given below.
    const drwtest::RasterResult rows = drwtest::callLoadRaster(path, 160, 120);
    ASSERT_EQ(rows.status, 1);
    const drwtest::RgbImage expected = drwtest::imageFromRows(160, rows.rows);

    const std::string out = freshFolder("rows") + "/out.png";
    // The two sizes are spelled differently on purpose of coverage: a separate value after --width
    // and an equals sign in --height, both after the file names.
    const ToolRun run =
        drwtool({"render", path, out, "--exact-size", "--width", "160", "--height=120"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    drwtest::RgbImage image;
    std::string error;
    ASSERT_TRUE(drwtest::readPng(out, image, error)) << error;
    // The sizes are asserted first, because the pixel comparison means nothing between images of
    // different shape.
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 120);
    // Compared inside EXPECT_TRUE, so a mismatch gives the short message and not a printout of
    // pixel values. There are 160 x 120 x 3 = 57600 bytes.
    EXPECT_TRUE(image.pixels == expected.pixels) << "the PNG differs from the delivered rows";
}

TEST_P(ExampleTest, InfoAndDumpReportEveryLayerAndObject) {
    const std::string path = examplePath(GetParam());
    const std::vector<size_t> counts = objectsPerLayer(path);
    size_t total = 0;
    for (const size_t count : counts)
        total += count;

    const ToolRun info = drwtool({"info", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("format:        136\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("compression:   None\n"), std::string::npos) << info.out;
    // The line break after the number is part of the search, otherwise a count of 1 would also be
    // found in "12".
    EXPECT_NE(info.out.find("layers:        " + std::to_string(counts.size()) + "\n"),
              std::string::npos)
        << info.out;
    for (size_t i = 0; i < counts.size(); ++i) {
        // The tool numbers layers from 1 while counts starts at 0. The space after the number
        // keeps "layer 1" from matching "layer 10".
        const size_t at = info.out.find("  layer " + std::to_string(i + 1) + " ");
        ASSERT_NE(at, std::string::npos) << info.out;
        const std::string line = info.out.substr(at, info.out.find('\n', at) - at);
        // The colon before the count stops 3 from matching 13, and leaving " object" open at its
        // end accepts both "1 object" and "2 objects".
        EXPECT_NE(line.find(": " + std::to_string(counts[i]) + " object"), std::string::npos)
            << line;
    }

    const ToolRun text = drwtool({"dump", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The line break and the exact indentation tie the match to an object's own field at that
    // depth, so the count is one per object. A change of the dump's indentation must be followed
    // here.
    EXPECT_EQ(countOf(text.out, "\n        kind: "), total);
    const ToolRun json = drwtool({"dump", path, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(countOf(json.out, "\"kind\": "), total);
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
    // A plain count of characters, not a JSON parse. Brackets inside strings count too, so the
    // check relies on the example drawings having no unpaired bracket in their texts or names.
    EXPECT_EQ(countOf(json.out, "{"), countOf(json.out, "}"));
    EXPECT_EQ(countOf(json.out, "["), countOf(json.out, "]"));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, ::testing::ValuesIn(drwtest::exampleStems()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The stem becomes the last part of the test's name. gtest accepts
                             // only letters, digits and underscores there and wants names to be
                             // unique, which limits how example files may be called.
                             return info.param;
                         });

TEST(DrwtoolDump, ShowsEveryFieldOfEachObject) {
    const std::string path = drwtest::writeTemp("small.drw", smallDrawing());
    const ToolRun text = drwtool({"dump", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Neighbouring literals without a comma join into one string, so each block must appear in the
    // dump as consecutive lines with this order and indentation. A stray comma would split a block
    // into separate, weaker checks.
    for (const char* expected : {
             "drawingWord: 0x12345678\n",
             "    name: Ground floor\n",
             "        kind: line\n"
             "        pointA: (10, -20, 0)\n"
             "        pointB: (110, -20, 0)\n"
             "        pen:\n"
             "          style: dash\n"
             "          width: 2\n"
             "          color: #3366cc\n",
             "        kind: rectangle\n"
             "        pointA: (0, 0, 0)\n"
             "        pointB: (50, -40, 0)\n",
             "        brush:\n"
             "          style: hatched\n"
             "          color: #ff0000\n"
             "          hatch: cross\n",
             "        kind: text\n"
             "        anchor: (5, -60, 0)\n"
             "        text: \"Caf\xC3\xA9\"\n"
             "        alignment:\n"
             "          value: 9\n"
             "          horizontal: right\n"
             "          vertical: bottom\n"
             "        height: 30\n",
             "          face: Arial\n",
         })
        EXPECT_NE(text.out.find(expected), std::string::npos) << "missing:\n"
                                                              << expected << "in:\n"
                                                              << text.out;

    // Here --json stands before the file, while InfoAndDumpReportEveryLayerAndObject puts it
    // after, so both positions are covered.
    const ToolRun json = drwtool({"dump", "--json", path});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (const char* expected : {"\"name\": \"Ground floor\"", "\"kind\": \"line\"",
                                 "\"pointA\": {\"x\": 10, \"y\": -20, \"z\": 0}",
                                 "\"text\": \"Caf\xC3\xA9\"", "\"hatch\": \"cross\""})
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << " in:\n" << json.out;
}

TEST(DrwtoolFailures, ADamagedDrawingIsReportedInWordsAndWritesNothing) {
    for (const Damage& damage : damagedFiles()) {
        SCOPED_TRACE(damage.name);
        const std::string folder = freshFolder(damage.name);
        const std::string input = folder + "/input.drw";
        // Built from a pair of iterators, which keeps zero bytes. A string made from a plain char
        // pointer would end at the first one.
        writeText(input, std::string(damage.bytes.begin(), damage.bytes.end()));
        // The first list names its type, and the others take theirs from it. Without that the
        // compiler could not deduce an element type for the loop.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"render", input, folder + "/out.png"},
              {"info", input},
              {"dump", input},
              {"convert", input, folder + "/out.svg"}}) {
            SCOPED_TRACE(args[0]);
            const ToolRun run = drwtool(args);
            // Exit code 1 stands for a run that failed on its files. Mistakes in the command line
            // give 2, as HelpAndMistakes expects.
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(damage.words), std::string::npos) << run.err;
            // The whole folder is compared, so a leftover temporary file fails the test just as a
            // half-written output would.
            EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"input.drw"});
        }
    }
}

TEST(DrwtoolFailures, InputThatIsNoDrawingIsSaidToBeNone) {
    const std::string folder = freshFolder("not_drw");
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the PNG read for the last case contains
        // zero bytes.
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.drw", ""},
        {"notes.drw", "Shopping: bread, milk\n"},
        {"picture.drw", readText(std::string(DRW_SOURCE_DIR) + "/tests/render/reference/logo.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = folder + "/" + c.name;
        writeText(input, c.bytes);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"render", input, folder + "/out.png"},
              {"info", input},
              {"dump", input},
              {"convert", "--report", folder + "/report.jsonl", input, folder + "/out.svg"}}) {
            SCOPED_TRACE(args[0]);
            const ToolRun run = drwtool(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(input + ": not a DRW drawing"), std::string::npos) << run.err;
            // The outputs are looked up by name, as the folder also holds the inputs of earlier
            // cases and the report.
            EXPECT_FALSE(fs::exists(folder + "/out.png") || fs::exists(folder + "/out.svg"));
        }
        // The report is read after the commands have run, as convert is the one that is told to
        // write it. The failed drawing must still get its entry there.
        EXPECT_NE(readText(folder + "/report.jsonl").find("\"status\": \"NOT_DRW\""),
                  std::string::npos);
    }
}

TEST(DrwtoolFailures, AMissingInputOrFilterIsReported) {
    const std::string folder = freshFolder("missing");
    const ToolRun input = drwtool({"render", folder + "/absent.drw", folder + "/out.png"});
    EXPECT_EQ(input.exitCode, 1);
    EXPECT_NE(input.err.find("absent.drw: cannot open"), std::string::npos) << input.err;

    // The option stands before the command here and after the file in the last run below, and must
    // work in both places.
    const ToolRun filter =
        drwtool({"--filter", folder + "/libnothing.so", "info", examplePath("floorplan")});
    EXPECT_EQ(filter.exitCode, 1);
    EXPECT_NE(filter.err.find("cannot load the filter"), std::string::npos) << filter.err;
    // Checked after both failing runs, so it also covers the out.png that the render of the absent
    // drawing was asked for.
    EXPECT_TRUE(folderEntries(folder).empty());

    // Naming a filter that exists must succeed, which shows that the failure above came from the
    // path and not from the option itself.
    const ToolRun named = drwtool({"info", examplePath("floorplan"), "--filter", DRW_FILTER_PATH});
    EXPECT_EQ(named.exitCode, 0) << named.err;
}

TEST(DrwtoolConvert, AFailedConversionKeepsTheExistingOutput) {
    // A copy, not a reference: the vector returned by damagedFiles() is gone at the end of this
    // statement, and a reference from front() would dangle.
    const Damage damage = damagedFiles().front();
    for (const char* extension : {"png", "pdf", "svg", "drw"}) {
        SCOPED_TRACE(extension);
        const std::string folder = freshFolder(std::string("keep_") + extension);
        const std::string input = folder + "/input.drw";
        const std::string output = folder + "/out." + extension;
        writeText(input, std::string(damage.bytes.begin(), damage.bytes.end()));
        // The old content is a known text, so the check below can tell an untouched file from one
        // that was emptied or replaced.
        writeText(output, "earlier output");
        const ToolRun run = drwtool({"convert", input, output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(damage.words), std::string::npos) << run.err;
        EXPECT_EQ(readText(output), "earlier output");
        // The expected list is in name order. Besides the input and the old output nothing may
        // remain, temporary files included.
        EXPECT_EQ(folderEntries(folder),
                  (std::vector<std::string>{"input.drw", std::string("out.") + extension}));
    }
}

TEST(DrwtoolConvert, AFolderInTheOutputsPlaceIsNamedAsOneAndKept) {
    for (const char* extension : {"png", "pdf", "svg", "drw"}) {
        SCOPED_TRACE(extension);
        const std::string folder = freshFolder(std::string("blocked_") + extension);
        const std::string output = folder + "/out." + extension;
        fs::create_directory(output);
        // With a file inside, the test can tell whether the folder was kept or was removed and
        // made anew.
        writeText(output + "/inside", "kept");
        const ToolRun run = drwtool({"convert", examplePath("floorplan"), output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("out." + std::string(extension) + ": is a directory"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{std::string("out.") + extension});
        EXPECT_EQ(readText(output + "/inside"), "kept");
    }
}

TEST(DrwtoolConvert, WritesEachFormatInPlaceOfTheOldFile) {
    const std::string path = examplePath("floorplan");
    const std::string folder = freshFolder("convert");
    // The first bytes that identify each format. None of them holds a zero byte, which would end
    // the literal early when it is turned into a std::string.
    const std::map<std::string, std::string> starts = {
        {"png", "\x89PNG\r\n\x1A\n"}, {"pdf", "%PDF-"}, {"svg", "<?xml"}, {"drw", "\x01\xFF\x02"}};
    for (const auto& [extension, start] : starts) {
        SCOPED_TRACE(extension);
        const std::string output = folder + "/out." + extension;
        writeText(output, "earlier output");
        const ToolRun run = drwtool({"convert", path, output});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string written = readText(output);
        // substr shortens itself to what is there, so an output with too few bytes fails the
        // comparison instead of throwing.
        EXPECT_EQ(written.substr(0, start.size()), start);
    }
    // The outputs get the permissions of any new file, not the temporary file's.
    writeText(folder + "/plain", "");
    // The plain file is made by this same process under the same umask, so its mode is the one to
    // expect without writing down a number that differs between systems.
    for (const auto& [extension, start] : starts)
        EXPECT_EQ(modeOf(folder + "/out." + extension), modeOf(folder + "/plain")) << extension;
    EXPECT_EQ(folderEntries(folder),
              (std::vector<std::string>{"out.drw", "out.pdf", "out.png", "out.svg", "plain"}));

    // The SVG is made of the drawing's objects, not a picture of it: its layers, its texts as
    // text, and no image, as the drawing has no bitmap.
    const std::string svg = readText(folder + "/out.svg");
    EXPECT_EQ(countOf(svg, "inkscape:groupmode=\"layer\""), objectsPerLayer(path).size());
    // The space after "<text" keeps other elements whose names begin with the same letters, such
    // as textPath, out of the count.
    EXPECT_GT(countOf(svg, "<text "), 5u);
    EXPECT_EQ(countOf(svg, "<image"), 0u);

    // The saved drawing loads again with its layers and as many objects.
    const std::vector<size_t> before = objectsPerLayer(path);
    const std::vector<size_t> after = objectsPerLayer(folder + "/out.drw");
    // Equal vectors mean the same number of layers, in the same order, with the same number of
    // objects in each. The contents of the objects are not compared.
    EXPECT_EQ(after, before);
}

struct UsageCase {
    std::vector<std::string> args;
    int exitCode;
    std::string says; // in stdout for exit code 0, in stderr otherwise
};

TEST(DrwtoolUsage, HelpAndMistakes) {
    const std::string drawing = examplePath("floorplan");
    const std::string folder = freshFolder("usage");
    // A prefix without extension. Cases add .png, .bmp and others to it, or pass it bare where the
    // format comes from an option or is refused.
    const std::string out = folder + "/out";
    // Where the expected text ends in a line break, as for paint and --bogus, nothing may follow
    // it, so no suggestion is offered. Near misses such as rendr and --widht must get one. Since
    // -h has to ask for a value, the short form of help is -?.
    const UsageCase cases[] = {
        {{"--help"}, 0, "usage: drwtool COMMAND [OPTIONS] FILE [OUT]"},
        {{"-?"}, 0, "usage: drwtool COMMAND [OPTIONS] FILE [OUT]"},
        {{"help", "dump"}, 0, "usage: drwtool dump [OPTIONS] FILE"},
        {{"info", "--help"}, 0, "usage: drwtool info [OPTIONS] FILE"},
        {{"render", "--help"}, 0, "usage: drwtool render [OPTIONS] FILE [OUT.png]"},
        {{"dump", "-?"}, 0, "usage: drwtool dump [OPTIONS] FILE"},
        {{"convert", "--help"}, 0, "drwtool convert [OPTIONS] --output-dir FOLDER FILE..."},
        {{"--version"}, 0, "drwtool 1.0.0 (libdrw 1.0.0)"},
        {{}, 2, "usage: drwtool"},
        {{"paint", drawing}, 2, "unknown command paint\n"},
        {{"rendr", drawing}, 2, "unknown command rendr; did you mean render?"},
        {{"convert", drawing}, 2, "convert needs an output file, or --format"},
        {{"info"}, 2, "info takes one drawing file"},
        {{"render", drawing, drawing, out + ".png"}, 2, "several drawings need --output-dir"},
        {{"render", drawing, out + ".png", "--width", "0"}, 2, "--width needs a number of pixels"},
        {{"render", drawing, out + ".png", "--height=99999"}, 2, "--height needs a number"},
        {{"render", drawing, out + ".png", "--width"}, 2, "--width needs a value"},
        {{"render", drawing, out + ".png", "-h"}, 2, "-h needs a value"},
        {{"render", drawing, out + ".png", "-w", "10", "-z", "2"},
         2,
         "--zoom sets the size: it does not go with --width"},
        {{"render", drawing, out + ".png", "-b", "#12345"}, 2, "--background takes #RRGGBB"},
        {{"render", drawing, out + ".png", "--max-image-bytes", "1X"},
         2,
         "--max-image-bytes needs a size in bytes"},
        {{"info", drawing, "--bogus"}, 2, "unknown option --bogus\n"},
        {{"render", drawing, "--widht", "300"}, 2, "unknown option --widht; did you mean --width?"},
        {{"render", drawing, "--heigth=3"}, 2, "unknown option --heigth=3; did you mean --height?"},
        {{"convert", drawing, "--text-as"}, 2, "did you mean --text-as-paths?"},
        {{"render", drawing, "--json"}, 2, "--json belongs to info and dump"},
        {{"dump", drawing, "-w", "10"}, 2, "--width belongs to info and render and convert"},
        {{"convert", drawing, out + ".bmp"}, 2, "cannot tell the output format of " + out + ".bmp"},
        {{"convert", drawing, "-o", "-"}, 2, "cannot tell the output format of standard output"},
        {{"convert", "-f", "gif", drawing, out}, 2, "--format takes png, pdf, svg, drw or dxf"},
        {{"convert", "--output-dir", out, drawing}, 2, "--output-dir needs --format"},
        {{"render", drawing, out + ".svg"},
         2,
         "render writes PNG only; 'drwtool convert' writes .svg"},
        {{"render", drawing, out + ".jpg"}, 2, "render writes PNG only; name the output .png"},
        {{"render", "-f", "pdf", drawing, out},
         2,
         "render writes PNG only; 'drwtool convert -f pdf'"},
        {{"convert", "-f", "drw", "--layer", "Walls", drawing, out},
         2,
         "--layer does not apply to DRW output"},
    };
    for (const UsageCase& c : cases) {
        // The arguments are joined into one label, so a failure names the command line that caused
        // it. For the case without arguments the label is empty.
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const ToolRun run = drwtool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Help goes to stdout and complaints to stderr, so text on the wrong stream fails. Both
        // streams are printed on failure to show where it went.
        EXPECT_NE((c.exitCode == 0 ? run.out : run.err).find(c.says), std::string::npos)
            << run.out << run.err;
    }
    // A mistake is found before anything is written.
    EXPECT_TRUE(folderEntries(folder).empty());
}

TEST(Examples, TheCommittedDrawingsAreWhatTheGeneratorWrites) {
    const std::string folder = freshFolder("generated");
    const ToolRun run = runProgram(MAKE_EXAMPLES_PATH, {folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> generated;
    for (const std::string& name : folderEntries(folder))
        generated.push_back(fs::path(name).stem().string());
    // Comparing the full lists catches a drawing that was added or dropped on one side, which the
    // loop over the generated names alone could miss.
    EXPECT_EQ(generated, drwtest::exampleStems());
    for (const std::string& name : generated) {
        SCOPED_TRACE(name);
        // The comparison is byte for byte, so the generator has to give the same output on each
        // run. A change to it needs the drawings in examples written again.
        EXPECT_TRUE(drwtest::readFile(folder + "/" + name + ".drw") ==
                    drwtest::readFile(examplePath(name)))
            << "examples/" << name << ".drw is not what make_examples writes now";
    }
}

} // namespace
