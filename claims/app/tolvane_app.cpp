/*
 * Runs the application object from start to finish: it reads the command line, brings up the
 * frame, runs the start-up checks and then either completes a batch run or shows the main window.
 * Commands arrive at OnCommand, which handles the application's own and passes the rest to the
 * frame. The dialogs, splash, editor and file chooser come in through parts_, and the choices made
 * here reach other code through Shell(). The recent files tie the pieces together: successful
 * opens add to them, each change is saved at once, and MenuBar builds its entries from them.
 */
#include "tolvane_app.h"

#include "claims/checks/startup_checks.h"
#include "claims/dialogs/dialog_runners.h"
#include "claims/output/packaging.h"
#include "claims/output/report_type_settings.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace corvix {
namespace {

using platform::prompt::Buttons;
using platform::prompt::Icon;

// A case-sensitive substring test: the word is found anywhere in the line, also inside a longer
// word.
bool Holds(std::string_view line, std::string_view word) {
    return line.find(word) != std::string_view::npos;
}

// The start-up checks open the setup sheet and the viewer through the
// application's dialogs.
class StartupWindowsOf final : public StartupWindows {
public:
    explicit StartupWindowsOf(AppDialogs* dialogs) : dialogs_(dialogs) {}
    // Without dialogs the sheet counts as not accepted, so the caller gets false.
    bool RunSetupSheet(std::string_view title) override {
        return dialogs_ != nullptr && dialogs_->RunSetupSheet(title);
    }
    void ShowTextDocument(std::string_view path, std::string_view title) override {
        if (dialogs_) dialogs_->ShowTextDocument(path, title);
    }

private:
    AppDialogs* dialogs_;
};

} // namespace

CommandLineSwitches ReadCommandLine(std::string_view line) {
    CommandLineSwitches s;
    s.checkFile = !Holds(line, "-nochk");
    s.test = Holds(line, "TEST");
    s.batch = Holds(line, "BATCHRUN");
    // NOSEND and EXIT count only together with BATCHRUN. "BATCHRUN EXIT" sets batch and exit,
    // while "EXIT" alone leaves both false.
    s.noSend = s.batch && Holds(line, "NOSEND");
    s.exit = s.batch && Holds(line, "EXIT");
    return s;
}

// Starts at 1 to leave out the program name: {"app", "BATCHRUN", "EXIT"} gives "BATCHRUN EXIT".
// With no arguments the result is empty, which InitInstance takes as leave to show the splash.
std::string JoinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

// The callback handed to frame_ captures this, so the object must stay at its address for as long
// as the frame may call it.
CTolvaneApp::CTolvaneApp(const AppParts& parts) : parts_(parts), frame_(parts) {
    // Reports shown in the viewer are documents like any other: they join
    // the recent files.
    frame_.SetReportOpener([this](std::string_view path) { return OpenDocumentFile(path); });
}

StartResult CTolvaneApp::InitInstance(std::string_view commandLine, int startState) {
    if (parts_.acquireInstance && !parts_.acquireInstance()) {
        ShellPrompter().Ask(std::string("An instance of ") + kProductTitle +
                                " is already running! Can't run more than one at a time.",
                            "", Buttons::Ok, Icon::Error);
        ExitInstance();
        return StartResult::Failed;
    }
    if (!frame_.Create()) return StartResult::Failed;

    // Must come before ShowFirstTime, whose callback reads checkFile and test from switches_.
    switches_ = ReadCommandLine(commandLine);

    StartupWindowsOf windows(parts_.dialogs);
    // The callback captures by reference, windows included, so it has to run before InitInstance
    // returns.
    frame_.ShowFirstTime(kShowHide, [&] {
        StartupRequests requests;
        requests.checkFile = switches_.checkFile;
        requests.test = switches_.test;
        RunStartupChecks(requests, windows);
        // The report-type settings live in the program directory, known now.
        CReportTypeSettings::ReloadForProgram();
    });

    // A batch run without EXIT goes on below and ends with the main window open, like an ordinary
    // start.
    if (switches_.batch) {
        Shell().batchRun = true;
        frame_.RunProcess(0);
        if (!switches_.noSend) frame_.RunSend();
        if (switches_.exit) {
            // A scheduled job learns from the exit status whether the run
            // was refused or failed.
            if (parts_.drivers)
                batchEnd_ = BatchExitFor(parts_.drivers->LastProcess(), parts_.drivers->LastSend());
            // This path never reaches the message loop, so the window, the frame and the settings
            // are all wound up here before returning.
            if (parts_.window) parts_.window->Destroy();
            frame_.OnDestroy();
            ExitInstance();
            return StartResult::ExitAtOnce;
        }
    } else {
        Shell().batchRun = false;
    }

    parts_.window->Update();
    // Any argument at all suppresses the splash, and so does a minimized window. splashShown_ is
    // set only if the splash was really created.
    if (!parts_.window->IsMinimized() && commandLine.empty() && parts_.splash &&
        parts_.splash->Create())
        splashShown_ = true;
    splashStart_ = MonotonicMillisNow();

    // The list is loaded before MenuChanged, because MenuBar builds the recent entries from
    // recent_.
    recent_.Load(Shell().appProfilePath);
    if (parts_.window) parts_.window->MenuChanged();
    if (parts_.dialogs) {
        parts_.dialogs->LoadViewerSettings();
        parts_.dialogs->LoadPageSetup();
    }
    parts_.window->Show(frame_.StartShowState(startState));
    parts_.window->Update();
    // The main window came up after the splash; the splash stays on top of
    // it for its time.
    if (splashShown_ && parts_.splash) parts_.splash->Raise();
    return StartResult::RunMessageLoop;
}

void CTolvaneApp::ExitInstance() {
    if (parts_.dialogs) {
        parts_.dialogs->SavePageSetup();
        parts_.dialogs->SaveViewerSettings();
    }
}

// The flag is cleared first, so further calls from idle time or input return at once and the
// splash is destroyed only once.
void CTolvaneApp::CloseSplash() {
    if (!splashShown_) return;
    splashShown_ = false;
    if (parts_.splash) parts_.splash->Destroy();
    if (parts_.window) parts_.window->Update();
}

bool CTolvaneApp::OnIdle(int) {
    if (!splashShown_) return false;
    // The splash stays up at exactly kSplashMillis and closes at the first idle call after that.
    // True is returned as long as it still has time left.
    if (MonotonicMillisNow() - splashStart_ > kSplashMillis) {
        CloseSplash();
        return false;
    }
    return true;
}

void CTolvaneApp::PreTranslateMessage(InputKind kind) {
    if (kind != InputKind::Other) CloseSplash();
}

bool CTolvaneApp::OnCommand(int command) {
    switch (command) {
    case kCmdAbout:
        if (parts_.dialogs) parts_.dialogs->RunAbout();
        return true;
    case kCmdPageSetup:
        if (parts_.dialogs) parts_.dialogs->RunPageSetup();
        return true;
    case kCmdFileOpen:
        OnFileOpen();
        return true;
    case kCmdFix:
        OnHcfaFix();
        return true;
    case kCmdSetup:
        OnSetup();
        return true;
    default:
        // Recent-file ids are consecutive and the range includes both ends; kCmdRecentFile1 + 2
        // opens index 2.
        if (command >= kCmdRecentFile1 && command <= kCmdRecentFileLast) {
            OnOpenRecentFile(static_cast<size_t>(command - kCmdRecentFile1));
            return true;
        }
        return frame_.OnCommand(command);
    }
}

// Adds the path to the recent files only after the viewer has opened it, so a failed open leaves
// the list as it was.
bool CTolvaneApp::OpenDocumentFile(std::string_view path) {
    if (parts_.dialogs == nullptr || !parts_.dialogs->OpenTextDocument(path)) return false;
    AddToRecentFileList(path);
    return true;
}

void CTolvaneApp::AddToRecentFileList(std::string_view path) {
    recent_.Add(path);
    recent_.Save(Shell().appProfilePath);
    if (parts_.window) parts_.window->MenuChanged();
}

void CTolvaneApp::OnOpenRecentFile(size_t index) {
    if (index >= recent_.Entries().size()) return;
    // Taken as a copy because a successful open changes the list it came from. After a failed open
    // the list is untouched, so index still names the same entry and can be removed.
    const std::string path = recent_.Entries()[index];
    if (OpenDocumentFile(path)) return;
    recent_.Remove(index);
    recent_.Save(Shell().appProfilePath);
    if (parts_.window) parts_.window->MenuChanged();
}

namespace {

// Searches popups recursively for the kCmdRecentFile1 placeholder and puts one entry per file in
// its place. With no recent files the placeholder stays as it is.
void ExpandRecentFiles(std::vector<MenuEntry>& entries, const RecentFileList& recent) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->IsPopup()) {
            ExpandRecentFiles(it->popup, recent);
            continue;
        }
        if (it->id != kCmdRecentFile1 || recent.Entries().empty()) continue;
        std::vector<MenuEntry> files;
        for (size_t i = 0; i < recent.Entries().size(); ++i)
            files.push_back(
                MenuEntry{kCmdRecentFile1 + static_cast<int>(i),
                          RecentFileMenuText(i, recent.Entries()[i], Shell().programDir),
                          {}});
        it = entries.erase(it);
        entries.insert(it, files.begin(), files.end());
        // The insert may invalidate the iterator, so the loop must not go on from here.
        return;
    }
}

} // namespace

std::vector<MenuEntry> CTolvaneApp::MenuBar() const {
    // Expansion works on a local copy, so the placeholder is there to be found again on the next
    // call.
    std::vector<MenuEntry> menu = frame_.Menu();
    ExpandRecentFiles(menu, recent_);
    return menu;
}

void CTolvaneApp::OnFileOpen() {
    if (parts_.chooser == nullptr) return;
    const std::string& pattern = PublishedOrDefaultOptions().ClaimFileNameUb;
    FileChooserSpec spec;
    spec.title = "Open";
    spec.defaultExtension = "*.*";
    // The filter alternates label and mask, separated by bars and closed by a double bar. The
    // claim pattern goes into both: "a.b" yields "Claim (a.b;*.c*)|a.b;*.c*|".
    spec.filter = "All Files (*.*)|*.*|Check Fields (fields.chk)|fields.chk|Claim (" + pattern +
                  ";*.c*)|" + pattern + ";*.c*|Insurance Rpt (*.i*)|*.i*|Summary (*.s*)|*.s*||";
    spec.initialDirectory = Shell().programDir;
    spec.mustExist = true;
    if (auto chosen = parts_.chooser->ChooseOpen(spec)) OpenInTextEditor(*chosen, true);
}

void CTolvaneApp::OnHcfaFix() {
    Shell().runType = kRunUb92;
    const std::string path = WithTrailingSeparator(Shell().archiveDir) + GetSummaryFileName();
    if (!platform::fs::Exists(platform::fs::ResolveCase(path))) {
        ShellPrompter().Ask("You must process your claims before trying to fix them.", "",
                            Buttons::Ok, Icon::Information);
        return;
    }
    ShellPrompter().Ask("Note: the changes that you make with the claim editor won't appear "
                        "within your practice management program.",
                        "", Buttons::Ok, Icon::Information);
    // The text editor is the fallback when there is no claim editor or it does not open the file.
    if (parts_.editor == nullptr || !parts_.editor->OpenDocument(path))
        OpenInTextEditor(path, true);
}

void CTolvaneApp::OnSetup() {
    Shell().runType = kRunUb92;
    if (parts_.dialogs) parts_.dialogs->RunSetupSheet("Setup");
}

} // namespace corvix
