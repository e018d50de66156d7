// File and directory services with Windows semantics on a Linux file system,
// since stored settings and callers name files the Windows way: Windows-spelled
// paths, names found ignoring case, DOS wildcards, renames that never replace
// by accident, atomic writes, and a fault hook so tests can make any open,
// write, rename or delete fail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace platform::fs {

// The outcome of a file operation: code 0 is success, otherwise an errno
// value with the system's reason text.
struct Status {
    int code = 0;
    std::string message;

    bool ok() const { return code == 0; }
    explicit operator bool() const { return ok(); }
    static Status FromErrno(int err);
};

// The system's reason text for an errno value ("No such file or directory").
std::string ReasonText(int err);

// ---- paths ---------------------------------------------------------------------

// Turns a Windows spelling (from settings and stored files) into a Linux path:
// backslashes become '/', and
// a leading drive letter ("C:") is dropped, so "C:\claims\a.txt" is
// "/claims/a.txt" and "C:a.txt" is "a.txt".
std::string MapWindowsPath(std::string_view path);
// Joins a directory and a name with one '/'; an absolute name stands alone.
// Both are mapped from the Windows spelling first.
std::string JoinPath(std::string_view dir, std::string_view name);
// The last component, and everything before it (without the trailing '/').
std::string BaseName(std::string_view path);
std::string DirName(std::string_view path);

// Finds an existing path ignoring case, component by component: a component
// that exists as spelled is kept; otherwise the first entry in byte order
// that matches it ignoring ASCII case is taken. From the first component that
// matches nothing, the rest is kept as given, so a new file gets the name the
// caller wrote. The path is mapped from the Windows spelling first.
std::string ResolveCase(std::string_view path);

// A file of the user's own configuration: $XDG_CONFIG_HOME/corvix/<fileName>
// when XDG_CONFIG_HOME is an absolute path, else ~/.config/corvix/<fileName>
// (the home folder from HOME, else the password database, else /tmp).
std::string UserConfigPath(std::string_view fileName);

bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);
bool IsRegularFile(std::string_view path);
// Size in bytes, or -1 when the file is missing.
int64_t FileSize(std::string_view path);

// ---- wildcards -------------------------------------------------------------------

// DOS wildcard match ignoring ASCII case: '*' any run of characters, '?' one
// character; a pattern ending in ".*" or "." also matches a name without a dot
// (so "*.*" matches "README").
bool WildcardMatch(std::string_view pattern, std::string_view name);

enum class FindKind { Files, Directories, Any };
// The names in `dir` (found ignoring case) that match `pattern`, sorted in
// byte order; "." and ".." are never listed.
std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern,
                                   FindKind kind = FindKind::Files);

// ---- whole-file operations ----------------------------------------------------------

Status ReadFile(std::string_view path, std::string& contents);
// Writes to a temporary name in the same directory, flushes it to disk and
// renames it over `path`, so readers see the old or the new file, never half.
// A `path` that is a link replaces the file the link leads to and keeps the
// link; a device or a pipe is written in place.
Status WriteFileAtomically(std::string_view path, std::string_view contents);
// The same, but the file gets exactly `mode` (such as 0600 for a file that
// holds a password), whether it is new or replaces one with another mode.
Status WriteFileAtomically(std::string_view path, std::string_view contents, int mode);
// Renames `from` to `to`, failing with EEXIST when `to` exists.
Status RenameNoReplace(std::string_view from, std::string_view to);
// Renames `from` to `to`, replacing `to` when it exists.
Status RenameReplace(std::string_view from, std::string_view to);
Status RemoveFile(std::string_view path);
Status MakeDirectory(std::string_view path);
Status CopyFile(std::string_view from, std::string_view to, bool replace);

// ---- trust ------------------------------------------------------------------------------

// Why a file or directory that decides what code runs (a settings store that
// names modules, a module, a module directory) cannot be trusted: "belongs to
// another user" (neither root nor the caller) or "is writable by group or
// others"; "" when it can be.
std::string UntrustedReason(const struct stat& st);

// ---- fault injection for tests ---------------------------------------------------------

enum class Op { Open, Read, Write, Rename, Remove };
// Called before each operation; a non-zero return is taken as that errno and
// the operation fails without touching the file system. Pass nullptr to clear.
using FaultHook = std::function<int(Op op, const std::string& path)>;
void SetFaultHook(FaultHook hook);
// Consults the hook; returns the errno to fail with, or 0.
int InjectedFault(Op op, const std::string& path);

} // namespace platform::fs
