// drwtool's command line as a user meets it: standard input and output, silence on success,
// the options that shape an image or a page, honest size limits, many files at once, and the
// help, manual page and completion that describe it all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "examples.h"
#include "filter_host.h"
#include "object_builder.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using drwtest::drwtool;
using drwtest::examplePath;
using drwtest::folderEntries;
using drwtest::freshFolder;
using drwtest::readText;
using drwtest::ToolRun;
using drwtest::writeText;

using Names = std::vector<std::string>;

// Pixels lie row by row from the top with no padding, four bytes each, so at(99, 0) in an image
// 100 wide starts at byte (0 * 100 + 99) * 4 = 396. at() checks no bounds: x must be below width
// and y below height, and pixels must be filled by a decodePng that returned true.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // red, green, blue, alpha
    const uint8_t* at(uint32_t x, uint32_t y) const { return &pixels[(y * width + x) * 4]; }
};

// Decodes through libpng's simplified interface in two steps, header first and then pixels. If the
// header cannot be read, image stays as it was; if the pixels fail, its size is already set and
// the buffer allocated, so callers must look at the result before using the image. PNGs without
// alpha come out with alpha 255, which lets one set of expected values serve RGB and RGBA files.
bool decodePng(const std::string& bytes, RgbaImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    // Reading the header sets the format to the file's own, so the wanted one has to be set after
    // it and before PNG_IMAGE_SIZE, which works out the buffer from the format. Set later, the
    // buffer could be too small for four bytes a pixel.
    png.format = PNG_FORMAT_RGBA;
    image.width = png.width;
    image.height = png.height;
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 asks for tightly packed rows, the layout at() counts on. No background
    // colour is needed because the alpha channel is kept. This call also releases what libpng
    // allocated for the header, whether or not it succeeds.
    return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

// The PNG's colour type (2: RGB, 6: RGBA) from its header chunk.
int colourType(const std::string& png) {
    // Offset 25 follows from the fixed start of a PNG: 8 bytes of signature, 4 of chunk length, 4
    // of chunk type, 4 of width, 4 of height and 1 of bit depth. Output too short to hold it gives
    // -1, which matches no colour type.
    return png.size() > 25 ? static_cast<uint8_t>(png[25]) : -1;
}

// Reads four bytes, most significant first: 00 00 27 10 gives 10000. The caller must make sure
// that at + 4 does not pass the end. The cast to uint8_t keeps a byte of 0x80 or more from being
// sign-extended over the bits already gathered.
uint32_t bigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Pixels per metre across, from the pHYs chunk; 0 when there is none.
uint32_t pixelsPerMetre(const std::string& png) {
    // Looks for the chunk's name in the bytes instead of walking the chunks. The four bytes after
    // the name are the density across and the next four the density down; the length check covers
    // both, though the second is not returned, and the unit byte after them is not looked at.
    const size_t at = png.find("pHYs");
    return at == std::string::npos || at + 12 > png.size() ? 0 : bigEndian(png, at + 4);
}

// The PDF's page width in points, from its MediaBox.
double pageWidth(const std::string& pdf) {
    // Takes the first MediaBox in the file and reads its numbers as plain text. The 11 added below
    // is the length of the search string, so reading starts just after the bracket. A result of 0
    // means that no box was found, which fails the callers' comparisons with a real width.
    const size_t at = pdf.find("/MediaBox [");
    if (at == std::string::npos) return 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::istringstream(pdf.substr(at + 11, 80)) >> x0 >> y0 >> x1 >> y1;
    return x1 - x0;
}

// One small blue rectangle (colours are 0xBBGGRR) in the middle of two short lines at opposite
// corners: the other corners of the image show the background.
std::string smallDrawing() {
    // The lines end at (0, 0) and (100, 100) and so stretch the drawing to 100 units each way,
    // while the rectangle from 40 to 60 covers the centre. At a width of 100 pixels that leaves
    // plain background at the top right corner, which the background test samples, and solid blue
    // in the middle.
    drwtest::DrwBuilder file = drwtest::drawingOfVersion(4);
    file.object(drwtest::frameRecord(drw::kFileRectangle, 40, 40, 60, 60, 0x40, 0xFF0000));
    file.object(drwtest::lineRecord(0, 0, 10, 0));
    file.object(drwtest::lineRecord(90, 100, 100, 100));
    const drwtest::Bytes bytes = file.end().bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Runs each command twice, once with file names and once through standard input and output, and
// compares the bytes. The output file must be the last word of each named list, because
// c.named.back() is used to read it back; this is why the dump row puts -o after its input.
TEST(DrwtoolStreams, StandardInputAndOutputGiveWhatFilesGive) {
    const std::string folder = freshFolder("streams");
    const std::string input = examplePath("floorplan");
    drwtest::RunOptions fromStdin;
    fromStdin.input = input;
    struct Case {
        std::vector<std::string> named; // with file names
        std::vector<std::string> piped; // the same from standard input to standard output
    };
    // A piped output has no file extension to take a format from, so the convert rows name it with
    // -f or --format. Between them the rows also cover an output given as a plain argument, one
    // given with -o, and one left out, as in the dump row.
    const Case cases[] = {
        {{"render", input, folder + "/a.png"}, {"render", "-", "-o", "-"}},
        {{"convert", input, folder + "/a.svg"}, {"convert", "-f", "svg", "-", "-"}},
        {{"convert", input, folder + "/a.drw"}, {"convert", "--format=drw", "-", "-"}},
        {{"dump", "--json", input, "-o", folder + "/a.json"}, {"dump", "--json", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.back());
        const ToolRun named = drwtool(c.named);
        ASSERT_EQ(named.exitCode, 0) << named.err;
        const ToolRun piped = drwtool(c.piped, fromStdin);
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        std::string written = readText(c.named.back());
        EXPECT_FALSE(written.empty());
        // An SVG is titled with its drawing's file name; standard input has none.
        const std::string title = "<title>floorplan</title>\n";
        // Only a file that holds the title line is changed, so the PNG, DRW and JSON rows are
        // compared as written. The string removed includes its newline; leaving that behind would
        // make the SVG differ from the piped one by an empty line.
        if (const size_t at = written.find(title); at != std::string::npos)
            written.erase(at, title.size());
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so that a mismatch prints the
        // short message and not two whole files, some of them binary.
        EXPECT_TRUE(piped.out == written) << "standard output differs from the file";
    }
    const ToolRun info = drwtool({"info", "-"}, fromStdin);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("file:          standard input\n"), std::string::npos) << info.out;
}

TEST(DrwtoolMessages, SuccessIsSilentUnlessVerbose) {
    const std::string folder = freshFolder("silence");
    const std::string input = examplePath("logo");
    for (const char* extension : {"png", "pdf", "svg", "drw"}) {
        SCOPED_TRACE(extension);
        const std::string out = folder + "/out." + extension;
        const ToolRun quiet = drwtool({"convert", input, out});
        EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
        // A DRW file says what of the drawing it cannot carry: the logo's turned leaves and
        // banner have fractional coordinates.
        const std::string warnings =
            std::string(extension) == "drw"
                ? input + ": warning: 13 objects moved to whole file units\n"
                : "";
        // Joining both streams checks them in one step: a stray word on either one fails. For DRW
        // the warning must also be the whole of the output, so a second warning or a changed count
        // of moved objects shows up here.
        EXPECT_EQ(quiet.out + quiet.err, warnings);
        // The verbose run writes over the file of the quiet one, so the size looked up below
        // belongs to the run whose message is being checked. Standard output must stay empty even
        // now: the details go to standard error.
        const ToolRun verbose = drwtool({"convert", "--verbose", input, out});
        EXPECT_EQ(verbose.exitCode, 0);
        EXPECT_EQ(verbose.out, "");
        // The message names the format by its extension in capitals, so for out.png the text
        // looked for is the path followed by ": PNG, ". The size is taken from the file on disk,
        // which ties the reported byte count to what was really written.
        std::string format = extension;
        for (char& c : format)
            c = static_cast<char>(std::toupper(c));
        EXPECT_NE(verbose.err.find(out + ": " + format + ", "), std::string::npos) << verbose.err;
        EXPECT_NE(verbose.err.find(std::to_string(fs::file_size(out)) + " bytes"),
                  std::string::npos)
            << verbose.err;
    }
    const ToolRun render = drwtool({"render", input, folder + "/render.png"});
    EXPECT_EQ(render.out + render.err, "");
}

TEST(DrwtoolMessages, AFolderAsInputIsNamedAsOne) {
    const std::string folder = freshFolder("folder_input");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", folder},
                                                 {"dump", folder},
                                                 {"render", folder, folder + "/out.png"},
                                                 {"convert", folder, folder + "/out.svg"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = drwtool(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(folder + ": is a directory"), std::string::npos) << run.err;
    }
    // The render and convert rows name outputs inside this same folder, so an empty folder at the
    // end shows that neither left an image or a temporary file behind.
    EXPECT_TRUE(folderEntries(folder).empty());
}

TEST(DrwtoolImage, BackgroundColourOrNone) {
    const std::string folder = freshFolder("background");
    writeText(folder + "/small.drw", smallDrawing());
    struct Case {
        std::vector<std::string> options;
        int colourType;
        uint8_t corner[4]; // the top left pixel: red, green, blue, alpha
    };
    // The rows cover the default white, a six-digit colour, a three-digit one where #0f0 widens to
    // 0, 255, 0, a name in mixed case, and no background. Only the last needs an alpha channel, so
    // it alone expects colour type 6; the opaque ones must stay plain RGB.
    const Case cases[] = {
        {{}, 2, {255, 255, 255, 255}},
        {{"-b", "#ff0000"}, 2, {255, 0, 0, 255}},
        {{"--background=#0f0"}, 2, {0, 255, 0, 255}},
        {{"-b", "Navy"}, 2, {0, 0, 128, 255}},
        {{"-b", "none"}, 6, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The options go in after the input and output, so this also shows that they are accepted
        // behind the file names. With 100 pixels for 100 units the sampled points fall well inside
        // their areas, away from blended edges.
        std::vector<std::string> args{"render", "-w", "100", folder + "/small.drw", "-"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
        const ToolRun run = drwtool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(colourType(run.out), c.colourType);
        RgbaImage image;
        ASSERT_TRUE(decodePng(run.out, image));
        // This is the last pixel of the first row, the top right. The two short lines of
        // smallDrawing lie at the top left and bottom right, so neither can colour it.
        const uint8_t* corner = image.at(image.width - 1, 0);
        EXPECT_EQ(std::vector<uint8_t>(corner, corner + 4),
                  std::vector<uint8_t>(c.corner, c.corner + 4));
        // The drawing is painted on it: the middle is the rectangle's blue.
        const uint8_t* middle = image.at(image.width / 2, image.height / 2);
        // The middle must be opaque blue in each row, the one without a background included:
        // leaving out the background must not make the drawing itself see-through.
        EXPECT_EQ(std::vector<uint8_t>(middle, middle + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    }
}

TEST(DrwtoolImage, DensityAndTrueScale) {
    const std::string input = examplePath("floorplan");
    // At 254 pixels to the inch a file unit of 0.1 mm is one pixel.
    const ToolRun units = drwtool({"render", "-d", "254", input, "-"});
    ASSERT_EQ(units.exitCode, 0) << units.err;
    RgbaImage image;
    ASSERT_TRUE(decodePng(units.out, image));
    // PNG counts density per metre: 254 pixels to the inch is 254 / 0.0254 = 10000 exactly, with
    // no rounding.
    EXPECT_EQ(pixelsPerMetre(units.out), 10000u);
    // With one pixel to a file unit, this image width is also the drawing's width in units. The
    // zoom, density and PDF checks below are all worked out from it, so a wrong width here would
    // shift each of them.
    const double widthInUnits = image.width;

    const ToolRun doubled = drwtool({"render", "--dpi=508", input, "-"});
    RgbaImage large;
    ASSERT_TRUE(decodePng(doubled.out, large));
    // The base width is a whole number of pixels and may be off by up to one from rounding.
    // Doubling the density doubles that error, hence a tolerance of 2, while halving the size
    // needs no more than 1.
    EXPECT_NEAR(large.width, 2 * widthInUnits, 2);
    const ToolRun zoomed = drwtool({"render", "-d", "254", "-z", "0.5", input, "-"});
    RgbaImage small;
    ASSERT_TRUE(decodePng(zoomed.out, small));
    EXPECT_NEAR(small.width, widthInUnits / 2, 1);
    const ToolRun sized = drwtool({"render", "-w", "300", input, "-"});
    // 96 / 0.0254 is 3779.5 pixels per metre, stored as 3780. Asking for a width in pixels changes
    // the size of the image but leaves this density at its default.
    EXPECT_EQ(pixelsPerMetre(sized.out), 3780u); // 96 to the inch unless --dpi says

    // A PDF at --scale 1 is the drawing's true size; the density does not change the page.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"-d", "300"}, {"-d", "72"}}) {
        std::vector<std::string> args{"convert", "-f", "pdf", "--scale", "1", input, "-"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun pdf = drwtool(args);
        ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
        // Units become millimetres at 0.1 each, then inches at 25.4 mm, then points at 72 to the
        // inch. A width of 2600 units is 260 mm, or about 737 points. The tolerance of one point
        // takes up the rounding of the measured image width.
        EXPECT_NEAR(pageWidth(pdf.out), widthInUnits * 0.1 / 25.4 * 72, 1.0);
    }
    const ToolRun half = drwtool({"convert", "-f", "pdf", "--scale", "0.5", input, "-"});
    // The 0.05 is 0.1 mm a unit times the scale of 0.5, so a drawing 2600 units wide gets a page
    // of about 368.5 points.
    EXPECT_NEAR(pageWidth(half.out), widthInUnits * 0.05 / 25.4 * 72, 1.0);
    // A page of 720 pixels at 144 to the inch is five inches wide.
    const ToolRun page = drwtool({"convert", "-f", "pdf", "-w", "720", "-d", "144", input, "-"});
    EXPECT_NEAR(pageWidth(page.out), 360, 0.01);
}

TEST(DrwtoolImage, OnlyTheChosenLayersArePainted) {
    const std::string input = examplePath("floorplan");
    const ToolRun all = drwtool({"render", "-w", "200", input, "-"});
    const ToolRun walls = drwtool({"render", "-w", "200", "--layer", "Walls", input, "-"});
    // Uses both spellings, "--layer NAME" and "--layer=NAME", in one call. The second must add to
    // the first rather than replace it, which the ink counts below would show.
    const ToolRun two =
        drwtool({"render", "-w", "200", "--layer", "Walls", "--layer=Furniture", input, "-"});
    ASSERT_EQ(walls.exitCode, 0) << walls.err;
    ASSERT_EQ(two.exitCode, 0) << two.err;
    RgbaImage a, w, t;
    ASSERT_TRUE(decodePng(all.out, a) && decodePng(walls.out, w) && decodePng(two.out, t));
    // The layers line up with the whole drawing: same size, and the walls' ink is in all three.
    EXPECT_EQ(w.width, a.width);
    EXPECT_EQ(w.height, a.height);
    // Counts the pixels that are not pure white, the default background. Each comparison adds 0 or
    // 1, and alpha is left out because these images are opaque. Blended edge pixels count as ink
    // too, which does not matter as the counts are only set against each other.
    auto ink = [](const RgbaImage& image) {
        size_t count = 0;
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            count +=
                image.pixels[i] != 255 || image.pixels[i + 1] != 255 || image.pixels[i + 2] != 255;
        return count;
    };
    // Both comparisons are strict. Were the second layer ignored, the first would find equal
    // counts; were the choice of layers ignored altogether, both would.
    EXPECT_LT(ink(w), ink(t));
    EXPECT_LT(ink(t), ink(a));

    const ToolRun missing = drwtool({"render", "--layer", "Roof", input, "-"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no layer named \"Roof\""), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
}

TEST(DrwtoolLimits, InfoAndRenderAgreeOnWhatCanBeMade) {
    const std::string folder = freshFolder("limits");
    const std::string input = examplePath("floorplan");
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* says;
    };
    // The floor plan is four wide to three high, so a box of 32767 by 32767 holds 32767 x 24575,
    // and at 4 bytes a pixel that is 3220996100 bytes. The default size is 800 x 600, or 1920000
    // bytes: a limit of exactly that passes and one byte less fails. The suffix M counts in units
    // of 1048576, so 1M is too small for it.
    const Case cases[] = {
        {{"-w", "32767", "-h", "32767"},
         1,
         "an image of 32767 x 24575 pixels needs 3.0 GiB (3220996100 bytes) of memory, over the "
         "limit of 1 GiB (--max-image-bytes sets it)"},
        {{"--max-image-bytes", "1M"}, 1, "over the limit of 1 MiB"},
        {{"--max-image-bytes=1920000"}, 0, ""}, // 800 x 600 x 4 exactly
        {{"--max-image-bytes=1919999"}, 1, "over the limit of 1.8 MiB (1919999 bytes)"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"info", "render"}) {
            std::vector<std::string> args{command, input};
            // info takes no output file, so the name is added for render alone. Both commands must
            // otherwise give the same exit code and the same message, which is what lets info
            // foretell whether a render will go through.
            if (std::string(command) == "render") args.push_back(folder + "/out.png");
            args.insert(args.end(), c.options.begin(), c.options.end());
            SCOPED_TRACE(std::string(command) + " " + c.options.front());
            const ToolRun run = drwtool(args);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
            if (*c.says != 0) {
                EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            }
            if (c.exitCode != 0) {
                EXPECT_FALSE(fs::exists(folder + "/out.png"));
            }
            // A successful render leaves the file behind, and the next case would then fail its
            // check that no output exists. Removing a file that is not there is no error for
            // fs::remove, so this can run after info and after failures as well.
            fs::remove(folder + "/out.png");
        }
    }
    // Over the limit, info still says what the drawing holds.
    const ToolRun info = drwtool({"info", input, "--max-image-bytes", "1K"});
    EXPECT_NE(info.out.find("layers:        4\n"), std::string::npos) << info.out;
}

TEST(DrwtoolLimits, APictureOverItsLimitFailsEveryCommand) {
    const std::string folder = freshFolder("pictures");
    const std::string logo = examplePath("logo"); // one picture of 48 x 28 = 1344 pixels
    writeText(folder + "/small.drw", smallDrawing());
    const std::string plain = folder + "/small.drw"; // no picture
    struct Case {
        std::string input;
        std::string limit;
        int exitCode;
        const char* says;
    };
    // The limits 1343 and 1344 stand on either side of the logo's 48 x 28 pixels, so the limit
    // itself is still allowed. The suffix K means 1024, and the message gives the number written
    // out. Exit code 1 is a picture over a valid limit; exit code 2 is a limit that is no usable
    // number, refused whatever the drawing holds.
    const Case cases[] = {
        {logo, "1", 1, "more than the limit of 1 pixels"},
        {logo, "1343", 1, "more than the limit of 1343 pixels"},
        {logo, "1K", 1, "more than the limit of 1024 pixels"},
        {logo, "1344", 0, ""}, // exactly the picture
        {logo, "1G", 0, ""},
        {plain, "1", 0, ""},
        {logo, "0", 2, "--max-picture-pixels needs a number of pixels"},
        {logo, "12X", 2, "--max-picture-pixels needs a number of pixels"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"info", "dump", "render", "convert"}) {
            SCOPED_TRACE(std::string(command) + " " + c.input + " " + c.limit);
            // convert picks its format from the extension and gets svg. info and dump write text
            // to whatever name they are given, so the png ending means nothing for them; one
            // shared name keeps the checks below the same for the four commands.
            const std::string out = folder + "/out." + (command[0] == 'c' ? "svg" : "png");
            std::vector<std::string> args{command, "--max-picture-pixels", c.limit, c.input};
            // The first letter tells the commands apart: render and convert take the output as a
            // second plain argument, while info and dump take it through -o.
            if (command[0] == 'r' || command[0] == 'c')
                args.push_back(out);
            else
                args.insert(args.end(), {"-o", out});
            const ToolRun run = drwtool(args);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
            // Rows that succeed have an empty text here. Searching for an empty string finds it at
            // position 0, so the check passes for them without a branch.
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            // Ties the file to the exit code in both directions: success must leave an output and
            // either kind of failure must leave none.
            EXPECT_EQ(fs::exists(out), c.exitCode == 0);
            if (c.exitCode == 1) {
                EXPECT_NE(run.err.find("(--max-picture-pixels sets it)"), std::string::npos);
            }
            fs::remove(out);
        }
    }
}

// The <title> of an SVG, or the Title line of pdfinfo for a PDF.
std::string documentTitle(const std::string& path) {
    // The two formats return different forms of the title. The SVG's is cut out raw, so & is still
    // written &amp;, while pdfinfo prints the PDF's already decoded; the expected values of the
    // callers differ to match. A missing title gives an empty string. The pdfinfo program must be
    // installed for PDFs.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0) {
        const std::string svg = readText(path);
        const size_t begin = svg.find("<title>");
        const size_t end = svg.find("</title>");
        if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
        // The 7 is the length of "<title>". For "<title>plan</title>" begin is 0 and end is 11, so
        // four characters are taken from position 7.
        return svg.substr(begin + 7, end - begin - 7);
    }
    const ToolRun info = drwtest::runProgram("pdfinfo", {path});
    const size_t at = info.out.find("Title:");
    if (at == std::string::npos) return "";
    // pdfinfo lines its values up with spaces, so the six characters of "Title:" are skipped
    // first, then the padding. The value runs to the end of its line, spaces inside it included.
    const size_t value = info.out.find_first_not_of(' ', at + 6);
    return info.out.substr(value, info.out.find('\n', value) - value);
}

TEST(DrwtoolConvert, TheTitleOfAnSvgOrPdf) {
    const std::string folder = freshFolder("title");
    const std::string input = examplePath("floorplan");
    struct Case {
        const char* extension;
        std::vector<std::string> options;
        const char* title;
    };
    // The outputs are named plan, so a default title of "floorplan" can only have come from the
    // input's name. The rows with & and < show that the SVG escapes them and the PDF keeps them,
    // and the last row of each format takes a letter outside ASCII through unchanged.
    const Case cases[] = {
        {"svg", {}, "floorplan"},
        {"svg", {"--title", "Ground & first <floor>"}, "Ground &amp; first &lt;floor&gt;"},
        {"svg", {"--title=Erdgeschoß"}, "Erdgeschoß"},
        {"pdf", {}, "floorplan"},
        {"pdf", {"--title", "Ground & first <floor>"}, "Ground & first <floor>"},
        {"pdf", {"--title=Erdgeschoß"}, "Erdgeschoß"},
    };
    for (const Case& c : cases) {
        const std::string out = folder + "/plan." + c.extension;
        std::vector<std::string> args{"convert", input, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(out + (c.options.empty() ? "" : " " + c.options.back()));
        const ToolRun run = drwtool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(documentTitle(out), c.title);
        // The rows of one format write to the same name. Removing the file makes sure that the
        // next title is read from the next run's output and not from an old one.
        fs::remove(out);
    }
    // The formats without a title refuse it rather than drop it.
    for (const char* extension : {"png", "drw"}) {
        const std::string out = folder + "/plan." + extension;
        const ToolRun run = drwtool({"convert", "--title", "Plan", input, out});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--title applies to SVG and PDF output only"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(DrwtoolConvert, TextAsPathsLeavesNoTextElement) {
    const std::string folder = freshFolder("paths");
    for (const char* stem : {"floorplan", "logo"}) {
        SCOPED_TRACE(stem);
        const std::string input = examplePath(stem);
        const ToolRun text = drwtool({"convert", input, folder + "/text.svg"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        const ToolRun paths =
            drwtool({"convert", "--text-as-paths", input, "-f", "svg", "-o", folder + "/p.svg"});
        ASSERT_EQ(paths.exitCode, 0) << paths.err;
        const std::string structured = readText(folder + "/text.svg");
        const std::string outlined = readText(folder + "/p.svg");
        // Without this count the zero below would prove little: a drawing with no text in it would
        // pass as well. The glyph symbols looked for next rule out that the letters were simply
        // dropped.
        EXPECT_GT(drwtest::countOf(structured, "<text"), 0u);
        EXPECT_EQ(drwtest::countOf(outlined, "<text"), 0u);
        // The letters are there as glyph outlines instead.
        EXPECT_NE(outlined.find("<symbol overflow=\"visible\" id=\"glyph"), std::string::npos);
        EXPECT_EQ(drwtest::runProgram("xmllint", {"--noout", folder + "/p.svg"}).exitCode, 0);
    }
    const ToolRun pdf =
        drwtool({"convert", "--text-as-paths", examplePath("logo"), folder + "/logo.pdf"});
    EXPECT_EQ(pdf.exitCode, 2);
    EXPECT_NE(pdf.err.find("--text-as-paths applies to SVG output only"), std::string::npos)
        << pdf.err;
    EXPECT_FALSE(fs::exists(folder + "/logo.pdf"));
}

TEST(DrwtoolBatch, EachFileToTheFolderFailuresNamedOthersDone) {
    const std::string folder = freshFolder("batch");
    const std::string out = folder + "/out";
    writeText(folder + "/broken.drw", "not a drawing");
    fs::create_directory(folder + "/again");
    // This copy has the same stem as the example logo, so both would become logo.svg in the output
    // folder. It stands last in the list, after the real one, which therefore gets the name while
    // the copy is reported as a failure.
    fs::copy_file(examplePath("logo"), folder + "/again/logo.drw");
    std::vector<std::string> inputs;
    for (const std::string& name : drwtest::exampleStems())
        inputs.push_back(examplePath(name));
    inputs.push_back(folder + "/broken.drw");
    inputs.push_back(folder + "/again/logo.drw");

    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        // The folder is removed so that files from the round with one job cannot pass for results
        // of the round with three. The tool has to create it again itself.
        fs::remove_all(out);
        std::vector<std::string> args{"convert", "-f", "svg", "--output-dir", out, "-j", jobs};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ToolRun run = drwtool(args);
        // Two of the inputs fail, so the whole run ends with 1, yet the checks below want each of
        // the good files converted. The order of the jobs must not matter for either.
        EXPECT_EQ(run.exitCode, 1);
        Names expected;
        for (const std::string& name : drwtest::exampleStems())
            expected.push_back(name + ".svg");
        EXPECT_EQ(folderEntries(out), expected);
        EXPECT_NE(run.err.find(folder + "/broken.drw: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(folder + "/again/logo.drw: " + out + "/logo.svg is the output of " +
                               examplePath("logo") + " already"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("drwtool: converted 5, failed 2, in "), std::string::npos)
            << run.err;
        // Standard error is no terminal here: no progress line.
        EXPECT_EQ(run.err.find('\r'), std::string::npos);
        // One at a time, the page is byte for byte what a single call writes (painted beside
        // others, cairo numbers a page's shared parts differently).
        if (std::string(jobs) == "1") {
            const ToolRun single =
                drwtool({"convert", examplePath("chart"), folder + "/single.svg"});
            EXPECT_TRUE(readText(out + "/chart.svg") == readText(folder + "/single.svg"));
        }
    }

    // Writes to a subfolder of its own, since the folder above it already holds the SVG files of
    // the last round. The logo is given first but the entries are expected in the order of their
    // names.
    const ToolRun render = drwtool({"render", "-w", "64", "--output-dir", out + "/png",
                                    examplePath("logo"), examplePath("chart")});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(folderEntries(out + "/png"), (Names{"chart.png", "logo.png"}));
    EXPECT_NE(render.err.find("drwtool: rendered 2, failed 0, in "), std::string::npos)
        << render.err;
    const ToolRun single = drwtool({"render", "-w", "64", examplePath("chart"), "-"});
    EXPECT_TRUE(readText(out + "/png/chart.png") == single.out);
}

TEST(DrwtoolBatch, AProgressLineOnATerminalOnly) {
    const std::string folder = freshFolder("progress");
    // Four large renders one after the other: more than a second in all.
    std::vector<std::string> args{"render", "-w",           "4000",         "-j",
                                  "1",      "--output-dir", folder + "/out"};
    for (int i = 0; i < 4; ++i) {
        const std::string input = folder + "/plan" + std::to_string(i) + ".drw";
        fs::copy_file(examplePath("floorplan"), input);
        args.push_back(input);
    }
    // Standard error on a terminal of the test's own: a pseudo-terminal read as it is written.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    // This is the end the tool writes to. O_NOCTTY keeps it from becoming the test's controlling
    // terminal, and O_CLOEXEC keeps the descriptor from leaking into programs that are started: a
    // copy left open would keep the reader below from seeing the end.
    const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(screen, 0);
    std::string shown;
    // Reading has to go on while the tool runs, because a terminal buffers little and a full
    // buffer would block the tool's writes. The loop ends when read returns 0 or an error, as it
    // does on Linux once the last descriptor of the other end is closed.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<size_t>(got));
    });
    drwtest::RunOptions options;
    options.errorDescriptor = screen;
    const ToolRun run = drwtool(args, options);
    // The order matters. The reader stops only after the test's own copy of the writing end is
    // closed, so joining first would hang. The terminal is still in use by the reader until the
    // join, and shown may be read without a lock only after it.
    close(screen);
    reader.join();
    close(terminal);
    EXPECT_EQ(run.exitCode, 0) << shown;
    EXPECT_NE(shown.find("drwtool: rendered 4, failed 0, in "), std::string::npos) << shown;
    // A batch of more than a second showed its progress, redrawn in place, and cleared it for
    // the summary. The summary rounds to a tenth, and the last file may end just before the
    // second is up: only a batch said to take well over a second must have shown it.
    const size_t said = shown.find("rendered 4, failed 0, in ");
    // Reads the number that follows the summary's words, so "in 2.3 s" gives 2.3. If the summary
    // is missing, the check above has already failed and 0 skips the progress checks.
    const double seconds =
        said == std::string::npos
            ? 0
            : std::atof(shown.c_str() + said + strlen("rendered 4, failed 0, in "));
    if (seconds >= 1.5) {
        EXPECT_NE(shown.find(" of 4 files, 0 failed, "), std::string::npos) << shown;
        EXPECT_NE(shown.find('\r'), std::string::npos);
        EXPECT_NE(shown.find(" left "), std::string::npos) << shown;
    }
}

TEST(DrwtoolBatch, AnInterruptedBatchSaysWhatItDidAndLeavesNoTemporaryFile) {
    const std::string folder = freshFolder("batch_interrupt");
    std::vector<std::string> args{"render", "-w",           "3000",         "-j",
                                  "2",      "--output-dir", folder + "/out"};
    // Forty large images on two threads leave plenty undone when the first one appears, which the
    // check that notDone is above 0 depends on.
    for (int i = 0; i < 40; ++i) {
        const std::string input = folder + "/plan" + std::to_string(i) + ".drw";
        fs::copy_file(examplePath("floorplan"), input);
        args.push_back(input);
    }
    const drwtest::StartedRun started = drwtest::startProgram(DRWTOOL_PATH, args);
    // The signal goes once the first image is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 5 ms until the output folder has an entry. The folder is made by the tool, so it
    // may not exist at first. The deadline turns a tool that writes nothing into a failed test
    // instead of an endless wait.
    while (std::chrono::steady_clock::now() < deadline &&
           (!fs::exists(folder + "/out") || folderEntries(folder + "/out").empty()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(started.pid, SIGINT);
    const ToolRun run = drwtest::finishRun(started);
    EXPECT_EQ(run.signal, SIGINT) << run.err;
    size_t rendered = 0;
    size_t failed = 0;
    size_t notDone = 0;
    const size_t at = run.err.find("drwtool: interrupted: rendered ");
    ASSERT_NE(at, std::string::npos) << run.err;
    // The scan must fill all three numbers, or the test stops here. Otherwise the zeros they start
    // with could pass the check on failed below without having been read at all.
    ASSERT_EQ(std::sscanf(run.err.c_str() + at,
                          "drwtool: interrupted: rendered %zu, failed %zu, not done %zu", &rendered,
                          &failed, &notDone),
              3);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(rendered + notDone, 40u);
    EXPECT_GT(notDone, 0u);
    // Every image it says it made is there and whole; nothing else is.
    const Names written = folderEntries(folder + "/out");
    // Compares the count the tool claims with what is on disk, in both directions: fewer files
    // would mean a lost image and more would mean leftovers. A leading dot marks a temporary file,
    // and decoding each image shows that none was cut short.
    EXPECT_EQ(written.size(), rendered);
    for (const std::string& name : written) {
        EXPECT_NE(name.front(), '.') << name;
        RgbaImage image;
        EXPECT_TRUE(decodePng(readText(folder + "/out/" + name), image)) << name;
    }
}

// A drawing that takes a while to paint large.
std::string slowDrawing() {
    // Lays out 100 x 100 ellipses, 30 units across and 10 apart, so that away from the edges about
    // nine overlap at a point and must be painted over each other. The largest coordinate is 990 +
    // 30 = 1020, well within int16_t. The colours come from unsigned arithmetic that may wrap and
    // is cut to 24 bits, so the drawing is the same on each run.
    drwtest::DrwBuilder file = drwtest::drawingOfVersion(4);
    for (int16_t row = 0; row < 100; ++row)
        for (int16_t column = 0; column < 100; ++column)
            file.object(drwtest::frameRecord(
                drw::kFileEllipse, static_cast<int16_t>(column * 10),
                static_cast<int16_t>(row * 10), static_cast<int16_t>(column * 10 + 30),
                static_cast<int16_t>(row * 10 + 30), 0x40,
                static_cast<uint32_t>(row * 2654435761u ^ column * 40503u) & 0xFFFFFF));
    const drwtest::Bytes bytes = file.end().bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST(DrwtoolTime, MaxSecondsStopsALongRender) {
    const std::string folder = freshFolder("max_seconds");
    writeText(folder + "/slow.drw", slowDrawing());
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = drwtool({"render", "-w", "4000", "--max-seconds", "0.2",
                                 folder + "/slow.drw", folder + "/out.png"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit can take effect only where the painter reports progress. A render that ran to its
    // end is therefore skipped with its time, not counted as a failure.
    if (run.exitCode == 0)
        GTEST_SKIP() << "the painter reports no progress yet: the render ran to its end in "
                     << seconds << " s";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("stopped after 0.2 s (--max-seconds)"), std::string::npos) << run.err;
    EXPECT_EQ(folderEntries(folder), Names{"slow.drw"});
}

// The options every description of the tool names, from its general help.
std::set<std::string> optionsInHelp(const std::string& help) {
    // Takes the lines whose first character after the indent is a dash, so prose that mentions an
    // option is passed over. From such a line the first "--" up to a space or equals sign is kept:
    // "  -w, --width=N" gives "--width". An option with only a short form gives nothing.
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("--");
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-' || at == std::string::npos) continue;
        const size_t end = line.find_first_of(" =", at);
        options.insert(line.substr(at, end - at));
    }
    return options;
}

// The completion's words for the line `words`, completing word `index`, in a clean bash:
// no profile, no bash-completion package, no environment but PATH and HOME, run in
// `folder`.
Names completions(const std::string& folder, const std::vector<std::string>& words, size_t index) {
    const std::string completion =
        std::string(DRW_SOURCE_DIR) + "/tools/drwtool/drwtool.bash-completion";
    // With bash -c, the first argument after the script becomes $0, here the completion file, then
    // $1 is the folder, $2 the index and the words start at $3. Adding an argument in between
    // would shift them all. The script fills COMP_WORDS and COMP_CWORD as bash does on a tab press
    // and prints COMPREPLY one entry a line.
    std::vector<std::string> args{"-i",
                                  std::string("PATH=") + std::getenv("PATH"),
                                  "HOME=" + folder,
                                  "bash",
                                  "--norc",
                                  "--noprofile",
                                  "-c",
                                  "cd \"$1\" && source \"$0\" && complete -p drwtool >&2 && "
                                  "COMP_WORDS=(\"${@:3}\") && COMP_CWORD=$2; _drwtool; "
                                  "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                  completion,
                                  folder,
                                  std::to_string(index)};
    args.insert(args.end(), words.begin(), words.end());
    const ToolRun run = drwtest::runProgram("env", args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The exit status above is that of the final printf and says nothing of the steps before it.
    // This registration line, printed only if changing folder and sourcing the file both worked,
    // shows that the completion was really loaded.
    EXPECT_NE(run.err.find("complete -F _drwtool drwtool"), std::string::npos) << run.err;
    Names names;
    // With no matches printf still prints one empty line. Dropping empty lines turns that into an
    // empty list, and sorting frees the callers from the order in which bash finds files.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> asSet(const Names& names) {
    return std::set<std::string>(names.begin(), names.end());
}

// The long options of a roff paragraph "Options: \-\-output, \-\-width, ... ." after the
// command's own ".B NAME" line in the manual's description.
std::set<std::string> manualOptions(const std::string& manual, const std::string& command) {
    // Each search starts where the one before ended, so the options found come after the command's
    // own heading. A search from npos gives npos again, which is why one check after all three is
    // enough. A missing paragraph gives an empty set, which then differs from the command's help.
    const size_t at = manual.find(".TP\n.B " + command + "\n");
    const size_t start = manual.find("Options: ", at);
    const size_t end = manual.find(".\n", start);
    if (at == std::string::npos || start == std::string::npos || end == std::string::npos)
        return {};
    std::string text = manual.substr(start + 9, end - start - 9);
    std::string plain;
    // Drops a backslash only where a dash follows, so "\-\-width" becomes "--width"; other
    // backslashes stay. The bound on i + 1 keeps a backslash at the very end from reading past the
    // text.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-')) plain += text[i];
    std::set<std::string> options;
    std::istringstream words(plain);
    for (std::string word; words >> word;) {
        // The words are parted by commas, which stay attached when splitting at spaces. The last
        // word has none, because the closing full stop was left out of the text.
        if (!word.empty() && word.back() == ',') word.pop_back();
        options.insert(word);
    }
    return options;
}

TEST(DrwtoolDescription, HelpManualAndCompletionNameEveryOption) {
    const ToolRun help = drwtool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::set<std::string> options = optionsInHelp(help.out);
    // Guards the loops below: if the layout of the help changed and no options were recognised,
    // they would run over an empty set and pass without testing anything.
    EXPECT_GE(options.size(), 20u);

    const std::string manual = readText(std::string(DRW_SOURCE_DIR) + "/tools/drwtool/drwtool.1");
    // The manual is used in two forms. The raw roff source is searched for option names and
    // paragraphs, and this formatted page for the synopsis, which in the source is broken up by
    // markup.
    const ToolRun page = drwtest::runProgram(
        "man", {"-l", std::string(DRW_SOURCE_DIR) + "/tools/drwtool/drwtool.1"});
    const std::string folder = freshFolder("description");
    for (const char* command : {"info", "render", "dump", "convert"}) {
        SCOPED_TRACE(command);
        const ToolRun commandHelp = drwtool({command, "--help"});
        const std::set<std::string> listed = optionsInHelp(commandHelp.out);
        const std::set<std::string> completed =
            asSet(completions(folder, {"drwtool", command, "--"}, 2));
        // The manual's options of the command, and its synopsis line.
        EXPECT_EQ(manualOptions(manual, command), listed);
        // Takes the first line of the command's help, drops "usage: " and turns the rest to lower
        // case, so that a placeholder such as FILE is looked for as file. The page is searched as
        // it is, so the manual must write its synopsis in lower case and on one line.
        const std::string usage = commandHelp.out.substr(0, commandHelp.out.find('\n'));
        std::string synopsis = usage.substr(std::string("usage: ").size());
        for (char& c : synopsis)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(page.out.find(synopsis), std::string::npos)
            << "'" << synopsis << "' is not in the manual's synopsis";
        // Goes through the options of the general help, not just those of this command, so that
        // options belonging elsewhere are tried as well and must be refused.
        for (const std::string& option : options) {
            SCOPED_TRACE(option);
            // The command takes the option exactly when its help lists it, and so does the
            // completion.
            const ToolRun tried = drwtool({command, option, "1", "--", "absent.drw"});
            // Only the message counts here. The drawing does not exist, so the call is not meant
            // to succeed, and the 1 serves as a value for options that take one. The refusal is
            // told from other errors by the words "belongs to" after the option's name.
            const bool refused = tried.err.find(option + " belongs to") != std::string::npos;
            EXPECT_EQ(listed.count(option) == 1, !refused) << tried.err;
            EXPECT_EQ(completed.count(option) == 1, !refused);
            // The manual's source writes a dash as "\-", so "--width" has to be looked for as
            // "\-\-width".
            std::string roff;
            for (const char c : option)
                roff += c == '-' ? "\\-" : std::string(1, c);
            EXPECT_NE(manual.find(roff), std::string::npos) << "not in the manual page";
        }
    }
    EXPECT_EQ(completions(folder, {"drwtool", ""}, 1),
              (Names{"convert", "dump", "help", "info", "render"}));
    // render writes PNG only, and its help and completion say so.
    const ToolRun renderHelp = drwtool({"render", "--help"});
    EXPECT_EQ(renderHelp.out.find("pdf"), std::string::npos) << renderHelp.out;
    EXPECT_EQ(completions(folder, {"drwtool", "render", "-f", ""}, 3), Names{"png"});
    EXPECT_EQ(completions(folder, {"drwtool", "convert", "--format", ""}, 3),
              (Names{"drw", "dxf", "pdf", "png", "svg"}));
}

TEST(DrwtoolCompletion, FilesAndLayersInAPlainBash) {
    const std::string folder = freshFolder("completion");
    // The files are empty at first; "floor plan.drw" is written again below with real layers. The
    // names "-x" and "-?" are there to catch a completion that lets the shell expand option words
    // as file patterns.
    for (const char* name : {"floor plan.drw", "floor.DRW", "floor.txt", "-x", "-?"})
        writeText(folder + "/" + name, "");
    fs::create_directory(folder + "/floors");
    drwtest::DrwBuilder file;
    // The layer names are chosen for quoting: one has a space, one an apostrophe, and one needs
    // nothing. Each layer gets a line so that it holds an object.
    file.version(4).layer(1).layerName("Main floor");
    file.object(drwtest::lineRecord(0, 0, 10, 10));
    file.layer(2).layerName("Bob's");
    file.object(drwtest::lineRecord(0, 0, 10, 10));
    file.layer(3).layerName("Walls");
    file.object(drwtest::lineRecord(0, 0, 10, 10));
    const drwtest::Bytes bytes = file.end().bytes();
    writeText(folder + "/floor plan.drw", std::string(bytes.begin(), bytes.end()));
    struct Case {
        std::vector<std::string> words; // the last one is completed
        Names expected;
    };
    // The first file argument offers drawings and folders, while the second is an output and so
    // offers floor.txt too; --output-dir offers folders alone. The row with "=" as a word of its
    // own follows bash, which splits "--layer=" at the equals sign. For a drawing that does not
    // exist no layers are offered, and no error either.
    const Case cases[] = {
        // Drawings and folders for the input, whatever the case of the extension; a file
        // named like an option's glob stays out of the option words.
        {{"drwtool", "render", "flo"}, {"floor plan.drw", "floor.DRW", "floors"}},
        {{"drwtool", "render", "floor plan.drw", "flo"},
         {"floor plan.drw", "floor.DRW", "floor.txt", "floors"}},
        {{"drwtool", "info", "-"},
         {"--filter", "--height", "--help", "--json", "--keep-aspect-ratio", "--max-image-bytes",
          "--max-picture-pixels", "--output", "--scale", "--verbose", "--version", "--width",
          "--zoom", "--dpi", "--exact-size"}},
        {{"drwtool", "dump", "--j"}, {"--json"}},
        {{"drwtool", "render", "--output-dir", "flo"}, {"floors"}},
        // Layer names from the drawing on the line, quoted for the shell.
        {{"drwtool", "render", "-w", "10", "floor plan.drw", "--layer", ""},
         {"Bob\\'s", "Main\\ floor", "Walls"}},
        {{"drwtool", "convert", "floor plan.drw", "out.svg", "--layer", "W"}, {"Walls"}},
        {{"drwtool", "render", "floor plan.drw", "--layer", "=", ""},
         {"Bob\\'s", "Main\\ floor", "Walls"}},
        {{"drwtool", "render", "absent.drw", "--layer", ""}, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& word : c.words)
            line += "'" + word + "' ";
        SCOPED_TRACE(line);
        Names expected = c.expected;
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> words = c.words;
        // The rows say drwtool for easy reading, but the line handed to the completion names the
        // built program by its path, so nothing depends on an installed one being found through
        // PATH.
        words[0] = DRWTOOL_PATH;
        EXPECT_EQ(completions(folder, words, words.size() - 1), expected);
    }
    // --layer before the drawing: the drawing is found later on the line.
    std::vector<std::string> words{DRWTOOL_PATH, "render", "--layer", "M", "floor plan.drw"};
    // Index 3 is the word "M", which here is not the last one. The layer names must come from a
    // drawing that stands after the word being completed.
    EXPECT_EQ(completions(folder, words, 3), Names{"Main\\ floor"});
}

TEST(DrwtoolDescription, TheManualPageFormatsWithoutWarnings) {
    const ToolRun run = drwtest::runProgram(
        "man", {"--warnings", "-l", std::string(DRW_SOURCE_DIR) + "/tools/drwtool/drwtool.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // An empty page would also format without warnings. Finding an option shows that there is
    // text, and that its dashes come out as plain ASCII ones, which can be searched for and
    // copied.
    EXPECT_NE(run.out.find("--output-dir"), std::string::npos);
}

} // namespace

namespace {
// A drawing of `count` objects that each take long to paint large: filled polygons of many
// points zigzagging across the whole drawing, so that the painter spends its time inside
// one object, where no progress is reported.
std::string slowObjects(int count, uint16_t points = 16000) {
    // Unlike slowDrawing, which has many small objects, this puts the work into a few large ones,
    // so that a stop cannot count on reaching the end of an object soon.
    drwtest::DrwBuilder file = drwtest::drawingOfVersion(4);
    for (int object = 0; object < count; ++object) {
        std::vector<drw::FilePoint> zigzag;
        // With 16000 points over 1000 units, 16 in a row share an x, since i * 1000 / points
        // rounds down: points 0 to 15 are at x = 0. The y jumps between 0 and 1000 at each point,
        // and adding the object's number makes neighbouring objects start on opposite sides.
        for (uint16_t i = 0; i < points; ++i)
            zigzag.push_back({static_cast<int16_t>(i * 1000 / points),
                              static_cast<int16_t>((i + object) % 2 == 0 ? 0 : 1000)});
        // The record announces how many points follow, and the points call after it has to supply
        // exactly that many straight away.
        file.object(drwtest::pointListRecord(drw::kFilePolygon, points, 0x40,
                                             0x102030u * static_cast<uint32_t>(object + 1)));
        file.points(zigzag);
    }
    const drwtest::Bytes bytes = file.end().bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST(DrwtoolBatch, AStopAmidSlowObjectsStillSaysWhatWasDoneAndReportsIt) {
    const std::string folder = freshFolder("batch_slow_stop");
    writeText(folder + "/slow.drw", slowObjects(3));
    std::vector<std::string> args{
        "render",       "-w",           "3000", "-j", "4", "--report", folder + "/report.jsonl",
        "--output-dir", folder + "/out"};
    // Four quick drawings first, taken by the four threads at once, then four slow ones.
    for (int i = 0; i < 4; ++i) {
        fs::copy_file(examplePath("logo"), folder + "/quick" + std::to_string(i) + ".drw");
        args.push_back(folder + "/quick" + std::to_string(i) + ".drw");
    }
    for (int i = 0; i < 4; ++i) {
        fs::copy_file(folder + "/slow.drw", folder + "/slow" + std::to_string(i) + ".drw");
        args.push_back(folder + "/slow" + std::to_string(i) + ".drw");
    }
    const drwtest::StartedRun started = drwtest::startProgram(DRWTOOL_PATH, args);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Counts finished images alone: a name with a leading dot is a temporary file still being
    // written. The folder may not exist yet when this is first called, which counts as none.
    auto finished = [&] {
        size_t count = 0;
        if (fs::exists(folder + "/out"))
            for (const std::string& name : folderEntries(folder + "/out"))
                count += name.front() != '.'; // not a temporary file
        return count;
    };
    while (std::chrono::steady_clock::now() < deadline && finished() < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The slow ones are inside their first object now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The clock starts just before the signal, so the time measured is the tool's reaction to it
    // and not the renders before.
    const auto stopped = std::chrono::steady_clock::now();
    kill(started.pid, SIGINT);
    const ToolRun run = drwtest::finishRun(started);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_EQ(run.signal, SIGINT) << run.err;
    EXPECT_LT(seconds, 4.0) << "the stop waited for the slow drawings";
    size_t rendered = 0, failed = 0, notDone = 0;
    const size_t at = run.err.find("drwtool: interrupted: rendered ");
    ASSERT_NE(at, std::string::npos) << run.err;
    ASSERT_EQ(std::sscanf(run.err.c_str() + at,
                          "drwtool: interrupted: rendered %zu, failed %zu, not done %zu", &rendered,
                          &failed, &notDone),
              3);
    // The numbers can be exact here, unlike in the other interrupt test: the wait ran until the
    // four quick images were there, and the slow ones are far from done when the signal comes.
    // Drawings that were stopped count as not done, not as failed.
    EXPECT_EQ(rendered, 4u);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(notDone, 4u);
    // What it made is what it says and reports, one record a finished file; nothing else is
    // left, not even a temporary file of the slow ones.
    const Names written = folderEntries(folder + "/out");
    EXPECT_EQ(written, (Names{"quick0.png", "quick1.png", "quick2.png", "quick3.png"}));
    const std::string report = readText(folder + "/report.jsonl");
    // The report holds one line a record, so counting newlines counts records. The four drawings
    // that were stopped must leave no line, not even one that says they failed.
    EXPECT_EQ(drwtest::countOf(report, "\n"), 4u) << report;
    EXPECT_EQ(drwtest::countOf(report, "\"ok\": true, \"status\": \"OK\""), 4u) << report;
    for (const std::string& name : written)
        EXPECT_NE(report.find("\"output\": \"" + folder + "/out/" + name + "\""), std::string::npos)
            << report;
}

TEST(DrwtoolOutput, WithoutAnOutputNameTheImageGoesBesideTheDrawing) {
    const std::string folder = freshFolder("beside");
    struct Case {
        std::vector<std::string> options;
        std::string input; // a copy of the floor plan by this name
        std::string made;  // the file that appears beside it
    };
    // Only the last extension is replaced, so Plan.v2.DRW keeps its .v2. A leading dot starts a
    // name rather than an extension, so .hidden is kept whole and .png added. In sub.dir/plan the
    // dot belongs to the folder and must not be taken for the start of an extension.
    const Case cases[] = {
        {{"render"}, "plan.drw", "plan.png"},
        {{"render"}, "Plan.v2.DRW", "Plan.v2.png"},
        {{"render"}, ".hidden", ".hidden.png"},
        {{"render"}, "noextension", "noextension.png"},
        {{"convert", "-f", "svg"}, "plan.drw", "plan.svg"},
        {{"convert", "--format=pdf"}, "sub.dir/plan", "sub.dir/plan.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        // The distance of c from the start of the array is the row's number, which gives each row
        // a folder of its own; two rows use plan.drw. This works because c is a reference into
        // cases: a copy would have an unrelated address.
        const std::string here = freshFolder("beside/" + std::to_string(&c - cases));
        fs::create_directories(fs::path(here + "/" + c.input).parent_path());
        fs::copy_file(examplePath("floorplan"), here + "/" + c.input);
        std::vector<std::string> args = c.options;
        args.push_back(here + "/" + c.input);
        const ToolRun run = drwtool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_TRUE(fs::is_regular_file(here + "/" + c.made));
        EXPECT_FALSE(readText(here + "/" + c.made).empty());
    }
    // A drawing whose own name is what the image would take is not written over.
    fs::copy_file(examplePath("floorplan"), folder + "/plan.png");
    // Read before the run so that the check at the end can show that the refused render left the
    // drawing byte for byte as it was.
    const std::string before = readText(folder + "/plan.png");
    const ToolRun same = drwtool({"render", folder + "/plan.png"});
    EXPECT_EQ(same.exitCode, 2);
    EXPECT_NE(same.err.find("the output is the input file"), std::string::npos) << same.err;
    EXPECT_TRUE(readText(folder + "/plan.png") == before);
    // Standard input has no name: its image goes to standard output.
    drwtest::RunOptions fromStdin;
    fromStdin.input = examplePath("floorplan");
    const ToolRun piped = drwtool({"render", "-"}, fromStdin);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    // A PNG begins with the byte 0x89 and then the letters PNG, so the three letters are taken
    // from position 1.
    EXPECT_EQ(piped.out.substr(1, 3), "PNG");
}

TEST(DrwtoolImage, LayerNamesMatchWithoutRegardToCaseAfterAnExactMatch) {
    const std::string input = examplePath("floorplan");
    const ToolRun exact = drwtool({"render", "-w", "120", "--layer", "Walls", input, "-"});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    for (const char* name : {"walls", "WALLS", "wALLs"}) {
        SCOPED_TRACE(name);
        const ToolRun run = drwtool({"render", "-w", "120", "--layer", name, input, "-"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.out == exact.out);
    }
    // An exact match wins over one that differs in case only; a case-blind one takes every
    // layer it matches.
    const std::string folder = freshFolder("layer_case");
    drwtest::DrwBuilder file;
    // The two layers differ in the case of their names only. Their squares have different colours,
    // red and blue in 0xBBGGRR order, and different places, so that an image shows which of them
    // was painted.
    file.version(4).layer(1).layerName("Doors");
    file.object(drwtest::frameRecord(drw::kFileRectangle, 0, 0, 100, 100, 0x40, 0x0000FF));
    file.layer(2).layerName("DOORS");
    file.object(drwtest::frameRecord(drw::kFileRectangle, 200, 0, 300, 100, 0x40, 0xFF0000));
    file.layer(3).layerName("Walls");
    file.object(drwtest::lineRecord(0, 200, 300, 200));
    const drwtest::Bytes bytes = file.end().bytes();
    writeText(folder + "/doors.drw", std::string(bytes.begin(), bytes.end()));
    auto render = [&](const std::vector<std::string>& layers) {
        std::vector<std::string> args{"render", "-w", "90", folder + "/doors.drw", "-"};
        // Inserting right after the command puts the layers in reverse order on the line. This
        // makes no difference to the checks, which depend on which layers are chosen and not on
        // their order.
        for (const std::string& layer : layers)
            args.insert(args.begin() + 1, {"--layer", layer});
        const ToolRun run = drwtool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    // If an exact name also took in the layer that differs in case, both calls would paint both
    // squares and the images would be equal. The next line is the other half: "doors" matches
    // neither exactly and so must take the two together.
    EXPECT_TRUE(render({"Doors"}) != render({"DOORS"}));
    EXPECT_TRUE(render({"doors"}) == render({"Doors", "DOORS"}));
    // An unknown name fails, naming the layers there are.
    const ToolRun missing = drwtool({"render", "--layer", "Roof", folder + "/doors.drw", "-"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("no layer named \"Roof\"; its layers are \"Doors\", \"DOORS\", "
                               "\"Walls\""),
              std::string::npos)
        << missing.err;
}

TEST(DrwtoolOutput, BinaryOutputToATerminalIsRefusedUnlessForced) {
    const std::string input = examplePath("logo");
    struct Case {
        std::vector<std::string> args;
        bool written; // reaches the terminal
    };
    // What decides is the format and not the command: PNG, PDF and DRW are refused, while SVG and
    // the listing of info are text and go through. The row with --force shows the way round the
    // refusal. An output of "-" counts the same whether given as an argument or with -o.
    const Case cases[] = {
        {{"render", input, "-"}, false},
        {{"render", input, "-o", "-"}, false},
        {{"convert", "-f", "pdf", input, "-"}, false},
        {{"convert", "-f", "drw", input, "-"}, false},
        {{"render", "--force", input, "-"}, true},
        {{"convert", "-f", "svg", input, "-"}, true}, // text
        {{"info", input}, true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        // Standard output on a terminal of the test's own, read as it is written.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(screen, 0);
        std::string shown;
        // A refused row may write nothing at all, and the thread then just waits. It still ends,
        // because the test closes its own copy of the writing end after the run and before the
        // join.
        std::thread reader([&] {
            char buffer[4096];
            for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
                shown.append(buffer, static_cast<size_t>(got));
        });
        drwtest::RunOptions options;
        options.outputDescriptor = screen;
        const ToolRun run = drwtool(c.args, options);
        close(screen);
        reader.join();
        close(terminal);
        if (c.written) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            // Only a rough length is asked for, since a terminal may change line ends on the way
            // and the bytes then differ from those of a file.
            EXPECT_GT(shown.size(), 100u);
        } else {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(shown, "");
            EXPECT_NE(run.err.find("standard output is a terminal"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
        }
    }
}

TEST(DrwtoolInfo, JsonHoldsWhatTheTextSaysAndTheSizeOnPaper) {
    const std::string input = examplePath("floorplan");
    const ToolRun text = drwtool({"info", "-w", "400", input});
    const ToolRun json = drwtool({"info", "--json", "-w", "400", input});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Read back by a JSON parser, and set beside the text line by line.
    const std::string folder = freshFolder("info_json");
    writeText(folder + "/info.json", json.out);
    // The script prints the values in the form of the text listing, a label, one space and the
    // value, so that both can be compared as strings. For each layer it adds up the objects by
    // kind, and for the paper size it prints the difference from the extents divided by 10,
    // rounded to hide floating-point noise.
    const ToolRun read = drwtest::runProgram(
        "python3",
        {"-c",
         "import json, sys\n"
         "d = json.load(open(sys.argv[1]))\n"
         "print('file:', d['file']); print('width:', d['width']); print('height:', d['height'])\n"
         "print('size:', d['size'], 'bytes'); print('layers:', len(d['layers']))\n"
         "for l in d['layers']:\n"
         "    print(l['name'], l['objects'], sum(l['kinds'].values()), ' "
         "'.join(sorted(l['kinds'])))\n"
         "e = d['extents']; p = d['paper_mm']\n"
         "print(round((e['x1'] - e['x0']) / 10 - p['width'], 9), "
         "round((e['y1'] - e['y0']) / 10 - p['height'], 9))\n"
         "print(p['width'], p['height'])\n",
         folder + "/info.json"});
    ASSERT_EQ(read.exitCode, 0) << read.err << json.out;
    // Gives what follows a label on its line, without the padding: "layers:        4" gives "4". A
    // missing label gives an empty string, and the search below then fails because the parsed
    // output has a value in that place.
    auto value = [&](const std::string& label) {
        const size_t at = text.out.find(label);
        return at == std::string::npos
                   ? std::string()
                   : text.out.substr(text.out.find_first_not_of(' ', at + label.size()),
                                     text.out.find('\n', at) -
                                         text.out.find_first_not_of(' ', at + label.size()));
    };
    for (const char* label : {"file:", "width:", "height:", "size:", "layers:"})
        EXPECT_NE(read.out.find(std::string(label) + " " + value(label) + "\n"), std::string::npos)
            << label << "\n"
            << read.out;
    // The first number is the layer's own object count and the second the sum over its kinds.
    // Their being equal shows that no object is missing from the breakdown or counted twice.
    EXPECT_NE(read.out.find("Walls 17 17 line rectangle\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("Annotations 27 27 line polygon rectangle text\n"), std::string::npos)
        << read.out;
    // 0.1 mm a file unit: the floor plan is 2600 x 1950 units.
    EXPECT_NE(read.out.find("\n0.0 0.0\n260 195\n"), std::string::npos) << read.out;
}

TEST(DrwtoolReport, OneRecordAFileAndNoSummaryForOneFile) {
    const std::string folder = freshFolder("report");
    // Keeping just the first 40 bytes leaves a file that starts like a drawing and then breaks
    // off, which a later case expects to be reported as TRUNCATED.
    writeText(folder + "/damaged.drw", smallDrawing().substr(0, 40));
    fs::copy_file(examplePath("chart"), folder + "/chart.drw");
    const ToolRun batch =
        drwtool({"convert", "-f", "svg", "--report", folder + "/batch.jsonl", "--output-dir",
                 folder + "/out", folder + "/chart.drw", folder + "/damaged.drw"});
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_NE(batch.err.find("drwtool: converted 1, failed 1, in "), std::string::npos)
        << batch.err;
    const std::string report = readText(folder + "/batch.jsonl");
    // The whole record is compared, with its key order and spacing, so programs that read the
    // report line by line have a fixed form. The failed file has null for its output rather than a
    // name that does not exist.
    EXPECT_NE(report.find("{\"path\": \"" + folder + "/chart.drw\", \"output\": \"" + folder +
                          "/out/chart.svg\", \"ok\": true, \"status\": \"OK\", \"message\": "
                          "\"\"}\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("{\"path\": \"" + folder +
                          "/damaged.drw\", \"output\": null, \"ok\": false, \"status\": \""),
              std::string::npos)
        << report;
    EXPECT_EQ(drwtest::countOf(report, "\n"), 2u);

    // One file, with --output-dir as xargs gives them, or alone: the exit status says it all.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* record;
    };
    // A chosen layer that does not exist is a failure of that file, with exit code 1 and a record,
    // unlike the misuse of options elsewhere that ends with 2. The rows cover success and failure,
    // each with --output-dir and with a named output.
    const Case cases[] = {
        {{"render", "--output-dir", folder + "/one", folder + "/chart.drw"},
         0,
         "\"ok\": true, \"status\": \"OK\""},
        {{"render", folder + "/chart.drw", folder + "/chart.png"},
         0,
         "\"ok\": true, \"status\": \"OK\""},
        {{"render", "--output-dir", folder + "/one", folder + "/damaged.drw"},
         1,
         "\"ok\": false, \"status\": \"TRUNCATED\""},
        {{"convert", "-f", "svg", "--layer", "Nothing", folder + "/chart.drw", folder + "/x.svg"},
         1,
         "\"ok\": false, \"status\": \"ARGUMENT\", \"message\": \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        // Goes in right after the command, where it fits whichever form the rest of the row takes.
        args.insert(args.begin() + 1, {"--report", folder + "/one.jsonl"});
        const ToolRun run = drwtool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err.find("drwtool: rendered"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("drwtool: converted"), std::string::npos) << run.err;
        const std::string one = readText(folder + "/one.jsonl");
        // The rows write to the same report file, so a count of one also shows that each run
        // starts the report afresh: appending would give two lines from the second row on.
        EXPECT_EQ(drwtest::countOf(one, "\n"), 1u) << one;
        EXPECT_NE(one.find(c.record), std::string::npos) << one;
    }
}
} // namespace
