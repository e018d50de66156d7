#include "bbs/ResultFile.h"

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"

#include <string>
#include <sys/stat.h>

namespace dialtor {

namespace {

// A name as the library's callers give it, found in the session's working
// folder unless it is absolute; an existing file is found ignoring case.
std::string InWorkingDirectory(std::string_view folder, const char* name) {
    std::string mapped = platform::fs::MapWindowsPath(name ? name : "");
    if (mapped.empty() || mapped.front() != '/') mapped = platform::fs::JoinPath(folder, mapped);
    return platform::fs::ResolveCase(mapped);
}

} // namespace

void AppendResultLine(std::string_view folder, const char* line, const char* name) {
    platform::fs::TextFile file;
    if (!file.Open(InWorkingDirectory(folder, name), "a")) return;
    // One result is one line: a line break inside the text (a host's
    // message may carry one) becomes a blank.
    std::string text = line ? line : "";
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    file.Write(text);
    file.Write("\n");
    file.Close();
}

bool CopyWholeFile(std::string_view folder, const char* source, const char* target) {
    using platform::fs::File;
    File in;
    File out;
    const std::string from = InWorkingDirectory(folder, source);
    const std::string to = InWorkingDirectory(folder, target);
    if (!in.Open(from, File::Access::Read)) return false;
    // A copy onto the source itself (the same name, another spelling of it,
    // or a link to it) would empty the file before reading it.
    struct stat a {};
    struct stat b {};
    if (::stat(from.c_str(), &a) == 0 && ::stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        return false;
    if (!out.Open(to, File::Access::Create)) return false;
    char block[1000];
    for (;;) {
        int64_t got = in.Read(block, sizeof block);
        if (got < 0) return false;
        if (got == 0) break;
        if (!out.Write(block, size_t(got))) return false;
    }
    in.Close();
    return out.Close();
}

} // namespace dialtor
