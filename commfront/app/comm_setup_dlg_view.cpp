/*
 * Builds the setup window and carries values between its controls and the model, which does the
 * checking. The constructor creates the controls, lets the model initialise itself and then calls
 * ShowFields to copy the model outwards. TakeFields copies the other way and runs before the model
 * acts, both on OK and on the modem setup button. The model keeps its text as Windows-1252 bytes
 * while Qt uses Unicode, so each string crosses through FromBytes or ToBytes.
 */
#include "comm_setup_dlg_view.h"

#include "platform/text/text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvlink::app {
namespace {

// Goes by way of UTF-8, which is what fromStdString expects. Handing it the model's bytes directly
// would garble letters above 127: byte E9 has to become é first.
QString FromBytes(const std::string& text) {
    return QString::fromStdString(platform::text::Cp1252ToUtf8(text));
}

std::string ToBytes(const QString& text) {
    return platform::text::Utf8ToCp1252(text.toStdString());
}

// A template's text as a window title: a caption shows no mnemonics, so a
// single ampersand goes and a doubled one stands for itself.
QString CaptionText(QString text) {
    QString caption;
    for (int i = 0; i < text.size(); ++i) {
        // Skips the ampersand and copies the next character unexamined, so "R&&D" becomes "R&D"
        // and "&Communication Setup" loses its mark. An ampersand at the very end has nothing
        // after it and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        caption += text[i];
    }
    return caption;
}

} // namespace

// Only a reference to the model is kept, so the model must outlive the dialog. The controls belong
// to their Qt parents and need no delete.
CCommSetupDlgView::CCommSetupDlgView(CCommSetupDlg& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(CaptionText(kCommSetupTemplateTitle));
    auto* layout = new QVBoxLayout(this);

    auto* logon = new QGroupBox("Logon Info", this);
    auto* logonForm = new QFormLayout(logon);
    userId_ = new QLineEdit(logon);
    password_ = new QLineEdit(logon);
    password_->setEchoMode(QLineEdit::Password);
    logonForm->addRow("&User-ID:", userId_);
    logonForm->addRow("&Password:", password_);
    layout->addWidget(logon);

    auto* modem = new QGroupBox("Modem Info", this);
    auto* modemForm = new QFormLayout(modem);
    modems_ = new QComboBox(modem);
    modemLabel_ = new QLabel("&Dial Using:", modem);
    // The buddy makes Alt+D on the label move the focus to the list. Rows added with a plain
    // string get this from the form layout; a label made by hand does not.
    modemLabel_->setBuddy(modems_);
    modemForm->addRow(modemLabel_, modems_);
    // The shared layout's port, speed and extra-settings controls: the line
    // manager chooses them, so they stay hidden and empty.
    comPorts_ = new QComboBox(modem);
    baudRates_ = new QComboBox(modem);
    extraSettings_ = new QLineEdit(modem);
    // These three are children of the group but in no layout. Without hide they would appear with
    // the group, drawn over its corner.
    comPorts_->hide();
    baudRates_->hide();
    extraSettings_->hide();
    setupModem_ = new QPushButton("&Setup Selected Modem", modem);
    modemForm->addRow(QString(), setupModem_);
    extension_ = new QLineEdit(modem);
    modemForm->addRow("E&xtension for outside line:", extension_);
    attempts_ = new QLineEdit(modem);
    wait_ = new QLineEdit(modem);
    // The dialog's own length limit; the model checks it again on OK.
    attempts_->setMaxLength(static_cast<int>(CCommSetupDlg::kRedialChars));
    wait_->setMaxLength(static_cast<int>(CCommSetupDlg::kRedialChars));
    modemForm->addRow("&Redial Attempts on Busy Signal:", attempts_);
    modemForm->addRow("Seconds to &Wait Before Redial:", wait_);
    layout->addWidget(modem);

    auto* dirs = new QGroupBox("Directory Info", this);
    auto* dirForm = new QFormLayout(dirs);
    programDir_ = new QLineEdit(dirs);
    claimsDir_ = new QLineEdit(dirs);
    dirForm->addRow("Program Directory:", programDir_);
    dirForm->addRow("Claims Directory:", claimsDir_);
    layout->addWidget(dirs);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = box->button(QDialogButtonBox::Ok);
    ok_->setText("OK");
    box->button(QDialogButtonBox::Cancel)->setText("Cancel");
    layout->addWidget(box);
    // OK goes to the override below, so the model's checks run. Cancel goes straight to the base
    // class and drops what is in the controls, although values already taken by the setup button
    // stay in the model.
    connect(box, &QDialogButtonBox::accepted, this, &CCommSetupDlgView::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(setupModem_, &QPushButton::clicked, this, [this]() {
        // Taken first, so that the model sets up the modem selected now and not the one it started
        // with.
        TakeFields();
        model_.OnSetupSelectedModem();
    });

    // Comes last: the model fills its members here, and ShowFields needs both them and the
    // finished controls.
    model_.OnInitDialog();
    ShowFields();
}

void CCommSetupDlgView::ShowFields() {
    userId_->setText(FromBytes(model_.userId));
    password_->setText(FromBytes(model_.password));
    // Emptied first, since adding to a filled list would show each modem twice.
    modems_->clear();
    for (const std::string& entry : model_.modemEntries)
        modems_->addItem(FromBytes(entry));
    // Set only after the entries are in, because an index into an empty list selects nothing. An
    // index of -1 shows no selection.
    modems_->setCurrentIndex(model_.selectedModem);
    extraSettings_->setText(FromBytes(model_.extraSettings));
    extension_->setText(FromBytes(model_.extension));
    attempts_->setText(FromBytes(model_.redialAttempts));
    wait_->setText(FromBytes(model_.redialWait));
    programDir_->setText(FromBytes(model_.programDirectory));
    claimsDir_->setText(FromBytes(model_.claimsDirectory));
}

void CCommSetupDlgView::TakeFields() {
    model_.userId = ToBytes(userId_->text());
    model_.password = ToBytes(password_->text());
    // With no modem selected this is -1, so the model has to cope with that value.
    model_.selectedModem = modems_->currentIndex();
    // The hidden lists have no entries, so their selections are empty.
    model_.comPort = ToBytes(comPorts_->currentText());
    model_.baudRate = ToBytes(baudRates_->currentText());
    model_.extraSettings = ToBytes(extraSettings_->text());
    model_.extension = ToBytes(extension_->text());
    model_.redialAttempts = ToBytes(attempts_->text());
    model_.redialWait = ToBytes(wait_->text());
    model_.programDirectory = ToBytes(programDir_->text());
    model_.claimsDirectory = ToBytes(claimsDir_->text());
}

// The fields are taken before the checks, so after a refusal the window stays open and the model
// already holds the refused values.
void CCommSetupDlgView::accept() {
    TakeFields();
    if (model_.OnOK()) QDialog::accept();
}

} // namespace corvlink::app
