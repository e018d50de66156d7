// The edit engine checks every claim of a run against the whole restriction
// table. This loads a full table of 4,000 restrictions (43 service-line rows
// of 92 copies each and 44 single boxes, with condition and validation
// expressions joined by "&&" and "||") and evaluates synthetic claims whose
// boxes are all filled, so every applicable restriction runs its
// expressions and none reports. It reports claims per second beside a walk
// of the same table that only tests each restriction's field for blank
// ("ratio_to_blank_walk": the engine's speed as a share of that floor of
// work every evaluation does anyway).
//
// A second pair walks the practice writer's default edit set (the rows a
// practice of testsupport/ub92 runs: value lists, characters, dates,
// amounts, addresses, code-table and provider checks over service lines and
// single boxes) over a claim that passes them, with the practice's code
// tables, beside the blank walk of the same rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "claims/codes/code_tables.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/edits/edit_restrictions.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/process/process.h"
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
        ParseEditDefinitionText(nullptr, run.restrictions, TableText());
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
    testsupport::common::TempDir dir{"corvix-editbench"};
    std::vector<std::unique_ptr<Ub92ClaimRecord>> claims;
    ClaimRun run;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Runs `walk` (which handles some claims and returns how many) for every
// iteration and gives the claims handled per second.
template <typename Walk> double ClaimsPerSecond(benchmark::State& state, Walk&& walk) {
    int64_t done = 0;
    const auto start = Clock::now();
    for (auto _ : state)
        done += walk();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(done) / seconds;
}

double g_blankWalkRate = 0;

void BM_BlankWalk(benchmark::State& state) {
    Fixture& f = TheFixture();
    const RestrictionTable& table = f.run.restrictions;
    int blanks = 0;
    g_blankWalkRate = ClaimsPerSecond(state, [&] {
        for (const auto& claim : f.claims)
            for (const EditRestriction& r : table.records)
                blanks += IsBlank(r.field.View(*claim)) ? 1 : 0;
        return static_cast<int64_t>(f.claims.size());
    });
    benchmark::DoNotOptimize(blanks);
    state.counters["claims_per_second"] = g_blankWalkRate;
    state.counters["restrictions"] = static_cast<double>(table.Count());
}

void BM_EvaluateClaims(benchmark::State& state) {
    Fixture& f = TheFixture();
    int64_t passed = 0;
    const double rate = ClaimsPerSecond(state, [&] {
        for (const auto& claim : f.claims)
            passed += EvaluateClaimRestrictions(*claim, nullptr, f.run);
        return static_cast<int64_t>(f.claims.size());
    });
    state.counters["claims_per_second"] = rate;
    state.counters["restrictions"] = static_cast<double>(f.run.restrictions.Count());
    if (passed != static_cast<int64_t>(state.iterations() * f.claims.size()))
        state.SkipWithError("a synthetic claim reported an edit error");
    if (g_blankWalkRate > 0) state.counters["ratio_to_blank_walk"] = rate / g_blankWalkRate;
}

// A claim as the run hands it to the engine after reading and normalising
// it: every box the practice writer's rows check holds a value they accept.
std::unique_ptr<Ub92ClaimRecord> PracticeClaim() {
    auto c = std::make_unique<Ub92ClaimRecord>();
    c->practice_name.Assign("GENERAL HOSPITAL");
    c->practice_address.Assign("100 MAIN ST");
    c->practice_city.Assign("ALBUQUERQUE");
    c->practice_state_text.Assign("NM");
    c->practice_zip.Assign("87101");
    c->patient_control_no.Assign("ACCT1");
    c->type_of_bill.Assign("131");
    c->federal_tax_id.Assign("850123456");
    c->statement_from.Assign("060104");
    c->statement_to.Assign("060304");
    c->patient_name.Assign("DOE, JANE");
    c->patient_last_name.Assign("DOE");
    c->patient_first_name.Assign("JANE");
    c->patient_birth_date.Assign("01021945");
    c->patient_sex.Assign("F");
    const char* const codes[] = {"0300", "0450", "0250", "0120", "0001"};
    for (size_t i = 0; i < 5; ++i) {
        c->revenue_code[i].Assign(codes[i]);
        c->total_charges[i].Assign(i == 4 ? "1000.00" : "250.00");
        if (i == 0) {
            c->hcpcs_rates[i].Assign("36415");
            c->service_date[i].Assign("060104");
            c->service_units[i].Assign("1");
        }
    }
    c->payer_name[0].Assign("MEDICARE");
    c->provider_no[0].Assign("320001");
    c->cert_ssn_hic_id[0].Assign("123456789A");
    c->principal_diag_code.Assign("25000");
    c->carrier_class = 0;
    c->carrier_state_number = 33;
    return c;
}

// The practice writer's edit set and code tables in a temporary program
// directory.
struct PracticeFixture {
    PracticeFixture() {
        const std::string description = dir.path() + "/practice.json";
        if (FILE* f = std::fopen(description.c_str(), "w")) {
            std::fputs("{}", f);
            std::fclose(f);
        }
        const auto result = platform::process::RunProgramAndWait(
            {"python3", EDIT_BENCH_WRITER, EDIT_BENCH_SCRAMBLE, description, dir.path()});
        ok = result.started && result.exitCode == 0;
        claim = PracticeClaim();
    }
    void Load() {
        ShellState& shell = Shell();
        shell.programDir = dir.path();
        shell.dataDir = dir.path() + "/";
        shell.archiveDir = dir.path() + "/";
        shell.checkFileDir = dir.path() + "/";
        SetCurrentInputFile("BENCH", ".ub");
        FreeRestrictionTable(run.restrictions);
        FreeCodeTables();
        ReadEditDefinitionFile(nullptr, run.restrictions);
    }
    testsupport::common::TempDir dir{"corvix-editbench-practice"};
    std::unique_ptr<Ub92ClaimRecord> claim;
    ClaimRun run;
    bool ok = false;
};

PracticeFixture& ThePracticeFixture() {
    static PracticeFixture fixture;
    return fixture;
}

double g_practiceBlankWalkRate = 0;

void BM_PracticeSetBlankWalk(benchmark::State& state) {
    PracticeFixture& f = ThePracticeFixture();
    if (!f.ok) {
        state.SkipWithError("the practice writer did not write the practice");
        return;
    }
    f.Load();
    const RestrictionTable& table = f.run.restrictions;
    int blanks = 0;
    g_practiceBlankWalkRate = ClaimsPerSecond(state, [&] {
        for (const EditRestriction& r : table.records)
            blanks += IsBlank(r.field.View(*f.claim)) ? 1 : 0;
        return int64_t{1};
    });
    benchmark::DoNotOptimize(blanks);
    state.counters["claims_per_second"] = g_practiceBlankWalkRate;
    state.counters["restrictions"] = static_cast<double>(table.Count());
}

void BM_PracticeSetEvaluate(benchmark::State& state) {
    PracticeFixture& f = ThePracticeFixture();
    if (!f.ok) {
        state.SkipWithError("the practice writer did not write the practice");
        return;
    }
    f.Load();
    int64_t passed = 0;
    const double rate = ClaimsPerSecond(state, [&] {
        passed += EvaluateClaimRestrictions(*f.claim, nullptr, f.run);
        return int64_t{1};
    });
    state.counters["claims_per_second"] = rate;
    state.counters["restrictions"] = static_cast<double>(f.run.restrictions.Count());
    if (passed != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the practice claim reported an edit error");
    if (g_practiceBlankWalkRate > 0)
        state.counters["ratio_to_blank_walk"] = rate / g_practiceBlankWalkRate;
}

} // namespace

BENCHMARK(BM_BlankWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvaluateClaims)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PracticeSetBlankWalk)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PracticeSetEvaluate)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
