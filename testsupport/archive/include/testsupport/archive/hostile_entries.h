// Hostile archive entries and a misbehaving file system, as one table that
// every caller of the archive extraction is driven through: each case's BAL
// archive (written by hand), the file it finds in the way, the fault the
// platform/fs hook injects, and what must come of it: whether the extraction
// succeeds, the files the target holds afterwards (and nothing anywhere
// else), and the problems reported, in order.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"
#include "testsupport/archive/hand_bal.h"
#include "testsupport/common/files.h"

namespace testsupport::archive {

enum class HostileFault {
    None,
    // Deleting the file in the way is refused until its owner may write it.
    DeleteRefusedUntilWritable,
    // Deleting the file in the way is always refused.
    DeleteRefused,
    // Writing the named file in the target fails for a full disk.
    WriteFails,
};

struct HostileArchiveCase {
    const char* what;
    // Stored names and contents, in archive order.
    std::vector<std::pair<std::string, std::string>> entries;
    // A file already in the target under this name (mode 0444), or null.
    const char* inTheWay = nullptr;
    HostileFault fault = HostileFault::None;
    // The file of the target the fault hits (WriteFails).
    const char* faultOn = nullptr;
    // The extraction's result.
    bool ok = true;
    // Every file of the target afterwards with its contents (nullopt: any).
    std::map<std::string, std::optional<std::string>> files;
    // One text per reported problem, in order: each report names it.
    std::vector<std::string> reports;
};

inline const std::vector<HostileArchiveCase>& HostileArchiveCases() {
    static const std::vector<HostileArchiveCase> cases = {
        {"a name that climbs out lands under its bare name",
         {{"../x", "up one"}, {"..\\..\\w", "up two"}},
         nullptr,
         HostileFault::None,
         nullptr,
         true,
         {{"x", "up one"}, {"w", "up two"}},
         {}},
        {"absolute names land under their bare names",
         {{"/etc/x", "unix"}, {"C:\\host\\y", "drive"}},
         nullptr,
         HostileFault::None,
         nullptr,
         true,
         {{"x", "unix"}, {"y", "drive"}},
         {}},
        {"a name that leaves no file name is refused, the others extracted",
         {{"..", "p"}, {"reports\\", "q"}, {"ok.txt", "ok"}},
         nullptr,
         HostileFault::None,
         nullptr,
         false,
         {{"ok.txt", "ok"}},
         {"'..'", "'reports\\'"}},
        {"a read-only file in the way is made writable and replaced",
         {{"r.txt", "new"}},
         "R.TXT",
         HostileFault::DeleteRefusedUntilWritable,
         nullptr,
         true,
         {{"r.txt", "new"}},
         {}},
        {"a file in the way that cannot be deleted is reported and written over",
         {{"r.txt", "new"}},
         "r.txt",
         HostileFault::DeleteRefused,
         nullptr,
         true,
         {{"r.txt", "new"}},
         {"r.txt"}},
        {"a failing write is reported and the next entry still extracted",
         {{"w.txt", "data"}, {"after.txt", "more"}},
         nullptr,
         HostileFault::WriteFails,
         "w.txt",
         false,
         {{"w.txt", std::nullopt}, {"after.txt", "more"}},
         {"w.txt"}},
    };
    return cases;
}

// Writes the case's archive to `archivePath`, puts its file in the way into
// `target` and arms its fault. The caller clears the hook afterwards
// (platform::fs::SetFaultHook(nullptr)).
inline void ArrangeHostileCase(const HostileArchiveCase& c, const std::string& archivePath,
                               const std::string& target) {
    common::WriteWholeFile(archivePath, HandWrittenBal(c.entries));
    std::filesystem::create_directories(target);
    std::string inTheWay;
    if (c.inTheWay) {
        inTheWay = target + "/" + c.inTheWay;
        common::WriteWholeFile(inTheWay, "old contents, longer than the new ones");
        if (c.fault == HostileFault::DeleteRefusedUntilWritable) ::chmod(inTheWay.c_str(), 0444);
    }
    const std::string faultOn = c.faultOn ? target + "/" + c.faultOn : "";
    switch (c.fault) {
    case HostileFault::None:
        platform::fs::SetFaultHook(nullptr);
        break;
    case HostileFault::DeleteRefusedUntilWritable:
        // Tests run as root, where a mode stops no delete: the hook does.
        platform::fs::SetFaultHook([inTheWay](platform::fs::Op op, const std::string& path) {
            if (op != platform::fs::Op::Remove || path != inTheWay) return 0;
            struct stat st {};
            ::stat(path.c_str(), &st);
            return (st.st_mode & S_IWUSR) ? 0 : EACCES;
        });
        break;
    case HostileFault::DeleteRefused:
        platform::fs::SetFaultHook([inTheWay](platform::fs::Op op, const std::string& path) {
            return op == platform::fs::Op::Remove && path == inTheWay ? EACCES : 0;
        });
        break;
    case HostileFault::WriteFails:
        platform::fs::SetFaultHook([faultOn](platform::fs::Op op, const std::string& path) {
            return op == platform::fs::Op::Write && path == faultOn ? ENOSPC : 0;
        });
        break;
    }
}

// What differs from the case's outcome after an extraction into `target`
// that returned `ok` and reported `reports` (one line each), given that
// `root` holds nothing but `target` and the files named in `others`: ""
// when nothing differs.
inline std::string HostileOutcomeDifference(const HostileArchiveCase& c, bool ok,
                                            const std::string& root, const std::string& target,
                                            const std::vector<std::string>& others,
                                            const std::vector<std::string>& reports) {
    namespace stdfs = std::filesystem;
    std::string out;
    if (ok != c.ok) out += std::string("result ") + (ok ? "true" : "false") + "; ";
    std::map<std::string, std::string> found;
    for (auto& e : stdfs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string path = e.path().string();
        bool other = false;
        for (const std::string& o : others)
            other = other || path == o;
        if (other) continue;
        if (e.path().parent_path() != stdfs::path(target)) {
            out += "written outside the target: " + path + "; ";
            continue;
        }
        found[e.path().filename().string()] = common::ReadWholeFile(path);
    }
    for (const auto& [name, contents] : c.files) {
        auto it = found.find(name);
        if (it == found.end())
            out += "missing " + name + "; ";
        else if (contents && it->second != *contents)
            out += name + " holds '" + it->second + "'; ";
    }
    for (const auto& [name, contents] : found)
        if (!c.files.count(name)) out += "unexpected " + name + "; ";
    if (reports.size() != c.reports.size()) {
        out += std::to_string(reports.size()) + " reports:";
        for (const std::string& r : reports)
            out += " [" + r + "]";
        out += "; ";
    } else {
        for (size_t i = 0; i < reports.size(); ++i)
            if (reports[i].find(c.reports[i]) == std::string::npos)
                out += "report [" + reports[i] + "] does not name " + c.reports[i] + "; ";
    }
    return out;
}

} // namespace testsupport::archive
