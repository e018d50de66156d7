/*
 * Builds the dialog in code, fills it from the model, then writes each change of the tax id, type
 * and current row back to the model at once, so OK has nothing left to collect. The list of ids
 * goes the other way: Add, Edit and Delete act on the model, and Refresh then rewrites the rows
 * from it. Closing with OK is the model's decision; when it refuses, the dialog stays open with
 * the focus on the field the model names.
 */
#include "edit_id_dialog_view.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "edit_numeric_view.h"
#include "qt_text.h"
#include "report_list.h"

namespace corvix::app {

CEditIdDialogView::CEditIdDialogView(CEditIdDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    model_.Start();
    setWindowTitle(ToQt(model_.Title()));

    taxId_ = new CEditNumericView(this);
    // The limit is in place before the text is set, so a longer tax id is shown cut to nine
    // characters; the model keeps its own text until the field changes.
    taxId_->setMaxLength(9);
    taxId_->setText(ToQt(model_.taxId));
    type_ = new QComboBox(this);
    type_->addItems({"SSN", "EIN"});
    // The combo's index is stored as the model's type, so the order of the items must match the
    // constants. Another value shows no choice (-1) and stays in the model until the user picks
    // one.
    type_->setCurrentIndex(model_.taxIdType == CTaxIdInfo::kSsn ||
                                   model_.taxIdType == CTaxIdInfo::kEin
                               ? model_.taxIdType
                               : -1);

    auto* taxIdLabel = new QLabel(ToQt("&Tax ID:"), this);
    taxIdLabel->setBuddy(taxId_);
    auto* typeLabel = new QLabel(ToQt("Tax ID T&ype:"), this);
    typeLabel->setBuddy(type_);
    auto* fields = new QGridLayout;
    fields->addWidget(taxIdLabel, 0, 0);
    fields->addWidget(taxId_, 0, 1);
    fields->addWidget(typeLabel, 1, 0);
    fields->addWidget(type_, 1, 1);
    fields->setColumnStretch(2, 1);

    auto* group = new QGroupBox(ToQt("&Secondary IDs"), this);
    list_ = NewReportList({"ID Number", "Type", "Payer Name"}, group);
    list_->installEventFilter(this);
    add_ = new QPushButton(ToQt("&Add..."), group);
    edit_ = new QPushButton(ToQt("&Edit..."), group);
    delete_ = new QPushButton(ToQt("&Delete"), group);
    // Push buttons in a QDialog are auto-default, so one of these with the focus would take Enter
    // from OK.
    for (QPushButton* b : {add_, edit_, delete_})
        b->setAutoDefault(false);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(add_);
    listButtons->addWidget(edit_);
    listButtons->addWidget(delete_);
    listButtons->addStretch(1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(list_);
    groupLayout->addLayout(listButtons);
    // The group's mnemonic goes to the list.
    group->setFocusProxy(list_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(group, 1);
    layout->addWidget(buttons);
    resize(460, 340);

    // Connected only after the fields are filled: addItems alone moves an empty combo to index 0,
    // which would overwrite the model's type.
    connect(taxId_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.taxId = FromQt(text); });
    connect(type_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.taxIdType = index; });
    // Without a current item the index is -1, so the model is told that no row is selected.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this] { model_.SelectRow(list_->indexOfTopLevelItem(list_->currentItem())); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        model_.Edit();
        Refresh();
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        model_.Add();
        Refresh();
    });
    connect(edit_, &QPushButton::clicked, this, [this] {
        model_.Edit();
        Refresh();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        model_.Delete();
        Refresh();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditIdDialogView::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Refresh();
}

void CEditIdDialogView::Refresh() {
    {
        // Clearing the list drops its current item; unblocked, that signal would put -1 into the
        // model's selection before it is read below.
        QSignalBlocker block(list_);
        list_->clear();
        for (const CEditIdDialog::Row& row : model_.Rows())
            list_->addTopLevelItem(
                new QTreeWidgetItem({ToQt(row.idNumber), ToQt(row.kindText), ToQt(row.payerName)}));
    }
    ShowSelectedRow(list_, model_.SelectedRow());
    if (model_.focus == CEditIdDialog::Field::SecondaryIds) list_->setFocus();
}

// The widths are set here because the layout has not sized the list when the constructor runs.
// With 420 pixels the columns get 140, 65 and 215; rounding leaves at most one pixel over.
void CEditIdDialogView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // "ID Number" a third of the width, "Type" 65 pixels, "Payer Name" the
    // rest of two thirds.
    int width = list_->width() - list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) -
                2 * list_->frameWidth();
    list_->setColumnWidth(0, width / 3);
    list_->setColumnWidth(1, 65);
    list_->setColumnWidth(2, width * 2 / 3 - 65);
}

bool CEditIdDialogView::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the Delete key from the list itself; other events go on to the base
    // class.
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        model_.Delete();
        Refresh();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CEditIdDialogView::accept() {
    if (model_.Ok()) {
        QDialog::accept();
        return;
    }
    switch (model_.focus) {
    case CEditIdDialog::Field::TaxId:
        taxId_->setFocus();
        break;
    case CEditIdDialog::Field::TaxIdType:
        type_->setFocus();
        break;
    // For any other field the focus stays where the user left it.
    default:
        break;
    }
}

} // namespace corvix::app
