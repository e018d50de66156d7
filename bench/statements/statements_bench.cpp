// A statement file of 50,000 statements of 60 lines, from a few practices,
// goes through the statement run's steps: the statement list (one pass over
// the file reading the key fields, then the sort), the reader (every field
// of every statement, in sorted order) and the record writer. In the same
// run the same file is read line by line with buffered stdio (ReadLines).
// Each benchmark reports MB/s of the print file and statements per second;
// the run's steps also their ratio to reading the lines
// ("ratio_to_read_lines").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "claims/editor/patient_statement.h"
#include "claims/editor/ps_insurance_file.h"
#include "claims/editor/ps_options.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

constexpr int kStatements = 50000;
constexpr int kLines = 60;
using Clock = std::chrono::steady_clock;

// Seconds per iteration of the plain read, stored by Report for BM_ReadLines. It stays 0 when that
// benchmark is filtered out, and the ratio is then left off.
double g_readLinesSeconds = 0;

// Overwrites text at a 0-based column, padding with spaces first and keeping whatever lies beyond
// it. Place("100 MAIN ST", 40, "09/01/2001") grows 11 characters to 50, with the date in columns
// 40 to 49.
std::string Place(std::string line, size_t column, const std::string& text) {
    if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
    line.replace(column, text.size(), text);
    return line;
}

struct StatementFile {
    testsupport::common::TempDir dir{"corvix-statementbench"};
    std::string path = dir.path() + "/stmt.txt";
    size_t bytes = 0;

    StatementFile() {
        corvix::Shell().programDir = dir.path();
        corvix::FormatClockStrings();
        // Entries give field name, line, column and width. Lines count from 1 and columns from 0,
        // so TAX_ID 1 40 10 is the text placed at column 40 of lines[0] below. Moving a field
        // means changing both places.
        std::string db = "60 lines per statement\r\n"
                         "CHECK_ADDRESS_NAME 1 0 30\r\nCHECK_ADDRESS_ADDRESS1 2 0 30\r\n"
                         "CHECK_ADDRESS_CITYSTATEZIP 3 0 30\r\nOFFICE_PHONE 3 40 14\r\n"
                         "TAX_ID 1 40 10\r\nPAGE_NUMBER 1 60 3\r\nCLOSING_DATE 2 40 10\r\n"
                         "PATIENT_ADDRESS_NAME 8 5 30\r\nPATIENT_ADDRESS_ADDRESS1 9 5 30\r\n"
                         "PATIENT_ADDRESS_CITYSTATEZIP 10 5 30\r\nACCOUNT_NUMBER 8 50 12\r\n"
                         "COMMENT_TEXT_H32 55 0 30\r\nCOMMENT_TEXT_H33 55 30 30\r\n"
                         "AMOUNT_DUE 58 60 12\r\n";
        for (int i = 1; i <= 6; ++i) {
            db += "LABEL_" + std::to_string(i) + " 50 " + std::to_string(i * 12) + " 10\r\n";
            db += "AMOUNT_" + std::to_string(i) + " 51 " + std::to_string(i * 12) + " 10\r\n";
        }
        for (int n = 1; n <= 18; ++n) {
            const std::string line = std::to_string(14 + 2 * n);
            db += "SERVICE_DATE_" + std::to_string(n) + " " + line + " 0 10\r\n";
            db += "SERVICE_DESCRIPTION_" + std::to_string(n) + " " + line + " 11 30\r\n";
            db += "SERVICE_CHARGE_" + std::to_string(n) + " " + line + " 42 10\r\n";
            db += "SERVICE_PAYMENT_" + std::to_string(n) + " " + line + " 53 10\r\n";
            db += "SERVICE_BALANCE_" + std::to_string(n) + " " + line + " 64 10\r\n";
        }
        testsupport::common::WriteWholeFile(dir.path() + "/ps_db.dat", db);

        std::string text;
        // Reserves 120 MB, more than the statements need, so appending does not reallocate the
        // text.
        text.reserve(static_cast<size_t>(kStatements) * 2400);
        const char* practices[] = {"NORTH CLINIC", "SOUTH CLINIC", "EAST FAMILY PRACTICE"};
        for (int s = 0; s < kStatements; ++s) {
            // Cycles 0, 1, 2 from one statement to the next, so no practice's statements lie
            // together in the file.
            const int practice = (s * 7) % 3;
            std::string lines[kLines];
            lines[0] = Place(Place(practices[practice], 40, "85000000" + std::to_string(practice)),
                             60, "1");
            lines[1] = Place("100 MAIN ST", 40, "09/01/2001");
            lines[2] = Place("ALBUQUERQUE NM 87101", 40, "(505) 555-1212");
            // 7919 shares no factor with 50,000, so each patient number occurs exactly once, in
            // scattered order: s = 1 gives 7919, s = 7 gives 5433. The largest product, about 396
            // million, still fits an int.
            lines[7] = Place(Place("", 5, "PATIENT " + std::to_string(s * 7919 % kStatements)), 50,
                             "ACCT" + std::to_string(s));
            lines[8] = Place("", 5, "12 ELM ST");
            lines[9] = Place("", 5, "TAOS NM 87571");
            for (int n = 1; n <= 6; ++n) {
                std::string& row = lines[13 + 2 * n];
                row = Place(row, 0, "08/1" + std::to_string(n) + "/2001");
                row = Place(row, 11, "OFFICE VISIT LEVEL " + std::to_string(n));
                row = Place(row, 42, "$1,045.00");
                // The minus trails the payment. 1,045.00 less 20.00 leaves the 1,025.00 balance,
                // and six such rows make the $6,150.00 amount due.
                row = Place(row, 53, "20.00-");
                row = Place(row, 64, "1,025.00");
            }
            // The sixth label is empty though its amount is filled; Place then only pads the label
            // line to column 72.
            const char* labels[] = {"CURRENT", "31-60", "61-90", "91-120", "121 & UP", ""};
            for (int i = 1; i <= 6; ++i) {
                lines[49] = Place(lines[49], static_cast<size_t>(i * 12), labels[i - 1]);
                lines[50] = Place(lines[50], static_cast<size_t>(i * 12), "1,234.56");
            }
            lines[54] = Place("PLEASE REMIT THE BALANCE", 30, "WITHIN THIRTY DAYS. THANK YOU");
            lines[57] = Place("", 60, "$6,150.00");
            for (const std::string& l : lines)
                text += l + "\r\n";
        }
        testsupport::common::WriteWholeFile(path, text);
        bytes = text.size();
    }
};

// Builds the file on the first call. Both benchmarks call this before their timed loops, so
// generating the text is not measured.
StatementFile& File() {
    static StatementFile file;
    return file;
}

// Averages elapsed over the iterations. A call with ratio false stores the baseline; one with
// ratio true divides the baseline by its own time, so 0.1 s against 0.5 s shows 0.2 and a slower
// step shows a smaller number.
void Report(benchmark::State& state, Clock::duration elapsed, bool ratio) {
    const double seconds =
        std::chrono::duration<double>(elapsed).count() / static_cast<double>(state.iterations());
    if (seconds <= 0) return;
    state.counters["MB/s"] = static_cast<double>(File().bytes) / 1e6 / seconds;
    state.counters["statements/s"] = kStatements / seconds;
    if (ratio && g_readLinesSeconds > 0)
        state.counters["ratio_to_read_lines"] = g_readLinesSeconds / seconds;
    if (!ratio) g_readLinesSeconds = seconds;
}

void BM_ReadLines(benchmark::State& state) {
    StatementFile& file = File();
    Clock::duration elapsed{};
    size_t lines = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::FILE* f = std::fopen(file.path.c_str(), "rb");
        char buffer[500];
        // The generated lines are far shorter than the 498 characters one call can take, so each
        // call reads one whole line, 3,000,000 per iteration.
        while (std::fgets(buffer, 499, f))
            ++lines;
        std::fclose(f);
        elapsed += Clock::now() - start;
    }
    benchmark::DoNotOptimize(lines);
    Report(state, elapsed, false);
}

// The clock covers the whole run, from loading the form database to closing both files; only the
// options and the count check are outside it.
void BM_ListReadWrite(benchmark::State& state) {
    StatementFile& file = File();
    corvix::CPSOptions options;
    options.CustomerNumber = "123456";
    Clock::duration elapsed{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        corvix::CPatientStatement statement;
        statement.LoadFormDatabase(file.dir.path());
        statement.OpenStatementFile(file.path);
        corvix::PsStatementList list;
        statement.BuildStatementList(nullptr, list, file.path);
        corvix::CPSMedicFile out;
        out.SetDirectory(file.dir.path());
        out.SetFileName("ledrio.ldr");
        // The directory is shared by all iterations, so a record file left by an earlier one is
        // removed before Create.
        platform::fs::RemoveFile(out.FilePath());
        out.Create();
        out.OpenForAppend();
        // Takes the statement object along with the list, so the statement file stays open until
        // the groups are written.
        corvix::WriteStatementGroups(out, statement, list, options);
        out.Close();
        statement.CloseStatementFile();
        elapsed += Clock::now() - start;
        // A list of the wrong length would make the speed meaningless, so it is reported as an
        // error.
        if (list.offsets.size() != kStatements) state.SkipWithError("wrong statement count");
    }
    Report(state, elapsed, true);
}

} // namespace

// Must be registered before BM_ListReadWrite: benchmarks run in this order, and the second needs
// the baseline the first stores.
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ListReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
