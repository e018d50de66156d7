/*
 * Unpacks a BAL or ZIP archive through one entry list that each pass reads or changes. Once the
 * archive's directory has been read, a first loop deletes the files in the way, gives each stored
 * object its bare name and marks its entry. The archive then extracts that list, and a last loop
 * turns the status left in each object into a problem report. The stored names are saved before
 * the renaming, because the reports at the end still need them.
 */
#include "archive/extract/extract.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "archive/bal/al_archive.h"
#include "archive/bal/al_engines.h"
#include "archive/bal/al_entry.h"
#include "archive/bal/al_pathname.h"
#include "archive/bal/al_zip_archive.h"
#include "platform/fs/fs.h"

namespace archive {

namespace fs = platform::fs;

namespace {

// Does nothing when the caller gave no callback, so the callers here need no check of their own.
void Report(const ExtractOptions& options, ExtractProblem::Kind kind, std::string storedName,
            std::string path, std::string reason) {
    if (options.report)
        options.report({kind, std::move(storedName), std::move(path), std::move(reason)});
}

// Gives no result: whether the new mode helped shows in the delete that ClearTheWay tries next.
void MakeWritable(const std::string& path, ReadOnlyFile policy) {
    if (policy == ReadOnlyFile::MakeMode644) {
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
        return;
    }
    struct stat st {};
    // The mask drops the file type bits and keeps the permission bits, so 0404 becomes 0604.
    if (::stat(path.c_str(), &st) == 0)
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
}

// Deletes the file an object is about to replace. A delete refused for lack
// of permission is retried after the file was made writable; one that still
// fails is reported, and the object is then written over the file where it
// can be.
void ClearTheWay(const std::string& target, const std::string& storedName, const std::string& bare,
                 const ExtractOptions& options) {
    // ResolveCase lets an object "up.txt" find an existing "UP.TXT".
    const std::string path = fs::ResolveCase(fs::JoinPath(target.empty() ? "." : target, bare));
    if (!fs::Exists(path) || fs::IsDirectory(path)) return;
    fs::Status removed = fs::RemoveFile(path);
    // Any other error, such as EBUSY, is not a matter of permission, so it is reported without a
    // second try.
    if (!removed && (removed.code == EACCES || removed.code == EPERM)) {
        MakeWritable(path, options.readOnly);
        removed = fs::RemoveFile(path);
    }
    if (!removed)
        Report(options, ExtractProblem::Kind::FileInTheWay, storedName, path, removed.message);
}

} // namespace

ExtractResult ExtractToDirectory(const std::string& archivePath, const std::string& targetDirectory,
                                 const ExtractOptions& options) {
    ExtractResult result;
    std::unique_ptr<bal::ALArchiveBase> archive;
    std::unique_ptr<bal::ALEntryCollection> list;
    if (options.format == Format::Bal) {
        archive = std::make_unique<bal::ALBalArchive>(archivePath);
        list = std::make_unique<bal::ALEntryCollection>(nullptr, bal::MakeBalExtractKit());
    } else {
        archive = std::make_unique<bal::ALZipArchive>(archivePath);
        list = std::make_unique<bal::ALEntryCollection>(nullptr, bal::MakeZipExtractKit());
    }
    // A directory read only in part names objects that will never be
    // written: nothing in the target is deleted for them.
    if (archive->ReadDirectory(*list) < 0) {
        result.detail = archive->mStatus.GetStatusDetail();
        return result;
    }
    list->SetMarks(nullptr, false);
    std::vector<std::string> storedNames;
    for (auto& entry : *list) {
        bal::ALStorage* storage = entry->GetStorage();
        if (!storage) continue;
        // Copied before SetName below replaces it with the bare name.
        const std::string stored = storage->mName.GetName();
        const std::string bare = bal::ALPathName::StripPath(stored);
        // A refused name deletes nothing; the extraction refuses it below.
        if (bal::IsSafeBareName(bare) && storage->Type() == bal::AL_FILE_OBJECT)
            ClearTheWay(targetDirectory, stored, bare, options);
        result.names.push_back(bare);
        storedNames.push_back(stored);
        storage->mName.SetName(bare);
        entry->SetMark();
    }
    archive->SetExtractDirectory(targetDirectory);
    const int32_t count = archive->Extract(*list);

    size_t n = 0;
    for (auto& entry : *list) {
        bal::ALStorage* storage = entry->GetStorage();
        if (!storage) continue;
        // The index must advance before the status is tested: objects that succeeded have a slot
        // too, and skipping theirs would pair later problems with the wrong stored name.
        const std::string& stored = storedNames[n++];
        if (storage->mStatus >= 0) continue;
        const std::string reason = storage->mStatus.GetStatusDetail();
        if (storage->mStatus.GetStatusCode() == bal::AL_UNSAFE_NAME)
            Report(options, ExtractProblem::Kind::RefusedName, stored, "", reason);
        else
            Report(options, ExtractProblem::Kind::ObjectFailed, stored,
                   fs::JoinPath(targetDirectory.empty() ? "." : targetDirectory,
                                storage->mName.GetName()),
                   reason);
    }
    // Only the extraction's return value counts here; a file that could not be deleted does not by
    // itself make the result false.
    result.ok = count >= 0;
    if (!result.ok) result.detail = archive->mStatus.GetStatusDetail();
    return result;
}

} // namespace archive
