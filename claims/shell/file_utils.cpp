#include "claims/shell/file_utils.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/text/sized_text.h"
#include "platform/text/text.h"

namespace corvix {
namespace fs = platform::fs;
using platform::text::Format;

namespace {

// The shell's one file search (FindFirstMatch, FindNextMatch).
ShellProcess::Search& FileSearch() {
    return TheShellProcess().search;
}

bool MakeOwnerWritable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    return chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

bool FillRecord(const std::string& dir, const std::string& name, FindRecord& record) {
    struct stat st {};
    std::string full = dir.empty() ? name : dir + "/" + name;
    if (stat(full.c_str(), &st) != 0) return false;
    record.attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : 0;
    record.size = static_cast<int32_t>(st.st_size);
    record.name = name;
    return true;
}

// Whether the case of `path` can be folded a directory first: an absolute
// path of plain names, so that the directory it names is resolved just as
// the whole path's walk resolves it. Anything else (a Windows spelling,
// empty, "." or ".." names, a trailing separator) is left to the walk.
bool FoldsByDirectory(std::string_view path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/' ||
        path.find('\\') != std::string_view::npos || path.find("//") != std::string_view::npos)
        return false;
    for (size_t at = 1; at < path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view name = path.substr(at, slash - at);
        if (name == "." || name == "..") return false;
        at = slash + 1;
    }
    return true;
}

// Whether the spelling `found` for the directory `given` (both plain, with
// as many names) is still the one the walk finds, as far as the names that
// differ go: it is still there, and no directory is now spelt as given
// where it was found in another case.
bool DirectorySpellingHolds(std::string_view given, const std::string& found) {
    struct stat st {};
    if (given.size() != found.size() || lstat(found.c_str(), &st) != 0) return false;
    std::string probe;
    for (size_t at = 1; at < given.size();) {
        size_t slash = given.find('/', at);
        if (slash == std::string_view::npos) slash = given.size();
        if (slash > found.size()) return false;
        if (given.compare(at, slash - at, found, at, slash - at) != 0) {
            probe.assign(found, 0, at);
            probe.append(given.substr(at, slash - at));
            if (lstat(probe.c_str(), &st) == 0) return false;
        }
        at = slash + 1;
    }
    return true;
}

// fs::ResolveCase of a path with the spelling found for its directory kept
// (the caller holds the lock). The walk folds a path one name at a time,
// each in the directory found before it, so the directory's spelling
// followed by the last name folded in it is the walk's answer. A file that
// exists in no spelling (a report about to be created) would otherwise list
// every directory from the root again, once for the name as given and once
// upper-cased, for every input file. A directory's spelling is used again
// while DirectorySpellingHolds.
std::string ResolveCaseByDirectory(const std::string& path) {
    if (!FoldsByDirectory(path)) return fs::ResolveCase(path);
    const size_t slash = path.rfind('/');
    if (slash == 0) return fs::ResolveCase(path);
    static std::unordered_map<std::string, std::string> directories;
    constexpr size_t kKept = 64;
    const std::string directory = path.substr(0, slash);
    struct stat st {};
    // A directory spelt as given is taken as the walk takes it.
    if (lstat(directory.c_str(), &st) == 0) return fs::ResolveCase(path);
    std::string resolved;
    const auto it = directories.find(directory);
    if (it != directories.end() && DirectorySpellingHolds(directory, it->second)) {
        resolved = it->second;
    } else {
        resolved = fs::ResolveCase(directory);
        // A directory found in no spelling leaves the last name as given.
        if (lstat(resolved.c_str(), &st) != 0) return resolved + path.substr(slash);
        if (directories.size() >= kKept) directories.clear();
        directories[directory] = resolved;
    }
    // Every name of the directory found exists as spelt: only the last
    // name is looked for in a listing.
    return fs::ResolveCase(resolved + path.substr(slash));
}

// A data-file path whose spelling is not the one on disk (the original
// upper-cased them) is found by folding the case of every directory from the
// root, a listing of each, and the run opens some files again for every
// claim (the check file). A path that exists as spelled is taken at once;
// for another, the spelling found is kept and used again while something
// still exists under it; when nothing does, the path is resolved anew.
std::string ResolvedDataPath(const std::string& built) {
    struct stat st {};
    if (lstat(built.c_str(), &st) == 0) return built;
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> found;
    constexpr size_t kKept = 64;
    std::lock_guard<std::mutex> guard(lock);
    auto it = found.find(built);
    if (it != found.end() && lstat(it->second.c_str(), &st) == 0) return it->second;
    std::string resolved = ResolveCaseByDirectory(built);
    if (found.size() >= kKept) found.clear();
    found[built] = resolved;
    return resolved;
}

// The parts joined as BuildDataFilePath joins them, in the case the caller
// gave.
std::string JoinDataPathParts(std::string_view directory, std::string_view subDirectory,
                              std::string_view name, std::string_view extension) {
    std::string path;
    if (directory.size() >= 2) {
        path = directory;
        if (!EndsWithSeparator(path)) path += '/';
    }
    if (subDirectory.size() > 1) {
        path += subDirectory;
        if (!EndsWithSeparator(path)) path += '/';
    }
    std::string ext(extension);
    if (ext == ".sum")
        ext = GetSummaryExtension();
    else if (ext == ".nsf")
        ext = GetNsfExtension();
    path += name;
    if (!ext.empty() && ext[0] != '.') path += '.';
    if (EndsWithSeparator(path)) path.pop_back();
    path += ext;
    return path;
}

// The path a data file is opened, measured or deleted under. An existing
// file is found by the name the caller gave, and only where that does not
// exist as given by the first name that matches it ignoring case: two files
// whose names differ only in case are two files here, and each is reached
// by its own name. A file that exists under neither is named as the
// original named it, upper-cased, in the directories found on disk.
std::string DataFilePath(std::string_view directory, std::string_view subDirectory,
                         std::string_view name, std::string_view extension) {
    const std::string given = JoinDataPathParts(directory, subDirectory, name, extension);
    const std::string found = ResolvedDataPath(given);
    struct stat st {};
    if (lstat(found.c_str(), &st) == 0) return found;
    return ResolvedDataPath(platform::text::UpperAscii(given));
}

} // namespace

std::string BuildDataFilePath(std::string_view directory, std::string_view subDirectory,
                              std::string_view name, std::string_view extension) {
    return platform::text::UpperAscii(JoinDataPathParts(directory, subDirectory, name, extension));
}

std::string JoinDirName(std::string_view directory, std::string_view name) {
    // No directory means the bare name, a file of the program directory like
    // every other relative name; it must never turn into a file of "/".
    if (directory.empty()) return std::string(name);
    std::string path(directory);
    if (!EndsWithSeparator(path)) path += '/';
    path += name;
    return path;
}

std::string SelectDataFilePath(bool regression, std::string_view directory, std::string_view name,
                               std::string_view regressionName) {
    if (regression) return JoinDirName(directory, regressionName);
    if (IsBlank(directory)) return std::string(name);
    return JoinDirName(directory, name);
}

bool OpenFileQuiet(TextFile& file, const char* mode, std::string_view, std::string_view directory,
                   std::string_view subDirectory, std::string_view name,
                   std::string_view extension) {
    return file.Open(DataFilePath(directory, subDirectory, name, extension), mode);
}

bool OpenFileChecked(TextFile& file, const char* mode, std::string_view description,
                     std::string_view directory, std::string_view subDirectory,
                     std::string_view name, std::string_view extension) {
    const std::string path = DataFilePath(directory, subDirectory, name, extension);
    if (file.Open(path, mode)) return true;
    // The log names the file as it is on disk, or, when there is none, as
    // the caller named it in the folders found on disk: never a spelling
    // that exists nowhere.
    struct stat st {};
    const std::string shown =
        lstat(path.c_str(), &st) == 0
            ? path
            : ResolvedDataPath(JoinDataPathParts(directory, subDirectory, name, extension));
    LogRunMessage(Format("***ERROR***  Can't open %s, File Name:%s, Cause:%s\n", description, shown,
                         file.ErrorText()),
                  kMsgHcfa);
    return false;
}

int64_t GetFileLengthByParts(std::string_view, std::string_view directory,
                             std::string_view subDirectory, std::string_view name,
                             std::string_view extension) {
    return fs::FileSize(DataFilePath(directory, subDirectory, name, extension));
}

bool ChmodByParts(std::string_view, std::string_view directory, std::string_view subDirectory,
                  std::string_view name, std::string_view extension, unsigned mode) {
    std::string path = DataFilePath(directory, subDirectory, name, extension);
    return chmod(path.c_str(), mode) == 0;
}

bool RemoveFileChecked(std::string_view description, std::string_view directory,
                       std::string_view subDirectory, std::string_view name,
                       std::string_view extension) {
    std::string path = DataFilePath(directory, subDirectory, name, extension);
    if (!fs::Exists(path) || fs::RemoveFile(path).ok()) return true;
    MakeOwnerWritable(path);
    if (fs::RemoveFile(path).ok()) return true;

    ShellPrompter().Ask(
        Format("ERROR: Unable to remove '%s'. Try deleting by hand. Program will continue once you "
               "hit Ok.",
               path),
        "", platform::prompt::Buttons::Ok, platform::prompt::Icon::None);
    WriteToProcessLog(
        Format("HCFA: ***ERROR***  Can't delete %s (read only or open). File Name:%s\n",
               description, path));
    ++LogCounters().hcfa;
    return false;
}

int RemoveMatchingFiles(std::string_view directory, std::string_view pattern, bool retry) {
    // A missing directory or pattern is a caller's slip, and guessing where
    // it meant would delete the program's own files: nothing is removed.
    if (IsBlank(directory) || IsBlank(pattern)) {
        WriteToProcessLog(Format(
            "***ERROR***: Unable to remove files '%s' in the directory '%s': the directory or the "
            "pattern is empty. Notify Pellora Claims.\n",
            pattern, directory));
        ++LogCounters().hcfa;
        return 0;
    }
    FindRecord record;
    for (int found = FindFirstMatch(JoinDirName(directory, pattern), 0, record); found == 0;
         found = FindNextMatch(record)) {
        if (record.attributes & kAttrDirectory) continue;
        std::string path = JoinDirName(directory, record.name);
        fs::Status s = fs::RemoveFile(path);
        if (!s && retry && s.code == EACCES) {
            MakeOwnerWritable(fs::ResolveCase(path));
            s = fs::RemoveFile(path);
        }
        if (!s) {
            WriteToProcessLog(Format(
                "***ERROR***: Unable to remove a file '%s'. Notify Pellora Claims.\n", path));
            ++LogCounters().hcfa;
        }
    }
    CloseFindMatch();
    return 1;
}

void TruncateFileAt(TextFile& file, int64_t position) {
    if (!file.IsOpen() || position < 0) return;
    if (file.Seek(position, SEEK_SET)) file.Truncate();
}

int AppendFileContents(TextFile& destination, std::string_view modeSuffix,
                       std::string_view directory, std::string_view name) {
    std::string path;
    if (directory.empty())
        path = name;
    else if (name.empty())
        path = directory;
    else
        path = fs::JoinPath(directory, name);
    TextFile source;
    std::string mode = "r" + std::string(modeSuffix);
    if (!source.Open(path, mode)) return 0;
    char piece[100];
    for (;;) {
        size_t got = source.Read(piece, sizeof piece);
        if (got > 0) destination.Write(std::string_view(piece, got));
        if (got < sizeof piece) break;
    }
    return 1;
}

int FindFirstMatch(std::string_view pattern, int, FindRecord& record) {
    CloseFindMatch();
    std::string mapped = fs::MapWindowsPath(pattern);
    std::string dir = fs::DirName(mapped);
    std::string base = fs::BaseName(mapped);
    std::string resolvedDir = dir.empty() ? std::string() : fs::ResolveCase(dir);
    FileSearch().open = true;
    for (const auto& name :
         fs::FindFiles(dir.empty() ? "." : resolvedDir, base, fs::FindKind::Any)) {
        FindRecord r;
        if (FillRecord(resolvedDir, name, r)) FileSearch().entries.push_back(std::move(r));
    }
    if (FileSearch().entries.empty()) {
        CloseFindMatch();
        return 1;
    }
    record = FileSearch().entries[FileSearch().next++];
    return 0;
}

int FindNextMatch(FindRecord& record) {
    if (!FileSearch().open || FileSearch().next >= FileSearch().entries.size()) return 1;
    record = FileSearch().entries[FileSearch().next++];
    return 0;
}

void CloseFindMatch() {
    FileSearch().open = false;
    FileSearch().entries.clear();
    FileSearch().next = 0;
}

int AnyMatchAccessible(std::string_view pattern, int mode) {
    int how = F_OK;
    if (mode & 2) how |= W_OK;
    if (mode & 4) how |= R_OK;
    std::string dir = fs::DirName(fs::MapWindowsPath(pattern));
    FindRecord record;
    int result = -1;
    for (int found = FindFirstMatch(pattern, 0, record); found == 0;
         found = FindNextMatch(record)) {
        // The entry is tested where it was found, not in the current
        // directory.
        std::string path = dir.empty() ? record.name : fs::ResolveCase(dir) + "/" + record.name;
        if (access(path.c_str(), how) == 0) {
            result = 0;
            break;
        }
    }
    CloseFindMatch();
    return result;
}

bool ArchiveFileByDate(std::string_view directory, std::string_view archiveDirectory,
                       std::string_view name, std::string_view extension, char letter) {
    std::string source = std::string(directory) + std::string(name) + std::string(extension);
    if (!fs::Exists(source)) return true;
    std::string date = CurrentRunClock().DateMmddyy;
    for (int n = 0; n <= 98; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%c%02d", letter, n);
        std::string target = std::string(archiveDirectory) + date + suffix;
        if (fs::Exists(target)) continue;
        fs::Status moved = fs::RenameNoReplace(source, target);
        // Another run may take the name between the check and the rename:
        // the next number is tried, an archived file is never replaced.
        if (moved.code == EEXIST) continue;
        if (!moved) {
            // A claim file left in the claims folder is processed and sent
            // again by the next run, so the failure must show in the log and
            // in the run's error count; archive.lst only lists real moves.
            LogRunMessage(Format("***ERROR***  Can't rename %s to %s for archiving, Cause:%s",
                                 source, target, moved.message),
                          kMsgHcfa);
            return false;
        }
        TextFile list;
        if (OpenFileChecked(list, "a", "Archive List", archiveDirectory, "", "archive", ".lst")) {
            list.Write(Format("Renaming %s to %s for archiving\n", source, target));
            list.Close();
        }
        return true;
    }
    WriteToProcessLog(Format(
        "***ERROR*** FILEUTIL: Can't rename %s to %s with any extension between C00-C99. Only 99 "
        "runs per day are possible without renaming some backup files.\n",
        source, date));
    return false;
}

int ArchiveListedClaimFiles(std::string_view listName) {
    TextFile list;
    if (!OpenFileQuiet(list, "r", "List of claim files", Shell().dataDir, "", listName, ""))
        return 0;
    std::string line;
    int lines = 0;
    while (list.Gets(line, 260)) {
        while (!line.empty() && static_cast<unsigned char>(line.back()) < 32)
            line.pop_back();
        // A blank line names no file: joined to the claims folder it would
        // name the folder itself.
        if (IsBlank(line)) continue;
        ++lines;
        std::string file = fs::BaseName(line);
        size_t dot = file.rfind('.');
        std::string base = dot == std::string::npos ? file : file.substr(0, dot);
        std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
        // Only claim files are archived, never a folder of that name.
        if (file.empty() || !fs::IsRegularFile(Shell().claimsDir + file)) continue;
        ArchiveFileByDate(Shell().claimsDir, Shell().archiveDir, base, ext, 'c');
    }
    std::string path = list.Path();
    list.Close();
    fs::RemoveFile(path);
    return lines > 0 ? 1 : 0;
}

void ArchiveSummary(std::string_view name) {
    ArchiveFileByDate(Shell().archiveDir, Shell().archiveDir,
                      std::string(name) + CurrentRunClock().DateMmddyy, ".sum", 's');
}

std::string GetVersionNumber() {
    return Shell().testMode ? "2.XX" : "3.04";
}

std::string GetBuildNumber() {
    return Shell().testMode ? "0001" : "0067";
}

std::string GetVersionString() {
    if (Shell().testMode) return "2.XX-TST-W32";
    return GetVersionNumber() + "-" + GetBuildNumber() + "-UB-WIN";
}

std::string GetVersionDate() {
    return Shell().testMode ? "01/01/90 0:01 am" : "02/22/2006 22:19";
}

std::string MakeVersionedOutputName(std::string_view directory, std::string_view extension,
                                    int firstCounter) {
    std::string version = GetVersionNumber().substr(0, 4);
    std::string prefix;
    for (char c : version)
        if (c != '.') prefix += c;
    if (prefix.size() == 2) prefix += '0';
    if (!prefix.empty()) prefix[0] = static_cast<char>(prefix[0] + 17);
    int counter = firstCounter;
    // Look in the directory the name is for: a name free elsewhere may be
    // taken there.
    while (fs::Exists(JoinDirName(directory.empty() ? "." : directory,
                                  prefix + std::to_string(counter) + std::string(extension))))
        ++counter;
    return prefix + std::to_string(counter);
}

bool RenameToVersionedNsf(std::string_view directory, std::string_view name, int firstCounter) {
    std::string source = std::string(directory) + std::string(name);
    if (!fs::Exists(source)) return false;
    int counter = firstCounter;
    // A rename never replaces a file: should the name be taken between the
    // check and the rename, the next free one is used.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string versioned = MakeVersionedOutputName(directory, ".nsf", counter);
        fs::Status s = fs::RenameNoReplace(source, std::string(directory) + versioned + ".nsf");
        if (s) return true;
        if (s.code != EEXIST) return false;
        counter = platform::text::AtoiPrefix(std::string_view(versioned).substr(3)) + 1;
    }
    return false;
}

void RemoveInsuranceNsfFile(std::string_view carrierDirectory, bool dateName) {
    std::string name = dateName ? CurrentRunClock().DateMmddyy : GetCurrentInputName();
    if (Shell().runType == kRunUb92) name = "ub" + name;
    RemoveFileChecked("Insurance NSF keyed file", Shell().programDir, carrierDirectory, name,
                      ".nsf");
}

void SetCurrentInputFile(std::string_view baseName, std::string_view extension) {
    TheShellProcess().inputName = baseName;
    TheShellProcess().inputExtension = extension;
}

std::string GetCurrentInputName() {
    return TheShellProcess().inputName;
}
std::string GetCurrentInputExtension() {
    return TheShellProcess().inputExtension;
}

bool IsFileWrappedAt80(TextFile& file) {
    int64_t position = file.Tell();
    size_t longest = 0;
    std::string line;
    for (int i = 0; i < 8 && file.Gets(line, 350); ++i) {
        size_t len = line.size();
        if (len > 80 && (line[len - 1] == '\n' || line[len - 1] == '\r')) {
            --len;
            if (len > 80 && (line[len - 1] == '\n' || line[len - 1] == '\r')) --len;
        }
        bool keepTrailing = line.compare(0, 3, "YA0") == 0 || line.compare(0, 3, "ZA0") == 0;
        if (!keepTrailing)
            while (len > 0 && IsWhiteSpace(line[len - 1]))
                --len;
        if (len > longest) longest = len;
    }
    file.Seek(position, SEEK_SET);
    return longest <= 80;
}

} // namespace corvix
