/*
 * Shows the model's number type and value for editing and hands them back on OK. The model is
 * opened first, then read to fill the controls; accept() writes the controls into it and lets OnOK
 * decide whether the window closes.
 */
#include "insurance_number_dlg_view.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "qt_text.h"
#include "upper_case_validator.h"

namespace corvix::app {

CInsuranceNumberDlgView::CInsuranceNumberDlgView(CInsuranceNumberDlg& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(ToQt("Office Information"));
    // Must precede the reads of TypeEntries, type and value below, which take the state it leaves.
    model_.OnInitDialog();

    auto* typeLabel = new QLabel(ToQt("Type of Number:"), this);
    types_ = new QComboBox(this);
    for (const std::string& entry : model_.TypeEntries())
        types_->addItem(ToQt(entry));
    types_->setCurrentIndex(model_.type);
    typeLabel->setBuddy(types_);
    auto* valueLabel = new QLabel(ToQt("Value:"), this);
    value_ = new QLineEdit(ToQt(model_.value), this);
    value_->setValidator(new UpperCaseValidator(value_));
    valueLabel->setBuddy(value_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(typeLabel, 0, 0);
    layout->addWidget(types_, 1, 0);
    layout->addWidget(valueLabel, 2, 0);
    layout->addWidget(value_, 3, 0);
    layout->addWidget(buttons, 4, 0);
    setMinimumWidth(320);

    // accept is virtual, so OK arrives at the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    value_->setFocus();
}

void CInsuranceNumberDlgView::accept() {
    model_.type = types_->currentIndex();
    model_.value = FromQt(value_->text());
    // On refusal the window stays open with the typed text, though the model already holds the new
    // type and value.
    if (!model_.OnOK()) return;
    value_->setText(ToQt(model_.value));
    QDialog::accept();
}

} // namespace corvix::app
