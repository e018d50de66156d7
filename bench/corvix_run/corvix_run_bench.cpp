// The claims processor's whole batch road beside the ub92run tool over the
// same practice: "corvix TEST BATCHRUN NOSEND EXIT" with no display
// (QT_QPA_PLATFORM=offscreen), with the check file fields.chk and without it
// (-nochk), and "ub92run TEST BATCHRUN" the same two ways. Both run the same
// UB-92 processing; the program adds its start-up checks, the pre-run
// checks, the processing dialog and the event pump, which should cost
// little: the goal is corvix within 10% of ub92run, and 500,000 claims per
// processor minute on one core.
//
// The practice is the practice writer's: ten claim files of one- and
// two-page print-image claims (two of every three one page), 20,000 claims
// by default, and an ubedit.dat of the bundled sample practice's 33 rows
// repeated five times (each copy under its own edit ids). Five copies are
// as many as the restriction table takes: a row of a service line becomes
// 92 restriction records and one of the other diagnoses 32, so a copy of
// the rows makes 701 records and the table holds 4,000; a sixth copy would
// overflow it, which the run reports as a processing error and ends the
// edit set early. As on a real day, two thirds of the claims pass and the
// rest fail one of several edits; each run's passed and failed counts (the
// claims its grand total sent, and the rest) are printed beside its figure.
// Two floors are timed: reading the claim files twice, as the run reads
// them (the claim-list pass, then the claims), and splitting the files read
// once into lines with memchr.
//
// The same claims are also run as NSF records (a second practice with
// InputFileFormat NSF, the same edit rows, ten files of one batch each),
// corvix and ub92run without the check file, reported as NSF claims per
// minute beside the same two floors of the NSF files, with each program's NSF time
// over its print-image time ("nsf_to_print_image").
//
// Every run gets a fresh copy of the practice (the copy is not timed), since
// start-up writes the program folder into corvix1.ini and a run moves its
// counters on. The page cache is warmed first; then, in each of three
// rounds, the floor and the four runs are timed in turn, so all meet the
// same cache and the same machine load, and medians are compared. Each run's
// processor time (user and system, from the child's resource use) is shown
// beside its wall time: the runs are single-threaded, so claims per minute
// of processor time is the one-core figure. Each run's footer line
// ("Ub92 N claims in ...", which counts every page handed to the run, so
// four for every three print-image claims and one for every NSF claim) is
// read back and its count checked, and the log must not report an
// overflowing restriction table.
//
// Run from a release build:
//   cmake --preset release && cmake --build --preset release --target corvix_run_bench
//   build/release/bench/corvix_run/corvix_run_bench [CLAIMS]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/claims/run_bench.h"
#include "testsupport/common/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace testsupport::claims;
namespace stdfs = std::filesystem;

constexpr int kFiles = 10;
constexpr int kRounds = 3;
constexpr int kEditCopies = 5;

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The sample's edit rows (after the header), kEditCopies times: copy n of a
// row has its edit id followed by n in two digits, so every row stays its
// own edit.
std::string EditRows(int& count) {
    std::ifstream in(CORVIX_RUN_BENCH_UBEDIT, std::ios::binary);
    std::vector<std::string> rows;
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line))
        if (!line.empty()) rows.push_back(line);
    count = 0;
    if (rows.empty()) return "[]";
    std::string out = "[";
    for (int copy = 0; copy < kEditCopies; ++copy)
        for (const std::string& row : rows) {
            const size_t comma = row.find(',');
            const std::string suffix = (copy < 10 ? "0" : "") + std::to_string(copy);
            if (count > 0) out += ",";
            out += JsonString(row.substr(0, comma) + suffix + row.substr(comma));
            ++count;
        }
    return out + "]";
}

struct Road {
    const char* name;
    bool corvix;
    bool checkFile;
    std::vector<double> seconds, cpuSeconds;
    int passed = -1; // the claims the last run passed
};

// The count of the last footer line of corvix.out ("Ub92 N claims in ..."),
// or -1; -2 when the log reports an overflowing restriction table.
int FooterCount(const std::string& practice) {
    std::ifstream in(practice + "/corvix.out", std::ios::binary);
    std::string line;
    int claims = -1;
    while (std::getline(in, line)) {
        if (line.find("too many restrictions") != std::string::npos) return -2;
        const size_t at = line.find("Ub92 ");
        if (at == std::string::npos || line.find(" claims in ") == std::string::npos) continue;
        std::istringstream words(line.substr(at + 5));
        words >> claims;
    }
    return claims;
}

// The programs' progress lines and the prompter's texts would bury the
// figures: while one runs, the standard output and error it inherits are
// /dev/null.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            saved_[fd == STDERR_FILENO] = dup(fd);
            if (null >= 0) dup2(null, fd);
        }
        if (null >= 0) close(null);
    }
    ~QuietOutput() {
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            const int saved = saved_[fd == STDERR_FILENO];
            if (saved < 0) continue;
            dup2(saved, fd);
            close(saved);
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int saved_[2] = {-1, -1};
};

bool RunOnce(Road& road, const std::string& tmpl, const std::string& practice, int pages) {
    std::error_code ec;
    stdfs::remove_all(practice, ec);
    stdfs::copy(tmpl, practice, stdfs::copy_options::recursive);
    std::vector<std::string> argv;
    if (road.corvix) {
        argv = {CORVIX_RUN_BENCH_CORVIX, "TEST", "BATCHRUN", "NOSEND", "EXIT"};
        if (!road.checkFile) argv.insert(argv.begin() + 2, "-nochk");
    } else {
        argv = {CORVIX_RUN_BENCH_UB92RUN, "TEST", "BATCHRUN", practice};
        if (!road.checkFile) argv.insert(argv.begin() + 2, "-nochk");
    }
    platform::process::RunResult result;
    {
        QuietOutput quiet;
        const double cpu = BenchChildrenCpuSeconds();
        const auto start = Clock::now();
        result = platform::process::RunProgramAndWait(argv, road.corvix ? practice : "");
        road.seconds.push_back(BenchSeconds(start, Clock::now()));
        road.cpuSeconds.push_back(BenchChildrenCpuSeconds() - cpu);
    }
    if (!result.started || result.exitCode != 0) {
        std::fprintf(stderr, "corvix_run_bench: %s failed (%s, status %d)\n", road.name,
                     result.error.c_str(), result.exitCode);
        return false;
    }
    const int footer = FooterCount(practice);
    if (footer != pages) {
        std::fprintf(stderr, "corvix_run_bench: %s's footer counts %d pages, not %d\n", road.name,
                     footer, pages);
        return false;
    }
    const int passed = BenchPassedClaims(practice);
    if (road.passed >= 0 && passed != road.passed) {
        std::fprintf(stderr, "corvix_run_bench: %s passed %d claims, then %d\n", road.name,
                     road.passed, passed);
        return false;
    }
    road.passed = passed;
    return true;
}

double PerMinute(int claims, double seconds) {
    return seconds > 0 ? claims * 60.0 / seconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    const int asked = argc > 1 ? std::atoi(argv[1]) : 20000;
    testsupport::common::TempDir temp("corvix-run-bench");
    // The programs' profile and runtime folders, away from the user's own.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (temp / "run").c_str(), 1);
    stdfs::create_directories(temp / "run");
    stdfs::permissions(temp / "run", stdfs::perms::owner_all, stdfs::perm_options::replace);

    int editRows = 0;
    const std::string rows = EditRows(editRows);
    const std::string tmpl = temp / "template";
    const std::string nsfTmpl = temp / "nsf-template";
    {
        std::ofstream f(temp / "practice.json");
        f << BenchDescription(asked, kFiles,
                              R"("options": {"ClaimDir": "claims/", "Upload": "NO"}, "ubedit": )" +
                                  rows);
    }
    {
        std::ofstream f(temp / "nsf-practice.json");
        f << BenchNsfDescription(asked, kFiles,
                                 R"("options": {"ClaimDir": "claims/", "Upload": "NO", )"
                                 R"("InputFileFormat": "NSF"}, "ubedit": )" +
                                     rows);
    }
    for (const auto& [json, dir] :
         {std::pair{temp / "practice.json", tmpl}, std::pair{temp / "nsf-practice.json", nsfTmpl}})
        if (!BenchRun(
                {"python3", "-B", CORVIX_RUN_BENCH_WRITER, CORVIX_RUN_BENCH_SCRAMBLE, json, dir}))
            return 1;
    const int claims = BenchClaims(asked, kFiles);
    const std::vector<std::string> files = BenchClaimFiles(tmpl + "/claims");
    const size_t bytes = BenchReadTwice(files) / 2; // warms the cache
    const std::vector<std::string> nsfFiles = BenchClaimFiles(nsfTmpl + "/claims");
    const size_t nsfBytes = BenchReadTwice(nsfFiles) / 2;
    const size_t lines = BenchSplitLines(files);
    const size_t nsfLines = BenchSplitLines(nsfFiles);

    std::vector<Road> roads = {{"corvix -nochk", true, false, {}, {}},
                               {"ub92run -nochk", false, false, {}, {}},
                               {"corvix", true, true, {}, {}},
                               {"ub92run", false, true, {}, {}}};
    std::vector<Road> nsfRoads = {{"nsf corvix -nochk", true, false, {}, {}},
                                  {"nsf ub92run -nochk", false, false, {}, {}}};
    std::vector<double> floors, nsfFloors, splits, nsfSplits;
    const std::string practice = temp / "practice";
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        if (BenchReadTwice(files) != bytes * 2) return 1;
        floors.push_back(BenchSeconds(start, Clock::now()));
        start = Clock::now();
        if (BenchSplitLines(files) != lines) return 1;
        splits.push_back(BenchSeconds(start, Clock::now()));
        for (Road& road : roads)
            if (!RunOnce(road, tmpl, practice, claims / kBenchBlockClaims * kBenchBlockPages))
                return 1;
        start = Clock::now();
        if (BenchReadTwice(nsfFiles) != nsfBytes * 2) return 1;
        nsfFloors.push_back(BenchSeconds(start, Clock::now()));
        start = Clock::now();
        if (BenchSplitLines(nsfFiles) != nsfLines) return 1;
        nsfSplits.push_back(BenchSeconds(start, Clock::now()));
        // An NSF claim is one record set, counted once in the footer.
        for (Road& road : nsfRoads)
            if (!RunOnce(road, nsfTmpl, practice, claims)) return 1;
    }

    const double floor = BenchMedian(floors);
    const double split = BenchMedian(splits);
    std::printf("claims=%d failing_by_design=%d files=%d input_bytes=%zu lines=%zu edit_rows=%d "
                "rounds=%d\n",
                claims, BenchFailedClaims(asked, kFiles), kFiles, bytes, lines, editRows, kRounds);
    std::printf("read_twice_seconds median=%.4f lowest=%.4f highest=%.4f "
                "claims_per_minute=%.0f\n",
                floor, BenchLowest(floors), BenchHighest(floors), PerMinute(claims, floor));
    std::printf("line_split_seconds median=%.4f lowest=%.4f highest=%.4f "
                "claims_per_minute=%.0f\n",
                split, BenchLowest(splits), BenchHighest(splits), PerMinute(claims, split));
    const auto report = [&](const Road& road, double readTwice, double lineSplit) {
        const double wall = BenchMedian(road.seconds), cpu = BenchMedian(road.cpuSeconds);
        std::printf("%s: run_seconds median=%.3f lowest=%.3f highest=%.3f cpu_seconds=%.3f\n"
                    "  claims_per_minute=%.0f per_cpu_minute=%.0f (passed=%d failed=%d) "
                    "ratio_to_reading_twice=%.1f ratio_to_line_split=%.1f "
                    "goal_500000_per_cpu_minute=%s\n",
                    road.name, wall, BenchLowest(road.seconds), BenchHighest(road.seconds), cpu,
                    PerMinute(claims, wall), PerMinute(claims, cpu), road.passed,
                    road.passed >= 0 ? claims - road.passed : -1,
                    readTwice > 0 ? wall / readTwice : 0, lineSplit > 0 ? wall / lineSplit : 0,
                    PerMinute(claims, cpu) >= 500000 ? "met" : "missed");
    };
    for (const Road& road : roads)
        report(road, floor, split);
    for (int i = 0; i + 1 < static_cast<int>(roads.size()); i += 2) {
        const double ratio = BenchMedian(roads[i].seconds) / BenchMedian(roads[i + 1].seconds);
        std::printf("ratio_corvix_to_ub92run check_file=%s: %.3f goal_within_10_percent=%s\n",
                    roads[i].checkFile ? "on" : "off", ratio, ratio <= 1.10 ? "met" : "missed");
    }

    const double nsfFloor = BenchMedian(nsfFloors);
    const double nsfSplit = BenchMedian(nsfSplits);
    std::printf("nsf claims=%d files=%d input_bytes=%zu lines=%zu\n", claims, kFiles, nsfBytes,
                nsfLines);
    std::printf("nsf read_twice_seconds median=%.4f lowest=%.4f highest=%.4f "
                "claims_per_minute=%.0f\n",
                nsfFloor, BenchLowest(nsfFloors), BenchHighest(nsfFloors),
                PerMinute(claims, nsfFloor));
    std::printf("nsf line_split_seconds median=%.4f lowest=%.4f highest=%.4f "
                "claims_per_minute=%.0f\n",
                nsfSplit, BenchLowest(nsfSplits), BenchHighest(nsfSplits),
                PerMinute(claims, nsfSplit));
    for (size_t i = 0; i < nsfRoads.size(); ++i) {
        report(nsfRoads[i], nsfFloor, nsfSplit);
        std::printf("  nsf_to_print_image=%.2f (run time ratio to %s)\n",
                    BenchMedian(nsfRoads[i].seconds) / BenchMedian(roads[i].seconds),
                    roads[i].name);
    }
    const double nsfRatio = BenchMedian(nsfRoads[0].seconds) / BenchMedian(nsfRoads[1].seconds);
    std::printf("nsf ratio_corvix_to_ub92run check_file=off: %.3f goal_within_10_percent=%s\n",
                nsfRatio, nsfRatio <= 1.10 ? "met" : "missed");
    return 0;
}
