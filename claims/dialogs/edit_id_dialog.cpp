/*
 * Edits a tax ID together with the secondary IDs associated with it. The displayed rows are
 * rebuilt from secondaryIds in sorted order on every call, while the selection is kept as an index
 * into secondaryIds, so row numbers have to be translated in both directions. Add and Edit run
 * CEditPinDialog for the input, refuse duplicates, and only then change the vector and move the
 * selection to the changed entry. Ok validates the fields one at a time and directs focus to the
 * first that fails.
 */
#include "claims/dialogs/edit_id_dialog.h"

#include <cstdio>

#include "claims/dialogs/edit_pin_dialog.h"
#include "claims/shell/shell_state.h"
#include "platform/text/sized_text.h"
#include "sorted_rows.h"

namespace corvix {

namespace {

using platform::prompt::Buttons;
using platform::prompt::Icon;
using platform::text::Format;

} // namespace

void CEditIdDialog::Start() {
    title_ = taxId.empty() ? "Add ID Association" : "Edit ID Association";
    std::vector<Row> rows = Rows();
    // This is the vector index behind the first displayed row: if sorting puts element 1 on top,
    // selected_ starts as 1, not 0.
    selected_ = rows.empty() ? -1 : static_cast<long>(rows.front().index);
    focus = Field::None;
}

std::string CEditIdDialog::PayerText(const CPinInfo& pin, std::string_view fallback) const {
    // An empty list stands in when payers is null, so the lookup always has a list to bind to.
    static const CPinInfo::CPayerInfoList kNoPayers;
    return PayerNameText(pin, payers ? *payers : kNoPayers, fallback);
}

std::vector<CEditIdDialog::Row> CEditIdDialog::Rows() const {
    std::vector<Row> rows;
    for (size_t i : SortedRowOrder(
             secondaryIds, [](const CPinInfo& p) -> std::string_view { return p.idNumber; })) {
        const CPinInfo& pin = secondaryIds[i];
        rows.push_back(
            {pin.idNumber, std::string(PinKindText(pin.idKind)), PayerText(pin, "Unknown"), i});
    }
    return rows;
}

// Translates the stored vector index into its current display position, or -1 when nothing is
// selected or no row carries that index.
int CEditIdDialog::SelectedRow() const {
    if (selected_ < 0) return -1;
    std::vector<Row> rows = Rows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].index == static_cast<size_t>(selected_)) return static_cast<int>(r);
    return -1;
}

void CEditIdDialog::SelectRow(int row) {
    std::vector<Row> rows = Rows();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) {
        selected_ = -1;
        return;
    }
    selected_ = static_cast<long>(rows[static_cast<size_t>(row)].index);
}

void CEditIdDialog::SelectIndex(size_t index) {
    selected_ = static_cast<long>(index);
    focus = Field::SecondaryIds;
}

// Two entries clash only if payer key, kind and number all match, so one number may be used for
// two payers. The pin dialog stores -1 as the payer key of a UPIN, which makes equal UPINs match
// whatever payer was highlighted.
bool CEditIdDialog::RefuseDuplicate(const CPinInfo& pin, size_t except) const {
    for (size_t i = 0; i < secondaryIds.size(); ++i) {
        if (i == except) continue;
        const CPinInfo& other = secondaryIds[i];
        if (other.payerKey != pin.payerKey || other.idKind != pin.idKind ||
            other.idNumber != pin.idNumber)
            continue;
        std::string text = pin.idKind == CPinInfo::kUpin
                               ? Format("The UPIN %s already exists.", pin.idNumber.c_str())
                               : Format("The PIN %s for %s already exists.", pin.idNumber.c_str(),
                                        PayerText(pin, "an Unknown Payer").c_str());
        ShellPrompter().Ask(text, {}, Buttons::Ok, Icon::Information);
        return true;
    }
    return false;
}

void CEditIdDialog::Add() {
    CEditPinDialog pinDialog;
    pinDialog.payers = payers;
    if (!dialogs_.RunEditPin(pinDialog)) return;
    CPinInfo pin(pinDialog.idNumber, pinDialog.payerKey, pinDialog.idKind);
    // Passing size() as the exception excludes nothing, because no element has that index.
    if (RefuseDuplicate(pin, secondaryIds.size())) return;
    secondaryIds.push_back(std::move(pin));
    SelectIndex(secondaryIds.size() - 1);
}

void CEditIdDialog::Edit() {
    if (selected_ < 0) return;
    size_t index = static_cast<size_t>(selected_);
    CEditPinDialog pinDialog;
    pinDialog.idNumber = secondaryIds[index].idNumber;
    pinDialog.payerKey = secondaryIds[index].payerKey;
    pinDialog.idKind = secondaryIds[index].idKind;
    pinDialog.payers = payers;
    if (!dialogs_.RunEditPin(pinDialog)) return;
    CPinInfo pin(pinDialog.idNumber, pinDialog.payerKey, pinDialog.idKind);
    // The entry being edited is skipped, so confirming it unchanged is not refused as a duplicate
    // of itself.
    if (RefuseDuplicate(pin, index)) return;
    secondaryIds[index] = std::move(pin);
    SelectIndex(index);
}

void CEditIdDialog::Delete() {
    // The row must be read before the erase, since both the index and the sorted order change with
    // it.
    int row = SelectedRow();
    if (row < 0) return;
    const CPinInfo& pin = secondaryIds[static_cast<size_t>(selected_)];
    std::string text =
        pin.idKind == CPinInfo::kUpin
            ? Format("Do you really want to delete UPIN %s from the list?", pin.idNumber.c_str())
            : Format("Do you really want to delete PIN %s for %s from the list?",
                     pin.idNumber.c_str(), PayerText(pin, "Unknown").c_str());
    if (ShellPrompter().Ask(text, {}, Buttons::YesNo, Icon::Question) !=
        platform::prompt::Answer::Yes)
        return;
    secondaryIds.erase(secondaryIds.begin() + selected_);
    selected_ = -1;
    int count = static_cast<int>(secondaryIds.size());
    // The selection stays at the same screen position, or moves to the new last row: deleting row
    // 2 of three leaves two rows and selects row 1.
    if (count > 0) SelectRow(row < count ? row : count - 1);
}

bool CEditIdDialog::Ok() {
    auto refuse = [&](const char* text, Field field) {
        ShellPrompter().Ask(text, {}, Buttons::Ok, Icon::None);
        focus = field;
        return false;
    };
    if (taxId.empty()) return refuse("You must enter a Tax ID.", Field::TaxId);
    if (taxIdType != CTaxIdInfo::kSsn && taxIdType != CTaxIdInfo::kEin)
        return refuse("You must select the type of Tax ID.", Field::TaxIdType);
    if (secondaryIds.empty())
        return refuse("You must provide one or more secondary IDs to be associated with the Tax "
                      "ID.",
                      Field::SecondaryIds);
    return true;
}

} // namespace corvix
