// The model of the "Identification" dialog: one tax id, its type and the
// secondary ids (PINs and UPINs) that stand for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "claims/dialogs/dialog_runners.h"
#include "claims/tables/pin_info.h"
#include "claims/tables/tax_id_list.h"

namespace corvix {

class CEditIdDialog {
public:
    enum class Field { None, TaxId, TaxIdType, SecondaryIds };

    // One row of the secondary-id list; `index` is the id's place in
    // secondaryIds.
    struct Row {
        std::string idNumber;
        std::string kindText;
        std::string payerName;
        size_t index = 0;
    };

    // The secondary-id dialog opens through `dialogs`.
    explicit CEditIdDialog(IdentificationDialogs& dialogs) : dialogs_(dialogs) {}

    // Set by the caller before Start; read back after Ok. A type other than
    // SSN (0) and EIN (1) leaves the type list without a selection. The
    // caller hands in copies of the secondary ids and takes the ones left.
    std::string taxId;
    int32_t taxIdType = CTaxIdInfo::kEin;
    std::vector<CPinInfo> secondaryIds;
    const CPinInfo::CPayerInfoList* payers = nullptr;

    // Titles the dialog by whether a tax id came in and selects the first
    // row.
    void Start();
    const std::string& Title() const { return title_; }

    // The list's rows, sorted by id (ignoring case; equal ids in the order
    // they were added).
    std::vector<Row> Rows() const;
    // The selected row's position in Rows(), -1 for none.
    int SelectedRow() const;
    void SelectRow(int row);

    // "&Add...": a new secondary id from the PIN dialog, refused with a
    // message when the same id of the same kind and payer is there.
    void Add();
    // "&Edit..." and a double-click: the selected id through the PIN
    // dialog, with the same duplicate test against the other ids.
    void Edit();
    // "&Delete" and the Delete key: asks, then removes the selected id and
    // selects the row now at its position, or the new last row.
    void Delete();

    // OK: the first failing rule shows its message, asks for focus and
    // keeps the dialog open (false).
    bool Ok();

    Field focus = Field::None;

private:
    // The payer's name for a row or a message, with the fallback given.
    std::string PayerText(const CPinInfo& pin, std::string_view fallback) const;
    // Shows the duplicate message and returns true when `pin` is already
    // there (the id at `except` not counted).
    bool RefuseDuplicate(const CPinInfo& pin, size_t except) const;
    void SelectIndex(size_t index);

    IdentificationDialogs& dialogs_;
    std::string title_;
    // The selected id's index in secondaryIds, -1 for none.
    long selected_ = -1;
};

} // namespace corvix
