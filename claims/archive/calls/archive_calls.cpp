#include "claims/archive/calls/archive_calls.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "claims/archive/bal/al_archive.h"
#include "claims/archive/bal/al_zip_archive.h"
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

std::unique_ptr<corvix::bal::ALArchiveBase> MakeArchive(const std::string& path, int format) {
    if (format == 0) return std::make_unique<corvix::bal::ALBalArchive>(path);
    return std::make_unique<corvix::bal::ALZipArchive>(path);
}

bool MakeOwnerReadWrite(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    return chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

// Removes a file that is about to be replaced by an extracted object; one
// the owner may not write is made writable first. Failure is logged and
// counted, and extraction goes on.
void RemoveBeforeExtract(const std::string& path) {
    const std::string found = fs::ResolveCase(path);
    if (!fs::Exists(found)) return;
    fs::Status s = fs::RemoveFile(found);
    if (!s && (s.code == EACCES || s.code == EPERM)) {
        MakeOwnerReadWrite(found);
        s = fs::RemoveFile(found);
    }
    if (!s) {
        ProcessLog& log = TheProcessLog();
        if (log.IsOpen())
            log.Write("***ERROR***: Unable to remove a file while decompressing '" + path +
                      "'. Notify Pellora Claims.\n");
        ++LogCounters().hcfa;
    }
}

} // namespace

bool CompressFiles(const std::string& directory, const std::string& fileList,
                   const std::string& archiveName, int format) {
    std::string path = directory;
    if (!EndsWithBackslash(path)) path += '\\';
    path += archiveName;

    corvix::bal::ALEngineKit kit =
        format == 0 ? corvix::bal::MakeBalCreateKit(4) : corvix::bal::MakeZipCreateKit(6, 15, 8);
    auto archive = MakeArchive(path, format);
    corvix::bal::ALEntryCollection list(nullptr, kit);
    // Relative names are files of the program directory.
    const std::string& base = Shell().programDir.empty() ? directory : Shell().programDir;
    list.AddWildCardFiles(fileList, false, base);
    list.SetStripPath(true);
    list.UnmarkDuplicates(nullptr);
    list.mStatus.Clear();
    archive->Create(list);
    return archive->mStatus.GetStatusCode() == 0;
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

    corvix::bal::ALEngineKit kit =
        format == 0 ? corvix::bal::MakeBalExtractKit() : corvix::bal::MakeZipExtractKit();
    auto archive = MakeArchive(path, format);
    archive->SetExtractDirectory(target);
    corvix::bal::ALEntryCollection list(nullptr, kit);
    archive->ReadDirectory(list);
    list.SetMarks(nullptr, false);
    for (auto& e : list) {
        corvix::bal::ALStorage* storage = e->GetStorage();
        if (!storage) continue;
        // Every object lands directly in the target under its bare name.
        const std::string bare = corvix::bal::ALPathName::StripPath(storage->mName.GetName());
        if (corvix::bal::IsSafeBareName(bare) && storage->Type() == corvix::bal::AL_FILE_OBJECT)
            RemoveBeforeExtract(fs::JoinPath(target.empty() ? "." : target, bare));
        storage->mName.SetName(bare);
        e->SetMark();
    }
    const int32_t count = archive->Extract(list);
    if (count < 0 && detail) *detail = archive->mStatus.GetStatusDetail();
    return count >= 0;
}

} // namespace corvix
