// A UB-92 run classifies the three payer lines of every claim. This
// classifies synthetic claims of three payer lines each, single-threaded,
// over a payer list of 3,000 entries, the fixture practice's insurance
// options with a hundred more payer codes, and a small extra payer names
// list, and reports claims per second beside the floor of 20,000 claims per
// second ("ratio_to_floor" must stay at 1 or above) that keeps classification
// a small share of a run of 100,000 claims a minute.
//
// The second pair of benchmarks looks names up in the payer list through its
// index by first byte and by walking the whole list, and reports the index's
// speed as a ratio of the walk's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "claims/classification/carrier_classification.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_record.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/scrambler.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "testsupport/common/temp_dir.h"

namespace {

constexpr int kPayers = 3000;
constexpr int kClaims = 20000;
constexpr size_t kBatch = 1000;
constexpr double kFloorClaimsPerSecond = 20000;

const char* const kFirstWords[] = {
    "ACME",     "ALLIED",  "AMERICAN", "ATLAS",    "BEACON",   "BRIDGE",   "CAPITAL",  "CENTRAL",
    "CITY",     "COASTAL", "COUNTY",   "DELTA",    "DESERT",   "EAGLE",    "EMPIRE",   "FIRST",
    "FRONTIER", "GOLDEN",  "GRAND",    "GREAT",    "HARBOR",   "HERITAGE", "KEYSTONE", "LIBERTY",
    "MERIDIAN", "MESA",    "MOUNTAIN", "NATIONAL", "NORTHERN", "OASIS",    "PACIFIC",  "PIONEER",
    "PRAIRIE",  "REGAL",   "RIVER",    "SIERRA",   "SOUTHERN", "SUMMIT",   "TRIAD",    "UNION",
    "VALLEY",   "VISTA",   "WESTERN",  "ZENITH"};
const char* const kKinds[] = {"HEALTH PLAN", "INSURANCE CO", "MUTUAL",          "BENEFITS",
                              "ASSURANCE",   "CASUALTY",     "LIFE AND HEALTH", "ADMINISTRATORS"};
const char* const kStates[] = {"", "N", "NM", "T", "H", "B", "X"};
// Payer names the keyword rules and the class rules recognise.
const char* const kKeywordNames[] = {"MEDICARE",
                                     "MEDICARE PART A",
                                     "STATE MEDICAID",
                                     "BLUE CROSS BLUE SHIELD",
                                     "BCBS OF NM",
                                     "CHAMPUS",
                                     "TRICARE WEST",
                                     "CIMARRON HEALTH PLAN",
                                     "PHP",
                                     "PRESBYTERIAN SALUD",
                                     "LOVELACE HOSPITAL",
                                     "HMO NEW MEXICO",
                                     "CONSULTEC",
                                     "HOME HEALTH AGENCY",
                                     "SF HEALTHCARE",
                                     "NEIGHBORHOOD HEALTH PLAN",
                                     "GULF SOUTH",
                                     "MEDICARE RAILROAD",
                                     "QUALMED NM",
                                     "SMART PLAN ENCOUNTER"};

std::string PayerName(int i) {
    return std::string(kFirstWords[i % std::size(kFirstWords)]) + " " +
           kKinds[(i / std::size(kFirstWords)) % std::size(kKinds)] + " " +
           std::to_string(1000 + i);
}

// Writes a practice: payor.dat, xtraPr.dat and the scrambled options.
void WritePractice(const std::string& dir) {
    std::string payors = "# synthetic payer list\r\n";
    for (int i = 0; i < kPayers; ++i) {
        std::string line = PayerName(i);
        line.resize(40, ' ');
        line += "P" + std::to_string(100000 + i) + " 000000 NOCD NOCD F " +
                kStates[i % std::size(kStates)] + "\r\n";
        payors += line;
    }
    platform::fs::WriteFileAtomically(dir + "/payor.dat", payors);

    std::string extra;
    for (int i = 0; i < 20; ++i)
        extra += "PRACTICE SPELLING " + std::to_string(i) + "|P" + std::to_string(100000 + i * 7) +
                 "\r\n";
    platform::fs::WriteFileAtomically(dir + "/xtraPr.dat", extra);

    std::string options;
    platform::fs::ReadFile(std::string(CLASSIFY_PRACTICE_DIR) + "/insUb92.opt", options);
    // A practice's own payer codes for a hundred listed payers.
    options += "[doctorData]\r\n";
    for (int i = 0; i < 100; ++i)
        options += "6,P" + std::to_string(100000 + i * 29) + "\r\n";
    corvix::ScrambleBuffer(options.data(), options.size(), corvix::kOptionsScrambleKey);
    platform::fs::WriteFileAtomically(dir + "/insUb92.opt", options);
}

struct Practice {
    testsupport::common::TempDir dir;
    corvix::CPayorData payors;
    corvix::CExtraPayerNamesList extraNames;
    corvix::CInsOpt options;
    corvix::CInsuranceTable insurances;

    Practice() {
        corvix::Shell().programDir = dir.path();
        corvix::Shell().runType = corvix::kRunUb92;
        corvix::FormatClockStrings();
        WritePractice(dir.path());
        payors.Load(dir.path());
        extraNames.Load(dir.path());
        options.Load(dir.path(), corvix::CInsOpt::kUb92);
        insurances.Build(options.Insurances());
        corvix::SetPayorData(&payors);
    }
    ~Practice() { corvix::SetPayorData(nullptr); }
};

// Claims with payer lines of listed names (some with text after the listed
// name, some as the practice spells them), keyword names, unlisted names
// and empty secondary lines.
// What the classification reads of a claim; the records are filled from
// these in batches, as a whole record is large.
struct ClaimText {
    std::string state, zip, from;
    std::array<std::string, 3> names, sources;
};

std::vector<ClaimText> MakeClaims() {
    std::mt19937 random(1120);
    std::vector<ClaimText> claims(kClaims);
    for (ClaimText& c : claims) {
        c.state = random() % 4 ? "NM" : "TX";
        c.zip = "87101";
        c.from = random() % 2 ? "06302004" : "063005";
        for (size_t n = 0; n < 3; ++n) {
            std::string name;
            const unsigned kind = random() % 100;
            if (n > 0 && kind < 30) {
                name.clear();
            } else if (kind < 70) {
                name = PayerName(static_cast<int>(random() % kPayers));
                if (kind % 3 == 0) name += " CLAIMS DEPT";
            } else if (kind < 75) {
                name = "Practice Spelling " + std::to_string(random() % 20);
            } else if (kind < 92) {
                name = kKeywordNames[random() % std::size(kKeywordNames)];
            } else {
                name = "UNLISTED PAYER " + std::to_string(random() % 500);
            }
            c.names[n] = name;
            c.sources[n] = kind % 10 == 0 ? "D" : "";
        }
    }
    return claims;
}

void BM_ClassifyClaims(benchmark::State& state) {
    Practice practice;
    if (practice.payors.GetCount() != kPayers || practice.extraNames.GetCount() != 20 ||
        practice.insurances.GetSize() == 0) {
        state.SkipWithError("the synthetic practice did not load");
        return;
    }
    const std::vector<ClaimText> claims = MakeClaims();
    std::vector<corvix::Ub92ClaimRecord> work(kBatch);
    using Clock = std::chrono::steady_clock;
    Clock::duration elapsed{};
    int64_t classified = 0;
    for (auto _ : state) {
        for (size_t first = 0; first < claims.size(); first += kBatch) {
            const size_t count = std::min(kBatch, claims.size() - first);
            for (size_t i = 0; i < count; ++i) {
                const ClaimText& text = claims[first + i];
                corvix::Ub92ClaimRecord& c = work[i];
                c = corvix::Ub92ClaimRecord{};
                c.practice_state_text.Assign(text.state);
                c.practice_zip.Assign(text.zip);
                c.statement_from.Assign(text.from);
                for (size_t n = 0; n < 3; ++n) {
                    c.payer_name[n].Assign(text.names[n]);
                    c.source_of_payment[n].Assign(text.sources[n]);
                }
            }
            const Clock::time_point start = Clock::now();
            for (size_t i = 0; i < count; ++i) {
                corvix::Ub92ClaimRecord& c = work[i];
                int32_t destination = corvix::CARR_UNKNOWN;
                for (int n = 0; n < 3; ++n) {
                    if (n > 0 && c.payer_name[static_cast<size_t>(n)].text[0] == '\0') continue;
                    corvix::AssignCarrierClass(c, n, destination, practice.insurances,
                                               &practice.extraNames, practice.options, 0);
                }
            }
            elapsed += Clock::now() - start;
            benchmark::DoNotOptimize(work.data());
        }
        classified += kClaims;
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? static_cast<double>(classified) / seconds : 0;
    state.counters["claims_per_second"] = rate;
    state.counters["floor"] = kFloorClaimsPerSecond;
    state.counters["ratio_to_floor"] = rate / kFloorClaimsPerSecond;
}

// Lookups per second of the last walk, for the index's ratio.
double g_linearLookups = 0;

std::vector<std::string> LookupNames() {
    std::mt19937 random(2143);
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i)
        names.push_back(i % 4 ? PayerName(static_cast<int>(random() % kPayers)) + " X"
                              : "UNLISTED PAYER " + std::to_string(i));
    return names;
}

template <bool Indexed> void BM_PayerLookup(benchmark::State& state) {
    Practice practice;
    const std::vector<std::string> names = LookupNames();
    int64_t lookups = 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (const std::string& name : names) {
            const int found = Indexed ? practice.payors.FindEntryByName(name)
                                      : practice.payors.FindEntryByNameLinear(name);
            benchmark::DoNotOptimize(found);
        }
        lookups += static_cast<int64_t>(names.size());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(lookups) / seconds : 0;
    state.counters["lookups_per_second"] = rate;
    if (!Indexed)
        g_linearLookups = rate;
    else if (g_linearLookups > 0)
        state.counters["ratio_to_linear_walk"] = rate / g_linearLookups;
}

} // namespace

BENCHMARK(BM_ClassifyClaims)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PayerLookup, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PayerLookup, true)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
