/*
 * Shows a model's name and type in a small form and passes each edit to the model at once. The
 * model decides whether OK is enabled, and the view asks it again after every change of the name.
 */
#include "org_person_name_dialog_view.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt_text.h"
#include "upper_case_validator.h"

namespace corvix::app {

COrgPersonNameDialogView::COrgPersonNameDialogView(COrgPersonNameDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    // Start runs before the title and fields are read from the model.
    model_.Start();
    setWindowTitle(ToQt(model_.Title()));

    name_ = new QLineEdit(this);
    name_->setValidator(new UpperCaseValidator(name_));
    name_->setText(ToQt(model_.name));
    name_->setMinimumWidth(260);
    type_ = new QComboBox(this);
    type_->addItems({"Person", "Organization"});
    // A type index other than 0 or 1 becomes -1, which leaves the drop-down with nothing chosen.
    type_->setCurrentIndex(model_.typeIndex == 0 || model_.typeIndex == 1 ? model_.typeIndex : -1);

    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(ToQt("&Name:"), this);
    nameLabel->setBuddy(name_);
    auto* typeLabel = new QLabel(ToQt("&Type:"), this);
    typeLabel->setBuddy(type_);
    form->addRow(nameLabel, name_);
    form->addRow(typeLabel, type_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setEnabled(model_.OkEnabled());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected after the fields are filled, so opening the dialog doesn't send their values back.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.SetNameText(FromQt(text));
        ok_->setEnabled(model_.OkEnabled());
    });
    connect(type_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.ChooseType(index); });
    // Both buttons only set the dialog's result. The model already has the edits, even after
    // Cancel, so a caller must check the result before using them.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

} // namespace corvix::app
