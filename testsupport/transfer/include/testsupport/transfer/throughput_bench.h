// The frame the transfer throughput benchmarks share: the file sizes from the
// command line, the test server started and signed in to, and the table of
// our rate beside curl's with our resident memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/transfer/server_bed.h"
#include "transfer/progress.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"

namespace testsupport::transfer {

// The sizes in MB given as arguments; 10 and 100 when none is given.
std::vector<int64_t> BenchSizesMb(int argc, char** argv);

// A started test server and a session signed in to it as its user, through
// a context whose log is closed (nothing is written).
class SignedInBench {
public:
    explicit SignedInBench(std::string_view prefix);

    // Configures the server with the `extra` keys, starts it and signs in.
    // False with the reason when any step fails.
    bool Start(const std::string& extra, std::string& error);
    // "https://localhost:<port>/".
    std::string BaseUrl() const;

    ServerBed bed;
    ::transfer::CTransferSettings settings;
    ::transfer::CRuntimeLog log;
    ::transfer::TransferContext ctx;
    // The session cookie's value, for curl's requests.
    std::string cookie;
};

// One size's best rates (MB/s) and our resident memory in KB just before and
// at its peak during our transfer.
struct ThroughputRow {
    int64_t mb = 0;
    double ours = 0;
    double curl = 0;
    long beforeKb = 0;
    long peakKb = 0;
};

void PrintThroughputHeader();
void PrintThroughputRow(const ThroughputRow& row);
// The legend under the table; `what` names our transfer ("download").
void PrintThroughputLegend(int rounds, const char* what);

} // namespace testsupport::transfer
