/*
 * Carries the connection settings between the stored CModemOptions and the fields of a dialog
 * page. OnInitDialog loads the options, lists the modems and picks the stored one; OnOK checks the
 * fields and saves them through a newly built options object. The internet flag decides whether
 * the modem group or the configure button is enabled. The modem service is started and shut down
 * within each handler that needs it, so it does not stay open while the page is shown.
 */
#include "claims/dialogs/communication_page.h"

#include "claims/shell/shell_state.h"
#include "platform/text/text.h"

namespace corvix {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

CCommunicationPropertyPage::CCommunicationPropertyPage(CommunicationModems& modems,
                                                       std::optional<std::string> directory)
    : modems_(modems), directory_(std::move(directory)) {}

// Loading and saving both build their options here, so they use the same directory, or the default
// when none was given.
CModemOptions CCommunicationPropertyPage::NewOptions() const {
    return directory_ ? CModemOptions(*directory_) : CModemOptions();
}

void CCommunicationPropertyPage::OnInitDialog() {
    opened_ = true;
    CModemOptions options = NewOptions();
    options.Load();
    userId = options.UserID;
    password = options.Password;
    comPort = options.ComPort;
    baudRate = options.BaudRate;
    extraSettings = options.ExtraSettings;
    clientName = options.ClientName;
    extension = options.Extension;
    redialAttempts = std::to_string(options.RedialAttempts);
    redialWait = std::to_string(options.RedialWait);
    sendViaBbs = options.SendViaCorvix == 1;
    internet = options.SendOverInternet != 0;

    modemEntries.clear();
    selectedModem = -1;
    // The list is copied before the shutdown, and Shutdown is called only after Initialize has
    // succeeded. On failure the list stays empty and the page still opens.
    if (modems_.Initialize()) {
        modemEntries = modems_.List();
        modems_.Shutdown();
    } else {
        ShellPrompter().Ask("Could not initialize TAPI!", "", Buttons::Ok, Icon::Error);
    }
    for (size_t i = 0; i < modemEntries.size(); ++i) {
        if (modemEntries[i] == options.ModemType) {
            selectedModem = static_cast<int>(i);
            break;
        }
    }
    // A stored modem no longer installed is forgotten: the list shows its
    // first entry.
    if (selectedModem < 0 && !modemEntries.empty()) selectedModem = 0;
    UpdateEnabled();
}

void CCommunicationPropertyPage::UpdateEnabled() {
    configureEnabled = internet;
    modemGroupEnabled = !internet;
}

void CCommunicationPropertyPage::OnInternetClicked() {
    UpdateEnabled();
}

void CCommunicationPropertyPage::OnSetupModem() {
    // The sign is tested first, since -1 cast to size_t would become a huge number.
    if (selectedModem < 0 || static_cast<size_t>(selectedModem) >= modemEntries.size()) {
        ShellPrompter().Ask("You need to select a modem in order to be able to set it up", "",
                            Buttons::Ok, Icon::Information);
        return;
    }
    if (!modems_.Initialize()) {
        ShellPrompter().Ask("Could not initialize TAPI!", "", Buttons::Ok, Icon::Error);
        return;
    }
    // The position in modemEntries is passed on as the modem's number, so that list must keep the
    // order in which List returned it. A failed Configure still goes on to Shutdown.
    if (!modems_.Configure(static_cast<size_t>(selectedModem)))
        ShellPrompter().Ask("A TAPI error occurred: Could not display modem setup!", "",
                            Buttons::Ok, Icon::Information);
    modems_.Shutdown();
}

void CCommunicationPropertyPage::OnOK() {
    // Before OnInitDialog the fields hold nothing that was loaded, and saving them would overwrite
    // the stored options.
    if (!opened_) return;
    if (userId.empty() || password.empty()) {
        ShellPrompter().Ask(
            "You need to enter a user id and a password (in the <Communication> section).", "",
            Buttons::Ok, Icon::Warning);
        return;
    }
    bool modemSelected =
        selectedModem >= 0 && static_cast<size_t>(selectedModem) < modemEntries.size();
    // Unlike an empty user id or password, this only warns and the save goes on. Sending over the
    // internet needs no modem.
    if (!modemSelected && !internet)
        ShellPrompter().Ask(
            "You need to select a modem in the <Dial Using> list to be able to send!", "",
            Buttons::Ok, Icon::Warning);

    // These options are not loaded first, so a new setting must be assigned here too, or the
    // user's value will not reach the save.
    CModemOptions options = NewOptions();
    options.ModemType = modemSelected ? modemEntries[static_cast<size_t>(selectedModem)] : "";
    options.UserID = userId;
    options.Password = password;
    options.ExtraSettings = extraSettings;
    // The COM port and baud rate lists are hidden and have no entries: they
    // give back empty texts.
    options.BaudRate.clear();
    options.ComPort.clear();
    options.OutsideTown = 0;
    options.Extension = extension;
    options.RedialAttempts = platform::text::AtoiPrefix(redialAttempts);
    options.RedialWait = platform::text::AtoiPrefix(redialWait);
    options.ClientName = clientName;
    options.SendViaCorvix = sendViaBbs ? 1 : 0;
    options.SendOverInternet = internet ? 1 : 0;
    options.PhoneNumber.clear();
    options.WindowsOpt = 1;
    // Repeats for as long as the user answers Yes. Any other answer leaves the loop with the
    // changes unsaved, and the caller is not told.
    while (!options.Save()) {
        std::string text = "Could not save Communication Options in file <" + options.FilePath() +
                           ">. File must be read-only or edited by another program. Do you want "
                           "to try to save it again?";
        if (ShellPrompter().Ask(text, "", Buttons::YesNo, Icon::Question) != Answer::Yes) break;
    }
}

} // namespace corvix
