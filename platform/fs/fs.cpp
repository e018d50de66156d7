/*
 * Path handling and whole-file operations for callers that may pass Windows-style names with any
 * letter case. Functions that read, write, rename or remove by name first pass it through
 * ResolveCase(), which maps the separators and finds an existing entry that differs only in case.
 * Results come back as a Status built from errno, or as plain values from the queries. Whole-file
 * writes go to a temporary file that is renamed over the target. A process-wide hook, guarded by a
 * mutex and an atomic flag, lets tests make the operations fail.
 */
#include "platform/fs/fs.h"
#include "platform/fs/within.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/text.h"

namespace platform::fs {
namespace {

// Guards g_hook and is held while the hook runs.
std::mutex g_hookMutex;
FaultHook g_hook;
// Whether a hook is set: outside the tests none is, and every write of a
// run consults the hook, so the lock is taken only when there is one.
std::atomic<bool> g_hookSet{false};

bool FoldEqual(std::string_view a, std::string_view b) {
    return platform::text::EqualsNoCase(a, b);
}

// A directory that cannot be opened gives an empty list, just like an empty one. Sorting makes the
// result independent of the order in which the file system returns entries.
std::vector<std::string> ListDirectory(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of `dir` that equals `name` ignoring ASCII case and comes first
// in byte order (as in ListDirectory's sorted list); "" when none does. The
// directory is gone over once, without listing or sorting it.
std::string FirstFoldMatch(const std::string& dir, std::string_view name) {
    std::string found;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        const std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        // Keeping the smallest match makes the choice repeatable: for "readme", with both "Readme"
        // and "README" present, "README" wins because 'E' sorts before 'e'.
        if (FoldEqual(n, name) && (found.empty() || n < std::string_view(found))) found.assign(n);
    }
    closedir(d);
    return found;
}

// Only the latest star is remembered, and on a mismatch it takes in one more character. With
// "a*bc" and "abbc" the star first matches nothing, "c" fails against the second "b", and the
// retry with the star holding one "b" succeeds.
bool MatchFrom(std::string_view p, std::string_view n) {
    // Iterative glob with single-star backtracking.
    size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || platform::text::ToUpperAscii(p[pi]) ==
                                                  platform::text::ToUpperAscii(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end match nothing, so "ab**" still accepts "ab".
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

Status Injected(Op op, const std::string& path) {
    if (int err = InjectedFault(op, path)) return Status::FromErrno(err);
    return {};
}

} // namespace

Status Status::FromErrno(int err) {
    Status s;
    s.code = err;
    s.message = ReasonText(err);
    return s;
}

std::string ReasonText(int err) {
    char buf[256];
    // The GNU strerror_r returns the text, which may not be in buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return text ? std::string(text) : std::string("Unknown error");
}

// The drive letter is dropped, not mapped: "C:\Data\x" becomes "/Data/x", the same as for any
// other drive, and "C:x" becomes the relative "x".
std::string MapWindowsPath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    if (out.size() >= 2 && out[1] == ':' &&
        ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z'))) {
        out.erase(0, 2);
    }
    return out;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string d = MapWindowsPath(dir);
    std::string n = MapWindowsPath(name);
    // An absolute name replaces the directory altogether. The test comes after the mapping, so
    // "D:\x" counts as absolute too.
    if (d.empty() || (!n.empty() && n[0] == '/')) return n;
    if (n.empty()) return d;
    if (d.back() != '/') d += '/';
    size_t start = 0;
    while (start < n.size() && n[start] == '/')
        ++start;
    return d + n.substr(start);
}

// Trailing slashes are ignored, so "/a/b/" gives "b", while "/" alone gives an empty string.
std::string BaseName(std::string_view path) {
    std::string p = MapWindowsPath(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A name without a directory gives an empty string and not ".", so callers have to supply that
// themselves. "/a/b/" gives "/a", and "/a" gives "/".
std::string DirName(std::string_view path) {
    std::string p = MapWindowsPath(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// Only builds the path; the directories in it are not created.
std::string UserConfigPath(std::string_view fileName) {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored as if the variable were unset, since it would make the path
    // depend on the current directory.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0') {
            base = home;
        } else if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir) {
            base = pw->pw_dir;
        } else {
            base = "/tmp";
        }
        // Only a home directory needs this part; XDG_CONFIG_HOME already names the configuration
        // directory itself.
        base += "/.config";
    }
    return base + "/corvix/" + std::string(fileName);
}

// Gives an absolute path with links resolved even when the last parts do not exist yet. If "/link"
// leads to "/data" and "/link/new/x" is missing, rest grows from "x" to "new/x", and the result is
// "/data/new/x".
std::string ResolveExisting(std::string_view path) {
    namespace stdfs = std::filesystem;
    std::error_code ec;
    stdfs::path full = stdfs::absolute(stdfs::path(std::string(path)), ec);
    if (ec) full = stdfs::path(std::string(path));
    full = full.lexically_normal();
    // Normalizing "/a/b/" keeps the final slash, which counts as an empty file name. Dropping it
    // lets the walk below begin with a real component.
    if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
    // Walk up to the nearest ancestor that exists; everything below it is
    // kept as text.
    stdfs::path existing = full;
    stdfs::path rest;
    for (;;) {
        if (char* real = realpath(existing.c_str(), nullptr)) {
            stdfs::path resolved(real);
            // realpath allocated this buffer with malloc, so it has to be released with free.
            free(real);
            if (!rest.empty()) resolved /= rest;
            return resolved.lexically_normal().string();
        }
        // At the root there is no parent left to try, and without this test the loop would not
        // end.
        if (!existing.has_relative_path()) return full.string();
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
}

// Both paths go through the same case and link resolution before they are compared as text. The
// directory itself counts as within.
bool IsWithinDirectory(std::string_view directory, std::string_view path) {
    std::string base = ResolveExisting(ResolveCase(directory));
    const std::string target = ResolveExisting(ResolveCase(path));
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (target == base) return true;
    // The root needs its own case, because the test below expects a slash after the base and "/"
    // already ends in one.
    if (base == "/") return true;
    // The character after the prefix must be a slash, or "/data2/x" would pass as lying inside
    // "/data".
    return target.size() > base.size() && target.compare(0, base.size(), base) == 0 &&
           target[base.size()] == '/';
}

// Replaces each component by the existing entry that matches it without regard to case. If only
// "/srv/data" exists, "/srv/DATA/New/x" becomes "/srv/data/New/x": what is not found keeps the
// caller's spelling, so the result can also name something to be created.
std::string ResolveCase(std::string_view path) {
    std::string p = MapWindowsPath(path);
    if (p.empty()) return p;
    struct stat st {};
    // lstat does not follow a final link, so a link whose target is gone still counts as an exact
    // match.
    if (lstat(p.c_str(), &st) == 0) return p; // exact spelling exists

    std::string resolved;
    size_t pos = 0;
    if (p[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    bool matching = true;
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        std::string comp = p.substr(pos, slash - pos);
        bool last = slash == p.size();
        // Empty components come from doubled slashes and are left out of the result.
        if (!comp.empty()) {
            std::string here = resolved;
            if (!here.empty() && here.back() != '/') here += '/';
            if (matching && comp != "." && comp != "..") {
                std::string exact = here + comp;
                // An exact entry is preferred at each level, and the directory is searched only
                // when there is none.
                if (lstat(exact.c_str(), &st) != 0) {
                    const std::string found =
                        FirstFoldMatch(resolved.empty() ? "." : resolved, comp);
                    if (found.empty()) {
                        // Nothing can exist below a missing component, so later ones are copied
                        // without another look at the disk.
                        matching = false;
                    } else {
                        comp = found;
                    }
                }
            }
            resolved = here + comp;
        }
        if (last) break;
        pos = slash + 1;
        // The path ended in a slash, which is kept.
        if (pos == p.size()) {
            resolved += '/';
            break;
        }
    }
    return resolved;
}

// stat follows links, so a link whose target is gone counts as missing, although ResolveCase()
// finds its name.
bool Exists(std::string_view path) {
    struct stat st {};
    return stat(ResolveCase(path).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
    struct stat st {};
    return stat(ResolveCase(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::string_view path) {
    struct stat st {};
    return stat(ResolveCase(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// -1 stands for any failure, so an empty file with size 0 can be told from a missing one.
int64_t FileSize(std::string_view path) {
    struct stat st {};
    if (stat(ResolveCase(path).c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (MatchFrom(pattern, name)) return true;
    // A name without a dot is treated as if it had an empty extension, as on DOS. "*.*" fails
    // against "README" at first, then matches as "*", and "read*." matches as "read*".
    if (name.find('.') == std::string_view::npos) {
        if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
            return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
        if (!pattern.empty() && pattern.back() == '.')
            return MatchFrom(pattern.substr(0, pattern.size() - 1), name);
    }
    return false;
}

// Returns bare names in byte order, without the directory in front.
std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern, FindKind kind) {
    std::string d = dir.empty() ? std::string(".") : ResolveCase(dir);
    std::vector<std::string> out;
    for (auto& name : ListDirectory(d)) {
        if (!WildcardMatch(pattern, name)) continue;
        if (kind != FindKind::Any) {
            struct stat st {};
            // An entry that cannot be examined, such as a link to nothing, is left out here, but
            // FindKind::Any skips this check and lists it.
            if (stat((d + "/" + name).c_str(), &st) != 0) continue;
            bool isDir = S_ISDIR(st.st_mode);
            if ((kind == FindKind::Directories) != isDir) continue;
        }
        out.push_back(std::move(name));
    }
    return out;
}

// When opening fails, contents keeps its old value; after a read error it holds what was read up
// to then.
Status ReadFile(std::string_view path, std::string& contents) {
    std::string p = ResolveCase(path);
    if (Status s = Injected(Op::Open, p); !s) return s;
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::FromErrno(errno);
    contents.clear();
    // A regular file is read straight into a string sized once from its
    // length, so a large file is not copied (and its pages not touched again)
    // each time the string grows. Whatever the file holds past that length
    // (it grew meanwhile) or a file of no known length (a pipe, a device) is
    // read on in blocks to its end.
    struct stat st {};
    size_t want = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        want = static_cast<size_t>(st.st_size);
    size_t have = 0;
    if (want > 0) {
        contents.resize(want);
        while (have < want) {
            ssize_t n = read(fd, contents.data() + have, want - have);
            if (n < 0) {
                if (errno == EINTR) continue;
                int err = errno;
                close(fd);
                contents.resize(have);
                return Status::FromErrno(err);
            }
            if (n == 0) break;
            have += static_cast<size_t>(n);
        }
        contents.resize(have);
        if (have < want) { // the file was cut short meanwhile: its end is here
            close(fd);
            return {};
        }
    }
    // A file that did not shrink also comes through here. If it had 10 bytes at fstat and has
    // grown to 14, the four extra ones are appended; otherwise the first read returns 0.
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            return Status::FromErrno(err);
        }
        if (n == 0) break;
        contents.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return {};
}

Status WriteFileAtomically(std::string_view path, std::string_view contents) {
    // A negative mode means keeping the mode of the file being replaced, or using the umask
    // default for a new one.
    return WriteFileAtomically(path, contents, -1);
}

namespace {

// Writes `contents` into what `path` already names (a device or a pipe),
// which cannot be replaced by a file without destroying it.
Status WriteInPlace(const std::string& path, std::string_view contents) {
    // Without O_CREAT the open fails if the device or pipe has gone meanwhile, and no plain file
    // is made in its place.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Status::FromErrno(errno);
    if (int err = InjectedFault(Op::Write, path)) {
        close(fd);
        return Status::FromErrno(err);
    }
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            return Status::FromErrno(err);
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so this result counts as well.
    if (close(fd) != 0) return Status::FromErrno(errno);
    return {};
}

} // namespace

// The new contents are written, synced and closed under a temporary name before the rename, so a
// reader of the target finds either the old file or the complete new one. Failures before the
// rename remove the temporary file and leave the target as it was.
Status WriteFileAtomically(std::string_view path, std::string_view contents, int mode) {
    std::string target = ResolveCase(path);
    if (Status s = Injected(Op::Open, target); !s) return s;
    // A link stays a link: the file it leads to is the one replaced. Anything
    // that is not a regular file (a device, a pipe) is written in place, as
    // renaming over it would put a plain file where it stood.
    struct stat named {};
    if (stat(target.c_str(), &named) == 0) {
        if (!S_ISREG(named.st_mode)) return WriteInPlace(target, contents);
        struct stat link {};
        if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* real = realpath(target.c_str(), nullptr)) {
                target = real;
                free(real);
            }
        }
    }
    std::string dir = DirName(target);
    // The temporary file sits beside the target because rename cannot cross file systems. For
    // "/etc/app.conf" the pattern is "/etc/.app.conf.XXXXXX".
    std::string tmpl = (dir.empty() ? std::string(".") : dir) + "/." + BaseName(target) + ".XXXXXX";
    // mkstemp fills in the X's in place, so it needs a writable buffer with a final null.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return Status::FromErrno(errno);
    std::string tmp(name.data());
    // The error code is passed in as a value because close and unlink may change errno before it
    // is used.
    auto fail = [&](int err) {
        close(fd);
        unlink(tmp.c_str());
        return Status::FromErrno(err);
    };
    // Keep the mode of the file being replaced; a new file gets the usual
    // mode for the process's umask.
    struct stat st {};
    if (mode >= 0) {
        // The temporary file already has the mode before any byte is written,
        // so a secret never sits in a file others can read.
        if (fchmod(fd, static_cast<mode_t>(mode) & 07777) != 0) return fail(errno);
    } else if (stat(target.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        // The umask can only be read by setting it, so the second call puts it back at once. A
        // mask of 022 gives a new file mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    if (int err = InjectedFault(Op::Write, target)) return fail(err);
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (fsync(fd) != 0) return fail(errno);
    if (close(fd) != 0) {
        int err = errno;
        // fail() cannot be used from here on, as it would close the descriptor a second time.
        unlink(tmp.c_str());
        return Status::FromErrno(err);
    }
    if (int err = InjectedFault(Op::Rename, target)) {
        unlink(tmp.c_str());
        return Status::FromErrno(err);
    }
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        return Status::FromErrno(err);
    }
    return {};
}

// The target goes through ResolveCase() too, so an existing name that differs only in case also
// blocks the rename.
Status RenameNoReplace(std::string_view from, std::string_view to) {
    std::string src = ResolveCase(from);
    std::string dst = ResolveCase(to);
    if (Status s = Injected(Op::Rename, src); !s) return s;
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return {};
    int err = errno;
    // Only these two codes lead to the fallback; others, such as EEXIST for a taken name, are the
    // final answer.
    if (err != EINVAL && err != ENOSYS) return Status::FromErrno(err);
    // File systems without RENAME_NOREPLACE: a hard link fails when the
    // target exists, which gives the same guarantee.
    if (link(src.c_str(), dst.c_str()) != 0) return Status::FromErrno(errno);
    // If this fails, the file remains reachable under both names and the error is returned.
    if (unlink(src.c_str()) != 0) return Status::FromErrno(errno);
    return {};
}

// An existing target is replaced, and a match that differs only in case keeps its spelling:
// renaming to "data.txt" over "DATA.TXT" leaves "DATA.TXT".
Status RenameReplace(std::string_view from, std::string_view to) {
    std::string src = ResolveCase(from);
    std::string dst = ResolveCase(to);
    if (Status s = Injected(Op::Rename, src); !s) return s;
    if (rename(src.c_str(), dst.c_str()) != 0) return Status::FromErrno(errno);
    return {};
}

// unlink removes a link itself and not the file it leads to, and it fails on a directory.
Status RemoveFile(std::string_view path) {
    std::string p = ResolveCase(path);
    if (Status s = Injected(Op::Remove, p); !s) return s;
    if (unlink(p.c_str()) != 0) return Status::FromErrno(errno);
    return {};
}

// Creates one level only, so the parent must exist. The hook sees this as Op::Open.
Status MakeDirectory(std::string_view path) {
    std::string p = ResolveCase(path);
    if (Status s = Injected(Op::Open, p); !s) return s;
    if (mkdir(p.c_str(), 0777) != 0) return Status::FromErrno(errno);
    return {};
}

// Holds the whole file in memory and copies only its bytes. The mode comes from the replaced file
// or the umask, not from the source.
Status CopyFile(std::string_view from, std::string_view to, bool replace) {
    std::string data;
    if (Status s = ReadFile(from, data); !s) return s;
    std::string dst = ResolveCase(to);
    if (!replace && Exists(dst)) return Status::FromErrno(EEXIST);
    return WriteFileAtomically(dst, data);
}

// The text is meant to follow a file's name in a message, and an empty string means that neither
// check objected. Files owned by root or by the effective user pass the first one.
std::string UntrustedReason(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != geteuid()) return "belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "is writable by group or others";
    return {};
}

void SetFaultHook(FaultHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
    // The flag is set after the hook and under the same lock, and an empty hook clears it again.
    g_hookSet.store(static_cast<bool>(g_hook), std::memory_order_release);
}

// Returns the errno value to simulate, or 0 to go ahead. The hook runs with the mutex held, so it
// must not call anything that comes back here or to SetFaultHook().
int InjectedFault(Op op, const std::string& path) {
    if (!g_hookSet.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(g_hookMutex);
    // Tested again because the hook may have been removed between reading the flag and taking the
    // lock.
    return g_hook ? g_hook(op, path) : 0;
}

} // namespace platform::fs
