/*
 * Drives the tax ID editor: an upper list of entries sorted by tax ID and a lower list with the
 * secondary IDs of the selected entry. Rows are not stored; UpperRows rebuilds them from
 * list_.entries whenever a position is needed, so the selection is kept as a pointer to an entry
 * and turned into a row number on demand. Open loads the data, Add, Edit, Delete and Import change
 * list_, and Close saves it. Since selected_ does not own its entry, code that removes an entry
 * has to drop or move the selection first.
 */
#include "claims/dialogs/tax_id_editor_dialog.h"

#include <algorithm>

#include "claims/dialogs/edit_id_dialog.h"
#include "claims/shell/shell_state.h"
#include "platform/text/text.h"
#include "sorted_rows.h"

namespace corvix {

namespace {

using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// The view points into the entry's own text, so it must not be kept across a change to that entry.
std::string_view TaxIdOf(const std::unique_ptr<CTaxIdInfo>& entry) {
    return entry->taxId;
}

} // namespace

void CTaxIdEditorDialog::Open() {
    // A failed load has shown its message and left the list empty; a failed
    // payer list leaves every PIN's payer "Unknown". The dialog opens anyway.
    list_.Load();
    payers_.LoadFromInsuranceOptions();
    std::vector<UpperRow> rows = UpperRows();
    SelectEntry(rows.empty() ? nullptr : rows.front().entry);
}

// The texts are copies but entry is a raw pointer into list_, good until that entry is erased.
// Growing the vector moves the unique_ptrs and not the entries themselves.
std::vector<CTaxIdEditorDialog::UpperRow> CTaxIdEditorDialog::UpperRows() const {
    std::vector<UpperRow> rows;
    for (size_t i : SortedRowOrder(list_.entries, TaxIdOf)) {
        CTaxIdInfo* entry = list_.entries[i].get();
        rows.push_back({entry->taxId, std::string(TaxIdTypeText(entry->taxIdType)), entry});
    }
    return rows;
}

// Compares addresses, so two entries with the same text could not be confused. The result goes
// stale as soon as an entry is added, renamed or removed.
int CTaxIdEditorDialog::SelectedRow() const {
    if (!selected_) return -1;
    std::vector<UpperRow> rows = UpperRows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].entry == selected_) return static_cast<int>(r);
    return -1;
}

void CTaxIdEditorDialog::SelectRow(int row) {
    std::vector<UpperRow> rows = UpperRows();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) {
        selected_ = nullptr;
        return;
    }
    SelectEntry(rows[static_cast<size_t>(row)].entry);
}

// A null entry leaves lower_ as it was; FillLower dereferences selected_ and must run with a
// selection.
void CTaxIdEditorDialog::SelectEntry(const CTaxIdInfo* entry) {
    selected_ = entry;
    if (entry) FillLower();
}

void CTaxIdEditorDialog::FillLower() {
    lower_.clear();
    for (const CPinInfo& pin : selected_->secondaryIds)
        lower_.push_back({pin.idNumber, std::string(PinKindText(pin.idKind)),
                          PayerNameText(pin, payers_, "Unknown")});
}

void CTaxIdEditorDialog::Add() {
    CEditIdDialog idDialog(dialogs_);
    idDialog.taxIdType = CTaxIdInfo::kEin;
    idDialog.payers = &payers_;
    if (!dialogs_.RunEditId(idDialog)) return;
    // The check runs after the dialog is accepted, and a match that differs in case alone also
    // counts. On a match the whole input is dropped, secondary IDs included.
    for (const UpperRow& row : UpperRows()) {
        if (platform::text::EqualsNoCase(row.taxId, idDialog.taxId)) {
            ShellPrompter().Ask("The Tax ID '" + idDialog.taxId +
                                    "' already exists. Hilight the Tax ID and click Edit to "
                                    "modify it.",
                                {}, Buttons::Ok, Icon::Information);
            return;
        }
    }
    auto entry = std::make_unique<CTaxIdInfo>();
    entry->taxId = idDialog.taxId;
    entry->taxIdType = idDialog.taxIdType;
    entry->secondaryIds = std::move(idDialog.secondaryIds);
    // Taking the pointer before the move is fine: push_back transfers ownership while the entry
    // stays at the same address.
    SelectEntry(entry.get());
    list_.entries.push_back(std::move(entry));
}

void CTaxIdEditorDialog::Edit() {
    if (!selected_) return;
    // selected_ points to a const entry, so the loop fetches the modifiable pointer from the
    // owning list.
    CTaxIdInfo* entry = nullptr;
    for (const auto& e : list_.entries)
        if (e.get() == selected_) entry = e.get();
    if (!entry) return;
    CEditIdDialog idDialog(dialogs_);
    // The dialog works on copies; cancelling leaves the entry as it was.
    idDialog.taxId = entry->taxId;
    idDialog.taxIdType = entry->taxIdType;
    idDialog.secondaryIds = entry->secondaryIds;
    idDialog.payers = &payers_;
    if (!dialogs_.RunEditId(idDialog)) return;
    entry->taxId = idDialog.taxId;
    entry->taxIdType = idDialog.taxIdType;
    entry->secondaryIds = std::move(idDialog.secondaryIds);
    // The same entry is selected again to refill the lower list, and its row may differ once the
    // tax ID has changed.
    SelectEntry(entry);
}

void CTaxIdEditorDialog::Delete() {
    // Read before the erase, because the old position decides which row is selected afterwards. A
    // row of 0 or more also proves the entry is in the list, so the search below finds it.
    int row = SelectedRow();
    if (row < 0) return;
    if (ShellPrompter().Ask("Do you really want to delete Tax ID '" + selected_->taxId +
                                "' from the list?",
                            {}, Buttons::YesNo, Icon::Question) != Answer::Yes)
        return;
    auto it = std::find_if(list_.entries.begin(), list_.entries.end(),
                           [&](const auto& e) { return e.get() == selected_; });
    // Cleared once the search is done and before erase destroys the entry it points to.
    selected_ = nullptr;
    list_.entries.erase(it);
    int count = static_cast<int>(list_.entries.size());
    if (count == 0) {
        // Selecting nothing does not empty lower_, so the deleted entry's IDs would otherwise stay
        // on show.
        lower_.clear();
        return;
    }
    // The next row moves up into the gap: of three rows, deleting row 0 selects the new row 0,
    // while deleting row 2 leaves count 2 and selects row 1.
    SelectRow(row < count ? row : count - 1);
}

FileChooserSpec CTaxIdEditorDialog::CsvSpec(const char* title) const {
    FileChooserSpec spec;
    spec.title = title;
    spec.defaultExtension = "csv";
    spec.filter = std::string(kCsvFilter);
    return spec;
}

void CTaxIdEditorDialog::Import() {
    FileChooserSpec spec = CsvSpec("Import");
    spec.mustExist = true;
    std::optional<std::string> path = files_.ChooseOpen(spec);
    if (!path) return;
    TaxIdImportResult result = ImportTaxIds(list_, payers_, *path);
    // Entries added before a file failure stay in the list, so the rows are
    // refilled in either case: what "&Close" saves is what the user sees.
    std::vector<UpperRow> rows = UpperRows();
    SelectEntry(rows.empty() ? nullptr : rows.front().entry);
    OfferImportLog(result);
}

void CTaxIdEditorDialog::Export() {
    FileChooserSpec spec = CsvSpec("Export");
    spec.overwritePrompt = true;
    std::optional<std::string> path = files_.ChooseSave(spec);
    if (!path) return;
    ExportTaxIds(list_, *path);
}

bool CTaxIdEditorDialog::Close() {
    return list_.Save();
}

} // namespace corvix
