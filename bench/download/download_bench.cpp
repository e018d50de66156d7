// Download throughput over loopback HTTPS, in one run: our download of a file
// from the test server (testsupport/transfer, which streams a generated
// pattern) saved to disk, beside curl fetching the same file from the same
// server to disk. Prints MB/s for each and their ratio per file size, and our
// peak resident memory during each download, which must not grow with the
// file. Usage: download_bench [size in MB ...] (default 10 100).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "testsupport/transfer/process_memory.h"
#include "testsupport/transfer/throughput_bench.h"
#include "transfer/download_transaction.h"

using namespace transfer;
namespace fs = platform::fs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;
constexpr double kMB = 1024.0 * 1024.0;

} // namespace

int main(int argc, char** argv) {
    const std::vector<int64_t> sizesMb = testsupport::transfer::BenchSizesMb(argc, argv);
    testsupport::transfer::SignedInBench session("download-bench");
    std::string generated;
    for (int64_t mb : sizesMb)
        generated += (generated.empty() ? "\"" : ", \"") + std::to_string(mb) +
                     ".bin\": " + std::to_string(mb * 1024 * 1024);
    std::string error;
    if (!session.Start("\"generated\": {" + generated + "}", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    testsupport::transfer::ServerBed& bed = session.bed;

    testsupport::transfer::PrintThroughputHeader();
    for (int64_t mb : sizesMb) {
        const int64_t size = mb * 1024 * 1024;
        const std::string object = std::to_string(mb) + ".bin";
        const std::string ours = bed.program + "/ours.bin";
        const std::string theirs = bed.dir / "curl.bin";
        testsupport::transfer::ThroughputRow row;
        row.mb = mb;
        for (int round = 0; round < kRounds; ++round) {
            CDownloadTransaction download(session.ctx);
            std::string message;
            const long before = testsupport::transfer::CurrentRssKb();
            testsupport::transfer::ResetPeakRss();
            const auto t0 = Clock::now();
            const bool ok = download.SendRequest("GET", ("/" + object).c_str(), false, 0) &&
                            download.ReadResponse(nullptr) && download.SaveBody(ours, message);
            const double took = std::chrono::duration<double>(Clock::now() - t0).count();
            download.Close();
            row.peakKb = std::max(row.peakKb, testsupport::transfer::PeakRssKb());
            row.beforeKb = std::max(row.beforeKb, before);
            if (!ok || fs::FileSize(ours) != size) {
                std::fprintf(stderr, "our download of %lld MB failed: %s\n",
                             static_cast<long long>(mb), message.c_str());
                return 1;
            }
            row.ours.push_back(static_cast<double>(size) / kMB / took);
            fs::RemoveFile(ours);

            const double curl = session.server.CurlDownload(object, theirs, error);
            if (curl < 0 || fs::FileSize(theirs) != size) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            row.curl.push_back(static_cast<double>(size) / kMB / curl);
            fs::RemoveFile(theirs);
        }
        testsupport::transfer::PrintThroughputRow(row);
    }
    testsupport::transfer::PrintThroughputLegend(kRounds, "download");
    return 0;
}
