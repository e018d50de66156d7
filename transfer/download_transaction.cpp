/*
 * Fetches the files a server has listed for this client, stores them in the program directory,
 * unpacks them and answers the server for each. The list must be requested first; the download
 * loop then takes one file at a time through a GET, a save under a temporary name, the update rule
 * where it applies, unpacking, and an ACK or NAK. All these exchanges share one request object and
 * one request body, so each is closed and its body emptied before the next. Names saved in this
 * run are remembered, because a manifest counts only if the same run delivered it. A failed
 * transfer ends the run, while a refused file does not.
 */
#include "transfer/download_transaction.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "archive/extract/extract.h"
#include "archiving.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/transfer_app.h"

namespace transfer {

namespace fs = platform::fs;
namespace text = platform::text;
namespace update = archive::update;

namespace {

// The most that one ReadData call hands to SaveBody, so progress is posted at least once for every
// 16384 bytes saved.
constexpr size_t kSaveBlock = 16384;
constexpr const char* kXmlHead = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
constexpr const char* kPartialText =
    "Partial download; transfer length doesn't match content length";

// An empty directory stays empty, so a name appended to it gives a relative path and not one at
// the root. "/a" becomes "/a/", while "/a/" and "a\" come back unchanged.
std::string WithSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
}

// The type of a listed file, compared as the server may spell it.
bool IsType(const CTransferFile& file, const char* type) {
    return text::EqualsNoCase(file.type, type);
}

} // namespace

// Cuts everything up to the last slash, backslash or colon: "../x/a.zip" gives "a.zip", "C:b.835"
// gives "b.835", and "reports/" leaves nothing. An empty result means the name cannot be used, and
// DownloadAll answers it with a NAK.
std::string BareDownloadName(std::string_view name) {
    if (size_t sep = name.find_last_of("/\\:"); sep != std::string_view::npos)
        name.remove_prefix(sep + 1);
    // "." and ".." name directories. A NUL would end the name early wherever it is passed on as a
    // C string, so the name checked here and the file opened could differ.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return {};
    return std::string(name);
}

// The name comes from the server and the message may quote it, so both are escaped to keep the XML
// well formed. The type goes in as it is and must hold no quote or markup; Acknowledge passes only
// ACK or NAK.
std::string CDownloadTransaction::BuildAcknowledgement(std::string_view type, std::string_view name,
                                                       std::string_view message) {
    return std::string(kXmlHead) + "<REQUEST TYPE='" + std::string(type) + "'>\n<FILENAME>" +
           EscapeXml(name) + "</FILENAME>\n<MESSAGE>" + EscapeXml(message) +
           "</MESSAGE>\n</REQUEST>\n";
}

// Returns true only when every FILE element was complete. On false the list may already hold the
// entries read before the bad one, so a caller must go by the result and not by the count.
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
    // The parsed reply does not belong to the open request, so the connection can be given up
    // before the list is read from it.
    Close();
    // OpenRequest sends a body whenever one is set, even with a GET. Without this the list request
    // would go out again with each download.
    SetRequestBody({});

    std::string totalText;
    Reply().GetText("RESPONSE.TOTALLENGTH", totalText);
    int64_t total = text::Atoi64Prefix(totalText);
    // The total only feeds the progress display, so a negative value is shown as zero and does not
    // fail the list.
    if (total < 0) total = 0;

    for (const XmlNode* node : Reply().GetElements("RESPONSE.FILES")) {
        CTransferFile file;
        Reply().GetNodeAttribute(node, "TYPE", file.type);
        Reply().GetNodeAttribute(node, "NAME", file.name);
        Reply().GetNodeText(node, nullptr, file.path);
        // One incomplete element fails the whole request, since a file without a type, name or
        // path could be neither fetched nor acknowledged.
        if (file.type.empty() || file.name.empty() || file.path.empty()) {
            LogMessage(ctx_.log, kLogInfo,
                       "Incomplete attribute list from FILE element; download failed!");
            NotifySupportProblem(
                ctx_, "%s",
                "An application error has occurred while downloading files from the server!");
            return false;
        }
        // No size is taken from the list; SaveBody learns it from the content-length header of
        // each download.
        file.size = 0;
        list.Add(std::move(file));
    }
    SendProgress(ctx_, WM_XFER_TOTAL_SIZE, 0, total);
    return true;
}

// Returns false when a transfer or a save fails, or on a cancel, and then writes no result line.
// Files refused by the update rule or impossible to unpack get a NAK and the loop goes on, so true
// does not mean that every file was used. Order in the list matters: DeliveredManifest sees only
// what was saved so far, so a manifest and its signature must come before the files they vouch
// for.
bool CDownloadTransaction::DownloadAll(CTransferFileList& list) {
    const std::string programDir = GetProgramDirectory();
    if (list.Count() > 0) ShowOperation(ctx_, "Downloading reports and updates");
    LogMessage(ctx_.log, kLogInfo, "Downloading report files and updates");

    const int desktop = ctx_.settings != nullptr ? ctx_.settings->desktopType : kDesktopNone;
    if (desktop == kDesktopUb92 || desktop == kDesktopHcfa) {
        // Done once, ahead of the loop. Inside it, this could delete what an archive received
        // earlier in the same run had just unpacked.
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

        // The path from the list becomes the request's object. The null type accepts any reply
        // type, but a reply marked text/xml is still read and checked as a server message, so an
        // ERROR document fails here and is not saved as the file.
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
            // A file under the update rule waits beside its target until the
            // rule lets it replace it.
            guarded = NeedsSignature(saveAs);
            // If "tool.bin" is guarded it is saved as ".staged-tool.bin" in the program directory,
            // and the target stays untouched until the checks below have passed. An unguarded file
            // goes straight to its final name.
            stagedAs = guarded ? ProgramFile(".staged-" + bare) : saveAs;
            saved = SaveBody(stagedAs, message);
        }
        // Ends the GET before the acknowledgement opens a request of its own; whatever part of the
        // body was not read is dropped with it.
        Close();
        SendProgress(ctx_, WM_XFER_FILE_PERCENT, 100, 0);
        if (!saved) {
            if (Cancelled()) {
                LogMessage(ctx_.log, kLogInfo, "Download of %s cancelled by user",
                           file.name.c_str());
                return false;
            }
            // The message was set either by the name check or by SaveBody, so the server is told
            // the reason. A file that could not be saved ends the run here, unlike one that is
            // refused further down.
            Acknowledge(file.name, false, message);
            SendProgress(ctx_, WM_XFER_FILE_PERCENT, 0, 0);
            return false;
        }

        bool success = true;
        // Kept in lower case because DeliveredManifest compares in lower case, so the server's
        // spelling of a manifest name does not matter.
        delivered_.push_back(text::LowerAscii(bare));
        // Three things can stop a guarded file, tested in this order: a problem with the target,
        // the update rule, and the replacement itself. Each of these branches removes the staged
        // copy, so a refused file leaves nothing behind under its ".staged-" name.
        if (guarded) {
            update::UpdateRule rule(UpdatePolicy());
            const update::TargetFacts facts = update::JudgeTarget(programDir, saveAs);
            if (!facts.problem.empty()) {
                fs::RemoveFile(stagedAs);
                LogMessage(ctx_.log, kLogError, "Failed to replace %s: %s", saveAs.c_str(),
                           facts.problem.c_str());
                message = "Download failed: " + facts.problem;
                success = false;
            } else if (!rule.MayApply(bare, stagedAs, DeliveredManifest())) {
                fs::RemoveFile(stagedAs);
                message = update::RefusalMessage(bare);
                success = false;
            } else if (const std::string failed = update::PutInPlace(stagedAs, facts);
                       !failed.empty()) {
                fs::RemoveFile(stagedAs);
                LogMessage(ctx_.log, kLogError, "Failed to replace %s: %s", saveAs.c_str(),
                           failed.c_str());
                message = "Download failed: " + failed;
                success = false;
            } else {
                // Reached only when the file is in place, so a refused file never raises the
                // stored serial.
                KeepSerial(rule.LastSerial());
            }
            // A refused report does not reach the REPORT branch below, where the other failures
            // are counted, so it is counted here.
            if (!success && IsType(file, "REPORT")) ++failedReports;
        }
        if (!success) {
            // Refused: nothing of it is used.
        } else if (IsType(file, "REPORT")) {
            ++reports;
            // ExpandReports also returns true when it has nothing to do, that is without settings
            // or for kDesktopJava. The report is then counted and acknowledged, and its archive
            // stays under its own name.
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
            // A package gets a rule of its own, built from the current policy, which goes along
            // into the unpacking. Its serial is stored only after the whole package was unpacked.
            update::UpdateRule rule(UpdatePolicy());
            // The result is declared outside the block because the unzipper lives only inside it.
            // The unzipper is destroyed before the error text is read and the archive is removed.
            bool unzipped;
            {
                CUnzipper unzipper(ctx_.log);
                unzipped = UnzipUpdatePackage(saveAs, programDir, rule);
            }
            if (!unzipped) {
                LogMessage(ctx_.log, kLogError, "Unzip failed: %s", UnzipErrorText().c_str());
                message = "Unzip of '" + saveAs + "' failed: " + std::string(UnzipErrorText());
                success = false;
            } else {
                KeepSerial(rule.LastSerial());
                if (FileExists(ProgramFile(kUpdateProgramName)))
                    SendProgress(ctx_, WM_XFER_COUNT, kCountUpdatesReceived, 1);
            }
            // The archive goes whether or not it was unpacked; after a failure the package has to
            // be downloaded again.
            fs::RemoveFile(saveAs);
        }
        // A cancel during the checks or the unpacking leaves without a word to the server, so this
        // file is neither accepted nor rejected.
        if (ctx_.aborted.load() != 0) return false;
        // The result is not looked at, so a lost acknowledgement does not undo the file. If the
        // server stopped answering, serverLost is set by then and the test at the top of the loop
        // ends the run at the next file.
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

// Built afresh on each call, so a serial raised by KeepSerial for one file already counts for the
// next. Without settings the key path and the serial keep the defaults of the policy type.
update::UpdatePolicy CDownloadTransaction::UpdatePolicy() const {
    update::UpdatePolicy policy;
    const std::string programDir = GetProgramDirectory();
    if (ctx_.settings != nullptr) {
        // An empty setting leaves the path unset; joined to the program directory it would name no
        // key file.
        if (!ctx_.settings->updateKey.empty())
            policy.publicKeyPath =
                fs::ResolveCase(fs::JoinPath(programDir, ctx_.settings->updateKey));
        policy.lastSerial = ctx_.settings->updateSerial;
        // The files that say whom the client trusts.
        for (const std::string* trust : {&ctx_.settings->caFile, &ctx_.settings->updateKey})
            if (!trust->empty())
                policy.alsoGuarded.push_back(fs::ResolveCase(fs::JoinPath(programDir, *trust)));
    }
    policy.prompter = ctx_.prompter;
    policy.unattended = ctx_.unattended;
    policy.caption = kAppTitle;
    // The update program is started only under its own rule, at exit.
    policy.exempt.push_back(ProgramFile(kUpdateProgramName));
    // The callback copies the log pointer and does not capture this object, so a rule may outlive
    // the transaction, but not the log. Levels other than Info and Warning are logged as errors.
    CRuntimeLog* log = ctx_.log;
    policy.log = [log](update::LogLevel level, const std::string& line) {
        const int logLevel = level == update::LogLevel::Info      ? kLogInfo
                             : level == update::LogLevel::Warning ? kLogWarning
                                                                  : kLogError;
        LogMessage(log, logLevel, "%s", line.c_str());
    };
    return policy;
}

// Judges the final path before any byte is saved, because the answer decides whether SaveBody
// writes to that path or to the staged name.
bool CDownloadTransaction::NeedsSignature(const std::string& target) const {
    const update::UpdateRule rule(UpdatePolicy());
    return rule.GuardedKindOf(update::JudgeTarget(GetProgramDirectory(), target), 0) !=
           update::GuardedKind::None;
}

// Gives an empty manifest unless both the manifest and its signature were saved in this run. The
// files are read again on each call, with the key and serial of the current policy, so nothing
// from an earlier call is reused.
update::SignedManifest CDownloadTransaction::DeliveredManifest() const {
    auto deliveredHere = [this](const char* name) {
        return std::find(delivered_.begin(), delivered_.end(), text::LowerAscii(name)) !=
               delivered_.end();
    };
    // Only a manifest this run delivered vouches: one left by an earlier run
    // says nothing about what this run received.
    if (!deliveredHere(update::kManifestName) || !deliveredHere(update::kManifestSignatureName))
        return update::SignedManifest();
    const update::UpdatePolicy policy = UpdatePolicy();
    return update::SignedManifest::Load(ProgramFile(update::kManifestName),
                                        ProgramFile(update::kManifestSignatureName),
                                        policy.publicKeyPath, policy.lastSerial);
}

// The serial only moves up: with 7 stored, 5 and 7 are ignored and 8 is kept. The value in memory
// serves the next policy of this run, the one in the profile file serves later runs. Without
// settings nothing is stored.
void CDownloadTransaction::KeepSerial(int64_t serial) {
    if (ctx_.settings == nullptr || serial <= ctx_.settings->updateSerial) return;
    ctx_.settings->updateSerial = serial;
    platform::profile::WriteString(ProgramFile("ferrix.ini"), "Main", "UpdateSerial",
                                   std::to_string(serial));
}

// Needs a successful ReadResponse before it, whose headers and unread body it uses. Returns true
// only once the whole body stands under localPath. The message is set on success and failure
// alike, because the caller may pass it on to the server.
bool CDownloadTransaction::SaveBody(const std::string& localPath, std::string& message) {
    int64_t expected = 0;
    // The name is in lower case because SplitReplyHeaders stores it so. An expected length of 0
    // stands for unknown, and the length comparison below is then skipped.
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
        // Set on the open descriptor, where the umask has no say: the owner may write, everyone
        // may read.
        fchmod(out.Descriptor(), 0644);

        std::vector<char> block(kSaveBlock);
        int64_t received = 0;
        while (true) {
            const size_t got = ReadData(block.data(), block.size());
            // Zero means either the end of the body or a failure. ReadFailed tells the two apart
            // after the loop.
            if (got == 0) break;
            if (!out.Write(block.data(), got)) throw std::runtime_error(out.ErrorText());
            received += static_cast<int64_t>(got);
            SendProgress(ctx_, WM_XFER_FILE_BYTES, 0, static_cast<int64_t>(got));
            SendProgress(ctx_, WM_XFER_TOTAL_BYTES, 0, static_cast<int64_t>(got));
        }
        // A write error may show only when the file is closed, so the result counts, and it is
        // closed before it is moved to its real name.
        if (!out.Close()) throw std::runtime_error(out.ErrorText());

        // The order of these cases matters. A cancel also leaves the file short, so it is tested
        // first, or it would be logged as a length mismatch.
        if (ReadFailed() && Cancelled()) {
            // The caller logs the cancel; the cut file is dropped below.
            message = "Download cancelled by user";
        } else if (expected != 0 && expected != received) {
            LogMessage(ctx_.log, kLogWarning,
                       "Download failed; Actual file length doesn't match content length header!");
            // With a header of 50000 and a connection that breaks after 49152 bytes (three full
            // blocks), the two numbers differ and the file is dropped. A body longer than its
            // header is dropped in the same way.
            message = kPartialText;
        } else if (ReadFailed()) {
            // Without a length header only the connection tells that the
            // file was cut short; a cut file is never taken for the whole.
            LogMessage(ctx_.log, kLogWarning,
                       "Download failed; the transfer ended before the whole file was received!");
            message = "Partial download; transfer ended before the whole file was received";
        } else {
            // A file of that name keeps its mode; a symbolic link keeps
            // leading to the file it names, which the download replaces.
            const update::TargetFacts facts =
                update::JudgeTarget(GetProgramDirectory(), fs::ResolveCase(localPath));
            // Thrown so that a bad target takes the same way out as a write error: the message is
            // set in the handler and the temporary file is removed below.
            if (!facts.problem.empty()) throw std::runtime_error(facts.problem);
            const std::string failed = update::PutInPlace(tempPath, facts, 0644);
            if (!failed.empty()) throw std::runtime_error(failed);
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
    // Every failure ends up here. After an exception in the loop the file may still be open, so it
    // is closed before it is removed. An empty tempPath means it was never created.
    out.Close();
    if (!tempPath.empty()) fs::RemoveFile(tempPath);
    return false;
}

// Expects the server to answer with the same type it was sent, ACK for ACK and NAK for NAK. The
// body is emptied afterwards so the next GET does not carry it. Failure is logged and returned;
// nothing is sent twice.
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

// Unpacks into the program directory first, then moves the summary and the .835 and .EOB files to
// the "cvx" directory under claimDir. The archive is deleted only when every move succeeded, so
// after a failure it is still there.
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
    // An archive without a summary is no error, as it may hold only .835 or .EOB files. A summary
    // that is there but cannot be archived fails the report.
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
    // Copies each matching file and deletes the source only after its copy succeeded, so a failure
    // never loses a report. It stops at the first failure: files already moved stay moved, the
    // rest stay in the program directory. The two texts are used as formats, so each must take
    // exactly two strings.
    auto moveAll = [&](const char* pattern, const char* moving, const char* failed) {
        // The whole program directory is searched, so files left there by an earlier failed move
        // are picked up as well.
        for (const std::string& name : fs::FindFiles(programDir, pattern)) {
            // The name is appended directly, so the program directory must end in a separator.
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

    // Counts the summary as one and each moved file as one, so a summary with two .835 files gives
    // 3. An archive with none of them draws a warning but still returns true.
    if (reports > 0)
        LogMessage(ctx_.log, kLogInfo, "Extracted %d reports from %s", reports,
                   archivePath.c_str());
    else
        LogMessage(ctx_.log, kLogWarning, "Failed to find any reports contained in %s",
                   archivePath.c_str());
    return ok;
}

// Empty arguments and a missing archive are turned down without a log line, so the caller has to
// report them. The callback only logs what went wrong with single files; the verdict is the ok
// flag of the extraction.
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
