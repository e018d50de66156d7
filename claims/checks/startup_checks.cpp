/*
 * Takes the program from launch to a state where claims can be processed: it empties the two log
 * files, loads the settings, copies them into the shell state, loads the reference objects and
 * converts the doctor data, answering 1 when no error was counted and 0 otherwise. StartupObjects
 * owns the options, the payers and the Medigap file, while SetAppOptions and SetPayorData publish
 * plain pointers to the first two. FreeReferenceObjects undoes LoadReferenceObjects and leaves the
 * options standing.
 */
#include "claims/checks/startup_checks.h"

#include <cerrno>
#include <memory>
#include <string>

#include "claims/shell/doctor_conversion.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/titles.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_table.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"

namespace corvix {
namespace {

namespace fs = platform::fs;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// What start-up made and the program keeps until its main window goes.
struct StartupObjects {
    std::unique_ptr<CAppOptions> options;
    std::unique_ptr<CPayorData> payors;
    std::unique_ptr<CMedigapFile> medigap;
};

StartupObjects& Objects() {
    return TheShellProcess().Part<StartupObjects>();
}

constexpr const char* kFillInSetup =
    "You need to fill-in the setup in order for you to be able to process claims. Please fill "
    "the next dialog box and click on the OK button.";

// The sheet runs with the run type set to UB-92, and RunStartupChecks sets kRunNone once the
// settings are in. The sheet's return value is ignored because the next Load decides whether the
// setup is usable.
void AskForSetup(StartupWindows& windows) {
    Shell().runType = kRunUb92;
    ShellPrompter().Ask(kFillInSetup, "", Buttons::Ok, Icon::Error);
    windows.RunSetupSheet("Setup");
}

// Creates the file empty; the errno of a failure, else 0.
int CreateEmpty(const std::string& path) {
    fs::TextFile file;
    // EIO stands in when the failed open left no code, since a returned 0 would read as success.
    if (!file.Open(path, "w")) return file.LastError().code != 0 ? file.LastError().code : EIO;
    file.Close();
    return 0;
}

} // namespace

void DeriveShellDirectories(CAppOptions& options) {
    ShellState& shell = Shell();
    options.DataDir = WithTrailingSeparator(shell.programDir);
    shell.dataDir = options.DataDir;
    // Only the shell state gets the full path; options.ClaimDir keeps its relative form for the
    // settings file. With the program in "/p", "claims/" gives "/p/claims/" here and
    // "/p/claims/cvx/" for the archive.
    shell.claimsDir = InProgramDirectory(options.ClaimDir);
    shell.archiveDir = WithTrailingSeparator(shell.claimsDir) + "cvx/";
    if (!options.ClaimDir.empty() && !fs::IsDirectory(fs::ResolveCase(shell.archiveDir)))
        fs::MakeDirectory(fs::ResolveCase(shell.archiveDir));
    shell.setupFilesDir = WithTrailingSeparator(shell.programDir);
    shell.checkFileDir = shell.setupFilesDir;
}

// Makes the options on the first call and returns that same object afterwards, so the pointer
// given to SetAppOptions stays good across calls.
CAppOptions& StartupOptions() {
    std::unique_ptr<CAppOptions>& options = Objects().options;
    if (!options) options = std::make_unique<CAppOptions>();
    return *options;
}

int RunStartupChecks(const StartupRequests& requests, StartupWindows& windows) {
    ShellState& shell = Shell();
    RunLogCounters& counters = LogCounters();
    counters.errorPreProc = 0;
    FormatClockStrings();

    CAppOptions& options = StartupOptions();
    SetAppOptions(&options);

    if (!fs::Exists(fs::ResolveCase(fs::JoinPath(shell.programDir, "corvix1.ini"))))
        AskForSetup(windows);

    // Both files start empty at every start; without them nothing could be
    // reported, so the checks end here.
    int failure = CreateEmpty(SystemErrorFilePath());
    // Skipped after a first failure, so the errno tested below belongs to the file that failed
    // first.
    if (failure == 0) failure = CreateEmpty(ProcessLogPath());
    if (failure != 0) {
        ShellPrompter().Ask(failure == EMFILE
                                ? "***ERROR*** Can't open files.  Be sure your C:\\CONFIG.SYS "
                                  "contains the line 'FILES=20' or greater."
                                : "***ERROR*** Can't open the error file.  Type 'attrib -r "
                                  "options.err' to remove read-only status",
                            "", Buttons::Ok, Icon::Warning);
        ++counters.errorPreProc;
        return 0;
    }

    if (!options.Load()) {
        // The sheet is about to put right what the load reported.
        if (counters.errorPreProc > 0) --counters.errorPreProc;
        AskForSetup(windows);
    }

    // Reads the file again because the sheet may have rewritten it. If this load fails too, no
    // directories are derived, but the checks still go on.
    if (options.Load()) {
        DeriveShellDirectories(options);
        // Not counted: the loaded values are good, only the file kept its old text.
        if (!options.Save())
            LogSetupError("***ERROR*** Can't save the setup in corvix1.ini: " + options.LastError(),
                          0);
    }

    // The run-option record.
    shell.testMode = requests.test;
    shell.checkFile = requests.checkFile;
    shell.testNumbering = false;
    shell.upload = options.Upload;
    shell.process = options.Process;
    shell.hcfaPattern = options.ClaimFileName;
    shell.ubPattern = options.ClaimFileNameUb;
    shell.textEditor = options.TextEditor;

    shell.runType = kRunNone;
    LoadReferenceObjects();
    RemoveFileChecked("Check File", shell.checkFileDir, "", "fields", ".chk");

    // A failed conversion adds one error to those it logged itself and opens the error file for
    // the user.
    if (ConvertDoctorData() != 0) {
        ++counters.errorPreProc;
        windows.ShowTextDocument(SystemErrorFilePath(), "OPTIONS.ERR");
    }
    return counters.errorPreProc == 0 ? 1 : 0;
}

void LoadReferenceObjects() {
    StartupObjects& objects = Objects();
    LoadTitles();
    objects.payors = std::make_unique<CPayorData>();
    objects.payors->Load(Shell().programDir);
    SetPayorData(objects.payors.get());
    objects.medigap = std::make_unique<CMedigapFile>();
}

void FreeReferenceObjects() {
    StartupObjects& objects = Objects();
    // The published pointer goes first, so PayorData() does not refer to an object that the next
    // line destroys.
    SetPayorData(nullptr);
    objects.payors.reset();
    objects.medigap.reset();
    FreeTitles();
}

} // namespace corvix
