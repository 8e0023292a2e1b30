// End-to-end figures: what a user pays for each drwtool command, as a whole process, on the
// generated mixed drawings, beside two floors measured in the same run: a C loop that reads
// the file with getc, and cat.
//
//   bench_e2e [--sizes N,N,...] [--runs R] [--pin CPU] [--drwtool PATH] [--mix NAME]
//             [--commands render,dump,json,svg,pdf,drw,dxf]     (info is always run)
//   bench_e2e --write MIX OBJECTS PATH     (one drawing, to profile a command by hand)
//   bench_e2e --peers [--rsvg PATH] [--resvg PATH] [--examples DIR] [--sizes N,N,...]
//             [--runs R] [--today PATH] [--big N]
//   bench_e2e --startup --examples DIR [--runs R] [--drwtool PATH]   (the start-up table alone)
//
// With --peers it prints the start-up figure first: a render at 800 pixels of each example and
// of a generated drawing of lines and rectangles against `drwtool info` of it (at most 2 times
// for a drawing without text). Then the ratios against the other renderers: for every example
// and every mixed drawing of the sizes, drwtool renders the drawing at 800 and at 4000 pixels
// and each peer renders drwtool's SVG of it to the same size; the ratio is the peer's time
// over drwtool's, taken run by run (the three in turn) and the median printed, beside the
// target of 2.5. --today names an older drwtool: the drawing of --big objects (default 10^6)
// at 4000 pixels is rendered by both, in turn, against a target of 3 times faster.
//
// Each drawing is generated into a temporary folder (removed at exit). For every run the
// floors and every command run in turn, one after the other, so that a drift of the machine's
// speed touches all of them alike; a command's ratio to the getc loop is taken run by run, and
// the medians are printed. A command's standard output is read through a pipe and counted,
// never written anywhere; its files go to the temporary folder. Time is wall-clock time, memory
// the process's peak resident set (getrusage of the child).
//
// After the table comes the scaling check: from each size to the next (ten times the
// objects), the time and the peak memory of each command may grow at most 11 times.

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "drawing_generator.h"

namespace {

using drwbench::Mix;

struct Measured {
    double seconds = 0;
    double peakMiB = 0;
    double outputMiB = 0; // standard output plus the file written, if any
    int status = 0;
};

struct Command {
    std::string name;
    std::vector<std::string> args; // {FILE} is the drawing, {OUT} an output path
    std::string outName;           // the output file's name, empty for none
};

int gPin = -1;

// Runs `args`, reading its standard output (and with `bothStreams` its errors too) through a
// pipe and counting it (and keeping it in `captured` if given).
Measured runOnce(const std::vector<std::string>& args, bool bothStreams = false,
                 std::string* captured = nullptr) {
    Measured m;
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        if (gPin >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(gPin, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        dup2(out[1], 1);
        if (bothStreams) dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(out[1]);
    static char buffer[1 << 16];
    uint64_t bytes = 0;
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        bytes += static_cast<uint64_t>(n);
        if (captured != nullptr) captured->append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    m.outputMiB = static_cast<double>(bytes) / (1024.0 * 1024.0);
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double fileMiB(const std::string& path) {
    struct stat s {};
    if (stat(path.c_str(), &s) != 0) return 0;
    return static_cast<double>(s.st_size) / (1024.0 * 1024.0);
}

std::string self;

// The getc floor, run as a process of its own: `bench_e2e --getc FILE`.
int getcLoop(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 1;
    unsigned long sum = 0;
    int c;
    while ((c = std::getc(file)) != EOF)
        sum += static_cast<unsigned>(c);
    std::fclose(file);
    return sum == 1 ? 2 : 0; // uses the sum, so that the loop is not optimised away
}

std::string findCat() {
    for (const char* path : {"/usr/bin/cat", "/bin/cat"})
        if (access(path, X_OK) == 0) return path;
    return "cat";
}

struct Row {
    std::string command;
    double seconds, ratioGetc, ratioCat, peakMiB, outputMiB;
    int status;
};

// ---- Against the peers ----

// The SVG's width and height attributes (the first two numbers after width=" and height=").
std::pair<double, double> svgSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    auto number = [&](const char* name) {
        const size_t at = head.find(name);
        return at == std::string::npos ? 0.0 : std::atof(head.c_str() + at + std::strlen(name));
    };
    return {number(" width=\""), number(" height=\"")};
}

struct PeerRow {
    std::string drawing;
    int size;
    double drwtool;
    std::vector<double> peer; // seconds per peer
    std::vector<double> ratio;
    int status;
};

// Start-up: a render at 800 pixels of a small drawing without text (where no font is set up)
// against `drwtool info` of it, run in turn, the ratio taken run by run; target at most 2. The
// examples with text and a generated drawing of 1000 lines and rectangles are shown for
// comparison, and beside each ratio the same render with --no-sync: the
// share of the sync that makes the PNG durable before it replaces the file, which depends on
// the disk and what else writes to it.
const char* const kThousandLines = "lines and rectangles, 1000";

int runStartup(const std::string& drwtool,
               const std::vector<std::pair<std::string, std::string>>& drawings, int runs) {
    std::printf("Start-up: `drwtool render` at 800 pixels over `drwtool info` of the same "
                "drawing, median of %d runs (after one warm-up); target at most 2 for an example "
                "without text\n\n"
                "| drawing | text | info s | render s | render / info | render --no-sync / info | "
                "target |\n"
                "|---|---|---:|---:|---:|---:|---|\n",
                runs);
    const std::string png = drwbench::scratchPath("startup.png");
    int missed = 0;
    for (const auto& [name, path] : drawings) {
        std::string described;
        (void)runOnce({drwtool, "info", path}, false, &described);
        // info names each kind a layer holds; text is "N text".
        const bool text = described.find(" text") != std::string::npos;
        std::vector<double> info, render, ratio, unsynced;
        int status = 0;
        for (int run = -1; run < runs; ++run) {
            const Measured i = runOnce({drwtool, "info", path});
            const Measured r = runOnce({drwtool, "render", path, png, "-w", "800", "-h", "800"});
            const Measured u =
                runOnce({drwtool, "render", "--no-sync", path, png, "-w", "800", "-h", "800"});
            for (const Measured* m : {&i, &r, &u})
                if (m->status != 0) status = m->status;
            if (run < 0) continue;
            info.push_back(i.seconds);
            render.push_back(r.seconds);
            ratio.push_back(r.seconds / i.seconds);
            unsynced.push_back(u.seconds / i.seconds);
        }
        const double r = median(ratio);
        const bool met = status == 0 && r <= 2;
        // The target is a small drawing's: the examples; the generated one is there to show
        // what a thousand objects add.
        const bool judged = !text && name != kThousandLines;
        if (judged && !met) ++missed;
        std::printf("| %s | %s | %.4f | %.4f | %.2f | %.2f | %s |\n", name.c_str(),
                    text ? "yes" : "no", median(info), median(render), r, median(unsynced),
                    status != 0 ? ("exit " + std::to_string(status)).c_str()
                    : !judged   ? ""
                    : met       ? "met"
                                : "MISSED");
        std::fflush(stdout);
    }
    std::printf("\n");
    return missed;
}

int runPeers(const std::string& drwtool,
             const std::vector<std::pair<std::string, std::string>>& peers,
             const std::vector<std::pair<std::string, std::string>>& drawings, int runs,
             const std::string& today, const std::string& big) {
    std::printf("Against the peers: the peer's time over drwtool's for the same image, median of "
                "%d runs (after one warm-up); target at least 2.5\n\n",
                runs);
    std::printf("| drawing | pixels | drwtool s |");
    for (const auto& peer : peers)
        std::printf(" %s s |", peer.first.c_str());
    for (const auto& peer : peers)
        std::printf(" %s / drwtool |", peer.first.c_str());
    std::printf(" target |\n|---|---:|---:|");
    for (size_t i = 0; i < 2 * peers.size(); ++i)
        std::printf("---:|");
    std::printf("---|\n");
    const std::string png = drwbench::scratchPath("peer.png");
    int missed = 0;
    for (const auto& [name, path] : drawings) {
        for (const int size : {800, 4000}) {
            const std::string svg = drwbench::scratchPath("peer.svg");
            const std::string px = std::to_string(size);
            // The SVG at the image's size, so that every renderer draws the same pixels.
            const Measured made = runOnce({drwtool, "convert", path, svg, "-w", px, "-h", px});
            const auto [w, h] = svgSize(svg);
            const bool wide = w >= h;
            const std::vector<std::string> ours = {drwtool, "render", path, png,
                                                   "-w",    px,       "-h", px};
            std::vector<std::vector<std::string>> theirs;
            for (const auto& peer : peers) {
                if (peer.first == "rsvg-convert")
                    theirs.push_back({peer.second, "-w", px, "-h", px, "-a", "-o", png, svg});
                else
                    theirs.push_back(
                        {peer.second, wide ? "--fit-width" : "--fit-height", px, svg, png});
            }
            std::vector<double> mine;
            std::vector<std::vector<double>> times(peers.size()), ratios(peers.size());
            int status = made.status;
            for (int run = -1; run < runs; ++run) {
                const Measured m = runOnce(ours);
                if (m.status != 0) status = m.status;
                std::vector<double> now;
                for (size_t i = 0; i < peers.size(); ++i) {
                    const Measured p = runOnce(theirs[i], true);
                    if (p.status != 0) status = p.status;
                    now.push_back(p.seconds);
                }
                if (run < 0) continue;
                mine.push_back(m.seconds);
                for (size_t i = 0; i < peers.size(); ++i) {
                    times[i].push_back(now[i]);
                    ratios[i].push_back(now[i] / m.seconds);
                }
            }
            bool met = status == 0;
            std::printf("| %s | %d | %.3f |", name.c_str(), size, median(mine));
            for (size_t i = 0; i < peers.size(); ++i)
                std::printf(" %.3f |", median(times[i]));
            for (size_t i = 0; i < peers.size(); ++i) {
                std::printf(" %.2f |", median(ratios[i]));
                met = met && median(ratios[i]) >= 2.5;
            }
            std::printf(" %s |\n", status != 0 ? ("exit " + std::to_string(status)).c_str()
                                   : met       ? "met"
                                               : "MISSED");
            if (!met) ++missed;
            std::fflush(stdout);
        }
    }
    if (!today.empty() && !big.empty()) {
        std::printf("\n| drawing | pixels | today s | now s | today / now | target |\n"
                    "|---|---:|---:|---:|---:|---|\n");
        std::vector<double> before, after, ratio;
        for (int run = -1; run < std::min(runs, 3); ++run) {
            const Measured t = runOnce({today, "render", big, png, "-w", "4000", "-h", "4000"});
            const Measured n = runOnce({drwtool, "render", big, png, "-w", "4000", "-h", "4000"});
            if (run < 0) continue;
            before.push_back(t.seconds);
            after.push_back(n.seconds);
            ratio.push_back(t.seconds / n.seconds);
        }
        const double r = median(ratio);
        std::printf("| %s | 4000 | %.2f | %.2f | %.2f | %s |\n", "mixed, big", median(before),
                    median(after), r, r >= 3 ? "met" : "MISSED");
    }
    return missed == 0 ? 0 : 1;
}

// The mix of a name as mixName gives it; mixed for any other.
Mix mixNamed(const std::string& name) {
    for (const Mix m : {Mix::simple, Mix::bitmaps, Mix::text, Mix::hatched})
        if (name == drwbench::mixName(m)) return m;
    return Mix::mixed;
}

} // namespace

int main(int argc, char** argv) {
    self = argv[0];
    if (argc == 3 && std::strcmp(argv[1], "--getc") == 0) return getcLoop(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        // One drawing written to a path of the caller's, for profiling a command by hand.
        const std::string name = argv[2];
        const Mix m = mixNamed(name);
        const drwbench::Drawing& d =
            drwbench::drawing(m, static_cast<uint32_t>(std::stoul(argv[3])));
        std::ifstream in(d.path, std::ios::binary);
        std::ofstream out(argv[4], std::ios::binary);
        out << in.rdbuf();
        return out.good() ? 0 : 1;
    }

    std::vector<uint32_t> sizes = {2000, 20000};
    bool sizesGiven = false;
    bool peers = false;
    bool startupOnly = false;
    std::string only; // --commands
    std::string rsvg, resvg, examples, today;
    uint32_t big = 1000000;
    int runs = 5;
    bool runsGiven = false;
    std::string drwtool = DRW_TOOL_PATH;
    Mix mix = Mix::mixed;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--peers") {
            peers = true;
        } else if (a == "--startup") {
            peers = startupOnly = true;
        } else if (a == "--rsvg" && hasValue) {
            rsvg = argv[++i];
        } else if (a == "--resvg" && hasValue) {
            resvg = argv[++i];
        } else if (a == "--examples" && hasValue) {
            examples = argv[++i];
        } else if (a == "--today" && hasValue) {
            today = argv[++i];
        } else if (a == "--big" && hasValue) {
            big = static_cast<uint32_t>(std::stoul(argv[++i]));
        } else if (a == "--sizes" && hasValue) {
            sizesGiven = true;
            sizes.clear();
            std::string list = argv[++i];
            size_t at = 0;
            while (at <= list.size()) {
                const size_t comma = list.find(',', at);
                const std::string item =
                    list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                if (!item.empty()) sizes.push_back(static_cast<uint32_t>(std::stoul(item)));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
        } else if (a == "--runs" && hasValue) {
            runs = std::max(1, std::atoi(argv[++i]));
            runsGiven = true;
        } else if (a == "--pin" && hasValue) {
            gPin = std::atoi(argv[++i]);
        } else if (a == "--commands" && hasValue) {
            only = argv[++i];
        } else if (a == "--drwtool" && hasValue) {
            drwtool = argv[++i];
        } else if (a == "--mix" && hasValue) {
            const std::string name = argv[++i];
            mix = mixNamed(name);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--sizes N,N,...] [--runs R] [--pin CPU] [--drwtool PATH] "
                         "[--mix simple|mixed|bitmaps|text|hatched] [--commands render,dump,json,"
                         "svg,pdf,drw,dxf]\n"
                         "       %s --peers [--rsvg PATH] [--resvg PATH] [--examples DIR] "
                         "[--sizes N,...] [--runs R] [--today PATH] [--big N]\n"
                         "       %s --startup --examples DIR [--runs R] [--drwtool PATH]\n",
                         argv[0], argv[0], argv[0]);
            return 2;
        }
    }
    if (peers) {
        std::vector<std::pair<std::string, std::string>> renderers;
        if (!rsvg.empty()) renderers.push_back({"rsvg-convert", rsvg});
        if (!resvg.empty()) renderers.push_back({"resvg", resvg});
        std::vector<std::pair<std::string, std::string>> drawings;
        if (!examples.empty()) {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(examples))
                if (entry.path().extension() == ".drw") names.push_back(entry.path().string());
            std::sort(names.begin(), names.end());
            for (const std::string& name : names)
                drawings.push_back({std::filesystem::path(name).stem().string(), name});
        }
        if (!sizesGiven) sizes = {1000, 10000};
        for (uint32_t objects : sizes)
            drawings.push_back(
                {"mixed " + std::to_string(objects), drwbench::drawing(mix, objects).path});
        const std::string bigPath = today.empty() ? "" : drwbench::drawing(mix, big).path;
        std::vector<std::pair<std::string, std::string>> small = drawings;
        small.resize(small.size() - sizes.size()); // the examples
        small.push_back({kThousandLines, drwbench::drawing(Mix::simple, 1000).path});
        const int slow = runStartup(drwtool, small, runsGiven ? runs : 11);
        if (startupOnly) return slow == 0 ? 0 : 1;
        const int missed =
            runPeers(drwtool, renderers, drawings, runsGiven ? runs : 3, today, bigPath);
        return slow == 0 && missed == 0 ? 0 : 1;
    }

    std::vector<Command> commands = {
        {"drwtool info", {drwtool, "info", "{FILE}"}, ""},
        {"drwtool render", {drwtool, "render", "{FILE}", "{OUT}"}, "out.png"},
        {"drwtool dump", {drwtool, "dump", "{FILE}"}, ""},
        {"drwtool dump --json", {drwtool, "dump", "{FILE}", "--json"}, ""},
        {"drwtool convert -> .svg", {drwtool, "convert", "{FILE}", "{OUT}"}, "out.svg"},
        {"drwtool convert -> .pdf", {drwtool, "convert", "{FILE}", "{OUT}"}, "out.pdf"},
        {"drwtool convert -> .drw", {drwtool, "convert", "{FILE}", "{OUT}"}, "out.drw"},
        {"drwtool convert -> .dxf", {drwtool, "convert", "{FILE}", "{OUT}"}, "out.dxf"},
    };
    // --commands keeps the named ones (a name is the command's last word: render, json, svg,
    // ...); info stays, as every command's time is also given as a multiple of its.
    if (!only.empty())
        std::erase_if(commands, [&](const Command& c) {
            const std::string key = c.name.substr(c.name.find_last_of(" -.") + 1);
            return key != "info" && ("," + only + ",").find("," + key + ",") == std::string::npos;
        });
    const std::string cat = findCat();

    std::printf("End-to-end, %s drawings, median of %d runs (after one warm-up)%s\n\n",
                drwbench::mixName(mix), runs,
                gPin >= 0 ? (", pinned to CPU " + std::to_string(gPin)).c_str() : "");
    std::printf("| objects | file MB | command | time s | x getc | x cat | x info | peak MiB "
                "| output MB | exit | target |\n");
    std::printf("|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---|\n");

    std::map<std::string, std::vector<std::pair<double, double>>> scaling; // time, memory
    for (uint32_t objects : sizes) {
        const drwbench::Drawing& d = drwbench::drawing(mix, objects);
        auto expand = [&](const Command& c) {
            std::vector<std::string> args;
            for (const std::string& a : c.args) {
                if (a == "{FILE}")
                    args.push_back(d.path);
                else if (a == "{OUT}")
                    args.push_back(drwbench::scratchPath(c.outName));
                else
                    args.push_back(a);
            }
            return args;
        };
        const std::vector<std::string> getcArgs = {self, "--getc", d.path};
        const std::vector<std::string> catArgs = {cat, d.path};
        std::vector<double> getcTimes, catTimes;
        std::vector<std::vector<Measured>> results(commands.size());
        for (int run = -1; run < runs; ++run) {
            const Measured g = runOnce(getcArgs);
            const Measured k = runOnce(catArgs);
            std::vector<Measured> now;
            for (const Command& c : commands) {
                Measured m = runOnce(expand(c));
                if (!c.outName.empty()) m.outputMiB += fileMiB(drwbench::scratchPath(c.outName));
                now.push_back(m);
            }
            if (run < 0) continue; // the warm-up
            getcTimes.push_back(g.seconds);
            catTimes.push_back(k.seconds);
            for (size_t i = 0; i < commands.size(); ++i)
                results[i].push_back(now[i]);
        }
        const double fileMB = static_cast<double>(d.fileBytes) / 1e6;
        std::printf("| %u | %.2f | getc loop | %.4f | 1 | | | | | | |\n", d.objects, fileMB,
                    median(getcTimes));
        std::printf("| %u | %.2f | cat | %.4f | %.2f | 1 | | | | | |\n", d.objects, fileMB,
                    median(catTimes), median(catTimes) / median(getcTimes));
        for (size_t i = 0; i < commands.size(); ++i) {
            std::vector<double> t, rg, rc, ri, mem, out;
            int status = 0;
            for (size_t r = 0; r < results[i].size(); ++r) {
                const Measured& m = results[i][r];
                t.push_back(m.seconds);
                rg.push_back(m.seconds / getcTimes[r]);
                rc.push_back(m.seconds / catTimes[r]);
                ri.push_back(m.seconds / results[0][r].seconds); // info is the first
                mem.push_back(m.peakMiB);
                out.push_back(m.outputMiB * 1.048576);
                if (m.status != 0) status = m.status;
            }
            // The targets against info, for drawings of 2*10^5 objects and more (below that a
            // process's start counts for much of either): DXF and SVG export at most 3 times.
            const bool judged = d.objects >= 200000 && (commands[i].outName == "out.dxf" ||
                                                        commands[i].outName == "out.svg");
            std::printf(
                "| %u | %.2f | `%s` | %.4f | %.1f | %.1f | %.2f | %.1f | %.2f | %d | %s |\n",
                d.objects, fileMB, commands[i].name.c_str(), median(t), median(rg), median(rc),
                median(ri), median(mem), median(out), status,
                !judged           ? ""
                : median(ri) <= 3 ? "at most 3: met"
                                  : "at most 3: MISSED");
            scaling[commands[i].name].push_back({median(t), median(mem)});
        }
        std::fflush(stdout);
    }

    if (sizes.size() > 1) {
        std::printf("\nScaling: 10 x the objects in at most 11 x the time and memory\n\n");
        std::printf("| command | objects | x time | x memory | |\n|---|---|---:|---:|---|\n");
        for (const Command& c : commands) {
            const auto& series = scaling[c.name];
            for (size_t i = 0; i + 1 < series.size() && i + 1 < sizes.size(); ++i) {
                const double step = static_cast<double>(sizes[i + 1]) / sizes[i];
                const double t = series[i + 1].first / series[i].first * 10.0 / step;
                const double m = series[i + 1].second / series[i].second * 10.0 / step;
                std::printf("| `%s` | %u -> %u | %.2f | %.2f | %s |\n", c.name.c_str(), sizes[i],
                            sizes[i + 1], t, m, t <= 11.0 && m <= 11.0 ? "met" : "MISSED");
            }
        }
    }
    return 0;
}
