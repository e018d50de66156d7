/*
 * Lays out the communication settings page and copies values between its widgets and the model in
 * both directions. ShowFields writes the model into the widgets, TakeFields reads the widgets
 * back, and decisions such as what is enabled stay in the model. The constructor makes sure the
 * model is opened before showing it. Handlers that depend on what the user has typed call
 * TakeFields before the model's method.
 */
#include "communication_page_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "qt_text.h"

namespace corvix::app {

namespace {

// A redial count: decimal, 0 to 9999, at most four characters typed.
QSpinBox* RedialBox(QWidget* parent) {
    auto* box = new QSpinBox(parent);
    // The range binds typing and arrows alike, so value() stays within 0 and kRedialMax and
    // TakeFields needs no check of its own.
    box->setRange(0, CCommunicationPropertyPage::kRedialMax);
    box->setDisplayIntegerBase(10);
    return box;
}

} // namespace

CCommunicationPropertyPageView::CCommunicationPropertyPageView(CCommunicationPropertyPage& model,
                                                               QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(ToQt("Communication"));

    auto* logon = new QGroupBox(ToQt("Communication"), this);
    auto* userLabel = new QLabel(ToQt("&User ID:"), logon);
    userId_ = new QLineEdit(logon);
    // The ampersand in the caption makes a shortcut key, and the buddy is the field that receives
    // the focus when it is pressed.
    userLabel->setBuddy(userId_);
    auto* passwordLabel = new QLabel(ToQt("&Password:"), logon);
    password_ = new QLineEdit(logon);
    // Never shown in clear on the screen.
    password_->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(password_);
    internet_ = new QCheckBox(ToQt("Use secure &Internet connection"), logon);
    configure_ = new QPushButton(ToQt("&Configure..."), logon);
    auto* logonLayout = new QGridLayout(logon);
    logonLayout->addWidget(userLabel, 0, 0);
    logonLayout->addWidget(userId_, 0, 1);
    logonLayout->addWidget(passwordLabel, 1, 0);
    logonLayout->addWidget(password_, 1, 1);
    logonLayout->addWidget(internet_, 2, 0, 1, 2);
    logonLayout->addWidget(configure_, 2, 2);
    logonLayout->setColumnStretch(1, 1);

    modemGroup_ = new QGroupBox(ToQt("Modem"), this);
    auto* modemLabel = new QLabel(ToQt("&Dial Using:"), modemGroup_);
    modems_ = new QComboBox(modemGroup_);
    modemLabel->setBuddy(modems_);
    setupModem_ = new QPushButton(ToQt("&Setup Selected Modem..."), modemGroup_);
    auto* extensionLabel = new QLabel(ToQt("To Access an &Outside Line, First Dial:"), modemGroup_);
    extension_ = new QLineEdit(modemGroup_);
    extensionLabel->setBuddy(extension_);
    auto* attemptsLabel = new QLabel(ToQt("&Redial Attempts:"), modemGroup_);
    attempts_ = RedialBox(modemGroup_);
    attemptsLabel->setBuddy(attempts_);
    auto* waitLabel = new QLabel(ToQt("Seconds &Between Redials:"), modemGroup_);
    wait_ = RedialBox(modemGroup_);
    waitLabel->setBuddy(wait_);
    auto* modemLayout = new QGridLayout(modemGroup_);
    modemLayout->addWidget(modemLabel, 0, 0);
    modemLayout->addWidget(modems_, 0, 1, 1, 2);
    modemLayout->addWidget(setupModem_, 1, 1, 1, 2);
    modemLayout->addWidget(extensionLabel, 2, 0);
    modemLayout->addWidget(extension_, 2, 1, 1, 2);
    modemLayout->addWidget(attemptsLabel, 3, 0);
    modemLayout->addWidget(attempts_, 3, 1);
    modemLayout->addWidget(waitLabel, 4, 0);
    modemLayout->addWidget(wait_, 4, 1);
    modemLayout->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logon);
    layout->addWidget(modemGroup_);
    layout->addStretch(1);
    resize(520, 360);

    // The setup sheet opens the page's model when it first shows the page.
    if (!model_.Opened()) model_.OnInitDialog();
    ShowFields();
    userId_->setFocus();

    // Qt emits clicked for a user's click but not for setChecked, so the ShowFields in this
    // handler cannot start it again.
    connect(internet_, &QCheckBox::clicked, this, [this] {
        // Saves what has been typed so far; otherwise ShowFields below would put the model's older
        // values back over it.
        TakeFields();
        model_.OnInternetClicked();
        ShowFields();
    });
    connect(configure_, &QPushButton::clicked, this, [this] { model_.OnConfigure(); });
    connect(setupModem_, &QPushButton::clicked, this, [this] {
        // The model learns the current list selection here, so the setup concerns the modem chosen
        // now.
        TakeFields();
        model_.OnSetupModem();
    });
}

void CCommunicationPropertyPageView::TakeFields() {
    model_.userId = FromQt(userId_->text());
    model_.password = FromQt(password_->text());
    model_.internet = internet_->isChecked();
    // An empty list, or one with nothing selected, gives -1.
    model_.selectedModem = modems_->currentIndex();
    model_.extension = FromQt(extension_->text());
    // The model keeps the redial numbers as text, so they come back normalised: "007" is shown as
    // 7 and returned as "7".
    model_.redialAttempts = std::to_string(attempts_->value());
    model_.redialWait = std::to_string(wait_->value());
}

void CCommunicationPropertyPageView::ShowFields() {
    userId_->setText(ToQt(model_.userId));
    password_->setText(ToQt(model_.password));
    internet_->setChecked(model_.internet);
    // The list is rebuilt on each call. Clearing drops the selection and adding the first entry
    // selects that one, so the index can be set only after the list is filled.
    modems_->clear();
    for (const std::string& entry : model_.modemEntries)
        modems_->addItem(ToQt(entry));
    modems_->setCurrentIndex(model_.selectedModem);
    extension_->setText(ToQt(model_.extension));
    // Empty or non-numeric text reads as 0, and setValue pulls other numbers into the box's range,
    // so "-5" also shows 0.
    attempts_->setValue(std::atoi(model_.redialAttempts.c_str()));
    wait_->setValue(std::atoi(model_.redialWait.c_str()));
    configure_->setEnabled(model_.configureEnabled);
    // Disabling a group box disables its children too, so one flag covers the modem list, its
    // setup button, the prefix and both redial fields.
    modemGroup_->setEnabled(model_.modemGroupEnabled);
}

void CCommunicationPropertyPageView::Ok() {
    TakeFields();
    model_.OnOK();
}

} // namespace corvix::app
