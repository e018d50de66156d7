// The modems of the Communication Setup dialog through the line manager: one
// line manager per action (listing, or the settings dialog of one modem),
// with the telephony settings and modem entries of dialtor.ini in the
// program directory. The settings dialog opens the device that was listed
// with the selected name.
#pragma once

#include "bbs/TAPICalls.h"
#include "claims/dialogs/communication_page.h"

#include <memory>
#include <string>
#include <vector>

namespace corvlink {

class TapiModems : public corvix::CommunicationModems {
public:
    // `programDirectory` returns the current program directory (it changes
    // with Setup); `owner` owns the modem settings dialog and the line
    // manager's boxes go to `prompter`.
    TapiModems(std::function<std::string()> programDirectory, dialtor::ModemSetupDialog dialog,
               dialtor::CWnd* owner, platform::prompt::Prompter* prompter);
    ~TapiModems() override;

    bool Initialize() override;
    std::vector<std::string> List() override;
    bool Configure(size_t index) override;
    void Shutdown() override;

private:
    std::function<std::string()> programDirectory_;
    dialtor::ModemSetupDialog dialog_;
    dialtor::CWnd* owner_;
    platform::prompt::Prompter* prompter_;
    std::unique_ptr<dialtor::CTAPICalls> tapi_;
    std::vector<dialtor::ListedModem> listed_;
};

} // namespace corvlink
