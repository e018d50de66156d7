// Loading a mapping file of about 10 MB (short strings in statements, with
// binaries and integer lists among them) beside reading the same bytes with
// one read, the floor any loader stands on, and beside reading a million
// short strings through QuorInputFile alone. All report bytes per second of
// the file.
//
// BM_FillTreeMemory writes as many bytes as one load allocates for its
// program tree (counted by the heap) into memory already mapped: no loader
// that builds that tree can be faster, whatever it does per node.
//
// BM_FreshProcessLoad is what a user pays: a new process of mapper-cli that
// loads a tiny, a 200 KB or a 10 MB file once (`mapper-cli run F.qf
// --input-name nomatch`, which loads the file and stops at the missing
// entry), beside `cat F.qf` of the same file in the same run. It reports the
// CPU time (user and system) and the page faults of each process as the
// kernel counts them; medians of 3 runs, each after one run that warms the
// page cache.
#include "mapper/runtime/quor.h"
#include "platform/fs/file.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A mapping file of `statements` statements: 400,000 make about 10 MB.
struct Fixture {
    testsupport::common::TempDir dir{"quor-load-bench"};
    std::string path;
    int64_t size = 0;

    explicit Fixture(int statements = 400000) {
        std::string body;
        for (int i = 0; i < statements; ++i) {
            switch (i % 7) {
            case 0:
                body += "(debug \"\" (binary \"00112233445566778899AABBCCDDEEFF\"))\n";
                break;
            case 1:
                body += "(callover proc \"p\" (args) (targets 1 2 3) (types 1 1 1) (sources 0))\n";
                break;
            default:
                body += "(debug \"s\" (string \"item" + std::to_string(i % 1000) + "\"))\n";
                break;
            }
        }
        const std::string source =
            "(quorfile (version 1 6) (kinds 0 0) (pairs (pair \"837\" \"OUT\")) (doctype -1 \"\" "
            "\"\")\n"
            "(declarations (entry \"main\" (procedure \"main\" 0 (texts) (params)\n" +
            body + "))))";
        const std::string bytes = testsupport::quor::Assemble(source);
        path = dir / "big.qf";
        testsupport::common::WriteWholeFile(path, bytes);
        size = int64_t(bytes.size());
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_ReadWholeFile(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<char> buffer(size_t(f.size));
    for (auto _ : state) {
        platform::fs::File file;
        file.Open(f.path, platform::fs::File::Access::Read);
        benchmark::DoNotOptimize(file.Read(buffer.data(), buffer.size()));
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    state.counters["MB"] = double(f.size) / 1e6;
}

// The primitives alone: a million short wide strings read one by one through
// QuorInputFile, without building a program tree.
void BM_ReadShortStrings(benchmark::State& state) {
    static testsupport::common::TempDir dir("quor-strings-bench");
    static const std::string path = dir / "strings.bin";
    static const int64_t size = [] {
        std::string bytes;
        for (int i = 0; i < 1000000; ++i) {
            bytes += char(4);
            bytes += std::string("i\0t\0e\0m\0", 8);
        }
        testsupport::common::WriteWholeFile(path, bytes);
        return int64_t(bytes.size());
    }();
    const std::u16string name(path.begin(), path.end());
    for (auto _ : state) {
        mapper::values::QuorInputFile in(name);
        std::u16string s;
        int n = 0;
        while (in.readWideString(s))
            ++n;
        if (n != 1000000) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB"] = double(size) / 1e6;
}

void BM_QuorLoad(benchmark::State& state) {
    Fixture& f = Shared();
    const std::u16string name(f.path.begin(), f.path.end());
    for (auto _ : state) {
        auto program = std::make_unique<mapper::runtime::Quor>();
        if (!program->load(name)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(program->getMainProcedure());
        // Freeing the program tree is not part of loading it.
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    state.counters["MB"] = double(f.size) / 1e6;
}

// The bytes the heap hands out for one loaded program.
size_t TreeBytes() {
    static const size_t bytes = [] {
        Fixture& f = Shared();
        const std::u16string name(f.path.begin(), f.path.end());
        auto program = std::make_unique<mapper::runtime::Quor>();
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        if (!program->load(name)) return size_t(0);
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        return after > before ? after - before : size_t(0);
    }();
    return bytes;
}

void BM_FillTreeMemory(benchmark::State& state) {
    Fixture& f = Shared();
    const size_t bytes = TreeBytes();
    if (bytes == 0) {
        state.SkipWithError("load failed");
        return;
    }
    std::vector<char> tree(bytes, 1);
    char value = 0;
    for (auto _ : state) {
        std::memset(tree.data(), ++value, tree.size());
        benchmark::DoNotOptimize(tree.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    state.counters["MB"] = double(f.size) / 1e6;
    state.counters["tree_MB"] = double(bytes) / 1e6;
}

} // namespace

// ---- a fresh process --------------------------------------------------------------

// The statements of the three sizes: one, about 200 KB, about 10 MB.
Fixture& SizedFixture(int statements) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& fixture = fixtures[statements];
    if (!fixture) fixture = std::make_unique<Fixture>(statements);
    return *fixture;
}

struct ProcessCost {
    double cpuMs = 0;
    double faults = 0;
};

// Runs the program to its end with its output thrown away; what the kernel
// counted for it.
ProcessCost RunProcess(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProcessCost cost;
    if (spawned != 0) return cost;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return cost;
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    cost.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    cost.faults = double(usage.ru_minflt + usage.ru_majflt);
    return cost;
}

void BM_FreshProcessLoad(benchmark::State& state) {
    Fixture& f = SizedFixture(int(state.range(0)));
    const std::vector<std::string> load = {MAPPER_CLI, "run", f.path, "--input-name", "nomatch"};
    const std::vector<std::string> cat = {"cat", f.path};
    RunProcess(load);
    RunProcess(cat);
    ProcessCost loaded, read;
    for (auto _ : state) {
        loaded = RunProcess(load);
        read = RunProcess(cat);
    }
    if (loaded.cpuMs == 0 && loaded.faults == 0) state.SkipWithError("mapper-cli did not run");
    state.counters["KB"] = double(f.size) / 1e3;
    state.counters["cli_cpu_ms"] = loaded.cpuMs;
    state.counters["cli_faults"] = loaded.faults;
    state.counters["cat_cpu_ms"] = read.cpuMs;
    state.counters["cat_faults"] = read.faults;
}

BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuorLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTreeMemory)->Unit(benchmark::kMillisecond);
// Statements: 1 (tiny), 8,000 (about 200 KB), 400,000 (about 10 MB).
BENCHMARK(BM_FreshProcessLoad)
    ->Arg(1)
    ->Arg(8000)
    ->Arg(400000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
