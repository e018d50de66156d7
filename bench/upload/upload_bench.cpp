// Upload throughput over loopback HTTPS, in one run: our multipart upload of
// a claim file to the test server (testsupport/transfer, reading and
// dropping the body) beside curl posting the very same body bytes to the
// same server. Prints MB/s for each and their ratio per file size, and our
// peak resident memory during each upload, which must not grow with the
// file. Usage: upload_bench [size in MB ...] (default 10 100).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "testsupport/transfer/process_memory.h"
#include "testsupport/transfer/throughput_bench.h"
#include "transfer/upload_transaction.h"

using namespace transfer;
namespace fs = platform::fs;
using Clock = std::chrono::steady_clock;
using testsupport::transfer::CurrentRssKb;
using testsupport::transfer::PeakRssKb;
using testsupport::transfer::ResetPeakRss;

namespace {

constexpr int kRounds = 5;
constexpr double kMB = 1024.0 * 1024.0;

} // namespace

int main(int argc, char** argv) {
    const std::vector<int64_t> sizesMb = testsupport::transfer::BenchSizesMb(argc, argv);
    testsupport::transfer::SignedInBench session("upload-bench");
    std::string error;
    if (!session.Start("", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    testsupport::transfer::ServerBed& bed = session.bed;

    testsupport::transfer::PrintThroughputHeader();
    for (int64_t mb : sizesMb) {
        const int64_t size = mb * 1024 * 1024;
        const std::string name = "CLM00001.837";
        const std::string file = bed.program + "/" + name;
        const std::string body = bed.dir / "body.bin";
        const int64_t bodyLength = testsupport::transfer::WriteUploadBody(body, name, size);
        if (bodyLength < 0) {
            std::fprintf(stderr, "cannot write %s\n", body.c_str());
            return 1;
        }

        testsupport::transfer::ThroughputRow row;
        row.mb = mb;
        for (int round = 0; round < kRounds; ++round) {
            // Ours: the upload deletes the file it sent, so it is made anew.
            testsupport::transfer::WritePattern(file, size);
            CTransferFile record{file, name, "CLAIM", bodyLength};
            CUploadTransaction upload(session.ctx);
            const long before = CurrentRssKb();
            ResetPeakRss();
            const auto t0 = Clock::now();
            const bool ok = upload.UploadFile(record);
            const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
            row.peakKb = std::max(row.peakKb, PeakRssKb());
            row.beforeKb = std::max(row.beforeKb, before);
            if (!ok) {
                std::fprintf(stderr, "our upload of %lld MB failed\n", static_cast<long long>(mb));
                return 1;
            }
            row.ours.push_back(static_cast<double>(size) / kMB / ours);

            // curl: the very same body bytes.
            const double curl = session.server.CurlUpload(body, error);
            if (curl < 0) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            row.curl.push_back(static_cast<double>(size) / kMB / curl);
        }
        fs::RemoveFile(body);
        testsupport::transfer::PrintThroughputRow(row);
    }
    testsupport::transfer::PrintThroughputLegend(kRounds, "upload");
    return 0;
}
