// Large setup lists: a tax-id CSV of N UPIN lines imported into an empty
// list (ImportTaxIds), and an xtraPr.dat of N names in reversed order opened
// by the Payer Names page (CExtraPayerNamesPP::Open, which loads and sorts
// the lines). N is 10,000 and 100,000. In the same run each file is read
// line by line with buffered stdio; the program prints each step's ratio to
// that plain read, so a step that grows faster than its file shows as a
// ratio that grows with N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/extra_payer_names_page.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/pin_info.h"
#include "claims/tables/tax_id_csv.h"
#include "claims/tables/tax_id_list.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "testsupport/common/files.h"
#include "testsupport/common/ratio_reporter.h"
#include "testsupport/common/temp_dir.h"

namespace {

class NoDialogs final : public corvix::ExtraPayerInfoDialogs {
public:
    bool RunExtraPayerInfo(corvix::CExtraPayerInfoDlg&) override { return false; }
};

struct Files {
    testsupport::common::TempDir dir{"corvix-setuplistsbench"};
    platform::prompt::ScriptedPrompter prompter;

    Files() {
        corvix::Shell().programDir = dir.path();
        corvix::SetShellPrompter(&prompter);
        for (int n : {10000, 100000}) {
            std::string csv, names;
            for (int i = 0; i < n; ++i) {
                char line[96];
                // Distinct nine-digit tax ids, each with one UPIN.
                std::snprintf(line, sizeof line, "EIN,%09d,UPIN,U%05d\r\n", 100000000 + i,
                              i % 100000);
                csv += line;
                // Names in reversed order: the worst case of a sorted insert.
                std::snprintf(line, sizeof line, "PAYER NAME %07d|60054\r\n", n - i);
                names += line;
            }
            testsupport::common::WriteWholeFile(CsvPath(n), csv);
            testsupport::common::WriteWholeFile(NamesDir(n) + "/xtraPr.dat", names);
        }
    }
    std::string CsvPath(int n) const { return dir.path() + "/ids" + std::to_string(n) + ".csv"; }
    std::string NamesDir(int n) const {
        const std::string d = dir.path() + "/names" + std::to_string(n);
        platform::fs::MakeDirectory(d);
        return d;
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

size_t ReadLines(const std::string& path) {
    size_t lines = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f))
        ++lines;
    std::fclose(f);
    return lines;
}

void BM_ReadCsv(benchmark::State& state) {
    const std::string path = TheFiles().CsvPath(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadLines(path));
}

void BM_ImportTaxIds(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = TheFiles().CsvPath(n);
    corvix::Shell().programDir = TheFiles().dir.path(); // where import.log goes
    corvix::CPinInfo::CPayerInfoList payers;
    for (auto _ : state) {
        corvix::CTaxIdList list;
        const corvix::TaxIdImportResult result = corvix::ImportTaxIds(list, payers, path);
        if (!result.completed || list.GetSize() != static_cast<size_t>(n))
            state.SkipWithError("the import did not take every line");
    }
}

void BM_ReadNames(benchmark::State& state) {
    const std::string path = TheFiles().NamesDir(static_cast<int>(state.range(0))) + "/xtraPr.dat";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadLines(path));
}

void BM_OpenPayerNamesPage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    corvix::Shell().programDir = TheFiles().NamesDir(n);
    NoDialogs dialogs;
    for (auto _ : state) {
        corvix::CExtraPayerNamesPP page(dialogs);
        page.Open();
        if (page.Lines().size() != static_cast<size_t>(n))
            state.SkipWithError("the page did not show every name");
    }
}

} // namespace

BENCHMARK(BM_ReadCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTaxIds)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPayerNamesPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::common::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* n : {"10000", "100000"}) {
        const std::string arg = std::string("/") + n;
        std::printf("N=%s\n", n);
        reporter.PrintRatio("  tax-id import", "import / read", "BM_ImportTaxIds" + arg,
                            "BM_ReadCsv" + arg);
        reporter.PrintRatio("  payer names page", "open / read", "BM_OpenPayerNamesPage" + arg,
                            "BM_ReadNames" + arg);
    }
    benchmark::Shutdown();
    return 0;
}
