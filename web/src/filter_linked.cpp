// The filter as the browser's build of libdrw has it: linked in, not loaded by name (a page has
// no shared libraries to open). The same three entry points the native loader finds by name.
#include "filter.h"

namespace drwlib {

namespace {

const Filter kLinked{nullptr, &fltInfo, &fltLoad, &fltSave};

} // namespace

std::string installedFilterPath() {
    return "(linked in)";
}

const Filter* installedFilter(std::string&) {
    return &kLinked;
}

const Filter* filterAt(const std::string& path, std::string& error) {
    error = "cannot load the filter " + path + ": this build has its filter linked in";
    return nullptr;
}

} // namespace drwlib
