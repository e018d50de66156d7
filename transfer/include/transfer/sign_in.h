// The transactions that frame an exchange with the transfer server: the
// sign-in, which sends the credentials with a description of the computer
// and the installed claims desktop; the backup, which asks the server which
// data files it wants and packs them into BACKUP.ZIP for the upload step;
// and the sign-off.
#pragma once

#include <string>
#include <string_view>

#include "transfer/https_transaction.h"

namespace transfer {

class CLoginTransaction : public CHttpsTransaction {
public:
    using CHttpsTransaction::CHttpsTransaction;
    // Signs in with the settings' credentials and GetSystemInfo().
    bool Run();
    // The sign-in document.
    std::string BuildRequest() const;
};

class CBackupTransaction : public CHttpsTransaction {
public:
    using CHttpsTransaction::CHttpsTransaction;
    // False only when the server's file list is malformed; a backup that is
    // not due, a failed request and a made backup are all true.
    bool Run();
    // Whether the settings' LastBackup and BackupInterval call for a backup
    // now (by the current clock). A LastBackup that is not a date of eight
    // digits counts as due.
    bool IsDue() const;
};

class CLogoffTransaction : public CHttpsTransaction {
public:
    using CHttpsTransaction::CHttpsTransaction;
    bool Run();
};

inline constexpr const char* kBackupArchiveName = "BACKUP.ZIP";

// Whether a file name the server asked to back up may be archived: it is
// relative, has no ".." step (with '/' or '\' as separator) and, with
// symbolic links followed, stays inside `root`.
bool BackupNameInside(std::string_view root, std::string_view name);

} // namespace transfer
