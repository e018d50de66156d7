// The "PIN" dialog's window over its model: the id field (upper case), the
// kind and the payer drop-downs, OK and Cancel.
#pragma once

#include <QDialog>

#include "claims/dialogs/edit_pin_dialog.h"

class QComboBox;
class QLineEdit;

namespace corvix::app {

class CEditPinDialogView : public QDialog {
public:
    // Starts the model and shows its fields.
    CEditPinDialogView(CEditPinDialog& model, QWidget* parent = nullptr);

    QLineEdit* IdField() const { return id_; }
    QComboBox* KindList() const { return kind_; }
    QComboBox* PayerList() const { return payer_; }

    void accept() override;

private:
    CEditPinDialog& model_;
    QLineEdit* id_;
    QComboBox* kind_;
    QComboBox* payer_;
};

} // namespace corvix::app
