// The "Extra Payer Name Information" dialog's window over its model: the
// name field, and the payers as fixed-pitch lines under the column heads.
#pragma once

#include <QDialog>

#include "claims/dialogs/extra_payer_info_dialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvix::app {

class CExtraPayerInfoDlgView : public QDialog {
public:
    // Starts the model and shows its lines and name.
    CExtraPayerInfoDlgView(CExtraPayerInfoDlg& model, QWidget* parent = nullptr);

    QLineEdit* NameField() const { return name_; }
    QListWidget* PayerList() const { return payers_; }
    QPushButton* OkButton() const { return ok_; }

    // OK closes only when the model accepts the choice.
    void accept() override;

private:
    CExtraPayerInfoDlg& model_;
    QLineEdit* name_;
    QListWidget* payers_;
    QPushButton* ok_;
};

} // namespace corvix::app
