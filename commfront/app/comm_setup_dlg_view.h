// The Communication Setup dialog's window over its model: the logon (the
// password shown as dots), the modem group with the line manager's modems
// and their setup button (the port, speed and extra-settings controls of the
// shared layout stay hidden), the outside-line prefix, the redial settings
// and the two directories.
#pragma once

#include "commfront/comm_setup_dlg.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvlink::app {

// The dialog template's title, mnemonic and all; the window shows it without.
inline constexpr const char* kCommSetupTemplateTitle = "&Communication Setup";

class CCommSetupDlgView : public QDialog {
public:
    // Runs the model's OnInitDialog and shows its members.
    CCommSetupDlgView(CCommSetupDlg& model, QWidget* parent = nullptr);

    // OK: takes the controls into the model and closes when its checks pass.
    void accept() override;

    QLineEdit* UserIdField() const { return userId_; }
    QLineEdit* PasswordField() const { return password_; }
    QLabel* ModemLabel() const { return modemLabel_; }
    QComboBox* ModemList() const { return modems_; }
    QComboBox* ComPortList() const { return comPorts_; }
    QComboBox* BaudRateList() const { return baudRates_; }
    QLineEdit* ExtraSettingsField() const { return extraSettings_; }
    QPushButton* SetupModemButton() const { return setupModem_; }
    QLineEdit* ExtensionField() const { return extension_; }
    QLineEdit* RedialAttemptsField() const { return attempts_; }
    QLineEdit* RedialWaitField() const { return wait_; }
    QLineEdit* ProgramDirectoryField() const { return programDir_; }
    QLineEdit* ClaimsDirectoryField() const { return claimsDir_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void TakeFields();
    void ShowFields();

    CCommSetupDlg& model_;
    QLineEdit* userId_;
    QLineEdit* password_;
    QLabel* modemLabel_;
    QComboBox* modems_;
    QComboBox* comPorts_;
    QComboBox* baudRates_;
    QLineEdit* extraSettings_;
    QPushButton* setupModem_;
    QLineEdit* extension_;
    QLineEdit* attempts_;
    QLineEdit* wait_;
    QLineEdit* programDir_;
    QLineEdit* claimsDir_;
    QPushButton* ok_;
};

} // namespace corvlink::app
