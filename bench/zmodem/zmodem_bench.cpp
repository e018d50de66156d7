// Zmodem throughput over a pseudo-terminal pair, in one run:
//   OurSendToRz      our engine sends, rz receives
//   SzToOurReceive   sz sends, our engine receives
//   SzToRz           sz sends, rz receives (the reference)
//   OurSendToOurReceive  our engine on both ends
// sz sets the pace of the pairings it sends in, so the receivers are
// compared twice: with sz sending (SzToOurReceive against SzToRz) and with
// our faster sender (OurSendToOurReceive against OurSendToRz).
// Each iteration moves one file of random data; bytes per second is the
// figure to compare.
#include "platform/commlib/GFZmodem.h"
#include "testsupport/zmodempeer/pty_peer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace platform::commlib;
using testsupport::common::TempDir;
using testsupport::zmodempeer::ChildProgram;
using testsupport::zmodempeer::PtyPair;

namespace {

constexpr int kLimitMs = 120000;

struct Payload {
    explicit Payload(size_t size) {
        testsupport::zmodempeer::WriteRandomFile(from / "payload.bin", size, 42);
    }
    TempDir from;
};

void Check(benchmark::State& state, bool ok, const std::string& what) {
    if (!ok) state.SkipWithError(what.c_str());
}

void OurSendToRz(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    Payload payload(size);
    for (auto _ : state) {
        TempDir to;
        PtyPair pty;
        ChildProgram rz({"rz", "-y", "-b"}, to.path(), pty.Slave());
        pty.CloseSlave();
        GFComWin32 link(pty.Master());
        GFSerial port(link);
        GFZmodem z(&port, nullptr);
        int result = z.SendFiles({payload.from / "payload.bin"});
        int status = rz.Wait(kLimitMs);
        Check(state, result == 0 && status == 0, "transfer failed: " + rz.ErrorOutput());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void SzToOurReceive(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    Payload payload(size);
    for (auto _ : state) {
        TempDir to;
        PtyPair pty;
        ChildProgram sz({"sz", "-b", "payload.bin"}, payload.from.path(), pty.Slave());
        pty.CloseSlave();
        GFComWin32 link(pty.Master());
        GFSerial port(link);
        GFZmodem z(&port, nullptr);
        int result = z.Receive(to.path().c_str());
        int status = sz.Wait(kLimitMs);
        Check(state, result == 0 && status == 0, "transfer failed: " + sz.ErrorOutput());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void SzToRz(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    Payload payload(size);
    for (auto _ : state) {
        TempDir to;
        PtyPair pty;
        ChildProgram rz({"rz", "-y", "-b"}, to.path(), pty.Master());
        ChildProgram sz({"sz", "-b", "payload.bin"}, payload.from.path(), pty.Slave());
        pty.CloseMaster();
        pty.CloseSlave();
        int sent = sz.Wait(kLimitMs);
        int got = rz.Wait(kLimitMs);
        Check(state, sent == 0 && got == 0,
              "transfer failed: " + sz.ErrorOutput() + rz.ErrorOutput());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void OurSendToOurReceive(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    Payload payload(size);
    for (auto _ : state) {
        TempDir to;
        PtyPair pty;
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
            sent = z.SendFiles({payload.from / "payload.bin"});
        }
        receiver.join();
        Check(state, sent == 0 && received == 0, "transfer failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

} // namespace

BENCHMARK(OurSendToRz)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SzToOurReceive)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SzToRz)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurSendToOurReceive)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
