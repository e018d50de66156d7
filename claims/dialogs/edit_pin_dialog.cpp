/*
 * Collects one secondary ID: its number, its kind and the payer it belongs to. Start builds a
 * sorted payer list whose items carry their keys, so selectedPayer is a position in that sorted
 * list and not in payers->entries. Ok turns that position back into a name and key for the caller
 * to read.
 */
#include "claims/dialogs/edit_pin_dialog.h"

#include "claims/shell/shell_state.h"
#include "platform/text/text.h"
#include "sorted_rows.h"

namespace corvix {

namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

} // namespace

std::string CEditPinDialog::UpperCaseField(std::string_view text) {
    return platform::text::UpperAscii(text);
}

void CEditPinDialog::Start() {
    title_ = idNumber.empty() ? "Add Secondary ID" : "Edit Secondary ID";
    payerItems_.clear();
    if (payers) {
        for (size_t i :
             SortedRowOrder(payers->entries, [](const CPinInfo::CPayerInfo& p) -> std::string_view {
                 return p.payerName;
             }))
            payerItems_.push_back({payers->entries[i].payerName, payers->entries[i].payerKey});
    }
    selectedPayer = payerItems_.empty() ? -1 : 0;
    // Only an edited ID has a payer to look up; a new one keeps the first item, or -1 when the
    // list is empty.
    if (!idNumber.empty()) {
        for (size_t i = 0; i < payerItems_.size(); ++i) {
            if (payerItems_[i].key == payerKey) {
                selectedPayer = static_cast<int>(i);
                break;
            }
        }
    }
    focus = Field::None;
}

void CEditPinDialog::SetIdText(std::string_view text) {
    idNumber = UpperCaseField(text);
}

bool CEditPinDialog::Ok() {
    // Trimming comes before the empty check, so a number made only of blanks is refused.
    idNumber = std::string(platform::text::Trim(idNumber, kBlanks));
    if (idNumber.empty()) {
        ShellPrompter().Ask("You must supply an ID Number.", {}, platform::prompt::Buttons::Ok,
                            platform::prompt::Icon::None);
        focus = Field::IdNumber;
        return false;
    }
    // A UPIN belongs to no payer, so the list selection is ignored and the key becomes -1, the
    // same key that is stored when no payer is selected.
    if (idKind == CPinInfo::kUpin) {
        payerName = "Not Applicable";
        payerKey = -1;
    } else if (selectedPayer >= 0 && static_cast<size_t>(selectedPayer) < payerItems_.size()) {
        payerName = payerItems_[static_cast<size_t>(selectedPayer)].name;
        payerKey = payerItems_[static_cast<size_t>(selectedPayer)].key;
    } else {
        payerName.clear();
        payerKey = -1;
    }
    return true;
}

} // namespace corvix
