/*
 * Builds a fresh line manager from the current dialtor.ini for an action, and drops it in Shutdown
 * or when the start fails. Initialize comes first; List then fills listed_, and Configure turns an
 * index into that list back into a device id.
 */
#include "commfront/tapi_modems.h"

#include "bbs/DialtorSettings.h"
#include "bbs/TelephonySettingsFile.h"

namespace corvlink {

TapiModems::TapiModems(std::function<std::string()> programDirectory,
                       dialtor::ModemSetupDialog dialog, dialtor::CWnd* owner,
                       platform::prompt::Prompter* prompter)
    : programDirectory_(std::move(programDirectory)), dialog_(std::move(dialog)), owner_(owner),
      prompter_(prompter) {}

TapiModems::~TapiModems() = default;

bool TapiModems::Initialize() {
    const std::string ini = dialtor::DialtorIniPath(programDirectory_());
    tapi_ = std::make_unique<dialtor::CTAPICalls>(dialtor::ReadTelephonySettings(ini));
    tapi_->SetPrompter(prompter_);
    tapi_->SetModemSetupDialog(dialog_);
    tapi_->SetModemSetupFile(ini);
    if (tapi_->InitializeTapi()) return true;
    // A null tapi_ tells the other methods that no line manager runs, so a failed one is not kept.
    tapi_.reset();
    return false;
}

std::vector<std::string> TapiModems::List() {
    std::vector<std::string> texts;
    listed_.clear();
    if (!tapi_) return texts;
    tapi_->ListModems(listed_);
    for (const dialtor::ListedModem& m : listed_)
        texts.push_back(m.text);
    return texts;
}

bool TapiModems::Configure(size_t index) {
    // listed_ outlives Shutdown, so an index in range does not prove a running manager.
    if (!tapi_ || index >= listed_.size()) return false;
    return tapi_->ConfigureModem(listed_[index].deviceId, owner_);
}

void TapiModems::Shutdown() {
    if (!tapi_) return;
    tapi_->ShutdownTapi();
    tapi_.reset();
}

} // namespace corvlink
