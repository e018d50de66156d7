#include "transfer/download_transaction.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "archive/extract/extract.h"
#include "archiving.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/transfer_app.h"
#include "transfer/update_signature.h"

namespace transfer {

namespace fs = platform::fs;
namespace text = platform::text;

namespace {

constexpr size_t kSaveBlock = 16384;
constexpr const char* kXmlHead = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
constexpr const char* kPartialText =
    "Partial download; transfer length doesn't match content length";

std::string WithSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
}

// An existing regular file at `path` (not a link) and its mode bits.
bool ExistingFileMode(const std::string& path, unsigned& mode) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 0777;
    return true;
}

// Renames `staged` over `target`; a replaced file keeps its mode.
fs::Status PutInPlace(const std::string& staged, const std::string& target) {
    unsigned mode = 0;
    if (ExistingFileMode(target, mode)) chmod(staged.c_str(), mode);
    return fs::RenameReplace(staged, target);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           text::EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// A shared library: "name.so" or a versioned "name.so.1.2".
bool IsSharedLibraryName(std::string_view name) {
    const std::string lower = text::LowerAscii(name);
    if (EndsWithNoCase(lower, ".so")) return true;
    const size_t at = lower.find(".so.");
    if (at == std::string::npos) return false;
    for (char c : lower.substr(at + 4))
        if (c != '.' && (c < '0' || c > '9')) return false;
    return true;
}

// A settings file of the programs in the program directory.
bool IsSettingsFileName(std::string_view name) {
    return EndsWithNoCase(name, ".ini") || text::EqualsNoCase(name, "Ostrander.settings");
}

// The type of a listed file, compared as the server may spell it.
bool IsType(const CTransferFile& file, const char* type) {
    return text::EqualsNoCase(file.type, type);
}

} // namespace

std::string BareDownloadName(std::string_view name) {
    if (size_t sep = name.find_last_of("/\\:"); sep != std::string_view::npos)
        name.remove_prefix(sep + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return {};
    return std::string(name);
}

std::string CDownloadTransaction::BuildAcknowledgement(std::string_view type, std::string_view name,
                                                       std::string_view message) {
    return std::string(kXmlHead) + "<REQUEST TYPE='" + std::string(type) + "'>\n<FILENAME>" +
           EscapeXml(name) + "</FILENAME>\n<MESSAGE>" + EscapeXml(message) +
           "</MESSAGE>\n</REQUEST>\n";
}

bool CDownloadTransaction::RequestList(CTransferFileList& list) {
    ShowOperation(ctx_, "Checking for reports and updates");
    SetRequestBody(std::string(kXmlHead) + "<REQUEST TYPE='DOWNLOAD'/>\n");
    if (!SendRequest("POST", nullptr, false, 0) || !ReadResponse("DOWNLOAD")) {
        Close();
        if (Cancelled()) {
            LogMessage(ctx_.log, kLogInfo,
                       "Request for the list of download files cancelled by "
                       "user");
            return false;
        }
        LogMessage(ctx_.log, kLogError, "Failed to retrieve list of download files: %s",
                   ServerMessage().c_str());
        LogMessage(ctx_.log, kLogError, "Download failed!");
        return false;
    }
    Close();
    SetRequestBody({});

    std::string totalText;
    Reply().GetText("RESPONSE.TOTALLENGTH", totalText);
    int64_t total = text::Atoi64Prefix(totalText);
    if (total < 0) total = 0;

    for (const XmlNode* node : Reply().GetElements("RESPONSE.FILES")) {
        CTransferFile file;
        Reply().GetNodeAttribute(node, "TYPE", file.type);
        Reply().GetNodeAttribute(node, "NAME", file.name);
        Reply().GetNodeText(node, nullptr, file.path);
        if (file.type.empty() || file.name.empty() || file.path.empty()) {
            LogMessage(ctx_.log, kLogInfo,
                       "Incomplete attribute list from FILE element; download failed!");
            NotifySupportProblem(
                ctx_, "%s",
                "An application error has occurred while downloading files from the server!");
            return false;
        }
        file.size = 0;
        list.Add(std::move(file));
    }
    SendProgress(ctx_, WM_XFER_TOTAL_SIZE, 0, total);
    return true;
}

bool CDownloadTransaction::DownloadAll(CTransferFileList& list) {
    const std::string programDir = GetProgramDirectory();
    if (list.Count() > 0) ShowOperation(ctx_, "Downloading reports and updates");
    LogMessage(ctx_.log, kLogInfo, "Downloading report files and updates");

    const int desktop = ctx_.settings != nullptr ? ctx_.settings->desktopType : kDesktopNone;
    if (desktop == kDesktopUb92 || desktop == kDesktopHcfa) {
        for (const char* old : {"insur.ins", "insur.sum", "confirm.bat"}) {
            const std::string path = ProgramFile(old);
            if (FileExists(path)) fs::RemoveFile(path);
        }
    }

    int reports = 0;
    int failedReports = 0;
    const int count = list.Count();
    int n = 0;
    for (const CTransferFile& file : list.Files()) {
        ++n;
        // After a cancel, or once the server stopped answering, the files
        // left stay on the server for the next run.
        if (Cancelled() || ctx_.serverLost.load() != 0) return false;
        LogMessage(ctx_.log, kLogInfo, "Downloading file %s (%d of %d)", file.name.c_str(), n,
                   count);
        ShowFileLabel(ctx_, "Receiving: %s (%d of %d)", file.name.c_str(), n, count);
        SendProgress(ctx_, WM_XFER_FILE_PERCENT, 0, 0);

        if (!SendRequest("GET", file.path.c_str(), false, 0) || !ReadResponse(nullptr)) {
            if (Cancelled())
                LogMessage(ctx_.log, kLogInfo, "Download of %s cancelled by user",
                           file.name.c_str());
            else
                LogMessage(ctx_.log, kLogError, "Attempted download of %s failed!",
                           file.name.c_str());
            Close();
            SendProgress(ctx_, WM_XFER_FILE_PERCENT, 100, 0);
            // A cancelled exchange ends here without a word more to the
            // server. After a lost server the rejection is still tried, with
            // the short limit, and the files after it are left.
            if (!Cancelled())
                Acknowledge(file.name, false, "Transmission of download request failed");
            return false;
        }

        // The server chooses the name; only its last component is used, so
        // the file can only land in the program directory.
        const std::string bare = BareDownloadName(file.name);
        std::string message;
        bool saved = false;
        std::string saveAs, stagedAs;
        bool guarded = false;
        if (bare.empty()) {
            message = "Download failed: the file name '" + file.name + "' cannot be used";
            LogMessage(ctx_.log, kLogError, "Refused to save a download named '%s'",
                       file.name.c_str());
        } else {
            saveAs = ProgramFile(bare);
            unsigned mode = 0;
            const bool replaces = ExistingFileMode(saveAs, mode);
            // A file under the signature rule waits beside its target until
            // the rule lets it replace it.
            guarded = NeedsSignature(saveAs, replaces, mode, 0);
            stagedAs = guarded ? ProgramFile(".staged-" + bare) : saveAs;
            saved = SaveBody(stagedAs, message);
        }
        Close();
        SendProgress(ctx_, WM_XFER_FILE_PERCENT, 100, 0);
        if (!saved) {
            if (Cancelled()) {
                LogMessage(ctx_.log, kLogInfo, "Download of %s cancelled by user",
                           file.name.c_str());
                return false;
            }
            Acknowledge(file.name, false, message);
            SendProgress(ctx_, WM_XFER_FILE_PERCENT, 0, 0);
            return false;
        }

        bool success = true;
        delivered_.push_back(text::LowerAscii(bare));
        if (guarded) {
            const std::string signature = ProgramFile(bare + ".sig");
            const bool signedHere = std::find(delivered_.begin(), delivered_.end(),
                                              text::LowerAscii(bare + ".sig")) != delivered_.end();
            if (!MayApply(bare, stagedAs, signedHere ? signature : std::string())) {
                fs::RemoveFile(stagedAs);
                message = "Not applied: " + bare + " was not signed by Pellora Claims";
                success = false;
                if (IsType(file, "REPORT")) ++failedReports;
            } else if (const fs::Status moved = PutInPlace(stagedAs, saveAs); !moved) {
                fs::RemoveFile(stagedAs);
                LogMessage(ctx_.log, kLogError, "Failed to replace %s: %s", saveAs.c_str(),
                           moved.message.c_str());
                message = "Download failed: " + moved.message;
                success = false;
                if (IsType(file, "REPORT")) ++failedReports;
            }
        }
        if (!success) {
            // Refused: nothing of it is used.
        } else if (IsType(file, "REPORT")) {
            ++reports;
            if (ExpandReports(saveAs)) {
                SendProgress(ctx_, WM_XFER_COUNT, kCountReportsReceived, 1);
            } else {
                ++failedReports;
                LogMessage(ctx_.log, kLogError, "Report extraction failed!");
                message = "Report extraction failed!";
                success = false;
            }
        } else if (IsType(file, "ZIP")) {
            LogMessage(ctx_.log, kLogInfo, "Unzipping %s to %s", saveAs.c_str(),
                       programDir.c_str());
            std::vector<std::string> extracted;
            bool unzipped;
            {
                CUnzipper unzipper(ctx_.log);
                unzipped = UnzipToDirectory(
                    saveAs, programDir, &extracted, [&](const UnzipEntryCheck& entry) {
                        if (!NeedsSignature(entry.target, entry.replaces, entry.existingMode,
                                            entry.entryMode))
                            return true;
                        return MayApply(entry.name, entry.stagedPath, entry.signaturePath);
                    });
            }
            if (!unzipped) {
                LogMessage(ctx_.log, kLogError, "Unzip failed: %s", UnzipErrorText().c_str());
                message = "Unzip of '" + saveAs + "' failed: " + std::string(UnzipErrorText());
                success = false;
            } else {
                // An update program is trusted only with the signature of
                // its own package: a signature left by an earlier package
                // must not vouch for it.
                bool program = false, signature = false;
                for (const std::string& name : extracted) {
                    program = program || text::EqualsNoCase(name, kUpdateProgramName);
                    signature = signature || text::EqualsNoCase(name, kUpdateSignatureName);
                }
                if (program && !signature) fs::RemoveFile(ProgramFile(kUpdateSignatureName));
                if (FileExists(ProgramFile(kUpdateProgramName)))
                    SendProgress(ctx_, WM_XFER_COUNT, kCountUpdatesReceived, 1);
            }
            fs::RemoveFile(saveAs);
        }
        if (ctx_.aborted.load() != 0) return false;
        Acknowledge(file.name, success, message);
    }

    bool anyReport = false;
    for (const CTransferFile& file : list.Files())
        anyReport = anyReport || IsType(file, "REPORT");
    if (!anyReport)
        WriteResultLine(ctx_, "3\tNo report files to download");
    else if (failedReports > 0)
        WriteResultLine(ctx_, "-2\tAll report files have failed to download");
    else
        WriteResultLine(ctx_, "4\tAll report files have sucessfully download");
    (void)reports;

    LogMessage(ctx_.log, kLogInfo, "Download of reports and updates finished");
    ShowOperation(ctx_, "Download complete");
    return true;
}

bool CDownloadTransaction::NeedsSignature(const std::string& target, bool replaces,
                                          unsigned existingMode, unsigned entryMode) const {
    const std::string name = fs::BaseName(target);
    // The update program is started only under its own rule, at exit.
    if (text::EqualsNoCase(name, kUpdateProgramName) &&
        fs::ResolveCase(fs::DirName(target)) + "/" == GetProgramDirectory())
        return false;
    if (replaces && (existingMode & 0111) != 0) return true;
    if ((entryMode & 0111) != 0) return true;
    if (IsSharedLibraryName(name) || IsSettingsFileName(name)) return true;
    // The files that say whom the client trusts.
    if (ctx_.settings != nullptr) {
        for (const std::string* trust : {&ctx_.settings->caFile, &ctx_.settings->updateKey}) {
            if (trust->empty()) continue;
            if (fs::ResolveCase(fs::JoinPath(GetProgramDirectory(), *trust)) ==
                fs::ResolveCase(target))
                return true;
        }
    }
    return false;
}

bool CDownloadTransaction::MayApply(const std::string& what, const std::string& staged,
                                    const std::string& signature) {
    std::string why = "it comes without a signature";
    if (!signature.empty()) {
        if (ctx_.settings == nullptr || ctx_.settings->updateKey.empty()) {
            why = "no public key is configured";
        } else {
            const std::string key =
                fs::ResolveCase(fs::JoinPath(GetProgramDirectory(), ctx_.settings->updateKey));
            if (VerifyDetachedSignature(staged, signature, key, why)) {
                LogMessage(ctx_.log, kLogInfo, "Update of %s verified", what.c_str());
                return true;
            }
        }
    }
    if (ctx_.unattended || ctx_.prompter == nullptr) {
        LogMessage(ctx_.log, kLogWarning,
                   "Update of %s refused: it replaces a program or settings file and its "
                   "signature could not be verified (%s)",
                   what.c_str(), why.c_str());
        return false;
    }
    LogMessage(ctx_.log, kLogWarning, "Update of %s could not be verified (%s)", what.c_str(),
               why.c_str());
    const std::string question =
        "The update received for " + what +
        " replaces a program or settings file but could not be verified as coming from Pellora "
        "Claims. Do you want to apply it?";
    if (ctx_.prompter->Ask(question, kAppTitle, platform::prompt::Buttons::YesNo,
                           platform::prompt::Icon::Warning) == platform::prompt::Answer::Yes) {
        LogMessage(ctx_.log, kLogInfo, "Update of %s applied by the user", what.c_str());
        return true;
    }
    LogMessage(ctx_.log, kLogWarning, "Update of %s not applied by the user", what.c_str());
    return false;
}

bool CDownloadTransaction::SaveBody(const std::string& localPath, std::string& message) {
    int64_t expected = 0;
    if (auto it = ResponseHeaders().find("content-length"); it != ResponseHeaders().end())
        expected = text::Atoi64Prefix(it->second);
    if (expected < 0) expected = 0;
    SendProgress(ctx_, WM_XFER_FILE_SIZE, 0, expected);
    SendProgress(ctx_, WM_XFER_FILE_START, 0, 0);

    const std::string operation = "Receiving file '" + localPath + "' from server";
    const std::string dir = fs::DirName(localPath);
    fs::File out;
    std::string tempPath;
    try {
        // The body goes to a name of its own first, so that no reader (and
        // no later run) ever finds a cut file under the real name.
        if (!out.CreateUnique(WithSeparator(dir) + ".download-XXXXXX"))
            throw std::runtime_error(out.ErrorText());
        tempPath = out.Path();
        fchmod(out.Descriptor(), 0644);

        std::vector<char> block(kSaveBlock);
        int64_t received = 0;
        while (true) {
            const size_t got = ReadData(block.data(), block.size());
            if (got == 0) break;
            if (!out.Write(block.data(), got)) throw std::runtime_error(out.ErrorText());
            received += static_cast<int64_t>(got);
            SendProgress(ctx_, WM_XFER_FILE_BYTES, 0, static_cast<int64_t>(got));
            SendProgress(ctx_, WM_XFER_TOTAL_BYTES, 0, static_cast<int64_t>(got));
        }
        if (!out.Close()) throw std::runtime_error(out.ErrorText());

        if (ReadFailed() && Cancelled()) {
            // The caller logs the cancel; the cut file is dropped below.
            message = "Download cancelled by user";
        } else if (expected != 0 && expected != received) {
            LogMessage(ctx_.log, kLogWarning,
                       "Download failed; Actual file length doesn't match content length header!");
            message = kPartialText;
        } else if (ReadFailed()) {
            // Without a length header only the connection tells that the
            // file was cut short; a cut file is never taken for the whole.
            LogMessage(ctx_.log, kLogWarning,
                       "Download failed; the transfer ended before the whole file was received!");
            message = "Partial download; transfer ended before the whole file was received";
        } else {
            const fs::Status moved = PutInPlace(tempPath, localPath);
            if (!moved) throw std::runtime_error(moved.message);
            message = "Download successful";
            return true;
        }
    } catch (const std::exception& e) {
        message = std::string("Download failed: ") + e.what();
        ReportFrameworkException(operation.c_str(), e);
    } catch (...) {
        message = "Unknown exception while receiving file";
        ReportUnknownException(operation.c_str());
    }
    out.Close();
    if (!tempPath.empty()) fs::RemoveFile(tempPath);
    return false;
}

bool CDownloadTransaction::Acknowledge(std::string_view name, bool success,
                                       std::string_view message) {
    const char* type = success ? "ACK" : "NAK";
    SetRequestBody(BuildAcknowledgement(type, name, message));
    const bool ok = SendRequest("POST", nullptr, false, 0) && ReadResponse(type);
    if (!ok) LogMessage(ctx_.log, kLogError, "Transmission of %s failed!", type);
    Close();
    SetRequestBody({});
    return ok;
}

bool CDownloadTransaction::ExpandReports(const std::string& archivePath) {
    if (ctx_.settings == nullptr || ctx_.settings->desktopType == kDesktopJava) return true;

    const std::string programDir = GetProgramDirectory();
    const std::string archiveDir = fs::JoinPath(ctx_.settings->claimDir, "cvx");
    const std::string archiveDirPath = fs::ResolveCase(archiveDir);
    LogMessage(ctx_.log, kLogInfo, "Extracting report file %s to %s", archivePath.c_str(),
               archiveDir.c_str());
    if (!DirectoryExists(archiveDirPath)) fs::MakeDirectory(archiveDirPath);

    if (!FileExists(archivePath)) {
        LogMessage(ctx_.log, kLogError, "Failed to locate compressed report file %s",
                   archivePath.c_str());
        return false;
    }
    if (!ExpandReportArchive(archivePath, programDir, ctx_.log)) {
        LogMessage(ctx_.log, kLogError, "Failed to extract report files from %s",
                   archivePath.c_str());
        return false;
    }

    int reports = 0;
    const std::string summary = ProgramFile("INSUR.SUM");
    if (FileExists(summary)) {
        if (!ArchiveDatedFile(ctx_, programDir, "INSUR", ".SUM", archiveDir, "", 'i')) {
            LogMessage(ctx_.log, kLogWarning, "Failed to find any reports contained in %s",
                       archivePath.c_str());
            return false;
        }
        reports = 1;
    } else {
        LogMessage(ctx_.log, kLogInfo, "Compressed report file doesn't contain an %s file",
                   summary.c_str());
    }

    bool ok = true;
    auto moveAll = [&](const char* pattern, const char* moving, const char* failed) {
        for (const std::string& name : fs::FindFiles(programDir, pattern)) {
            const std::string source = programDir + name;
            const std::string target = fs::ResolveCase(WithSeparator(archiveDirPath) + name);
            LogMessage(ctx_.log, kLogDebug, moving, source.c_str(), target.c_str());
            if (!fs::CopyFile(source, target, true)) {
                LogMessage(ctx_.log, kLogWarning, failed, source.c_str(), target.c_str());
                ok = false;
                return;
            }
            fs::RemoveFile(source);
            ++reports;
        }
    };
    moveAll("*.835", "Moving 835 report %s to %s", "Copy of 835 %s to %s failed");
    if (ok) moveAll("*.EOB", "Moving EOB report %s to %s", "Copy of EOB %s to %s failed");
    if (ok) fs::RemoveFile(archivePath);

    if (reports > 0)
        LogMessage(ctx_.log, kLogInfo, "Extracted %d reports from %s", reports,
                   archivePath.c_str());
    else
        LogMessage(ctx_.log, kLogWarning, "Failed to find any reports contained in %s",
                   archivePath.c_str());
    return ok;
}

bool ExpandReportArchive(const std::string& archivePath, const std::string& targetDirectory,
                         CRuntimeLog* log) {
    if (archivePath.empty() || targetDirectory.empty() || !FileExists(archivePath)) return false;
    archive::ExtractOptions options;
    options.format = archive::Format::Bal;
    // A report replaces the file of its name, however its case is spelled,
    // and a read-only one too.
    options.readOnly = archive::ReadOnlyFile::AddOwnerReadWrite;
    options.report = [log](const archive::ExtractProblem& problem) {
        switch (problem.kind) {
        case archive::ExtractProblem::Kind::FileInTheWay:
            LogMessage(log, kLogError, "Failed to remove %s before extracting a report: %s",
                       problem.path.c_str(), problem.reason.c_str());
            break;
        case archive::ExtractProblem::Kind::RefusedName:
            LogMessage(log, kLogError, "Refused to extract a report named '%s'",
                       problem.storedName.c_str());
            break;
        case archive::ExtractProblem::Kind::ObjectFailed:
            LogMessage(log, kLogError, "Failed to extract report %s: %s", problem.path.c_str(),
                       problem.reason.c_str());
            break;
        }
    };
    return archive::ExtractToDirectory(archivePath, targetDirectory, options).ok;
}

} // namespace transfer
