// The "Name" dialog's window over its model: the name field (upper case),
// the type drop-down, and OK (enabled while the name is not empty) and
// Cancel.
#pragma once

#include <QDialog>

#include "claims/dialogs/org_person_name_dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace corvix::app {

class COrgPersonNameDialogView : public QDialog {
public:
    // Starts the model and shows its fields.
    COrgPersonNameDialogView(COrgPersonNameDialog& model, QWidget* parent = nullptr);

    QLineEdit* NameField() const { return name_; }
    QComboBox* TypeList() const { return type_; }
    QPushButton* OkButton() const { return ok_; }

private:
    COrgPersonNameDialog& model_;
    QLineEdit* name_;
    QComboBox* type_;
    QPushButton* ok_;
};

} // namespace corvix::app
