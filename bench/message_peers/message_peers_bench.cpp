// `msgtool write` and `msgtool parse` as whole processes beside two
// JavaScript X12 readers run by node on the same files in the same run:
// x12-parser's streaming tokenizer (segments cut into elements, no tree) and
// node-x12's parser (the interchange's object model). The files are 837
// interchanges of one transaction of N claims made by the benchmarks'
// interchange writer (default N = 1,000, 10,000 and 50,000; other sizes as
// arguments). Each tool runs as its own process over the same file, the
// tools taking turns run after run, with the file in the page cache; printed
// per tool: the median wall time of the whole process, input MB per second,
// the peak resident memory (from wait4) and that memory per input byte; per
// size: msgtool write's time over x12-parser's and node-x12's time over
// msgtool write's.
//
// The peers run only when node is on PATH and the set-up step installed the
// packages in the build folder:
//   cmake --build --preset release --target message_peers_setup
// Without them the bench says which is missing and reports msgtool alone.
// MESSAGE_PEERS_RUNS sets the runs per tool and size (default 3). Usage:
//   message_peers_bench [claims ...]
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/Interchange837.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One process run: its wall time, peak resident memory, exit status (-1
// when it did not end by itself) and what it wrote to standard output when
// that was kept.
struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
    int exitCode = -1;
    std::string output;
};

// Runs `argv` and waits for it. Its standard output is kept when
// `keepOutput` is set, else dropped; its standard error is dropped when
// `quiet` is set, else shared with ours. False when it could not be started.
bool RunProcess(const std::vector<std::string>& argv, bool keepOutput, bool quiet, Run& run) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (keepOutput && pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (keepOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto start = Clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (keepOutput) close(pipeEnds[1]);
    if (spawned != 0) {
        if (keepOutput) close(pipeEnds[0]);
        return false;
    }
    run.output.clear();
    if (keepOutput) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    rusage usage{};
    pid_t ended = -1;
    do {
        ended = wait4(child, &status, 0, &usage);
    } while (ended < 0 && errno == EINTR);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.exitCode = ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// The full path of the program `name` on PATH, or nothing.
std::optional<std::string> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// What the bench knows of an input file.
struct Input {
    int claims = 0;
    std::string file;
    size_t bytes = 0;
    long segments = 0; // the segment terminators it holds
};

// Reads `input`'s file through in small blocks, so that its pages are in the
// page cache, and counts its bytes and segments. False when it cannot be
// read.
bool ScanFile(Input& input) {
    std::FILE* in = std::fopen(input.file.c_str(), "rb");
    if (!in) return false;
    input.bytes = 0;
    input.segments = 0;
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) {
        input.bytes += n;
        input.segments += long(std::count(block, block + n, '~'));
    }
    const bool read = !std::ferror(in);
    std::fclose(in);
    return read && input.bytes > 0;
}

// Writes the interchange of `claims` claims to `path` from a child process
// that ends once it is written. A child started later begins with this
// process's pages counted in its peak resident memory (a forked copy counts
// the pages it shares, and one started by posix_spawn shares this process's
// memory until it runs its program), so the text, tens of megabytes at the
// larger sizes, is never made here.
bool WriteInterchange(int claims, const std::string& path) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        int code = 1;
        try {
            const std::u16string wide = testsupport::msglib::Institutional837Interchange(claims);
            const std::string bytes(wide.begin(), wide.end()); // the writer's text is ASCII
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                std::fclose(out) == 0)
                code = 0;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A tool the bench runs: msgtool with a command, or a peer's driver script
// under node. A peer prints "NAME VERSION segments N"; its run counts only
// when N is the number of segments of the file.
struct Tool {
    std::string name;
    std::vector<std::string> argv; // the file's path is appended
    bool peer = false;
    bool usable = true;
    std::string version;
    std::string why;   // why it was left out
    bool told = false; // the reason was printed
    std::vector<double> seconds;
    long peakKilobytes = 0;
};

Tool MakeTool(std::string name, std::vector<std::string> argv, bool peer) {
    Tool tool;
    tool.name = std::move(name);
    tool.argv = std::move(argv);
    tool.peer = peer;
    return tool;
}

// The segment count a peer's driver printed, or -1.
long PrintedSegments(const std::string& output, std::string* version) {
    const size_t at = output.find(" segments ");
    if (at == std::string::npos) return -1;
    const size_t nameEnd = output.find(' ');
    if (version && nameEnd < at) *version = output.substr(nameEnd + 1, at - nameEnd - 1);
    return std::strtol(output.c_str() + at + 10, nullptr, 10);
}

// Runs `tool` once over `file`, holding `segments` segments. A failed
// msgtool run ends the bench; a failed peer is left out from then on.
// Returns the run when it counts.
std::optional<Run> RunTool(Tool& tool, const std::string& file, long segments) {
    std::vector<std::string> argv = tool.argv;
    argv.push_back(file);
    Run run;
    if (!RunProcess(argv, tool.peer, !tool.peer, run)) {
        if (!tool.peer) {
            std::fprintf(stderr, "message_peers_bench: cannot start %s\n", argv[0].c_str());
            std::exit(1);
        }
        tool.usable = false;
        tool.why = "node could not be started";
        return std::nullopt;
    }
    if (!tool.peer) {
        // 1 is findings: the text was still read and written.
        if (run.exitCode < 0 || run.exitCode > 1) {
            std::fprintf(stderr, "message_peers_bench: %s failed on %s (exit code %d)\n",
                         tool.name.c_str(), file.c_str(), run.exitCode);
            std::exit(1);
        }
        return run;
    }
    const long read = PrintedSegments(run.output, &tool.version);
    if (run.exitCode != 0 || read != segments) {
        tool.usable = false;
        tool.why = "its run over " + file + " ended with exit code " +
                   std::to_string(run.exitCode) + ", " +
                   (read < 0 ? std::string("giving no segment count")
                             : "having read " + std::to_string(read) + " of " +
                                   std::to_string(segments) + " segments");
        return std::nullopt;
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const int claims = std::atoi(argv[i]);
        if (claims < 1) {
            std::fprintf(stderr, "usage: message_peers_bench [claims ...]\n");
            return 2;
        }
        sizes.push_back(claims);
    }
    if (sizes.empty()) sizes = {1000, 10000, 50000};
    int runs = 3;
    if (const char* text = std::getenv("MESSAGE_PEERS_RUNS")) runs = std::max(1, std::atoi(text));

    std::vector<Tool> tools;
    tools.push_back(MakeTool("msgtool write", {MSGTOOL, "write", X12_837_DEFINITION}, false));
    tools.push_back(MakeTool("msgtool parse", {MSGTOOL, "parse", X12_837_DEFINITION}, false));

    // The peers, where node and the installed packages are found.
    const std::string prefix = PEERS_PREFIX;
    const std::optional<std::string> node = FindOnPath("node");
    for (const char* package : {"x12-parser", "node-x12"}) {
        std::string script = package;
        std::replace(script.begin(), script.end(), '-', '_');
        Tool peer = MakeTool(package,
                             {node.value_or("node"),
                              std::string(PEERS_DRIVERS) + "/" + script + "_driver.js", prefix},
                             true);
        if (!node) {
            peer.usable = false;
            peer.why = "node is not on PATH";
        } else if (!FileExists(prefix + "/node_modules/" + package + "/package.json")) {
            peer.usable = false;
            peer.why = std::string("the package is not installed under ") + prefix +
                       " (build the target message_peers_setup)";
        }
        tools.push_back(std::move(peer));
    }

    // The files, written before anything is timed.
    testsupport::common::TempDir dir{"message-peers"};
    std::vector<Input> inputs;
    for (int claims : sizes) {
        Input input;
        input.claims = claims;
        input.file = dir / (std::to_string(claims) + ".837");
        if (!WriteInterchange(claims, input.file) || !ScanFile(input)) {
            std::fprintf(stderr, "message_peers_bench: cannot write %s\n", input.file.c_str());
            return 1;
        }
        inputs.push_back(input);
    }

    // One untimed run of each tool over the smallest file brings the
    // programs, the definition and the packages into the page cache.
    const auto smallest =
        std::min_element(inputs.begin(), inputs.end(),
                         [](const Input& a, const Input& b) { return a.bytes < b.bytes; });
    for (Tool& tool : tools)
        if (tool.usable) RunTool(tool, smallest->file, smallest->segments);

    std::printf("message_peers_bench: each tool a whole process over the same file, the tools "
                "taking turns; medians of %d runs; the file in the page cache; MB = 10^6 bytes\n",
                runs);
    if (node) std::printf("node: %s\n", node->c_str());
    for (Tool& tool : tools)
        if (tool.peer) {
            if (tool.usable)
                std::printf("%s %s: run\n", tool.name.c_str(), tool.version.c_str());
            else
                std::printf("%s: NOT run: %s\n", tool.name.c_str(), tool.why.c_str());
            tool.told = !tool.usable;
        }
    std::printf("\n%8s %9s  %-14s %9s %8s %12s %11s\n", "claims", "input MB", "tool", "seconds",
                "MB/s", "peak RSS MB", "RSS/input");

    for (const Input& input : inputs) {
        Input scanned = input;
        if (!ScanFile(scanned)) {
            std::fprintf(stderr, "message_peers_bench: cannot read %s\n", input.file.c_str());
            return 1;
        }
        for (Tool& tool : tools) {
            tool.seconds.clear();
            tool.peakKilobytes = 0;
        }
        for (int r = 0; r < runs; ++r)
            for (Tool& tool : tools) {
                if (!tool.usable) continue;
                if (const std::optional<Run> run = RunTool(tool, input.file, input.segments)) {
                    tool.seconds.push_back(run->seconds);
                    tool.peakKilobytes = std::max(tool.peakKilobytes, run->peakKilobytes);
                }
            }
        const double megabytes = double(input.bytes) / 1e6;
        bool first = true;
        for (const Tool& tool : tools) {
            if (!tool.usable) continue;
            const double seconds = Median(tool.seconds);
            const double rssBytes = double(tool.peakKilobytes) * 1024.0;
            if (first)
                std::printf("%8d %9.2f  ", input.claims, megabytes);
            else
                std::printf("%8s %9s  ", "", "");
            first = false;
            std::printf("%-14s %9.3f %8.2f %12.1f %11.2f\n", tool.name.c_str(), seconds,
                        megabytes / seconds, rssBytes / 1e6, rssBytes / double(input.bytes));
        }
        const double write = Median(tools[0].seconds);
        std::printf("%8s %9s  msgtool write / x12-parser: ", "", "");
        if (tools[2].usable)
            std::printf("%.2f", write / Median(tools[2].seconds));
        else
            std::printf("not run");
        std::printf("   node-x12 / msgtool write: ");
        if (tools[3].usable)
            std::printf("%.2f\n", Median(tools[3].seconds) / write);
        else
            std::printf("not run\n");
        std::fflush(stdout);
    }
    // A peer that failed part way says so after the figures it gave.
    for (const Tool& tool : tools)
        if (tool.peer && !tool.usable && !tool.told)
            std::printf("%s: left out from then on: %s\n", tool.name.c_str(), tool.why.c_str());
    return 0;
}
