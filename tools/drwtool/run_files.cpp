// Running a command over files (run_files.h): one file, or many on several threads with
// their outputs synced together, a progress line on a terminal and the --report lines.
#include "run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch.h"
#include "commands.h"
#include "drw/drw.h"
#include "output_file.h"

namespace drwtool {

// One file's outcome as the user sees it.
void printOutcome(const Outcome& outcome) {
    if (!outcome.message.empty()) std::fprintf(stderr, "drwtool: %s\n", outcome.message.c_str());
}

Outcome runOne(const Arguments& args, const std::string& input, const std::string& output) {
    switch (args.command->command) {
    case kInfo:
        return runInfo(args.settings, input, output);
    case kDump:
        return runDump(args.settings, input, output);
    case kRender:
        return runRender(args.settings, input, output);
    case kConvert:
        return runConvert(args.settings, input, output);
    }
    return Outcome{};
}

namespace {

// The progress line on a terminal: files done of all, the rate and the time left, redrawn in
// place with a carriage return.
class ProgressLine {
  public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    void update(const BatchProgress& progress) {
        if (!shown_ || progress.seconds < 1.0) return;
        const double rate = progress.seconds > 0 ? progress.done / progress.seconds : 0;
        char text[160];
        const double left = rate > 0 ? (progress.total - progress.done) / rate : 0;
        std::snprintf(text, sizeof text,
                      "\r%zu of %zu files, %zu failed, %.1f files/s, %d:%02d left ", progress.done,
                      progress.total, progress.failed, rate, static_cast<int>(left) / 60,
                      static_cast<int>(left) % 60);
        std::fputs(text, stderr);
        width_ = std::strlen(text);
        std::fflush(stderr);
    }
    // Clears the line before another message or the end.
    void clear() {
        if (width_ == 0) return;
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
        width_ = 0;
    }

  private:
    bool shown_;
    size_t width_ = 0;
};

} // namespace

// One line of --report for a file: its path, the output made (null when none was), whether
// it worked, libdrw's status by name and what went wrong.
std::string reportLine(const std::string& input, const std::string& output,
                       const Outcome& outcome) {
    const bool ok = outcome.code == kExitOk;
    return "{\"path\": " + jsonString(input) +
           ", \"output\": " + (ok ? jsonString(output) : std::string("null")) +
           ", \"ok\": " + (ok ? "true" : "false") +
           ", \"status\": " + jsonString(drw_status_name(outcome.status)) +
           ", \"message\": " + jsonString(ok ? "" : outcome.message) + "}\n";
}

// The report as a whole, written as every output is: complete or not at all.
bool writeReport(const std::string& path, const std::string& lines) {
    OutputFile file(path);
    std::string error;
    if (file.create(error) && file.write(lines.data(), lines.size()) && file.commit(error))
        return true;
    if (error.empty()) error = "cannot write: " + file.writeError();
    std::fprintf(stderr, "drwtool: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

namespace {

// What a batch needs before its first file: a format, inputs with names, and the folder, made
// when it is missing. kExitOk, or the exit code of the error reported.
int checkBatch(const Arguments& args, bool render) {
    if (!render && args.settings.format == DRW_FORMAT_AUTO)
        return usageError(args, "--output-dir needs --format: png, pdf, svg, drw or dxf");
    for (const std::string& input : args.operands)
        if (input == "-")
            return usageError(args, "standard input has no name to write under --output-dir");
    struct stat folder;
    if (stat(args.outputDir.c_str(), &folder) != 0) {
        if (mkdir(args.outputDir.c_str(), 0777) != 0) {
            std::fprintf(stderr, "drwtool: %s: cannot make the folder: %s\n",
                         args.outputDir.c_str(), std::strerror(errno));
            return kExitFailed;
        }
    } else if (!S_ISDIR(folder.st_mode)) {
        return usageError(args, args.outputDir + ": not a folder");
    }
    return kExitOk;
}

// One job of the batch: its input refused before anything was read, or run.
Outcome runJob(const Arguments& args, const BatchJob& job) {
    if (!job.refusal.empty()) {
        Outcome outcome;
        outcome.code = kExitFailed;
        outcome.status = DRW_ERR_ARGUMENT;
        outcome.message = job.input + ": " + job.refusal;
        return outcome;
    }
    return runOne(args, job.input, job.output);
}

// Calls `sync` every 10 ms on a thread of its own until stopped; nothing when not `wanted`.
class SyncThread {
  public:
    SyncThread(bool wanted, std::function<void()> sync) : sync_(std::move(sync)) {
        if (wanted) thread_ = std::thread([this] { loop(); });
    }
    ~SyncThread() { stop(); }
    SyncThread(const SyncThread&) = delete;
    SyncThread& operator=(const SyncThread&) = delete;

    void stop() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            end_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

  private:
    void loop() {
        std::unique_lock<std::mutex> guard(lock_);
        while (!end_) {
            wake_.wait_for(guard, std::chrono::milliseconds(10));
            guard.unlock();
            sync_();
            guard.lock();
        }
    }

    std::function<void()> sync_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool end_ = false;
    std::thread thread_;
};

// Puts the group's finished outputs in place by one sync: each output's name and its error, ""
// for one in place.
std::vector<std::pair<std::string, std::string>> syncOutputs(drw_output_group* group) {
    std::vector<std::pair<std::string, std::string>> results;
    drw_output_group_sync(
        group,
        [](void* data, const char* path, drw_status, const char* error) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                path, error);
        },
        &results);
    return results;
}

// One file, as xargs gives them, is told by its exit status alone; a batch says how it went.
void printSummary(bool render, const BatchResult& result, size_t files) {
    const char* verb = render ? "rendered" : "converted";
    if (stopSignal() != 0)
        std::fprintf(stderr, "drwtool: interrupted: %s %zu, failed %zu, not done %zu, in %.1f s\n",
                     verb, result.converted, result.failed, result.notDone, result.seconds);
    else if (files > 1)
        std::fprintf(stderr, "drwtool: %s %zu, failed %zu, in %.1f s\n", verb, result.converted,
                     result.failed, result.seconds);
}

} // namespace

int runMany(const Arguments& args) {
    const Settings& s = args.settings;
    const bool render = args.command->command == kRender;
    if (const int code = checkBatch(args, render); code != kExitOk) return code;
    const drw_format format = render ? DRW_FORMAT_PNG : s.format;
    const std::vector<BatchJob> jobs = batchJobs(args.operands, args.outputDir, formatName(format));

    ProgressLine line(isatty(STDERR_FILENO) == 1);
    const unsigned threads = args.jobs != 0 ? args.jobs : processorCount();
    // Files on several threads at once: each painted on one, unless --threads says otherwise.
    Arguments each = args;
    if (threads > 1 && each.settings.threads == 0) each.settings.threads = 1;
    // Outputs reach the disk together: each waits, whole, in its temporary file, and every
    // tenth of a second, and at the end, the sync thread puts those finished in place by one
    // sync of the file system (drw_output_group_sync). A file is reported, and counted as
    // done, once its output is in place; with --no-sync each is renamed at once.
    std::unique_ptr<drw_output_group, void (*)(drw_output_group*)> group(
        (s.outputFlags & DRW_OUTPUT_NO_SYNC) == 0 ? drw_output_group_new() : nullptr,
        drw_output_group_free);
    each.settings.outputGroup = group.get();
    // Every record in the order the files finished; written at the end, also after a stop.
    std::string report;
    std::mutex reportLock; // the report, the lines printed, the outcomes waiting
    auto tell = [&](const BatchJob& job, const Outcome& outcome) {
        if (!args.report.empty()) report += reportLine(job.input, job.output, outcome);
        if (outcome.message.empty() || outcome.interrupted) return;
        line.clear();
        printOutcome(outcome);
    };
    // Outcomes waiting for their output's sync, and syncs that came before their outcome, by
    // output name.
    std::map<std::string, std::pair<const BatchJob*, Outcome>> waiting;
    std::map<std::string, std::string> synced; // the error, "" when in place
    size_t lateFailures = 0;
    size_t lateStops = 0;
    // Under reportLock: the outcome of a file whose output's sync is known.
    auto settle = [&](const BatchJob& job, Outcome outcome, const std::string& error) {
        if (!error.empty() && stopSignal() != 0) {
            // The stop removed the temporary file before it was put in place.
            ++lateStops;
            return;
        }
        if (!error.empty()) {
            outcome.code = kExitFailed;
            outcome.status = DRW_ERR_IO;
            outcome.message = job.output + ": " + error;
            ++lateFailures;
        }
        tell(job, outcome);
    };
    auto syncGroup = [&] {
        if (!group) return;
        const std::vector<std::pair<std::string, std::string>> results = syncOutputs(group.get());
        std::lock_guard<std::mutex> guard(reportLock);
        for (const auto& [path, error] : results) {
            const auto found = waiting.find(path);
            if (found == waiting.end()) {
                synced[path] = error;
                continue;
            }
            settle(*found->second.first, found->second.second, error);
            waiting.erase(found);
        }
    };
    SyncThread syncer(group != nullptr, syncGroup);
    BatchResult result;
    {
        // A signal anywhere in the batch, between files too, asks it to stop.
        CancellableWork batch;
        result = runBatch(
            jobs, threads, [&](const BatchJob& job) { return runJob(each, job); },
            [&](const BatchJob& job, const Outcome& outcome) {
                std::lock_guard<std::mutex> guard(reportLock);
                if (!outcome.waiting || outcome.code != kExitOk) return tell(job, outcome);
                const auto found = synced.find(job.output);
                if (found == synced.end()) {
                    waiting.emplace(job.output, std::make_pair(&job, outcome));
                    return;
                }
                settle(job, outcome, found->second);
                synced.erase(found);
            },
            [&](const BatchProgress& progress) {
                std::lock_guard<std::mutex> guard(reportLock);
                line.update(progress);
            });
    }
    syncer.stop();
    // What finished, also after a stop, is put in place and reported.
    syncGroup();
    result.converted -= lateFailures + lateStops;
    result.failed += lateFailures;
    result.notDone += lateStops;
    line.clear();
    printSummary(render, result, jobs.size());
    const bool reported = args.report.empty() || writeReport(args.report, report);
    endIfStopped();
    return result.failed > 0 || !reported ? kExitFailed : kExitOk;
}

} // namespace drwtool
