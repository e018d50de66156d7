/*
 * Lets the user give a name and pick one payer line for it, with the model holding both choices.
 * The constructor starts the model, fills the controls from it and only then connects the signals,
 * so filling them does not write back. From then on each change goes to the model at once, and
 * accept just asks the model whether the dialog may close.
 */
#include "extra_payer_info_dialog_view.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "qt_text.h"

namespace corvix::app {

CExtraPayerInfoDlgView::CExtraPayerInfoDlgView(CExtraPayerInfoDlg& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    // Comes before NameText, Lines and SelectedLine are read, as the controls show the started
    // model.
    model_.Start();
    setWindowTitle(ToQt("Extra Payer Name Information"));

    // The lines are columns of fixed widths, so the list and its heads use
    // a fixed-pitch font.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(14);

    auto* nameLabel = new QLabel(ToQt("Payer name on claim:"), this);
    name_ = new QLineEdit(this);
    name_->setText(ToQt(model_.NameText()));
    nameLabel->setBuddy(name_);
    auto* equivalent = new QLabel(ToQt("Is equivalent to:"), this);
    char heads[64];
    // Each head is padded and cut to its width: 40 characters, a space and 10 characters make 51,
    // which fits the 64-byte buffer with its terminating null. The ID head starts at offset 41.
    std::snprintf(heads, sizeof heads, "%-40.40s %-10.10s", "Payer Name", "Payer ID");
    auto* columns = new QLabel(ToQt(heads), this);
    columns->setFont(fixed);
    payers_ = new QListWidget(this);
    payers_->setFont(fixed);
    for (const std::string& line : model_.Lines())
        payers_->addItem(ToQt(line));
    payers_->setCurrentRow(model_.SelectedLine());
    // Room for 52 characters of the fixed font, one more than the 51 of the heads.
    payers_->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(52, 'M')));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    layout->addWidget(equivalent);
    layout->addWidget(columns);
    layout->addWidget(payers_, 1);
    layout->addWidget(buttons);
    resize(560, 360);

    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.SetNameText(FromQt(text)); });
    connect(payers_, &QListWidget::currentRowChanged, this,
            [this](int row) { model_.SelectLine(row); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CExtraPayerInfoDlgView::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Overrides the dialog's own slot. When the model's Ok returns false nothing closes, and the name
// and selected line stay as they are.
void CExtraPayerInfoDlgView::accept() {
    if (model_.Ok()) QDialog::accept();
}

} // namespace corvix::app
