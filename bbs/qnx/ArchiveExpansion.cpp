#include "bbs/qnx/ArchiveExpansion.h"

#include "bbs/AllModem.h"
#include "claims/archive/bal/al_archive.h"
#include "claims/archive/bal/al_engines.h"
#include "claims/archive/bal/al_pathname.h"
#include "claims/archive/bal/al_zip_archive.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace dialtor {

namespace {

using namespace corvix::bal;
namespace fs = platform::fs;

std::string InDirectory(const std::string& directory, const std::string& name) {
    return fs::ResolveCase(fs::JoinPath(directory, name));
}

// A file in the way of an extracted entry goes; a refused delete is retried
// once the file is readable and writable.
void RemoveInTheWay(const std::string& path) {
    if (!fs::IsRegularFile(path)) return;
    fs::Status removed = fs::RemoveFile(path);
    if (removed.ok() || (removed.code != EACCES && removed.code != EPERM)) return;
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    fs::RemoveFile(path);
}

} // namespace

bool ExpandArchive(const std::string& archiveDirectory, const std::string& name,
                   const std::string& destination, int format,
                   std::vector<std::string>* extracted) {
    if (extracted) extracted->clear();
    const std::string path =
        archiveDirectory.empty() ? fs::ResolveCase(name) : InDirectory(archiveDirectory, name);
    std::unique_ptr<ALArchiveBase> archive;
    std::unique_ptr<ALEntryCollection> list;
    if (format == kBalFormat) {
        archive = std::make_unique<ALBalArchive>(path);
        list = std::make_unique<ALEntryCollection>(nullptr, MakeBalExtractKit());
    } else {
        archive = std::make_unique<ALZipArchive>(path);
        list = std::make_unique<ALEntryCollection>(nullptr, MakeZipExtractKit());
    }
    // A missing or unreadable archive leaves the list empty; its status makes
    // the extraction below fail.
    archive->ReadDirectory(*list);
    list->SetMarks(nullptr, false);
    for (auto& entryPointer : *list) {
        ALEntry& entry = *entryPointer;
        ALStorage* storage = entry.GetStorage();
        if (!storage) continue;
        const std::string bare = ALPathName::StripPath(storage->mName.GetName());
        // A name that is no plain file name is refused by the extraction;
        // nothing of that name is deleted for it.
        if (IsSafeBareName(bare)) RemoveInTheWay(InDirectory(destination, bare));
        if (extracted) extracted->push_back(bare);
        storage->mName.SetName(bare);
        entry.SetMark();
    }
    archive->SetExtractDirectory(destination);
    return archive->Extract(*list) >= 0;
}

int MoveExtractedSummary(const std::vector<std::string>& extracted,
                         const std::string& dataDirectory, const std::string& cvxDirectory) {
    const platform::clock::LocalTime today = platform::clock::CurrentClock().Now();
    auto datedName = [&](int sequence) {
        char name[32];
        std::snprintf(name, sizeof name, "%2.2i%2.2i%2.2i.i%2.2i", today.month, today.day,
                      today.year % 100, sequence);
        return InDirectory(cvxDirectory, name);
    };
    for (const std::string& name : extracted) {
        if (!ALPathName(name, AL_MIXED_NOCASE).operator==("insur.sum")) continue;
        int sequence = 0;
        std::string target = datedName(sequence);
        while (fs::Exists(target) && sequence < 99)
            target = datedName(++sequence);
        // With every number of the day taken the rename to the last one
        // fails: the summary stays rather than replace an earlier day's.
        fs::RenameNoReplace(InDirectory(dataDirectory, name), target);
    }
    return 1;
}

void ExpandUpgradeArchives(const std::string& directory) {
    for (const std::string& name : fs::FindFiles(directory, "upgr*.cvx")) {
        if (ExpandArchive(directory, name, directory, kBalFormat, nullptr)) {
            const std::string path = InDirectory(directory, name);
            if (fs::Exists(path)) fs::RemoveFile(path);
        } else {
            ShowApplicationBox("Problem expanding software upgrade file '" + name +
                                   "'. Notify Corvix.",
                               platform::prompt::Icon::Warning);
        }
    }
}

void ExpandUpgradeZip(const std::string& directory) {
    std::string name = "upgradefull.zip";
    if (!fs::Exists(InDirectory(directory, name))) name = "upgrade.zip";
    const std::string path = InDirectory(directory, name);
    if (!fs::Exists(path)) return;
    if (ExpandArchive(directory, name, directory, kZipFormat, nullptr)) {
        if (fs::Exists(path)) fs::RemoveFile(path);
    } else {
        ShowApplicationBox("Problem expanding software upgrade file '" + name +
                               "'. Notify Pellora Claims support.",
                           platform::prompt::Icon::Warning);
    }
}

} // namespace dialtor
