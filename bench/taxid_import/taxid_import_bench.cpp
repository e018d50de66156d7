// The tax-id import as the user gets it: the idlist tool importing a CSV of
// N UPIN lines into an empty practice (it loads the practice's list, imports
// every line, saves ubtaxids.lst and prints import.log), N = 10,000, 30,000
// and 100,000, in two shapes: every UPIN under one tax id ("one tax id",
// where each line is checked against the ids the tax id already has) and
// every UPIN under a tax id of its own ("distinct"). Beside each, `cat` of
// the same file, as a whole process too, is the floor; both write to
// /dev/null.
//
// Each measurement is the median of five rounds, the floor and the import
// timed in turn so both meet the same cache and machine load. The program
// prints the times, the import's ratio to cat, and per shape the time ratio
// of 30,000 to 10,000 lines and of 100,000 to 10,000 lines: an import that
// grows linearly shows about 3 and 10; one that checks each line against
// every id before it shows about 9 and 100.
//
// Run from a release build:
//   cmake --preset release && cmake --build --preset release --target taxid_import_bench
//   build/release/bench/taxid_import/taxid_import_bench
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testsupport/claims/run_bench.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::claims::BenchMedian;
using testsupport::claims::BenchSeconds;

constexpr int kRounds = 5;
constexpr int kSizes[] = {10000, 30000, 100000};

// Runs a program with its standard output on /dev/null; its seconds, or a
// negative number when it did not run or did not exit 0.
double TimedRun(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const double seconds = BenchSeconds(start, Clock::now());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: %s exited with status %d\n", argv[0].c_str(), status);
        return -1;
    }
    return seconds;
}

// N UPIN lines: under the one tax id 850000001, or each under its own.
std::string Csv(int n, bool oneTaxId) {
    std::string csv;
    csv.reserve(static_cast<size_t>(n) * 32);
    char line[96];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "EIN,%09d,UPIN,U%07d\r\n",
                      oneTaxId ? 850000001 : 100000000 + i, i);
        csv += line;
    }
    return csv;
}

struct Measure {
    double cat = 0;
    double import = 0;
};

bool MeasureImport(const testsupport::common::TempDir& temp, int n, bool oneTaxId, Measure& m) {
    const std::string csv =
        temp / ("ids" + std::to_string(n) + (oneTaxId ? "one" : "many") + ".csv");
    testsupport::common::WriteWholeFile(csv, Csv(n, oneTaxId));
    std::vector<double> cats, imports;
    for (int round = 0; round <= kRounds; ++round) {
        // Every import starts from an empty practice.
        const std::string practice = temp / ("practice" + std::to_string(n) +
                                             (oneTaxId ? "one" : "many") + std::to_string(round));
        std::filesystem::create_directories(practice);
        const double cat = TimedRun({"cat", csv});
        const double import = TimedRun({TAXID_IMPORT_BENCH_TOOL, "import", practice, csv});
        std::filesystem::remove_all(practice);
        if (cat < 0 || import < 0) return false;
        // Round 0 warms the page cache and the program's pages.
        if (round == 0) continue;
        cats.push_back(cat);
        imports.push_back(import);
    }
    m.cat = BenchMedian(cats);
    m.import = BenchMedian(imports);
    return true;
}

} // namespace

int main() {
    testsupport::common::TempDir temp("taxid-import-bench");
    std::printf("%-12s %8s %10s %10s %12s\n", "shape", "UPINs", "cat s", "import s", "import/cat");
    for (bool oneTaxId : {true, false}) {
        std::vector<Measure> measures;
        for (int n : kSizes) {
            Measure m;
            if (!MeasureImport(temp, n, oneTaxId, m)) return 1;
            measures.push_back(m);
            std::printf("%-12s %8d %10.4f %10.4f %12.1f\n", oneTaxId ? "one tax id" : "distinct", n,
                        m.cat, m.import, m.cat > 0 ? m.import / m.cat : 0.0);
            std::fflush(stdout);
        }
        const double base = measures[0].import;
        std::printf("%-12s growth of the import: 30k/10k %.2f, 100k/10k %.2f\n",
                    oneTaxId ? "one tax id" : "distinct",
                    base > 0 ? measures[1].import / base : 0.0,
                    base > 0 ? measures[2].import / base : 0.0);
    }
    return 0;
}
