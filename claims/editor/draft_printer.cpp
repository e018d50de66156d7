/*
 * Delivers finished draft bytes either into a named file or to a printer through the lp command. A
 * file target takes precedence over a printer name. For printing, the bytes pass through a
 * uniquely named job file, which is removed after lp has returned.
 */
#include "claims/editor/draft_printer.h"

#include <cstdlib>

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"

namespace corvix {

std::vector<std::string> RawPrintCommand(std::string_view printerName, std::string_view file) {
    return {"lp", "-d", std::string(printerName), "-o", "raw", std::string(file)};
}

bool DeliverDraft(std::string_view bytes, std::string_view printerName,
                  std::string_view fileTarget) {
    if (!fileTarget.empty()) {
        platform::fs::File out;
        if (!out.Open(fileTarget, platform::fs::File::Access::Create)) return false;
        const bool written = out.Write(bytes);
        return out.Close() && written;
    }
    if (printerName.empty()) return false;
    const char* base = std::getenv("TMPDIR");
    const std::string dir = base != nullptr && *base != '\0' ? base : "/tmp";
    platform::fs::File job;
    if (!job.CreateUnique(platform::fs::JoinPath(dir, "corvix-draft-XXXXXX"))) return false;
    const std::string path = job.Path();
    bool ok = job.Write(bytes);
    // Close stands first so that it runs even after a failed write; lp is started only when both
    // have succeeded.
    ok = job.Close() && ok;
    if (ok) {
        const platform::process::RunResult run =
            platform::process::RunProgramAndWait(RawPrintCommand(printerName, path));
        ok = run.started && !run.signaled && run.exitCode == 0;
    }
    platform::fs::RemoveFile(path);
    return ok;
}

} // namespace corvix
