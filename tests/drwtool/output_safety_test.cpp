// Where results are put, by drwtool and by libdrw's drw_export_file (one implementation, in
// the library): every kind of destination, an output that is the input, a failing export over
// an existing file and over a device, a folder that cannot be written, a batch whose output
// folder holds one of its inputs, and a signal in the middle of a long render. Each case
// checks the contents, the mode, the kind of each name and that nothing is left behind.
// Devices are private nodes made with mknod in the test's own folder (which needs root; the
// cases are skipped with a message otherwise), never the system's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drw/drw.h"
#include "filter_host.h"
#include "object_builder.h"
#include "examples.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using drwtest::folderEntries;
using drwtest::freshFolder;
using drwtest::modeOf;
using drwtest::readText;
using drwtest::writeText;

using Names = std::vector<std::string>;

// A character device of the test's own at `path` with the numbers of a system device: 1, 3 is
// the null device, 1, 7 the full one. False when this process may not make one.
bool makeDevice(const std::string& path, unsigned minor) {
    // The mode 0666 is still cut by the umask. The call also fails when the name already exists,
    // so the folder has to be fresh.
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// Uses lstat, so a symbolic link is reported as a link and not as the file behind it. The struct
// is cleared first, so a missing name gives a mode of 0, which passes none of the S_IS... tests.
struct stat statusOf(const std::string& path) {
    struct stat status;
    std::memset(&status, 0, sizeof status);
    lstat(path.c_str(), &status);
    return status;
}

// How a result is made: the command, and the extension of the output it writes.
struct Writer {
    const char* command;
    // Written without the dot. The library test also passes it to drw_format_from_name, so it has
    // to be a format name as well as a file extension.
    const char* extension;
};

// The png row is the one that also runs the device destinations. The two convert rows differ by
// the output's extension alone, which is what selects their format.
const Writer kWriters[] = {{"render", "png"}, {"convert", "svg"}, {"convert", "drw"}};

// Declared ahead of its definition because reference() needs it.
std::string exampleBytes();

// The bytes the writer gives for the example drawing, written once to a plain new file. The
// input has the name the cases give it, as an SVG carries it in its title.
const std::string& reference(const Writer& writer) {
    // Lives as long as the process, so the tool runs once per writer however often the reference
    // is asked for. A std::map keeps its elements in place when others are added, so a reference
    // returned earlier stays valid.
    static std::map<std::string, std::string> made;
    // Command and extension together tell the two convert writers apart: "convertsvg" and
    // "convertdrw". The key also names the folder, as in "reference_convertsvg".
    const std::string key = std::string(writer.command) + writer.extension;
    if (made.count(key) == 0) {
        const std::string folder = freshFolder("reference_" + key);
        const std::string out = folder + "/out." + writer.extension;
        writeText(folder + "/input.drw", exampleBytes());
        const drwtest::ToolRun run = drwtest::drwtool({writer.command, folder + "/input.drw", out});
        // A failed run is recorded here but its output is stored anyway, so later callers get the
        // same bytes without running the tool again.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        made[key] = readText(out);
        EXPECT_FALSE(made[key].empty());
    }
    return made[key];
}

// What a FIFO's reader at the other end received.
struct FifoReader {
    // Must be set before start(), because the thread opens it at once.
    std::string path;
    // Filled by the thread without a lock, so it may be read only after finish() has joined it.
    std::string received;
    std::thread thread;

    // The thread keeps a pointer to this object, which therefore must not move or go away before
    // finish(). The table's FIFO row holds it in a shared_ptr for that reason.
    void start() {
        thread = std::thread([this] {
            // Opening a FIFO for reading blocks until a writer opens it, which is why this happens
            // on a thread of its own. O_CLOEXEC keeps the descriptor out of a program started
            // meanwhile.
            const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0) return;
            char buffer[65536];
            // Stops at the first end of file, when the last writer has closed, or at an error. A
            // writer that closed the FIFO and opened it again would have its second part missing
            // from `received`.
            for (ssize_t got; (got = read(in, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(got));
            close(in);
        });
    }
    // Ends a reader still waiting for a writer, then waits for it.
    void finish() {
        // If the reader is still blocked in its open, this open lets it through and the close
        // gives it end of file. O_NONBLOCK makes the open fail at once, instead of blocking, when
        // nobody is reading.
        const int out = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (out >= 0) close(out);
        thread.join();
    }
};

// A destination prepared in a folder that holds input.drw, the example drawing.
struct Destination {
    // Describes the rule under test; it becomes the trace of a failing row and the text of a skip
    // message.
    const char* name;
    bool anyExtension; // false: a device, written by the command whose output has no extension
    // Makes the destination and returns the output argument.
    std::function<std::string(const std::string& folder, const std::string& extension,
                              std::shared_ptr<FifoReader>& reader)>
        prepare;
    // The exit code of drwtool. The library test turns it into a drw_status with statusForExit.
    int exitCode;
    const char* says; // in the error output; nothing at all when ""
    // What must hold afterwards; `made` is what the writer gives for a plain new file.
    std::function<void(const std::string& folder, const std::string& extension,
                       const std::string& made, FifoReader* reader)>
        check;
};

// The checks of a private device after a run: still the same device, and nothing beside it.
void expectDeviceKept(const std::string& folder, unsigned minor) {
    // The status comes from lstat, so a regular file or a link put in the device's place fails the
    // first check, and another device with different numbers fails the second.
    const struct stat node = statusOf(folder + "/device");
    EXPECT_TRUE(S_ISCHR(node.st_mode));
    EXPECT_EQ(node.st_rdev, makedev(1, minor));
    // Expected names are written in sorted order throughout, since the lists are compared element
    // by element.
    EXPECT_EQ(folderEntries(folder), (Names{"device", "input.drw"}));
}

// The name of a destination that could not be made here ("" from prepare): a device, which
// needs root.
void skipped(const char* what) {
    // Prints a line and lets the caller go on with its next row. GTEST_SKIP would mark the whole
    // test as skipped, although its other rows do run.
    std::printf("[  SKIPPED ] %s: making a private device needs root\n", what);
}

std::string exampleBytes() {
    return readText(drwtest::examplePath("floorplan"));
}

// The mode a new file gets under this process's umask (which drwtool inherits).
mode_t newFileMode(const std::string& folder) {
    // Made beside the test's folder and not inside it, so that the folder's listing is not
    // disturbed. The process number keeps test processes that run at the same time apart.
    const std::string plain = folder + "/../plain-" + std::to_string(getpid());
    // The mode is measured on a real file, because umask() can report the mask only by changing
    // it. With a umask of 022 the result is 0666 without 022, which is 0644. O_EXCL makes sure
    // that the file is a new one, since an existing file would keep its old mode.
    const int descriptor = open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    close(descriptor);
    const mode_t mode = modeOf(plain);
    unlink(plain.c_str());
    return mode;
}

// One table serves both the drwtool test and the library test. The rows' functions capture
// nothing: whatever prepare sets up reaches check through the folder, or through the reader for
// the FIFO.
const std::vector<Destination>& destinations() {
    static const std::vector<Destination> table = {
        {"a new name is created with the mode of any new file", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             return folder + "/out." + extension;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader*) {
             const std::string out = folder + "/out." + extension;
             EXPECT_EQ(readText(out), made);
             EXPECT_EQ(modeOf(out), newFileMode(folder));
             EXPECT_EQ(folderEntries(folder), (Names{"input.drw", "out." + extension}));
         }},
        {"a file of mode 0600 is replaced and keeps its mode", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             const std::string out = folder + "/out." + extension;
             writeText(out, "earlier output");
             // Differs from what a new file usually gets, 0644 under a umask of 022, so a
             // replacement that forgot the old mode would show.
             chmod(out.c_str(), 0600);
             return out;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader*) {
             const std::string out = folder + "/out." + extension;
             EXPECT_EQ(readText(out), made);
             EXPECT_EQ(modeOf(out), 0600u);
             EXPECT_EQ(folderEntries(folder), (Names{"input.drw", "out." + extension}));
         }},
        {"a chain of relative links is followed to the file it names; the links stay links", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             // Builds link -> sub/next -> ../real. The second target is relative to sub, where its
             // link lies, and so leads back to this folder; resolved from the folder itself it
             // would lead outside it.
             fs::create_directory(folder + "/sub");
             fs::create_symlink("sub/next." + extension, folder + "/link." + extension);
             fs::create_symlink("../real." + extension, folder + "/sub/next." + extension);
             writeText(folder + "/real." + extension, "earlier output");
             chmod((folder + "/real." + extension).c_str(), 0640);
             return folder + "/link." + extension;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader*) {
             // Replacing the link itself by the result would also make the output readable under
             // the name given, so the links are checked apart from the contents.
             EXPECT_TRUE(fs::is_symlink(folder + "/link." + extension));
             EXPECT_EQ(fs::read_symlink(folder + "/link." + extension), "sub/next." + extension);
             EXPECT_EQ(fs::read_symlink(folder + "/sub/next." + extension), "../real." + extension);
             EXPECT_EQ(readText(folder + "/real." + extension), made);
             EXPECT_EQ(modeOf(folder + "/real." + extension), 0640u);
             EXPECT_EQ(folderEntries(folder),
                       (Names{"input.drw", "link." + extension, "real." + extension, "sub"}));
             // The folder of the middle link is inspected too, as a temporary file could have been
             // left there.
             EXPECT_EQ(folderEntries(folder + "/sub"), Names{"next." + extension});
         }},
        {"a link to nothing makes the file it names", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             // The target does not exist yet, so the name given is present as a link while the
             // file it stands for is not.
             fs::create_symlink("made." + extension, folder + "/link." + extension);
             return folder + "/link." + extension;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader*) {
             EXPECT_TRUE(fs::is_symlink(folder + "/link." + extension));
             EXPECT_EQ(readText(folder + "/made." + extension), made);
             EXPECT_EQ(folderEntries(folder),
                       (Names{"input.drw", "link." + extension, "made." + extension}));
         }},
        {"a hard-linked file is written in place, so every name of it has the result", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             writeText(folder + "/out." + extension, "earlier output");
             chmod((folder + "/out." + extension).c_str(), 0604);
             // Putting a new file in place by rename would give this name another inode and leave
             // the other name with the earlier output.
             fs::create_hard_link(folder + "/out." + extension, folder + "/other." + extension);
             return folder + "/out." + extension;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader*) {
             const struct stat out = statusOf(folder + "/out." + extension);
             const struct stat other = statusOf(folder + "/other." + extension);
             // The same inode and a count of two show that the names still belong to one file.
             EXPECT_EQ(out.st_ino, other.st_ino);
             EXPECT_EQ(out.st_nlink, 2u);
             EXPECT_EQ(out.st_mode & 07777, 0604u);
             // Read through the name that was not given as the output.
             EXPECT_EQ(readText(folder + "/other." + extension), made);
             EXPECT_EQ(folderEntries(folder),
                       (Names{"input.drw", "other." + extension, "out." + extension}));
         }},
        {"a FIFO is written directly, to the reader at its other end", true,
         [](const std::string& folder, const std::string& extension, auto& reader) {
             const std::string fifo = folder + "/fifo." + extension;
             // The FIFO has to exist before the reader starts, because the reader's open does not
             // create it.
             EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             reader = std::make_shared<FifoReader>();
             reader->path = fifo;
             // Started before the output is written, since a blocking open for writing waits for a
             // reader.
             reader->start();
             return fifo;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader* reader) {
             ASSERT_NE(reader, nullptr);
             // Complete at this point, because the test calls finish() on the reader before it
             // calls check.
             EXPECT_EQ(reader->received, made);
             EXPECT_TRUE(S_ISFIFO(statusOf(folder + "/fifo." + extension).st_mode));
             EXPECT_EQ(folderEntries(folder), (Names{"fifo." + extension, "input.drw"}));
         }},
        {"a private null device takes the output and stays what it is", false,
         [](const std::string& folder, const std::string&, auto&) {
             return makeDevice(folder + "/device", 3) ? folder + "/device" : std::string();
         },
         0, "",
         [](const std::string& folder, const std::string&, const std::string&, FifoReader*) {
             expectDeviceKept(folder, 3);
         }},
        {"a write failure on a private full device is reported with its reason", false,
         [](const std::string& folder, const std::string&, auto&) {
             // Opening this device works and writing to it fails with ENOSPC, so the error appears
             // only once data is sent. The text expected below is the system's own for that error.
             return makeDevice(folder + "/device", 7) ? folder + "/device" : std::string();
         },
         1, "No space left on device",
         [](const std::string& folder, const std::string&, const std::string&, FifoReader*) {
             expectDeviceKept(folder, 7);
         }},
        {"a replaced file keeps its set-user-ID, set-group-ID and sticky bits", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             const std::string out = folder + "/out." + extension;
             writeText(out, "earlier output");
             // Sets the three special bits on top of 0755. On Linux a change of owner, or a write
             // by an unprivileged process, can clear the set-ID bits, so this row is sensitive to
             // the order in which contents, owner and mode are set.
             chmod(out.c_str(), 07755);
             return out;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader*) {
             const std::string out = folder + "/out." + extension;
             EXPECT_EQ(readText(out), made);
             EXPECT_EQ(modeOf(out), 07755u);
             EXPECT_EQ(folderEntries(folder), (Names{"input.drw", "out." + extension}));
         }},
        {"a name of 255 bytes, the longest a folder holds, is written", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             // For "png" this is 255 - 1 - 3 = 251 letters, then the dot and the extension, 255
             // bytes in all. A temporary name formed by adding anything to this one would be too
             // long for the file system.
             writeText(folder + "/" + std::string(255 - 1 - extension.size(), 'n') + "." +
                           extension,
                       "earlier output");
             return folder + "/" + std::string(255 - 1 - extension.size(), 'n') + "." + extension;
         },
         0, "",
         [](const std::string& folder, const std::string& extension, const std::string& made,
            FifoReader*) {
             const std::string name =
                 std::string(255 - 1 - extension.size(), 'n') + "." + extension;
             EXPECT_EQ(readText(folder + "/" + name), made);
             EXPECT_EQ(folderEntries(folder), (Names{"input.drw", name}));
         }},
        {"the input by its own name is refused", true,
         [](const std::string& folder, const std::string&, auto&) {
             // The extra "./" makes the path differ from the input's as text while it names the
             // same file, so comparing the two strings would not be enough.
             return folder + "/./input.drw";
         },
         2, "the output is the input file",
         [](const std::string& folder, const std::string&, const std::string&, FifoReader*) {
             // The refusal must come before the input is opened for writing, since truncating it
             // would already lose the drawing.
             EXPECT_EQ(readText(folder + "/input.drw"), exampleBytes());
             EXPECT_EQ(folderEntries(folder), Names{"input.drw"});
         }},
        {"the input through a symbolic link is refused", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             fs::create_symlink("input.drw", folder + "/alias." + extension);
             return folder + "/alias." + extension;
         },
         2, "the output is the input file",
         [](const std::string& folder, const std::string& extension, const std::string&,
            FifoReader*) {
             EXPECT_EQ(readText(folder + "/input.drw"), exampleBytes());
             EXPECT_TRUE(fs::is_symlink(folder + "/alias." + extension));
             EXPECT_EQ(folderEntries(folder), (Names{"alias." + extension, "input.drw"}));
         }},
        {"the input through a hard link is refused", true,
         [](const std::string& folder, const std::string& extension, auto&) {
             // Neither the path nor a link target gives this away; the two names share just the
             // device and inode numbers. Compare the earlier hard-link row, where a file that is
             // not the input is written in place.
             fs::create_hard_link(folder + "/input.drw", folder + "/same." + extension);
             return folder + "/same." + extension;
         },
         2, "the output is the input file",
         [](const std::string& folder, const std::string& extension, const std::string&,
            FifoReader*) {
             EXPECT_EQ(readText(folder + "/input.drw"), exampleBytes());
             EXPECT_EQ(folderEntries(folder), (Names{"input.drw", "same." + extension}));
         }},
    };
    return table;
}

TEST(OutputSafety, EveryKindOfDestination) {
    for (const Writer& writer : kWriters) {
        // Made before the rows run, so that a writer that cannot produce plain output is reported
        // outside any row.
        const std::string& made = reference(writer);
        int row = 0;
        for (const Destination& destination : destinations()) {
            // Counted before the skip below, so a number means the same row of the table for each
            // writer. The null device is row 7 and gets the folder destination_png_7, while svg
            // and drw have no folder 7.
            ++row;
            if (!destination.anyExtension && std::string(writer.extension) != "png") continue;
            SCOPED_TRACE(std::string(writer.command) + " ." + writer.extension + ": " +
                         destination.name);
            const std::string folder = freshFolder("destination_" + std::string(writer.extension) +
                                                   "_" + std::to_string(row));
            writeText(folder + "/input.drw", exampleBytes());
            // Stays null except in the FIFO row, whose prepare fills it.
            std::shared_ptr<FifoReader> reader;
            const std::string output = destination.prepare(folder, writer.extension, reader);
            if (output.empty()) {
                skipped(destination.name);
                continue;
            }
            const drwtest::ToolRun run =
                drwtest::drwtool({writer.command, folder + "/input.drw", output});
            // Must come before check: it joins the thread, which makes `received` complete. It
            // also has to run before the reader is destroyed, because destroying a std::thread
            // that was not joined ends the process.
            if (reader) reader->finish();
            EXPECT_EQ(run.exitCode, destination.exitCode) << run.err;
            // Success must be silent. It needs a branch of its own, because a search for an empty
            // text succeeds in any error output.
            if (*destination.says == 0)
                EXPECT_EQ(run.err, "");
            else
                EXPECT_NE(run.err.find(destination.says), std::string::npos) << run.err;
            destination.check(folder, writer.extension, made, reader.get());
        }
    }
}

// The library's door: drw_export_file gives the same guarantees, row by row, with the status
// for drwtool's exit code.
struct LibraryDocument {
    // Records a failed load and carries on, since the ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit LibraryDocument(const std::string& path) : document(drw_new()) {
        EXPECT_EQ(drw_load_file(document, path.c_str()), DRW_OK) << drw_error_message(document);
    }
    // This object owns the document, which is why copying is deleted below: two copies would free
    // it twice.
    ~LibraryDocument() { drw_free(document); }
    LibraryDocument(const LibraryDocument&) = delete;
    LibraryDocument& operator=(const LibraryDocument&) = delete;
    drw_document* document;
};

// Maps 0 to success, 1 to an I/O error and anything else to a bad argument. In the table that last
// case is exit code 2, an output that is the input.
drw_status statusForExit(int exitCode) {
    return exitCode == 0 ? DRW_OK : exitCode == 1 ? DRW_ERR_IO : DRW_ERR_ARGUMENT;
}

TEST(OutputSafety, EveryKindOfDestinationThroughTheLibrary) {
    for (const Writer& writer : kWriters) {
        // Passed to each export explicitly, so the name of the output does not have to tell the
        // format.
        const drw_format format = drw_format_from_name(writer.extension);
        // This reference is made by the library itself, so the rows compare drw_export_file with
        // its own plain output and not with drwtool's.
        const std::string referenceFolder = freshFolder(std::string("library_") + writer.extension);
        writeText(referenceFolder + "/input.drw", exampleBytes());
        std::string made;
        {
            LibraryDocument reference(referenceFolder + "/input.drw");
            // An ASSERT, as no row could be judged without the reference bytes; a failure here
            // ends the whole test, other writers included.
            ASSERT_EQ(drw_export_file(reference.document, (referenceFolder + "/out").c_str(),
                                      format, nullptr),
                      DRW_OK);
            made = readText(referenceFolder + "/out");
        }
        int row = 0;
        for (const Destination& destination : destinations()) {
            ++row;
            if (!destination.anyExtension && std::string(writer.extension) != "png") continue;
            SCOPED_TRACE(std::string("drw_export_file .") + writer.extension + ": " +
                         destination.name);
            const std::string folder =
                freshFolder("library_" + std::string(writer.extension) + "_" + std::to_string(row));
            writeText(folder + "/input.drw", exampleBytes());
            // A new document for each row, so an error message left by one row cannot be seen in
            // the next. It is loaded from the row's own input.drw, which is the file the refusal
            // rows then name as the output.
            LibraryDocument loaded(folder + "/input.drw");
            std::shared_ptr<FifoReader> reader;
            const std::string output = destination.prepare(folder, writer.extension, reader);
            if (output.empty()) {
                skipped(destination.name);
                continue;
            }
            const drw_status status =
                drw_export_file(loaded.document, output.c_str(), format, nullptr);
            // As in the drwtool test, the reader has to be joined before check looks at what it
            // received.
            if (reader) reader->finish();
            EXPECT_EQ(status, statusForExit(destination.exitCode))
                << drw_error_message(loaded.document);
            // A successful export must leave the message empty, as drwtool must leave its error
            // output empty.
            const std::string message = drw_error_message(loaded.document);
            if (*destination.says == 0)
                EXPECT_EQ(message, "");
            else
                EXPECT_NE(message.find(destination.says), std::string::npos) << message;
            destination.check(folder, writer.extension, made, reader.get());
        }
    }
}

// An export that fails after its output was opened (an image over the size limit) leaves an
// existing file as it was and a device a device, by either door.
TEST(OutputSafety, AFailingExportChangesNothing) {
    // Unlike the rows of destinations(), these take no extension: both doors are told to write
    // PNG.
    struct Case {
        const char* name;
        std::function<std::string(const std::string& folder)> prepare;
        std::function<void(const std::string& folder)> check;
    } cases[] = {
        {"an existing file",
         [](const std::string& folder) {
             writeText(folder + "/out.png", "earlier output");
             // A mode that a new file would not get under the usual umask, so a file that was
             // removed and made again would show even with the right contents.
             chmod((folder + "/out.png").c_str(), 0640);
             return folder + "/out.png";
         },
         [](const std::string& folder) {
             EXPECT_EQ(readText(folder + "/out.png"), "earlier output");
             EXPECT_EQ(modeOf(folder + "/out.png"), 0640u);
             EXPECT_EQ(folderEntries(folder), (Names{"input.drw", "out.png"}));
         }},
        {"a private device",
         [](const std::string& folder) {
             return makeDevice(folder + "/device", 3) ? folder + "/device" : std::string();
         },
         [](const std::string& folder) { expectDeviceKept(folder, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool library : {false, true}) {
            SCOPED_TRACE(library ? "drw_export_file" : "drwtool");
            // The fourth character of the name tells the cases apart: "an existing file" has 'e'
            // there and gives "file", "a private device" has 'r' and gives "device". A case added
            // or renamed must keep the resulting folder names distinct.
            const std::string folder =
                freshFolder(std::string("failing_") + (library ? "library_" : "tool_") +
                            (c.name[3] == 'e' ? "file" : "device"));
            writeText(folder + "/input.drw", exampleBytes());
            const std::string output = c.prepare(folder);
            if (output.empty()) {
                skipped(c.name);
                continue;
            }
            if (library) {
                LibraryDocument loaded(folder + "/input.drw");
                // A thousand bytes is too little for this drawing's image, so the export fails on
                // the limit and not on the destination.
                ASSERT_EQ(drw_set_limit(loaded.document, DRW_LIMIT_IMAGE_BYTES, 1000), DRW_OK);
                EXPECT_EQ(drw_export_file(loaded.document, output.c_str(), DRW_FORMAT_PNG, nullptr),
                          DRW_ERR_TOO_LARGE);
                // Checks that the failure was caused by the limit set above and not by another
                // one.
                EXPECT_EQ(drw_exceeded_limit(loaded.document), DRW_LIMIT_IMAGE_BYTES);
            } else {
                // The format is given with -f because the device's name has no extension to take
                // it from.
                const drwtest::ToolRun run =
                    drwtest::drwtool({"convert", "-f", "png", "--max-image-bytes", "1K",
                                      folder + "/input.drw", output});
                EXPECT_EQ(run.exitCode, 1) << run.err;
                EXPECT_NE(run.err.find("--max-image-bytes"), std::string::npos) << run.err;
            }
            // The same check follows both doors, since the state left behind must not depend on
            // which of them failed.
            c.check(folder);
        }
    }
}

// A batch whose output folder holds one of its inputs: that input is never written over, and
// the conversion that would write it is refused before any file is written.
TEST(OutputSafety, ABatchNeverWritesOverOneOfItsInputs) {
    const std::string folder = freshFolder("batch_input_in_output");
    fs::create_directory(folder + "/a");
    fs::create_directory(folder + "/out");
    // A different drawing from the other input, so that an overwrite by the result of a/x.drw
    // would change the contents compared below.
    const std::string other = drwtest::readText(drwtest::examplePath("logo"));
    writeText(folder + "/a/x.drw", exampleBytes());
    writeText(folder + "/out/x.drw", other);
    // Both inputs are called x.drw, so in the output folder each would become out/x.drw, which is
    // itself the second input.
    const drwtest::ToolRun run =
        drwtest::drwtool({"convert", "-f", "drw", "--output-dir", folder + "/out",
                          folder + "/a/x.drw", folder + "/out/x.drw"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("is an input of this batch"), std::string::npos) << run.err;
    EXPECT_EQ(readText(folder + "/out/x.drw"), other);
    EXPECT_EQ(readText(folder + "/a/x.drw"), exampleBytes());
    // Neither a temporary file nor a result under some other name may have been added.
    EXPECT_EQ(folderEntries(folder + "/out"), Names{"x.drw"});
}

// A folder drwtool may not write: as root, the tool runs as another user, since root writes
// into any folder.
TEST(OutputSafety, AFolderThatCannotBeWrittenKeepsTheOldOutput) {
    // Permission bits do not stop root, so the folder's mode alone would not make the tool fail.
    const bool root = geteuid() == 0;
    // The other user must reach the folder: it is made outside the test's private folder.
    std::string pattern = (fs::temp_directory_path() / "drwtool-readonly-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `pattern` holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string top = pattern;
    // mkdtemp makes the folder with mode 0700, which another user could not enter.
    chmod(top.c_str(), 0755);
    const std::string folder = top + "/locked";
    fs::create_directory(folder);
    writeText(top + "/input.drw", exampleBytes());
    chmod((top + "/input.drw").c_str(), 0644);
    for (const Writer& writer : kWriters) {
        const std::string output = folder + "/out." + writer.extension;
        writeText(output, "earlier output");
        // The files themselves are writable by anybody, set with chmod so that the umask has no
        // part in it. What stops the tool is therefore the folder, and overwriting the old output
        // directly would be possible but is not accepted.
        chmod(output.c_str(), 0666);
    }
    // Locked only after the old outputs were made in it. For root 0755 is enough, because the tool
    // then runs as a user who does not own the folder; otherwise the owner's own write permission
    // has to go.
    chmod(folder.c_str(), root ? 0755 : 0555);
    drwtest::RunOptions options;
    if (root) options.user = 65534;

    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.extension);
        const std::string output = folder + "/out." + writer.extension;
        const drwtest::ToolRun run =
            drwtest::drwtool({writer.command, top + "/input.drw", output}, options);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // The message names the folder and not the output, because what fails is creating a new
        // file there.
        EXPECT_NE(run.err.find("cannot create a file in " + folder + ": Permission denied"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(readText(output), "earlier output");
    }
    EXPECT_EQ(folderEntries(folder), (Names{"out.drw", "out.png", "out.svg"}));
    // Gives the write permission back, without which an ordinary user could not remove the files
    // inside.
    chmod(folder.c_str(), 0755);
    fs::remove_all(top);
}

// Outputs committed from many threads into one drw_output_group and put in place by one sync:
// each existing file is replaced by the whole new one with its mode; one whose rename fails
// (its name became a folder meanwhile) fails alone and is reported so; one freed uncommitted,
// and one left in a second group freed without a sync, leave the old file; no temporary file
// is left; every result is reported once by its name.
TEST(OutputSafety, OutputsSyncedTogetherAreWholeOrOld) {
    const std::string folder = freshFolder("group_sync");
    constexpr int kCount = 8;
    // This output is committed normally and fails only when the sync renames it.
    constexpr int kRenameFails = 3;
    // This one is opened and written but not committed.
    constexpr int kAbandoned = 5;
    // This one is committed to the second group, which is freed without a sync.
    constexpr int kNeverSynced = 6;
    auto name = [&](int i) { return folder + "/out" + std::to_string(i); };
    // Length and letter both depend on the number: output 3 is 100003 times 'd'. A result that was
    // cut short or put under another output's name therefore differs from what is expected.
    auto content = [](int i) { return std::string(100000 + i, static_cast<char>('a' + i)); };
    for (int i = 0; i < kCount; ++i) {
        writeText(name(i), "old " + std::to_string(i));
        // Neighbouring outputs have different modes, so a mode taken from the wrong file would be
        // noticed.
        chmod(name(i).c_str(), i % 2 == 0 ? 0640 : 0604);
    }
    drw_output_group* group = drw_output_group_new();
    drw_output_group* unsynced = drw_output_group_new();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(unsynced, nullptr);
    // Holds each thread until the last one has written its output, so that the commits run at
    // about the same time.
    std::barrier ready(kCount);
    // Each thread writes only its own element, so no lock is needed, and the elements are read
    // after the threads are joined.
    std::vector<drw_status> statuses(kCount, DRW_OK);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCount; ++i)
        threads.emplace_back([&, i] {
            drw_output* output = drw_output_new();
            statuses[i] = drw_output_open(output, name(i).c_str(), 0);
            const std::string bytes = content(i);
            // A nonzero result of drw_output_write means that it failed.
            if (statuses[i] == DRW_OK && drw_output_write(output, bytes.data(), bytes.size()))
                statuses[i] = DRW_ERR_IO;
            // Done after the output was opened and before it is committed, so the open still finds
            // a file and the later rename meets a folder, which a file cannot replace.
            if (i == kRenameFails) {
                fs::remove(name(i));
                fs::create_directory(name(i));
            }
            // Reached even when the open or the write failed. A thread that left before this point
            // would keep the others waiting for ever.
            ready.arrive_and_wait();
            if (statuses[i] == DRW_OK && i != kAbandoned)
                statuses[i] =
                    drw_output_commit_to_group(output, i == kNeverSynced ? unsynced : group);
            // Frees the output before the sync, committed or not. A committed result must
            // therefore live on in its group.
            drw_output_free(output);
        });
    // The sync may start only when no thread is still committing, and the join provides that.
    for (std::thread& thread : threads)
        thread.join();
    // Nothing is in place before the sync.
    EXPECT_EQ(readText(name(0)), "old 0");
    std::map<std::string, std::pair<drw_status, std::string>> done;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the map
    // reaches it through the data argument.
    const drw_status synced = drw_output_group_sync(
        group,
        [](void* data, const char* path, drw_status status, const char* error) {
            auto& seen =
                *static_cast<std::map<std::string, std::pair<drw_status, std::string>>*>(data);
            // Looked up before the entry is stored, since storing would hide that a path was
            // reported twice.
            EXPECT_EQ(seen.count(path), 0u) << path;
            seen[path] = {status, error};
        },
        &done);
    // One failed rename makes the whole sync report an error, although the other outputs are put
    // in place.
    EXPECT_EQ(synced, DRW_ERR_IO);
    // Freed before the folder is listed below, because the output still waiting in this group has
    // a temporary file until then.
    drw_output_group_free(unsynced);
    drw_output_group_free(group);
    // Eight outputs less the abandoned and the unsynced one leave six reports: five replaced files
    // and the one whose rename fails. This is checked before the loop, where done[...] would add
    // an entry for a missing path.
    EXPECT_EQ(done.size(), static_cast<size_t>(kCount - 2));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        // Holds for the output with the failing rename as well: committing succeeds, and the
        // failure appears only in the report of the sync.
        EXPECT_EQ(statuses[i], DRW_OK);
        if (i == kRenameFails) {
            EXPECT_EQ(done[name(i)].first, DRW_ERR_IO);
            EXPECT_NE(done[name(i)].second.find("cannot write"), std::string::npos);
            EXPECT_TRUE(fs::is_directory(name(i)));
            // An empty folder shows that the result was not moved inside the one that took its
            // name.
            EXPECT_TRUE(fs::is_empty(name(i)));
        } else if (i == kAbandoned || i == kNeverSynced) {
            // Uses count and not done[...], which would create the entry it is looking for.
            EXPECT_EQ(done.count(name(i)), 0u);
            EXPECT_EQ(readText(name(i)), "old " + std::to_string(i));
        } else {
            EXPECT_EQ(done[name(i)], std::make_pair(DRW_OK, std::string()));
            EXPECT_EQ(readText(name(i)), content(i));
            EXPECT_EQ(modeOf(name(i)), i % 2 == 0 ? 0640u : 0604u);
        }
    }
    Names expected;
    // The numbers have one digit, so this order is also the sorted one. With more than ten outputs
    // "out10" would come before "out2" and the list would need sorting.
    for (int i = 0; i < kCount; ++i)
        expected.push_back("out" + std::to_string(i));
    EXPECT_EQ(folderEntries(folder), expected);
}

// A batch over existing outputs, syncing them together or not at all (--no-sync): each
// finished output replaces the old one whole, a failing conversion keeps the old one, and
// no temporary file is left.
TEST(OutputSafety, ABatchReplacesOutputsWholeOrKeepsTheOld) {
    const struct Case {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"one thread", {"-j", "1"}},
        {"four threads", {"-j", "4"}},
        {"four threads, no sync", {"-j", "4", "--no-sync"}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = freshFolder("batch_replaces_" + std::to_string(row++));
        fs::create_directory(folder + "/out");
        std::vector<std::string> args{"convert", "-f", "svg", "--output-dir", folder + "/out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Names expected;
        // Numbers 3, 7 and 11 are the bad inputs, so nine conversions succeed and three fail, as
        // the summary must say.
        for (int i = 0; i < 12; ++i) {
            const std::string stem = (i % 4 == 3 ? "bad" : "good") + std::to_string(i);
            writeText(folder + "/" + stem + ".drw",
                      i % 4 == 3 ? std::string("not a drawing") : exampleBytes());
            // Bad inputs get an earlier output too, since that is the file a failed conversion
            // must leave alone.
            writeText(folder + "/out/" + stem + ".svg", "earlier output");
            args.push_back(folder + "/" + stem + ".drw");
            expected.push_back(stem + ".svg");
        }
        const drwtest::ToolRun run = drwtest::drwtool(args);
        // A few failed inputs are enough for exit code 1, even though the others were converted.
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("converted 9, failed 3"), std::string::npos) << run.err;
        // The names were added in the order of their numbers, but the listing is sorted as text:
        // bad11, bad3, bad7, good0, good1, good10 and so on.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folderEntries(folder + "/out"), expected);
        for (const std::string& name : expected) {
            SCOPED_TRACE(name);
            const std::string made = readText(folder + "/out/" + name);
            // rfind with position 0 can match only at the start, so this asks whether the name
            // begins with "bad".
            if (name.rfind("bad", 0) == 0) {
                EXPECT_EQ(made, "earlier output");
            } else {
                // The opening of the XML and the closing tag are checked together, so a file that
                // was cut off at its end does not pass.
                EXPECT_EQ(made.rfind("<?xml", 0), 0u) << made.substr(0, 40);
                EXPECT_NE(made.find("</svg>"), std::string::npos);
            }
        }
    }
}

// A drawing that takes a while to render large: a grid of small rectangles in many colours,
// so that the image does not compress to nothing.
drwtest::Bytes slowDrawing() {
    // Ten thousand rectangles, each 9 units wide and high, placed every 10 units. The largest
    // coordinate is 99 * 10 + 9 = 999, well within an int16_t.
    drwtest::DrwBuilder file = drwtest::drawingOfVersion(4);
    for (int16_t row = 0; row < 100; ++row)
        for (int16_t column = 0; column < 100; ++column) {
            // Unsigned arithmetic, which may wrap without harm, scatters the colours. Row 0,
            // column 1 gives 40503, or 0x009E37; the mask below keeps the low 24 bits.
            const uint32_t colour = static_cast<uint32_t>(row * 2654435761u ^ column * 40503u);
            file.object(drwtest::frameRecord(
                drw::kFileRectangle, static_cast<int16_t>(column * 10),
                static_cast<int16_t>(row * 10), static_cast<int16_t>(column * 10 + 9),
                static_cast<int16_t>(row * 10 + 9), 0x40, colour & 0xFFFFFF));
        }
    return file.end().bytes();
}

// Looks at the child without collecting it: WNOWAIT leaves its exit status for finishRun, and
// WNOHANG returns at once. While the child runs, waitid succeeds and si_pid stays 0; the struct is
// cleared first so that this 0 can be relied on. An error counts as not running.
bool stillRunning(pid_t pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

TEST(OutputSafety, ASignalDuringALongRenderRemovesTheTemporaryFile) {
    const drwtest::Bytes drawing = slowDrawing();
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        const std::string folder = freshFolder("signal_" + std::to_string(number));
        writeText(folder + "/input.drw", std::string(drawing.begin(), drawing.end()));
        // An earlier output must survive the interruption, so the final listing and contents are
        // checked against it.
        writeText(folder + "/out.png", "earlier output");
        // 6000 by 6000 is 36 million pixels, meant to keep the tool busy long enough for the loop
        // below to notice its temporary file.
        const drwtest::StartedRun started = drwtest::startProgram(
            DRWTOOL_PATH, {"render", folder + "/input.drw", folder + "/out.png", "--width", "6000",
                           "--height", "6000"});
        // The signal goes when the temporary file is there.
        bool seen = false;
        // A limit for each signal, so a tool that hangs without making a temporary file fails the
        // test and does not block it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!seen && stillRunning(started.pid) && std::chrono::steady_clock::now() < deadline) {
            // The temporary file is recognised by its leading dot, which neither input.drw nor
            // out.png has. A change to that naming has to be followed here.
            for (const std::string& name : folderEntries(folder))
                seen = seen || name.front() == '.';
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Without a temporary file in place the signal would prove nothing, so the test stops here
        // and does not go on to pass by accident.
        ASSERT_TRUE(seen) << "the render ended before its temporary file was seen";
        kill(started.pid, number);
        const drwtest::ToolRun run = drwtest::finishRun(started);
        // The tool must end by the signal itself, not by an exit code of its own, so that whoever
        // started it can see the cause.
        EXPECT_EQ(run.signal, number) << "exit " << run.exitCode << ": " << run.err;
        EXPECT_EQ(folderEntries(folder), (Names{"input.drw", "out.png"}));
        EXPECT_EQ(readText(folder + "/out.png"), "earlier output");
    }
}

} // namespace
