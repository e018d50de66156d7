/*
 * Drives a claim run and a transmission from the first check to the outcome shown to the user.
 * Process passes its checks, runs the claims behind a progress dialog, judges the result and, if
 * the shell asks for it, uploads; Send starts either an outside transfer program or the
 * communication worker. Both reach the worker through RunWorker, which pumps messages until the
 * worker has ended. The shell record, the log counters and the process log are shared with the
 * code called from here, so the order of resets, closes and reads matters. Outcomes are left in
 * lastProcess_ and lastSend_.
 */
#include "run_drivers.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "claims/checks/pre_run_checks.h"
#include "claims/dialogs/errors_dlg.h"
#include "claims/dialogs/procs_dlg.h"
#include "claims/dialogs/report_chooser.h"
#include "claims/edits/edit_provider_validations.h"
#include "claims/output/packaging.h"
#include "claims/run/ub92_run.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/outside_programs.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/modem_options.h"
#include "main_frame.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

namespace fs = platform::fs;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// Milliseconds handed to each wait between two looks at whether the worker has ended.
constexpr int kWorkerLookMillis = 200;

// The insured-id check over the picture table the pre-run checks load.
class PictureInsuredIdCheck final : public InsuredIdCheck {
public:
    int ValidateInsuredId(int classKey, std::optional<std::string_view> payerId,
                          std::string_view carrierName, std::string_view insuredId,
                          int& errorNumber, std::string& message) const override {
        // The corvix:: prefix picks the free function; the bare name would find this method and
        // call itself without end.
        return corvix::ValidateInsuredId(classKey, payerId, carrierName, insuredId, errorNumber,
                                         message);
    }
};

// The pictures the pre-run checks load live until the end of Process, which
// frees them; the run is given the check over them.
class PictureCheckScope {
public:
    PictureCheckScope() = default;
    ~PictureCheckScope() { FreeInsuredIdPictures(); }
    // Not copyable, because the destructor of a copy would free the shared picture table a second
    // time.
    PictureCheckScope(const PictureCheckScope&) = delete;
    PictureCheckScope& operator=(const PictureCheckScope&) = delete;

    const InsuredIdCheck& Check() const { return check_; }

private:
    PictureInsuredIdCheck check_;
};

// Appends the whole of one file to another in pieces of at most 99
// characters; nothing when either cannot be opened.
void AppendFile(const std::string& from, const std::string& to) {
    fs::TextFile in;
    fs::TextFile out;
    // The source is opened first, so a missing source does not create an empty target file.
    if (!in.Open(fs::ResolveCase(from), "r") || !out.Open(to, "a")) return;
    std::string piece;
    while (in.Gets(piece, 100))
        out.Write(piece);
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return platform::text::LowerAscii(a) < platform::text::LowerAscii(b);
}

// Why the checks before a run refused it, in one line.
std::string StartupProblemsText(int checkErrors) {
    // With 2 check errors and 1 start-up error the text reads "found 2 pre-run error(s) and 1
    // start-up error(s)"; a count of zero is left out together with the "and".
    const int startup = LogCounters().errorPreProc.load();
    std::string text = "the checks before the run found ";
    if (checkErrors > 0) text += std::to_string(checkErrors) + " pre-run error(s)";
    if (checkErrors > 0 && startup > 0) text += " and ";
    if (startup > 0) text += std::to_string(startup) + " start-up error(s)";
    return text + " (see " + SystemErrorFilePath() + ")";
}

} // namespace

// One flag for the whole program, created on first use. It is atomic because the worker clears it
// from its own thread while the user-interface thread polls it.
std::atomic<int>& CommunicationRunning() {
    static std::atomic<int> running{0};
    return running;
}

void WriteRunHeader(int runType) {
    ProcessLog& log = TheProcessLog();
    if (!log.IsOpen()) return;
    FormatClockStrings();
    const RunClock clock = CurrentRunClock();
    const ShellState& shell = Shell();
    fs::TextFile& f = log.File();
    f.Write("============================================================\n");
    f.Printf("=================== NEW PROCESS ON %s at %s========\n", clock.DateSlashed.c_str(),
             clock.TimeColon.c_str());
    // Any run type other than kRunHcfa is labelled UB92.
    f.Printf("Process Description:    Type: \t\t\t%s\n", runType == kRunHcfa ? "HCFA" : "UB92");
    f.Printf("                        Version:        %s\n", GetVersionString().c_str());
    f.Printf("                        Version Date:   %s\n", GetVersionDate().c_str());
    f.Printf("                        Doctor Dir:     %s\n", shell.claimsDir.c_str());
    f.Printf("                        Matching HCFA:  %s\n", shell.hcfaPattern.c_str());
    f.Printf("                        Matching UB92:  %s\n", shell.ubPattern.c_str());
}

UbRunDrivers::UbRunDrivers(const RunDriverParts& parts) : parts_(parts) {}

void UbRunDrivers::SetBusy(int busy) {
    if (parts_.setBusy) parts_.setBusy(busy);
}

// Three gates can refuse the run: no settings file, start-up errors counted earlier, and errors
// found by the checks made here. Each records its reason in lastProcess_ before it shows a
// message.
void UbRunDrivers::Process(int reprocess) {
    ShellState& shell = Shell();
    ProcessLog& log = TheProcessLog();
    SetBusy(1);
    PumpMessages();
    // Stays empty until the checks are about to load pictures, so the earlier refusals have
    // nothing to free.
    std::optional<PictureCheckScope> pictures;

    if (!fs::Exists(fs::ResolveCase(CAppOptions::SettingsPath()))) {
        lastProcess_ = {ProcessEnd::Refused,
                        "the setup is not complete: there is no " + CAppOptions::SettingsPath()};
        ShellPrompter().Ask("You need to complete the Setup procedure before you can process "
                            "claims. Select Setup from the Process menu and fill in the fields on "
                            "each section.",
                            "", Buttons::Ok, Icon::Warning);
    } else if (LogCounters().errorPreProc != 0) {
        // Zero, because CheckAllBeforeRun has not been called on this path; the text then names
        // only the start-up errors.
        lastProcess_ = {ProcessEnd::Refused, StartupProblemsText(0)};
        ReportStartupErrors(0);
        // This path returns early and misses the common ending, so it lowers the busy state
        // itself.
        SetBusy(0);
        return;
    } else {
        // Stays -1 when the log cannot be opened or written.
        logPosition_ = -1;
        // In C's append mode the position is sure to be at the end only after a write, so a blank
        // goes out before Tell is asked where this run's text begins.
        if (log.Open("a") && log.Write(" ")) logPosition_ = log.File().Tell();
        LoadRunCounters(TheRunCounters());
        FormatClockStrings();
        lastUb92Run_.startTime = GetCurrentLocalTime();
        RunLogCounters& counters = LogCounters();
        // These counts are judged after the run, so they must start from zero. errorPreProc is not
        // reset: the branch above has just found it to be zero.
        counters.ub92 = 0;
        counters.hcfa = 0;
        counters.comm8192 = 0;

        // Must precede the checks, which load the pictures, so that a refused run frees them as
        // well.
        pictures.emplace();
        const int checkErrors = CheckAllBeforeRun(true);
        // The checks can report trouble in two ways, by their return value or by raising the
        // counter, and either one refuses the run.
        if (checkErrors > 0 || counters.errorPreProc > 0) {
            lastUb92Run_.endTime = GetCurrentLocalTime();
            lastProcess_ = {ProcessEnd::Refused, StartupProblemsText(checkErrors)};
            ReportStartupErrors(checkErrors);
        } else {
            CProcsDlg dialog;
            dialog.Create();
            if (parts_.windows) parts_.windows->ShowProgress(dialog);
            // Taken again, so that the time spent in the checks does not count as run time.
            lastUb92Run_.startTime = GetCurrentLocalTime();
            shell.runType = kRunUb92;
            if (log.IsOpen()) {
                WriteRunHeader(kRunUb92);
                log.Write("------------\nUB92: Now begin PROCESS.\n");
            }
            // lastUb92Run_ outlives the call, so the count of an earlier run has to be cleared.
            lastUb92Run_.claimsRead = 0;
            ProcessUb92Claims(&dialog, reprocess, lastUb92Run_, &pictures->Check());
            lastUb92Run_.endTime = GetCurrentLocalTime();
            lastProcess_ = JudgeUb92Run(lastUb92Run_, counters.ub92 + counters.hcfa);
            if (parts_.windows) parts_.windows->CloseProgress(dialog);
            dialog.Destroy();

            if (shell.upload == 1) {
                if (log.IsOpen())
                    log.Write("------------\nUPLOAD: Now begin to UPLOAD claims to Corvix.\n");
                shell.runType = kRunUb92;
                // RunWorker returns false when there is no worker, so the pointer is used only
                // after it returned true.
                if (RunWorker(true) && parts_.worker->ReportsReceived()) OpenTodaysReports();
            }

            if (log.IsOpen()) log.Write("!!!!!!!!!!!!! END OF PROCESS !!!!!!!!!!!!!!!\n\n\n\n");
            SetBusy(0);

            // The run counts its "UB92: ***ERROR***" lines, like every failed
            // open, in the system-error count; either counter means the run's
            // output cannot be trusted.
            if (counters.ub92 > 0 || counters.hcfa > 0) {
                // Closed before the viewer opens the same file, so that the text written last is
                // in it.
                log.Close();
                ShellPrompter().Ask("System error(s) have occurred. Unable to process claims "
                                    "until resolved. Hit Ok to view description.",
                                    "", Buttons::Ok, Icon::None);
                if (parts_.dialogs)
                    parts_.dialogs->ShowTextDocument(ProcessLogPath(), "corvix.out");
            } else if (!shell.batchRun) {
                CErrorsDlg results(lastUb92Run_.passed, lastUb92Run_.failed);
                // The report chooser opens only when the results window returns true and a file
                // chooser was supplied.
                if (parts_.windows && parts_.windows->RunResults(results) && parts_.chooser)
                    ChooseAndOpenReport(shell.archiveDir, "Summary", SummaryReportPattern(), ".s*",
                                        false, *parts_.chooser);
            }
        }
        log.Close();
    }

    // Frees the pictures only now, since the run above held a reference to the check inside this
    // scope.
    pictures.reset();
    shell.runType = kRunNone;
    // The refusals that did not return early rely on this call to end the busy state; after a full
    // run it merely repeats it.
    SetBusy(0);
}

void UbRunDrivers::ReportStartupErrors(int checkErrors) {
    // The log has to be closed before AppendFile reads it, or text still buffered would be missing
    // from the copy.
    TheProcessLog().Close();
    AppendFile(ProcessLogPath(), SystemErrorFilePath());
    // The fixed text takes 87 characters and two 32-bit numbers at most 11 each, 109 in all, so
    // 200 leaves room.
    char text[200];
    std::snprintf(text, sizeof text,
                  "Found Some Errors: Can't Run Process! CheckAllBeforeRun reports %d errors, "
                  "ErrorPreProc=%d\n",
                  checkErrors, LogCounters().errorPreProc.load());
    ShellPrompter().Ask(text, "", Buttons::Ok, Icon::Warning);
    if (parts_.dialogs) parts_.dialogs->ShowTextDocument(SystemErrorFilePath(), "OPTIONS.ERR");
}

// Returns false only when there is no worker; true means that it ran to its end, not that the
// transfer succeeded.
bool UbRunDrivers::RunWorker(bool lookFirst) {
    CommunicationWorker* worker = parts_.worker;
    if (worker == nullptr) return false;
    std::atomic<int>& running = CommunicationRunning();
    worker->CreateDialog();
    // Set before Start, because a zero seen by the first look would pass for a finished worker.
    running = 1;
    SetBusy(1);
    worker->Start(running);
    // The worker clears the flag when it is done; an abort confirmed inside a
    // transfer ends its thread with the flag still set, so its end counts too.
    auto done = [&] { return running.load() == 0 || worker->Ended(); };
    // With lookFirst a worker that has already ended costs no wait; without it at least one wait
    // takes place.
    if (lookFirst) {
        while (!done())
            WaitPumpingMessages(kWorkerLookMillis);
    } else {
        do {
            WaitPumpingMessages(kWorkerLookMillis);
        } while (!done());
    }
    worker->DestroyDialog();
    // Only ever set here, so an upgrade seen in one transmission is not forgotten after a later
    // one without it.
    if (worker->UpgradeArrived()) upgrade_ = true;
    SetBusy(0);
    return true;
}

void UbRunDrivers::Send() {
    ShellState& shell = Shell();
    CModemOptions modem;
    modem.Load();
    // Kept so that the end of the function can put it back, whatever the transmission did to the
    // shell's run type.
    const int runType = shell.runType;
    if (modem.SendOverInternet != 0) {
        // The transfer client of the program directory, by absolute path and
        // without arguments; only its end matters, not its exit code.
        const std::string& dir = PublishedOrDefaultOptions().CorvixDir;
        std::string program = FindProgramInDirectory(dir, "Ferrix.EXE");
        // When the search finds nothing, this path is tried instead, which also gives the failure
        // message a program to name.
        if (program.empty()) program = fs::JoinPath(dir, "ferrix");
        // Its exit status tells nobody anything in the window; a batch run
        // passes it on.
        int status = -1;
        if (!RunProgramAndWait({program}, false, {}, &status))
            lastSend_ = {SendEnd::Failed, "the transfer client " + program + " could not start"};
        else if (status != 0)
            lastSend_ = {SendEnd::Failed, "the transfer client ended with exit status " +
                                              std::to_string(status) + " (see its log)"};
        else
            lastSend_ = {SendEnd::Done, ""};
    } else if (RunWorker(false)) {
        // The bulletin-board worker tells the user in its own boxes; it
        // reports no outcome here.
        lastSend_ = {SendEnd::Done, ""};
        // The worker pointer is not null here, because RunWorker has returned true.
        if (parts_.worker->UpgradeArrived() && parts_.window)
            parts_.window->SetTitle(kUpgradeTitle);
        if (parts_.worker->ReportsReceived()) OpenTodaysReports();
    } else {
        lastSend_ = {SendEnd::Failed, "there is no communication worker"};
    }
    shell.runType = runType;
}

// Collects the names of today's reports first, then sorts them and opens each one, so the file
// search is closed before an editor starts.
void UbRunDrivers::OpenTodaysReports() {
    const std::string claimDir = InProgramDirectory(PublishedOrDefaultOptions().ClaimDir);
    // "/data/claims" gives "/data/claims/cvx/"; with no claim directory the pattern is searched
    // without any folder.
    const std::string dir =
        claimDir.empty() ? std::string() : WithTrailingSeparator(claimDir) + "cvx/";
    const platform::clock::LocalTime now = platform::clock::CurrentClock().Now();
    char name[32];
    // Month, day and two-digit year, each padded with a zero: 5 March 2024 gives "030524.i*".
    std::snprintf(name, sizeof name, "%2.2i%2.2i%2.2i.i*", now.month, now.day, now.year % 100);
    std::vector<std::string> reports;
    FindRecord record;
    // A result of 0 means that a record was found; anything else ends the loop.
    for (int more = FindFirstMatch(dir + name, 0, record); more == 0; more = FindNextMatch(record))
        if (!(record.attributes & kAttrDirectory)) reports.push_back(record.name);
    CloseFindMatch();
    std::sort(reports.begin(), reports.end(), LessIgnoringCase);
    // The caller's opener takes the place of the text editor when one was supplied.
    const TextEditorOpener open = parts_.openInEditor ? parts_.openInEditor : OpenInTextEditor;
    for (const std::string& report : reports)
        open(dir + report, true);
}

} // namespace corvix
