// The model of the "PIN" dialog: one secondary id (a PIN with its payer, or a
// UPIN) as the HIPAA ID list's identification dialog edits it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "claims/tables/pin_info.h"

namespace corvix {

class CEditPinDialog {
public:
    enum class Field { None, IdNumber, Kind, Payer };

    // One item of the payer drop-down.
    struct PayerItem {
        std::string name;
        int32_t key = -1;
    };

    // Set by the caller before Start; read back after Ok.
    std::string idNumber;
    int32_t idKind = CPinInfo::kPin;
    int32_t payerKey = -1;
    const CPinInfo::CPayerInfoList* payers = nullptr;
    // Filled by Ok.
    std::string payerName;

    // Titles the dialog by whether an id came in, fills the payer drop-down
    // (sorted, each item with its key) and selects its first item, or the
    // item of `payerKey` when an id came in and a payer has that key.
    void Start();
    const std::string& Title() const { return title_; }
    const std::vector<PayerItem>& PayerItems() const { return payerItems_; }

    // Field edits from the window. The id field is upper case.
    void SetIdText(std::string_view text);
    void ChooseKind(int32_t kind) { idKind = kind; }
    void ChoosePayer(int item) { selectedPayer = item; }
    // The payer drop-down is enabled for a PIN only.
    bool PayerEnabled() const { return idKind == CPinInfo::kPin; }

    // OK: trims the id; an empty id shows "You must supply an ID Number.",
    // asks for focus on the id field and keeps the dialog open (false).
    // Otherwise fills payerKey and payerName for the kind and returns true.
    bool Ok();

    // The item selected in the payer drop-down, -1 for none.
    int selectedPayer = -1;
    // The field the window should focus after a refused OK.
    Field focus = Field::None;

    // The field as typed: ASCII letters upper-cased.
    static std::string UpperCaseField(std::string_view text);

private:
    std::string title_;
    std::vector<PayerItem> payerItems_;
};

} // namespace corvix
