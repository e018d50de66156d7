// Process-wide values of the claims processor that the run, the file
// utilities and the log writers share: the directories fixed at start-up, the
// run type and the regression flag.
#pragma once

#include <string>

#include "platform/prompt/prompt.h"

namespace corvix {

enum RunType { kRunNone = 0, kRunUb92 = 1, kRunHcfa = 16, kRunStatements = 1024 };

struct ShellState {
    // The program directory as read at start-up, without a trailing
    // separator; corvix1.ini, corvix.out, options.err live here.
    std::string programDir;
    // The data (reference-file) directory, with a trailing separator.
    std::string dataDir;
    // The options' claims directory, used as given.
    std::string claimsDir;
    // The claims directory + "cvx" + separator.
    std::string archiveDir;
    // The setup-files and check-file directories (program directory with a
    // trailing separator).
    std::string setupFilesDir;
    std::string checkFileDir;

    int runType = kRunNone;
    // The regression mode TEST.
    bool testMode = false;
    // The run's TestNumbering option: archived carrier output files are
    // numbered ".t1", ".t2", ... instead of ".1", ".2", ...
    bool testNumbering = false;
    // Set per input file when the run keeps the machine-readable summary, whose
    // per-claim texts collect the edit messages.
    bool keepSummaryTexts = false;
    // A run started with BATCHRUN: nobody is there to answer a question, so
    // nothing that needs the user's consent (an upgrade) is started.
    bool batchRun = false;
    // The program's application profile (an INI file of the user's
    // configuration folder), read and written through platform/profile;
    // empty until start-up names it, and then every setting has its default.
    std::string appProfilePath;
    // The run appends every claim's fields to the check file fields.chk;
    // -nochk clears it.
    bool checkFile = true;
    // The rest of the run-option record, filled from the options at start-up:
    // Process starts the communication worker after the run when `upload` is
    // 1; `process` is kept for the run drivers; the claim-file patterns of
    // HCFA and UB-92 runs and the text editor's name.
    int upload = 0;
    int process = 0;
    std::string hcfaPattern;
    std::string ubPattern;
    std::string textEditor;
};

ShellState& Shell();

// The program's message boxes. A batch run and the tests use a scripted
// prompter; the main window installs the Qt one. The prompter must outlive
// its use.
platform::prompt::Prompter& ShellPrompter();
void SetShellPrompter(platform::prompt::Prompter* prompter);

// True when the text ends with a path separator ('\' as stored settings spell
// it, or '/').
bool EndsWithSeparator(const std::string& path);
// The directory with one trailing separator.
std::string WithTrailingSeparator(std::string dir);
// A directory or file name from the settings as the program uses it: a
// relative name ("claims/") is taken inside the program directory, so a
// practice folder runs wherever it is copied; an absolute one, in either
// spelling, and an empty one stand as given.
std::string InProgramDirectory(const std::string& name);

// Start-up of a program run over the practice in DIR without the main
// window: the prompter answers the boxes; DIR is the program directory and,
// with a trailing separator, the data, setup-files and check-file
// directories; TEST turns on the regression mode and pins its clock; the
// clock texts are formatted. Returns the state for the rest of start-up.
ShellState& StartShellIn(const std::string& dir, platform::prompt::Prompter* prompter, bool test);

} // namespace corvix
