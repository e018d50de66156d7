// The setup sheet's "General" page as a model: the claims folder and the
// claim file name, the office's own numbers (insData.dat, edited through
// the office-number dialog) and the two extra-settings texts. Its apply step
// is the sheet's gate on OK: the folder must exist and the Claims and HIPAA
// pages must be complete, whether or not they were ever shown; then it saves
// the office numbers.
#pragma once

#include <string>
#include <vector>

#include "claims/dialogs/claims_page.h"
#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/hipaa_page.h"
#include "claims/dialogs/insurance_numbers.h"
#include "claims/dialogs/setup_sheet_pages.h"

namespace corvix {

class CGeneralPropertyPage {
public:
    static constexpr int kClaimsFolderEdit = 1107;
    static constexpr const char* kBrowseTitle =
        "Select the folder in which claim files are stored.";

    struct Parts {
        SetupSheetPages& sheet;
        CClaimsPropertyPage& claims;
        CHipaaPropertyPage& hipaa;
        FolderChooser& folders;
        SetupPageDialogs& dialogs;
    };
    // The number lists live in `programDir`.
    CGeneralPropertyPage(const Parts& parts, std::string programDir)
        : parts_(parts), programDir_(std::move(programDir)) {}

    // The page opens: reads the number types and the office numbers and
    // shows a box for each list that did not read whole.
    void Open();

    // The office numbers' rows: value + " is our " + the type's description.
    const std::vector<std::string>& Rows() const { return rows_; }
    int selectedRow = -1;

    // "&Browse...": the folder chooser replaces the folder text.
    void OnBrowse();
    // "&Add...", "&Edit..." (and a double click), "&Delete".
    void OnAdd();
    void OnEdit();
    void OnDelete();
    // The sheet's OK: true accepts; false keeps the sheet open with the
    // page to fix in front.
    bool OnApply();
    // The control to focus after a refused apply; 0 none.
    int FocusControl() const { return focus_; }

    const CInsuranceNumberData& Numbers() const { return numbers_; }

    // The fields the sheet exchanges.
    std::string claimsFolder;
    std::string claimFileName;
    std::string extraSettings1;
    std::string extraSettings2;

private:
    std::string RowText(int index) const;
    // Runs the office-number dialog; false when it was cancelled or its type
    // is taken by another number (a box said so).
    bool RunNumberDialog(CInsuranceNumberDlg& dialog, int exceptIndex);

    Parts parts_;
    std::string programDir_;
    CInsuranceNumberDescriptionList types_;
    CInsuranceNumberData numbers_;
    std::vector<std::string> rows_;
    int focus_ = 0;
};

} // namespace corvix
