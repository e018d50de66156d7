/*
 * Runs one session with the bulletin board on a background thread: prepare the files, find the
 * modem, call, upload, fetch reports and an upgrade, then tell the user the outcome. Transfer
 * holds the session's state, and the library reports counts and error text through pointers in
 * params_. Library calls pass through Checked, which turns a confirmed abort into an exception
 * that leaves Run; an abort merely asked for is handled by the step that notices it.
 * ThreadedCommunicationWorker owns the dialog model and the thread. CreateDialog has to precede
 * Start, because the control pointers are copied when the session begins.
 */
#include "communication_worker.h"

#include <string_view>
#include <utility>

#include "bbs/DialtorSettings.h"
#include "bbs/TransferMonitor.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_counters.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/statement_preparation.h"
#include "claims/tables/app_options.h"
#include "claims/tables/modem_options.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

namespace fs = platform::fs;
using platform::prompt::Buttons;
using platform::prompt::Icon;

constexpr const char* kBbsName = "Corvix";
// The menu choice of the claims processor's upload.
constexpr const char* kUploadChoice = "8";
// Bounds each upload and fetch step; finding the modem and placing the call are asked of the
// library just once per session.
constexpr int kTries = 3;

constexpr const char* kOutsideTownUnanswered =
    "To be able to start the communication process, please select Yes or No in the <Calling "
    "from outside Tessmoor?> field of the Communication Tab in the Setup dialog box (Accessed "
    "by clicking on Setup in the Process menu) .";
constexpr const char* kNoLogon =
    "Before you can try to connect and send claims, you need to enter a user-ID and password in "
    "the communication section of the Setup dialog box (called from the Process menu).";
constexpr const char* kNoModem = "Unable to connect to modem. Be sure the settings for it are "
                                 "correct and it is turned on. No files were sent.";
constexpr const char* kNextConnection =
    "The files will be automatically transferred on the next successful connection.";
constexpr const char* kClaimsArchived =
    "Your claims and summary have been archived in the 'cvx' directory (which is a subdirectory "
    "of your claim directory). Claims have been renamed with today's date and an extension "
    "beginning with 'c'.";
constexpr const char* kSummariesArchived = " Summaries have been renamed with today's date and an "
                                           "extension beginning with 's'.";
constexpr const char* kStatementsArchived =
    "Your Patient Statements have been archived in the 'cvx' directory (which is a subdirectory "
    "of your patient statement directory). Patient Statements have been renamed with today's "
    "date and an extension beginning with 'p'.";
constexpr const char* kConnectAborted =
    "Transfer Aborted during connection. No files were sent, and no reports were received. ";
constexpr const char* kUploadAborted =
    "Transfer Aborted. No claims were sent, and no reports were waiting. ";
// Replaces the shorter text when claim files were listed, since only then is there something to
// promise for the next connection.
constexpr const char* kUploadAbortedListed =
    "Transfer Aborted. No claims were sent, and no reports were waiting. The claims will be "
    "automatically transferred on the next successful connection.";
// This text and the two after it are appended through Remaining, which yields nothing when no
// claim files were listed.
constexpr const char* kRemainingShort = " The remaining files, if there are some, will be "
                                        "automatically transferred on the next successful "
                                        "connection.";
constexpr const char* kRemainingUpload =
    " The remaining files, if there are some, will be automatically transferred on the next "
    "successful connection.\n\nIf you continue to have problems, try turning your modem off and "
    "back on if it is external, otherwise shutdown and restart your machine.";
constexpr const char* kRemainingLong =
    " The remaining files, if there are some, will be automatically transferred on the next "
    "successful connection.\n\nIf you continue to have problems, try turning your modem off and "
    "back on if it is external, or shutdown and restart your machine.";
constexpr const char* kUpgradeReceived = "\n\n**** You have received an upgrade! ****\n";
constexpr const char* kUpgradeOnExit =
    "\n**** The upgrade will run automatically when you exit this program.****\n";

// The library confirmed an abort and hung up: the worker ends at once.
struct EndedInsideTheLibrary {};

// The fallback when the services supply no clock. Only the difference between two readings is
// used, so the starting point of the count does not matter.
int64_t ClockSeconds() {
    return static_cast<int64_t>(platform::clock::FromLocalTime(GetCurrentLocalTime()));
}

// One transfer: the state the steps share.
class Transfer {
public:
    // services is kept by reference, and exports_ refers to a part of it, so the caller must keep
    // it alive for the whole session.
    Transfer(CCommentCommDlg& dialog, const WorkerServices& services, std::atomic<int>& running)
        : dialog_(dialog), services_(services), exports_(services.exports), running_(running),
          flags_(TheCommunicationFlags()) {}

    int Run();

private:
    void Box(const std::string& text) {
        // The dialog's own prompter is preferred and the application's is the fallback. With
        // neither, the text is dropped and the session carries on.
        platform::prompt::Prompter* prompter =
            dialog_.controls.owner ? dialog_.controls.owner->GetPrompter() : nullptr;
        if (!prompter) prompter = dialtor::ApplicationPrompter();
        if (prompter) prompter->Ask(text, "", Buttons::Ok, Icon::Warning);
    }
    // After every entry point: an abort the user confirmed inside it ends
    // the worker with no further step.
    int Checked(int result) {
        // Tested before the result is handed back, so even a successful call ends the session once
        // the abort is confirmed. Values 1 and 2 pass through and are left to AbortAsked.
        if (flags_.abort.load() == 3) throw EndedInsideTheLibrary{};
        return result;
    }
    // Any nonzero value counts, so a question still on the screen (2) is treated like a plain
    // request (1).
    bool AbortAsked() const { return flags_.abort.load() != 0; }
    // This can throw as well: if the abort is confirmed while hanging up, the box that callers
    // show next does not appear.
    void HangUp() { Checked(exports_.QnxDisconnectAndHangUp(&params_)); }

    void FillParams(const CModemOptions& modem);
    // Needs corvixDir_ and the logon in params_, so it may run only after FillParams.
    void BuildKey() {
        key_ = dialtor::MakeTransferKey(
            params_.Password, params_.UserID,
            dialtor::ReadDialtorSettings(dialtor::DialtorIniPath(corvixDir_)).keyFiller);
    }
    void MoveUpgradeLog();
    void PrepareUploads();
    bool UploadClaims();
    void UploadStatistics();
    void SaveRunCounters();
    bool FetchReports();
    bool FetchUpgrade();
    void Succeeded(int64_t connectedAt);
    // Claim files, then statement files when any were sent.
    std::string SentCounts(const char* statementsLead) const;
    std::string Remaining(const char* text) const { return claimsListed_ ? text : ""; }

    CCommentCommDlg& dialog_;
    const WorkerServices& services_;
    const dialtor::DialtorExports& exports_;
    // Raised just before the modem search and cleared where Run returns; leaving Run by exception
    // does not touch it.
    std::atomic<int>& running_;
    CommunicationFlags& flags_;

    dialtor::CommParams params_;
    std::string corvixDir_;
    // These counts and errorText_ are filled by the library through pointers in params_, and the
    // steps read them after a call to choose their wording.
    int upgradeFiles_ = 0;
    int reportFiles_ = 0;
    int claimFilesSent_ = 0;
    int statsFilesSent_ = 0;
    int statementFilesSent_ = 0;
    std::string errorText_;
    // Built from the logon when the call starts; never stored or shown.
    std::string key_;
    // Nonzero when PrepareUploads had listed claim files to archive; it decides whether the boxes
    // promise a later transfer.
    int claimsListed_ = 0;
    int statementsArchived_ = 0;
    // Set when the claim upload gave up, which has already closed the connection, so reports and
    // upgrade must not be asked for.
    bool stop_ = false;
};

// Gathers settings, result pointers and dialog controls into the one block that the library calls
// receive. The pointers lead into this Transfer, to the shared abort flag and to the dialog's
// windows, so all of these must stay in place until the session is over.
void Transfer::FillParams(const CModemOptions& modem) {
    const CAppOptions& options = PublishedOrDefaultOptions();
    params_.ComPort = modem.ComPort;
    params_.ModemType = modem.ModemType;
    params_.BaudRate = modem.BaudRate;
    params_.ExtraSettings = modem.ExtraSettings;
    params_.UserID = modem.UserID;
    params_.Password = modem.Password;
    params_.PhoneNumber = modem.PhoneNumber;
    params_.OutsideTown = modem.OutsideTown;
    params_.Extension = modem.Extension;
    params_.ClientName = modem.ClientName;
    params_.DataDir = options.CorvixDir;
    params_.ClaimDir = InProgramDirectory(options.ClaimDir);
    params_.RedialAttempts = modem.RedialAttempts;
    params_.RedialWait = modem.RedialWait;
    params_.WindowsOpt = modem.WindowsOpt;
    params_.UpgradeFiles = &upgradeFiles_;
    params_.ReportFiles = &reportFiles_;
    params_.ClaimFilesSent = &claimFilesSent_;
    params_.StatsFilesSent = &statsFilesSent_;
    params_.StatementFilesSent = &statementFilesSent_;
    params_.ErrorText = &errorText_;
    const CCommentCommDlg::Controls& c = dialog_.controls;
    params_.StatusLine = c.status;
    params_.SpeedText = c.speed;
    params_.ModemNameText = c.modemType;
    params_.ModemPortText = c.modemPort;
    params_.FileNameText = c.fileName;
    params_.PercentText = c.percent;
    params_.ElapsedText = c.elapsed;
    params_.TimeLeftText = c.timeLeft;
    params_.LogWindow = nullptr;
    params_.ProgressBar = c.progress;
    params_.AbortFlag = &flags_.abort;
    params_.OwnerWindow = c.owner;
    // A batch run lets no unsigned upgrade in: nobody is there to say Yes.
    params_.Unattended = Shell().batchRun;
}

// A waiting upgrade's patch log travels with the claim files.
void Transfer::MoveUpgradeLog() {
    const std::string log = fs::JoinPath(corvixDir_, "patchlog.all");
    if (fs::Exists(fs::JoinPath(corvixDir_, "NeedUpgr.tmp")))
        fs::RenameNoReplace(fs::ResolveCase(log), fs::JoinPath(corvixDir_, "patchlog.nsf"));
    // Reached with or without the marker file. After a successful rename nothing is left under the
    // old name; otherwise the log is removed here instead of waiting for a later session.
    fs::RemoveFile(fs::ResolveCase(log));
}

// Runs before the modem is touched, so the files are already archived if no connection follows.
// That is why the modem failure boxes can speak of archived claims and a later transfer.
void Transfer::PrepareUploads() {
    RunCounters& counters = TheRunCounters();
    claimsListed_ = ArchiveListedClaimFiles("files_ub.lst");
    ArchiveSummary("ub");
    RenameToVersionedNsf(WithTrailingSeparator(corvixDir_), "combined.out", counters.grandPassed);
    statementsArchived_ =
        TheStatementPreparation().PrepareUploads(corvixDir_, counters.grandStatements);
}

// With 3 claim files, 2 statement files and the lead "and " this gives "3 claim file(s) and 2
// patient statements(s) ". Without statement files the lead is dropped too, and the trailing space
// lets the caller go on with the sentence.
std::string Transfer::SentCounts(const char* statementsLead) const {
    std::string text = std::to_string(claimFilesSent_) + " claim file(s) ";
    if (statementFilesSent_ > 0)
        text += statementsLead + std::to_string(statementFilesSent_) + " patient statements(s) ";
    return text;
}

// True when the claims went; otherwise the connection is closed and the user
// told why.
bool Transfer::UploadClaims() {
    for (int tries = 0; tries < kTries; ++tries) {
        const int sent =
            Checked(exports_.UploadNSFFilesChoice(&params_, key_.c_str(), kUploadChoice));
        // Looked at before the result, so an upload that finished while an abort was asked still
        // ends the session. Only a zero result without an abort leads to another try.
        if (AbortAsked()) {
            HangUp();
            // Claim files that went before the abort are gone from the
            // practice: the box says how many, as the later aborts do.
            if (claimFilesSent_ > 0)
                Box("Transfer Aborted. No reports were received, " + SentCounts(" and ") +
                    " was(were) sent to " + kBbsName + " BBS." + Remaining(kRemainingShort));
            else
                Box(claimsListed_ ? kUploadAbortedListed : kUploadAborted);
            return false;
        }
        if (sent != 0) return true;
    }
    // Composed before HangUp, because that call hands the library the same block again, including
    // the pointer to errorText_.
    std::string message =
        errorText_.empty()
            ? std::string("ERROR: Couldn't upload files. No files were sent.")
            : "ERROR: Couldn't upload files (" + errorText_ + "). No files were sent.";
    message += Remaining(kRemainingUpload);
    // The line is closed before the box is shown, so the call does not stay open while the user
    // reads. The other failure paths keep this order.
    HangUp();
    Box(message);
    return false;
}

// Has no result to report: after a third unsuccessful call the session simply goes on to the
// reports.
void Transfer::UploadStatistics() {
    // A call that finished while an abort was asked is made again, so that
    // the library's abort question can take it; an abort still asked after
    // the third leaves the phase, and the report fetch sees it.
    for (int tries = 0; tries < kTries; ++tries) {
        const int sent = Checked(exports_.UploadZipStatsFile(&params_, key_.c_str()));
        if (sent != 0 && !AbortAsked()) return;
    }
}

void Transfer::SaveRunCounters() {
    RunCounters& counters = TheRunCounters();
    counters.passedSinceSend = 0;
    counters.failedSinceSend = 0;
    FormatClockStrings();
    const RunClock clock = CurrentRunClock();
    counters.lastSendDate = clock.DateSlashed;
    counters.lastSendTime = clock.TimeColon;
    // insData.dat and xtraPr.dat keep the values they were last sent with.
    const std::string& setup = Shell().setupFilesDir;
    // The results are ignored; the calls are made to bring the stored checksums up to date before
    // the counters are saved.
    SetupFileChanged(setup, "drInfo.dat", counters.crcDrInfo);
    SetupFileChanged(setup, "warnings.dat", counters.crcWarnings);
    SetupFileChanged(setup, "corvix1.ini", counters.crcCorvixIni);
    SetupFileChanged(setup, "hcfa_db.dat", counters.crcHcfaDb);
    SetupFileChanged(setup, "ub92_db.dat", counters.crcUb92Db);
    // The qualification is needed because inside the class the plain name finds this member, which
    // takes no argument, and hides the free function.
    corvix::SaveRunCounters(counters);
}

// An abort left over from UploadStatistics is noticed here after the first GetReports call. By
// this point the claims have gone, so each failure text also says how many files were sent.
bool Transfer::FetchReports() {
    for (int tries = 0; tries < kTries; ++tries) {
        const int got = Checked(exports_.GetReports(&params_, key_.c_str()));
        if (AbortAsked()) {
            HangUp();
            Box("Transfer Aborted. No reports were received, " + SentCounts(" and ") +
                " was(were) sent to " + kBbsName + " BBS." + Remaining(kRemainingShort));
            return false;
        }
        if (got != 0) return true;
    }
    std::string message = errorText_.empty() ? std::string("ERROR: Couldn't get reports. ")
                                             : "ERROR: Couldn't get reports (" + errorText_ + "). ";
    message += "No reports were received, " + SentCounts(" and ") + " was(were) sent to " +
               kBbsName + " BBS." + Remaining(kRemainingLong);
    HangUp();
    Box(message);
    return false;
}

bool Transfer::FetchUpgrade() {
    for (int tries = 0; tries < kTries; ++tries) {
        const int got = Checked(exports_.GetUbUpgrade(&params_));
        const std::string reports =
            reportFiles_ > 0 ? "Some reports were received, " : "No reports were received, ";
        if (AbortAsked()) {
            HangUp();
            Box("Upgrade transfer aborted. " + reports + SentCounts(" and ") +
                " was(were) sent to " + kBbsName + " BBS." + Remaining(kRemainingShort));
            return false;
        }
        // Nonzero ends the step but does not say that an upgrade came; Succeeded reads that from
        // upgradeFiles_.
        if (got != 0) return true;
    }
    const std::string reports =
        reportFiles_ > 0 ? "Some reports were received, " : "No reports were received, ";
    std::string message = errorText_.empty() ? std::string("ERROR: Couldn't get upgrade. ")
                                             : "ERROR: Couldn't get upgrade (" + errorText_ + "). ";
    message += reports + SentCounts(" and ") + " was(were) sent to " + kBbsName + " BBS." +
               Remaining(kRemainingLong);
    HangUp();
    Box(message);
    return false;
}

void Transfer::Succeeded(int64_t connectedAt) {
    // Done before anything is recorded, so an abort confirmed during the hang-up skips the flags
    // and the closing box. The time taken to hang up counts as connected time.
    HangUp();
    const int64_t now = services_.nowSeconds ? services_.nowSeconds() : ClockSeconds();
    std::string message;
    if (reportFiles_ > 0) {
        message = "End of connection. Received some reports and sent " + SentCounts("and ") +
                  "to " + kBbsName + " BBS." +
                  "\nClicking on OK will now open the insurance reports you just received.";
        dialog_.SetReportsReceived(1);
    } else {
        message = "End of connection. No reports were waiting, " + SentCounts(" and ") +
                  " was(were) sent to " + kBbsName + " BBS.";
    }
    if (upgradeFiles_ != 0) {
        // The presence of patch.cvx selects which of the two exit flags is raised. Only the case
        // without it tells the user that the upgrade runs on exit; UpgradeArrived accepts either
        // flag.
        if (!fs::Exists(fs::JoinPath(corvixDir_, "patch.cvx"))) {
            flags_.upgradeOnExit = 1;
            message += kUpgradeReceived;
            message += kUpgradeOnExit;
        } else {
            message += kUpgradeReceived;
            flags_.patchOnExit = 1;
        }
    }
    message += "\nYou were connected " + ConnectedTimeText(now - connectedAt) + ".";
    Box(message);
}

// The steps are nested so that each is entered only if the one before it worked, and failures fall
// through to the common ending that clears the key, the abort pointer and the running flag. The
// early return comes before the key or the pointer is set, so it has only the running flag to
// clear.
int Transfer::Run() {
    // A fresh start.
    flags_.upgradeOnExit = 0;
    flags_.patchOnExit = 0;
    flags_.abort = 0;

    // The settings; the calling-area question must have been answered.
    CModemOptions modem;
    modem.Load();
    if (modem.OutsideTown == -1) {
        Box(kOutsideTownUnanswered);
        running_ = 0;
        return 1;
    }

    // The session block.
    corvixDir_ = PublishedOrDefaultOptions().CorvixDir;
    FillParams(modem);
    dialog_.SetReportsReceived(0);
    // From here the abort button can reach the session. The flag was zeroed above first, so an
    // abort left from an earlier session cannot stop this one.
    dialog_.SetAbortPointer(&flags_.abort);

    if (!exports_.Complete()) {
        Box("The communication library could not be loaded (" + services_.exportsError +
            "). No files were sent.");
    } else {
        // The upgrade's log, and the counters of earlier runs.
        MoveUpgradeLog();
        RunCounters& counters = TheRunCounters();
        // Three zeros are taken to mean that nothing has been counted in this run; only then are
        // the saved counters read in.
        if (counters.grandPassed == 0 && counters.grandFailed == 0 && counters.grandStatements == 0)
            LoadRunCounters(counters);

        // Without a logon nothing is moved.
        if (params_.UserID.empty() || params_.Password.empty()) {
            Box(kNoLogon);
        } else {
            // What goes: archived copies and upload names.
            PrepareUploads();
            // The modem.
            running_ = 1;
            // Zero means failure, here and for the call below. The archiving is already done by
            // now, so this branch tells the user where the files went.
            if (Checked(exports_.QnxFindAndInstall(&params_)) == 0) {
                Box(kNoModem);
                if (claimsListed_) {
                    Box(kNextConnection);
                    Box(std::string(kClaimsArchived) + kSummariesArchived);
                }
                if (statementsArchived_) Box(kStatementsArchived);
            } else {
                // The call and the login.
                BuildKey();
                if (Checked(exports_.QnxCallAndConnect(&params_)) == 0) {
                    std::string message;
                    // The two parts are independent: an aborted call with claims listed shows both
                    // sentences in one box, and a failed call with neither shows none.
                    if (AbortAsked()) message = kConnectAborted;
                    if (claimsListed_) message += kNextConnection;
                    if (!message.empty()) Box(message);
                } else {
                    // Uploads, counters, reports and upgrade.
                    const int64_t connectedAt =
                        services_.nowSeconds ? services_.nowSeconds() : ClockSeconds();
                    if (UploadClaims())
                        UploadStatistics();
                    else
                        stop_ = true;
                    SaveRunCounters();
                    // The order rests on short-circuiting: a fetch that returns false has already
                    // hung up and shown its own box, so neither the next fetch nor Succeeded may
                    // follow.
                    if (!stop_ && FetchReports() && FetchUpgrade()) Succeeded(connectedAt);
                }
            }
        }
    }

    key_.assign(key_.size(), '\0');
    // The worker's last touch of the dialog and the shared flags.
    dialog_.SetAbortPointer(nullptr);
    // Comes last because the waiting side may act as soon as it reads 0, and by then the abort
    // button must have no flag left to store through.
    running_ = 0;
    return 0;
}

} // namespace

CommunicationFlags& TheCommunicationFlags() {
    // Created on first use and shared by the whole process, so the exit flags can still be read
    // after the Transfer that set them is gone.
    static CommunicationFlags flags;
    return flags;
}

std::string ConnectedTimeText(int64_t seconds) {
    // A local clock set back during the call would make the difference negative; it is shown as
    // zero. For 3725 seconds the parts are 3725 / 3600 = 1 hour, 62 % 60 = 2 minutes and 3725 % 60
    // = 5 seconds.
    if (seconds < 0) seconds = 0;
    return std::to_string((seconds / 3600) % 24) + " hours " + std::to_string((seconds / 60) % 60) +
           " minutes " + std::to_string(seconds % 60) + " seconds";
}

// Returns 0 when the session reached its common ending, even if a step failed and nothing was
// sent. The value 1 stands for an unanswered calling-area setting or an abort confirmed inside the
// library.
int RunCommunicationWorker(CCommentCommDlg& dialog, const WorkerServices& services,
                           std::atomic<int>& running) {
    Transfer transfer(dialog, services, running);
    try {
        return transfer.Run();
    } catch (const EndedInsideTheLibrary&) {
        // The library hung up after the user confirmed the abort: nothing
        // more is done, and the running flag stays as it was; the waiting
        // side sees the thread end.
        return 1;
    }
}

ThreadedCommunicationWorker::ThreadedCommunicationWorker(TransferDialogWindow& window,
                                                         WorkerServices services)
    : window_(window), services_(std::move(services)) {}

ThreadedCommunicationWorker::~ThreadedCommunicationWorker() {
    // Destroying a std::thread that is still joinable terminates the program, and the thread also
    // uses this object's members.
    Join();
}

void ThreadedCommunicationWorker::Join() {
    // Not joinable before the first Start or after an earlier join, so repeated calls do nothing.
    if (thread_.joinable()) thread_.join();
}

void ThreadedCommunicationWorker::CreateDialog() {
    window_.Create(dialog_);
}

void ThreadedCommunicationWorker::Start(std::atomic<int>& running) {
    // Assigning to a std::thread that is still joinable would terminate the program. Waiting here
    // also keeps services_ from changing under an earlier session.
    Join();
    // A run that never transfers never loads the library.
    if (services_.bindExports) {
        // Moved to a local and cleared before the call, so the binding happens once and the
        // function does not run from inside the object it is given to modify.
        const auto bind = std::move(services_.bindExports);
        services_.bindExports = nullptr;
        bind(services_);
    }
    // Set before the thread exists; set afterwards, it could overwrite the true stored by a
    // session that ended quickly.
    ended_ = false;
    // running is captured by reference, so the caller's flag must outlive the thread.
    thread_ = std::thread([this, &running] {
        try {
            RunCommunicationWorker(dialog_, services_, running);
        } catch (...) {
            // Nothing escapes the thread; the waiting side sees it end.
        }
        // Reached after a normal return and after a caught exception alike. The waiting side needs
        // it because a confirmed abort leaves the running flag raised.
        ended_ = true;
    });
}

void ThreadedCommunicationWorker::DestroyDialog() {
    // The worker has cleared its running flag (its last act) or ended.
    Join();
    // Must follow the join, because the worker writes through windows that belong to the dialog's
    // view.
    window_.Destroy();
}

// Meaningful once a session has ended; the next session clears both flags at its start.
bool ThreadedCommunicationWorker::UpgradeArrived() const {
    const CommunicationFlags& flags = TheCommunicationFlags();
    return flags.upgradeOnExit.load() != 0 || flags.patchOnExit.load() != 0;
}

} // namespace corvix
