// Safe output as the C interface gives it (drw_output_*), and drw_export_file and drw_save on
// top of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "document.h"
#include "output_file.h"

struct drw_output {
    std::unique_ptr<drwlib::OutputFile> file;
    std::string error;
    bool failed = false;
};

using namespace drwlib;

namespace {

drw_status outputFailed(drw_output* output, std::string message) {
    output->error = std::move(message);
    output->failed = true;
    return DRW_ERR_IO;
}

} // namespace

extern "C" {

DRW_API drw_output* drw_output_new(void) {
    return new (std::nothrow) drw_output;
}

DRW_API void drw_output_free(drw_output* output) {
    delete output;
}

DRW_API drw_status drw_output_open(drw_output* output, const char* path, uint32_t flags) {
    if (output == nullptr) return DRW_ERR_ARGUMENT;
    try {
        if (output->file != nullptr) return outputFailed(output, "the output is open already");
        if (path == nullptr || *path == '\0') {
            output->error = "no output file name given";
            return DRW_ERR_ARGUMENT;
        }
        output->file = std::make_unique<OutputFile>(path, (flags & DRW_OUTPUT_NO_SYNC) == 0);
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
    const bool synced = syncfs(descriptor) == 0 && fsync(descriptor) == 0;
    ::close(descriptor);
    return synced ? DRW_OK : DRW_ERR_IO;
}

DRW_API int drw_output_remove_temporaries(void) {
    return removeTemporaries();
}

DRW_API void drw_output_defer_signal(int number) {
    deferSignal(number);
}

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
            output.file->discard();
            if (output.failed)
                return fail(document, DRW_ERR_IO,
                            std::string(path) + ": cannot write: " + output.error);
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
    return drw_export_file(document, path, DRW_FORMAT_DRW, nullptr);
}

} // extern "C"
