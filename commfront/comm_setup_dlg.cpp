/*
 * Model side of the modem setup dialog: it loads the line manager's modem list, checks the entered
 * values on OK and opens the setup of one modem. OnInitDialog must run first, because it fills
 * modemEntries and turns the stored modem text into selectedModem, the index both other handlers
 * work from. OnOK turns that index back into text, which the caller then copies out.
 */
#include "commfront/comm_setup_dlg.h"

#include "claims/shell/text_helpers.h"

namespace corvlink {
namespace {

using platform::prompt::Buttons;
using platform::prompt::Icon;

constexpr const char* kCouldNotUseModem =
    "Could not use modem. Please close all other programs that are using the modem, or try "
    "different settings of the port speed (baud rate) of your modem.";

} // namespace

CCommSetupDlg::CCommSetupDlg(corvix::CommunicationModems& modems,
                             platform::prompt::Prompter& prompter)
    : modems_(modems), prompter_(prompter) {}

void CCommSetupDlg::OnInitDialog() {
    modemEntries.clear();
    // The names are copied into modemEntries, so the line manager can be shut down again at once.
    if (modems_.Initialize()) {
        modemEntries = modems_.List();
        modems_.Shutdown();
    } else {
        prompter_.Ask(kCouldNotUseModem, {}, Buttons::Ok, Icon::Error);
    }
    selectedModem = -1;
    // The first of several equal names wins; no match leaves -1.
    for (size_t i = 0; i < modemEntries.size(); ++i) {
        if (modemEntries[i] == modem) {
            selectedModem = static_cast<int>(i);
            break;
        }
    }
    if (selectedModem < 0) modem.clear();
}

bool CCommSetupDlg::OnOK() {
    // The edits' own length check comes first, as the dialog's data exchange
    // refuses a text that is too long before anything else looks at it.
    if (redialAttempts.size() > kRedialChars || redialWait.size() > kRedialChars) {
        prompter_.Ask("Enter no more than 4 characters.", {}, Buttons::Ok, Icon::Warning);
        return false;
    }
    // Runs before the later checks, so even a refused OK updates modem; an index outside the list
    // gives an empty text, refused below.
    modem = selectedModem >= 0 && static_cast<size_t>(selectedModem) < modemEntries.size()
                ? modemEntries[selectedModem]
                : std::string();
    if (corvix::IsBlank(programDirectory) || corvix::IsBlank(claimsDirectory)) {
        prompter_.Ask(
            "You need to enter a <Program Directory> and a <Claims Directory> to be able to send!",
            {}, Buttons::Ok, Icon::Warning);
        return false;
    }
    if (modem.empty()) {
        prompter_.Ask("You need to select a modem in the <Dial Using> list to be able to send!", {},
                      Buttons::Ok, Icon::Warning);
        return false;
    }
    return true;
}

void CCommSetupDlg::OnSetupSelectedModem() {
    if (selectedModem < 0 || static_cast<size_t>(selectedModem) >= modemEntries.size()) {
        prompter_.Ask("You need to select to modem in order to be able to set it up", {},
                      Buttons::Ok, Icon::Information);
        return;
    }
    if (!modems_.Initialize()) {
        // selectedModem indexes the list OnInitDialog read, so Configure must count the modems in
        // the same order as List.
        prompter_.Ask(kCouldNotUseModem, {}, Buttons::Ok, Icon::Error);
    } else if (!modems_.Configure(static_cast<size_t>(selectedModem))) {
        prompter_.Ask("A TAPI error occurred: Could not display modem setup! Please close all "
                      "other programs that are using the modem and try again.",
                      {}, Buttons::Ok, Icon::Information);
    }
    modems_.Shutdown();
}

} // namespace corvlink
