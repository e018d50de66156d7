// The registry store under load:
// - parsing a store of 200,000 values written in reverse name order beside
//   the same values in sorted order (the ratio should be near 1: the order
//   no longer matters);
// - CoCreateInstance in a loop against an unchanged store, with the kept
//   snapshot and with a re-read of the store forced before every call.
// Each benchmark measures both sides in the same run and reports them with
// their ratio as counters.
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "testsupport/common/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#ifdef COMTEST_DIR
#include "testsupport/comtest/comtest.h"
#endif

namespace {

namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr int kValues = 200000;

// One key holding kValues number values, named in reverse or sorted order.
std::string StoreText(bool reverse) {
    std::string text = "CORVIX REGISTRY 1\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench]\n";
    text.reserve(size_t(kValues) * 28);
    char line[64];
    for (int i = 0; i < kValues; ++i) {
        int n = reverse ? kValues - 1 - i : i;
        std::snprintf(line, sizeof line, "\"value%07d\"=dword:%08X\n", n, unsigned(n));
        text += line;
    }
    return text;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ParseReverseAgainstSorted(benchmark::State& state) {
    const std::string reverse = StoreText(true);
    const std::string sorted = StoreText(false);
    double reverseSeconds = 0, sortedSeconds = 0;
    auto parse = [](const std::string& text) {
        auto t0 = Clock::now();
        reg::Tree t = reg::Tree::Parse(text);
        double seconds = Seconds(Clock::now() - t0);
        benchmark::DoNotOptimize(t);
        return seconds;
    };
    bool reverseFirst = true;
    for (auto _ : state) {
        // Each order goes first every other time, so that neither gains
        // from memory the other has just given back.
        if (reverseFirst) {
            reverseSeconds += parse(reverse);
            sortedSeconds += parse(sorted);
        } else {
            sortedSeconds += parse(sorted);
            reverseSeconds += parse(reverse);
        }
        reverseFirst = !reverseFirst;
    }
    const double n = double(state.iterations());
    state.counters["reverse_ms"] = 1000 * reverseSeconds / n;
    state.counters["sorted_ms"] = 1000 * sortedSeconds / n;
    state.counters["reverse/sorted"] = reverseSeconds / sortedSeconds;
}
BENCHMARK(BM_ParseReverseAgainstSorted)->Unit(benchmark::kMillisecond)->Iterations(6);

#ifdef COMTEST_DIR

// A private store with the test server registered, for the whole run.
class RegisteredServer {
public:
    RegisteredServer() {
        dir_ = temp_.path();
        ::setenv("CORVIX_REGISTRY", (dir_ + "/registry").c_str(), 1);
        const std::string modules = COMTEST_DIR;
        reg::Store().Update([&](reg::Tree& t) {
            t.createKey(reg::Root::LocalMachine, platform::com::kComSettingsKey)
                ->setString(platform::com::kModulePathValue,
                            std::u16string(modules.begin(), modules.end()));
            return true;
        });
        void* f = nullptr;
        platform::com::ServerModuleUse use;
        if (platform::com::LoadServerExport(COMTEST_FILE, "DllRegisterServer", &f, use) !=
                platform::com::S_OK ||
            reinterpret_cast<platform::com::HRESULT (*)()>(f)() != platform::com::S_OK)
            std::abort();
        // A store changed within the last moments is compared by content on
        // every read; the measurement is of one that has settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    ~RegisteredServer() {
        platform::com::CoFreeUnusedLibraries();
        ::unsetenv("CORVIX_REGISTRY");
    }

private:
    testsupport::common::TempDir temp_;
    std::string dir_;
};

void BM_CreateInstanceSnapshotAgainstReread(benchmark::State& state) {
    static RegisteredServer server;
    using namespace platform::com;
    constexpr int kCalls = 2000;
    auto createMany = [](bool reread) {
        auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            if (reread) platform::registry::Store::DropSnapshots();
            ComPtr<IUnknown> u;
            if (CoCreateInstance(testsupport::comtest::CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IUnknown, u.outVoid()) != S_OK)
                std::abort();
        }
        return Seconds(Clock::now() - t0);
    };
    double kept = 0, reread = 0;
    for (auto _ : state) {
        kept += createMany(false);
        reread += createMany(true);
    }
    const double calls = double(state.iterations()) * kCalls;
    state.counters["snapshot_calls_per_s"] = calls / kept;
    state.counters["reread_calls_per_s"] = calls / reread;
    state.counters["snapshot/reread"] = reread / kept;
}
BENCHMARK(BM_CreateInstanceSnapshotAgainstReread)->Unit(benchmark::kMillisecond)->Iterations(10);

#endif

} // namespace

BENCHMARK_MAIN();
