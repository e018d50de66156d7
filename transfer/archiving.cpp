/*
 * Gives files the first free name in a numbered series: dated archive names by copying and then
 * deleting, claim names by a rename that refuses to replace. ArchiveListedClaimFiles and
 * ArchiveDailySummary merely work out directory, base name and extension and leave dating,
 * numbering and logging to ArchiveDatedFile. Settings may be null in the context, in which case
 * the claims directory is taken as an empty string. RenameCombinedFile and GetFileSizeByName work
 * independently of the archive functions.
 */
#include "archiving.h"

#include <cerrno>
#include <cstdio>

#include "platform/clock/clock.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "transfer/progress.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"

namespace transfer {

namespace fs = platform::fs;

namespace {

// The list file's lines were read into a buffer of this size.
constexpr size_t kListLine = 260;
// Sequence numbers 00 to 98 are tried for each day.
constexpr int kMaxSequence = 99;
// The largest number that fits the five digits of CLM%05d.NSF.
constexpr int kMaxClaimNumber = 99999;

} // namespace

// On 7 March 2024, prefix "ub" and letter 's' give ub030724.s00, then ub030724.s01 if that is
// taken. The clock is read once before the loop, so the date stays the same through the tries even
// across midnight.
bool ArchiveDatedFile(TransferContext& ctx, std::string_view directory, std::string_view baseName,
                      std::string_view extension, std::string_view archiveDir,
                      std::string_view prefix, char letter) {
    const std::string source =
        fs::ResolveCase(fs::JoinPath(directory, std::string(baseName) + std::string(extension)));
    if (!FileExists(source)) return false;

    const platform::clock::LocalTime now = platform::clock::CurrentClock().Now();
    std::string target;
    for (int n = 0; n < kMaxSequence; ++n) {
        const std::string dir = fs::ResolveCase(archiveDir);
        if (!DirectoryExists(dir)) fs::MakeDirectory(dir);
        char name[64];
        std::snprintf(name, sizeof name, "%02d%02d%02d.%c%02d", now.month, now.day, now.year - 2000,
                      letter, n);
        target = fs::ResolveCase(fs::JoinPath(archiveDir, std::string(prefix) + name));
        if (fs::Exists(target)) continue;

        fs::TextFile list;
        // The note is written before the copy, so archive.lst also names a move that then fails.
        // When the list cannot be opened the move still goes ahead.
        if (list.Open(ProgramFile("archive.lst"), "a+")) {
            list.Printf("Renaming %s to %s for archiving\n", source.c_str(), target.c_str());
            list.Close();
        }
        // The source is removed after a successful copy, so a failed one leaves it in place. A
        // failure ends the search; further numbers are tried just for names already taken.
        if (fs::CopyFile(source, target, false)) {
            fs::RemoveFile(source);
            LogMessage(ctx.log, kLogInfo, "Renamed %s to %s for archving", source.c_str(),
                       target.c_str());
            return true;
        }
        LogMessage(ctx.log, kLogError, "Failed to copy %s to %s", source.c_str(), target.c_str());
        return false;
    }
    // Upper case is for the message below; the file names keep the letter as passed.
    const char upper =
        static_cast<char>((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter);
    const std::string base(baseName);
    LogMessage(ctx.log, kLogError,
               "Failed to rename %s to %s with an extension between %c00-%c99. Only 99 runs per "
               "day are possible without renaming some backup files.",
               source.c_str(), base.c_str(), upper, upper);
    return false;
}

// The result of a single archive call is not used, so a listed file that has gone does not stop
// the rest.
bool ArchiveListedClaimFiles(TransferContext& ctx, std::string_view listName) {
    const std::string listPath = ProgramFile(listName);
    fs::TextFile list;
    if (!list.Open(listPath, "r")) return false;
    const std::string claimDir = ctx.settings != nullptr ? ctx.settings->claimDir : std::string();
    bool any = false;
    std::string line;
    while (list.Gets(line, kListLine)) {
        // Set before trimming, so a blank line counts as a line too.
        any = true;
        // Strips the line end, blanks and control characters. Without the unsigned cast, bytes
        // from 0x80 up could be negative and be stripped as well.
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.pop_back();
        // Only the file's name counts: the files lie in the claims directory.
        std::string_view file(line);
        if (size_t sep = file.find_last_of("\\/"); sep != std::string_view::npos)
            file.remove_prefix(sep + 1);
        // "A1.NSF" splits into "A1" and ".NSF". The dot stays with the extension because
        // ArchiveDatedFile joins the two parts as they are; a name without a dot has an empty
        // extension.
        std::string_view base = file, ext;
        if (size_t dot = file.rfind('.'); dot != std::string_view::npos) {
            base = file.substr(0, dot);
            ext = file.substr(dot);
        }
        ArchiveDatedFile(ctx, claimDir, base, ext, fs::JoinPath(claimDir, "cvx"), "", 'c');
    }
    list.Close();
    fs::RemoveFile(listPath);
    return any;
}

// For the UB-92 desktop on 7 March 2024, UB030724.SUM becomes ub030724.s00 in the same folder;
// otherwise 030724.SUM becomes 030724.s00. A missing summary does not change the result.
int ArchiveDailySummary(TransferContext& ctx) {
    const bool ub = ctx.settings != nullptr && ctx.settings->desktopType == kDesktopUb92;
    const platform::clock::LocalTime now = platform::clock::CurrentClock().Now();
    char base[32];
    std::snprintf(base, sizeof base, "%s%02d%02d%02d", ub ? "UB" : "", now.month, now.day,
                  now.year - 2000);
    const std::string dir =
        fs::JoinPath(ctx.settings != nullptr ? ctx.settings->claimDir : std::string(), "cvx");
    ArchiveDatedFile(ctx, dir, base, ".SUM", dir, ub ? "ub" : "", 's');
    return 1;
}

// The existence check merely skips names known to be taken; RenameNoReplace is what claims one, so
// a file created in between is not overwritten. `path` changes on success alone.
bool RenameCombinedFile(TransferContext& ctx, std::string& path) {
    const std::string from = fs::ResolveCase(path);
    if (!FileExists(from)) return false;
    for (int n = 0; n <= kMaxClaimNumber; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "CLM%05d.NSF", n);
        if (fs::Exists(ProgramFile(name))) continue;
        const std::string to = GetProgramDirectory() + name;
        const fs::Status moved = fs::RenameNoReplace(from, to);
        if (moved.code == EEXIST) continue; // taken since we looked
        if (!moved) {
            LogMessage(ctx.log, kLogError, "Failed to rename %s to %s: %s", from.c_str(),
                       to.c_str(), moved.message.c_str());
            return false;
        }
        path = to;
        return true;
    }
    LogMessage(ctx.log, kLogError, "Failed to rename %s: every claim file name is taken",
               from.c_str());
    return false;
}

// An empty file also gives 0, so the log alone tells it from a failure.
int64_t GetFileSizeByName(TransferContext& ctx, std::string_view path) {
    const std::string p = fs::ResolveCase(path);
    fs::File f;
    if (!f.Open(p, fs::File::Access::Read)) {
        LogMessage(ctx.log, kLogWarning, "Failed to open file '%s' to retrieve size: %s", p.c_str(),
                   f.ErrorText().c_str());
        return 0;
    }
    const int64_t size = f.Size();
    if (size < 0) {
        LogMessage(ctx.log, kLogWarning, "Failed to retrieve file '%s' size: %s", p.c_str(),
                   f.ErrorText().c_str());
        return 0;
    }
    return size;
}

} // namespace transfer
