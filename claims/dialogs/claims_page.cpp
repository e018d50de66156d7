/*
 * Holds the choices for the six name boxes of a claim form: what kind of name each box carries and
 * in which order its parts stand. The rows array is the lasting state, while nameType and
 * nameFormat mirror the selected row for the controls. SelectRow copies a row into them, a click
 * stores them back through StoreRow, and UpdateEnabled then decides which controls can be used
 * under the current input format. CheckComplete goes through the rows and leads the user to the
 * first one that still lacks a choice.
 */
#include "claims/dialogs/claims_page.h"

#include <cstdio>

#include "claims/shell/shell_state.h"
#include "claims/tables/org_person_name_list.h"

namespace corvix {
namespace {

// Labels, box numbers and list roles are parallel arrays indexed by row, so a row that is added or
// moved must change in all of them.
constexpr const char* kLabels[kNameBoxCount] = {
    "Patient",        "Responsible Party", "Insured", "Attending Physician", "Operating Physician",
    "Other Physician"};
constexpr const char* kBoxes[kNameBoxCount] = {"12", "38", "58", "82", "83a", "83b"};

// The name list each row compares to; the patient's and the operating
// physician's rows have none.
constexpr int kNoList = -1;
constexpr int kRowRoles[kNameBoxCount] = {kNoList,
                                          COrgPersonNameList::kResponsibleParty,
                                          COrgPersonNameList::kInsured,
                                          COrgPersonNameList::kAttendingPhysician,
                                          kNoList,
                                          COrgPersonNameList::kOtherPhysician};

// The type values pass unchanged between rows and nameType, and ShowRow relies on the first three
// being consecutive.
constexpr int kPerson = 0;
constexpr int kOrganization = 1;
constexpr int kComparedToList = 2;
// Stands for an open choice in both the type and the order of a row. The controls use -1 for the
// same thing; ShowRow and StoreRow convert between the two.
constexpr int kNotSet = 3;

bool ValidRow(int row) {
    return row >= 0 && row < kNameBoxCount;
}

// The patient and the operating physician are always persons.
bool AlwaysPerson(int row) {
    return row == kPatientName || row == kOperPhysName;
}

// The format needs exactly two %s, the box first and the label second, and the row must be valid
// because it is not checked here. Text beyond 255 characters is cut.
std::string RowText(const char* format, int row) {
    char text[256];
    std::snprintf(text, sizeof text, format, kBoxes[row], kLabels[row]);
    return text;
}

} // namespace

const char* CClaimsPropertyPage::RowLabel(int row) {
    return ValidRow(row) ? kLabels[row] : "";
}

const char* CClaimsPropertyPage::RowBox(int row) {
    return ValidRow(row) ? kBoxes[row] : "";
}

void CClaimsPropertyPage::Open() {
    // Assigning the whole list, not appending to it, keeps entries from doubling when the page is
    // opened again.
    paperEntries_ = {"Corvix Will Send Our Paper Claims", "Our Office Will Send Our Paper Claims"};
    // Saving paper claims apart is offered only to a practice set up for it.
    if (paperClaims == 2) paperEntries_.push_back("Save Paper Claims To a Separated File");
    SelectRow(0);
}

std::string CClaimsPropertyPage::TypeText(int row) const {
    if (!ValidRow(row)) return "";
    switch (rows[row].type) {
    case kPerson:
        return "Person";
    case kOrganization:
        return "Organization";
    case kComparedToList:
        return "Compared to List";
    default:
        return "Not set";
    }
}

std::string CClaimsPropertyPage::FormatText(int row) const {
    if (!ValidRow(row)) return "";
    // Only print images carry names whose order must be told.
    if (rows[row].type == kOrganization || inputFormat != kInputPrintImage) return "Not Applicable";
    switch (rows[row].order) {
    case 0:
        return "LASTNAME, FIRSTNAME";
    case 1:
        return "FIRSTNAME, LASTNAME";
    default:
        return "Not set";
    }
}

std::string CClaimsPropertyPage::GroupCaption() const {
    if (!ValidRow(selectedRow_)) return "";
    return std::string(kLabels[selectedRow_]) + " Name (Box " + kBoxes[selectedRow_] + ")";
}

void CClaimsPropertyPage::SelectRow(int row) {
    // An invalid row becomes -1, which leaves the controls as they were. ShowRow must run before
    // UpdateEnabled, which decides from the nameType of the new row.
    selectedRow_ = ValidRow(row) ? row : -1;
    ShowRow();
    UpdateEnabled();
}

void CClaimsPropertyPage::ShowRow() {
    if (!ValidRow(selectedRow_)) return;
    const NameFormat& f = rows[selectedRow_];
    nameFormat = f.order == 0 || f.order == 1 ? f.order : -1;
    nameType = f.type >= kPerson && f.type <= kComparedToList ? f.type : -1;
}

void CClaimsPropertyPage::StoreRow() {
    if (!ValidRow(selectedRow_)) return;
    NameFormat& f = rows[selectedRow_];
    // Both controls are written on each change. One without a choice is stored as 3, so
    // CheckComplete still reports it.
    f.type = nameType < 0 ? kNotSet : nameType;
    f.order = nameFormat < 0 ? kNotSet : nameFormat;
}

void CClaimsPropertyPage::OnTypeClicked(int type) {
    nameType = type;
    StoreRow();
    UpdateEnabled();
}

void CClaimsPropertyPage::OnFormatSelected(int order) {
    nameFormat = order;
    StoreRow();
}

void CClaimsPropertyPage::OnInputFormatSelected(int format) {
    inputFormat = format;
    UpdateEnabled();
}

void CClaimsPropertyPage::UpdateEnabled() {
    // The type controls are off for kInput837i and, under kInputNsf, while the type is an
    // organization.
    const bool typeControls =
        inputFormat != kInput837i && (nameType != kOrganization || inputFormat != kInputNsf);
    enabled_.list = typeControls;
    enabled_.organizationRadio = typeControls;
    enabled_.listRadio = typeControls;
    // For these rows the type is written to the control and the stored row alike, so CheckComplete
    // finds it set. This happens only when the row is the selected one.
    if (AlwaysPerson(selectedRow_)) {
        enabled_.organizationRadio = false;
        enabled_.listRadio = false;
        enabled_.manageButton = false;
        nameType = kPerson;
        rows[selectedRow_].type = kPerson;
    } else {
        enabled_.manageButton = nameType == kComparedToList && typeControls;
    }
    // The same condition decides where FormatText shows an order and where CheckComplete demands
    // one; change the three together.
    enabled_.format = inputFormat == kInputPrintImage && nameType != kOrganization;
}

void CClaimsPropertyPage::OnManageNameList() {
    if (!ValidRow(selectedRow_) || kRowRoles[selectedRow_] == kNoList) return;
    const int role = kRowRoles[selectedRow_];
    COrgPersonNameList list;
    list.Load(role);
    dialogs_.RunNameListEditor(list, std::string(COrgPersonNameList::RoleTitle(role)));
    // The editor changes the list in place; Cancel keeps those changes too.
    list.Save();
}

bool CClaimsPropertyPage::CheckComplete() {
    if (inputFormat == kInput837i) return true;
    for (int row = 0; row < kNameBoxCount; ++row) {
        std::string problem;
        if (rows[row].type == kNotSet)
            problem = RowText("You must choose the type of name that will appear in Box %s (%s "
                              "Name) of the claim form.",
                              row);
        else if (inputFormat == kInputPrintImage && rows[row].type != kOrganization &&
                 rows[row].order == kNotSet)
            problem = RowText(
                "You must choose how the name in Box %s (%s Name) of the claim form is formatted.",
                row);
        // The type is checked before the order, and the first gap ends the check. With
        // rows[2].type at 3, the warning names Box 58 (Insured Name).
        if (problem.empty()) continue;
        ShellPrompter().Warn(problem);
        // Without a window for this page there is nothing to show, so the warning and the false
        // result are all the caller gets.
        if (sheet_.HasWindow(kClaimsPage)) {
            sheet_.SetActivePage(kClaimsPage);
            SelectRow(row);
            focus_ = kNameList;
        }
        return false;
    }
    return true;
}

} // namespace corvix
