// Every hostile file through every drwtool command, each in a child process under a memory
// limit and a time limit, with the exit status it must end with and nothing written after a
// failure. The limits are ten times the targets so that a slow machine stays within them; the
// targets themselves are met in the benchmarks. Memory target of any command on a file of n
// bytes: 1024 n + 16 MiB (a byte of a record can stand for 85 decoded bytes under run-length
// coding, and a decoded point of 4 bytes is held as 32, with room for the copy an add makes).
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile_files.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the shadow memory makes an address-space limit useless
#else
constexpr bool kSanitized = false;
#endif

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kProcessBase = 128 * kMiB; // the tool's own code, libraries and stacks

uint64_t memoryTarget(uint64_t fileBytes) {
    return 1024 * fileBytes + 16 * kMiB;
}

struct LimitedRun {
    int exitCode = -1;
    bool timedOut = false;
    double seconds = 0;
    uint64_t peakBytes = 0; // resident
    std::string err;
};

// Runs drwtool with `args` in a child limited to `memory` bytes of address space (unless
// sanitized) and killed after `seconds`.
LimitedRun runLimited(const std::vector<std::string>& args, uint64_t memory, double seconds,
                      const std::string& folder) {
    const std::string errPath = folder + "/stderr.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!kSanitized) {
            const rlim_t bytes =
                static_cast<rlim_t>(std::min<uint64_t>(memory, std::numeric_limits<rlim_t>::max()));
            rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        // Standard input is an empty file of the run's own, not the system's null device.
        const std::string inPath = folder + "/stdin.txt";
        FILE* out = std::fopen(inPath.c_str(), "w");
        if (out != nullptr) std::fclose(out);
        out = std::freopen(inPath.c_str(), "r", stdin);
        out = std::freopen((folder + "/stdout.txt").c_str(), "w", stdout);
        out = std::freopen(errPath.c_str(), "w", stderr);
        (void)out;
        std::vector<char*> argv;
        static std::string tool = DRWTOOL_PATH;
        argv.push_back(tool.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    LimitedRun run;
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > seconds && !run.timedOut) {
            kill(pid, SIGKILL);
            run.timedOut = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

struct Command {
    const char* name;
    std::vector<std::string> args; // FILE and OUT stand for the input and the output
    const char* output;            // the file written, or null
};

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"info", {"info", "FILE"}, nullptr},
        {"render", {"render", "FILE", "OUT"}, "out.png"},
        {"dump", {"dump", "FILE"}, nullptr},
        {"dump-json", {"dump", "FILE", "--json"}, nullptr},
        {"convert-pdf", {"convert", "FILE", "OUT"}, "out.pdf"},
        {"convert-svg", {"convert", "FILE", "OUT"}, "out.svg"},
        {"convert-drw", {"convert", "FILE", "OUT"}, "out.drw"},
        {"convert-dxf", {"convert", "FILE", "OUT"}, "out.dxf"},
    };
    return all;
}

// What each file must end with, and the time target of each command on it.
struct Expectation {
    const char* file;
    int exitCode;
    const char* message;  // words the error must contain, or null
    double seconds;       // time target of every command
    double renderSeconds; // time target of render (and the PNG it writes)
};

const Expectation kExpectations[] = {
    // The end (or the next header) comes where a row must: invalid content, found before
    // anything of the picture is allocated (a load that ran out of memory would say so).
    {"picture-header-without-rows.drw", 1, "invalid or unsupported content (-9)", 0.5, 0.5},
    {"picture-with-few-rows.drw", 1, "invalid or unsupported content (-9)", 0.5, 0.5},
    {"twelve-picture-headers.drw", 1, "invalid or unsupported content (-9)", 0.5, 0.5},
    {"picture-over-the-pixel-limit.drw", 1, "limit of 268435456 pixels", 0.5, 0.5},
    {"dashed-zigzag.drw", 0, nullptr, 1, 3},
    {"dotted-zigzag.drw", 0, nullptr, 1, 6},
    {"stretched-pictures.drw", 0, nullptr, 1, 5},
    {"long-polylines.drw", 0, nullptr, 2, 2},
    {"full-view-shapes.drw", 0, nullptr, 1, 3},
};

void PrintTo(const Expectation& expectation, std::ostream* out) {
    *out << expectation.file;
}

class HostileFiles : public testing::TestWithParam<Expectation> {};

TEST_P(HostileFiles, EveryCommandEndsWithItsStatusWithinTheLimits) {
    const Expectation& expected = GetParam();
    drwhostile::HostileFile file;
    for (drwhostile::HostileFile& f : drwhostile::hostileFiles())
        if (f.name == expected.file) file = f;
    ASSERT_FALSE(file.bytes.empty()) << expected.file;

    std::string folderName =
        (std::filesystem::temp_directory_path() / "drw-hostile-XXXXXX").string();
    ASSERT_NE(mkdtemp(folderName.data()), nullptr);
    const std::string folder = folderName;
    const std::string input = folder + "/" + file.name;
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
    }
    const uint64_t memory = kProcessBase + 10 * memoryTarget(file.bytes.size());
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        std::vector<std::string> args;
        const std::string output = command.output ? folder + "/" + command.output : "";
        for (const std::string& a : command.args)
            args.push_back(a == "FILE" ? input : a == "OUT" ? output : a);
        const bool paints = command.output != nullptr &&
                            std::string(command.output).find(".png") != std::string::npos;
        const double target = paints ? expected.renderSeconds : expected.seconds;
        const LimitedRun run = runLimited(args, memory, 10 * target, folder);
        EXPECT_FALSE(run.timedOut) << "over " << 10 * target << " s";
        EXPECT_EQ(run.exitCode, expected.exitCode) << run.err;
        EXPECT_LE(run.peakBytes, memory) << "resident peak";
        if (expected.message != nullptr && run.exitCode != 0) {
            EXPECT_NE(run.err.find(expected.message), std::string::npos) << run.err;
        }
        if (command.output != nullptr) {
            struct stat info {};
            const bool written = stat(output.c_str(), &info) == 0;
            EXPECT_EQ(written, expected.exitCode == 0) << output;
            std::remove(output.c_str());
        }
    }
    for (const char* name : {"stdin.txt", "stdout.txt", "stderr.txt"})
        std::remove((folder + "/" + name).c_str());
    std::remove(input.c_str());
    rmdir(folder.c_str());
}

std::string caseName(const testing::TestParamInfo<Expectation>& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFiles, testing::ValuesIn(kExpectations), caseName);

// The table covers every file the generator makes.
TEST(HostileFileTable, NamesEveryGeneratedFile) {
    for (const drwhostile::HostileFile& file : drwhostile::hostileFiles()) {
        bool listed = false;
        for (const Expectation& e : kExpectations)
            listed = listed || file.name == e.file;
        EXPECT_TRUE(listed) << file.name;
        EXPECT_LT(file.bytes.size(), 100000u) << file.name << ": hostile files stay small";
    }
}

} // namespace
