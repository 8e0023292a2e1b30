#include "filter.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace drwlib {

namespace {

constexpr const char* kFilterFolder = "drw/";
constexpr const char* kFilterName = "libfltdrw.so";

struct Loaded {
    Filter filter;
    std::string error; // empty when the filter is usable
};

Loaded open(const std::string& path) {
    Loaded loaded;
    // A name without a slash would be searched on the library path; a host means a file.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    Filter& filter = loaded.filter;
    filter.library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (filter.library == nullptr) {
        const char* reason = dlerror();
        loaded.error = "cannot load the filter " + path + (reason != nullptr ? ": " : "") +
                       (reason != nullptr ? reason : "");
        return loaded;
    }
    filter.info = reinterpret_cast<FltInfoFunction>(dlsym(filter.library, "fltInfo"));
    filter.load = reinterpret_cast<FltLoadFunction>(dlsym(filter.library, "fltLoad"));
    filter.save = reinterpret_cast<FltSaveFunction>(dlsym(filter.library, "fltSave"));
    if (filter.info == nullptr || filter.load == nullptr || filter.save == nullptr) {
        loaded.error =
            "cannot load the filter " + path + ": it does not export fltInfo, fltLoad and fltSave";
        // The library stays loaded: a process keeps what it opened, as with a usable one.
    }
    return loaded;
}

// Filters opened by path, for the process's lifetime: documents hold pointers into it.
std::mutex filtersLock;
std::map<std::string, std::unique_ptr<Loaded>>& filters() {
    static std::map<std::string, std::unique_ptr<Loaded>> opened;
    return opened;
}

} // namespace

std::string installedFilterPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&installedFilterPath), &info) == 0 ||
        info.dli_fname == nullptr)
        return std::string(kFilterFolder) + kFilterName;
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : self.substr(0, slash + 1);
    return folder + kFilterFolder + kFilterName;
}

const Filter* filterAt(const std::string& path, std::string& error) {
    const std::lock_guard<std::mutex> lock(filtersLock);
    std::unique_ptr<Loaded>& slot = filters()[path];
    if (slot == nullptr) slot = std::make_unique<Loaded>(open(path));
    if (!slot->error.empty()) {
        // Not kept: the file may be there at the next attempt.
        error = slot->error;
        filters().erase(path);
        return nullptr;
    }
    return &slot->filter;
}

const Filter* installedFilter(std::string& error) {
    static const std::string path = installedFilterPath();
    return filterAt(path, error);
}

} // namespace drwlib
