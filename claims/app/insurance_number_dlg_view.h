// The "Office Information" dialog's window over its model: the number type
// list and the value field (typed in capitals).
#pragma once

#include <QDialog>

#include "claims/dialogs/insurance_numbers.h"

class QComboBox;
class QLineEdit;

namespace corvix::app {

// OK reaches the model's check and closes only when it accepts.
class CInsuranceNumberDlgView : public QDialog {
public:
    // Opens the model (OnInitDialog) and shows its fields.
    CInsuranceNumberDlgView(CInsuranceNumberDlg& model, QWidget* parent = nullptr);

    QComboBox* TypeList() const { return types_; }
    QLineEdit* ValueField() const { return value_; }

    void accept() override;

private:
    CInsuranceNumberDlg& model_;
    QComboBox* types_;
    QLineEdit* value_;
};

} // namespace corvix::app
