/*
 * Finds helper programs in a program directory, runs them and tells the user when one fails. The
 * openssl, translator and filter runs go through RunProgramAndWait, which blocks until the child
 * ends and shows a warning on failure. Encryption hands the pass phrase to openssl over a pipe and
 * not as an argument, because the argument list is quoted in those warnings. The upgrade alone is
 * started detached, after the user agrees to it. Success is 1 or true throughout.
 */
#include "claims/shell/outside_programs.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace corvix {
namespace fs = platform::fs;
using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

namespace {

constexpr std::string_view kProductTitle = "Pellora Claims Claim Processor";
// The phrase every installation used before it became a setting; the
// provider decrypts uploads with it unless the practice was given another.
constexpr std::string_view kDefaultPassPhrase = "7ed32ada2b0c857683b072d1d7513409b228e482";
// A profile value is read into a buffer of this size.
constexpr size_t kPassPhraseBuffer = 256;

void Warn(const std::string& text) {
    ShellPrompter().Ask(text, "", Buttons::Ok, Icon::Warning);
}

// A bare name is a file of the program directory; a path is used as it is.
std::string ProgramDirPath(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    return JoinDirName(Shell().programDir, name);
}

// Writes the phrase and a line end into a pipe whose read end the child
// gets; the write end is closed, so the child sees the end after one line.
// The phrase is far below a pipe's capacity, so the write never blocks.
int PassPhrasePipe(const std::string& phrase) {
    int fds[2];
    // Close-on-exec keeps both ends from leaking into other programs started meanwhile; the child
    // gets the read end because RunOpenssl lists it in passFds.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::string line = phrase + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(fds[1], line.data() + done, line.size() - done);
        // A signal may interrupt the write before any byte is taken, so it is tried again; other
        // errors end the loop and are caught by the length check.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fds[1]);
    // A partly written phrase would encrypt with the wrong key, so the read end is dropped too and
    // the caller sees -1. On success the caller owns the returned descriptor and must close it.
    if (done != line.size()) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

// The process log may be closed when the program ends; the line is
// appended either way, and the log left as it was.
void AppendToProcessLog(const std::string& text) {
    ProcessLog& log = TheProcessLog();
    if (log.IsOpen()) {
        log.Write(text);
        return;
    }
    if (log.Open("a")) {
        log.Write(text);
        log.Close();
    }
}

} // namespace

// Maps the Windows name to the local program name, then matches it in the directory ignoring case.
// Empty when there is no name or no regular file, which callers use as the test for "not
// installed". An empty directory means the current one.
std::string FindProgramInDirectory(std::string_view directory, std::string_view windowsName) {
    std::string name = platform::process::ProgramName(windowsName);
    if (name.empty()) return {};
    std::string path = fs::ResolveCase(fs::JoinPath(directory.empty() ? "." : directory, name));
    if (!fs::IsRegularFile(path)) return {};
    // An absolute path stays valid if the program is started from another working directory. If it
    // cannot be formed, the path found is still returned.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

// Text for messages, not for a shell: quotes inside an argument are not escaped. The program is
// quoted in any case, the others only when empty or holding a blank, so {"/p/x", "a b", "c"} gives
// "/p/x" "a b" c.
std::string CommandLineText(const std::vector<std::string>& argv) {
    std::string text;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        bool quote = i == 0 || arg.empty() || arg.find(' ') != std::string::npos;
        if (i) text += ' ';
        text += quote ? "\"" + arg + "\"" : arg;
    }
    return text;
}

// Without checkExitCode a program that merely started counts as success, whatever its exit code or
// signal. With it, only a normal end with code 0 does. exitStatus, when given, is set in both
// outcomes and is -1 if the program did not start.
int RunProgramAndWait(const std::vector<std::string>& argv, bool checkExitCode,
                      const std::vector<int>& passFds, int* exitStatus) {
    platform::process::RunOptions options;
    options.passFds = passFds;
    platform::process::RunResult r = platform::process::RunProgramAndWait(argv, options);
    if (exitStatus) *exitStatus = r.started ? r.exitCode : -1;
    bool ok = r.started && (!checkExitCode || (!r.signaled && r.exitCode == 0));
    if (ok) return 1;
    Warn("The external program '" + CommandLineText(argv) +
         "' was unable to execute. Please call technical support to resolve this problem!");
    return 0;
}

// The default applies both when no profile path is set and when the profile has no PassPhrase
// entry under Options.
std::string UploadPassPhrase() {
    const std::string& profile = Shell().appProfilePath;
    if (profile.empty()) return std::string(kDefaultPassPhrase);
    return platform::profile::GetString(profile, "Options", "PassPhrase", kDefaultPassPhrase,
                                        kPassPhraseBuffer);
}

// A copy in the program directory wins over the bare name, which names no directory and leaves the
// lookup to the process launcher.
std::string OpensslProgram() {
    std::string local = FindProgramInDirectory(Shell().programDir, "openssl.exe");
    return local.empty() ? std::string("openssl") : local;
}

// Encrypts or decrypts according to mode, "-e" being the one EncryptFile passes. Only the input
// has its case resolved, since it must already exist; the output is created under the name given.
int RunOpenssl(std::string_view input, std::string_view output, std::string_view mode) {
    std::string in = fs::ResolveCase(ProgramDirPath(input));
    std::string out = ProgramDirPath(output);
    int fd = PassPhrasePipe(UploadPassPhrase());
    // OpenSSL 3 keeps Blowfish in its legacy provider; MD5 derives the key
    // from the phrase as the provider's decryption expects.
    std::vector<std::string> argv = {OpensslProgram(),
                                     "enc",
                                     std::string(mode),
                                     "-bf",
                                     "-nosalt",
                                     "-md",
                                     "md5",
                                     "-provider",
                                     "legacy",
                                     "-provider",
                                     "default",
                                     "-pass",
                                     "fd:" + std::to_string(fd),
                                     "-in",
                                     in,
                                     "-out",
                                     out};
    // Checked only after argv is built, because the warning quotes the full command line.
    if (fd < 0) {
        Warn("The external program '" + CommandLineText(argv) +
             "' was unable to execute. Please call technical support to resolve this problem!");
        return 0;
    }
    int result = RunProgramAndWait(argv, true, {fd});
    // This process still holds its own read end. It must stay open until the child has been
    // started, or "fd:" would name a closed descriptor.
    close(fd);
    return result;
}

// When input and output are the same name, openssl would overwrite the file it is still reading.
// The result therefore goes to crypttmp first and replaces the input only after a successful run,
// so a failure leaves the original as it was and removes the temporary file.
int EncryptFile(std::string_view input, std::string_view output) {
    if (input != output) return RunOpenssl(input, output, "-e");
    const std::string temporary = ProgramDirPath("crypttmp");
    if (!RunOpenssl(input, temporary, "-e")) {
        fs::RemoveFile(temporary);
        return 0;
    }
    if (!fs::RenameReplace(temporary, fs::ResolveCase(ProgramDirPath(input)))) {
        fs::RemoveFile(temporary);
        return 0;
    }
    return 1;
}

// The presence of patch.cvx selects the patcher over the full upgrade program. Returns 1 only when
// the program was started; it is not waited for.
int StartUpgrade(std::string_view programDirectory) {
    const bool patch = fs::Exists(fs::JoinPath(programDirectory, "patch.cvx"));
    const std::string program =
        FindProgramInDirectory(programDirectory, patch ? "patcher.exe" : "UPGRADE.exe");
    // Tested before the prompt, as a batch run has nobody to answer it; the log line tells why
    // nothing was installed.
    if (Shell().batchRun) {
        AppendToProcessLog("COMM: The downloaded upgrade was not started: a batch run installs "
                           "no upgrade. Start the program without BATCHRUN to install it.\n");
        return 0;
    }
    const std::string text = "An upgrade to " + std::string(kProductTitle) +
                             " was just downloaded. \nWhen you hit Ok, your system will be "
                             "automatically upgraded";
    if (ShellPrompter().Ask(text, "Upgrade Notice:", Buttons::OkCancel, Icon::Warning) !=
        Answer::Ok)
        return 0;
    if (program.empty()) return 0;
    return platform::process::StartDetached({program}, programDirectory).started ? 1 : 0;
}

// ---- the 837 translator and the claims filter --------------------------------------

bool Run837Translator(std::string_view directory, std::string_view fileName,
                      std::string_view extension, std::string* reason) {
    const std::string& programDir = Shell().programDir;
    std::string translator = FindProgramInDirectory(programDir, "837Translator.exe");
    // Unlike the claims filter, the translator is required: its absence is warned about, logged
    // and returned in reason.
    if (translator.empty()) {
        std::string text = "The external program '" + JoinDirName(programDir, "837Translator") +
                           "' is not present. Please call technical support to resolve this "
                           "problem!";
        Warn(text);
        LogRunMessage("***ERROR*** " + text, kMsgUb92);
        if (reason != nullptr) *reason = text;
        return false;
    }
    // Joined without a separator, so the directory must already end in one: "/d/" with "claims"
    // and ".837" gives "/d/claims.837".
    std::string input = std::string(directory) + std::string(fileName) + std::string(extension);
    std::string summary = JoinDirName(JoinDirName(directory, "cvx"), GetSummaryFileName());
    std::vector<std::string> argv = {translator, input, summary};
    if (RunProgramAndWait(argv, true)) return true;
    // RunProgramAndWait has already shown its own warning; this adds the one naming the
    // translator, the run log entry and the caller's reason.
    std::string text = "Problem running the 837 Translator <" +
                       platform::text::LowerAscii(CommandLineText(argv)) + ">. Notify Corvix.";
    Warn(text);
    LogRunMessage("***ERROR*** " + text, kMsgUb92);
    if (reason != nullptr) *reason = text;
    return false;
}

bool RunClaimsFilter(std::string_view directory, std::string_view fileName,
                     std::string_view extension) {
    std::string filter = FindProgramInDirectory(Shell().programDir, "FILTER.exe");
    // The filter is optional: an installation without it goes on as if the filter had passed the
    // file.
    if (filter.empty()) return true;
    std::string input = std::string(directory) + std::string(fileName) + std::string(extension);
    std::vector<std::string> argv = {filter, input};
    if (RunProgramAndWait(argv, true)) return true;
    std::string command = platform::text::LowerAscii(CommandLineText(argv));
    Warn("Problem running the claims filter <" + command + ">. Notify Corvix.");
    LogRunMessage("***ERROR*** Couldn't run the claims filter " + command, kMsgHcfa);
    return false;
}

} // namespace corvix
