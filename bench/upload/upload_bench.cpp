// Upload throughput over loopback HTTPS, in one run: our multipart upload of
// a claim file to the test server (testsupport/transfer, reading and
// dropping the body) beside curl posting the very same body bytes to the
// same server. Prints MB/s for each and their ratio per file size, and our
// peak resident memory during each upload, which must not grow with the
// file. Usage: upload_bench [size in MB ...] (default 10 100).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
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

constexpr int kRounds = 3;
constexpr double kMB = 1024.0 * 1024.0;

// Writes `size` bytes of a fixed pseudo-random pattern, in blocks.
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

} // namespace

int main(int argc, char** argv) {
    const std::vector<int64_t> sizesMb = testsupport::transfer::BenchSizesMb(argc, argv);
    testsupport::transfer::SignedInBench session("upload-bench");
    std::string error;
    if (!session.Start("\"stream_uploads\": true", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    testsupport::transfer::ServerBed& bed = session.bed;
    const std::string url = session.BaseUrl() + "Ferrix/index.html";

    testsupport::transfer::PrintThroughputHeader();
    for (int64_t mb : sizesMb) {
        const int64_t size = mb * 1024 * 1024;
        const std::string name = "CLM00001.837";
        const std::string file = bed.program + "/" + name;
        const std::string head = CUploadTransaction::BuildXmlPart("CLAIM", name) +
                                 CUploadTransaction::BuildFilePartHeader(name, size);
        const std::string tail = CUploadTransaction::BuildClosingBoundary();
        const std::string body = bed.dir / "body.bin";
        WritePattern(body, size, head, tail);

        testsupport::transfer::ThroughputRow row{mb};
        for (int round = 0; round < kRounds; ++round) {
            // Ours: the upload deletes the file it sent, so it is made anew.
            WritePattern(file, size);
            CTransferFile record{file, name, "CLAIM",
                                 static_cast<int64_t>(head.size() + tail.size()) + size};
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
            row.ours = std::max(row.ours, static_cast<double>(size) / kMB / ours);

            // curl: the same body bytes, streamed from the file as ours
            // are, with the headers ours sends.
            const auto t1 = Clock::now();
            auto r = platform::process::RunProgramAndWait(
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
                 "Cookie: " + session.cookie,
                 "-X",
                 "POST",
                 "--upload-file",
                 body,
                 url});
            const double curl = std::chrono::duration<double>(Clock::now() - t1).count();
            if (!r.started || r.exitCode != 0) {
                std::fprintf(stderr, "curl failed (%d) %s\n", r.exitCode, r.error.c_str());
                return 1;
            }
            row.curl = std::max(row.curl, static_cast<double>(size) / kMB / curl);
        }
        fs::RemoveFile(body);
        testsupport::transfer::PrintThroughputRow(row);
    }
    testsupport::transfer::PrintThroughputLegend(kRounds, "upload");
    return 0;
}
