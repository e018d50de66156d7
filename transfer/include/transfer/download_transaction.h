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

#include "transfer/https_transaction.h"
#include "transfer/transfer_file.h"

namespace transfer {

// The update program an update package may deliver, started when the program
// exits, and the detached signature that must come with it to start unasked.
inline constexpr const char* kUpdateProgramName = "UPDATE.EXE";
inline constexpr const char* kUpdateSignatureName = "UPDATE.EXE.sig";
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

    // Whether writing `target` falls under the signature rule: an existing
    // file with an execute bit, a shared library, an entry whose Unix mode
    // carries an execute bit, or a settings file of the programs (any
    // "*.ini", "Ostrander.settings", the CAFile and UpdateKey files). The
    // update program has a rule of its own, at exit.
    bool NeedsSignature(const std::string& target, bool replaces, unsigned existingMode,
                        unsigned entryMode) const;
    // The rule itself: the staged bytes of `what` apply when `signature`
    // holds a valid signature of them by the configured update key, or when
    // the user says Yes; an unattended run refuses. Each outcome is logged.
    bool MayApply(const std::string& what, const std::string& staged, const std::string& signature);

    // The acknowledgement document.
    static std::string BuildAcknowledgement(std::string_view type, std::string_view name,
                                            std::string_view message);

private:
    // Names (lower case) of the files this transaction saved, for the
    // signatures that came before the file they sign.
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
    bool replaces = false;  // the target exists as a regular file
    unsigned existingMode = 0;
    // The mode bits of the entry's Unix attributes; 0 when it has none.
    unsigned entryMode = 0;
    // The package's "<name>.sig" entry, extracted, or "" when it has none.
    std::string signaturePath;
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

private:
    CUnzipper* previous_;
    CRuntimeLog* log_;
    friend bool UnzipToDirectory(const std::string& archivePath, const std::string& directory,
                                 std::vector<std::string>* extracted, const UnzipGuard& guard);
};

// Extracts every entry of a ZIP archive into `directory`, keeping the
// entries' folders and replacing existing files (found ignoring case). An
// archive with any entry that would land outside the directory (an absolute
// name, a ".." step, a drive letter, a symbolic link, or a path through a
// symbolic link) is refused whole before anything is written. A replaced
// file keeps its mode; a new one takes the mode of the entry's Unix
// attributes (no write rights for others), else 0644. `guard`, when given,
// sees each file entry before it is put in place. False on failure, with
// the reason in UnzipErrorText().
// `extracted`, when given, receives the names as stored of the entries put
// in place.
bool UnzipToDirectory(const std::string& archivePath, const std::string& directory,
                      std::vector<std::string>* extracted = nullptr, const UnzipGuard& guard = {});
// Why the last UnzipToDirectory on this thread failed ("" after success).
const std::string& UnzipErrorText();

} // namespace transfer
