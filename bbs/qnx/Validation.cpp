// The validation dialogue: the session logs in to the bulletin board with the
// provider's validation account (from dialtor.ini), asks the host to refresh
// or to change the bulletin-board user named in the block, and fetches the
// host's user list. Its outcome goes to comm.vld.
#include "QnxModem.h"
#include "bbs/DialtorSettings.h"
#include "bbs/ResultFile.h"
#include "bbs/TransferMonitor.h"

#include <cstring>
#include <string>

namespace dialtor {

int CQnxModem::LogInForValidation(CommParams* params) {
    SetStatusText(params->StatusLine, "Connecting to BBS...");
    const DialtorSettings settings = ReadDialtorSettings(DialtorIniPath(params->DataDir));
    // The validation account never reaches the log window either.
    SetMaskedTexts({params->Password, settings.validationUser, settings.validationPassword});
    const bool refresh = params->UserID == "@REFRESH";
    LoginAnswers answers;
    answers.login = [this, &settings](int) { SendText(settings.validationUser.c_str()); };
    answers.password = [this, &settings] { SendText(settings.validationPassword.c_str()); };
    answers.own = [this, params, refresh](const char* text) {
        if (std::strstr(text, "elect action")) {
            SendText(refresh ? "R" : "C");
            return LoginStep::kAnswered;
        }
        if (std::strstr(text, "efreshing")) {
            SendText(params->Password.c_str());
            return LoginStep::kAnswered;
        }
        if (std::strstr(text, "hanging")) {
            SendText((params->UserID + "/" + params->Password).c_str());
            return LoginStep::kAnswered;
        }
        if (std::strstr(text, "active")) {
            int listed = GetUserList(params);
            if (!listed && !AbortRequested(params)) listed = GetUserList(params);
            // GetUserList made the data folder the working directory, where
            // comm.vld is kept.
            AppendResultLine(WorkingDirectory(),
                             listed ? "901\tuser list is downloaded"
                                    : "-901\tuser list is failed to download",
                             CommValidationFile);
            return LoginStep::kDone;
        }
        if (std::strstr(text, "incorrect")) return LoginStep::kRejected;
        if (std::strstr(text, "invalid")) {
            AppendResultLine(WorkingDirectory(), "-900\tinvalid user", CommValidationFile);
            return LoginStep::kDone;
        }
        return LoginStep::kNothing;
    };
    return RunLoginDialogue(params, answers);
}

} // namespace dialtor
