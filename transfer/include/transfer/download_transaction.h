// Downloads: the server's list of waiting files, one GET per file streamed to
// disk, an acknowledgement (ACK or NAK) for every file, and the handling of
// the two special kinds: report archives, expanded into the claims
// directory's "cvx" folder, and update packages (ZIP), unpacked into the
// program directory.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/update/update_rule.h"
#include "transfer/https_transaction.h"
#include "transfer/transfer_file.h"

namespace transfer {

// The update program an update package may deliver, started when the program
// exits; it starts unasked only when the package's signed manifest names it.
inline constexpr const char* kUpdateProgramName = "UPDATE.EXE";
// The message page a package may deliver, shown when the program exits.
inline constexpr const char* kMessageOfTheDayName = "MOTD.html";

class CDownloadTransaction : public CHttpsTransaction {
public:
    using CHttpsTransaction::CHttpsTransaction;

    // Asks for the list of waiting files and appends them to `list`.
    bool RequestList(CTransferFileList& list);
    // Fetches and handles every listed file; false when a file cannot be
    // fetched or saved (the files after it are not fetched).
    bool DownloadAll(CTransferFileList& list);
    // Writes the body of the current reply to `localPath` by way of a
    // temporary file in the same directory, renamed over `localPath` only
    // when the body arrived whole. `message` tells the outcome.
    bool SaveBody(const std::string& localPath, std::string& message);
    // Sends "ACK" (success) or "NAK" for the file `name`.
    bool Acknowledge(std::string_view name, bool success, std::string_view message);
    // Expands a downloaded report archive and files its reports.
    bool ExpandReports(const std::string& archivePath);

    // Whether writing `target` falls under the update rule (a program, a
    // shared library, a settings file of the programs, or the CAFile and
    // UpdateKey files; the update program has a rule of its own, at exit).
    bool NeedsSignature(const std::string& target) const;
    // The update rule as this run applies it: the configured update key, the
    // last release applied, and the user to ask unless the run is unattended.
    archive::update::UpdatePolicy UpdatePolicy() const;

    // The acknowledgement document.
    static std::string BuildAcknowledgement(std::string_view type, std::string_view name,
                                            std::string_view message);

private:
    // Keeps the release the rule last applied as the last one, in ferrix.ini
    // at once, so that an older release is refused from then on.
    void KeepSerial(int64_t serial);
    // The manifest that vouches for files downloaded by name: the one
    // delivered, with its signature, earlier in this run.
    archive::update::SignedManifest DeliveredManifest() const;

    // Names (lower case) of the files this transaction saved, for the
    // manifest that came before the files it vouches for.
    std::vector<std::string> delivered_;
};

// The name a server-chosen file name is saved under: its last component
// (after any '/', '\' or drive colon), or "" when nothing usable is left
// ("", "." or "..").
std::string BareDownloadName(std::string_view name);

class CRuntimeLog;

// Extracts every entry of the BAL report archive at `archivePath` into
// `targetDirectory` under the entry's bare name, replacing files of that name
// (a read-only one is made writable first). Each entry's problem (a file in
// the way that could not be removed, a refused name, an entry not written) is
// logged as an error to `log` when one is given.
bool ExpandReportArchive(const std::string& archivePath, const std::string& targetDirectory,
                         CRuntimeLog* log = nullptr);

// One file entry of a package, extracted but not yet in place.
struct UnzipEntryCheck {
    std::string name;       // as stored
    std::string target;     // the file it replaces or creates
    std::string stagedPath; // its bytes, beside the target
    bool replaces = false;  // a regular file is there (through a link)
    unsigned existingMode = 0;
    // The mode bits of the entry's Unix attributes; 0 when it has none.
    unsigned entryMode = 0;
};
// Decides whether an entry is put in place; false skips it (the rest of the
// package is still applied).
using UnzipGuard = std::function<bool(const UnzipEntryCheck&)>;

// While one exists, UnzipToDirectory on this thread logs each entry it
// extracts ("Extracting: <name>") to `log`.
class CUnzipper {
public:
    explicit CUnzipper(CRuntimeLog* log);
    ~CUnzipper();
    CUnzipper(const CUnzipper&) = delete;
    CUnzipper& operator=(const CUnzipper&) = delete;

    // The log of the innermost one on this thread; null when there is none.
    static CRuntimeLog* CurrentLog();

private:
    CUnzipper* previous_;
    CRuntimeLog* log_;
};

// Extracts every entry of a ZIP archive into `directory`, keeping the
// entries' folders and replacing existing files (found ignoring case), by
// archive::update::ApplyPackage: every entry is written whole and checked
// before the first file is replaced, and an archive with any entry that
// would land outside the directory (an absolute name, a ".." step, a drive
// letter, a symbolic link, or a path through a symbolic link) is refused
// whole. A replaced file keeps its mode (a symbolic link keeps leading to the
// file it replaced); a new one takes the mode of the entry's Unix attributes
// (no write rights for group and others), else 0644. `guard`, when given,
// sees each file entry before it is put in place. False on failure, with
// the reason in UnzipErrorText().
// `extracted`, when given, receives the names as stored of the entries put
// in place.
bool UnzipToDirectory(const std::string& archivePath, const std::string& directory,
                      std::vector<std::string>* extracted = nullptr, const UnzipGuard& guard = {});
// An update package extracted the same way under the update rule: its
// programs, shared libraries and settings files go in only as the rule
// allows (archive::update::UpdateRule::ApplyPackage).
bool UnzipUpdatePackage(const std::string& archivePath, const std::string& directory,
                        archive::update::UpdateRule& rule,
                        std::vector<std::string>* extracted = nullptr);
// Why the last UnzipToDirectory or UnzipUpdatePackage on this thread failed
// ("" after success).
const std::string& UnzipErrorText();

} // namespace transfer
