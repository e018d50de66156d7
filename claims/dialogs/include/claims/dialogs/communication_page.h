// The "Communication" page of the setup sheet as a model: the logon, the
// route (secure Internet connection or modem), the modem to dial with, the
// outside-line prefix and the redial policy of Corvlink.ini. It reads the
// file when the page opens and writes it itself when the sheet closes with
// OK; a page never opened leaves the file alone. The Qt page shows these
// fields and passes its clicks here.
#pragma once

#include "claims/tables/modem_options.h"

#include <optional>
#include <string>
#include <vector>

namespace corvix {

// The telephony service as the page uses it: one object per action,
// initialised, asked, shut down.
class CommunicationModems {
public:
    virtual ~CommunicationModems() = default;
    virtual bool Initialize() = 0;
    // The usable modems' entries ("name (on device)"), in order.
    virtual std::vector<std::string> List() = 0;
    // Opens the settings dialog of the modem behind list entry `index`.
    virtual bool Configure(size_t index) = 0;
    virtual void Shutdown() = 0;
};

class CCommunicationPropertyPage {
public:
    // Corvlink.ini of the options record's CorvixDir, or of `directory`.
    explicit CCommunicationPropertyPage(CommunicationModems& modems,
                                        std::optional<std::string> directory = {});

    void OnInitDialog();
    // "Use secure Internet connection" clicked: the enabled state follows.
    void OnInternetClicked();
    // "Configure...": the operating system's Internet settings do not exist
    // here; nothing happens.
    void OnConfigure() {}
    // "Setup Selected Modem...".
    void OnSetupModem();
    // The sheet closed with OK: saves unless the page was never opened or
    // the logon is incomplete. The sheet closes in any case.
    void OnOK();

    bool Opened() const { return opened_; }

    // The fields, as the page's controls hold them.
    std::string userId;
    std::string password;
    bool internet = false;
    std::vector<std::string> modemEntries;
    int selectedModem = -1; // index into modemEntries, -1 for none
    std::string extension;
    std::string redialAttempts;
    std::string redialWait;
    // Hidden controls, kept as loaded.
    std::string comPort;
    std::string baudRate;
    std::string extraSettings;
    std::string clientName;
    bool sendViaBbs = true;
    // Enabled state: the modem group is enabled while the Internet flag is
    // clear, "Configure..." while it is set.
    bool modemGroupEnabled = true;
    bool configureEnabled = false;

    static constexpr int kRedialMax = 9999;
    static constexpr size_t kRedialChars = 4;

private:
    void UpdateEnabled();
    CModemOptions NewOptions() const;

    CommunicationModems& modems_;
    std::optional<std::string> directory_;
    bool opened_ = false;
};

} // namespace corvix
