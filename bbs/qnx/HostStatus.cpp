// Two further host dialogues: the eligibility request, whose answer the host
// fetches from the payer while the session waits, and the configuration
// status, which also keeps the Zav edition's print-image mapping settings
// file as new as the host's.
#include "QnxModem.h"
#include "bbs/ResultFile.h"
#include "bbs/TransferMonitor.h"
#include "platform/fs/fs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace dialtor {

namespace {

// Replaces the caller's text where CheckZmodemResult appends to it. After a failed transfer the
// sentence set here is therefore what remains, though the box has already shown the longer text.
void SetErrorText(CommParams* params, const char* text) {
    if (params->ErrorText) *params->ErrorText = text;
}

void ResultLine(const std::string& folder, const char* line) {
    AppendResultLine(folder, line, CommResultFile);
}

constexpr const char* kSettingsName = "printImageMapping.settings";
constexpr const char* kOldSettingsName = "printImageMapping.settings.old";
// Serves as the marker waited for, as the test of the answer and as the error text, so its wording
// has to stay exactly what the host prints.
constexpr const char* kNotOnHost = "File printImageMapping.settings Does Not Exist...";
constexpr const char* kRetrievalError =
    "-11\tUnknown error happened while retrieving configuration.";
constexpr const char* kUserAborted =
    "-13\tUser aborted.  Unsuccessfully downloaded 'printImageMapping.settings' file.";

// Found ignoring case, as the file's users spell it either way.
std::string InDataDirectory(const std::string& folder, const char* name) {
    return platform::fs::ResolveCase(platform::fs::JoinPath(folder, name));
}

// The previous settings file back under its name (replacing a partly
// received one); nothing when there is no old copy.
void RestoreOldSettings(const std::string& folder) {
    std::string old = InDataDirectory(folder, kOldSettingsName);
    if (platform::fs::Exists(old))
        platform::fs::RenameReplace(old, InDataDirectory(folder, kSettingsName));
}

} // namespace

// A fixed exchange: the request goes up by Zmodem, the host announces that it is waiting, and the
// answer comes down by Zmodem. Each step starts only after the host's text for it was seen, and
// each failure leaves its own sentence in the error text and returns 0.
int CQnxModem::SubmitEligibility(CommParams* params) {
    char response[1000] = "";
    SetStatusText(params->StatusLine, "Sending Eligibility Request...");
    SendText("4");
    Clock().Sleep(500);
    // Two asterisks open a Zmodem hex header, so seeing them means that the host's side of the
    // transfer has started.
    if (!WaitFor(params, response, "**", nullptr, 20)) {
        SetErrorText(params, "QNX Server not ready to receive request file.");
        return 0;
    }
    // Selector -1 counts nothing: an eligibility request is not one of the counted files.
    if (!CheckZmodemResult(ZmodemSend(params, "request.txt"), params, -1, response)) {
        SetErrorText(params, "Could not submit request successfully!");
        return 0;
    }
    SetStatusText(params->StatusLine, "Waiting for answer...");
    // The first letter is left out so that "Waiting" and "waiting" both match.
    if (!WaitFor(params, response, "aiting for answ", nullptr, 3)) {
        SetErrorText(params, "QNX Server didn't send awaiting status.");
        return 0;
    }
    // Either marker ends the wait: the host's refusal, or the asterisks of the Zmodem header that
    // brings the answer. The text is searched again below to tell which one came. The wait is 35
    // against 3 above because the host is asking the payer meanwhile.
    if (!WaitFor(params, response, "No answer from", "**", 35)) {
        SetErrorText(params, "QNX Server couldn't retrieve known status.");
        return 0;
    }
    if (std::strstr(response, "No answer from")) {
        SetErrorText(params, "Server is down!");
        return 0;
    }
    if (!CheckZmodemResult(ZmodemReceive(params), params, -1, response)) {
        SetErrorText(params, "Could not retrieve result file successfully!");
        return 0;
    }
    // The host must be back at its menu, or the next step's command would reach it too early.
    // Missing it gives 0 even though the answer file has already arrived.
    if (!WaitFor(params, response, "action", nullptr, 35)) {
        SetErrorText(params, "QNX Server couldn't return to a stable state.");
        return 0;
    }
    return 1;
}

// What the host answered goes to the result file as numbered lines, not into the return value. An
// account without configuration writes -9 and still returns 1 once the menu is back; 0 stands for
// an abort, a broken dialogue or a failed download.
int CQnxModem::GetZavHuxStatus(CommParams* params) {
    char response[1000] = "";
    // Comes first because the result lines and the settings file below are placed by
    // WorkingDirectory().
    ChangeDriveAndDirectory(params->DataDir.c_str());
    if (AbortRequested(params)) return 0;
    SetStatusText(params->StatusLine, "Validating configuration...");
    SendText("V");
    Clock().Sleep(500);
    const char* marker = nullptr;
    if (WaitFor(params, response, "CONFIGURATION:", nullptr, 5))
        marker = std::strstr(response, "CONFIGURATION:");
    if (!marker) {
        ResultLine(WorkingDirectory(), "-11\tUnable to get configuration status.");
        return 0;
    }
    if (AbortRequested(params)) return 0;
    // Copied out because `marker` points into `response`, which later waits use again. The copy is
    // then cut at the first line end; without one the whole rest is kept.
    std::string answer(marker + std::strlen("CONFIGURATION:"));
    answer = answer.substr(0, answer.find_first_of("\r\n"));

    if (answer.compare(0, 3, "Zav") == 0) {
        ResultLine(WorkingDirectory(), "8\tUser is configured as Zav.");
        bool fetch = false;
        // A bare "Zav" carries no time stamp, which is how the host says that it has no settings
        // file.
        if (answer.size() <= 3) {
            ResultLine(WorkingDirectory(),
                       "-12\tThe file 'printImageMapping.settings' does not exist on the remote "
                       "Corvix system.");
        } else {
            // Seconds since 1970 on both sides; digits that are not there count 0.
            long long hostStamp = std::strtoll(answer.c_str() + 4, nullptr, 10);
            // The stamp starts after "Zav" and one separator: "Zav 1000" gives 1000. A local file
            // modified at 1000 counts as the same, one modified at 999 is fetched anew, and a
            // missing local file is fetched whatever the stamp says.
            struct stat st {};
            std::string local = InDataDirectory(WorkingDirectory(), kSettingsName);
            if (::stat(local.c_str(), &st) == 0 && hostStamp <= (long long)st.st_mtime)
                ResultLine(WorkingDirectory(),
                           "10\tCorvix system file 'printImageMapping.settings' same as local "
                           "file.");
            else
                fetch = true;
        }
        if (fetch) {
            // The menu follows the answer to "V", and "S" is a menu command, so it must not be
            // sent before the prompt is there.
            if (!WaitFor(params, response, "action", nullptr, 35)) {
                ResultLine(WorkingDirectory(), kRetrievalError);
                return 0;
            }
            if (AbortRequested(params)) {
                ResultLine(WorkingDirectory(), kUserAborted);
                return 0;
            }
            SendText("S");
            Clock().Sleep(500);
            if (!WaitFor(params, response, "Filename:", nullptr, 5)) {
                ResultLine(WorkingDirectory(),
                           "-13\tUnable to download 'printImageMapping.settings'.  Comm failure.");
                return 0;
            }
            // The last abort check before local files are moved. The exits above leave the
            // settings untouched; those below that bring no new file have to call
            // RestoreOldSettings.
            if (AbortRequested(params)) {
                ResultLine(WorkingDirectory(), kUserAborted);
                return 0;
            }
            const std::string settings = InDataDirectory(WorkingDirectory(), kSettingsName);
            const std::string old = InDataDirectory(WorkingDirectory(), kOldSettingsName);
            // An older copy goes even when there is no current file to take its place. Otherwise
            // RestoreOldSettings would, after a failed download, bring back settings that were not
            // in use before.
            if (platform::fs::Exists(old)) platform::fs::RemoveFile(old);
            if (platform::fs::Exists(settings)) platform::fs::RenameReplace(settings, old);
            SendText(kSettingsName);
            // A single asterisk is enough to show that a Zmodem header is starting; the other text
            // means that there is nothing to send.
            if (!WaitFor(params, response, kNotOnHost, "*", 5)) {
                RestoreOldSettings(WorkingDirectory());
                return 0;
            }
            if (std::strstr(response, kNotOnHost)) {
                SetErrorText(params, kNotOnHost);
                ResultLine(WorkingDirectory(),
                           "-12\tFile printImageMapping.settings does not exist on remote Corvix "
                           "system...");
                RestoreOldSettings(WorkingDirectory());
                // The host gave a full answer, so this counts as done and not as a failure, with
                // the previous settings back in place.
                return 1;
            }
            bool failed = !CheckZmodemResult(ZmodemReceive(params), params, -1, response);
            if (!failed) {
                Clock().Sleep(1000);
                // A good Zmodem result is not enough: the host's own verdict is awaited too, and
                // silence counts as failure.
                if (!WaitFor(params, response, "Download successful", "Download Failed", 10)) {
                    failed = true;
                } else if (std::strstr(response, "Download successful") &&
                           !platform::fs::Exists(
                               InDataDirectory(WorkingDirectory(), kSettingsName))) {
                    // The host names the file it sends: whatever came under
                    // another name has not replaced the settings, and the
                    // old copy must not stay under its other name.
                    failed = true;
                } else if (std::strstr(response, "Download successful")) {
                    SetErrorText(params, "Configuration Download Successful");
                    // Counted here because the transfer was checked with selector -1, and the file
                    // should count only after the host confirmed it and it was found under its
                    // name.
                    if (params->ReportFiles) ++*params->ReportFiles;
                    ResultLine(WorkingDirectory(),
                               "11\tprintImageMapping.settings sucessfully download");
                    // The host's stamp is compared with this time next session.
                    ::utimensat(AT_FDCWD, settings.c_str(), nullptr, 0);
                } else if (std::strstr(response, "Download Failed")) {
                    failed = true;
                }
            }
            if (failed) {
                SetErrorText(params, "Could not retrieve new printImageMapping.settings!");
                ResultLine(WorkingDirectory(),
                           "-13\tUnsuccessful download of printImageMapping.settings");
                // RestoreOldSettings does nothing without an old copy, as after a first download.
                // A partly received file would then stay under the real name, and its recent time
                // would make the next session take it for current.
                platform::fs::RemoveFile(settings);
                RestoreOldSettings(WorkingDirectory());
                return 0;
            }
        }
    } else if (answer.compare(0, 3, "Hux") == 0) {
        ResultLine(WorkingDirectory(), "9\tUser is configured as Hux.");
    } else if (answer.compare(0, 4, "BOTH") == 0) {
        ResultLine(WorkingDirectory(), "-10\tUser has both Zav and Hux settings.");
    } else {
        ResultLine(WorkingDirectory(), "-9\tNo configuration information for user.");
    }

    // Shared by all configurations that get this far, whether a file was fetched or not: the
    // session is left at the menu for the next command.
    if (WaitFor(params, response, "action", nullptr, 35)) return 1;
    ResultLine(WorkingDirectory(), kRetrievalError);
    return 0;
}

} // namespace dialtor
