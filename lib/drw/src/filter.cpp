#include "filter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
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

std::string pathBesideLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pathBesideLibrary), &info) == 0 ||
        info.dli_fname == nullptr)
        return std::string(kFilterFolder) + kFilterName;
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : self.substr(0, slash + 1);
    return folder + kFilterFolder + kFilterName;
}

// The filters this process opened, for its lifetime: documents hold pointers into it. Made
// when libdrw is loaded, before any thread can ask, so that no lazy initialisation of its own
// can be caught half done by a fork.
//
// Fork safety: `lock` is held while a filter is opened (a first dlopen can take a while).
// The fork handlers take it before a fork and release it after, in parent and child: a fork
// waits for an open in progress to finish, and the child starts with the lock free and the
// table whole. The installed filter, once it is open, is read without the lock at all.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Loaded>> opened;
    const std::string installedPath = pathBesideLibrary();
    std::atomic<const Filter*> installed{nullptr};

    Registry() {
        pthread_atfork([] { registry().lock.lock(); }, [] { registry().lock.unlock(); },
                       [] { registry().lock.unlock(); });
    }
    static Registry& registry();
};

Registry theRegistry;

Registry& Registry::registry() {
    return theRegistry;
}

const Filter* openUnderLock(Registry& registry, const std::string& path, std::string& error) {
    const std::lock_guard<std::mutex> lock(registry.lock);
    std::unique_ptr<Loaded>& slot = registry.opened[path];
    if (slot == nullptr) slot = std::make_unique<Loaded>(open(path));
    if (!slot->error.empty()) {
        // Not kept: the file may be there at the next attempt.
        error = slot->error;
        registry.opened.erase(path);
        return nullptr;
    }
    return &slot->filter;
}

} // namespace

std::string installedFilterPath() {
    return Registry::registry().installedPath;
}

const Filter* filterAt(const std::string& path, std::string& error) {
    return openUnderLock(Registry::registry(), path, error);
}

const Filter* installedFilter(std::string& error) {
    Registry& registry = Registry::registry();
    if (const Filter* resolved = registry.installed.load(std::memory_order_acquire))
        return resolved;
    const Filter* filter = openUnderLock(registry, registry.installedPath, error);
    if (filter != nullptr) registry.installed.store(filter, std::memory_order_release);
    return filter;
}

} // namespace drwlib
