// The downloads of the host session: the insurance reports (a BAL archive,
// or one encrypted with the session's transfer key), which are expanded in
// the data folder with the carriers' summary moved to the claims folder; the
// 837 reports; the host's user list; and the program upgrades, which are
// only placed in the data folder (starting one is the caller's matter).
#include "ArchiveExpansion.h"
#include "QnxModem.h"
#include "bbs/DialtorSettings.h"
#include "bbs/ResultFile.h"
#include "bbs/TransferMonitor.h"
#include "platform/fs/fs.h"
#include "platform/vaultex/vaultex.h"

#include <cstring>
#include <string>
#include <vector>

namespace dialtor {

namespace {

namespace fs = platform::fs;

void SetErrorText(CommParams* params, const char* text) {
    if (params->ErrorText) *params->ErrorText = text;
}

void ResultLine(const std::string& folder, const char* line) {
    AppendResultLine(folder, line, CommResultFile);
}

void SetCounter(int* counter, int value) {
    if (counter) *counter = value;
}

void RaiseCounter(int* counter) {
    if (counter) ++*counter;
}

std::string InDirectory(const std::string& directory, const char* name) {
    return fs::ResolveCase(fs::JoinPath(directory, name));
}

void RemoveIfPresent(const std::string& directory, const char* name) {
    const std::string path = InDirectory(directory, name);
    if (fs::Exists(path)) fs::RemoveFile(path);
}

bool ExistsIn(const std::string& directory, const char* name) {
    return fs::Exists(InDirectory(directory, name));
}

constexpr const char* kReportsFailed = "-2\tAll report files have failed to download";
constexpr const char* kAfterReports = "-6\tUnknown error happened after getting reports";
constexpr const char* kReportsReceiveFailed = "Could not retrieve report file successfully !";

// The reports archive of the data folder expanded there, and its summary
// moved to the claims folder's cvx folder (the data folder itself when no
// claims folder is set). A failed expansion leaves the archive, which the
// next download deletes first.
void ExpandReportsArchive(const CommParams* params, const std::string& dataDirectory,
                          const TapiTraceHandler& trace) {
    std::string cvxDirectory = dataDirectory;
    if (!params->ClaimDir.empty()) {
        cvxDirectory = fs::ResolveCase(fs::JoinPath(fs::MapWindowsPath(params->ClaimDir), "cvx"));
        if (!fs::IsDirectory(cvxDirectory)) fs::MakeDirectory(cvxDirectory);
    }
    std::vector<std::string> extracted;
    if (ExpandArchive(dataDirectory, "insur.ins", dataDirectory, kBalFormat, &extracted, trace))
        RemoveIfPresent(dataDirectory, "insur.ins");
    MoveExtractedSummary(extracted, dataDirectory, cvxDirectory);
}

} // namespace

int CQnxModem::DownloadReports(CommParams* params, const ReportsDownload& download) {
    char response[1000] = "";
    if (AbortRequested(params)) return 0;
    ChangeDriveAndDirectory(params->DataDir.c_str());
    const std::string data = WorkingDirectory();
    SetCounter(params->ReportFiles, 0);
    if (download.expand) {
        RemoveIfPresent(data, "insur.ins");
        RemoveIfPresent(data, "insur.sum");
        RemoveIfPresent(data, "confirm.bat");
    }
    SetStatusText(params->StatusLine, download.status);
    SendText(download.menuText);
    if (!WaitFor(params, response, "No Reports To Download...", "*", 5)) return 0;
    if (std::strstr(response, "No Reports To Download...")) {
        SetErrorText(params, "No Reports To Download");
        ResultLine(WorkingDirectory(), "3\tNo report files to download");
        return 1;
    }
    if (!CheckZmodemResult(ZmodemReceive(params), params, -1, response)) {
        SetErrorText(params, kReportsReceiveFailed);
        ResultLine(WorkingDirectory(), kReportsFailed);
        return 0;
    }
    if (!WaitFor(params, response, "Report Download Successful", "Report Download Failed", 10)) {
        ResultLine(WorkingDirectory(), kReportsFailed);
        return 0;
    }
    if (std::strstr(response, "Report Download Successful")) {
        SetErrorText(params, "Report Download Successful");
        RaiseCounter(params->ReportFiles);
        ResultLine(WorkingDirectory(), "4\tAll report files have sucessfully download");
    } else if (std::strstr(response, "Report Download Failed")) {
        SetErrorText(params, "Report Download Failed");
        ResultLine(WorkingDirectory(), kReportsFailed);
        return 0;
    }
    if (download.expand) {
        if (ExistsIn(data, "insur.ins")) ExpandReportsArchive(params, data, GetTraceHandler());
        if (ExistsIn(data, "insur.tempinx")) {
            // The names the archive passes through are the library's own:
            // what this download received replaces a leftover of an earlier
            // one that failed half-way.
            const std::string inx = fs::JoinPath(data, "insur.inx");
            fs::RenameReplace(InDirectory(data, "insur.tempinx"), inx);
            platform::vaultex::DecryptFileRecord record{inx, {download.key}};
            // The decryption's result is not looked at: an archive that did
            // not decrypt fails in the expansion and stays.
            platform::vaultex::DecryptWithDesXex3(&record);
            fs::RenameReplace(inx, fs::JoinPath(data, "insur.ins"));
            ExpandReportsArchive(params, data, GetTraceHandler());
        }
    }
    if (WaitFor(params, response, "elect action:", nullptr, 35)) return 1;
    ResultLine(WorkingDirectory(), kAfterReports);
    return 0;
}

int CQnxModem::GetReports(CommParams* params, const std::string& key) {
    const ReportsDownload download{"2", "Asking for Reports...", true, key};
    return DownloadReports(params, download);
}

int CQnxModem::Get837Reports(CommParams* params) {
    const ReportsDownload download{"7", "Asking for 837 Reports...", false, std::string()};
    return DownloadReports(params, download);
}

int CQnxModem::GetUserList(CommParams* params) {
    char response[1000] = "";
    if (AbortRequested(params)) return 0;
    ChangeDriveAndDirectory(params->DataDir.c_str());
    SetCounter(params->ReportFiles, 0);
    RemoveIfPresent(WorkingDirectory(), "user.lst");
    // The caller has chosen the host's user-list function already.
    SetStatusText(params->StatusLine, "Asking for User List...");
    if (!CheckZmodemResult(ZmodemReceive(params), params, -1, response)) {
        SetErrorText(params, kReportsReceiveFailed);
        return 0;
    }
    if (!WaitFor(params, response, "List Download Successful", "Report Download Failed", 10))
        return 0;
    if (std::strstr(response, "Download Successful")) {
        SetErrorText(params, "List Download Successful");
    } else if (std::strstr(response, "Download Failed")) {
        SetErrorText(params, "Report Download Failed");
        return 0;
    }
    if (WaitFor(params, response, "inish", nullptr, 35)) return 1;
    ResultLine(WorkingDirectory(), kAfterReports);
    return 0;
}

int CQnxModem::DownloadUpgrade(CommParams* params, bool ub) {
    char response[1000] = "";
    if (AbortRequested(params)) return 0;
    // These go from the folder the previous step left current, before the
    // data folder is made current: normally the same folder.
    const std::string before = WorkingDirectory();
    if (!ub) {
        for (const char* name : {"upgrade.cvx", "upgrade1.cvx", "upgrade2.cvx", "confirm.upg"})
            RemoveIfPresent(before, name);
    }
    RemoveIfPresent(before, "patch.cvx");
    RemoveIfPresent(before, "upgrade.zip");
    ChangeDriveAndDirectory(params->DataDir.c_str());
    const std::string data = WorkingDirectory();
    SetCounter(params->UpgradeFiles, 0);

    const bool full = !ub && ExistsIn(data, "NeedUpgr.tmp");
    if (full) {
        SetStatusText(params->StatusLine, "Asking for Full Upgrade...");
        SendText("F");
    } else {
        SetStatusText(params->StatusLine, "Asking for Upgrade...");
        SendText(ub ? "9" : "3");
    }
    if (!WaitFor(params, response, "pgrade Not Present!!!", "*", 10)) {
        ResultLine(WorkingDirectory(),
                   "-7\tUnknown error happened before downloading upgrade files");
        return 0;
    }
    if (std::strstr(response, "pgrade Not Present!!!")) {
        SetErrorText(params, "No Upgrade To Download");
        ResultLine(WorkingDirectory(), "5\tNo Upgrade to Download");
        return 1;
    }
    if (!CheckZmodemResult(ZmodemReceive(params), params, -1, response)) {
        SetErrorText(params, "Could not retrieve upgrade successfully !");
        ResultLine(WorkingDirectory(), "-3\tAll upgrade files failed to downloaded");
        return 0;
    }
    const char* succeeded = ub ? "UB download successful" : "Download successful";
    const char* failed = ub ? "UB download failed" : "Download Failed";
    if (!WaitFor(params, response, succeeded, failed, 10)) {
        ResultLine(WorkingDirectory(),
                   "-7\tUnknown error happened during downloading upgrade file");
        return 0;
    }
    // The upgrade counts only once it is in place (below).
    bool arrived = false;
    if (std::strstr(response, succeeded)) {
        SetErrorText(params, "Upgrade Download Successful");
        arrived = true;
        ResultLine(WorkingDirectory(), "6\tAll upgrade files have been successfully downloaded");
    } else if (std::strstr(response, failed)) {
        SetErrorText(params, "Upgrade Download Failed");
        ResultLine(WorkingDirectory(), "-3\tAll upgrade files failed to download");
        return 0;
    }
    if (!ub) {
        if (full) {
            // Each full-upgrade file takes the name up to its first full stop
            // and ".cvx", replacing a file of that name.
            for (const std::string& name : fs::FindFiles(data, "*.fup")) {
                size_t dot = name.find('.');
                if (dot == std::string::npos) continue;
                const std::string target =
                    fs::ResolveCase(fs::JoinPath(data, name.substr(0, dot) + ".cvx"));
                fs::RenameReplace(fs::JoinPath(data, name), target);
            }
        }
        RemoveIfPresent(data, "NeedUpgr.tmp");
    }
    archive::update::UpdateRule rule(UpgradePolicy(params, data));
    bool expanded = true;
    if (ExistsIn(data, "upgrade.zip") || ExistsIn(data, "upgradefull.zip"))
        expanded = ExpandUpgradeZip(data, rule, GetTraceHandler());
    if (!ub && ExistsIn(data, "upgrade.cvx"))
        expanded = ExpandUpgradeArchives(data, rule, GetTraceHandler()) && expanded;
    if (rule.LastSerial() > rule.Policy().lastSerial)
        WriteUpdateSerial(DialtorIniPath(params->DataDir), rule.LastSerial());
    // An upgrade that could not be put in place is no upgrade: the caller
    // must not offer to start what is (still) the old program.
    if (arrived && expanded) RaiseCounter(params->UpgradeFiles);
    return 1;
}

archive::update::UpdatePolicy CQnxModem::UpgradePolicy(CommParams* params,
                                                       const std::string& dataDirectory) {
    const DialtorSettings settings = ReadDialtorSettings(DialtorIniPath(params->DataDir));
    archive::update::UpdatePolicy policy;
    if (!settings.updateKey.empty()) {
        policy.publicKeyPath = fs::ResolveCase(fs::JoinPath(dataDirectory, settings.updateKey));
        // The file that says whom the programs trust is guarded as well.
        policy.alsoGuarded.push_back(policy.publicKeyPath);
    }
    policy.lastSerial = settings.updateSerial;
    policy.prompter = params->OwnerWindow ? params->OwnerWindow->GetPrompter() : nullptr;
    if (!policy.prompter) policy.prompter = ApplicationPrompter();
    policy.unattended = params->Unattended;
    policy.caption = kApplicationName;
    const TapiTraceHandler& trace = GetTraceHandler();
    policy.log = [trace](archive::update::LogLevel, const std::string& line) {
        if (trace) trace(line + "\n");
    };
    return policy;
}

int CQnxModem::GetUpgrade(CommParams* params) {
    return DownloadUpgrade(params, false);
}

int CQnxModem::GetUbUpgrade(CommParams* params) {
    return DownloadUpgrade(params, true);
}

} // namespace dialtor
