/*
 * Dials the host, logs in by reacting to the text it prints, and takes leave of it. DialBbs must
 * succeed first, as it builds the connection objects from the line's handle. LogIn then passes its
 * own answers to RunLoginDialogue, a loop that sorts each piece of text from ReadLoginPass and
 * moves its deadline as the login gets on. Failures hang up before returning 0, and an abort by
 * the user ends dialling or login without a box.
 */
#include "QnxModem.h"

#include "bbs/ResultFile.h"
#include "platform/telephony/dial_in_numbers.h"

#include <cstdio>
#include <cstring>

namespace dialtor {

using platform::prompt::Icon;

CQnxModem::CQnxModem() {
    // Both toll-free defaults are the same endpoint of the provider's board.
    firstTollFree_ = std::string(platform::telephony::kBuiltInDialInNumber);
    secondTollFree_ = std::string(platform::telephony::kBuiltInDialInNumber);
    localNumber_ = std::string(platform::telephony::kLocalDialInNumber);
}

CQnxModem::~CQnxModem() = default;

// An explicit number wins over the built-in ones, which OutsideTown chooses between. Commas are
// pauses in a dial string, giving an outside line time to open: extension "9" with number
// "5550100" dials "9,,,5550100".
std::string CQnxModem::DialString(const CommParams* params) const {
    std::string dial;
    if (!params->Extension.empty()) dial = params->Extension + ",,,";
    if (!params->PhoneNumber.empty())
        dial += params->PhoneNumber;
    else if (params->OutsideTown == 1)
        dial += localNumber_;
    else if (params->OutsideTown == 2)
        dial += firstTollFree_;
    else
        dial += secondTollFree_;
    return dial;
}

int CQnxModem::DialBbs(CommParams* params) {
    std::string dial = DialString(params);
    CTAPICalls& tapi = LineManager();
    const int redials = params->RedialAttempts;
    // Counts redials, not calls: with RedialAttempts at 2 a line that stays busy is called three
    // times.
    int left = redials;
    for (;;) {
        SetStatusText(params->StatusLine, "Dialing and connecting to BBS...");
        // An abort asked for before the call is placed places none, and one
        // asked for while it is being placed ends the wait for the modem.
        if (AbortRequested(params)) {
            HangUp();
            return 0;
        }
        if (!tapi.MakeCall(dial.c_str(), "BBS", params->AbortFlag)) {
            // A refused call is not redialled; an aborted one is the
            // caller's to tell.
            std::string error = tapi.GetLastErrorText();
            HangUp();
            if (!AbortRequested(params)) ShowApplicationBox(error, Icon::Warning);
            return 0;
        }
        if (AbortRequested(params)) {
            HangUp();
            return 0;
        }
        bool connected = tapi.WaitForConnect(params->AbortFlag);
        // Looked at before `connected`, so an abort during the wait is neither reported as a
        // failed call nor carried on into a login.
        if (AbortRequested(params)) {
            HangUp();
            return 0;
        }
        if (connected) {
            if (!CreateConnectionObjects(tapi.GetCommHandle())) {
                HangUp();
                ShowOwnedBox(params, "Could not access modem parameters in TAPI.",
                             "Communication Error", Icon::Warning);
                return 0;
            }
            return 1;
        }
        // Only a busy line is worth another try; any other failure, or the last busy one, ends
        // here with the line's error text, read before hanging up can change it.
        if (!tapi.IsLineBusy() || left <= 0) {
            std::string error = tapi.GetLastErrorText();
            HangUp();
            ShowOwnedBox(params, error, "Communication Error", Icon::Warning);
            return 0;
        }
        // Zero is included, so a RedialWait of 3 shows 3, 2, 1, 0 and lasts four seconds. The
        // one-second steps let an abort through quickly. With two redials the text says "1 of 2"
        // on the first wait, when `left` is still 2.
        for (int s = params->RedialWait; s >= 0; --s) {
            char text[160];
            std::snprintf(text, sizeof text, "%d seconds before next redial (%d of %d redials) ...",
                          s, redials - left + 1, redials);
            SetStatusText(params->StatusLine, text);
            Clock().Sleep(1000);
            if (AbortRequested(params)) {
                HangUp();
                return 0;
            }
        }
        --left;
    }
}

int CQnxModem::LogIn(CommParams* params) {
    SetStatusText(params->StatusLine, "Connecting to BBS...");
    const char* id = params->UserID.c_str();
    const char* password = params->Password.c_str();
    LoginAnswers answers;
    // `recognised` already includes the prompt being answered. Up to the third recognised text a
    // login prompt gets two empty lines, which make the host prompt again; from the fourth on it
    // gets the user ID.
    answers.login = [this, id](int recognised) {
        if (recognised <= 3) {
            SendText("");
            SendText("");
            Clock().Sleep(500);
        } else {
            SendText(id);
        }
    };
    answers.password = [this, password] { SendText(password); };
    answers.own = [](const char* text) {
        // The menu prompt means that the login is complete. "B00000" is the start of a Zmodem hex
        // header, so the host is opening a transfer where the menu was expected.
        if (std::strstr(text, "elect action")) return LoginStep::kDone;
        if (std::strstr(text, "incorrect")) return LoginStep::kRejected;
        if (std::strstr(text, "B00000")) return LoginStep::kTransfer;
        return LoginStep::kNothing;
    };
    return RunLoginDialogue(params, answers);
}

int CQnxModem::RunLoginDialogue(CommParams* params, const LoginAnswers& answers) {
    SessionClock& clock = Clock();
    const int64_t start = clock.NowSeconds();
    const char* id = params->UserID.c_str();
    const char* password = params->Password.c_str();
    // Seconds from the start, raised by 10 in the branches that show progress: a welcome, a login
    // prompt and a password prompt move the end from 40 to 70.
    int64_t allowance = 40;
    int recognised = 0;
    int rejections = 0;
    int silent = 0;
    char text[1000];

    bool aborted = AbortRequested(params);
    while (!aborted) {
        ReadLoginPass(params, text, silent);

        // The host echoes what is typed, and an echo must not be answered as if it were a new
        // prompt. Both texts have to be non-empty, since strstr finds an empty string in
        // everything.
        const bool echo = std::strstr(text, id) || std::strstr(text, password);
        if (std::strstr(text, "Welcome to QNX")) {
            allowance += 10;
            ++recognised;
        } else if (std::strstr(text, "he Marrowby ROS")) {
            // Answered but not added to `recognised`, so it does not shift the count by which
            // answers.login chooses its reply.
            allowance += 10;
            SendText("corvix");
        } else if (std::strstr(text, "pyright")) {
            allowance += 10;
            ++recognised;
        } else if (std::strncmp(text, "login", 5) == 0 && !echo) {
            allowance += 10;
            ++recognised;
            answers.login(recognised);
            // A login prompt that comes as the fifth recognised text or later means that an
            // earlier answer was not accepted, so it counts as a rejection.
            if (recognised > 4) ++rejections;
        } else if (std::strncmp(text, "password", 8) == 0 && !echo) {
            allowance += 10;
            ++recognised;
            answers.password();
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
        } else {
            // Reached only by text that no branch above took, so a caller's own answers cannot
            // override the common ones.
            switch (answers.own(text)) {
            case LoginStep::kNothing:
                break;
            case LoginStep::kAnswered:
                allowance += 10;
                ++recognised;
                break;
            case LoginStep::kRejected:
                ++rejections;
                break;
            case LoginStep::kDone:
                return 1;
            case LoginStep::kTransfer:
                // The 99 is no count of reads: it passes the test for 20 in EndFailedLogIn, so the
                // user gets the time-out message that also speaks of a busy server.
                return EndFailedLogIn(params, false, rejections, 99);
            }
        }

        // Rejections are tested before the deadline. `silent` tells only of the last pass, which
        // is what lets EndFailedLogIn tell a quiet line from a talking host that never reached the
        // menu.
        if (rejections >= 5) break;
        if (start + allowance <= clock.NowSeconds()) break;
        aborted = AbortRequested(params);
    }

    return EndFailedLogIn(params, aborted, rejections, silent);
}

void CQnxModem::ReadLoginPass(CommParams* params, char* text, int& silent) {
    char read[500];
    text[0] = '\0';
    size_t length = 0;
    silent = 0;
    for (;;) {
        int result = ReadLine(read, 499, 500);
        size_t n = std::strlen(read);
        // Keeps the result inside the caller's 1000 characters; a piece that would not fit is
        // dropped whole. Copying n + 1 brings the terminator along.
        if (length + n < 998) {
            std::memcpy(text + length, read, n + 1);
            length += n;
        }
        if (result != 0) break;
        // An empty read goes round again, up to 21 of them; the first text ends the pass. `silent`
        // reaches 20 only on a quiet line, the limit EndFailedLogIn tests.
        if (++silent == 21 || n > 0) break;
    }
    AppendLogText(params->LogWindow, text, params->OwnerWindow);
}

void CQnxModem::ShowConnectSpeed(CommParams* params, const char* text) {
    std::string digits;
    const char* p = text;
    // Looks no further than the first line: "Connected at 28800 bps" shows "connected at 28800".
    while (*p && *p != '\n' && !(*p >= '0' && *p <= '9'))
        ++p;
    while (*p >= '0' && *p <= '9' && digits.size() < 51)
        digits += *p++;
    if (params->SpeedText) params->SpeedText->SetWindowText("connected at " + digits);
}

int CQnxModem::EndFailedLogIn(CommParams* params, bool aborted, int rejections, int silent) {
    SetStatusText(params->StatusLine, "Disconnecting...");
    // The line is released before a box can keep the user waiting.
    HangUp();
    if (aborted) return 0;
    // Rejections outrank silence, so five of them followed by a quiet line still report a bad user
    // ID or password. The last case shows a box but writes no result line.
    if (rejections >= 5) {
        ShowOwnedBox(params, "Invalid user ID and/or password. Check your communication setup.",
                     "Communication Error", Icon::Warning);
        AppendResultLine(WorkingDirectory(), kInvalidUserResultLine, CommResultFile);
    } else if (silent >= 20) {
        ShowOwnedBox(params,
                     "Time out. Check your communication setup or Server is busy. Please try "
                     "again later.",
                     "Communication Error", Icon::Warning);
        AppendResultLine(WorkingDirectory(), kTimeOutResultLine, CommResultFile);
    } else {
        ShowOwnedBox(params, "Could not log on. Check your communication setup.",
                     "Communication Error", Icon::Warning);
    }
    return 0;
}

int CQnxModem::QuitHost(CommParams* params) {
    SessionClock& clock = Clock();
    const int64_t start = clock.NowMs();
    SetStatusText(params->StatusLine, "Disconnecting...");
    SendText("q");
    char read[500];
    // Reads at least once and stops at the farewell or after about three seconds. The result is 1
    // either way, as the caller hangs up next in any case.
    do {
        ReadLine(read, 499, 300);
        AppendLogText(params->LogWindow, read, params->OwnerWindow);
        if (std::strstr(read, "oodbye")) break;
    } while (clock.NowMs() - start < 3000);
    SetStatusText(params->StatusLine, "End of connection!");
    return 1;
}

} // namespace dialtor
