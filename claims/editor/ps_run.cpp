/*
 * Runs the processing of patient statements from the options to the packed transfer file.
 * ProcessPatientStatements writes the list of input files, starts one transfer file and passes the
 * listed paths in turn to ProcessStatementFile. That function appends the statements through
 * WriteStatementGroups, while a RunObserver feeds the dialog, the log and the summary report. At
 * the end the transfer file is packed, or the previous one is put back if a write failed. The
 * current input name, the run counters and the noted write failures are shared state, so the order
 * of the steps matters.
 */
#include "claims/editor/ps_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "claims/archive/calls/archive_calls.h"
#include "claims/editor/patient_statement.h"
#include "claims/editor/ps_insurance_file.h"
#include "claims/editor/ps_options.h"
#include "claims/editor/ps_summary_file.h"
#include "claims/output/packaging.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

namespace fs = platform::fs;
using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

constexpr std::string_view kListDescription = "List of files to process";
// The limit itself is too small: a file of 800 bytes is skipped, one of 801 is listed.
constexpr uint32_t kSmallestStatementFile = 800;

void Warn(const std::string& text) {
    ShellPrompter().Ask(text, "", Buttons::Ok, Icon::Warning);
}

// A failure the user must see in the log and in the run's error count.
void LogRunError(const std::string& text) {
    WriteToProcessLog(text);
    ++LogCounters().hcfa;
}

// `format` must hold exactly one %s. The 512 spare bytes are for the fixed text around the value;
// snprintf would cut a longer result rather than overrun the buffer.
std::string FormatText(const char* format, const std::string& value) {
    std::vector<char> buffer(value.size() + 512);
    std::snprintf(buffer.data(), buffer.size(), format, value.c_str());
    return buffer.data();
}

// Shows every statement on the dialog, notes each practice in the log and
// lists each statement in the summary.
class RunObserver final : public StatementGroupObserver {
public:
    RunObserver(ProgressDisplay* dialog, CSummaryReportPS& report)
        : dialog_(dialog), report_(report) {}

    // Runs before a page of the new group is reported, so lastPractice_ is still that of the group
    // just ended. At the start of an input it is empty.
    void GroupStarting(size_t) override {
        WriteToProcessLog("Processed practice:" + lastPractice_ + " \n");
    }
    void StatementStarting(size_t position) override {
        if (dialog_) dialog_->SetClaimCounter(std::to_string(position + 1));
    }
    // Also called for held-back pages, so the summary lists them with `written` false. heldBack_
    // therefore counts pages, the same unit as list.offsets.
    void StatementDone(size_t, const CPatientStatement& s, bool written) override {
        lastPractice_ = s.Value(kPsCheckAddressName);
        if (dialog_) {
            dialog_->SetBillType(lastPractice_);
            dialog_->SetTaxId("");
        }
        report_.Add(s.Value(kPsAccountNumber), s.Value(kPsPatientAddressName),
                    s.Value(kPsClosingDate), s.Value(kPsNewBalance), written);
        if (!written) ++heldBack_;
    }
    const std::string& LastPractice() const { return lastPractice_; }
    uint32_t HeldBack() const { return heldBack_; }

private:
    ProgressDisplay* dialog_;
    CSummaryReportPS& report_;
    std::string lastPractice_;
    uint32_t heldBack_ = 0;
};

// Replaces the statement records of the transfer file by a ZIP archive of the
// same name that holds them under a unique ".ldo" name. False when they
// could not be packed (the log says where they stay).
bool PackTransferFile(const std::string& programDir) {
    const std::string transfer = JoinDirName(programDir, kTransferFileName);
    // With a missing or empty transfer file there is nothing to pack, which counts as success.
    if (!fs::Exists(transfer)) return true;
    if (fs::FileSize(transfer) == 0) {
        fs::RemoveFile(transfer);
        return true;
    }
    const std::string base =
        MakeVersionedOutputName(programDir, ".ldo", TheRunCounters().grandStatements);
    const std::string entry = base + ".ldo";
    const std::string packed = JoinDirName(programDir, entry);
    fs::RemoveFile(packed);
    // The records move to the ".ldo" name first, which frees the transfer name for the archive.
    // The rename refuses a taken name, hence the removal before it.
    fs::Status moved = fs::RenameNoReplace(transfer, packed);
    if (!moved) {
        ChmodByParts("Patient Status NSF", programDir, "", entry, "", 0600);
        moved = fs::RenameNoReplace(transfer, packed);
    }
    if (!moved) {
        LogRunError("***ERROR*** PS: Can't rename " + transfer + " to " + packed +
                    " for packing, Cause:" + moved.message + "\n");
        return false;
    }
    // The ".ldo" file is removed only after the archive has been made, since it holds the records
    // until then.
    if (CompressFiles(programDir, entry, std::string(kTransferFileName), 1)) {
        fs::RemoveFile(packed);
        return true;
    }
    // The statements are only in the .ldo file now: it stays, and no
    // partial archive is left to be sent in its place.
    fs::RemoveFile(transfer);
    LogRunError("***ERROR*** PS: Could not pack " + packed + " into " + transfer +
                "; the statements stay in " + packed + ". Process the statements again.\n");
    return false;
}

} // namespace

void WritePatientStatementLogHeader(const CPSOptions& options) {
    FormatClockStrings();
    const RunClock clock = CurrentRunClock();
    WriteToProcessLog("============================================================\n");
    WriteToProcessLog("=================== NEW PROCESS ON " + clock.DateSlashed + " at " +
                      clock.TimeColon + "========\n");
    WriteToProcessLog("Process Description:    Type: \t\t\tPS\n");
    WriteToProcessLog("                        Version:        " + GetVersionString() + "\n");
    WriteToProcessLog("                        Version Date:   " + GetVersionDate() + "\n");
    WriteToProcessLog("                        Doctor Dir:     " + options.PatStatDir + "\n");
    WriteToProcessLog("                        Claim Pattern:  " + options.PatStatFilename + "\n");
    WriteToProcessLog("                        Insurance Dir:  " + Shell().programDir + "\n");
}

// Rewrites the list of input paths, one per line. The list is opened before the search, so an
// empty directory setting or a search without a match leaves an empty list and not the old one. If
// it cannot be opened, nothing is searched.
void BuildStatementFileList(std::string_view directory, std::string_view pattern) {
    fs::TextFile list;
    if (!OpenFileChecked(list, "w", kListDescription, Shell().programDir, "", kStatementFileList,
                         ""))
        return;
    std::vector<std::string> lines;
    if (!directory.empty()) {
        const std::string dir = WithTrailingSeparator(std::string(directory));
        const std::string search = dir + std::string(pattern);
        FindRecord record;
        // A result of 0 means a match, and `record` is then already filled, hence the do-while
        // below.
        if (FindFirstMatch(search, 0, record) != 0) {
            const std::string text = FormatText(
                "***WARNING*** No files matching '%s' found. If you expected to find some, select "
                "Setup in the Process menu, activate the <Patient Statement> tab, and make sure "
                "that the fields <Patient Statements Directory> and <Patient Statements File "
                "Name> contains correct values.",
                search);
            ShellPrompter().Ask(text, "", Buttons::Ok, Icon::None);
            WriteToProcessLog(text + "\n");
        } else {
            do {
                // A directory is no statement file.
                if (record.attributes & kAttrDirectory) continue;
                // Each real file once, under its name on disk: two names
                // that differ only in case are two files. Only the order
                // compares the lower-cased names.
                const std::string& name = record.name;
                if (GetFileLengthByParts("Claim", dir, "", name, "") <= kSmallestStatementFile) {
                    ShellPrompter().Ask("***WARNING*** The file '" + dir + name +
                                            "' is too small to have even one claim in it. "
                                            "Delete the file to prevent this message from "
                                            "repeating.",
                                        "", Buttons::Ok, Icon::None);
                    // In a do-while, `continue` goes to the condition, so FindNextMatch still runs
                    // and the loop moves on.
                    continue;
                }
                // Descending byte order of the lower-cased lines: before the
                // first smaller one.
                std::string line = dir + name + "\n";
                const std::string lower = platform::text::LowerAscii(line);
                // An insertion sort that keeps equal lines in the order they were found: with "b"
                // and "a" in the list, "B" goes between them.
                auto at = lines.begin();
                while (at != lines.end() && !(platform::text::LowerAscii(*at) < lower))
                    ++at;
                lines.insert(at, std::move(line));
            } while (FindNextMatch(record) == 0);
        }
        CloseFindMatch();
    }
    for (const std::string& line : lines)
        list.Write(line);
    list.Close();
}

// Returns the number of pages found, held-back ones included, or 0 if the input could not be
// processed. `heldBack` may be null and is added to, not set. The caller must set the current
// input name first: log and summary take the name from there, while the data come from `path`. The
// summary parts at the end are written after a failure too.
uint32_t ProcessStatementFile(ProgressDisplay* dialog, CPSMedicFile& output, std::string_view path,
                              const CPSOptions& options, CSummaryReportPS& report,
                              CSummaryFilePS& summary, uint32_t* heldBack) {
    const ShellState& shell = Shell();
    uint32_t statements = 0;
    const std::string name = GetCurrentInputName(), extension = GetCurrentInputExtension();
    WriteToProcessLog("-----------------------------------------------------------\n");
    WriteToProcessLog("PS: Opening Directory: " + shell.claimsDir + " File: " + name + extension +
                      "\n");
    if (dialog) {
        dialog->ClearFileInfo();
        dialog->SetPhaseLine("Patient Stat.:Reading Claims and Editing:");
        dialog->SetBillTypeLabel("Practice:");
        dialog->SetTaxIdLabel("");
        dialog->SetPassedCounter("");
        dialog->SetFailedCounter("");
    }
    summary.WriteFileHeader("Patient Statements", shell.claimsDir, name, extension);

    if (!output.OpenForAppend()) {
        Warn("Could not open insurance file <" + output.FileName() + ">! Cannot process.");
    } else {
        CPatientStatement statement;
        PsStatementList list;
        const std::string file(path);
        // Each step is tried if the one before worked; the first failure warns and leaves
        // `statements` at 0. Once OpenStatementFile has worked, both remaining branches must close
        // the statement file.
        if (!statement.LoadFormDatabase(shell.programDir)) {
            Warn("Could not read Patient Statement field position file (missing file or error "
                 "in file <" +
                 WithTrailingSeparator(shell.programDir) + "ps_db.dat>)! Cannot process.");
        } else if (!statement.OpenStatementFile(file)) {
            Warn("Could not open Patient Statement File <" + file + ">! Cannot process.");
        } else if (!statement.BuildStatementList(dialog, list, file)) {
            Warn("Could not create Patient Statement List! Cannot process.");
            statement.CloseStatementFile();
        } else {
            statements = static_cast<uint32_t>(list.offsets.size());
            if (dialog) {
                dialog->SetPhaseLine("Processing Patient Statements...");
                dialog->SetBillTypeLabel("Practice:");
                dialog->SetTaxIdLabel("");
                dialog->SetOfCounter(std::to_string(statements));
            }
            RunObserver observer(dialog, report);
            WriteStatementGroups(output, statement, list, options, &observer);
            if (heldBack != nullptr) *heldBack += observer.HeldBack();
            // No GroupStarting follows the last group, so its practice is logged here.
            WriteToProcessLog("Processed practice:" + observer.LastPractice() + " \n");
            WriteToProcessLog("Total claims in " + std::to_string(statements) + "\n");
            statement.CloseStatementFile();
        }
        // Runs after a failed read as well, so the transfer file is closed before the next input
        // opens it again.
        output.Close();
    }

    summary.AppendErrorFile();
    summary.WriteProcessSummaryHeader(shell.claimsDir);
    report.Write(summary, statements);
    // The report is shared by the inputs of a run; without this the next one would list these
    // statements again.
    report.Clear();
    return statements;
}

// Makes one transfer file from the listed inputs. If the list cannot be opened, the result keeps
// its defaults and no closing question is asked.
PsRunResult ProcessPatientStatements(ProgressDisplay* dialog) {
    const std::string programDir = Shell().programDir;
    CPSOptions options;
    CPSMedicFile output;
    CSummaryFilePS summary;
    CSummaryReportPS report;
    PsRunResult result;
    // Failures noted earlier would otherwise turn up in this run's result and warning.
    ResetReportWriteFailures();

    if (dialog) dialog->ResetCarrierRows();
    options.Load(programDir);
    if (TheProcessLog().IsOpen()) WritePatientStatementLogHeader(options);
    output.SetDirectory(programDir);
    output.SetFileName(std::string(kTransferFileName));
    // PackTransferFile derives the ".ldo" name from these counters, so they are loaded before it
    // runs.
    LoadRunCounters(TheRunCounters());
    BuildStatementFileList(options.PatStatDir, options.PatStatFilename);

    fs::TextFile list;
    if (OpenFileChecked(list, "r", kListDescription, programDir, "", kStatementFileList, "")) {
        summary.RemovePrevious();
        summary.Open("w");
        WriteToProcessLog("------------\nPS: Now begin PROCESS.\n");
        // Called once per run, since it starts an empty transfer file; the inputs are then
        // appended to it.
        if (!output.Create()) {
            // An unsent transfer file that cannot be kept under a backup name
            // stays as it is: nothing is appended to it.
            LogRunError("***ERROR*** PS: Could not start the transfer file " + output.FilePath() +
                        ": the unsent one cannot be backed up. No statement was processed.\n");
            summary.Close();
            list.Close();
            WriteToProcessLog("!!!!!!!!!!!!! END OF PROCESS !!!!!!!!!!!!!!!\n\n\n\n");
            result.writeFailure = TheReportWriteFailures().Text();
            return result;
        }
        std::string line;
        // One path per line: a path may hold blanks.
        while (list.ReadLine(line)) {
            // Strips control characters such as the CR of a CR LF line end, but not a trailing
            // blank, whose code is 32.
            while (!line.empty() && static_cast<unsigned char>(line.back()) < 32)
                line.pop_back();
            if (IsBlank(line)) continue;
            if (dialog) {
                dialog->SetPhaseLine("Patient Stat.:Reading Claims and Editing");
                dialog->SetFileLine(FormatText("%-8.128s", line));
            }
            const std::string base = fs::BaseName(fs::MapWindowsPath(line));
            // The last period splits the name: "pat.01.txt" gives "pat.01" and ".txt". Without a
            // period, substr with npos returns the whole name and the extension is empty.
            const size_t dot = base.rfind('.');
            SetCurrentInputFile(base.substr(0, dot),
                                dot == std::string::npos ? std::string() : base.substr(dot));
            result.statements += ProcessStatementFile(dialog, output, line, options, report,
                                                      summary, &result.heldBack);
        }
        // The summary is closed before it is copied and before the editor may open it, so both
        // come after its last write.
        summary.Close();
        summary.CopyToLatest();
        // The flag spans the run: one failed record in one input discards the new records of all
        // inputs.
        if (output.WriteFailed()) {
            // A cut transfer file would send the host part of the
            // statements: the previous one stays the transfer file.
            if (!output.RestorePrevious())
                LogRunError("***ERROR*** PS: Could not put the previous transfer file back to " +
                            output.FilePath() + "\n");
        } else if (!PackTransferFile(programDir)) {
            result.packingFailed = true;
        }
        list.Close();
        // Taken after the files are closed, so that failures noted on closing are included. The
        // summary alone can cause an entry, which is why the message below asks WriteFailed()
        // which text fits.
        result.writeFailure = TheReportWriteFailures().Text();
        if (!result.writeFailure.empty())
            ShellPrompter().Ask(
                "***ERROR*** Could not write " + result.writeFailure +
                    (output.WriteFailed()
                         ? ". The statements of this run were not prepared for sending: the "
                           "previous transfer file is kept. Free space on the disk and process "
                           "the statements again."
                         : ". The statement summary of this run is incomplete. Free space on the "
                           "disk and process the statements again."),
                "", Buttons::Ok, Icon::Warning);
        char question[300];
        // With 10 pages found and 2 held back, the message says 8 processed and 2 held back. The
        // difference cannot go below zero, since the held-back pages are among those found.
        if (result.heldBack == 0)
            std::snprintf(question, sizeof question,
                          "Finished processing Patient Statements: %u statements processed. Do "
                          "you want to open the summary file?",
                          result.statements);
        else
            // A held-back statement is not sent: it is not counted as
            // processed, and the user is told to look for it.
            std::snprintf(question, sizeof question,
                          "Finished processing Patient Statements: %u statements processed, %u "
                          "held back and not sent (marked NOT SENT in the summary). Do you want "
                          "to open the summary file?",
                          result.statements - result.heldBack, result.heldBack);
        if (ShellPrompter().Ask(question, "", Buttons::YesNo, Icon::Question) == Answer::Yes)
            OpenInTextEditor(CSummaryFilePS::GetFileName(), true);
    }
    WriteToProcessLog("!!!!!!!!!!!!! END OF PROCESS !!!!!!!!!!!!!!!\n\n\n\n");
    return result;
}

} // namespace corvix
