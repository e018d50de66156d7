// The frame the transfer throughput benchmarks share: the file sizes from the
// command line, the test server started for them (and signed in to), the
// curl command lines that move the same bytes as our client to and from the
// same server, the files they move, and the table of our rate beside curl's
// with our resident memory.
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

// The sizes in MB given as arguments; `fallback` when none is given.
std::vector<int64_t> BenchSizesMb(int argc, char** argv, std::vector<int64_t> fallback = {10, 100});

// The middle value (the mean of the two middle ones for an even count); 0
// for none.
double Median(std::vector<double> values);

// Writes `size` bytes of a fixed pseudo-random pattern between `prefix` and
// `suffix`, in blocks. False when the file could not be written whole.
bool WritePattern(const std::string& path, int64_t size, const std::string& prefix = "",
                  const std::string& suffix = "");

// The request body our client posts for one claim file of `size` bytes named
// `name` (the XML part, the file part of the pattern, the closing boundary),
// written to `path`; its length, or -1 when it could not be written.
int64_t WriteUploadBody(const std::string& path, const std::string& name, int64_t size);

// The test server as the benchmarks run it: its session token is fixed, so
// curl sends the session cookie without signing in, and uploads are read and
// dropped, never held.
class BenchServer {
public:
    explicit BenchServer(std::string_view prefix);

    // Prepares the bed, configures the server with `extra` keys (JSON
    // members) and starts it, ending one already running. False with the
    // reason when a step fails.
    bool Start(const std::string& extra, std::string& error);
    // Changes the configuration of the running server (read per request).
    void Configure(const std::string& extra);
    // "https://localhost:<port>/".
    std::string BaseUrl() const;
    // The session cookie as the server set it: "FERRIXSESSION=<token>".
    std::string Cookie() const;
    // Writes the program's settings in the program directory: sign in as
    // the server's user to this server, trusting the test authority, with
    // no backup due today and every log line at level 1 or above.
    void WriteProgramSettings() const;

    // curl fetching `object` from the server to `out`, and posting the
    // upload body `body` as our client posts it; the seconds from start to
    // exit, or -1 with the reason when curl failed.
    double CurlDownload(const std::string& object, const std::string& out,
                        std::string& error) const;
    double CurlUpload(const std::string& body, std::string& error) const;

    ServerBed bed;
};

// A started test server and a session signed in to it as its user, through
// a context whose log is closed (nothing is written).
class SignedInBench {
public:
    explicit SignedInBench(std::string_view prefix);

    // Configures the server with the `extra` keys, starts it and signs in.
    // False with the reason when any step fails.
    bool Start(const std::string& extra, std::string& error);
    // "https://localhost:<port>/".
    std::string BaseUrl() const { return server.BaseUrl(); }

    BenchServer server;
    ServerBed& bed;
    ::transfer::CTransferSettings settings;
    ::transfer::CRuntimeLog log;
    ::transfer::TransferContext ctx;
};

// One size's rates (MB/s, one per round) and our resident memory in KB just
// before and at its peak during our transfer (the highest of the rounds).
struct ThroughputRow {
    int64_t mb = 0;
    std::vector<double> ours;
    std::vector<double> curl;
    long beforeKb = 0;
    long peakKb = 0;
};

void PrintThroughputHeader();
void PrintThroughputRow(const ThroughputRow& row);
// The legend under the table; `what` names our transfer ("download").
void PrintThroughputLegend(int rounds, const char* what);

} // namespace testsupport::transfer
