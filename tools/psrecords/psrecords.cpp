// psrecords: writes the statement records of one statement print file to
// standard output, as the statement run appends them to the transfer file.
//   psrecords [-c NUMBER] [-b] [-l N] [-v] PROGRAMDIR STATEMENTFILE
// PROGRAMDIR holds ps_db.dat and the statement site list siteIdPS.dat (which
// the list updates as the run does), and may hold the statement settings
// PatStat.ini, which give the customer number, the card backing and the
// label-set override as the run reads them. -c sets the customer number, -b
// the card backing, -l N names label set N instead of the labels; each
// overrides the settings file. The records
// carry the run date 090101, so the output is the same on every run.
// With -v it prints instead, per sorted statement, its offset, continuation
// flag, whether it starts a practice group, and its key fields.
// Boxes are printed on stderr, and so is the count of statements held back
// because an amount was wider than its field. Exit status: 0 on success, 1 on a failure,
// 2 bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "claims/editor/patient_statement.h"
#include "claims/editor/ps_insurance_file.h"
#include "claims/editor/ps_options.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace {

using corvix::CPatientStatement;

int Usage() {
    std::fprintf(stderr,
                 "usage: psrecords [-c NUMBER] [-b] [-l N] [-v] PROGRAMDIR STATEMENTFILE\n");
    return 2;
}

void PrintList(CPatientStatement& statement, const corvix::PsStatementList& list) {
    size_t group = 0;
    for (size_t i = 0; i < list.offsets.size(); ++i) {
        const bool starts = group < list.groupStarts.size() && list.groupStarts[group] == i;
        if (starts) ++group;
        statement.ReadStatement(list.offsets, list.continuation, i);
        std::printf("%zu offset=%lld continued=%d group=%s check=\"%s\" taxid=\"%s\" "
                    "patient=\"%s\" page=\"%s\"\n",
                    i, static_cast<long long>(list.offsets[i]), list.continuation[i],
                    starts ? "start" : "-", statement.Value(corvix::kPsCheckAddressName).c_str(),
                    statement.Value(corvix::kPsTaxId).c_str(),
                    statement.Value(corvix::kPsPatientAddressName).c_str(),
                    statement.Value(corvix::kPsPageNumber).c_str());
    }
}

// Writes the records into a transfer file of a private directory and copies
// it to standard output.
int WriteRecords(CPatientStatement& statement, const corvix::PsStatementList& list,
                 const corvix::CPSOptions& options) {
    char pattern[] = "/tmp/psrecords.XXXXXX";
    const char* work = mkdtemp(pattern);
    if (!work) {
        std::perror("psrecords: temporary directory");
        return 1;
    }
    corvix::CPSMedicFile file;
    file.SetDirectory(work);
    file.SetFileName("ledrio.ldr");
    int status = 1;
    if (file.Create() && file.OpenForAppend()) {
        corvix::WriteStatementGroups(file, statement, list, options);
        file.Close();
        std::fprintf(stderr,
                     "psrecords: %u statement(s) held back: an amount wider than its field\n",
                     file.HeldBackCount());
        std::string bytes;
        if (!platform::fs::Exists(file.FilePath()) ||
            platform::fs::ReadFile(file.FilePath(), bytes).ok()) {
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
            status = 0;
        }
    } else {
        std::fprintf(stderr, "psrecords: cannot write the records\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> customer;
    bool backing = false;
    std::optional<int32_t> labelSet;
    bool verbose = false;
    int opt;
    while ((opt = getopt(argc, argv, "c:bl:v")) != -1) {
        switch (opt) {
        case 'c':
            customer = optarg;
            break;
        case 'b':
            backing = true;
            break;
        case 'l': {
            const auto n = platform::text::ParseInt32(optarg);
            if (!n) return Usage();
            labelSet = *n;
            break;
        }
        case 'v':
            verbose = true;
            break;
        default:
            return Usage();
        }
    }
    if (argc - optind != 2) return Usage();
    const std::string programDir = argv[optind];
    const std::string statementFile = argv[optind + 1];

    corvix::CPSOptions options;
    options.Load(programDir);
    if (customer) options.CustomerNumber = *customer;
    if (backing) options.CreditCardBacking = 1;
    if (labelSet) {
        options.LabelBoxOverwrite = 1;
        options.LabelBoxNb = *labelSet;
    }

    platform::prompt::StderrPrompter prompter;
    corvix::SetShellPrompter(&prompter);
    corvix::Shell().programDir = programDir;
    corvix::PinClockForRegression();
    corvix::FormatClockStrings();

    CPatientStatement statement;
    if (!statement.LoadFormDatabase(programDir)) {
        std::fprintf(stderr, "psrecords: cannot load %s/ps_db.dat\n", programDir.c_str());
        return 1;
    }
    if (!statement.OpenStatementFile(statementFile)) {
        std::fprintf(stderr, "psrecords: cannot open %s\n", statementFile.c_str());
        return 1;
    }
    corvix::PsStatementList list;
    if (!statement.BuildStatementList(nullptr, list, statementFile)) {
        std::fprintf(stderr, "psrecords: cannot build the statement list\n");
        return 1;
    }
    int status = 0;
    if (verbose)
        PrintList(statement, list);
    else
        status = WriteRecords(statement, list, options);
    statement.CloseStatementFile();
    return status;
}
