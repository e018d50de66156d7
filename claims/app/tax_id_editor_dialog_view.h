// The "HIPAA ID List" dialog's window over its model: the primary ids above,
// the selected one's secondary ids below, and the buttons beside them.
#pragma once

#include <QDialog>

#include "claims/setup/tax_id_editor_dialog.h"

class QPushButton;
class QTreeWidget;

namespace corvix::app {

class CTaxIdEditorDialogView : public QDialog {
public:
    // Shows the opened model's rows.
    CTaxIdEditorDialogView(CTaxIdEditorDialog& model, QWidget* parent = nullptr);

    QTreeWidget* PrimaryList() const { return upper_; }
    QTreeWidget* SecondaryList() const { return lower_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* ImportButton() const { return import_; }
    QPushButton* ExportButton() const { return export_; }
    QPushButton* CloseButton() const { return close_; }

    // "&Close" saves, then closes (also when saving failed).
    void accept() override;
    // Esc and the close box: closes without saving.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshUpper();
    void RefreshLower();

    CTaxIdEditorDialog& model_;
    QTreeWidget* upper_;
    QTreeWidget* lower_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* import_;
    QPushButton* export_;
    QPushButton* close_;
};

// Runs the "HIPAA ID List" dialog modally over `parent` (the setup sheet's
// "Manage HIPAA ID List..." button): loads the list and the payers, lets the
// user edit, and saves on "&Close". Returns QDialog::Accepted for "&Close",
// QDialog::Rejected for Cancel.
int RunTaxIdEditorDialog(QWidget* parent);

} // namespace corvix::app
