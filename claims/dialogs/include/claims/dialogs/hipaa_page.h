// The setup sheet's "HIPAA" page as a model: how the tax-id, relationship,
// provider and physician boxes of the input claims are read for HIPAA
// output, five flags, and the HIPAA ID list editor. The page is disabled for
// 837i input, which carries all of it already.
#pragma once

#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/setup_sheet_pages.h"

namespace corvix {

class CHipaaPropertyPage {
public:
    // The type lists, in the order the completeness check reads them; the
    // values are the list's control ids.
    enum TypeList {
        kFederalTaxIdList = 1019,
        kRelationCodeList = 1027,
        kProviderIdList = 1089,
        kAttendingIdList = 1091,
        kOtherAIdList = 1092,
        kOtherBIdList = 1093,
    };

    CHipaaPropertyPage(SetupSheetPages& sheet, SetupPageDialogs& dialogs)
        : sheet_(sheet), dialogs_(dialogs) {}

    // The page comes to the front: its controls are enabled unless the
    // Claims page's input is 837i.
    void OnSetActive();
    bool Enabled() const { return enabled_; }
    // "&Manage HIPAA ID List...".
    void OnManageIdList() { dialogs_.RunTaxIdEditor(); }
    // The first unset type is reported in a box and false returned; nothing
    // is checked for 837i input.
    bool CheckComplete(bool is837i);
    bool OnApply() { return CheckComplete(sheet_.InputFormat() == kInput837i); }
    // The list to focus after a check moved the page to the front; 0 none.
    int FocusControl() const { return focus_; }

    // The fields the sheet exchanges: list indices (-1 none) equal to the
    // options' values, and the five check boxes.
    int federalTaxIdType = -1;
    int relationCodeType = -1;
    int providerIdType = -1;
    int attendingIdType = -1;
    int otherAIdType = -1;
    int otherBIdType = -1;
    bool defaultToTaxId = false;
    bool paperEob = false;
    bool acceptsAssignment = false;
    bool signatureOnFile = false;
    bool removeExtraPayers = false;

private:
    SetupSheetPages& sheet_;
    SetupPageDialogs& dialogs_;
    bool enabled_ = true;
    int focus_ = 0;
};

} // namespace corvix
