// Download throughput over loopback HTTPS, in one run: our download of a file
// from the test server (testsupport/transfer, which streams a generated
// pattern) saved to disk, beside curl fetching the same file from the same
// server to disk. Prints MB/s for each and their ratio per file size, and our
// peak resident memory during each download, which must not grow with the
// file. Usage: download_bench [size in MB ...] (default 10 100).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/transfer/process_memory.h"
#include "testsupport/transfer/server_bed.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/cookie_store.h"
#include "transfer/download_transaction.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/sign_in.h"

using namespace transfer;
namespace fs = platform::fs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 3;
constexpr double kMB = 1024.0 * 1024.0;

} // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizesMb;
    for (int i = 1; i < argc; ++i)
        sizesMb.push_back(std::atoll(argv[i]));
    if (sizesMb.empty()) sizesMb = {10, 100};
    testsupport::ServerBed bed("download-bench");
    std::string error;
    std::string generated;
    for (int64_t mb : sizesMb)
        generated += (generated.empty() ? "\"" : ", \"") + std::to_string(mb) +
                     ".bin\": " + std::to_string(mb * 1024 * 1024);
    bed.Configure("\"generated\": {" + generated + "}");
    if (!bed.Prepare(error) || !bed.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    testsupport::TempDir& dir = bed.dir;
    const testsupport::TestPki& pki = bed.Pki();
    testsupport::TransferServer& server = bed.server;

    CTransferSettings settings;
    bed.Point(settings);
    settings.desktopType = kDesktopJava;
    CRuntimeLog log; // closed: nothing is written
    TransferContext ctx;
    ctx.settings = &settings;
    ctx.log = &log;
    {
        CLoginTransaction login(ctx);
        if (!login.Run()) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
    }
    const std::string cookie =
        CookieStore::Global().Get(CookieUrl("localhost", server.Port()), kCookieName).value_or("");
    const std::string base = "https://localhost:" + std::to_string(server.Port()) + "/";

    std::printf("%-8s %12s %12s %8s %14s %14s\n", "size", "ours MB/s", "curl MB/s", "ratio",
                "RSS before MB", "peak RSS MB");
    for (int64_t mb : sizesMb) {
        const int64_t size = mb * 1024 * 1024;
        const std::string object = std::to_string(mb) + ".bin";
        const std::string ours = bed.program + "/ours.bin";
        const std::string theirs = dir / "curl.bin";
        double bestOurs = 0, bestCurl = 0;
        long peakKb = 0, beforeKb = 0;
        for (int round = 0; round < kRounds; ++round) {
            CDownloadTransaction download(ctx);
            std::string message;
            const long before = testsupport::CurrentRssKb();
            testsupport::ResetPeakRss();
            const auto t0 = Clock::now();
            const bool ok = download.SendRequest("GET", ("/" + object).c_str(), false, 0) &&
                            download.ReadResponse(nullptr) && download.SaveBody(ours, message);
            const double took = std::chrono::duration<double>(Clock::now() - t0).count();
            download.Close();
            peakKb = std::max(peakKb, testsupport::PeakRssKb());
            beforeKb = std::max(beforeKb, before);
            if (!ok || fs::FileSize(ours) != size) {
                std::fprintf(stderr, "our download of %lld MB failed: %s\n",
                             static_cast<long long>(mb), message.c_str());
                return 1;
            }
            bestOurs = std::max(bestOurs, static_cast<double>(size) / kMB / took);
            fs::RemoveFile(ours);

            const auto t1 = Clock::now();
            auto r = platform::process::RunProgramAndWait(
                {"curl", "-sS", "--fail", "--http1.1", "--cacert", pki.caFile, "-H",
                 "Cookie: " + cookie, "-o", theirs, base + object});
            const double curl = std::chrono::duration<double>(Clock::now() - t1).count();
            if (!r.started || r.exitCode != 0 || fs::FileSize(theirs) != size) {
                std::fprintf(stderr, "curl failed (%d) %s\n", r.exitCode, r.error.c_str());
                return 1;
            }
            bestCurl = std::max(bestCurl, static_cast<double>(size) / kMB / curl);
            fs::RemoveFile(theirs);
        }
        std::printf("%-8s %12.1f %12.1f %8.2f %14.1f %14.1f\n",
                    (std::to_string(mb) + " MB").c_str(), bestOurs, bestCurl, bestOurs / bestCurl,
                    static_cast<double>(beforeKb) / 1024, static_cast<double>(peakKb) / 1024);
    }
    std::printf("ratio = ours / curl, best of %d rounds each; RSS is our process's resident "
                "memory just before and at its peak during our download\n",
                kRounds);
    return 0;
}
