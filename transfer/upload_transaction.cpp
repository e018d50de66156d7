/*
 * Gathers the files waiting in the program directory and sends them to the server, one multipart
 * POST per file. CollectFiles fills a list through CollectPattern, which works out the full body
 * size of each request in advance; UploadAll walks that list and hands each entry to UploadFile,
 * stopping at the first failure. The Build functions supply the framing both for the size estimate
 * and for the real request, so the two agree. Progress, log lines and result lines go out through
 * the shared ctx_.
 */
#include "transfer/upload_transaction.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "archiving.h"
#include "platform/clock/clock.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/sign_in.h"

namespace transfer {

namespace fs = platform::fs;
namespace text = platform::text;

namespace {

constexpr const char* kUploadFailed = "Upload failed!";

} // namespace

void CTransferFileList::Add(CTransferFile file) {
    // The size is read before the file is moved into the list. Total and count change together
    // with files_, here and in Clear.
    totalSize_ += file.size;
    ++count_;
    files_.push_back(std::move(file));
}

void CTransferFileList::Clear() {
    files_.clear();
    totalSize_ = 0;
    count_ = 0;
}

// Content-Length covers the XML document alone. The CRLF after it belongs to the boundary line
// that BuildFilePartHeader writes next, so it is not counted.
std::string CUploadTransaction::BuildXmlPart(std::string_view type, std::string_view name) {
    const std::string doc = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<REQUEST "
                            "TYPE='UPLOAD'>\n<FILE TYPE='" +
                            EscapeXml(type) + "' NAME='" + EscapeXml(name) + "'/>\n</REQUEST>\n";
    return std::string("--") + kMultipartBoundary +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + text::FormatInt(doc.size()) +
           "\r\n\r\n" + doc + "\r\n";
}

std::string CUploadTransaction::BuildFilePartHeader(std::string_view name, int64_t length) {
    // The name goes into these headers as it is: the server takes it from
    // here byte for byte.
    const std::string n(name);
    // Ends with the blank line that closes the headers, so the file's bytes must follow at once;
    // length is their count without any framing.
    return std::string("--") + kMultipartBoundary + "\r\nContent-Location: CID: " + n +
           "\r\nContent-ID: " + n +
           "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
           "binary\r\nContent-Disposition: inline\r\nContent-Length: " +
           text::FormatInt(length) + "\r\n\r\n";
}

// The leading CRLF ends the file data and is not part of its Content-Length; the two dashes after
// the boundary mark the end of the whole body.
std::string CUploadTransaction::BuildClosingBoundary() {
    return std::string("\r\n--") + kMultipartBoundary + "--\r\n";
}

// Adds each match to the list and tells whether there was one. upperCase affects only the name
// given to the server; the path keeps the spelling found on disk, which is needed to open and
// remove the file.
bool CUploadTransaction::CollectPattern(CTransferFileList& list, const char* pattern,
                                        const char* type, bool upperCase) {
    const std::string dir = GetProgramDirectory();
    bool any = false;
    for (const std::string& found : fs::FindFiles(dir, pattern)) {
        const std::string name = upperCase ? text::UpperAscii(found) : found;
        // Joined without a separator, so the directory has to end in one already.
        const std::string path = dir + found;
        // The comparison needs the string_view, since comparing two char pointers would compare
        // addresses. A negative size from FileSize is taken as 0.
        const int64_t fileSize = std::string_view(type) == "BACKUP"
                                     ? GetFileSizeByName(ctx_, path)
                                     : std::max<int64_t>(fs::FileSize(path), 0);
        CTransferFile file;
        file.path = path;
        file.name = name;
        file.type = type;
        // The size is that of the whole request body, not of the file. If the XML part takes 250
        // bytes, the file header 220 and the closing boundary 50, a 1000-byte file is listed with
        // 1520. The header is built with the real file size because the number of digits in it
        // changes the header's length.
        file.size = static_cast<int64_t>(BuildXmlPart(type, name).size() +
                                         BuildFilePartHeader(name, fileSize).size() +
                                         BuildClosingBoundary().size()) +
                    fileSize;
        list.Add(std::move(file));
        any = true;
    }
    return any;
}

bool CUploadTransaction::CollectFiles(CTransferFileList& list) {
    const int desktop = ctx_.settings != nullptr ? ctx_.settings->desktopType : kDesktopNone;
    // Done ahead of the searches below, which see the directory as these calls leave it.
    if (desktop == kDesktopUb92 || desktop == kDesktopHcfa) {
        ArchiveListedClaimFiles(ctx_, desktop == kDesktopUb92 ? "files_ub.lst" : "files_hc.lst");
        ArchiveDailySummary(ctx_);
        std::string combined = ProgramFile("combined.out");
        RenameCombinedFile(ctx_, combined);
    }
    // Joined with |= rather than ||, because || would skip the later searches as soon as one had
    // found something. A desktop type that matches neither branch still gets its statistics and
    // backup files collected.
    bool any = false;
    if (desktop == kDesktopUb92 || desktop == kDesktopHcfa)
        any |= CollectPattern(list, "*.NSF", "CLAIM", true);
    else if (desktop == kDesktopJava)
        any |= CollectPattern(list, "*.837", "CLAIM", true);
    any |= CollectPattern(list, "EDI*.ZIP", "STATISTICS", true);
    // The backup archive is sent under its own name whatever its spelling.
    any |= CollectPattern(list, kBackupArchiveName, "BACKUP", true);
    return any;
}

// Sends the list in order and writes the outcome as result and statistics lines. With three claim
// files of which the second fails, claims is 1 and result false, so the line with code 2 is
// written and the third file is not tried. An empty list returns true with code 0.
bool CUploadTransaction::UploadAll(CTransferFileList& list) {
    const int count = list.Count();
    LogMessage(ctx_.log, kLogInfo, "Uploading %d files", count);
    int claims = 0, statistics = 0;
    bool result = true;
    int n = 0;
    for (const CTransferFile& file : list.Files()) {
        ++n;
        LogMessage(ctx_.log, kLogInfo, "Sending file %s of type %s (%d of %d)", file.path.c_str(),
                   file.type.c_str(), n, count);
        ShowOperation(ctx_, "Sending files");
        ShowFileLabel(ctx_, "Sending: %s (%d of %d)", file.name.c_str(), n, count);
        SendProgress(ctx_, WM_XFER_FILE_PERCENT, 0, 0);
        const bool isClaim = text::EqualsNoCase(file.type, "CLAIM");
        const bool isStatistics = text::EqualsNoCase(file.type, "STATISTICS");
        const bool isBackup = text::EqualsNoCase(file.type, "BACKUP");
        if (isClaim)
            SendProgress(ctx_, WM_XFER_COUNT, kCountClaimsSent, 1);
        else if (isStatistics)
            SendProgress(ctx_, WM_XFER_COUNT, kCountStatisticsSent, 1);
        else if (isBackup)
            SendProgress(ctx_, WM_XFER_COUNT, kCountBackupsCreated, 1);
        else
            LogMessage(ctx_.log, kLogWarning, "Unknown file type of '%s', trying to send anyway",
                       file.type.c_str());
        if (!UploadFile(file)) {
            result = false;
            break;
        }
        // Counted only after UploadFile has succeeded, so the totals below leave out the file that
        // failed.
        if (isClaim) ++claims;
        if (isStatistics) ++statistics;
        if (isBackup && ctx_.settings != nullptr) {
            const platform::clock::LocalTime today = platform::clock::CurrentClock().Now();
            char date[16];
            // Zero padding keeps the date at eight digits, so month 3 and day 7 end it with 0307;
            // the buffer has room to spare for the terminator.
            std::snprintf(date, sizeof date, "%04d%02d%02d", today.year, today.month, today.day);
            ctx_.settings->lastBackup = date;
        }
    }
    if (result) {
        // Code 1 needs at least one claim file; a run that sent only statistics or a backup
        // succeeds but reports code 0.
        if (claims > 0) {
            LogMessage(ctx_.log, kLogInfo, "All files uploaded successfully");
            WriteResultLine(ctx_, "1\tAll claim files have been successfully uploaded");
            WriteStatisticsLine(ctx_, "%d\t files sent", claims);
        } else {
            WriteResultLine(ctx_, "0\tNo claim file to upload");
            WriteStatisticsLine(ctx_, "%d\t no files sent", 0);
        }
    } else if (claims > 0) {
        WriteResultLine(ctx_, "2\tSome claim files have been sucessfully uploaded but not all");
        WriteStatisticsLine(ctx_, "%d\t files sent", claims);
    } else {
        WriteResultLine(ctx_, "-1\tAll claim files have failed to upload");
        WriteStatisticsLine(ctx_, "%d\t no files sent", 0);
    }
    // Written after the claim lines whether or not the run succeeded, so statistics files sent
    // before a failure are still reported.
    if (statistics > 0)
        WriteStatisticsLine(ctx_, "%d\t statistics files sent", statistics);
    else
        WriteStatisticsLine(ctx_, "%d\t no files sent", 0);
    return result;
}

// Streams one file as a complete request and removes it from disk only once the server's response
// has been read successfully; after a failure it stays where it was. Every way out calls Close,
// either directly on success or through fail.
bool CUploadTransaction::UploadFile(const CTransferFile& file) {
    // Filled before the try block so that both handlers can name the operation; snprintf cuts a
    // longer text to fit.
    char operation[4096];
    std::snprintf(operation, sizeof operation, "Sending file '%s' to server", file.name.c_str());
    auto fail = [&] {
        // The user's cancel is not a fault of the upload.
        if (Cancelled())
            LogMessage(ctx_.log, kLogInfo, "Upload of %s cancelled by user", file.name.c_str());
        else
            LogMessage(ctx_.log, kLogError, "%s", kUploadFailed);
        Close();
        return false;
    };
    try {
        fs::File in;
        if (!in.Open(file.path, fs::File::Access::Read)) throw std::runtime_error(in.ErrorText());
        const int64_t length = in.Size();
        if (length < 0) throw std::runtime_error(in.ErrorText());
        // Must be built from the same type and name that CollectPattern used, or the head would
        // differ in length from the one counted in file.size.
        const std::string head =
            BuildXmlPart(file.type, file.name) + BuildFilePartHeader(file.name, length);
        const std::string closing = BuildClosingBoundary();
        SetRequestBody(std::string());
        SendProgress(ctx_, WM_XFER_FILE_SIZE, 0, file.size);

        // file.size already includes the framing. The head, the data and the closing boundary
        // written below add up to it as long as the file has kept its length since it was
        // collected.
        if (!SendRequest("POST", nullptr, true, file.size)) return fail();
        LogMessage(ctx_.log, kLogDebug, "Request message:");
        if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, head);
        if (!WriteText(head)) return fail();
        SendProgress(ctx_, WM_XFER_FILE_START, 0, 0);
        // The head and the closing boundary are reported as bytes too, because the size announced
        // for the progress display includes them. In the 1520-byte case the reports are 470, then
        // 1000 in blocks, then 50.
        SendProgress(ctx_, WM_XFER_FILE_BYTES, 0, static_cast<int64_t>(head.size()));
        SendProgress(ctx_, WM_XFER_TOTAL_BYTES, 0, static_cast<int64_t>(head.size()));
        LogMessage(ctx_.log, kLogDebug, "...writing data...");

        std::vector<char> block(kBlock);
        for (;;) {
            // Negative is a read error, 0 the end of the file. Only the bytes just read are passed
            // on, since a short last block leaves older data in the rest of the buffer.
            const int64_t got = in.Read(block.data(), block.size());
            if (got < 0) throw std::runtime_error(in.ErrorText());
            if (got == 0) break;
            // A failed write has been reported by WriteData; the upload ends
            // here rather than offering the rest of the file to a request
            // that cannot take it.
            if (!WriteData(block.data(), static_cast<size_t>(got))) return fail();
            SendProgress(ctx_, WM_XFER_FILE_BYTES, 0, got);
            SendProgress(ctx_, WM_XFER_TOTAL_BYTES, 0, got);
        }
        // Closed here so that the file is no longer open when it is removed below.
        in.Close();

        if (ctx_.log != nullptr) ctx_.log->LogText(kLogDebug, closing);
        if (!WriteText(closing)) return fail();
        SendProgress(ctx_, WM_XFER_FILE_BYTES, 0, static_cast<int64_t>(closing.size()));
        SendProgress(ctx_, WM_XFER_TOTAL_BYTES, 0, static_cast<int64_t>(closing.size()));
        SendProgress(ctx_, WM_XFER_FILE_PERCENT, 100, 0);
        ShowFileLabel(ctx_, "%s", "File sent, waiting for server response...");

        // The response is read only if the upload was ended properly; both must succeed before the
        // file may be removed.
        if (EndUpload() && ReadResponse(nullptr)) {
            Close();
            fs::RemoveFile(file.path);
            return true;
        }
        if (!Cancelled()) {
            ShowOperation(ctx_, "Failed to send file %s", file.name.c_str());
            LogMessage(ctx_.log, kLogError, "Failed to send file %s: %s", file.name.c_str(),
                       ServerMessage().c_str());
        }
        return fail();
    } catch (const std::exception& e) {
        ReportFrameworkException(operation, e);
    } catch (...) {
        ReportUnknownException(operation);
    }
    // Reached after either handler has reported its exception, so that the connection is closed in
    // these cases as well.
    return fail();
}

} // namespace transfer
