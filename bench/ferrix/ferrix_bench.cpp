// The real program against the HTTPS test server, in one run: "ferrix /u /s"
// fetching one large file and "ferrix /s" uploading one large claim file,
// each started in the program directory with the offscreen Qt platform,
// beside the curl command line fetching the same file from, and posting the
// same upload body to, the same server. For our runs two rates are printed:
// over the whole program run (start, sign-in, the transfer, acknowledgement,
// sign-off, exit) and over the transfer alone, taken from the timestamps of
// the program's own log; and where the rest of the run went: from the start
// to the window's "Session started", from there to the transfer (sign-in,
// list), and from the transfer's end to the exit. Usage: ferrix_bench [size
// in MB ...] (default 50).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/transfer/throughput_bench.h"

namespace fs = platform::fs;
using testsupport::transfer::Median;

namespace {

constexpr int kRounds = 5;
constexpr double kMB = 1024.0 * 1024.0;
constexpr double kDayMs = 24 * 3600 * 1000.0;

// Milliseconds since local midnight of the first log line holding `text`, or
// -1.
double LogTimeMs(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    int mo, d, y, h, mi, s, ms;
    if (std::sscanf(log.c_str() + start, "[%d-%d-%d %d:%d:%d.%d]", &mo, &d, &y, &h, &mi, &s, &ms) !=
        7)
        return -1;
    return ((h * 60.0 + mi) * 60.0 + s) * 1000.0 + ms;
}

// Now, in the log's terms: milliseconds since local midnight.
double WallMs() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return ((tm.tm_hour * 60.0 + tm.tm_min) * 60.0 + tm.tm_sec) * 1000.0 + static_cast<double>(ms);
}

// From `from` to `to`, both in milliseconds since midnight, over midnight.
double SpanMs(double from, double to) {
    const double span = to - from;
    return span < -kDayMs / 2 ? span + kDayMs : span;
}

struct Row {
    const char* direction;
    int64_t mb;
    // Per round: MB/s of the whole run, of the transfer and of curl; the
    // milliseconds of the run's parts.
    std::vector<double> wholeRun, transfer, curl, start, before, after;
};

// One program run; false (with the log printed) when it failed or the log
// lacks the lines that mark the transfer.
bool RunOurs(const std::string& program, std::vector<std::string> argv, const char* first,
             const char* last, int64_t size, Row& row) {
    fs::RemoveFile(program + "/ferrix.txt");
    const double launched = WallMs();
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = platform::process::RunProgramAndWait(argv, program);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double ended = WallMs();
    std::string log;
    fs::ReadFile(program + "/ferrix.txt", log);
    const double session = LogTimeMs(log, "INFO: Session started");
    const double begin = LogTimeMs(log, first), end = LogTimeMs(log, last);
    if (!r.started || r.exitCode != 0 || session < 0 || begin < 0 || end < 0) {
        std::fprintf(stderr, "our %s run failed (%d)\n%s\n", row.direction, r.exitCode,
                     log.c_str());
        return false;
    }
    row.wholeRun.push_back(static_cast<double>(size) / kMB / took);
    const double phase = SpanMs(begin, end);
    row.transfer.push_back(static_cast<double>(size) / kMB / (std::max(phase, 1.0) / 1000));
    row.start.push_back(SpanMs(launched, session));
    row.before.push_back(SpanMs(session, begin));
    row.after.push_back(SpanMs(end, ended));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<int64_t> sizesMb = testsupport::transfer::BenchSizesMb(argc, argv, {50});
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    testsupport::transfer::BenchServer server("ferrix-bench");
    std::string error;
    if (!server.Start("", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string program = server.bed.program;
    if (!fs::CopyFile(FERRIX_PROGRAM, program + "/ferrix", true) ||
        chmod((program + "/ferrix").c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot copy %s\n", FERRIX_PROGRAM);
        return 1;
    }
    server.WriteProgramSettings();

    std::printf("%-9s %-7s %9s %9s %9s %9s %9s %9s %9s %9s\n", "direction", "size", "run MB/s",
                "xfer MB/s", "curl MB/s", "run/curl", "xfer/curl", "start ms", "before ms",
                "after ms");
    for (int64_t mb : sizesMb) {
        const int64_t size = mb * 1024 * 1024;
        const std::string generated = "\"generated\": {\"big.bin\": " + std::to_string(size) + "}";
        const std::string fetch = generated + R"(, "downloads": [{"type": "DATA",
                                  "name": "big.bin", "object": "big.bin"}])";
        const std::string claim = "BIG.837";
        const std::string body = server.bed.dir / "body.bin";
        if (testsupport::transfer::WriteUploadBody(body, claim, size) < 0) {
            std::fprintf(stderr, "cannot write %s\n", body.c_str());
            return 1;
        }

        Row down{"download", mb, {}, {}, {}, {}, {}, {}}, up{"upload", mb, {}, {}, {}, {}, {}, {}};
        for (int round = 0; round < kRounds; ++round) {
            // ---- download: ours, then curl ----
            server.Configure(fetch);
            fs::RemoveFile(program + "/big.bin");
            if (!RunOurs(program, {program + "/ferrix", "/u", "/s"},
                         "INFO: Downloading file big.bin",
                         "INFO: Download of reports and updates finished", size, down))
                return 1;
            if (fs::FileSize(program + "/big.bin") != size) {
                std::fprintf(stderr, "our download is not whole\n");
                return 1;
            }
            const std::string theirs = server.bed.dir / "curl.bin";
            double took = server.CurlDownload("big.bin", theirs, error);
            if (took < 0 || fs::FileSize(theirs) != size) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            down.curl.push_back(static_cast<double>(size) / kMB / took);
            fs::RemoveFile(theirs);

            // ---- upload: ours, then curl ----
            server.Configure(generated + R"(, "downloads": [])");
            testsupport::transfer::WritePattern(program + "/" + claim, size);
            if (!RunOurs(program, {program + "/ferrix", "/s"}, "INFO: Sending file ",
                         "INFO: All files uploaded successfully", size, up))
                return 1;
            if (fs::Exists(program + "/" + claim)) {
                std::fprintf(stderr, "our upload left the claim file\n");
                return 1;
            }
            took = server.CurlUpload(body, error);
            if (took < 0) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            up.curl.push_back(static_cast<double>(size) / kMB / took);
        }
        fs::RemoveFile(body);
        for (const Row& row : {down, up}) {
            const double run = Median(row.wholeRun), transfer = Median(row.transfer),
                         curl = Median(row.curl);
            std::printf("%-9s %-7s %9.1f %9.1f %9.1f %9.2f %9.2f %9.0f %9.0f %9.0f\n",
                        row.direction, (std::to_string(row.mb) + " MB").c_str(), run, transfer,
                        curl, run / curl, transfer / curl, Median(row.start), Median(row.before),
                        Median(row.after));
        }
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) load[0] = -1;
    std::printf("medians of %d rounds, ours and curl alternating; run = the whole ferrix program "
                "from start to exit, xfer = its log's span from the file's first line to the "
                "step's end, curl = the curl command line from start to exit; start = program "
                "start to \"Session started\", before = from there to the file's first line "
                "(sign-in, list), after = from the step's end to the program's exit; load "
                "average %.2f\n",
                kRounds, load[0]);
    return 0;
}
