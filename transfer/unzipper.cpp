// Unpacking update packages into the program directory. A package comes from
// the network, so every entry is checked before anything is written: one
// entry that would land outside the directory refuses the whole package.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/zip/zip_reader.h"
#include "transfer/download_transaction.h"
#include "transfer/runtime_log.h"

namespace transfer {

namespace fs = platform::fs;
namespace zip = platform::zip;

namespace {

thread_local CUnzipper* t_unzipper = nullptr;
thread_local std::string t_unzipError;

constexpr unsigned kBlock = 65536;
constexpr int kUnixMadeBy = 3;

// The entry's path below the target directory as folder and file names, or
// false when it would not stay below it.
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

bool IsSymbolicLink(const zip::ZipEntry& e) {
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
            // Nothing can lie below a folder still to be made.
            return true;
        }
        dir = next;
    }
    return true;
}

// Writes the entry's bytes to a new file of its own in `dir`; `staged` names
// it. Nothing is put in place yet.
bool StageEntry(zip::ZipReader& reader, const zip::ZipEntry& entry, const std::string& dir,
                std::string& staged, std::string& why) {
    staged.clear();
    if (!reader.OpenEntry(entry)) return why = "cannot read entry '" + entry.name + "'", false;
    fs::File out;
    if (!out.CreateUnique(dir + "/.unzip-XXXXXX")) {
        reader.CloseEntry();
        return why = "cannot create a file in '" + dir + "': " + out.ErrorText(), false;
    }
    const std::string temp = out.Path();
    fchmod(out.Descriptor(), 0600);
    std::vector<char> block(kBlock);
    bool ok = true;
    while (true) {
        const int got = reader.Read(block.data(), kBlock);
        if (got == 0) break;
        if (got < 0) {
            why = "entry '" + entry.name + "' is damaged";
            ok = false;
            break;
        }
        if (!out.Write(block.data(), static_cast<size_t>(got))) {
            why = "cannot write '" + temp + "': " + out.ErrorText();
            ok = false;
            break;
        }
    }
    if (!reader.CloseEntry() && ok) {
        why = "entry '" + entry.name + "' fails its check value";
        ok = false;
    }
    if (!out.Close() && ok) {
        why = "cannot write '" + temp + "': " + out.ErrorText();
        ok = false;
    }
    if (!ok) {
        fs::RemoveFile(temp);
        return false;
    }
    staged = temp;
    return true;
}

// The mode bits an entry's attributes carry when a Unix system made it;
// 0 when they carry none.
unsigned EntryUnixMode(const zip::ZipEntry& e) {
    if ((e.versionMadeBy >> 8) != kUnixMadeBy) return 0;
    return (e.externalAttributes >> 16) & 0777;
}

// An existing regular file at `path` (not a link) and its mode bits.
bool ExistingFileMode(const std::string& path, unsigned& mode) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 0777;
    return true;
}

// The package's signature entry for `entry` ("<name>.sig"), if it has one.
const zip::ZipEntry* SignatureEntry(const std::vector<zip::ZipEntry>& entries,
                                    const zip::ZipEntry& entry) {
    for (const zip::ZipEntry& e : entries)
        if (!e.IsFolder() && platform::text::EqualsNoCase(e.name, entry.name + ".sig")) return &e;
    return nullptr;
}

} // namespace

CUnzipper::CUnzipper(CRuntimeLog* log) : previous_(t_unzipper), log_(log) {
    t_unzipper = this;
}

CUnzipper::~CUnzipper() {
    t_unzipper = previous_;
}

const std::string& UnzipErrorText() {
    return t_unzipError;
}

bool UnzipToDirectory(const std::string& archivePath, const std::string& directory,
                      std::vector<std::string>* extracted, const UnzipGuard& guard) {
    t_unzipError.clear();
    if (extracted != nullptr) extracted->clear();
    const std::string root = fs::MapWindowsPath(directory);

    zip::ZipReader reader;
    if (const fs::Status opened = reader.Open(archivePath); !opened) {
        t_unzipError = opened.code == zip::ZipReader::kNotAnArchive
                           ? "'" + archivePath + "' is not a ZIP archive"
                           : "cannot open '" + archivePath + "': " + opened.message;
        return false;
    }

    // Every entry is checked before the first is written.
    std::vector<zip::ZipEntry> entries;
    std::string why;
    std::vector<std::string> parts;
    const bool walked = reader.ForEachEntry([&](const zip::ZipEntry& e) {
        if (!SplitEntryName(e.name, parts, why)) return false;
        if (IsSymbolicLink(e)) return why = "entry '" + e.name + "' is a symbolic link", false;
        if (e.Encrypted()) return why = "entry '" + e.name + "' is encrypted", false;
        std::string dir;
        const size_t folders = e.IsFolder() ? parts.size() : parts.size() - 1;
        if (!WalkFolders(root, parts, folders, false, dir, why)) return false;
        entries.push_back(e);
        return true;
    });
    if (!why.empty()) {
        t_unzipError = why;
        return false;
    }
    if (!walked) {
        t_unzipError = "the directory of '" + archivePath + "' is damaged";
        return false;
    }

    for (const zip::ZipEntry& e : entries) {
        if (t_unzipper != nullptr)
            LogMessage(t_unzipper->log_, kLogInfo, "Extracting: %s", e.name.c_str());
        SplitEntryName(e.name, parts, why);
        std::string dir;
        const size_t folders = e.IsFolder() ? parts.size() : parts.size() - 1;
        if (!WalkFolders(root, parts, folders, true, dir, why)) {
            t_unzipError = why;
            return false;
        }
        if (!e.IsFolder()) {
            const std::string target = fs::ResolveCase(fs::JoinPath(dir, parts.back()));
            if (fs::IsDirectory(target) && !IsLink(target)) {
                t_unzipError = "'" + target + "' is a folder";
                return false;
            }
            UnzipEntryCheck check;
            check.name = e.name;
            check.target = target;
            check.replaces = ExistingFileMode(target, check.existingMode);
            check.entryMode = EntryUnixMode(e);
            if (!StageEntry(reader, e, dir, check.stagedPath, why)) {
                t_unzipError = why;
                return false;
            }
            std::string signature;
            if (guard) {
                if (const zip::ZipEntry* sig = SignatureEntry(entries, e);
                    sig != nullptr && !StageEntry(reader, *sig, dir, signature, why)) {
                    fs::RemoveFile(check.stagedPath);
                    t_unzipError = why;
                    return false;
                }
                check.signaturePath = signature;
            }
            const bool allowed = !guard || guard(check);
            if (!signature.empty()) fs::RemoveFile(signature);
            if (!allowed) {
                fs::RemoveFile(check.stagedPath);
                continue;
            }
            // A replaced file keeps its mode (a program stays runnable); a
            // new one takes the mode its Unix attributes carry, without
            // write rights for others, or 0644.
            unsigned mode = 0644;
            if (check.replaces)
                mode = check.existingMode;
            else if (check.entryMode != 0)
                mode = (check.entryMode | 0600) & ~0022u;
            chmod(check.stagedPath.c_str(), mode);
            // Replaces what is there (a symbolic link itself, never its target).
            if (const fs::Status moved = fs::RenameReplace(check.stagedPath, target); !moved) {
                fs::RemoveFile(check.stagedPath);
                t_unzipError = "cannot replace '" + target + "': " + moved.message;
                return false;
            }
        }
        if (extracted != nullptr) extracted->push_back(e.name);
    }
    return true;
}

} // namespace transfer
