// Our own modem settings dialog: the name and serial device of one modem's
// [Modems] entry in dialtor.ini. Both the claims processor's setup and the
// front end install it on their line manager.
#pragma once

#include "bbs/TAPICalls.h"

#include <QDialog>

class QLineEdit;

namespace dialtor::qt {

class ModemSetupDialog : public QDialog {
public:
    ModemSetupDialog(const ModemSetupEntry& entry, QWidget* parent);
    ModemSetupEntry Entry() const;
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* DeviceEdit() const { return device_; }

private:
    QLineEdit* name_;
    QLineEdit* device_;
};

// Shows ModemSetupDialog modally over the owner's widget (when the owner is
// one of our Qt windows); true when confirmed with OK, `entry` then changed.
bool ShowModemSetupDialog(ModemSetupEntry& entry, CWnd* owner);

} // namespace dialtor::qt
