#include "archive/update/package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "archive/bal/al_archive.h"
#include "archive/extract/extract.h"
#include "archive/update/manifest.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/zip/zip_reader.h"

namespace archive::update {

namespace fs = platform::fs;
namespace zip = platform::zip;

namespace {

constexpr unsigned kBlock = 65536;
constexpr int kUnixMadeBy = 3;

// The entry's path below the folder as folder and file names, or false when
// it would not stay below it.
bool SplitEntryName(const std::string& stored, std::vector<std::string>& parts, std::string& why) {
    parts.clear();
    if (stored.empty()) return why = "an entry has no name", false;
    if (stored.front() == '/' || stored.front() == '\\')
        return why = "entry '" + stored + "' has an absolute name", false;
    if (stored.size() >= 2 && stored[1] == ':')
        return why = "entry '" + stored + "' names a drive", false;
    size_t pos = 0;
    while (pos <= stored.size()) {
        size_t end = stored.find_first_of("/\\", pos);
        if (end == std::string::npos) end = stored.size();
        std::string part = stored.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return why = "entry '" + stored + "' leaves the directory", false;
        if (part.find('\0') != std::string::npos)
            return why = "entry '" + stored + "' has a NUL in its name", false;
        parts.push_back(std::move(part));
    }
    if (parts.empty()) return why = "entry '" + stored + "' names no file", false;
    return true;
}

// The name after the last '/', '\' or ':', as the bulletin board's upgrades
// have always been expanded; false when nothing usable is left.
bool BareEntryName(const std::string& stored, std::vector<std::string>& parts, std::string& why) {
    parts.clear();
    const size_t cut = stored.find_last_of("/\\:");
    const std::string bare = cut == std::string::npos ? stored : stored.substr(cut + 1);
    if (!archive::bal::IsSafeBareName(bare))
        return why = "entry '" + stored + "' names no file", false;
    parts.push_back(bare);
    return true;
}

bool IsSymbolicLinkEntry(const zip::ZipEntry& e) {
    return (e.versionMadeBy >> 8) == kUnixMadeBy &&
           ((e.externalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Walks the folders of an entry below `root`, finding each ignoring case;
// with `create`, makes the missing ones. False when a folder on the way is a
// symbolic link or not a folder, since what lies behind it may be outside.
bool WalkFolders(const std::string& root, const std::vector<std::string>& parts, size_t folders,
                 bool create, std::string& dir, std::string& why) {
    dir = root;
    for (size_t i = 0; i < folders; ++i) {
        std::string next = fs::ResolveCase(fs::JoinPath(dir, parts[i]));
        if (IsLink(next)) return why = "folder '" + parts[i] + "' is a symbolic link", false;
        if (fs::Exists(next)) {
            if (!fs::IsDirectory(next)) return why = "'" + parts[i] + "' is not a folder", false;
        } else if (create) {
            const fs::Status made = fs::MakeDirectory(next);
            if (!made) return why = "cannot create folder '" + next + "': " + made.message, false;
        } else {
            // Below a folder still to be made the rest is new too.
            dir = next;
            for (size_t j = i + 1; j < folders; ++j)
                dir = fs::JoinPath(dir, parts[j]);
            return true;
        }
        dir = next;
    }
    return true;
}

// The mode bits an entry's attributes carry when a Unix system made it;
// 0 when they carry none.
unsigned EntryUnixMode(const zip::ZipEntry& e) {
    if ((e.versionMadeBy >> 8) != kUnixMadeBy) return 0;
    return (e.externalAttributes >> 16) & 0777;
}

// Writes the entry's bytes whole into `path`; false, with the reason, when
// they cannot be read, are damaged, fail their check value or cannot be
// written.
bool StageEntry(zip::ZipReader& reader, const zip::ZipEntry& entry, const std::string& path,
                std::string& why) {
    if (!reader.OpenEntry(entry)) return why = "cannot read entry '" + entry.name + "'", false;
    fs::File out;
    if (!out.Open(path, fs::File::Access::CreateNew, fs::File::kNoFollow, 0600)) {
        reader.CloseEntry();
        return why = "cannot create '" + path + "': " + out.ErrorText(), false;
    }
    std::vector<char> block(kBlock);
    for (;;) {
        const int got = reader.Read(block.data(), kBlock);
        if (got == 0) break;
        if (got < 0) {
            reader.CloseEntry();
            return why = "entry '" + entry.name + "' is damaged", false;
        }
        if (!out.Write(block.data(), static_cast<size_t>(got))) {
            reader.CloseEntry();
            return why = "cannot write '" + path + "': " + out.ErrorText(), false;
        }
    }
    if (!reader.CloseEntry())
        return why = "entry '" + entry.name + "' fails its check value", false;
    if (!out.Close()) return why = "cannot write '" + path + "': " + out.ErrorText(), false;
    return true;
}

// One entry of the package as read: its path below the folder and, for a
// file, where its checked bytes wait.
struct Item {
    std::string name;
    std::vector<std::string> parts;
    bool folder = false;
    unsigned entryMode = 0;
    std::string staged;
    TargetFacts facts;
    bool accepted = false;
};

// The private folder the entries wait in, removed with whatever is left in it.
class StagingFolder {
public:
    bool Make(const std::string& root, std::string& why) {
        std::string pattern = fs::JoinPath(root, ".update-XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            why = "cannot create a folder in '" + root + "': " + fs::ReasonText(errno);
            return false;
        }
        path_ = name.data();
        return true;
    }
    ~StagingFolder() {
        if (path_.empty()) return;
        for (const std::string& name : fs::FindFiles(path_, "*", fs::FindKind::Any))
            fs::RemoveFile(fs::JoinPath(path_, name));
        ::rmdir(path_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool ReadZip(const std::string& archivePath, const std::string& root, const PackageOptions& options,
             const std::string& staging, std::vector<Item>& items, std::string& why) {
    zip::ZipReader reader;
    if (const fs::Status opened = reader.Open(archivePath); !opened) {
        why = opened.code == zip::ZipReader::kNotAnArchive
                  ? "'" + archivePath + "' is not a ZIP archive"
                  : "cannot open '" + archivePath + "': " + opened.message;
        return false;
    }
    // Every entry is checked before the first is staged.
    std::vector<zip::ZipEntry> entries;
    const bool walked = reader.ForEachEntry([&](const zip::ZipEntry& e) {
        Item item;
        item.name = e.name;
        item.folder = e.IsFolder();
        if (options.names == EntryNames::Bare) {
            // Folders of the stored names are no part of where files land.
            if (item.folder) return true;
            if (!BareEntryName(e.name, item.parts, why)) return false;
        } else if (!SplitEntryName(e.name, item.parts, why)) {
            return false;
        }
        if (IsSymbolicLinkEntry(e)) return why = "entry '" + e.name + "' is a symbolic link", false;
        if (e.Encrypted()) return why = "entry '" + e.name + "' is encrypted", false;
        std::string dir;
        const size_t folders = item.folder ? item.parts.size() : item.parts.size() - 1;
        if (!WalkFolders(root, item.parts, folders, false, dir, why)) return false;
        item.entryMode = EntryUnixMode(e);
        entries.push_back(e);
        items.push_back(std::move(item));
        return true;
    });
    if (!why.empty()) return false;
    if (!walked) return why = "the directory of '" + archivePath + "' is damaged", false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].folder) continue;
        if (options.onEntry) options.onEntry(items[i].name);
        items[i].staged = fs::JoinPath(staging, std::to_string(i));
        if (!StageEntry(reader, entries[i], items[i].staged, why)) return false;
    }
    return true;
}

bool ReadBal(const std::string& archivePath, const PackageOptions& options,
             const std::string& staging, std::vector<Item>& items, std::string& why) {
    archive::ExtractOptions extract;
    extract.format = archive::Format::Bal;
    extract.report = [&options](const archive::ExtractProblem& p) {
        if (!options.onProblem) return;
        switch (p.kind) {
        case archive::ExtractProblem::Kind::FileInTheWay:
            options.onProblem("Expansion could not delete " + p.path + ": " + p.reason);
            break;
        case archive::ExtractProblem::Kind::RefusedName:
            options.onProblem("Expansion refused the archive entry '" + p.storedName +
                              "': " + p.reason);
            break;
        case archive::ExtractProblem::Kind::ObjectFailed:
            options.onProblem("Expansion failed for " + p.storedName + ": " + p.reason);
            break;
        }
    };
    // Written into the private folder under bare names; every object's
    // check value is compared there.
    archive::ExtractResult r = archive::ExtractToDirectory(archivePath, staging, extract);
    if (!r.ok) {
        why = r.detail.empty() ? "'" + archivePath + "' cannot be expanded" : r.detail;
        return false;
    }
    for (size_t i = 0; i < r.names.size(); ++i) {
        // An object of a name that comes again later was replaced by it.
        bool later = false;
        for (size_t j = i + 1; j < r.names.size(); ++j)
            later = later || platform::text::EqualsNoCase(r.names[i], r.names[j]);
        if (later) continue;
        Item item;
        item.name = r.names[i];
        item.parts = {r.names[i]};
        item.staged = fs::ResolveCase(fs::JoinPath(staging, r.names[i]));
        if (options.onEntry) options.onEntry(item.name);
        items.push_back(std::move(item));
    }
    return true;
}

std::string JoinParts(const std::string& root, const std::vector<std::string>& parts) {
    std::string path = root;
    for (const std::string& part : parts)
        path = fs::JoinPath(path, part);
    return fs::ResolveCase(path);
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out = real;
    std::free(real);
    return out;
}

} // namespace

TargetFacts JudgeTarget(const std::string& root, const std::string& target) {
    TargetFacts facts;
    facts.target = target;
    facts.writeTo = target;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return facts; // a new file
    if (S_ISLNK(st.st_mode)) {
        facts.link = true;
        // The link stays; the file it leads to is the one replaced, and it
        // must lie inside the folder as every entry does.
        const std::string real = RealPath(target);
        const std::string realRoot = RealPath(root);
        if (real.empty()) {
            facts.problem = "'" + target + "' is a symbolic link that leads nowhere";
            return facts;
        }
        if (realRoot.empty() || real.compare(0, realRoot.size() + 1, realRoot + "/") != 0) {
            facts.problem = "'" + target + "' is a symbolic link that leads outside the folder";
            return facts;
        }
        if (::stat(real.c_str(), &st) != 0) {
            facts.problem = "'" + target + "' is a symbolic link that leads nowhere";
            return facts;
        }
        facts.writeTo = real;
    }
    if (S_ISDIR(st.st_mode)) {
        facts.problem = "'" + target + "' is a folder";
        return facts;
    }
    if (!S_ISREG(st.st_mode)) {
        facts.problem = "'" + target + "' is not a plain file";
        return facts;
    }
    facts.exists = true;
    facts.mode = st.st_mode & 0777;
    return facts;
}

std::string PutInPlace(const std::string& staged, const TargetFacts& facts, unsigned newMode) {
    // A replaced file keeps its mode: a program stays runnable, a settings
    // file stays as private as it was.
    const unsigned mode = facts.exists ? facts.mode : newMode;
    if (::chmod(staged.c_str(), mode) != 0)
        return "cannot set the mode of '" + staged + "': " + fs::ReasonText(errno);
    if (const fs::Status moved = fs::RenameReplace(staged, facts.writeTo); !moved)
        return "cannot replace '" + facts.target + "': " + moved.message;
    return {};
}

PackageResult ApplyPackage(const std::string& archivePath, const std::string& root,
                           const PackageOptions& options, const EntryDecision& decide) {
    PackageResult result;
    const std::string folder = fs::MapWindowsPath(root);
    if (!fs::IsDirectory(folder)) {
        result.why = "'" + folder + "' is not a folder";
        return result;
    }
    if (!fs::IsRegularFile(archivePath)) {
        result.why = options.format == PackageFormat::Zip
                         ? "cannot open '" + archivePath + "': " + fs::ReasonText(ENOENT)
                         : "'" + archivePath + "' cannot be expanded";
        return result;
    }
    StagingFolder staging;
    if (!staging.Make(folder, result.why)) return result;

    // 1. Every entry written whole and checked, nothing of the folder touched.
    std::vector<Item> items;
    const bool read = options.format == PackageFormat::Zip
                          ? ReadZip(archivePath, folder, options, staging.Path(), items, result.why)
                          : ReadBal(archivePath, options, staging.Path(), items, result.why);
    if (!read) return result;

    // 2. What each file would replace; one that cannot be replaced refuses
    // the package while nothing is changed yet.
    StagedManifest manifest;
    for (Item& item : items) {
        if (item.folder) continue;
        item.facts = JudgeTarget(folder, JoinParts(folder, item.parts));
        if (!item.facts.problem.empty()) {
            result.why = item.facts.problem;
            return result;
        }
        if (item.parts.size() == 1) {
            if (platform::text::EqualsNoCase(item.parts[0], kManifestName))
                manifest.manifestPath = item.staged;
            if (platform::text::EqualsNoCase(item.parts[0], kManifestSignatureName))
                manifest.signaturePath = item.staged;
        }
    }

    // 3. The decisions, all before the first file is put in place.
    for (Item& item : items) {
        if (item.folder) continue;
        StagedEntry entry{item.name, item.facts, item.staged, item.entryMode};
        item.accepted = !decide || decide(entry, manifest);
        if (!item.accepted) result.refused.push_back(item.name);
    }

    // 4. In place, in the package's order.
    for (Item& item : items) {
        if (!item.folder && !item.accepted) continue;
        std::string dir;
        const size_t folders = item.folder ? item.parts.size() : item.parts.size() - 1;
        if (!WalkFolders(folder, item.parts, folders, true, dir, result.why)) return result;
        if (!item.folder) {
            const unsigned newMode = item.entryMode != 0 ? (item.entryMode | 0600) & ~0022u : 0644u;
            result.why = PutInPlace(item.staged, item.facts, newMode);
            if (!result.why.empty()) return result;
        }
        result.applied.push_back(item.name);
    }
    result.ok = true;
    return result;
}

} // namespace archive::update
