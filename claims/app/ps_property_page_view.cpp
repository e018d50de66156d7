/*
 * Lays out the statement settings page and moves values between its controls and CPSPropertyPage.
 * The constructor opens the model and shows its fields before connecting the handlers. Each
 * handler then takes the controls' values into the model, runs one model action and shows the
 * result. Ok takes the values once more and leaves the decision to the model, which is held by
 * reference and must outlive the page.
 */
#include "ps_property_page_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "qt_text.h"

namespace corvix::app {

CPSPropertyPageView::CPSPropertyPageView(CPSPropertyPage& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(ToQt("Patient Statements"));

    auto* files = new QGroupBox(ToQt("File Information"), this);
    auto* directoryLabel = new QLabel(ToQt("Patient Statements &Directory:"), files);
    directory_ = new QLineEdit(files);
    // The buddy gives the label's Alt key somewhere to go: Alt+D puts the focus in the directory
    // field.
    directoryLabel->setBuddy(directory_);
    browse_ = new QPushButton(ToQt("&Browse"), files);
    auto* fileLabel = new QLabel(ToQt("Patient Statements &File Name:"), files);
    fileName_ = new QLineEdit(files);
    fileLabel->setBuddy(fileName_);
    auto* filesLayout = new QGridLayout(files);
    filesLayout->addWidget(directoryLabel, 0, 0);
    filesLayout->addWidget(directory_, 0, 1);
    filesLayout->addWidget(browse_, 0, 2);
    filesLayout->addWidget(fileLabel, 1, 0);
    filesLayout->addWidget(fileName_, 1, 1);
    filesLayout->setColumnStretch(1, 1);

    auto* data = new QGroupBox(ToQt("Data Information"), this);
    auto* backingLabel = new QLabel(ToQt("&Credit Card Backing:"), data);
    yes_ = new QRadioButton(ToQt("Yes"), data);
    no_ = new QRadioButton(ToQt("No"), data);
    backingLabel->setBuddy(yes_);
    // The model keeps the two exclusive; Qt's own grouping stays out of it.
    yes_->setAutoExclusive(false);
    no_->setAutoExclusive(false);
    auto* customerLabel = new QLabel(ToQt("Customer &Number:"), data);
    customer_ = new QLineEdit(data);
    // The length limit is the model's constant, so field and model agree on it.
    customer_->setMaxLength(static_cast<int>(CPSPropertyPage::kCustomerNumberChars));
    customerLabel->setBuddy(customer_);
    overwrite_ = new QCheckBox(ToQt("&Overwrite Labels In Statements with:"), data);
    layouts_ = new QComboBox(data);
    // The entries keep the order of LayoutTexts, because selectedLayout is exchanged as a plain
    // list index.
    for (const std::string& text : CPSPropertyPage::LayoutTexts())
        layouts_->addItem(ToQt(text));
    auto* dataLayout = new QGridLayout(data);
    dataLayout->addWidget(backingLabel, 0, 0);
    dataLayout->addWidget(yes_, 0, 1);
    dataLayout->addWidget(no_, 0, 2);
    dataLayout->addWidget(customerLabel, 1, 0);
    dataLayout->addWidget(customer_, 1, 1, 1, 2);
    dataLayout->addWidget(overwrite_, 2, 0);
    // The list spans columns 1 to 3, and column 3 takes the spare width.
    dataLayout->addWidget(layouts_, 2, 1, 1, 3);
    dataLayout->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(files);
    layout->addWidget(data);
    layout->addStretch(1);
    resize(620, 300);

    // The model must be opened first, as ShowFields copies whatever it holds.
    model_.OnInitDialog();
    ShowFields();

    // TakeFields has to come first in each handler: ShowFields rewrites all the controls, so text
    // typed since the last exchange would be lost without it.
    connect(browse_, &QPushButton::clicked, this, [this] {
        TakeFields();
        model_.OnBrowse();
        ShowFields();
    });
    // Qt has already switched the button when this runs. With No checked before, a click on Yes
    // hands the model both flags true, and OnYes works from that state.
    connect(yes_, &QRadioButton::clicked, this, [this] {
        TakeFields();
        model_.OnYes();
        ShowFields();
    });
    connect(no_, &QRadioButton::clicked, this, [this] {
        TakeFields();
        model_.OnNo();
        ShowFields();
    });
    connect(overwrite_, &QCheckBox::clicked, this, [this] {
        TakeFields();
        model_.OnOverwriteLabels();
        ShowFields();
    });
}

void CPSPropertyPageView::TakeFields() {
    model_.directory = FromQt(directory_->text());
    model_.fileName = FromQt(fileName_->text());
    model_.customerNumber = FromQt(customer_->text());
    model_.yes = yes_->isChecked();
    model_.no = no_->isChecked();
    model_.overwriteLabels = overwrite_->isChecked();
    // The index is -1 when no entry is selected.
    model_.selectedLayout = layouts_->currentIndex();
}

// The setters used here do not emit clicked, so showing the fields does not run the handlers.
// Whether the list is enabled goes one way, from model to control; TakeFields never reads it back.
void CPSPropertyPageView::ShowFields() {
    directory_->setText(ToQt(model_.directory));
    fileName_->setText(ToQt(model_.fileName));
    customer_->setText(ToQt(model_.customerNumber));
    yes_->setChecked(model_.yes);
    no_->setChecked(model_.no);
    overwrite_->setChecked(model_.overwriteLabels);
    layouts_->setCurrentIndex(model_.selectedLayout);
    layouts_->setEnabled(model_.layoutListEnabled);
}

bool CPSPropertyPageView::Ok() {
    TakeFields();
    return model_.OnOK();
}

} // namespace corvix::app
