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
// counters on. Each run is timed as the user meets it: the whole process,
// from its start to its end, in wall time and in processor time (user and
// system, from the child's resource use once it was waited for).
//
// A machine that other work shares slows a run by as much as a third from
// one minute to the next, and single runs of the same program over the same
// practice lie a fifth to two fifths apart even when the machine is nearly
// idle, which would decide a 10% comparison on its own. So the page cache is
// warmed first and a first round, whose runs meet the programs and their
// libraries not yet in memory, is run and left out; then, in each round
// (nine unless "-rounds N" says otherwise), the floors are timed and each
// pairing's two programs run back to back, the pair in turns first, so that
// both meet the same cache and nearly the same load. The comparison of a
// pairing is judged on the median over the rounds of each round's corvix
// figure over its ub92run figure, printed with its lowest and highest round
// and its spread ((highest - lowest) / median). Every run of a program does
// the same work, so what sets one run apart from another is what else the
// machine did meanwhile, and that only ever adds time: a program's lowest
// run is the nearest to its own cost, and the ratio of the two programs'
// lowest processor times ("best_ratio") is printed beside the median.
// Processor time is judged, not wall time: the runs are single-threaded,
// and processor time is what the run costs whatever else the machine does,
// while wall time also counts the time other programs held the processor.
// The wall-time ratio is printed beside it; on an idle machine the two
// agree.
//
// "-bin DIR" times the corvix and ub92run of another build (DIR holding
// both) over the same practices.
//
// "-write DIR" writes the two practices (print image and NSF) to DIR/print
// and DIR/nsf and times nothing, so that two builds' outputs over the same
// practice can be compared by hand.
//
// Each run's footer line ("Ub92 N claims in ...", which counts every page
// handed to the run, so four for every three print-image claims and one for
// every NSF claim) is read back and its count checked, and the log must not
// report an overflowing restriction table.
//
// Run from a release build:
//   cmake --preset release && cmake --build --preset release --target corvix_run_bench
//   build/release/bench/corvix_run/corvix_run_bench [-rounds N] [-bin DIR] [-write DIR] [CLAIMS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int kRounds = 9;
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

// The programs timed: this build's, or those of the folder "-bin" names.
std::string corvixProgram = CORVIX_RUN_BENCH_CORVIX;
std::string ub92runProgram = CORVIX_RUN_BENCH_UB92RUN;

bool RunOnce(Road& road, const std::string& tmpl, const std::string& practice, int pages) {
    if (!BenchFreshPractice(tmpl, practice)) return false;
    std::vector<std::string> argv;
    if (road.corvix) {
        argv = {corvixProgram, "TEST", "BATCHRUN", "NOSEND", "EXIT"};
        if (!road.checkFile) argv.insert(argv.begin() + 2, "-nochk");
    } else {
        argv = {ub92runProgram, "TEST", "BATCHRUN", practice};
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

// The machine's load averages (/proc/loadavg's first three fields), so that
// the figures say what they were measured beside.
std::string LoadAverages() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// corvix and ub92run over one practice, run back to back in every round.
struct Pairing {
    const char* name;
    Road* corvix;
    Road* ub92run;
};

// The two programs of a pairing in this round's order: ub92run first in
// every other round, so that neither always meets what the other left.
bool RunPairing(const Pairing& pair, int round, const std::string& tmpl,
                const std::string& practice, int pages) {
    Road* first = round % 2 == 0 ? pair.corvix : pair.ub92run;
    Road* second = round % 2 == 0 ? pair.ub92run : pair.corvix;
    return RunOnce(*first, tmpl, practice, pages) && RunOnce(*second, tmpl, practice, pages);
}

// Each round's corvix figure over its ub92run figure.
std::vector<double> RoundRatios(const std::vector<double>& corvix,
                                const std::vector<double>& ub92run) {
    std::vector<double> ratios;
    for (size_t i = 0; i < corvix.size() && i < ub92run.size(); ++i)
        if (ub92run[i] > 0) ratios.push_back(corvix[i] / ub92run[i]);
    return ratios;
}

std::string RoundList(const std::vector<double>& values, const char* format) {
    std::string out;
    for (double v : values) {
        char text[32];
        std::snprintf(text, sizeof text, format, v);
        out += (out.empty() ? "" : ",") + std::string(text);
    }
    return out;
}

// The comparison of a pairing: the median of the rounds' processor-time
// ratios, which the goal is judged on, with the lowest and highest round and
// every round's value; the ratio of the lowest processor times; the median
// of the rounds' wall-time ratios.
void ReportPairing(const Pairing& pair) {
    const std::vector<double> cpu = RoundRatios(pair.corvix->cpuSeconds, pair.ub92run->cpuSeconds);
    const std::vector<double> wall = RoundRatios(pair.corvix->seconds, pair.ub92run->seconds);
    const double ubBest = BenchLowest(pair.ub92run->cpuSeconds);
    const double bestRatio = ubBest > 0 ? BenchLowest(pair.corvix->cpuSeconds) / ubBest : 0;
    const double cpuRatio = BenchMedian(cpu);
    std::printf("%s: cpu_ratio median=%.3f lowest=%.3f highest=%.3f spread=%.0f%% rounds=%s\n",
                pair.name, cpuRatio, BenchLowest(cpu), BenchHighest(cpu), BenchSpread(cpu) * 100,
                RoundList(cpu, "%.3f").c_str());
    std::printf("  best_ratio=%.3f (lowest cpu_seconds over lowest)\n", bestRatio);
    std::printf("  wall_ratio median=%.3f lowest=%.3f highest=%.3f rounds=%s\n", BenchMedian(wall),
                BenchLowest(wall), BenchHighest(wall), RoundList(wall, "%.3f").c_str());
    std::printf("  goal_within_10_percent=%s (judged on cpu_ratio median)\n",
                cpuRatio <= 1.10 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv) {
    int asked = 20000, rounds = kRounds;
    std::string writeTo;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "-bin") == 0 && i + 1 < argc) {
            corvixProgram = (stdfs::path(argv[++i]) / "corvix").string();
            ub92runProgram = (stdfs::path(argv[i]) / "ub92run").string();
        } else if (std::strcmp(argv[i], "-write") == 0 && i + 1 < argc) {
            writeTo = argv[++i];
        } else {
            asked = std::atoi(argv[i]);
        }
    }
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
    if (!writeTo.empty()) {
        std::error_code ec;
        stdfs::create_directories(writeTo, ec);
        const bool written = !ec &&
                             BenchFreshPractice(tmpl, (stdfs::path(writeTo) / "print").string()) &&
                             BenchFreshPractice(nsfTmpl, (stdfs::path(writeTo) / "nsf").string());
        return written ? 0 : 1;
    }
    const int claims = BenchClaims(asked, kFiles);
    const std::string loadAtStart = LoadAverages();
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
    const Pairing pairings[] = {{"corvix_to_ub92run check_file=off", &roads[0], &roads[1]},
                                {"corvix_to_ub92run check_file=on", &roads[2], &roads[3]}};
    const Pairing nsfPairing = {"nsf corvix_to_ub92run check_file=off", &nsfRoads[0], &nsfRoads[1]};
    std::vector<double> floors, nsfFloors, splits, nsfSplits;
    const std::string practice = temp / "practice";
    for (int round = -1; round < rounds; ++round) { // round -1 is the warm-up
        if (round == 0) {
            for (Road* road :
                 {&roads[0], &roads[1], &roads[2], &roads[3], &nsfRoads[0], &nsfRoads[1]}) {
                road->seconds.clear();
                road->cpuSeconds.clear();
            }
            floors.clear();
            nsfFloors.clear();
            splits.clear();
            nsfSplits.clear();
        }
        auto start = Clock::now();
        if (BenchReadTwice(files) != bytes * 2) return 1;
        floors.push_back(BenchSeconds(start, Clock::now()));
        start = Clock::now();
        if (BenchSplitLines(files) != lines) return 1;
        splits.push_back(BenchSeconds(start, Clock::now()));
        for (const Pairing& pair : pairings)
            if (!RunPairing(pair, round, tmpl, practice,
                            claims / kBenchBlockClaims * kBenchBlockPages))
                return 1;
        start = Clock::now();
        if (BenchReadTwice(nsfFiles) != nsfBytes * 2) return 1;
        nsfFloors.push_back(BenchSeconds(start, Clock::now()));
        start = Clock::now();
        if (BenchSplitLines(nsfFiles) != nsfLines) return 1;
        nsfSplits.push_back(BenchSeconds(start, Clock::now()));
        // An NSF claim is one record set, counted once in the footer.
        if (!RunPairing(nsfPairing, round, nsfTmpl, practice, claims)) return 1;
    }

    const double floor = BenchMedian(floors);
    const double split = BenchMedian(splits);
    std::printf("claims=%d failing_by_design=%d files=%d input_bytes=%zu lines=%zu edit_rows=%d "
                "rounds=%d\n",
                claims, BenchFailedClaims(asked, kFiles), kFiles, bytes, lines, editRows, rounds);
    std::printf("load_average start=%s end=%s\n", loadAtStart.c_str(), LoadAverages().c_str());
    std::printf("goal_judged_on=cpu_ratio median: the median over rounds=%d (after one left "
                "out) of corvix's processor time (user+system, whole process) over ub92run's in "
                "the same round\n",
                rounds);
    std::printf("read_twice_seconds median=%.4f lowest=%.4f highest=%.4f "
                "claims_per_minute=%.0f\n",
                floor, BenchLowest(floors), BenchHighest(floors), PerMinute(claims, floor));
    std::printf("line_split_seconds median=%.4f lowest=%.4f highest=%.4f "
                "claims_per_minute=%.0f\n",
                split, BenchLowest(splits), BenchHighest(splits), PerMinute(claims, split));
    const auto report = [&](const Road& road, double readTwice, double lineSplit) {
        const double wall = BenchMedian(road.seconds), cpu = BenchMedian(road.cpuSeconds);
        const double best = BenchLowest(road.cpuSeconds);
        std::printf("%s: run_seconds median=%.3f lowest=%.3f highest=%.3f spread=%.0f%% "
                    "cpu_seconds median=%.3f lowest=%.3f highest=%.3f spread=%.0f%%\n"
                    "  claims_per_minute=%.0f per_cpu_minute=%.0f best_per_cpu_minute=%.0f "
                    "(passed=%d failed=%d) "
                    "ratio_to_reading_twice=%.1f ratio_to_line_split=%.1f "
                    "goal_500000_per_cpu_minute=%s (median) %s (best)\n",
                    road.name, wall, BenchLowest(road.seconds), BenchHighest(road.seconds),
                    BenchSpread(road.seconds) * 100, cpu, best, BenchHighest(road.cpuSeconds),
                    BenchSpread(road.cpuSeconds) * 100, PerMinute(claims, wall),
                    PerMinute(claims, cpu), PerMinute(claims, best), road.passed,
                    road.passed >= 0 ? claims - road.passed : -1,
                    readTwice > 0 ? wall / readTwice : 0, lineSplit > 0 ? wall / lineSplit : 0,
                    PerMinute(claims, cpu) >= 500000 ? "met" : "missed",
                    PerMinute(claims, best) >= 500000 ? "met" : "missed");
    };
    for (const Road& road : roads)
        report(road, floor, split);
    for (const Pairing& pair : pairings)
        ReportPairing(pair);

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
    ReportPairing(nsfPairing);
    return 0;
}
