// The setup sheet's "Claims" page as a model: the kind of claim input, how
// each of the six person-name boxes of the claim form is read (a person, an
// organisation, or compared to a name list) and formatted, the default
// procedure coding method and the paper-claims policy. The sheet fills the
// fields from the options record and copies them back on OK; the page writes
// only the name lists that "&Manage Name List..." edits.
#pragma once

#include <string>
#include <vector>

#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/setup_sheet_pages.h"
#include "claims/tables/app_options.h"

namespace corvix {

class CClaimsPropertyPage {
public:
    // The controls the page may move the focus to.
    static constexpr int kNameList = 1017;

    CClaimsPropertyPage(SetupSheetPages& sheet, SetupPageDialogs& dialogs)
        : sheet_(sheet), dialogs_(dialogs) {}

    // The page opens: paper-claims entries, the rows' texts, the first row
    // selected and shown.
    void Open();

    // Selecting a row (a click or an item change) shows it; -1 for none.
    void SelectRow(int row);
    // One of the type radios (0 person, 1 organisation, 2 compared to a list).
    void OnTypeClicked(int type);
    // A format chosen in the "&Formatted as:" list (0, 1; -1 none).
    void OnFormatSelected(int order);
    // An input format chosen in its list.
    void OnInputFormatSelected(int format);
    // "&Manage Name List...": the selected row's name list in the editor,
    // saved however the editor closed.
    void OnManageNameList();
    // The sheet's apply step, and the check the General page runs too. False
    // after a box reported the first incomplete row.
    bool OnApply() { return CheckComplete(); }
    bool CheckComplete();

    // ---- what the page shows ------------------------------------------------------
    static const char* RowLabel(int row);
    static const char* RowBox(int row);
    // The Type and Format columns of a row.
    std::string TypeText(int row) const;
    std::string FormatText(int row) const;
    const std::vector<std::string>& PaperEntries() const { return paperEntries_; }
    int SelectedRow() const { return selectedRow_; }
    // "Patient Name (Box 12)".
    std::string GroupCaption() const;

    struct Enabled {
        bool list = true; // the list, the group box and the person radio
        bool organizationRadio = true;
        bool listRadio = true;
        bool manageButton = false;
        bool format = true; // the "&Formatted as:" label and list
    };
    const Enabled& EnabledState() const { return enabled_; }
    // The control to focus after a check moved the page to the front; 0 none.
    int FocusControl() const { return focus_; }

    // ---- the fields the sheet exchanges -----------------------------------------------
    int inputFormat = kInputPrintImage;
    int codingMethod = 2; // "4", "5", "9"
    int paperClaims = 1;  // PAPER, NOTIFY, SAVE
    NameFormat rows[kNameBoxCount];
    // The controls of the selected row: the format list and the type radios.
    int nameFormat = -1;
    int nameType = -1;

private:
    void ShowRow();
    void StoreRow();
    void UpdateEnabled();

    SetupSheetPages& sheet_;
    SetupPageDialogs& dialogs_;
    std::vector<std::string> paperEntries_;
    int selectedRow_ = -1;
    Enabled enabled_;
    int focus_ = 0;
};

} // namespace corvix
