/*
 * Runs a program as a child process, by default with its standard streams tied to files, and gives
 * back how it ended and what it printed. startProgram() forks and returns the pid and the two
 * output paths without waiting. finishRun() waits for that pid, reads both files and removes them,
 * so it is called once for each started run. runProgram() does the two in turn, and drwtool() does
 * so for the tool under test. The helpers after them prepare and inspect files for the tests.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "filter_host.h"

namespace drwtest {

namespace fs = std::filesystem;

StartedRun startProgram(const std::string& program, const std::vector<std::string>& args,
                        const RunOptions& options) {
    // The number keeps the files of different runs apart within this process, even when several
    // are started before the first is finished.
    static std::atomic<int> counter{0};
    const std::string number = std::to_string(counter.fetch_add(1));
    StartedRun run;
    run.outPath = tempPath("run-" + number + ".out");
    run.errPath = tempPath("run-" + number + ".err");

    // Everything the child needs is made before the fork: after it only exec's preparations.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into `words`, which must not change from here to the exec; execvp()
    // needs the closing null.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // No input is an empty file of the test's own, never a device of the system.
    std::string inputPath = options.input;
    if (inputPath.empty()) {
        inputPath = tempPath("run-" + number + ".in");
        const int made = open(inputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (made >= 0) close(made);
    }
    // O_CLOEXEC closes these numbers at the exec, while the copies that dup2() puts on 0, 1 and 2
    // stay open in the program.
    const int in = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int err = open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // The pid stays -1 on this path, so finishRun() does not wait for a child.
    if (in < 0 || out < 0 || err < 0) {
        ADD_FAILURE() << "cannot prepare the run of " << program;
        return run;
    }
    if (options.user) {
        // The other user writes the output files of the run.
        if (fchown(out, *options.user, *options.user) != 0 ||
            fchown(err, *options.user, *options.user) != 0)
            ADD_FAILURE() << "cannot hand the run's files to user " << *options.user;
    }
    run.pid = fork();
    if (run.pid == 0) {
        dup2(in, 0);
        dup2(options.outputDescriptor >= 0 ? options.outputDescriptor : out, 1);
        dup2(options.errorDescriptor >= 0 ? options.errorDescriptor : err, 2);
        // The user changes last: once setuid() has given up root, the two group calls would be
        // refused.
        if (options.user) {
            const gid_t group = *options.user;
            if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(*options.user) != 0)
                _exit(126);
        }
        // execvp() returns only when it fails. _exit() then ends the child without running the
        // exit handlers or flushing the buffers it inherited from the test process.
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    if (run.pid < 0) ADD_FAILURE() << "cannot start " << program;
    return run;
}

ToolRun finishRun(const StartedRun& started) {
    ToolRun run;
    int status = 0;
    if (started.pid > 0) {
        // A signal handled by the test process can interrupt the wait, which is then taken up
        // again.
        while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    run.out = readText(started.outPath);
    run.err = readText(started.errPath);
    std::error_code ignored;
    fs::remove(started.outPath, ignored);
    fs::remove(started.errPath, ignored);
    return run;
}

ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options) {
    return finishRun(startProgram(program, args, options));
}

ToolRun drwtool(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgram(DRWTOOL_PATH, args, options);
}

std::string freshFolder(const std::string& name) {
    const fs::path folder = tempPath(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

mode_t modeOf(const std::string& path) {
    struct stat status;
    // The mask keeps the permission bits with set-user, set-group and sticky, and drops the file
    // type. A failed stat() gives 0 too.
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace drwtest
