// The "Setup" window as a model: a modal sheet of six pages (General,
// Claims, HIPAA, Payer Names, Communication, Eligibility) that holds every
// page's model for its whole life. Before it opens it loads the options
// record and fills the pages; on OK it runs the pages' checks, copies the
// values back, derives the shell's directories again and saves corvix1.ini,
// asking to try again while the save fails. The Communication, Eligibility
// and Payer Names pages and the office numbers save their own files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "claims/dialogs/claims_page.h"
#include "claims/dialogs/communication_page.h"
#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/eligibility_page.h"
#include "claims/dialogs/extra_payer_names_page.h"
#include "claims/dialogs/general_page.h"
#include "claims/dialogs/hipaa_page.h"
#include "claims/dialogs/setup_sheet_pages.h"
#include "claims/tables/app_options.h"

namespace corvix {

// The modems the Communication page lists while none are bound: none.
class NoCommunicationModems final : public CommunicationModems {
public:
    bool Initialize() override { return true; }
    std::vector<std::string> List() override { return {}; }
    bool Configure(size_t) override { return false; }
    void Shutdown() override {}
};

// What the sheet's pages open: the program passes its windows, tests pass
// scripted ones.
struct SetupSheetServices {
    FolderChooser& folders;
    SetupPageDialogs& dialogs;
    ExtraPayerInfoDialogs& payerInfo;
    CommunicationModems& modems;
    ModemDetector detector;
};

// A page the sheet shows after its own six, such as the statement settings,
// whose model lives above this library.
class SetupExtraPage {
public:
    virtual ~SetupExtraPage() = default;
    virtual std::string Title() const = 0;
    // The page is shown for the first time.
    virtual void Open() = 0;
    // The sheet's OK; false keeps the sheet open on this page (the page has
    // said why).
    virtual bool Ok() = 0;
};

class CSetupPropertySheet final : public SetupSheetPages {
public:
    // The sheet edits `options`; the pages' files live in the shell's
    // program directory.
    CSetupPropertySheet(std::string caption, CAppOptions& options,
                        const SetupSheetServices& services);

    // Loads the record (taking one count back from ErrorPreProc when the
    // load reported errors), fills the pages, shows the first page and runs
    // the sheet through `run`, which returns true when the sheet closed with
    // OK (OnOk accepted). Then copies the pages back and saves. Returns 1 for
    // OK, 2 for Cancel.
    int DoModal(const std::function<bool(CSetupPropertySheet&)>& run);
    // Adds a page after the others, before DoModal; it must outlive the sheet.
    void AddPage(SetupExtraPage& page);

    // The OK button: the pages' apply steps and their own saves. True when
    // the sheet may close; false keeps it open with the page to fix active.
    bool OnOk();
    // Cancel: nothing is kept.
    void OnCancel();

    const std::string& Caption() const { return caption_; }
    int ActivePage() const { return active_; }
    // The six pages and the added ones.
    int PageCount() const { return kSetupPageCount + static_cast<int>(extraPages_.size()); }
    std::string PageTitle(int page) const;

    // ---- SetupSheetPages -------------------------------------------------------------
    void SetActivePage(int page) override;
    bool HasWindow(int page) const override;
    int InputFormat() const override { return claims_.inputFormat; }

    CGeneralPropertyPage& General() { return general_; }
    CClaimsPropertyPage& Claims() { return claims_; }
    CHipaaPropertyPage& Hipaa() { return hipaa_; }
    CExtraPayerNamesPP& PayerNames() { return payerNames_; }
    CCommunicationPropertyPage& Communication() { return communication_; }
    CEligibilityPropertyPage& Eligibility() { return eligibility_; }
    CAppOptions& Options() { return options_; }

    // The first extra-settings text of the special-handling flags, and the
    // flags of a text typed there.
    static std::string ComposeExtraSettings1(const CAppOptions& options);
    static void ApplyExtraSettings1(std::string& text, CAppOptions& options);

private:
    void FillPages();
    void CopyBack();
    void SaveOptions();

    std::string caption_;
    CAppOptions& options_;
    CClaimsPropertyPage claims_;
    CHipaaPropertyPage hipaa_;
    CGeneralPropertyPage general_;
    CExtraPayerNamesPP payerNames_;
    CCommunicationPropertyPage communication_;
    CEligibilityPropertyPage eligibility_;
    std::vector<SetupExtraPage*> extraPages_;
    std::vector<bool> opened_ = std::vector<bool>(kSetupPageCount, false);
    int active_ = kGeneralPage;
};

} // namespace corvix
