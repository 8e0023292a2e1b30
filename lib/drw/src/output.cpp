// Safe output as the C interface gives it (drw_output_*), and drw_export_file and drw_save on
// top of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <string>

#include "document.h"
#include "output_file.h"

// One output from open to commit. `file` is set on opening and stays set even when opening fails,
// so an output cannot be opened twice; only handing the file to a group empties it again. `failed`
// is never reset: once it is set, writes are refused and a commit discards the file.
struct drw_output {
    std::unique_ptr<drwlib::OutputFile> file;
    std::string error;
    bool failed = false;
    std::string path; // as given to drw_output_open
};

// Finished files waiting for a shared sync. Entries come in through drw_output_commit_to_group and
// leave when drw_output_group_sync takes the whole list as one round. The two mutexes are apart so
// that other threads can add files while a slow sync runs; a sync takes `syncing` first, then
// `lock`.
struct drw_output_group {
    struct Waiting {
        std::unique_ptr<drwlib::OutputFile> file; // null: committed already
        std::string path;
    };
    std::mutex lock;    // the list
    std::mutex syncing; // one sync at a time
    std::vector<Waiting> waiting;
};

using namespace drwlib;

namespace {

// Records the message and makes the failure permanent for this output. It returns DRW_ERR_IO
// whatever the cause, so callers can return its result directly.
drw_status outputFailed(drw_output* output, std::string message) {
    output->error = std::move(message);
    output->failed = true;
    return DRW_ERR_IO;
}

} // namespace

extern "C" {

DRW_API drw_output* drw_output_new(void) {
    // The nothrow form gives null when memory runs out, so no exception crosses the C interface.
    return new (std::nothrow) drw_output;
}

DRW_API void drw_output_free(drw_output* output) {
    delete output;
}

DRW_API drw_status drw_output_open(drw_output* output, const char* path, uint32_t flags) {
    if (output == nullptr) return DRW_ERR_ARGUMENT;
    try {
        // This also marks the output that is already open as failed, so its later commit discards
        // what was written so far.
        if (output->file != nullptr) return outputFailed(output, "the output is open already");
        if (path == nullptr || *path == '\0') {
            // Not marked as failed, and `file` is still null, so the caller may try again with a
            // proper name.
            output->error = "no output file name given";
            return DRW_ERR_ARGUMENT;
        }
        output->file = std::make_unique<OutputFile>(path, (flags & DRW_OUTPUT_NO_SYNC) == 0);
        output->path = path;
        std::string error;
        if (!output->file->create(error)) return outputFailed(output, error);
        output->error.clear();
        return DRW_OK;
    } catch (...) {
        return outputFailed(output, "out of memory");
    }
}

DRW_API drw_status drw_output_open_descriptor(drw_output* output, int descriptor) {
    if (output == nullptr) return DRW_ERR_ARGUMENT;
    try {
        if (output->file != nullptr) return outputFailed(output, "the output is open already");
        output->file = std::make_unique<OutputFile>("");
        std::string error;
        if (!output->file->openDescriptor(descriptor, error)) return outputFailed(output, error);
        return DRW_OK;
    } catch (...) {
        return outputFailed(output, "out of memory");
    }
}

// Has the shape of the writer callback that drw_export takes, with the output passed as `data`. It
// returns 0 for success and 1 for failure. After a first failure the file is not touched again and
// the first message is kept.
DRW_API int drw_output_write(void* data, const void* bytes, size_t size) {
    auto* output = static_cast<drw_output*>(data);
    if (output == nullptr || output->file == nullptr || output->failed) return 1;
    if (output->file->write(bytes, size)) return 0;
    outputFailed(output, output->file->writeError());
    return 1;
}

DRW_API drw_status drw_output_commit(drw_output* output) {
    if (output == nullptr) return DRW_ERR_ARGUMENT;
    try {
        if (output->file == nullptr) return outputFailed(output, "nothing to write");
        if (output->failed) {
            // The message of the earlier failure stays in `error`, so the caller learns the cause
            // and not just that the commit was refused.
            output->file->discard();
            return DRW_ERR_IO;
        }
        std::string error;
        if (!output->file->commit(error)) return outputFailed(output, error);
        return DRW_OK;
    } catch (...) {
        output->file->discard();
        return outputFailed(output, "out of memory");
    }
}

DRW_API const char* drw_output_error(const drw_output* output) {
    return output != nullptr ? output->error.c_str() : "no output";
}

DRW_API int drw_same_file(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return 0;
    return isSameFile(a, b) ? 1 : 0;
}

DRW_API drw_status drw_sync_folder(const char* folder) {
    if (folder == nullptr) return DRW_ERR_ARGUMENT;
    const int descriptor =
        ::open(*folder != '\0' ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return DRW_ERR_IO;
    // syncfs flushes the whole file system that the descriptor is on; fsync then covers the folder
    // itself. The second is skipped when the first fails.
    const bool synced = syncfs(descriptor) == 0 && fsync(descriptor) == 0;
    ::close(descriptor);
    return synced ? DRW_OK : DRW_ERR_IO;
}

DRW_API int drw_output_remove_temporaries(void) {
    return removeTemporaries();
}

DRW_API drw_output_group* drw_output_group_new(void) {
    return new (std::nothrow) drw_output_group;
}

DRW_API void drw_output_group_free(drw_output_group* group) {
    delete group; // each waiting OutputFile removes its temporary file
}

// Finishes an output without waiting for the disk on its own. A file that can wait is prepared and
// moved into the group, to be put in place by the next drw_output_group_sync; one that cannot is
// committed here at once.
DRW_API drw_status drw_output_commit_to_group(drw_output* output, drw_output_group* group) {
    if (output == nullptr || group == nullptr) return DRW_ERR_ARGUMENT;
    try {
        if (output->file == nullptr) return outputFailed(output, "nothing to write");
        if (output->failed) {
            output->file->discard();
            return DRW_ERR_IO;
        }
        std::string error;
        // Entries committed at once are listed too, with a null file, so that the sync reports
        // them to the callback along with the rest.
        drw_output_group::Waiting entry{nullptr, output->path};
        if (output->file->canWait()) {
            if (!output->file->prepareToWait(error)) return outputFailed(output, error);
            entry.file = std::move(output->file);
        } else if (!output->file->commit(error)) {
            return outputFailed(output, error);
        }
        std::lock_guard<std::mutex> guard(group->lock);
        group->waiting.push_back(std::move(entry));
        return DRW_OK;
    } catch (...) {
        // The file is null here when it had already moved into the entry; the entry then owns it
        // and its destructor cleans up.
        if (output->file != nullptr) output->file->discard();
        return outputFailed(output, "out of memory");
    }
}

// Works in a fixed order: sync the data, rename the files, sync the folders, then report. Renaming
// before the data is on the disk could leave a final name with incomplete contents after a crash.
// An empty round returns DRW_OK.
DRW_API drw_status drw_output_group_sync(drw_output_group* group, drw_output_done_fn done,
                                         void* user_data) {
    if (group == nullptr) return DRW_ERR_ARGUMENT;
    try {
        // Held until the function returns, so also while `done` runs: the callback must not sync
        // the same group again. It may add files to it, since `lock` is free by then.
        std::lock_guard<std::mutex> one(group->syncing);
        std::vector<drw_output_group::Waiting> round;
        {
            std::lock_guard<std::mutex> guard(group->lock);
            // Files added after the swap belong to the next round.
            round.swap(group->waiting);
        }
        // The folders, and one sync of each file system they are on.
        auto folderOf = [](const std::string& path) {
            const size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
        };
        struct Folder {
            std::string name;
            int descriptor;
            dev_t device;
            // It is -1 for a moment while no result is known for the device; the loop below either
            // copies one or leaves -1, which calls for a syncfs.
            int syncError; // errno of the file system's sync, 0 when synced
        };
        std::vector<Folder> folders;
        std::vector<int> errors(round.size(), 0);
        for (size_t i = 0; i < round.size(); ++i) {
            if (round[i].file == nullptr) continue;
            const std::string name = folderOf(round[i].file->destination());
            auto found = std::find_if(folders.begin(), folders.end(),
                                      [&](const Folder& f) { return f.name == name; });
            if (found == folders.end()) {
                Folder folder{name, ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0, 0};
                struct stat status;
                if (folder.descriptor < 0 || fstat(folder.descriptor, &status) != 0) {
                    // The folder is still listed, so its other files get the same error without
                    // another attempt.
                    folder.syncError = errno;
                } else {
                    folder.device = status.st_dev;
                    folder.syncError = -1; // not synced yet
                    for (const Folder& other : folders)
                        if (other.descriptor >= 0 && other.device == folder.device)
                            folder.syncError = other.syncError;
                    if (folder.syncError < 0)
                        folder.syncError = syncfs(folder.descriptor) == 0 ? 0 : errno;
                }
                folders.push_back(folder);
                // push_back may move the elements, which makes the earlier iterator invalid.
                found = folders.end() - 1;
            }
            errors[i] = found->syncError;
            if (errors[i] == ENOSYS) {
                // No syncfs: this file on its own.
                const int descriptor = ::open(round[i].file->path().c_str(), O_RDONLY | O_CLOEXEC);
                errors[i] = descriptor >= 0 && fsync(descriptor) == 0 ? 0 : errno;
                if (descriptor >= 0) ::close(descriptor);
            }
        }
        std::vector<std::string> messages(round.size());
        for (size_t i = 0; i < round.size(); ++i) {
            if (round[i].file == nullptr) continue;
            if (errors[i] != 0) {
                messages[i] = std::string("cannot write: ") + std::strerror(errors[i]);
                round[i].file->discard();
            } else {
                // An empty message is what counts as success below, so a failed rename shows only
                // through the text left here.
                round[i].file->putInPlace(messages[i]);
            }
        }
        // The renames on the disk.
        for (const Folder& folder : folders)
            if (folder.descriptor >= 0) {
                // Done once per folder, after all its renames, and before any result is reported.
                fsync(folder.descriptor);
                ::close(folder.descriptor);
            }
        bool all = true;
        for (size_t i = 0; i < round.size(); ++i) {
            // One failure makes the whole call return DRW_ERR_IO, yet the other files remain in
            // place; only `done` tells which is which.
            all = all && messages[i].empty();
            if (done != nullptr)
                done(user_data, round[i].path.c_str(), messages[i].empty() ? DRW_OK : DRW_ERR_IO,
                     messages[i].c_str());
        }
        return all ? DRW_OK : DRW_ERR_IO;
    } catch (...) {
        return DRW_ERR_MEMORY;
    }
}

DRW_API void drw_output_remove_waiting(void) {
    removeWaitingTemporaries();
}

DRW_API void drw_output_defer_signal(int number) {
    deferSignal(number);
}

// Checks the arguments, then streams drw_export into a local drw_output and commits it only if the
// export succeeded. Errors are left in the document, with the path in front.
DRW_API drw_status drw_export_file(drw_document* document, const char* path, drw_format format,
                                   const drw_export_options* options) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (path == nullptr || *path == '\0')
            return fail(document, DRW_ERR_ARGUMENT, "no output file name given");
        if (rawValue(format) == DRW_FORMAT_AUTO) format = drw_format_from_name(path);
        if (rawValue(format) == DRW_FORMAT_AUTO)
            return fail(document, DRW_ERR_FORMAT,
                        std::string("cannot tell the output format of ") + path +
                            ": use .png, .pdf, .svg, .drw or .dxf");
        // The drawing's own file is never written over, through any name.
        struct stat status;
        // Comparing device and inode catches hard links, symbolic links and other spellings of the
        // same path. When stat fails, as for a file that does not exist yet, the check is passed
        // over.
        if (document->hasInput && stat(path, &status) == 0 &&
            status.st_dev == document->inputDevice && status.st_ino == document->inputInode)
            return fail(document, DRW_ERR_ARGUMENT,
                        std::string(path) +
                            ": the output is the input file, the one the drawing was loaded "
                            "from; nothing was written");
        drw_output output;
        if (drw_output_open(&output, path, 0) != DRW_OK)
            return fail(document, DRW_ERR_IO, std::string(path) + ": " + output.error);
        const drw_status exported =
            drw_export(document, format, options, drw_output_write, &output);
        if (exported != DRW_OK) {
            // Drops the partial output first. A write error then takes precedence over the status
            // of the export, because the output's message holds the system's reason.
            output.file->discard();
            if (output.failed)
                return fail(document, DRW_ERR_IO,
                            std::string(path) + ": cannot write: " + output.error);
            // The path is added only when the message does not name it already.
            if (document->error.find(path) == std::string::npos)
                document->error = std::string(path) + ": " + document->error;
            return exported;
        }
        if (drw_output_commit(&output) != DRW_OK)
            return fail(document, DRW_ERR_IO, std::string(path) + ": " + output.error);
        return succeed(document);
    });
}

DRW_API drw_status drw_save(drw_document* document, const char* path) {
    // The format is fixed, so the extension plays no part: saving to "plan.png" writes DRW data
    // under that name. The refusal to overwrite the input file applies here too.
    return drw_export_file(document, path, DRW_FORMAT_DRW, nullptr);
}

} // extern "C"
