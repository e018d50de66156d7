// The model of the "Name List" dialog: one person and organisation name
// list of a UB-92 name role, edited in place, with its default type, and
// imported from or exported to comma-separated text. The caller saves the
// list after the dialog, however it closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/import_name_duplicate_dialog.h"
#include "claims/tables/org_person_name_list.h"

namespace corvix {

class CNameListEditorDialog {
public:
    static constexpr std::string_view kImportFilter =
        "Text Files (*.prn; *.txt; *.csv)|*.csv; *.prn; *.txt|All Files (*.*)|*.*||";
    static constexpr std::string_view kExportFilter =
        "Text Files (*.prn; *.txt*.csv)|*.csv; *.prn; *.txt|All Files (*.*)|*.*||";

    // One row of the list view: a name and its type text.
    struct Row {
        std::string name;
        std::string typeText;
    };

    CNameListEditorDialog(OrgPersonNameDialogs& names, ImportNameDuplicateQuestion& duplicates,
                          FileChooser& files)
        : names_(names), duplicates_(duplicates), files_(files) {}

    // Set by the caller before Open. The list is not owned; every name
    // change goes into it directly.
    std::string title = "Name List";
    COrgPersonNameList* list = nullptr;

    // Takes the list's default type, fills one row per name (sorted ignoring
    // case) and selects the first row.
    void Open();

    // The rows the list view shows. They follow the list's changes, except
    // that a name renamed onto another stays on both rows until the dialog
    // is opened again.
    const std::vector<Row>& Rows() const { return rows_; }
    int SelectedRow() const { return selected_; }
    void SelectRow(int row);

    // The drop-down "If not present in this list ...": 0 person, 1
    // organisation; the list takes it only on "&Close".
    int DefaultTypeIndex() const { return defaultTypeIndex_; }
    void ChooseDefaultType(int index) { defaultTypeIndex_ = index; }

    // "&Add...": a new name through the "Name" dialog; a name already in the
    // list is refused with a message.
    void Add();
    // "&Edit..." and a double-click: the selected row's name through the
    // "Name" dialog.
    void Edit();
    // "&Delete" and the Delete key: asks, then removes the selected name and
    // selects the row now at its position, or the new last row.
    void Delete();
    // "&Import...": reads "name,type" lines of a chosen file into the list,
    // asking about odd lines and names already in the list.
    void Import();
    // Reads the file at `path` as Import does, without the chooser. False
    // when a file failure ended the import (it has been shown).
    bool ImportFrom(const std::string& path);
    // "&Export...": writes "\"name\",type" lines to a chosen file. False when
    // the file could not be written (its failure has been shown).
    bool Export();
    bool ExportTo(const std::string& path);

    // "&Close": the list takes the chosen default type.
    void Close();
    // Cancel (Esc, the close box): the default type stays; names changed
    // meanwhile are already in the list.
    void Cancel() {}

    // "Person" for 0, "Organization" for any other type.
    static std::string_view TypeText(int32_t type);

private:
    int InsertRow(const std::string& name, int32_t type);
    FileChooserSpec Spec(const char* title) const;

    OrgPersonNameDialogs& names_;
    ImportNameDuplicateQuestion& duplicates_;
    FileChooser& files_;
    std::vector<Row> rows_;
    int selected_ = -1;
    int defaultTypeIndex_ = 0;
};

} // namespace corvix
