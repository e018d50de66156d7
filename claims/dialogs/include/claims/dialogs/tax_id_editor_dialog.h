// The model of the "HIPAA ID List" dialog: the tax-id list of ubtaxids.lst
// with its secondary ids, edited, imported from and exported to CSV, and
// saved only by "&Close".
#pragma once

#include <string>
#include <vector>

#include "claims/dialogs/dialog_runners.h"
#include "claims/tables/tax_id_csv.h"
#include "claims/tables/tax_id_list.h"

namespace corvix {

class CTaxIdEditorDialog {
public:
    static constexpr std::string_view kCsvFilter =
        "Text Files (*.prn; *.txt*.csv)|*.csv; *.prn; *.txt|All Files (*.*)|*.*||";

    // One row of the upper list (a primary id).
    struct UpperRow {
        std::string taxId;
        std::string typeText;
        CTaxIdInfo* entry = nullptr;
    };
    // One row of the lower list (a secondary id of the selected primary id).
    struct LowerRow {
        std::string idNumber;
        std::string kindText;
        std::string payerName;
    };

    CTaxIdEditorDialog(IdentificationDialogs& dialogs, FileChooser& files)
        : dialogs_(dialogs), files_(files) {}

    // Loads ubtaxids.lst and the payer list (each failure shows its
    // message and leaves its list empty; the dialog opens anyway) and
    // selects the first row.
    void Open();

    // The upper rows, sorted by tax id (ignoring case; equal ones in list
    // order).
    std::vector<UpperRow> UpperRows() const;
    // The lower rows, as filled at the last selection of an upper row.
    const std::vector<LowerRow>& LowerRows() const { return lower_; }
    // The selected upper row's position, -1 for none.
    int SelectedRow() const;
    // Selecting a row refills the lower list; clearing the selection (-1)
    // leaves it as it is.
    void SelectRow(int row);

    // "&Add...": a new primary id from the Identification dialog, refused
    // with a message when a row already shows its tax id.
    void Add();
    // "&Edit..." and a double-click: the selected entry through the
    // Identification dialog; it takes the dialog's values only on OK.
    void Edit();
    // "&Delete" and the Delete key: asks, then removes the selected entry and
    // selects the row now at its position, or the new last row.
    void Delete();
    // "&Import...": merges a chosen CSV into the list (not saved).
    void Import();
    // "E&xport...": writes the list to a chosen CSV.
    void Export();

    // "&Close": saves the list; the dialog closes whether or not the save
    // succeeded (its failure has been shown). Returns the save's result.
    bool Close();
    // Cancel (Esc, the close box): nothing is saved, so every change since
    // Open, imports included, is dropped.
    void Cancel() {}

    const CTaxIdList& List() const { return list_; }
    const CPinInfo::CPayerInfoList& Payers() const { return payers_; }

private:
    void SelectEntry(const CTaxIdInfo* entry);
    void FillLower();
    FileChooserSpec CsvSpec(const char* title) const;

    IdentificationDialogs& dialogs_;
    FileChooser& files_;
    CTaxIdList list_;
    CPinInfo::CPayerInfoList payers_;
    const CTaxIdInfo* selected_ = nullptr;
    std::vector<LowerRow> lower_;
};

} // namespace corvix
