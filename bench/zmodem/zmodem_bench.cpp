// Zmodem throughput over a pseudo-terminal pair, in one run, for each pairing
// of our engine and lrzsz's sz and rz:
//   ours -> rz    our engine sends, rz receives
//   sz -> ours    sz sends, our engine receives
//   sz -> rz      lrzsz on both ends
//   ours -> ours  our engine on both ends
// The receivers are compared twice, each time behind the same sender: with
// sz sending (sz -> ours against sz -> rz) and with our sender (ours -> ours
// against ours -> rz), as the sender can set the pace; our sender is
// compared with sz behind rz (ours -> rz against sz -> rz). Each round moves
// one file of random data through every pairing in turn; the figures are
// medians of the rounds. Usage: zmodem_bench [size in MB] [rounds] [pairing]
// (default 20 MB, 5 rounds, every pairing; a pairing named as in the table,
// "sz -> ours", runs alone, for a profiler).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/commlib/GFZmodem.h"
#include "testsupport/zmodempeer/pty_peer.h"

using namespace platform::commlib;
using testsupport::common::TempDir;
using testsupport::zmodempeer::ChildProgram;
using testsupport::zmodempeer::PtyPair;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLimitMs = 600000;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Each pairing moves `file` into a new folder and returns the seconds it
// took, or -1 (with the reason) when the transfer failed.
using Pairing = double (*)(const std::string& dir, const std::string& name, std::string& error);

double OursToRz(const std::string& dir, const std::string& name, std::string& error) {
    TempDir to;
    PtyPair pty;
    const auto t0 = Clock::now();
    ChildProgram rz({"rz", "-y", "-b"}, to.path(), pty.Slave());
    pty.CloseSlave();
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFZmodem z(&port, nullptr);
    const int result = z.SendFiles({dir + "/" + name});
    const int status = rz.Wait(kLimitMs);
    const double took = SecondsSince(t0);
    if (result == 0 && status == 0) return took;
    error = "ours -> rz failed: " + rz.ErrorOutput();
    return -1;
}

double SzToOurs(const std::string& dir, const std::string& name, std::string& error) {
    TempDir to;
    PtyPair pty;
    const auto t0 = Clock::now();
    ChildProgram sz({"sz", "-b", name}, dir, pty.Slave());
    pty.CloseSlave();
    GFComWin32 link(pty.Master());
    GFSerial port(link);
    GFZmodem z(&port, nullptr);
    const int result = z.Receive(to.path().c_str());
    const int status = sz.Wait(kLimitMs);
    const double took = SecondsSince(t0);
    if (result == 0 && status == 0) return took;
    error = "sz -> ours failed: " + sz.ErrorOutput();
    return -1;
}

double SzToRz(const std::string& dir, const std::string& name, std::string& error) {
    TempDir to;
    PtyPair pty;
    const auto t0 = Clock::now();
    ChildProgram rz({"rz", "-y", "-b"}, to.path(), pty.Master());
    ChildProgram sz({"sz", "-b", name}, dir, pty.Slave());
    pty.CloseMaster();
    pty.CloseSlave();
    const int sent = sz.Wait(kLimitMs);
    const int got = rz.Wait(kLimitMs);
    const double took = SecondsSince(t0);
    if (sent == 0 && got == 0) return took;
    error = "sz -> rz failed: " + sz.ErrorOutput() + rz.ErrorOutput();
    return -1;
}

double OursToOurs(const std::string& dir, const std::string& name, std::string& error) {
    TempDir to;
    PtyPair pty;
    const auto t0 = Clock::now();
    int received = -1;
    std::thread receiver([&] {
        GFComWin32 link(pty.Slave());
        GFSerial port(link);
        GFZmodem z(&port, nullptr);
        received = z.Receive(to.path().c_str());
    });
    int sent = -1;
    {
        GFComWin32 link(pty.Master());
        GFSerial port(link);
        GFZmodem z(&port, nullptr);
        sent = z.SendFiles({dir + "/" + name});
    }
    receiver.join();
    const double took = SecondsSince(t0);
    if (sent == 0 && received == 0) return took;
    error = "ours -> ours failed";
    return -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const long mb = argc > 1 ? std::atol(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mb <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: zmodem_bench [size in MB] [rounds]\n");
        return 2;
    }
    const size_t size = static_cast<size_t>(mb) << 20;
    TempDir from;
    testsupport::zmodempeer::WriteRandomFile(from / "payload.bin", size, 42);

    struct Row {
        const char* name;
        Pairing run;
        std::vector<double> rates; // MB/s per round
    } rows[] = {{"ours -> rz", OursToRz, {}},
                {"sz -> ours", SzToOurs, {}},
                {"sz -> rz", SzToRz, {}},
                {"ours -> ours", OursToOurs, {}}};
    const std::string only = argc > 3 ? argv[3] : "";
    if (!only.empty()) {
        for (Row& row : rows) {
            if (only != row.name) continue;
            std::string error;
            for (int round = 0; round < rounds; ++round) {
                const double took = row.run(from.path(), "payload.bin", error);
                if (took < 0) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
                std::printf("%-14s %10.2f MB/s\n", row.name, static_cast<double>(mb) / took);
            }
            return 0;
        }
        std::fprintf(stderr, "no pairing named %s\n", only.c_str());
        return 2;
    }
    for (int round = 0; round < rounds; ++round) {
        for (Row& row : rows) {
            std::string error;
            const double took = row.run(from.path(), "payload.bin", error);
            if (took < 0) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            row.rates.push_back(static_cast<double>(mb) / took);
        }
    }
    double median[4];
    std::printf("%-14s %10s\n", "pairing", "MB/s");
    for (int i = 0; i < 4; ++i) {
        median[i] = Median(rows[i].rates);
        std::printf("%-14s %10.2f\n", rows[i].name, median[i]);
    }
    std::printf("our receiver behind sz:         sz -> ours / sz -> rz     = %.2f\n",
                median[1] / median[2]);
    std::printf("our receiver behind our sender: ours -> ours / ours -> rz = %.2f\n",
                median[3] / median[0]);
    std::printf("our sender behind rz:           ours -> rz / sz -> rz     = %.2f\n",
                median[0] / median[2]);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) load[0] = -1;
    std::printf("%ld MB of random data over a pseudo-terminal pair, medians of %d rounds "
                "(every pairing once per round, in turn), each from the start of the transfer "
                "to the end of both sides; load average %.2f\n",
                mb, rounds, load[0]);
    return 0;
}
