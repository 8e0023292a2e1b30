// The page's way into libdrw: one drawing at a time, loaded from the module's in-memory files
// (the page writes the bytes it was given there under the file's own name, so that the drawing
// is titled and its messages worded exactly as drwtool's are) and written as SVG into a buffer
// the page then reads. Every call is libdrw's; nothing here knows the format.
#include <emscripten/emscripten.h>

#include <cstring>
#include <string>

#include "drw/drw.h"

namespace {

// The module serves one page, one call at a time: the drawing it shows and the last output.
struct Viewer {
    drw_document* document = nullptr;
    std::string output;
    std::string message;
};

Viewer& viewer() {
    static Viewer state;
    return state;
}

int appendOutput(void* userData, const void* data, size_t size) {
    static_cast<std::string*>(userData)->append(static_cast<const char*>(data), size);
    return 0;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* viewer_version() {
    return drw_version();
}

// Loads the drawing at `path`, replacing the one shown; a drw_status.
EMSCRIPTEN_KEEPALIVE int viewer_open(const char* path) {
    Viewer& v = viewer();
    v.output.clear();
    if (v.document == nullptr) v.document = drw_new();
    if (v.document == nullptr) {
        v.message = "out of memory";
        return DRW_ERR_MEMORY;
    }
    const drw_status status = drw_load_file(v.document, path);
    v.message = drw_error_message(v.document);
    return status;
}

// The words of the last failure; "" after a success.
EMSCRIPTEN_KEEPALIVE const char* viewer_message() {
    return viewer().message.c_str();
}

EMSCRIPTEN_KEEPALIVE int viewer_layer_count() {
    const Viewer& v = viewer();
    return v.document != nullptr ? static_cast<int>(drw_layer_count(v.document)) : 0;
}

EMSCRIPTEN_KEEPALIVE const char* viewer_layer_name(int index) {
    drw_layer_info info{};
    if (drw_get_layer(viewer().document, static_cast<size_t>(index), &info) != DRW_OK) return "";
    return info.name;
}

EMSCRIPTEN_KEEPALIVE int viewer_layer_visible(int index) {
    drw_layer_info info{};
    if (drw_get_layer(viewer().document, static_cast<size_t>(index), &info) != DRW_OK) return 0;
    return info.visible != 0 ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int viewer_layer_objects(int index) {
    drw_layer_info info{};
    if (drw_get_layer(viewer().document, static_cast<size_t>(index), &info) != DRW_OK) return 0;
    return static_cast<int>(info.object_count);
}

// The objects of each kind in the layer, into `counts` (DRW_KIND_COUNT entries); the number of
// entries, 0 on failure.
EMSCRIPTEN_KEEPALIVE int viewer_layer_counts(int index, uint32_t* counts) {
    size_t all[DRW_KIND_COUNT] = {};
    if (drw_count_objects(viewer().document, static_cast<size_t>(index), all) != DRW_OK) return 0;
    for (size_t kind = 0; kind < DRW_KIND_COUNT; ++kind)
        counts[kind] = static_cast<uint32_t>(all[kind]);
    return DRW_KIND_COUNT;
}

EMSCRIPTEN_KEEPALIVE const char* viewer_kind_name(int kind) {
    const char* name = drw_kind_name(static_cast<uint32_t>(kind));
    return name != nullptr ? name : "";
}

// The drawing as SVG, as drwtool convert writes it: at width x height when both are given, else
// at libdrw's default size. A drw_status; the text is then viewer_output().
EMSCRIPTEN_KEEPALIVE int viewer_svg(int width, int height) {
    Viewer& v = viewer();
    v.output.clear();
    drw_export_options options;
    drw_export_options_init(&options);
    if (width > 0 && height > 0) {
        options.width = width;
        options.height = height;
    }
    const drw_status status =
        drw_export(v.document, DRW_FORMAT_SVG, &options, appendOutput, &v.output);
    v.message = v.document != nullptr ? drw_error_message(v.document) : "nothing loaded yet";
    if (status != DRW_OK) v.output.clear();
    return status;
}

EMSCRIPTEN_KEEPALIVE const char* viewer_output() {
    return viewer().output.data();
}

EMSCRIPTEN_KEEPALIVE size_t viewer_output_size() {
    return viewer().output.size();
}

// Lets go of the last output (a large drawing's SVG may take many megabytes).
EMSCRIPTEN_KEEPALIVE void viewer_release() {
    std::string().swap(viewer().output);
}

} // extern "C"
