// The edit engine checks every claim of a run against the whole restriction
// table. This loads a full table of 4,000 restrictions (43 service-line rows
// of 92 copies each and 44 single boxes, with condition and validation
// expressions joined by "&&" and "||") and evaluates synthetic claims whose
// boxes are all filled, so every applicable restriction runs its
// expressions and none reports. It reports claims per second beside a walk
// of the same table that only tests each restriction's field for blank
// ("ratio_to_blank_walk": the engine's speed as a share of that floor of
// work every evaluation does anyway).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "claims/run/edit_evaluation.h"
#include "claims/run/edit_restrictions.h"
#include "claims/run/ub92_field_catalogue.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "testsupport/common/temp_dir.h"

namespace {

using namespace corvix;
using Clock = std::chrono::steady_clock;

constexpr int kClaims = 200;

const char* const kSingleBoxes[] = {"1a",  "1b",  "1c",  "1d",   "1e",  "3",   "4",    "5a",  "6a",
                                    "6b",  "12a", "12c", "13a",  "13b", "13c", "13d",  "14",  "15",
                                    "17",  "19",  "20",  "22",   "50a", "50b", "51a",  "51b", "58a",
                                    "59a", "60a", "60b", "61a",  "62a", "65a", "66a1", "67",  "76",
                                    "78a", "80a", "82a", "82b3", "83a", "83c", "84a",  "24"};

std::string Carriers(int i) {
    // Required for Medicare (column 12) on even rows, optional on odd ones,
    // special for commercial payers (column 19) on every third.
    std::string out = i % 2 == 0 ? "R" : "O";
    for (int column = 13; column <= 34; ++column) {
        out += ',';
        if (column == 19 && i % 3 == 0) out += 'S';
    }
    return out;
}

std::string TableText() {
    std::string text = "\"Id\",\"Box\"\n";
    int row = 0;
    const char* const serviceBoxes[] = {"42", "43", "44", "45", "46", "47", "48"};
    for (int i = 0; i < 43; ++i, ++row)
        text += "S" + std::to_string(i) + "," + serviceBoxes[i % 7] +
                ",x,\"exists_svc_line && box_exists(box47)\",\"phone && upin || "
                "always_valid(1-9, A-Z)\",,Service line,4210,E,,," +
                Carriers(row) + "\n";
    for (const char* box : kSingleBoxes)
        text += std::string("B,") + box +
                ",,always,\"redirected && other_payer_reqs || None\",,Box," + "1010,E,,," +
                Carriers(row++) + "\n";
    return text;
}

struct Fixture {
    Fixture() {
        ShellState& shell = Shell();
        shell.programDir = dir.path();
        shell.archiveDir = dir.path() + "/";
        shell.checkFileDir = dir.path() + "/";
        ParseEditDefinitionText(nullptr, EditRestrictionTable(), TableText());
        for (int c = 0; c < kClaims; ++c) {
            auto claim = std::make_unique<Ub92ClaimRecord>();
            for (const Ub92FieldInfo& field : Ub92Fields())
                for (size_t slot = 0; slot < field.slots; ++slot)
                    field.At(*claim, slot).Assign("V" + std::to_string(c + slot));
            claim->carrier_class = c % 2 == 0 ? 0 : 2;
            claim->insurance_file_id = c % 3 == 0 ? 2 : 0;
            claims.push_back(std::move(claim));
        }
    }
    testsupport::TempDir dir{"corvix-editbench"};
    std::vector<std::unique_ptr<Ub92ClaimRecord>> claims;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

double g_blankWalkRate = 0;

void BM_BlankWalk(benchmark::State& state) {
    Fixture& f = TheFixture();
    const RestrictionTable& table = EditRestrictionTable();
    int blanks = 0;
    const auto start = Clock::now();
    int64_t done = 0;
    for (auto _ : state) {
        for (const auto& claim : f.claims) {
            for (const EditRestriction& r : table.records)
                blanks += IsBlank(r.field.View(*claim)) ? 1 : 0;
            ++done;
        }
    }
    benchmark::DoNotOptimize(blanks);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_blankWalkRate = static_cast<double>(done) / seconds;
    state.counters["claims_per_second"] = g_blankWalkRate;
    state.counters["restrictions"] = static_cast<double>(table.Count());
}

void BM_EvaluateClaims(benchmark::State& state) {
    Fixture& f = TheFixture();
    int passed = 0;
    int64_t done = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        for (const auto& claim : f.claims) {
            EditState().claim = claim.get();
            passed += EvaluateClaimRestrictions(0, nullptr);
            ++done;
        }
    }
    benchmark::DoNotOptimize(passed);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = static_cast<double>(done) / seconds;
    state.counters["claims_per_second"] = rate;
    state.counters["restrictions"] = static_cast<double>(EditRestrictionTable().Count());
    if (passed != done) state.SkipWithError("a synthetic claim reported an edit error");
    if (g_blankWalkRate > 0) state.counters["ratio_to_blank_walk"] = rate / g_blankWalkRate;
}

} // namespace

BENCHMARK(BM_BlankWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvaluateClaims)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
