/*
 * Shows one id with its kind and payer, and hands each change to the model as it happens. The
 * model decides whether the payer list is enabled, which is asked again after each change of kind.
 * OK closes the dialog only when the model accepts the entries.
 */
#include "edit_pin_dialog_view.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "qt_text.h"
#include "upper_case_validator.h"

namespace corvix::app {

CEditPinDialogView::CEditPinDialogView(CEditPinDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    model_.Start();
    setWindowTitle(ToQt(model_.Title()));

    id_ = new QLineEdit(this);
    id_->setValidator(new UpperCaseValidator(id_));
    id_->setText(ToQt(model_.idNumber));
    kind_ = new QComboBox(this);
    kind_->addItems({"PIN", "UPIN"});
    // The index doubles as the model's kind, so PIN and UPIN must stand in the order of their
    // constants; an unknown kind shows nothing.
    kind_->setCurrentIndex(
        model_.idKind == CPinInfo::kPin || model_.idKind == CPinInfo::kUpin ? model_.idKind : -1);
    payer_ = new QComboBox(this);
    for (const CEditPinDialog::PayerItem& item : model_.PayerItems())
        payer_->addItem(ToQt(item.name), item.key);
    // The selection is a position in PayerItems, not a payer's key, so the combo must keep the
    // model's order.
    payer_->setCurrentIndex(model_.selectedPayer);
    payer_->setEnabled(model_.PayerEnabled());
    payer_->setMinimumContentsLength(30);

    auto* form = new QFormLayout;
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(ToQt(text), this);
        l->setBuddy(buddy);
        return l;
    };
    form->addRow(label("&ID Number:", id_), id_);
    form->addRow(label("ID &Type:", kind_), kind_);
    form->addRow(label("Payer &Name:", payer_), payer_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connecting after the fill keeps the set-up steps from reaching the model as if the user had
    // chosen them.
    connect(id_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.SetIdText(FromQt(text)); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.ChooseKind(index);
        payer_->setEnabled(model_.PayerEnabled());
    });
    connect(payer_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.ChoosePayer(index); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditPinDialogView::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CEditPinDialogView::accept() {
    if (model_.Ok()) {
        QDialog::accept();
        return;
    }
    // The field is written again from the model after a refusal, so that both hold the same text
    // even if Ok changed it.
    id_->setText(ToQt(model_.idNumber));
    if (model_.focus == CEditPinDialog::Field::IdNumber) id_->setFocus();
}

} // namespace corvix::app
