// The Communication Setup dialog as a model: the logon, the modem to dial
// with (the line manager's list), the outside-line prefix, the redial
// settings and the two directories. The main dialog copies the settings in
// before it runs the dialog and back out when it closes with OK; the Qt view
// shows these fields and passes its clicks here.
#pragma once

#include "claims/dialogs/communication_page.h"
#include "platform/prompt/prompt.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvlink {

class CCommSetupDlg {
public:
    // `modems` lists and configures the modems; boxes go to `prompter`.
    CCommSetupDlg(corvix::CommunicationModems& modems, platform::prompt::Prompter& prompter);

    // Fills the modem list and selects the stored modem; a stored modem that
    // is not listed is forgotten.
    void OnInitDialog();
    // True when the dialog may close with OK; otherwise it has said why.
    bool OnOK();
    // "Setup Selected Modem".
    void OnSetupSelectedModem();

    // The members the controls show.
    std::string programDirectory;
    std::string password;
    std::string userId;
    std::string baudRate;      // hidden list, no entries
    std::string extraSettings; // hidden edit
    std::string claimsDirectory;
    std::string comPort; // hidden list, no entries
    std::string modem;   // the selected entry's text
    std::string extension;
    std::string redialAttempts;
    std::string redialWait;
    int32_t outsideTown = 0; // carried through unchanged

    std::vector<std::string> modemEntries;
    int selectedModem = -1; // index into modemEntries, -1 for none

    // The texts of the two redial edits hold at most this many characters.
    static constexpr size_t kRedialChars = 4;

private:
    corvix::CommunicationModems& modems_;
    platform::prompt::Prompter& prompter_;
};

} // namespace corvlink
