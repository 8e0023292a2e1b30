// Many files at once: each input converted to its own output by one command, on a number of
// threads in this process, one libdrw document each.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"

namespace drwtool {

struct BatchJob {
    std::string input;
    std::string output;
    std::string refusal; // why this input is not converted at all, or ""
};

// FOLDER/NAME.EXTENSION for every input, NAME being the input's file name without its last
// extension. An output that two inputs would share goes to the first of them only; each later
// one is refused, and so is an output that is the file of another input of the batch.
std::vector<BatchJob> batchJobs(const std::vector<std::string>& inputs, const std::string& folder,
                                const std::string& extension);

struct BatchProgress {
    size_t done = 0; // finished, well or not
    size_t failed = 0;
    size_t total = 0;
    double seconds = 0; // since the start
};

struct BatchResult {
    size_t converted = 0;
    size_t failed = 0;
    size_t notDone = 0; // left, or stopped half way, when a signal stopped the batch
    double seconds = 0;
};

// Runs `work` on every job on `threads` threads. Each outcome goes to `report` as it comes
// (one call at a time, on any thread); `progress` is called from the calling thread about ten
// times a second while the batch runs, and once at the end. After a signal asked to stop
// (stopSignal()), no job is started, and the batch returns once the jobs running have
// stopped or a second has passed: a job still inside one slow object then counts as not
// done, is left running, and must end with the process. The caller holds a CancellableWork
// for the whole batch, so that a signal between jobs asks to stop too.
BatchResult runBatch(const std::vector<BatchJob>& jobs, unsigned threads,
                     const std::function<Outcome(const BatchJob&)>& work,
                     const std::function<void(const BatchJob&, const Outcome&)>& report,
                     const std::function<void(const BatchProgress&)>& progress);

// The processors this process may run on.
unsigned processorCount();

} // namespace drwtool
