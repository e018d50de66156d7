/*
 * Carries one session from the stored options to its closing box. CommWorkerThread builds a
 * Session on its stack and Run drives it: the options go into a parameter block, and each library
 * entry point gets that same block. The block points back into the session's counters and error
 * text and at the shared abort flag, so results come back through it while the user-interface
 * thread can ask for a stop. After each step Run looks at the abort flag before it looks at the
 * result, and every way out withdraws the published abort flag pointer or leaves before it was
 * set.
 */
#include "commfront/comm_worker.h"

#include "bbs/DialtorSettings.h"
#include "claims/tables/modem_options.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace corvlink {
namespace {

using platform::prompt::Buttons;
using platform::prompt::Icon;

constexpr int kTries = 3;
// The abort flag is 0 for none, 1 once the main dialog asks for a stop, 2 while the library's
// question is showing and 3 when the user confirmed there.
constexpr int kConfirmedAbort = 3;

// The parts of the closing texts that depend on the counters.
struct Counters {
    int upgradeFiles = 0;
    int reportFiles = 0;
    int claimFilesSent = 0;
    int statsFilesSent = 0;
    int statementFilesSent = 0;
};

// With 2 claim files and 1 statement the opening is followed by "2 claim file(s)  and 1 patient
// statements(s)  was(were) sent to Corvix BBS."; with no statements the middle part drops out.
std::string SentFilesText(const std::string& opening, const Counters& c) {
    std::string text = opening + std::to_string(c.claimFilesSent) + " claim file(s) ";
    if (c.statementFilesSent > 0)
        text += " and " + std::to_string(c.statementFilesSent) + " patient statements(s) ";
    return text + " was(were) sent to Corvix BBS.";
}

std::string ReportsPhrase(const Counters& c) {
    return c.reportFiles > 0 ? "Some reports were received, " : "No reports were received, ";
}

std::string InDirectory(const std::string& dir, const char* name) {
    return platform::fs::ResolveCase(platform::fs::JoinPath(dir, name));
}

// Keeps references to the context, the exports and the flags, so all three must outlive it, and
// context.flags must not be null. It must also stay at one address once BuildBlock has run,
// because params_ points at its own members.
class Session {
public:
    Session(const WorkerContext& context, const dialtor::DialtorExports& exports,
            std::shared_ptr<dialtor::SessionClock> clock)
        : context_(context), exports_(exports),
          clock_(clock ? std::move(clock) : dialtor::DefaultSessionClock()), flags_(*context.flags),
          options_(context.startDirectory) {}

    int Run();

private:
    void Box(const std::string& text) {
        platform::prompt::Prompter* prompter =
            context_.owner ? context_.owner->GetPrompter() : nullptr;
        // Without an owner window or a prompter the text is dropped and the session carries on.
        if (prompter) prompter->Ask(text, "Corvlink", Buttons::Ok, Icon::Warning);
    }
    // Needs BuildBlock to have run, which makes StatusLine non-null. The buttons are reset through
    // the context's callback, which the main dialog posts to its own thread.
    void ResetDialog() {
        params_.StatusLine->SetWindowText("");
        flags_.workerRunning = 0;
        if (context_.resetButtons) context_.resetButtons();
    }
    // After an entry point: true when the user confirmed an abort in the
    // library, which ends the session where it stands.
    bool Confirmed() const { return flags_.abortFlag.load() == kConfirmedAbort; }
    bool Aborted() const { return flags_.abortFlag.load() != 0; }
    // Calls `step` up to three times, again only while it failed and no
    // abort was asked for. False when an abort was confirmed.
    template <class Step> bool Retry(Step step, int& result) {
        // A step returns 0 for failure: results 0, 0, 1 take three calls and leave 1 in result. An
        // unconfirmed abort stops the tries but still returns true, so callers test Aborted()
        // before they trust result.
        for (int i = 0; i < kTries; ++i) {
            result = step();
            if (Confirmed()) return false;
            if (result != 0 || Aborted()) break;
        }
        return true;
    }
    // Leaves the status line and buttons alone; the main dialog resets them once it learns that
    // the worker has ended.
    int EndedByConfirmedAbort() {
        flags_.workerRunning = 0;
        flags_.sessionAbortFlag = nullptr;
        return 0;
    }
    void HangUp() { exports_.QnxDisconnectAndHangUp(&params_); }
    void BuildBlock();
    void MovePatchLog();
    std::string Summary(int64_t connectedSeconds);

    const WorkerContext& context_;
    const dialtor::DialtorExports& exports_;
    std::shared_ptr<dialtor::SessionClock> clock_;
    FrontEndFlags& flags_;
    corvix::CModemOptions options_;
    dialtor::CommParams params_;
    dialtor::CWnd ownStatusLine_;
    Counters counters_;
    std::string errorText_;
};

// Copies the options, so Load must come first; the counters, error text and abort flag go in by
// address and stay live during the session.
void Session::BuildBlock() {
    params_.ComPort = options_.ComPort;
    params_.ModemType = options_.ModemType;
    params_.BaudRate = options_.BaudRate;
    params_.ExtraSettings = options_.ExtraSettings;
    params_.UserID = options_.UserID;
    params_.Password = options_.Password;
    params_.PhoneNumber = options_.PhoneNumber;
    params_.OutsideTown = options_.OutsideTown;
    params_.Extension = options_.Extension;
    params_.ClientName = options_.ClientName;
    params_.DataDir = context_.programDirectory;
    params_.ClaimDir = context_.claimsDirectory;
    params_.RedialAttempts = options_.RedialAttempts;
    params_.RedialWait = options_.RedialWait;
    params_.WindowsOpt = options_.WindowsOpt;
    params_.UpgradeFiles = &counters_.upgradeFiles;
    params_.ReportFiles = &counters_.reportFiles;
    params_.ClaimFilesSent = &counters_.claimFilesSent;
    params_.StatsFilesSent = &counters_.statsFilesSent;
    params_.StatementFilesSent = &counters_.statementFilesSent;
    params_.ErrorText = &errorText_;
    // The session's own window stands in when the view gave none, so writes to the status line
    // need no null check.
    params_.StatusLine = context_.statusLine ? context_.statusLine : &ownStatusLine_;
    params_.LogWindow = context_.logWindow;
    params_.AbortFlag = &flags_.abortFlag;
    params_.OwnerWindow = context_.owner;
}

// With NeedUpgr.tmp the log of the last patch goes up with the claim files
// (as patchlog.nsf); without it the log is dropped.
void Session::MovePatchLog() {
    const std::string dir = context_.programDirectory;
    const std::string log = InDirectory(dir, "patchlog.all");
    if (platform::fs::Exists(InDirectory(dir, "NeedUpgr.tmp")) && platform::fs::Exists(log))
        platform::fs::RenameNoReplace(log, platform::fs::JoinPath(dir, "patchlog.nsf"));
    // A renamed log no longer exists under its old name, so this removes only one that is still
    // there.
    if (platform::fs::Exists(log)) platform::fs::RemoveFile(log);
}

// Besides composing the text, this sets the flags that make the main dialog offer the received
// program when it closes, so call it only for a session that ran to its end.
std::string Session::Summary(int64_t connectedSeconds) {
    const Counters& c = counters_;
    std::string text;
    if (c.reportFiles > 0) {
        text = "End of connection. Received some reports and sent " +
               std::to_string(c.claimFilesSent) + " claim file(s) ";
        if (c.statementFilesSent > 0)
            text += "and " + std::to_string(c.statementFilesSent) + " patient statements(s) ";
        text += "to Corvix BBS.";
    } else {
        text = SentFilesText("End of connection. No reports were waiting, ", c);
    }
    if (c.upgradeFiles != 0) {
        text += "\n\n**** You have received an upgrade! ****\n";
        // The presence of patch.cvx decides between patch and full upgrade; exactly one of the two
        // flags is set.
        if (platform::fs::Exists(InDirectory(context_.programDirectory, "patch.cvx"))) {
            flags_.patchReceived = 1;
        } else {
            text += "\n**** The upgrade will run automatically when you exit this program.****\n";
            flags_.upgradeReceived = 1;
        }
    }
    return text + "\n" + ConnectedTimeText(connectedSeconds);
}

int Session::Run() {
    flags_.upgradeReceived = 0;
    flags_.patchReceived = 0;
    // The flags outlive a session: a 3 left from an earlier one would make Confirmed() true at the
    // first check and end this one without a box.
    flags_.abortFlag = 0;
    options_.Load();
    BuildBlock();

    // -1 means the question was never answered. This exit comes before the patch log is touched
    // and the abort flag is published, so there is nothing to undo.
    if (options_.OutsideTown == -1) {
        Box("To be able to start the communication process, please select Yes or No in the "
            "<Calling from outside Tessmoor?> field of the Communication Tab in the Setup dialog "
            "box (Accessed by clicking on Setup in the Process menu) .");
        ResetDialog();
        return 1;
    }

    MovePatchLog();
    // From here an abort click reaches this session, since the main dialog sets the flag only
    // through this pointer.
    flags_.sessionAbortFlag = &flags_.abortFlag;
    // A lambda, so that each early return still passes through the common ending below it.
    [&]() {
        if (options_.UserID.empty() || options_.Password.empty()) {
            Box("Before you can try to connect and send claims, you need to enter a user-ID and "
                "password in the communication section of the Setup dialog box (called from the "
                "Process menu).");
            return;
        }
        flags_.workerRunning = 1;
        if (exports_.QnxFindAndInstall(&params_) == 0) {
            if (Confirmed()) return;
            Box("Unable to connect to modem. Be sure the settings for it are correct and it is "
                "turned on. No files were sent.");
            return;
        }
        // Only the report download reads the key; the uploads take it all
        // the same.
        const std::string key = dialtor::MakeTransferKey(
            options_.Password, platform::text::UpperAscii(options_.UserID),
            dialtor::ReadDialtorSettings(dialtor::DialtorIniPath(context_.programDirectory))
                .keyFiller);

        // A failed call shows a box here only for an abort that was not confirmed.
        if (exports_.QnxCallAndConnect(&params_) == 0) {
            if (Confirmed()) return;
            if (Aborted())
                Box("Transfer Aborted during connection. No files were sent, and no reports were "
                    "received. ");
            return;
        }
        // Timing starts after the login, so dialing and redial waits do not count as connected
        // time.
        const int64_t start = clock_->NowSeconds();

        bool done = false;
        int result = 0;
        // Each try gets a fresh copy of the key, and the pointer is valid only until that call
        // returns.
        if (!Retry([&]() { return exports_.UploadNSFFiles(&params_, std::string(key).c_str()); },
                   result))
            return;
        if (Aborted()) {
            HangUp();
            // Claim files that went before the abort are gone from the
            // practice: the box says how many.
            Box(counters_.claimFilesSent > 0
                    ? SentFilesText("Transfer Aborted. No reports were received, ", counters_)
                    : "Transfer Aborted. No claims were sent, and no reports were waiting. ");
            ResetDialog();
            done = true;
        } else if (result == 0) {
            // The text is composed before HangUp, which receives the block with ErrorText and
            // could change it.
            const std::string text =
                errorText_.empty()
                    ? "ERROR: Couldn't upload files. No files were sent."
                    : "ERROR: Couldn't upload files (" + errorText_ + "). No files were sent.";
            HangUp();
            Box(text);
            ResetDialog();
            done = true;
        }
        // After a hang-up there is no session left to send statistics over.
        if (!done &&
            !Retry(
                [&]() { return exports_.UploadZipStatsFile(&params_, std::string(key).c_str()); },
                result))
            return;
        // Only an abort is checked: statistics that failed three times do not keep the session
        // from asking for the upgrade.
        if (!done && Aborted()) {
            HangUp();
            Box(SentFilesText("Transfer Aborted. No reports were received, ", counters_));
            ResetDialog();
            done = true;
        }
        if (done) return;

        if (!Retry([&]() { return exports_.GetUpgrade(&params_); }, result)) return;
        if (Aborted()) {
            HangUp();
            Box(SentFilesText("Upgrade transfer aborted. " + ReportsPhrase(counters_), counters_));
            ResetDialog();
        } else if (result == 0) {
            const std::string opening = errorText_.empty()
                                            ? "ERROR: Couldn't get upgrade. "
                                            : "ERROR: Couldn't get upgrade (" + errorText_ + "). ";
            const std::string text = SentFilesText(opening + ReportsPhrase(counters_), counters_);
            HangUp();
            Box(text);
            ResetDialog();
        } else {
            HangUp();
            // The clock is read after the hang-up, so the time it took is included.
            Box(Summary(clock_->NowSeconds() - start));
        }
    }();
    // Must precede ResetDialog, as a confirmed abort skips the normal reset.
    if (Confirmed()) return EndedByConfirmedAbort();

    flags_.sessionAbortFlag = nullptr;
    ResetDialog();
    return 0;
}

} // namespace

std::string ConnectedTimeText(int64_t seconds) {
    // A clock set back during the session could give a negative span, which counts as 0. For 90061
    // seconds, 25 hours modulo 24 gives 1 hour, then 1 minute and 1 second.
    if (seconds < 0) seconds = 0;
    const int64_t hours = seconds / 3600 % 24;
    const int64_t minutes = seconds / 60 % 60;
    return "You were connected " + std::to_string(hours) + " hours " + std::to_string(minutes) +
           " minutes " + std::to_string(seconds % 60) + " seconds.";
}

int CommWorkerThread(const WorkerContext& context, const dialtor::DialtorExports& exports,
                     std::shared_ptr<dialtor::SessionClock> clock) {
    Session session(context, exports, std::move(clock));
    return session.Run();
}

} // namespace corvlink
