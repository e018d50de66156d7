/*
 * C entry points that drive one dial-up session, held in a process-wide slot. QnxFindAndInstall
 * creates the session, the connect calls dial and log in, the request and transfer calls work on
 * it, and QnxDisconnectAndHangUp deletes it, so they have to come in that order. Session steps run
 * inside RunExportStep and take the prompter and the texts to mask from the caller's CommParams
 * each time. A step that needs a session returns 0 when there is none.
 */
#include "bbs/qnx/Dialtor.h"

#include "Session.h"
#include "bbs/DialtorSettings.h"
#include "bbs/TelephonySettingsFile.h"
#include "bbs/TransferMonitor.h"
#include "platform/fs/fs.h"

#include <string>
#include <vector>

namespace dialtor {

namespace {

// Returned by reference so that install and disconnect can reset the pointer as well as delete the
// object. The slot owns the session; other users only borrow it.
CQnxModem*& SessionSlot() {
    static CQnxModem* session = nullptr;
    return session;
}

// What the session takes from the block before every step: the owner's
// boxes, and the texts its log window must never show.
void Prepare(CQnxModem& session, CommParams* params, const char* key = nullptr) {
    // Set anew at every step, since each call brings its own block and perhaps another owner
    // window. Without a window the session's prompter is cleared, not left pointing at the last
    // one.
    session.SetPrompter(params->OwnerWindow ? params->OwnerWindow->GetPrompter() : nullptr);
    std::vector<std::string> masked{params->Password};
    // A null key cannot become a string, and an empty one hides nothing, so neither joins the
    // password.
    if (key && *key) masked.emplace_back(key);
    session.SetMaskedTexts(std::move(masked));
}

// The frame of the steps that need a session: 0 without one.
template <class Step> int WithSession(CommParams* params, const char* key, Step&& step) {
    return RunExportStep(params, [&]() -> int {
        CQnxModem* session = SessionSlot();
        // Must come before Prepare, which reads through both pointers. The step itself can then
        // rely on a session and a block.
        if (!params || !session) return 0;
        Prepare(*session, params, key);
        return step(*session);
    });
}

} // namespace

// A borrowed pointer, null before the first install and after a disconnect. Either of those calls
// deletes the object, so the pointer must not be kept across them.
CQnxModem* SessionObject() {
    return SessionSlot();
}

} // namespace dialtor

using dialtor::CommParams;
using dialtor::CQnxModem;

extern "C" {

// Needs no session, so it can be called before QnxFindAndInstall.
void DialtorSetApplicationPrompter(platform::prompt::Prompter* prompter) {
    dialtor::SetApplicationPrompter(prompter);
}

int QnxFindAndInstall(CommParams* params) {
    return dialtor::RunExportStep(params, [&]() -> int {
        if (!params) return 0;
        CQnxModem*& slot = dialtor::SessionSlot();
        // The previous session's destructor releases its connection.
        delete slot;
        // Cleared before the new object is made: if construction throws, the slot must not still
        // point at the deleted session.
        slot = nullptr;
        slot = new CQnxModem();
        // The session works in its data folder from the start: the login's
        // outcome goes to comm.rst there.
        slot->ChangeDriveAndDirectory(params->DataDir.c_str());
        // The telephony settings and the prompter are in place before InstallModem, the first step
        // that may need them.
        slot->LineManager().SetTelephonySettings(
            dialtor::ReadTelephonySettings(dialtor::DialtorIniPath(params->DataDir)));
        dialtor::Prepare(*slot, params);
        // Whatever this returns, the session stays in the slot until the next install or
        // disconnect.
        return slot->InstallModem(params);
    });
}

int QnxCallAndConnect(CommParams* params) {
    return dialtor::WithSession(params, nullptr, [&](CQnxModem& session) {
        // DialBbs hangs up on each of its failing paths, so there is nothing to release here, and
        // the session remains for another attempt.
        if (!session.DialBbs(params)) return 0;
        return session.LogIn(params);
    });
}

int QnxCallAndConnectForValidation(CommParams* params) {
    return dialtor::WithSession(params, nullptr, [&](CQnxModem& session) {
        if (!session.DialBbs(params)) return 0;
        return session.LogInForValidation(params);
    });
}

int QnxDisconnectAndHangUp(CommParams* params) {
    return dialtor::RunExportStep(params, [&]() -> int {
        // Works on the slot itself and not through WithSession, because the pointer has to be
        // cleared along with the object.
        CQnxModem*& slot = dialtor::SessionSlot();
        if (!params || !slot) return 0;
        dialtor::Prepare(*slot, params);
        int result = 0;
        try {
            // The host is told to quit while the line is still up, and the result is that of
            // QuitHost, not of hanging up.
            result = slot->QuitHost(params);
            slot->HangUp();
        } catch (...) {
            // The session goes whatever happened on the way out.
            delete slot;
            slot = nullptr;
            throw;
        }
        delete slot;
        slot = nullptr;
        return result;
    });
}

int QnxGetUserList(CommParams* params) {
    return dialtor::WithSession(params, nullptr,
                                [&](CQnxModem& session) { return session.GetUserList(params); });
}

int QnxSubmitEligibility(CommParams* params) {
    return dialtor::WithSession(
        params, nullptr, [&](CQnxModem& session) { return session.SubmitEligibility(params); });
}

int GetUpgrade(CommParams* params) {
    return dialtor::WithSession(params, nullptr,
                                [&](CQnxModem& session) { return session.GetUpgrade(params); });
}

int GetUbUpgrade(CommParams* params) {
    return dialtor::WithSession(params, nullptr,
                                [&](CQnxModem& session) { return session.GetUbUpgrade(params); });
}

int GetZavHuxStatus(CommParams* params) {
    return dialtor::WithSession(
        params, nullptr, [&](CQnxModem& session) { return session.GetZavHuxStatus(params); });
}

int UploadNSFFiles(CommParams* params, const char* key) {
    // The key is not handed on to the session's upload; here it only joins the texts the log
    // window must not show.
    return dialtor::WithSession(params, key,
                                [&](CQnxModem& session) { return session.UploadNSFFiles(params); });
}

int UploadNSFFilesChoice(CommParams* params, const char* key, const char* choice) {
    return dialtor::WithSession(params, key, [&](CQnxModem& session) {
        return session.UploadNSFFilesChoice(params, choice);
    });
}

int UploadZipStatsFile(CommParams* params, const char* key) {
    return dialtor::WithSession(
        params, key, [&](CQnxModem& session) { return session.UploadZipStatsFile(params); });
}

int Upload837Files(CommParams* params, const char* key) {
    return dialtor::WithSession(params, key,
                                [&](CQnxModem& session) { return session.Upload837Files(params); });
}

int UploadNSXFiles(CommParams* params, const char* key) {
    return dialtor::WithSession(params, key,
                                [&](CQnxModem& session) { return session.UploadNSXFiles(params); });
}

int UploadZbkStatsFile(CommParams* params, const char* key) {
    return dialtor::WithSession(
        params, key, [&](CQnxModem& session) { return session.UploadZbkStatsFile(params); });
}

int GetReports(CommParams* params, const char* key) {
    return dialtor::WithSession(params, key, [&](CQnxModem& session) {
        // A null key becomes an empty string, since a std::string must not be built from a null
        // pointer. This is the one export that passes its key on to the session as well as masking
        // it.
        return session.GetReports(params, key ? std::string(key) : std::string());
    });
}

int Get837Reports(CommParams* params, const char* key) {
    return dialtor::WithSession(params, key,
                                [&](CQnxModem& session) { return session.Get837Reports(params); });
}

} // extern "C"
