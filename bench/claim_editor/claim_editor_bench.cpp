// The claim editor writes the page on screen back into its working copy on
// every move: the bytes before the page, the page, and everything after it
// go to a temporary file that then replaces the working copy. This opens a
// summary over one claim file of 20 MB and writes its first page back
// (WriteBackFirstPage, the most bytes after the page) and its last page
// (WriteBackLastPage, the most before it). In the same run the same file is
// copied with plain 64 KiB stdio reads and writes and renamed over a copy
// (PlainCopy); the write-back benchmarks report bytes per second and their
// ratio to it ("ratio_to_plain_copy").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "claims/editor/editor_doc.h"
#include "claims/input/ub92_form_database.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "testsupport/common/temp_dir.h"

namespace {

constexpr int64_t kFileBytes = 20 * 1024 * 1024;
constexpr int kFieldsPerLine = 4;
using Clock = std::chrono::steady_clock;

double g_plainBytesPerSecond = 0;

// A practice directory with a form of four fields per line, one claim file
// of 20 MB of pages, and the day's summary and brief error file naming it.
struct Day {
    testsupport::common::TempDir dir;
    platform::prompt::ScriptedPrompter prompter;
    std::string claimFile;
    std::string summary;
    int64_t bytes = 0;
    int pages = 0;

    Day() {
        corvix::ShellState& s = corvix::Shell();
        s.programDir = dir.path();
        s.claimsDir = dir.path() + "/claims/";
        s.archiveDir = dir.path() + "/claims/cvx/";
        s.runType = corvix::kRunUb92;
        corvix::SetShellPrompter(&prompter);

        const auto fields = corvix::StandardFormFields();
        const int lines = static_cast<int>(fields.size()) / kFieldsPerLine + 1;
        std::string db = std::to_string(lines) + "\n";
        for (size_t i = 0; i < fields.size(); ++i) {
            db += fields[i].name + " " + std::to_string(1 + i / kFieldsPerLine) + " " +
                  std::to_string(1 + (i % kFieldsPerLine) * 20) + " 18 0\n";
        }
        dir.Put("ub92_db.dat", db);

        std::string page;
        for (int l = 1; l <= lines; ++l) {
            std::string line;
            for (int f = 0; f < kFieldsPerLine; ++f) {
                std::string field = "FIELD " + std::to_string(l * 10 + f);
                field.resize(20, ' ');
                line += field;
            }
            // No trailing blanks: the write-back keeps the page as it is.
            line.resize(line.find_last_not_of(' ') + 1);
            page += line + "\r\n";
        }
        std::string file;
        std::string list;
        while (static_cast<int64_t>(file.size()) + static_cast<int64_t>(page.size()) <=
               kFileBytes) {
            list += std::to_string(file.size()) + "\r\n";
            file += page;
            ++pages;
        }
        bytes = static_cast<int64_t>(file.size());
        claimFile = dir.path() + "/claims/BIG.TXT";
        dir.Put("claims/BIG.TXT", file);
        dir.Put("claims/cvx/eu090101.brf", "[file]\r\n" + claimFile + "\r\n[claimlist]\r\n" + list +
                                               "[endclaimlist]\r\n[errorlist]\r\n");
        summary = dir.path() + "/claims/cvx/ub090101.sum";
        dir.Put("claims/cvx/ub090101.sum", std::string(79, '*') + "\r\n* header\r\n");
    }
};

Day& TheDay() {
    static Day day;
    return day;
}

void PlainCopy(benchmark::State& state) {
    Day& day = TheDay();
    const std::string to = day.dir.path() + "/claims/cvx/plain.edi";
    const std::string temp = day.dir.path() + "/claims/cvx/plain.tmp";
    std::vector<char> block(64 * 1024);
    const auto start = Clock::now();
    for (auto _ : state) {
        std::FILE* in = std::fopen(day.claimFile.c_str(), "rb");
        std::FILE* out = std::fopen(temp.c_str(), "wb");
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), in)) > 0)
            std::fwrite(block.data(), 1, got, out);
        std::fclose(in);
        std::fclose(out);
        std::rename(temp.c_str(), to.c_str());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_plainBytesPerSecond =
        static_cast<double>(day.bytes) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(day.bytes * state.iterations());
}

void WriteBack(benchmark::State& state, bool lastPage) {
    Day& day = TheDay();
    corvix::CEditorDoc doc;
    if (!doc.OnOpenDocument(day.summary)) {
        state.SkipWithError("the summary did not open");
        return;
    }
    if (lastPage) {
        doc.SetCurrentPage(doc.Claim()->GetLastClaimIndex());
        doc.Claim()->ReadPageAt(doc.Claim()->GetWorkingCopyPath(),
                                doc.Claim()->GetClaimOffset(doc.currentPage));
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        doc.Claim()->pageChanged = 1;
        doc.WriteBackClaim();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate =
        static_cast<double>(day.bytes) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(day.bytes * state.iterations());
    if (g_plainBytesPerSecond > 0)
        state.counters["ratio_to_plain_copy"] = rate / g_plainBytesPerSecond;
    if (platform::fs::FileSize(doc.Claim()->GetWorkingCopyPath()) != day.bytes)
        state.SkipWithError("the working copy changed its size");
    doc.OnCloseDocument();
}

void WriteBackFirstPage(benchmark::State& state) {
    WriteBack(state, false);
}

void WriteBackLastPage(benchmark::State& state) {
    WriteBack(state, true);
}

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBackFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBackLastPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
