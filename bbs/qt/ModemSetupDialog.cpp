/*
 * Edits one modem's name and device in a modal form. ShowModemSetupDialog fills the two line edits
 * from the caller's entry, runs the dialog, and copies Entry() back only after it was accepted.
 * Validators filter what is typed, while the OK button follows the text of both fields, so a click
 * on OK cannot return a blank name or device.
 */
#include "bbs/qt/ModemSetupDialog.h"

#include "bbs/qt/QtWindows.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace dialtor::qt {

ModemSetupDialog::ModemSetupDialog(const ModemSetupEntry& entry, QWidget* parent)
    : QDialog(parent), name_(new QLineEdit(this)), device_(new QLineEdit(this)) {
    setWindowTitle("Modem Settings");
    name_->setText(QString::fromUtf8(entry.name.c_str()));
    device_->setText(QString::fromUtf8(entry.device.c_str()));
    // A name is one ini key: no "=" and no control characters.
    name_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[^=\\x00-\\x1f]*"), name_));
    device_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[^\\x00-\\x1f]*"), device_));
    device_->setPlaceholderText("/dev/ttyUSB0");

    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel("&Name:", this);
    nameLabel->setBuddy(name_);
    auto* deviceLabel = new QLabel("&Device:", this);
    deviceLabel->setBuddy(device_);
    form->addRow(nameLabel, name_);
    form->addRow(deviceLabel, device_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Tests the trimmed text because Entry() trims too: a field holding only spaces keeps OK
    // disabled instead of coming back as an empty string.
    auto okEnabled = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(!name_->text().trimmed().isEmpty() &&
                         !device_->text().trimmed().isEmpty());
    };
    connect(name_, &QLineEdit::textChanged, this, okEnabled);
    connect(device_, &QLineEdit::textChanged, this, okEnabled);
    // The signals report later edits only, so the button's first state is set here.
    okEnabled();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(360, sizeHint().height());
}

// Surrounding blanks are dropped, so " /dev/ttyS1 " comes back as "/dev/ttyS1". The text is UTF-8
// both ways, matching the constructor.
ModemSetupEntry ModemSetupDialog::Entry() const {
    return {name_->text().trimmed().toUtf8().toStdString(),
            device_->text().trimmed().toUtf8().toStdString()};
}

bool ShowModemSetupDialog(ModemSetupEntry& entry, CWnd* owner) {
    QWidget* parent = nullptr;
    // A null owner, or one that is not a QtWindow, leaves the parent null and the dialog opens
    // without one.
    if (auto* window = dynamic_cast<QtWindow*>(owner)) parent = window->Widget();
    ModemSetupDialog dialog(entry, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    entry = dialog.Entry();
    return true;
}

} // namespace dialtor::qt
