// The "HIPAA ID List" dialog's window over its model: the primary ids above,
// the selected one's secondary ids below, and the buttons beside them.
#pragma once

#include "claims/dialogs/tax_id_editor_dialog.h"
#include "list_editor_dialog_view.h"

namespace corvix::app {

// "&Close" (the model's Close) saves, then closes (also when saving failed).
// Esc and the close box (the model's Cancel): closes without saving. The
// buttons, a double-click and the Delete key act on the primary ids.
class CTaxIdEditorDialogView : public ListEditorDialogView<CTaxIdEditorDialog> {
public:
    // Shows the opened model's rows.
    CTaxIdEditorDialogView(CTaxIdEditorDialog& model, QWidget* parent = nullptr);

    QTreeWidget* PrimaryList() const { return upper_; }
    QTreeWidget* SecondaryList() const { return lower_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RefreshUpper();
    void RefreshLower();

    QTreeWidget* upper_;
    QTreeWidget* lower_;
};

// Runs the "HIPAA ID List" dialog modally over `parent` (the setup sheet's
// "Manage HIPAA ID List..." button): loads the list and the payers, lets the
// user edit, and saves on "&Close". Returns QDialog::Accepted for "&Close",
// QDialog::Rejected for Cancel.
int RunTaxIdEditorDialog(QWidget* parent);

} // namespace corvix::app
