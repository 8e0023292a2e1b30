// The DRW filter as libdrw hosts it: libfltdrw.so loaded by file name, from the folder
// drw/ beside libdrw itself unless a document names another file, and its three entry
// points.
#pragma once

#include <string>

#include "filter_api.h"

namespace drwlib {

struct Filter {
    void* library = nullptr;
    FltInfoFunction info = nullptr;
    FltLoadFunction load = nullptr;
    FltSaveFunction save = nullptr;
};

// The filter installed with the library, resolved once per process: any thread may ask, and
// once it is open it is returned without a lock. Null with the reason in `error` when it cannot
// be loaded. Fork-safe: a fork waits for a load in progress, and the child's table is whole.
const Filter* installedFilter(std::string& error);

// The filter at `path`, loaded on first use and kept for the process; null with the reason
// in `error`.
const Filter* filterAt(const std::string& path, std::string& error);

// Where the installed filter is looked for.
std::string installedFilterPath();

} // namespace drwlib
