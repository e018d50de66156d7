// The "Name List" dialog's window over its model: the names with their
// types, the buttons beside them, and the default type under them.
#pragma once

#include "claims/dialogs/name_list_editor_dialog.h"
#include "list_editor_dialog_view.h"

class QComboBox;

namespace corvix::app {

// "&Close" (the model's Close): the list takes the default type, then the
// dialog closes. Esc, "Cancel" and the close box (the model's Cancel): closes;
// the default type stays as it was.
class CNameListEditorDialogView : public ListEditorDialogView<CNameListEditorDialog> {
public:
    // Shows the opened model's rows, title and default type.
    CNameListEditorDialogView(CNameListEditorDialog& model, QWidget* parent = nullptr);

    QTreeWidget* NameList() const { return list_; }
    QComboBox* DefaultTypeList() const { return defaultType_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();

    QTreeWidget* list_;
    QComboBox* defaultType_;
};

// Runs the "Name List" dialog modally over `parent` on a loaded list, with
// the title naming its role. The caller saves the list afterwards, however
// the dialog closed. Returns QDialog::Accepted for "&Close".
int RunNameListEditorDialog(QWidget* parent, COrgPersonNameList& list, const std::string& title);

} // namespace corvix::app
