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
    SessionClock& clock = Clock();
    const int64_t start = clock.NowSeconds();
    const char* id = params->UserID.c_str();
    const char* password = params->Password.c_str();
    const bool refresh = params->UserID == "@REFRESH";
    int64_t allowance = 40;
    int recognised = 0;
    int rejections = 0;
    int silent = 0;
    char text[1000];

    bool aborted = AbortRequested(params);
    while (!aborted) {
        ReadLoginPass(params, text, silent);

        bool echo = std::strstr(text, id) || std::strstr(text, password);
        bool done = false;
        if (std::strstr(text, "Welcome to QNX")) {
            allowance += 10;
            ++recognised;
        } else if (std::strstr(text, "he Marrowby ROS")) {
            allowance += 10;
            SendText("corvix");
        } else if (std::strstr(text, "pyright")) {
            allowance += 10;
            ++recognised;
        } else if (std::strncmp(text, "login", 5) == 0 && !echo) {
            allowance += 10;
            ++recognised;
            SendText(settings.validationUser.c_str());
            if (recognised > 4) ++rejections;
        } else if (std::strncmp(text, "password", 8) == 0 && !echo) {
            allowance += 10;
            ++recognised;
            SendText(settings.validationPassword.c_str());
            clock.Sleep(500);
        } else if (std::strstr(text, "Last login")) {
            allowance += 10;
            ++recognised;
        } else if (std::strstr(text, "elcome to the Corvix")) {
            allowance += 10;
            ++recognised;
        } else if (std::strstr(text, "onnected at")) {
            if (params->OutsideTown == 2) {
                allowance += 10;
                ShowConnectSpeed(params, text);
            }
            ++recognised;
        } else if (std::strstr(text, "ype ? for h")) {
            allowance += 10;
            ++recognised;
        } else if (std::strstr(text, "elect action")) {
            allowance += 10;
            ++recognised;
            SendText(refresh ? "R" : "C");
        } else if (std::strstr(text, "efreshing")) {
            allowance += 10;
            ++recognised;
            SendText(password);
        } else if (std::strstr(text, "hanging")) {
            allowance += 10;
            ++recognised;
            SendText((params->UserID + "/" + params->Password).c_str());
        } else if (std::strstr(text, "active")) {
            int listed = GetUserList(params);
            if (!listed && !AbortRequested(params)) listed = GetUserList(params);
            // GetUserList made the data folder the working directory, where
            // comm.vld is kept.
            AppendResultLine(listed ? "901\tuser list is downloaded"
                                    : "-901\tuser list is failed to download",
                             CommValidationFile);
            done = true;
        } else if (std::strstr(text, "incorrect")) {
            ++rejections;
        } else if (std::strstr(text, "invalid")) {
            AppendResultLine("-900\tinvalid user", CommValidationFile);
            done = true;
        }

        if (done) return 1;
        if (rejections >= 5) break;
        if (start + allowance <= clock.NowSeconds()) break;
        aborted = AbortRequested(params);
    }

    return EndFailedLogIn(params, aborted, rejections, silent);
}

} // namespace dialtor
