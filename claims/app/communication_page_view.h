// The setup sheet's "Communication" page over its model: the logon (the
// password shown as dots), the secure Internet route with its Configure
// button, and the modem group (the modem list with its setup button, the
// outside-line prefix and the redial policy). The sheet calls Ok when it
// closes with OK.
#pragma once

#include <QWidget>

#include "claims/dialogs/communication_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace corvix::app {

class CCommunicationPropertyPageView : public QWidget {
public:
    // Opens the model (OnInitDialog) and shows its fields.
    CCommunicationPropertyPageView(CCommunicationPropertyPage& model, QWidget* parent = nullptr);

    // Takes the controls' values into the model and runs its OK.
    void Ok();
    // Takes the controls' values into the model (the setup sheet does before
    // its OK).
    void TakeFields();

    QLineEdit* UserIdField() const { return userId_; }
    QLineEdit* PasswordField() const { return password_; }
    QCheckBox* InternetBox() const { return internet_; }
    QPushButton* ConfigureButton() const { return configure_; }
    QGroupBox* ModemGroup() const { return modemGroup_; }
    QComboBox* ModemList() const { return modems_; }
    QPushButton* SetupModemButton() const { return setupModem_; }
    QLineEdit* ExtensionField() const { return extension_; }
    QSpinBox* RedialAttemptsField() const { return attempts_; }
    QSpinBox* RedialWaitField() const { return wait_; }

private:
    void ShowFields();

    CCommunicationPropertyPage& model_;
    QLineEdit* userId_;
    QLineEdit* password_;
    QCheckBox* internet_;
    QPushButton* configure_;
    QGroupBox* modemGroup_;
    QComboBox* modems_;
    QPushButton* setupModem_;
    QLineEdit* extension_;
    QSpinBox* attempts_;
    QSpinBox* wait_;
};

} // namespace corvix::app
