// drwtool's commands as functions: each takes the settings the command line gave, does its
// work through libdrw and returns a status and a message instead of printing or exiting, so
// that a batch runs many of them at once in one process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drw/drw.h"

namespace drwtool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// One file unit, on paper at true scale: 0.1 mm. Sizes from --dpi, --zoom and --scale, and
// the page of a PDF, are reckoned from it.
constexpr double kMillimetresPerUnit = 0.1;
// libdrw's defaults and limits (drw.h), which --dpi, --max-image-bytes and
// --max-picture-pixels change.
constexpr double kDefaultDpi = DRW_DEFAULT_DPI;
constexpr uint64_t kDefaultImageBytes = DRW_DEFAULT_IMAGE_BYTES;
constexpr uint64_t kDefaultPicturePixels = DRW_DEFAULT_PICTURE_PIXELS;
constexpr int32_t kMaxImageSide = DRW_MAX_IMAGE_SIDE;
// Standard input is read whole before the drawing is loaded; more than this is refused.
constexpr uint64_t kMaxInputBytes = uint64_t{1} << 30;

struct Settings {
    std::string filterPath;              // "": the filter installed with libdrw
    drw_format format = DRW_FORMAT_AUTO; // --format; AUTO: from the output's extension
    int32_t width = 0;                   // 0: not given
    int32_t height = 0;
    bool exactSize = false;
    double zoom = 0; // 0: not given
    double dpi = 0;
    double scale = 0;
    uint32_t background = 0xFFFFFF;
    bool transparent = false;
    std::vector<std::string> layers; // empty: the layers a render shows
    uint64_t maxImageBytes = kDefaultImageBytes;
    uint64_t maxPicturePixels = kDefaultPicturePixels;
    std::string title; // with titled: --title; else libdrw's, the input's name
    bool titled = false;
    bool textAsPaths = false;
    double maxSeconds = 0; // 0: no limit
    int32_t threads = 0;   // 0: the processors
    drw_png_compression pngCompression = DRW_PNG_FAST;
    bool json = false;
    bool verbose = false;
    bool force = false; // binary output to a terminal
    // How outputs reach the disk: flags of drw_output_open (--no-sync: DRW_OUTPUT_NO_SYNC),
    // and in a batch the group whose sync puts them in place, or null (each synced alone).
    uint32_t outputFlags = 0;
    drw_output_group* outputGroup = nullptr;
};

struct Outcome {
    int code = kExitOk;
    // A failure: "FILE: what went wrong"; a success under --verbose: what was written.
    std::string message;
    // The work stopped because a signal asked it to (see CancellableWork).
    bool interrupted = false;
    // The output waits for the batch's group sync to be put in place (Settings::outputGroup).
    bool waiting = false;
    // libdrw's status for the failure (DRW_ERR_ARGUMENT for a usage error), DRW_OK on success.
    drw_status status = DRW_OK;
};

// The format a conversion to `output` writes: --format, else the extension; AUTO when neither
// names one.
drw_format outputFormat(const Settings& settings, const std::string& output);
const char* formatName(drw_format format);

// What a raster load reports about `input`, its layers and their objects, written to
// `output` ("-": standard output).
Outcome runInfo(const Settings& settings, const std::string& input, const std::string& output);
// Every layer and object with all its fields, as text or JSON.
Outcome runDump(const Settings& settings, const std::string& input, const std::string& output);
// The drawing painted into a PNG image.
Outcome runRender(const Settings& settings, const std::string& input, const std::string& output);
// The drawing written as PNG, PDF, SVG or DRW.
Outcome runConvert(const Settings& settings, const std::string& input, const std::string& output);

// The output a command writes when none is named: the input's name with its last extension
// replaced by `extension`, in the input's folder ("plan.drw" gives "plan.png").
std::string outputBeside(const std::string& input, const char* extension);

// Refuses binary output (PNG, PDF, DRW) to standard output when that is a terminal, unless
// forced: it would fill the screen with bytes and can leave the terminal in a strange state.
// "" when the output may go ahead, else the reason.
std::string terminalRefusal(const Settings& settings, drw_format format, const std::string& output);

// A string as a JSON string, quoted, with control characters escaped.
std::string jsonString(const std::string& text);

// "1 GiB", "512 MiB", or a count of bytes.
std::string byteCount(uint64_t bytes);

} // namespace drwtool
