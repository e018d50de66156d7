// The bulletin-board library's entry points, as libdialtor.so exports them
// (C linkage, plain names). Each runs one step of a session on the calling
// thread: select the modem, call and log in, transfer, hang up. Every one
// returns 1 done or 0 failed; none lets an exception out. After a confirmed
// abort an entry point returns 0 with *CommParams::AbortFlag at 3: the caller
// then ends its session at once (no further entry point, no message).
#pragma once

#include "bbs/CommParams.h"

namespace platform::prompt {
class Prompter;
}

#if defined(__GNUC__)
#define DIALTOR_EXPORT __attribute__((visibility("default")))
#else
#define DIALTOR_EXPORT
#endif

extern "C" {

// Creates the session (after destroying the previous one) and selects the
// modem of CommParams::ModemType, with the telephony settings of dialtor.ini
// in CommParams::DataDir.
DIALTOR_EXPORT int QnxFindAndInstall(dialtor::CommParams* params);
// Dials the bulletin board and logs in.
DIALTOR_EXPORT int QnxCallAndConnect(dialtor::CommParams* params);
DIALTOR_EXPORT int QnxCallAndConnectForValidation(dialtor::CommParams* params);
// Leaves the host's menu, hangs up and destroys the session.
DIALTOR_EXPORT int QnxDisconnectAndHangUp(dialtor::CommParams* params);

DIALTOR_EXPORT int QnxGetUserList(dialtor::CommParams* params);
DIALTOR_EXPORT int QnxSubmitEligibility(dialtor::CommParams* params);
DIALTOR_EXPORT int GetUpgrade(dialtor::CommParams* params);
DIALTOR_EXPORT int GetUbUpgrade(dialtor::CommParams* params);
DIALTOR_EXPORT int GetZavHuxStatus(dialtor::CommParams* params);

// The key (at least 24 characters) is used only by GetReports.
DIALTOR_EXPORT int UploadNSFFiles(dialtor::CommParams* params, const char* key);
DIALTOR_EXPORT int UploadNSFFilesChoice(dialtor::CommParams* params, const char* key,
                                        const char* choice);
DIALTOR_EXPORT int UploadZipStatsFile(dialtor::CommParams* params, const char* key);
DIALTOR_EXPORT int Upload837Files(dialtor::CommParams* params, const char* key);
DIALTOR_EXPORT int UploadNSXFiles(dialtor::CommParams* params, const char* key);
DIALTOR_EXPORT int UploadZbkStatsFile(dialtor::CommParams* params, const char* key);
DIALTOR_EXPORT int GetReports(dialtor::CommParams* params, const char* key);
DIALTOR_EXPORT int Get837Reports(dialtor::CommParams* params, const char* key);

// Installs the prompter that asks the library's boxes no window owns (null:
// none). A program that loads the library gives it its own, since the
// library keeps its own copy of the session code's handler.
DIALTOR_EXPORT void DialtorSetApplicationPrompter(platform::prompt::Prompter* prompter);

} // extern "C"
