#include "batch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "output_file.h"

namespace drwtool {

std::vector<BatchJob> batchJobs(const std::vector<std::string>& inputs, const std::string& folder,
                                const std::string& extension) {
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
        if (!added) job.refusal = job.output + " is the output of " + where->second + " already";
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
    auto elapsed = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    size_t done = 0;
    size_t failed = 0;
    size_t running = 0;

    auto worker = [&] {
        for (;;) {
            if (stopSignal() != 0) break;
            const size_t index = next.fetch_add(1);
            if (index >= jobs.size()) break;
            const Outcome outcome = work(jobs[index]);
            std::lock_guard<std::mutex> guard(lock);
            if (outcome.interrupted) break; // stopped, neither done nor failed
            ++done;
            if (outcome.code != kExitOk) ++failed;
            report(jobs[index], outcome);
        }
        std::lock_guard<std::mutex> guard(lock);
        --running;
        finished.notify_all();
    };

    const size_t count = std::max<size_t>(1, std::min<size_t>(threads, jobs.size()));
    std::vector<std::thread> pool;
    running = count;
    for (size_t i = 0; i < count; ++i)
        pool.emplace_back(worker);
    {
        std::unique_lock<std::mutex> guard(lock);
        while (running > 0) {
            finished.wait_for(guard, std::chrono::milliseconds(100));
            progress({done, failed, jobs.size(), elapsed()});
        }
    }
    for (std::thread& thread : pool)
        thread.join();

    BatchResult result;
    result.failed = failed;
    result.converted = done - failed;
    result.notDone = jobs.size() - done;
    result.seconds = elapsed();
    return result;
}

} // namespace drwtool
