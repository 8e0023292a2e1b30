#include "batch.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "output_file.h"

namespace drwtool {

std::vector<BatchJob> batchJobs(const std::vector<std::string>& inputs, const std::string& folder,
                                const std::string& extension) {
    // Every input's file, so that no job writes over an input of another before that one is
    // read: such a job is refused before anything runs.
    std::set<std::pair<dev_t, ino_t>> inputFiles;
    for (const std::string& input : inputs) {
        struct stat status;
        if (stat(input.c_str(), &status) == 0) inputFiles.emplace(status.st_dev, status.st_ino);
    }
    std::vector<BatchJob> jobs;
    std::map<std::string, std::string> taken;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& input : inputs) {
        const size_t slash = input.rfind('/');
        std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
        BatchJob job{input, prefix + name + "." + extension, ""};
        const auto [where, added] = taken.emplace(job.output, input);
        struct stat status;
        if (!added) {
            job.refusal = job.output + " is the output of " + where->second + " already";
        } else if (stat(job.output.c_str(), &status) == 0 &&
                   inputFiles.count({status.st_dev, status.st_ino}) != 0 &&
                   !drw_same_file(input.c_str(), job.output.c_str())) {
            job.refusal = job.output + " is an input of this batch; nothing was written to it";
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

unsigned processorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

BatchResult runBatch(const std::vector<BatchJob>& jobs, unsigned threads,
                     const std::function<Outcome(const BatchJob&)>& work,
                     const std::function<void(const BatchJob&, const Outcome&)>& report,
                     const std::function<void(const BatchProgress&)>& progress) {
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // What the workers share lives as long as the last of them: one still painting a slow
    // object when the batch gives up on it is left behind, and ends with the process.
    struct Shared {
        std::atomic<size_t> next{0};
        std::mutex lock;
        std::condition_variable finished;
        size_t done = 0;
        size_t failed = 0;
        size_t running = 0;
        bool closed = false; // the batch has ended: later outcomes are not counted
        std::function<Outcome(const BatchJob&)> work;
        std::function<void(const BatchJob&, const Outcome&)> report;
    };
    const auto shared = std::make_shared<Shared>();
    shared->work = work;
    shared->report = report;

    auto worker = [shared, &jobs] {
        for (;;) {
            if (stopSignal() != 0) break;
            const size_t index = shared->next.fetch_add(1);
            if (index >= jobs.size()) break;
            const Outcome outcome = shared->work(jobs[index]);
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->closed) return;
            if (outcome.interrupted) break; // stopped, neither done nor failed
            ++shared->done;
            if (outcome.code != kExitOk) ++shared->failed;
            shared->report(jobs[index], outcome);
        }
        std::lock_guard<std::mutex> guard(shared->lock);
        --shared->running;
        shared->finished.notify_all();
    };

    const size_t count = std::max<size_t>(1, std::min<size_t>(threads, jobs.size()));
    std::vector<std::thread> pool;
    shared->running = count;
    for (size_t i = 0; i < count; ++i)
        pool.emplace_back(worker);
    bool abandoned = false;
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        std::chrono::steady_clock::time_point stopped{};
        while (shared->running > 0) {
            shared->finished.wait_for(guard, std::chrono::milliseconds(100));
            progress({shared->done, shared->failed, jobs.size(), elapsed()});
            if (stopSignal() == 0) continue;
            // Asked to stop: the batch, not the one-second alarm a lone render relies on,
            // decides when to give up, so that it can always say what it did. Work that
            // checks for the stop ends at once; work inside one slow object is given the
            // same second and then left to end with the process.
            if (stopped == std::chrono::steady_clock::time_point{}) {
                alarm(0);
                stopped = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stopped >= std::chrono::seconds(1)) {
                shared->closed = true;
                abandoned = true;
                break;
            }
        }
    }
    for (std::thread& thread : pool)
        if (abandoned)
            thread.detach();
        else
            thread.join();

    std::lock_guard<std::mutex> guard(shared->lock);
    shared->closed = true;
    BatchResult result;
    result.failed = shared->failed;
    result.converted = shared->done - shared->failed;
    result.notDone = jobs.size() - shared->done;
    result.seconds = elapsed();
    return result;
}

} // namespace drwtool
