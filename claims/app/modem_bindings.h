// The setup pages' modems through the bulletin-board library's line
// manager: the Communication page's modem list and modem settings dialog,
// and the Eligibility page's detected modem (the first one listed). The
// telephony settings and the [Modems] entries are those of dialtor.ini in the
// data folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bbs/TAPICalls.h"
#include "bbs/qt/QtWindows.h"
#include "claims/dialogs/communication_page.h"
#include "claims/dialogs/eligibility_page.h"

class QWidget;

namespace corvix::app {

class TapiCommunicationModems final : public CommunicationModems {
public:
    // `dataDir`: the folder of dialtor.ini; `owner`: the page, over which
    // the modem settings dialog opens (may be null). The dialog is ours
    // unless a test gives another.
    TapiCommunicationModems(std::string dataDir, QWidget* owner,
                            dialtor::ModemSetupDialog dialog = {});
    ~TapiCommunicationModems() override;

    bool Initialize() override;
    std::vector<std::string> List() override;
    // False for an index at or beyond the listed count.
    bool Configure(size_t index) override;
    void Shutdown() override;

private:
    std::string dataDir_;
    std::unique_ptr<dialtor::qt::QtWindow> owner_;
    dialtor::ModemSetupDialog dialog_;
    std::unique_ptr<dialtor::CTAPICalls> tapi_;
    std::vector<dialtor::ListedModem> listed_;
};

// The first listed modem of dialtor.ini's telephony settings in `dataDir`:
// its device stands for the port, its name tells the speed. None when no
// modem is listed.
ModemDetector TapiModemDetector(std::string dataDir);

} // namespace corvix::app
