// The upload transfers of the host session: claim, statement and statistics
// files found in the data directory go to the host's upload function one by
// one, and each one sent leaves the data directory, so that the next session
// never delivers it to the payer a second time.
#include "QnxModem.h"
#include "bbs/ResultFile.h"
#include "bbs/TransferMonitor.h"
#include "platform/fs/fs.h"

#include <string>
#include <vector>

namespace dialtor {

using platform::prompt::Icon;

namespace {

void ResetCounter(int* counter) {
    if (counter) *counter = 0;
}

// The path a file of the data directory is deleted by, which the messages
// name as well.
std::string InDataDirectory(const std::string& folder, const std::string& name) {
    return platform::fs::JoinPath(folder, name);
}

bool DeleteInDataDirectory(const std::string& folder, const std::string& name) {
    return platform::fs::RemoveFile(InDataDirectory(folder, name)).ok();
}

bool ExistsInDataDirectory(const std::string& folder, const std::string& name) {
    return platform::fs::Exists(InDataDirectory(folder, name));
}

// The source file's base name (before its last dot) with `extension`.
std::string CopyName(const std::string& source, const char* extension) {
    size_t dot = source.rfind('.');
    return (dot == std::string::npos ? source : source.substr(0, dot)) + "." + extension;
}

// A sent file that stays in the data directory would be sent again by the
// next session, so the user is told to delete it.
void ShowRemoveSourceMessage(const std::string& folder, const std::string& name) {
    std::string path = InDataDirectory(folder, name);
    ShowApplicationBox("Failed to remove " + path + ".  Please check if " + path +
                           " is read-only and also delete it.",
                       Icon::Warning);
}

void ShowSending(CommParams* params, const std::string& prefix, const std::string& name,
                 const char* ending) {
    CAllModem::SetStatusText(params->StatusLine, (prefix + name + ending).c_str());
}

constexpr const char* kUploadsUnknownError = "-5\tUnknown error happened during uploading files";
constexpr const char* kStatsUnknownError = "-5\tUnknown error happened during upload.";

} // namespace

// One group of files sent as they are (or, for the statistics backups, as a
// ".zbk" copy).
struct CQnxModem::UploadGroup {
    const char* pattern;
    int counterSelector;
    const char* menuText;
    const char* firstStatus;
    const char* prefix;
    const char* unknownErrorLine;
    bool zbkCopy = false;
};

// The 837 and NSX uploads, which send a copy under another extension and
// record their outcome in comm.rst.
struct CQnxModem::CopyingUpload {
    const char* pattern;
    const char* extension;
    const char* menuText;
    const char* firstStatus;
    const char* prefix;
    const char* removeCopyMessage;
    const char* backupMessage;
    const char* removeSourceMessage;
};

bool CQnxModem::WaitFor(CommParams* params, char* response, const char* text1, const char* text2,
                        int seconds) {
    return WaitForHostText(response, text1, text2, nullptr, seconds, params->LogWindow, 0,
                           params->AbortFlag, params->OwnerWindow) != 0;
}

bool CQnxModem::OfferUpload(CommParams* params, const char* menuText, char* response) {
    SendText(menuText);
    Clock().Sleep(500);
    return WaitFor(params, response, "**", nullptr, 5);
}

int CQnxModem::RunUploadGroup(CommParams* params, const UploadGroup& group) {
    char response[1000] = "";
    // The files are listed once: a file that could not be deleted after it
    // went through is not met again in this call.
    std::vector<std::string> files = platform::fs::FindFiles(WorkingDirectory(), group.pattern);
    if (files.empty()) return 1;
    SetStatusText(params->StatusLine, group.firstStatus);
    if (!OfferUpload(params, group.menuText, response)) return 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (AbortRequested(params)) return 0;
        const std::string& source = files[i];
        std::string sent = source;
        if (group.zbkCopy) {
            sent = CopyName(source, "zbk");
            if (!CopyWholeFile(WorkingDirectory(), source.c_str(), sent.c_str())) {
                ShowApplicationBox("Failed to backup editStat*.zip file.", Icon::Warning);
                return 0;
            }
            SetStatusText(params->StatusLine, "Uploading Files to BBS server ...");
        }
        ShowSending(params, group.prefix, sent, "...");
        int result = ZmodemSend(params, sent.c_str());
        ShowSending(params, group.prefix, sent, " done!");
        if (result == 0) {
            if (group.zbkCopy)
                DeleteInDataDirectory(WorkingDirectory(), sent); // a leftover copy is overwritten
            if (!DeleteInDataDirectory(WorkingDirectory(), source)) {
                ShowRemoveSourceMessage(WorkingDirectory(), source);
                if (group.zbkCopy) return 0;
                // Claims, statements and statistics archives go on: what
                // was sent stays sent, and the user now knows to delete it.
            }
        }
        if (result != 0 && LastSendSkipped()) {
            // The host kept a file of this name and skipped ours: it was not
            // delivered and stays for the next session. The host returns to
            // its menu, where the caller's next step finds it.
            WaitFor(params, response, "action", nullptr, 35);
        }
        if (!CheckZmodemResult(result, params, group.counterSelector, response)) {
            if (group.zbkCopy) DeleteInDataDirectory(WorkingDirectory(), sent);
            return 0;
        }
        if (!WaitFor(params, response, "action", nullptr, 35)) {
            AppendResultLine(WorkingDirectory(), group.unknownErrorLine, CommResultFile);
            return 0;
        }
        if (i + 1 == files.size()) break;
        if (!OfferUpload(params, group.menuText, response)) return 0;
    }
    return 1;
}

int CQnxModem::UploadNSFFilesChoice(CommParams* params, const char* menuText) {
    if (AbortRequested(params)) return 0;
    ChangeDriveAndDirectory(params->DataDir.c_str());
    ResetCounter(params->ClaimFilesSent);
    ResetCounter(params->StatementFilesSent);
    const char* menu = menuText ? menuText : "";
    const UploadGroup claims{"*.nsf",
                             0,
                             menu,
                             "Uploading NSF Files...",
                             "Uploading NSF files: sending ",
                             kUploadsUnknownError};
    const UploadGroup statements{"*.ldr",
                                 3,
                                 menu,
                                 "Uploading Patient Statements...",
                                 "Uploading Patient Statements: sending ",
                                 kUploadsUnknownError};
    if (!RunUploadGroup(params, claims)) return 0;
    return RunUploadGroup(params, statements);
}

int CQnxModem::UploadNSFFiles(CommParams* params) {
    return UploadNSFFilesChoice(params, "1");
}

int CQnxModem::UploadZipStatsFile(CommParams* params) {
    if (AbortRequested(params)) return 0;
    ChangeDriveAndDirectory(params->DataDir.c_str());
    const UploadGroup stats{
        "edi*.zip", 4, "1", "Uploading Files...", "Uploading file: sending ", kStatsUnknownError};
    return RunUploadGroup(params, stats);
}

int CQnxModem::UploadZbkStatsFile(CommParams* params) {
    if (AbortRequested(params)) return 0;
    ChangeDriveAndDirectory(params->DataDir.c_str());
    const UploadGroup stats{
        "editStat*.zip",    4,   "1", "Uploading Files...", "Uploading file: sending ",
        kStatsUnknownError, true};
    return RunUploadGroup(params, stats);
}

int CQnxModem::UploadCopies(CommParams* params, const CopyingUpload& upload) {
    if (AbortRequested(params)) return 0;
    ChangeDriveAndDirectory(params->DataDir.c_str());
    ResetCounter(params->ClaimFilesSent);
    ResetCounter(params->StatementFilesSent);
    char response[1000] = "";
    bool someSent = false;
    // The line that ends a call stopped by a file that could not be copied or
    // deleted.
    auto partialFailure = [&](const char* message) {
        ShowApplicationBox(message, Icon::Warning);
        AppendResultLine(WorkingDirectory(),
                         someSent ? "2\tSome claim files have been sucessfully uploaded but not all"
                                  : "-1\t All claim files have failed to upload",
                         CommResultFile);
        return 0;
    };
    std::vector<std::string> files = platform::fs::FindFiles(WorkingDirectory(), upload.pattern);
    if (files.empty()) {
        AppendResultLine(WorkingDirectory(), "0\tNo claim file to upload", CommResultFile);
        return 1;
    }
    SetStatusText(params->StatusLine, upload.firstStatus);
    if (!OfferUpload(params, upload.menuText, response)) return 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (AbortRequested(params)) return 0;
        const std::string& source = files[i];
        const std::string copy = CopyName(source, upload.extension);
        if (ExistsInDataDirectory(WorkingDirectory(), copy) &&
            !DeleteInDataDirectory(WorkingDirectory(), copy))
            return partialFailure(upload.removeCopyMessage);
        if (!CopyWholeFile(WorkingDirectory(), source.c_str(), copy.c_str()))
            return partialFailure(upload.backupMessage);
        ShowSending(params, upload.prefix, copy, "...");
        int result = ZmodemSend(params, copy.c_str());
        ShowSending(params, upload.prefix, copy, " done!");
        // The copy stays until the next call when the source cannot go.
        if (result == 0 && !DeleteInDataDirectory(WorkingDirectory(), source))
            return partialFailure(upload.removeSourceMessage);
        DeleteInDataDirectory(WorkingDirectory(), copy);
        // A file the host skipped was not delivered; the host returns to
        // its menu.
        if (result != 0 && LastSendSkipped()) WaitFor(params, response, "action", nullptr, 35);
        if (!CheckZmodemResult(result, params, 0, response)) {
            AppendResultLine(WorkingDirectory(),
                             someSent
                                 ? "2\tSome claim files have been successfully uploaded but not all"
                                 : "-1\t All claim files have failed to upload",
                             CommResultFile);
            return 0;
        }
        if (!WaitFor(params, response, "action", nullptr, 35)) {
            AppendResultLine(WorkingDirectory(), kUploadsUnknownError, CommResultFile);
            if (ExistsInDataDirectory(WorkingDirectory(), copy))
                DeleteInDataDirectory(WorkingDirectory(), copy);
            return 0;
        }
        someSent = true;
        if (i + 1 == files.size()) break;
        if (!OfferUpload(params, upload.menuText, response)) return 0;
    }
    AppendResultLine(WorkingDirectory(), "1\tAll claim files have been successfully uploaded",
                     CommResultFile);
    return 1;
}

int CQnxModem::Upload837Files(CommParams* params) {
    const CopyingUpload upload{
        "*.837",
        "83x",
        "6",
        "Uploading 837 Files...",
        "Uploading 837 files: sending ",
        "Failed to remove *.83x file. Please check if *.83x is read-only",
        "Failed to backup 837 file",
        "Failed to remove *.837 file. Please check if *.837 is read-only",
    };
    return UploadCopies(params, upload);
}

int CQnxModem::UploadNSXFiles(CommParams* params) {
    const CopyingUpload upload{
        "*.nsf",
        "nsx",
        "1",
        "Uploading NSF Files...",
        "Uploading NSF files: sending ",
        "Failed to remove *.nsx file and please check if *.nsx is read-only",
        "Failed to backup nsf file",
        "Failed to remove *.nsf file and please check if *.nsf is read-only",
    };
    return UploadCopies(params, upload);
}

} // namespace dialtor
