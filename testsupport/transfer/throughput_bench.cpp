#include "testsupport/transfer/throughput_bench.h"

#include <cstdio>
#include <cstdlib>

#include "transfer/cookie_store.h"
#include "transfer/https_transaction.h"
#include "transfer/sign_in.h"

namespace testsupport::transfer {

std::vector<int64_t> BenchSizesMb(int argc, char** argv) {
    std::vector<int64_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoll(argv[i]));
    if (sizes.empty()) sizes = {10, 100};
    return sizes;
}

SignedInBench::SignedInBench(std::string_view prefix) : bed(prefix) {
    ctx.settings = &settings;
    ctx.log = &log;
}

bool SignedInBench::Start(const std::string& extra, std::string& error) {
    bed.Configure(extra);
    if (!bed.Prepare(error) || !bed.Start(error)) return false;
    bed.Point(settings);
    settings.desktopType = ::transfer::kDesktopJava;
    ::transfer::CLoginTransaction login(ctx);
    if (!login.Run()) {
        error = "sign-in failed";
        return false;
    }
    cookie =
        ::transfer::CookieStore::Global()
            .Get(::transfer::CookieUrl("localhost", bed.server.Port()), ::transfer::kCookieName)
            .value_or("");
    return true;
}

std::string SignedInBench::BaseUrl() const {
    return "https://localhost:" + std::to_string(bed.server.Port()) + "/";
}

void PrintThroughputHeader() {
    std::printf("%-8s %12s %12s %8s %14s %14s\n", "size", "ours MB/s", "curl MB/s", "ratio",
                "RSS before MB", "peak RSS MB");
}

void PrintThroughputRow(const ThroughputRow& row) {
    std::printf("%-8s %12.1f %12.1f %8.2f %14.1f %14.1f\n",
                (std::to_string(row.mb) + " MB").c_str(), row.ours, row.curl, row.ours / row.curl,
                static_cast<double>(row.beforeKb) / 1024, static_cast<double>(row.peakKb) / 1024);
}

void PrintThroughputLegend(int rounds, const char* what) {
    std::printf("ratio = ours / curl, best of %d rounds each; RSS is our process's resident "
                "memory just before and at its peak during our %s\n",
                rounds, what);
}

} // namespace testsupport::transfer
