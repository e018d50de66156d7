// The real program against the HTTPS test server, in one run: "ferrix /u /s"
// fetching one large file and "ferrix /s" uploading one large claim file,
// each started in a program directory of its own with the offscreen Qt
// platform, beside the curl command line fetching the same file from, and
// posting the same upload body to, the same server. For our runs two rates
// are printed: over the whole program run (start, sign-in, the transfer,
// acknowledgement, sign-off, exit) and over the transfer alone, taken from
// the timestamps of the program's own log. Usage: ferrix_bench [size in MB
// ...] (default 50).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/common/files.h"
#include "testsupport/transfer/server_bed.h"
#include "transfer/upload_transaction.h"

using namespace transfer;
namespace fs = platform::fs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 3;
constexpr double kMB = 1024.0 * 1024.0;
constexpr const char* kToken = "benchsession";

bool WritePattern(const std::string& path, int64_t size, const std::string& prefix = "",
                  const std::string& suffix = "") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    std::string block(1 << 20, '\0');
    uint32_t x = 2463534242u;
    for (int64_t left = size; left > 0;) {
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        const auto n = static_cast<std::streamsize>(std::min<int64_t>(left, block.size()));
        out.write(block.data(), n);
        left -= n;
    }
    out.write(suffix.data(), static_cast<std::streamsize>(suffix.size()));
    return static_cast<bool>(out);
}

// Milliseconds since midnight of the first log line holding `text`, or -1.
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

struct Row {
    const char* direction;
    int64_t mb;
    double wholeRun = 0, transfer = 0, curl = 0; // MB/s, best of the rounds
};

} // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizesMb;
    for (int i = 1; i < argc; ++i)
        sizesMb.push_back(std::atoll(argv[i]));
    if (sizesMb.empty()) sizesMb = {50};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    testsupport::transfer::ServerBed bed("ferrix-bench");
    std::string error;
    if (!bed.Prepare(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string program = bed.program;
    if (!fs::CopyFile(FERRIX_PROGRAM, program + "/ferrix", true) ||
        chmod((program + "/ferrix").c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot copy %s\n", FERRIX_PROGRAM);
        return 1;
    }
    testsupport::common::WriteWholeFile(program + "/Ostrander.settings", "");
    testsupport::common::WriteWholeFile(
        program + "/Corvlink.ini",
        std::string("UserID=") + testsupport::transfer::ServerBed::kUser +
            "\r\nPassword=" + testsupport::transfer::ServerBed::kPassword + "\r\n");
    const std::string cookie = std::string("FERRIXSESSION=") + kToken;

    std::printf("%-9s %-7s %14s %14s %10s %12s %12s\n", "direction", "size", "run MB/s",
                "transfer MB/s", "curl MB/s", "run/curl", "transfer/curl");
    for (int64_t mb : sizesMb) {
        const int64_t size = mb * 1024 * 1024;
        const std::string generated = "\"generated\": {\"big.bin\": " + std::to_string(size) + "}";
        const std::string common = std::string("\"session_token\": \"") + kToken +
                                   "\", \"stream_uploads\": true, " + generated;
        bed.Configure(common + R"(, "downloads": [{"type": "DATA", "name": "big.bin",
                                  "object": "big.bin"}])");
        bed.server.Stop();
        if (!bed.Start(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // No backup is due: only the file moves.
        char today[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
        testsupport::common::WriteWholeFile(
            program + "/ferrix.ini",
            "[Main]\r\nLogLevel=1\r\nLogSize=0\r\nHost1=localhost\r\nPort=" +
                std::to_string(bed.server.Port()) + "\r\nCAFile=" + bed.Pki().caFile +
                "\r\nBackupInterval=1000\r\nLastBackup=" + today + "\r\n");
        const std::string base = "https://localhost:" + std::to_string(bed.server.Port()) + "/";

        Row down{"download", mb}, up{"upload", mb};
        const std::string claim = "BIG.837";
        const std::string head = CUploadTransaction::BuildXmlPart("CLAIM", claim) +
                                 CUploadTransaction::BuildFilePartHeader(claim, size);
        const std::string tail = CUploadTransaction::BuildClosingBoundary();
        const std::string body = bed.dir / "body.bin";
        WritePattern(body, size, head, tail);

        for (int round = 0; round < kRounds; ++round) {
            // ---- download: ours, then curl ----
            fs::RemoveFile(program + "/big.bin");
            fs::RemoveFile(program + "/ferrix.txt");
            auto t0 = Clock::now();
            auto r =
                platform::process::RunProgramAndWait({program + "/ferrix", "/u", "/s"}, program);
            double took = std::chrono::duration<double>(Clock::now() - t0).count();
            std::string log;
            fs::ReadFile(program + "/ferrix.txt", log);
            if (!r.started || r.exitCode != 0 || fs::FileSize(program + "/big.bin") != size) {
                std::fprintf(stderr, "our download failed (%d)\n%s\n", r.exitCode, log.c_str());
                return 1;
            }
            double phase = LogTimeMs(log, "INFO: Download of reports and updates finished") -
                           LogTimeMs(log, "INFO: Downloading file big.bin");
            down.wholeRun = std::max(down.wholeRun, size / kMB / took);
            if (phase > 0) down.transfer = std::max(down.transfer, size / kMB / (phase / 1000));

            const std::string theirs = bed.dir / "curl.bin";
            t0 = Clock::now();
            r = platform::process::RunProgramAndWait(
                {"curl", "-sS", "--fail", "--http1.1", "--cacert", bed.Pki().caFile, "-H",
                 "Cookie: " + cookie, "-o", theirs, base + "big.bin"});
            took = std::chrono::duration<double>(Clock::now() - t0).count();
            if (!r.started || r.exitCode != 0 || fs::FileSize(theirs) != size) {
                std::fprintf(stderr, "curl download failed (%d)\n", r.exitCode);
                return 1;
            }
            down.curl = std::max(down.curl, size / kMB / took);
            fs::RemoveFile(theirs);

            // ---- upload: ours, then curl ----
            bed.Configure(common + R"(, "downloads": [])");
            WritePattern(program + "/" + claim, size);
            fs::RemoveFile(program + "/ferrix.txt");
            t0 = Clock::now();
            r = platform::process::RunProgramAndWait({program + "/ferrix", "/s"}, program);
            took = std::chrono::duration<double>(Clock::now() - t0).count();
            fs::ReadFile(program + "/ferrix.txt", log);
            if (!r.started || r.exitCode != 0 || fs::Exists(program + "/" + claim)) {
                std::fprintf(stderr, "our upload failed (%d)\n%s\n", r.exitCode, log.c_str());
                return 1;
            }
            phase = LogTimeMs(log, "INFO: All files uploaded successfully") -
                    LogTimeMs(log, "INFO: Sending file ");
            up.wholeRun = std::max(up.wholeRun, size / kMB / took);
            if (phase > 0) up.transfer = std::max(up.transfer, size / kMB / (phase / 1000));

            t0 = Clock::now();
            r = platform::process::RunProgramAndWait(
                {"curl",
                 "-sS",
                 "--fail",
                 "--http1.1",
                 "--cacert",
                 bed.Pki().caFile,
                 "-o",
                 "/dev/null",
                 "-H",
                 "Content-Type: multipart/related; boundary=\"pellora-multipart-boundary\"",
                 "-H",
                 "Expect:",
                 "-H",
                 "Accept:",
                 "-H",
                 "Cookie: " + cookie,
                 "-X",
                 "POST",
                 "--upload-file",
                 body,
                 base + "Ferrix/index.html"});
            took = std::chrono::duration<double>(Clock::now() - t0).count();
            if (!r.started || r.exitCode != 0) {
                std::fprintf(stderr, "curl upload failed (%d)\n", r.exitCode);
                return 1;
            }
            up.curl = std::max(up.curl, size / kMB / took);
            bed.Configure(common + R"(, "downloads": [{"type": "DATA", "name": "big.bin",
                                      "object": "big.bin"}])");
        }
        fs::RemoveFile(body);
        for (const Row& row : {down, up})
            std::printf("%-9s %-7s %14.1f %14.1f %10.1f %12.2f %12.2f\n", row.direction,
                        (std::to_string(row.mb) + " MB").c_str(), row.wholeRun, row.transfer,
                        row.curl, row.wholeRun / row.curl, row.transfer / row.curl);
    }
    std::printf("best of %d rounds each; run = the whole ferrix program from start to exit, "
                "transfer = its log's span from the file's first line to the step's end; curl = "
                "the curl command line, start to exit\n",
                kRounds);
    return 0;
}
