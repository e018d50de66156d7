// CQnxModem: one bulletin-board session with the provider's QNX host. It
// dials the host (redialling a busy number with a visible countdown), logs in
// through the host's system and bulletin-board prompts, uploads claim,
// statement and statistics files, asks for eligibility and for the user's
// configuration, and leaves the host's menu before the line is hung up.
#pragma once

#include "archive/update/update_rule.h"
#include "bbs/AllModem.h"

#include <functional>
#include <string>

namespace dialtor {

class CQnxModem : public CAllModem {
public:
    CQnxModem();
    ~CQnxModem() override;

    static const char* GetRuntimeClassName() { return "CQnxModem"; }

    const std::string& LocalNumber() const { return localNumber_; }

    // The outside-line prefix and ",,," (when CommParams::Extension is not
    // empty), then CommParams::PhoneNumber, or when that is empty the
    // built-in number for CommParams::OutsideTown (1 local, 2 the first
    // toll-free, any other the second).
    std::string DialString(const CommParams* params) const;

    // Places the call, redialling a busy line CommParams::RedialAttempts
    // times after a countdown of CommParams::RedialWait seconds, and builds
    // the serial objects over the connected call. 1 connected; 0 not (the
    // call stopped, the line manager shut down).
    int DialBbs(CommParams* params);
    // The host's login dialogue. 1 at the host's main menu; 0 not (the call
    // stopped; a wrong id or password and a time-out after silence leave a
    // line in comm.rst).
    int LogIn(CommParams* params);
    // Leaves the host's menu ("q") and reads until it says goodbye, for at
    // most three seconds. Always 1.
    int QuitHost(CommParams* params);

    // The uploads. Each takes the files of its kind from CommParams::DataDir
    // (made the working directory), asks the host for its upload function
    // with a menu text, sends each file with Zmodem, waits for the host's
    // menu, and deletes what was sent so that it is never sent twice. 1 =
    // everything found was sent (or nothing was found), 0 = stopped. The key
    // string the entry points receive is not used by any of them.
    //
    // "*.nsf" claim files, then "*.ldr" patient statements, each group with
    // `menuText`; the claims and statements counters start from 0.
    int UploadNSFFilesChoice(CommParams* params, const char* menuText);
    // The same with the menu text "1".
    int UploadNSFFiles(CommParams* params);
    // "edi*.zip" statistics archives (which takes the "editStat" ones too).
    // The statistics counter adds up over calls.
    int UploadZipStatsFile(CommParams* params);
    // "editStat*.zip", each sent as a ".zbk" copy.
    int UploadZbkStatsFile(CommParams* params);
    // "*.837" claim files, each sent as a ".83x" copy; "*.nsf" claim files,
    // each sent as a ".nsx" copy. Both record their outcome in comm.rst.
    int Upload837Files(CommParams* params);
    int UploadNSXFiles(CommParams* params);

    // Sends "request.txt" from the working directory as an eligibility
    // request and receives the answer there under the host's name. 1 = answer
    // received and the host back at its menu; 0 = failed, the reason in
    // CommParams::ErrorText.
    int SubmitEligibility(CommParams* params);
    // Asks which edition the user is configured for, and for the Zav edition
    // fetches printImageMapping.settings into CommParams::DataDir when the
    // host's copy is newer. Every outcome is a line in comm.rst. 1 finished,
    // 0 failed or aborted.
    int GetZavHuxStatus(CommParams* params);

    // The downloads. Each makes CommParams::DataDir the working directory,
    // asks the host with a menu text, receives with Zmodem and waits for the
    // host's outcome and menu; every outcome is a line in comm.rst. 1 =
    // finished (received, or nothing waiting), 0 = failed or aborted.
    //
    // The insurance reports: a BAL archive "insur.ins", or one encrypted with
    // `key` (the transfer key) as "insur.tempinx", expanded in the data
    // folder; the carriers' summary goes to the claims folder's cvx folder
    // under a dated name.
    int GetReports(CommParams* params, const std::string& key);
    // The 837 reports, received and left as they are.
    int Get837Reports(CommParams* params);
    // The host's user list "user.lst", once the host's user-list function has
    // been chosen (the validation dialogue does so).
    int GetUserList(CommParams* params);
    // The program upgrade ("F", a full one, when the data folder holds
    // NeedUpgr.tmp): ZIP and BAL upgrade archives are expanded into the data
    // folder and ".fup" files become ".cvx" files. CommParams::UpgradeFiles
    // tells the caller one arrived; starting it is the caller's matter.
    int GetUpgrade(CommParams* params);
    // The UB-92 upgrade: only its ZIP archive is expanded.
    int GetUbUpgrade(CommParams* params);

    // The validation dialogue after DialBbs: logs in with the validation
    // account of dialtor.ini, asks the host to refresh ("@REFRESH" as user
    // id) or change the block's user, and fetches the user list; the outcome
    // goes to comm.vld. 1 when the host answered (also for an invalid user),
    // 0 when the dialogue failed (the call stopped).
    int LogInForValidation(CommParams* params);

private:
    struct ReportsDownload {
        const char* menuText;
        const char* status;
        bool expand;
        std::string key;
    };
    int DownloadReports(CommParams* params, const ReportsDownload& download);
    int DownloadUpgrade(CommParams* params, bool ub);
    // The update rule as an upgrade of this session applies it: the update
    // key and last serial of dialtor.ini, the owner's prompter to ask, and
    // none when the caller's run is unattended.
    archive::update::UpdatePolicy UpgradePolicy(CommParams* params,
                                                const std::string& dataDirectory);
    struct UploadGroup;
    struct CopyingUpload;
    int RunUploadGroup(CommParams* params, const UploadGroup& group);
    int UploadCopies(CommParams* params, const CopyingUpload& upload);
    // Sends the menu text, pauses and waits for the host's upload prompt.
    bool OfferUpload(CommParams* params, const char* menuText, char* response);
    bool WaitFor(CommParams* params, char* response, const char* text1, const char* text2,
                 int seconds);
    // What a pass of a login dialogue did when none of the host's common
    // prompts was in it: nothing of the dialogue's own either, one of its
    // prompts (answered; it extends the dialogue's time like the common
    // ones), a rejection, the end the dialogue was after, or the start of a
    // Zmodem transfer (the host is not at a login).
    enum class LoginStep { kNothing, kAnswered, kRejected, kDone, kTransfer };
    // The answers that differ between the session's login and the
    // validation login. `login` answers the "login" prompt (`recognised`
    // counts the prompts seen, this one included); `password` the
    // "password" prompt; `own` is tried on a pass that no common prompt
    // matched, with the dialogue's own prompts in the order they count.
    struct LoginAnswers {
        std::function<void(int recognised)> login;
        std::function<void()> password;
        std::function<LoginStep(const char* text)> own;
    };
    // The host's login dialogue, pass by pass, until `own` says it is done
    // (1), or five rejections, the time allowed (40 seconds and 10 more for
    // each prompt answered), an abort or a transfer start end it, which
    // EndFailedLogIn reports (0). Only the first prompt that matches counts
    // in a pass; a prompt that holds the session's id or password is the
    // host's echo.
    int RunLoginDialogue(CommParams* params, const LoginAnswers& answers);
    // One pass of a login dialogue: reads until a read brings text, the peer
    // is gone, or the 21st read in a row brought nothing (`silent` counts
    // them); the pass's text goes to `text` (1000 bytes) and the log window.
    void ReadLoginPass(CommParams* params, char* text, int& silent);
    // "connected at" with the first run of digits on the pass's first line.
    static void ShowConnectSpeed(CommParams* params, const char* text);
    // Hangs up after a login dialogue that did not reach the menu and says
    // why, unless the call was aborted. Returns 0.
    int EndFailedLogIn(CommParams* params, bool aborted, int rejections, int silent);

    std::string localNumber_;
};

} // namespace dialtor
