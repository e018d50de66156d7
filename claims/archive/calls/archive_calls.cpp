#include "claims/archive/calls/archive_calls.h"

#include <memory>

#include "archive/bal/al_archive.h"
#include "archive/bal/al_zip_archive.h"
#include "archive/extract/extract.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"

namespace corvix {

namespace fs = platform::fs;

namespace {

bool EndsWithBackslash(const std::string& s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

bool HasDriveLetter(const std::string& s) {
    return s.size() >= 2 && s[1] == ':';
}

std::unique_ptr<archive::bal::ALArchiveBase> MakeArchive(const std::string& path, int format) {
    if (format == 0) return std::make_unique<archive::bal::ALBalArchive>(path);
    return std::make_unique<archive::bal::ALZipArchive>(path);
}

// Each object's problem, in the process log when it is open, and counted as
// a system error. A file that could not be removed is written over afterwards
// where that can be done.
void LogExtractProblem(const archive::ExtractProblem& problem) {
    ProcessLog& log = TheProcessLog();
    if (log.IsOpen()) {
        if (problem.kind == archive::ExtractProblem::Kind::FileInTheWay)
            log.Write("***ERROR***: Unable to remove a file while decompressing '" + problem.path +
                      "'. Notify Pellora Claims.\n");
        else
            log.Write("***ERROR***: Unable to extract '" + problem.storedName +
                      "' while decompressing: " + problem.reason + ". Notify Pellora Claims.\n");
    }
    ++LogCounters().hcfa;
}

} // namespace

bool CompressFiles(const std::string& directory, const std::string& fileList,
                   const std::string& archiveName, int format) {
    std::string path = directory;
    if (!EndsWithBackslash(path)) path += '\\';
    path += archiveName;

    archive::bal::ALEngineKit kit =
        format == 0 ? archive::bal::MakeBalCreateKit(4) : archive::bal::MakeZipCreateKit(6, 15, 8);
    auto packed = MakeArchive(path, format);
    archive::bal::ALEntryCollection list(nullptr, kit);
    // Relative names are files of the program directory.
    const std::string& base = Shell().programDir.empty() ? directory : Shell().programDir;
    list.AddWildCardFiles(fileList, false, base);
    list.SetStripPath(true);
    list.UnmarkDuplicates(nullptr);
    list.mStatus.Clear();
    packed->Create(list);
    return packed->mStatus.GetStatusCode() == 0;
}

bool ExtractArchive(const std::string& archiveDirectory, const std::string& archiveFileName,
                    const std::string& targetDirectory, int format, std::string* detail) {
    // The target is passed to the archive; the working directory stays.
    std::string target = targetDirectory;
    if (EndsWithBackslash(target) && target.size() > 1) target.pop_back();
    if (!HasDriveLetter(target) && !(!target.empty() && (target[0] == '/' || target[0] == '\\')))
        target = Shell().programDir;

    std::string path = archiveDirectory;
    if (!path.empty() && !EndsWithBackslash(path)) path += '\\';
    path += archiveFileName;
    if (!fs::IsRegularFile(fs::ResolveCase(path))) {
        if (detail) *detail = path + ": no such archive";
        return false;
    }

    archive::ExtractOptions options;
    options.format = format == 0 ? archive::Format::Bal : archive::Format::Zip;
    options.readOnly = archive::ReadOnlyFile::AddOwnerReadWrite;
    options.report = LogExtractProblem;
    // Every object lands directly in the target under its bare name.
    const archive::ExtractResult result = archive::ExtractToDirectory(path, target, options);
    if (!result.ok && detail) *detail = result.detail;
    return result.ok;
}

} // namespace corvix
