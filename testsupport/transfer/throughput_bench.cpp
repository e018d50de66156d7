/*
 * Supplies what is needed to set our transfer rate against curl's on one server: pattern files and
 * upload bodies to move, a configured server, timed curl runs, and a table of medians. The session
 * token put into the server's configuration is the same one curl's cookie carries, so curl needs
 * no sign-in, while SignedInBench runs a real login for our side. URLs and settings contain the
 * server's port, so they are valid only after a successful Start and must be built again after a
 * restart.
 */
#include "testsupport/transfer/throughput_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/process/process.h"
#include "testsupport/common/files.h"
#include "transfer/sign_in.h"
#include "transfer/upload_transaction.h"

namespace testsupport::transfer {

namespace {

constexpr const char* kSessionToken = "benchsession";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// Arguments go through atoll, so text that is not a number counts as 0 MB rather than bringing in
// the fallback.
std::vector<int64_t> BenchSizesMb(int argc, char** argv, std::vector<int64_t> fallback) {
    std::vector<int64_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoll(argv[i]));
    return sizes.empty() ? fallback : sizes;
}

// Works on its own copy, because it sorts. For {3, 1, 2, 10} the sorted middle is index 2, and the
// result is (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool WritePattern(const std::string& path, int64_t size, const std::string& prefix,
                  const std::string& suffix) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    std::string block(1 << 20, '\0');
    // The xorshift state starts from the same value in each call, so equal sizes give equal bytes.
    // The seed must not be 0, since the shifts and xors would then yield zeros for ever.
    uint32_t x = 2463534242u;
    for (int64_t left = size; left > 0;) {
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        // The last block is cut to what is left: 1.5 MiB goes out as 1048576 and then 524288
        // bytes. A size of 0 skips the loop and leaves just prefix and suffix.
        const auto n = static_cast<std::streamsize>(std::min<int64_t>(left, block.size()));
        out.write(block.data(), n);
        left -= n;
    }
    out.write(suffix.data(), static_cast<std::streamsize>(suffix.size()));
    // Closing flushes the buffer, so a late failure such as a full disk still shows in the stream
    // state tested next.
    out.close();
    return static_cast<bool>(out);
}

int64_t WriteUploadBody(const std::string& path, const std::string& name, int64_t size) {
    using ::transfer::CUploadTransaction;
    // The part header is built with the same `size` that the pattern is written with; the two must
    // agree for the body to be consistent.
    const std::string head = CUploadTransaction::BuildXmlPart("CLAIM", name) +
                             CUploadTransaction::BuildFilePartHeader(name, size);
    const std::string tail = CUploadTransaction::BuildClosingBoundary();
    if (!WritePattern(path, size, head, tail)) return -1;
    return static_cast<int64_t>(head.size() + tail.size()) + size;
}

BenchServer::BenchServer(std::string_view prefix) : bed(prefix) {}

bool BenchServer::Start(const std::string& extra, std::string& error) {
    if (!bed.Prepare(error)) return false;
    // The configuration must be on disk before bed.Start, which would otherwise write its default
    // without the session token or streamed uploads.
    Configure(extra);
    bed.server.Stop();
    return bed.Start(error);
}

void BenchServer::Configure(const std::string& extra) {
    bed.Configure(std::string("\"session_token\": \"") + kSessionToken +
                  "\", \"stream_uploads\": true" + (extra.empty() ? "" : ", " + extra));
}

std::string BenchServer::BaseUrl() const {
    return "https://localhost:" + std::to_string(bed.server.Port()) + "/";
}

std::string BenchServer::Cookie() const {
    return std::string("FERRIXSESSION=") + kSessionToken;
}

void BenchServer::WriteProgramSettings() const {
    char today[16];
    // The local date, formatted as eight digits, goes into LastBackup; together with the long
    // interval it keeps a backup from falling due during the run.
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
    common::WriteWholeFile(bed.program + "/ferrix.ini",
                           "[Main]\r\nLogLevel=1\r\nLogSize=0\r\nHost1=localhost\r\nPort=" +
                               std::to_string(bed.server.Port()) +
                               "\r\nCAFile=" + bed.Pki().caFile +
                               "\r\nBackupInterval=1000\r\nLastBackup=" + today + "\r\n");
    common::WriteWholeFile(bed.program + "/Corvlink.ini",
                           std::string("UserID=") + ServerBed::kUser +
                               "\r\nPassword=" + ServerBed::kPassword + "\r\n");
    // The Java desktop: the program finds its settings file beside it.
    common::WriteWholeFile(bed.program + "/Ostrander.settings", "");
}

double BenchServer::CurlDownload(const std::string& object, const std::string& out,
                                 std::string& error) const {
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = platform::process::RunProgramAndWait(
        {"curl", "-sS", "--fail", "--http1.1", "--cacert", bed.Pki().caFile, "-H",
         "Cookie: " + Cookie(), "-o", out, BaseUrl() + object});
    const double took = Seconds(t0);
    // The time is taken before this check, so it covers starting the curl process as well as the
    // transfer. A run that did not start or exited non-zero gives -1.
    if (r.started && r.exitCode == 0) return took;
    error = "curl download failed (" + std::to_string(r.exitCode) + ") " + r.error;
    return -1;
}

double BenchServer::CurlUpload(const std::string& body, std::string& error) const {
    // The headers ours sends, the body streamed from the file as ours is.
    const auto t0 = std::chrono::steady_clock::now();
    // The empty Expect and Accept headers stop curl from adding its own, which also avoids a wait
    // for a 100 Continue reply. --upload-file alone would send a PUT, so -X POST overrides the
    // method.
    const auto r = platform::process::RunProgramAndWait(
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
         "Cookie: " + Cookie(),
         "-X",
         "POST",
         "--upload-file",
         body,
         BaseUrl() + "Ferrix/index.html"});
    const double took = Seconds(t0);
    if (r.started && r.exitCode == 0) return took;
    error = "curl upload failed (" + std::to_string(r.exitCode) + ") " + r.error;
    return -1;
}

// `bed` is a shorthand for the server's own bed, and the context points at this object's settings
// and log, so it must not be used after the object is gone.
SignedInBench::SignedInBench(std::string_view prefix) : server(prefix), bed(server.bed) {
    ctx.settings = &settings;
    ctx.log = &log;
}

bool SignedInBench::Start(const std::string& extra, std::string& error) {
    if (!server.Start(extra, error)) return false;
    // The port is known only once the server runs. The login reads these settings through the
    // context, so they are filled in before it is run.
    bed.Point(settings);
    settings.desktopType = ::transfer::kDesktopJava;
    ::transfer::CLoginTransaction login(ctx);
    if (!login.Run()) {
        error = "sign-in failed";
        return false;
    }
    return true;
}

void PrintThroughputHeader() {
    std::printf("%-8s %12s %12s %8s %14s %14s\n", "size", "ours MB/s", "curl MB/s", "ratio",
                "RSS before MB", "peak RSS MB");
}

void PrintThroughputRow(const ThroughputRow& row) {
    // Each side is reduced to its median before dividing, so one slow round barely moves the
    // ratio: 80 against 100 MB/s prints 0.80.
    const double ours = Median(row.ours), curl = Median(row.curl);
    std::printf("%-8s %12.1f %12.1f %8.2f %14.1f %14.1f\n",
                (std::to_string(row.mb) + " MB").c_str(), ours, curl, ours / curl,
                static_cast<double>(row.beforeKb) / 1024, static_cast<double>(row.peakKb) / 1024);
}

void PrintThroughputLegend(int rounds, const char* what) {
    std::printf("ratio = ours / curl, medians of %d rounds each, ours and curl alternating; RSS "
                "is our process's resident memory just before and at its peak during our %s "
                "(highest of the rounds)\n",
                rounds, what);
}

} // namespace testsupport::transfer
