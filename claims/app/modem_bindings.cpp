/*
 * Opens a telephony line manager on the data folder's settings for two users: a page object that
 * keeps its manager between calls, and a detector that builds one for a single query and drops it.
 * For the page, Initialize comes first, List then fills the rows that Configure indexes, and
 * Shutdown ends the session. The detector answers questions by itself and splits the first listed
 * text into name and device.
 */
#include "modem_bindings.h"

#include <utility>

#include "bbs/DialtorSettings.h"
#include "bbs/TelephonySettingsFile.h"
#include "bbs/qt/ModemSetupDialog.h"
#include "claims/shell/shell_state.h"

namespace corvix::app {

namespace {

std::unique_ptr<dialtor::CTAPICalls> NewLineManager(const std::string& dataDir) {
    const std::string ini = dialtor::DialtorIniPath(dataDir);
    auto tapi = std::make_unique<dialtor::CTAPICalls>(dialtor::ReadTelephonySettings(ini));
    tapi->SetPrompter(&ShellPrompter());
    tapi->SetModemSetupFile(ini);
    return tapi;
}

// The detection reads the setup as it stands: nothing is asked, and a
// question (whether to add a modem) is answered No.
class QuietPrompter final : public platform::prompt::Prompter {
public:
    // No wins over Cancel, and the default answer is taken only when the buttons offer neither.
    platform::prompt::Answer Ask(std::string_view, std::string_view,
                                 platform::prompt::Buttons buttons,
                                 platform::prompt::Icon) override {
        using platform::prompt::Answer;
        if (platform::prompt::Offers(buttons, Answer::No)) return Answer::No;
        if (platform::prompt::Offers(buttons, Answer::Cancel)) return Answer::Cancel;
        return platform::prompt::DefaultAnswer(buttons);
    }
};

} // namespace

TapiCommunicationModems::TapiCommunicationModems(std::string dataDir, QWidget* owner,
                                                 dialtor::ModemSetupDialog dialog)
    : dataDir_(std::move(dataDir)),
      owner_(owner ? std::make_unique<dialtor::qt::QtWindow>(owner) : nullptr),
      dialog_(dialog ? std::move(dialog)
                     : dialtor::ModemSetupDialog(&dialtor::qt::ShowModemSetupDialog)) {}

TapiCommunicationModems::~TapiCommunicationModems() {
    Shutdown();
}

bool TapiCommunicationModems::Initialize() {
    tapi_ = NewLineManager(dataDir_);
    tapi_->SetModemSetupDialog(dialog_);
    listed_.clear();
    return tapi_->InitializeTapi();
}

std::vector<std::string> TapiCommunicationModems::List() {
    std::vector<std::string> texts;
    if (!tapi_) return texts;
    // The rows are kept as well as returned, because Configure gets only a row index and needs the
    // device id behind it.
    tapi_->ListModems(listed_);
    for (const dialtor::ListedModem& m : listed_)
        texts.push_back(m.text);
    return texts;
}

bool TapiCommunicationModems::Configure(size_t index) {
    if (!tapi_ || index >= listed_.size()) return false;
    return tapi_->ConfigureModem(listed_[index].deviceId, owner_.get());
}

void TapiCommunicationModems::Shutdown() {
    // The manager is dropped after its shutdown, so a second call, such as the destructor's after
    // an explicit one, does nothing, and List and Configure then return empty and false.
    if (tapi_) tapi_->ShutdownTapi();
    tapi_.reset();
}

ModemDetector TapiModemDetector(std::string dataDir) {
    return [dataDir]() -> std::optional<DetectedModem> {
        std::unique_ptr<dialtor::CTAPICalls> tapi = NewLineManager(dataDir);
        QuietPrompter quiet;
        tapi->SetPrompter(&quiet);
        std::vector<dialtor::ListedModem> listed;
        const bool any = tapi->InitializeTapi() && tapi->ListModems(listed) && !listed.empty();
        tapi->ShutdownTapi();
        if (!any) return std::nullopt;
        // The listed text is "name (on device)".
        const std::string& text = listed.front().text;
        DetectedModem modem{text, ""};
        // For "Fax (on COM1)", 13 characters long, the last " (on " is at 3: the name is the first
        // 3 characters, "Fax", and the device starts at 8 and has 13 - 3 - 6 = 4 characters,
        // "COM1". Text of another shape stays whole as the name, with no device.
        const size_t on = text.rfind(" (on ");
        if (on != std::string::npos && text.back() == ')') {
            modem.name = text.substr(0, on);
            modem.device = text.substr(on + 5, text.size() - on - 6);
        }
        return modem;
    };
}

} // namespace corvix::app
