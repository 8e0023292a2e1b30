// drwtool's export of a loaded drawing to its output (command_parts.h): the layers chosen by
// name, the progress watched for a stop or the time limit, warnings on standard error, and
// the output replaced only once it is whole.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "command_parts.h"
#include "output_file.h"

namespace drwtool {
namespace {

// The progress callback: stops a render when a signal asked for it or the time is up.
struct Watch {
    bool timed = false;
    std::chrono::steady_clock::time_point deadline;
    bool expired = false;
};

int watchProgress(void* data, size_t, size_t) {
    auto* watch = static_cast<Watch*>(data);
    if (stopSignal() != 0) return 1;
    if (watch->timed && std::chrono::steady_clock::now() >= watch->deadline) {
        watch->expired = true;
        return 1;
    }
    return 0;
}

struct Destination {
    OutputFile* file;
    uint64_t bytes = 0;
};

int writeToDestination(void* data, const void* bytes, size_t size) {
    auto* destination = static_cast<Destination*>(data);
    destination->bytes += size;
    return destination->file->write(bytes, size) ? 0 : 1;
}

// A warning of the export on standard error, "INPUT: warning: what", as one write.
void printWarning(void* input, const char* message) {
    const std::string line =
        *static_cast<const std::string*>(input) + ": warning: " + message + "\n";
    std::fputs(line.c_str(), stderr);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

// Case folding for layer names: ASCII and the Latin-1 letters, which is what the names of a
// drawing's layers hold once their code page is turned into UTF-8 in all but a few files.
std::string foldCase(const std::string& name) {
    std::string folded;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            folded += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < name.size()) {
            // U+00C0 to U+00DE but the multiplication sign: the second byte 0x80 to 0x9E.
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            folded += name[i];
            folded += static_cast<char>(next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 0x20
                                                                                     : next);
            ++i;
        } else {
            folded += name[i];
        }
    }
    return folded;
}

// The layers --layer names, as the drawing spells them: a name matches the layer of that
// exact name, else every layer whose name differs from it in case only. "" when every name
// was found, else why not, with the layers there are.
std::string chosenLayers(const Settings& settings, Document& document, const std::string& input,
                         std::vector<std::string>& chosen) {
    std::vector<std::string> names;
    for (size_t i = 0; i < drw_layer_count(document.get()); ++i) {
        drw_layer_info layer;
        if (drw_get_layer(document.get(), i, &layer) == DRW_OK) names.push_back(layer.name);
    }
    for (const std::string& wanted : settings.layers) {
        if (std::find(names.begin(), names.end(), wanted) != names.end()) {
            chosen.push_back(wanted);
            continue;
        }
        bool found = false;
        for (const std::string& name : names)
            if (foldCase(name) == foldCase(wanted)) {
                if (std::find(chosen.begin(), chosen.end(), name) == chosen.end())
                    chosen.push_back(name);
                found = true;
            }
        if (found) continue;
        std::string known;
        for (const std::string& name : names)
            known += (known.empty() ? "" : ", ") + jsonString(name);
        return input + ": no layer named " + jsonString(wanted) + "; its layers are " +
               (known.empty() ? "none" : known);
    }
    return "";
}

} // namespace

// The drawing exported in `format` at width x height to `output`, which is replaced only
// once the whole of it is written.
Outcome writeOutput(const Settings& settings, Document& document, drw_format format, int32_t width,
                    int32_t height, const std::string& input, const std::string& output,
                    std::chrono::steady_clock::time_point start) {
    // No new temporary file once a stop was asked for: the signal has already removed those
    // there were, and a batch may end before this one could be.
    if (stopSignal() != 0) {
        Outcome outcome = failed(input + ": interrupted", kExitFailed, DRW_ERR_CANCELLED);
        outcome.interrupted = true;
        return outcome;
    }
    OutputFile file(output, settings.outputFlags);
    std::string error;
    if (!file.create(error)) return failed(shownName(output) + ": " + error);

    std::vector<std::string> names;
    if (const std::string refusal = chosenLayers(settings, document, input, names);
        !refusal.empty())
        return failed(refusal, kExitFailed, DRW_ERR_ARGUMENT);
    std::vector<const char*> layers;
    for (const std::string& layer : names)
        layers.push_back(layer.c_str());
    layers.push_back(nullptr);
    Watch watch;
    if (settings.maxSeconds > 0) {
        watch.timed = true;
        watch.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(settings.maxSeconds));
    }
    drw_export_options options;
    drw_export_options_init(&options);
    options.width = width;
    options.height = height;
    options.background = settings.background;
    options.transparent = settings.transparent ? 1 : 0;
    options.layers = settings.layers.empty() ? nullptr : layers.data();
    options.progress = watchProgress;
    options.progress_data = &watch;
    options.dpi = dpiOf(settings);
    options.title = settings.titled ? settings.title.c_str() : nullptr;
    options.text_as_paths = settings.textAsPaths ? 1 : 0;
    options.threads = settings.threads;
    options.png_compression = settings.pngCompression;
    // What a DRW file cannot carry of the drawing, one line per kind of loss.
    options.warning = printWarning;
    options.warning_data = const_cast<std::string*>(&input);

    Destination destination{&file};
    drw_status status = DRW_OK;
    {
        CancellableWork cancellable;
        status = drw_export(document.get(), format, &options, writeToDestination, &destination);
    }
    // An export that ran to its end is kept even when a stop was asked for meanwhile: the
    // output is whole, and a batch counts it as done.
    if (status != DRW_OK) {
        Outcome outcome;
        if (stopSignal() != 0) {
            outcome = failed(input + ": interrupted", kExitFailed, DRW_ERR_CANCELLED);
            outcome.interrupted = true;
        } else if (watch.expired) {
            outcome = failed(input + ": stopped after " + secondsText(settings.maxSeconds) +
                                 " s (--max-seconds)",
                             kExitFailed, DRW_ERR_CANCELLED);
        } else if (!file.writeError().empty()) {
            outcome = failed(shownName(output) + ": cannot write: " + file.writeError());
        } else {
            outcome = document.failure(status);
        }
        return outcome;
    }
    const bool committed = settings.outputGroup != nullptr
                               ? file.commitToGroup(settings.outputGroup, error)
                               : file.commit(error);
    if (!committed) {
        // The signal removed the temporary file before it could be put in place.
        if (stopSignal() != 0) {
            Outcome outcome = failed(input + ": interrupted", kExitFailed, DRW_ERR_CANCELLED);
            outcome.interrupted = true;
            return outcome;
        }
        return failed(shownName(output) + ": " + error);
    }
    Outcome outcome;
    outcome.waiting = settings.outputGroup != nullptr;
    if (settings.verbose) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string what = formatName(format);
        for (char& c : what)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (format != DRW_FORMAT_DRW)
            what += ", " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        outcome.message = shownName(output) + ": " + what + ", " +
                          std::to_string(destination.bytes) + " bytes, " + secondsText(seconds) +
                          " s";
    }
    return outcome;
}

} // namespace drwtool
