/*
 * Shows the model's primary ids in an upper list and the selected one's secondary ids in a lower
 * list. The model holds the selection: a new current row goes to SelectRow, and the lower list is
 * then rebuilt from LowerRows. After an edit RefreshUpper rebuilds both lists and puts the model's
 * selection back.
 */
#include "tax_id_editor_dialog_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qt_dialog_runners.h"
#include "qt_text.h"
#include "report_list.h"

namespace corvix::app {

CTaxIdEditorDialogView::CTaxIdEditorDialogView(CTaxIdEditorDialog& model, QWidget* parent)
    : ListEditorDialogView(model, parent) {
    setWindowTitle(ToQt("HIPAA ID List"));

    upper_ = NewReportList({"Primary ID", "Type"}, this);
    auto* between = new QLabel(
        ToQt("The Primary ID above has the following Secondary IDs associated with it."), this);
    between->setWordWrap(true);
    lower_ = NewReportList({"Secondary ID", "Type", "Payer Name"}, this);
    // The lower list shows its selection only while it has the focus.
    QPalette palette = lower_->palette();
    // With the inactive highlight in the base colour and its text in the normal text colour, a
    // selected row looks like any other.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    lower_->setPalette(palette);

    const ListEditorButtons& buttons = MakeButtons("E&xport...");

    auto* lists = new QVBoxLayout;
    lists->addWidget(upper_, 3);
    lists->addWidget(between);
    lists->addWidget(lower_, 2);
    auto* layout = new QGridLayout(this);
    layout->addLayout(lists, 0, 0);
    layout->addLayout(buttons.Column(), 0, 1);
    layout->setColumnStretch(0, 1);
    resize(520, 420);

    connect(upper_, &QTreeWidget::currentItemChanged, this, [this] {
        // The row is -1 when no item is current.
        int row = upper_->indexOfTopLevelItem(upper_->currentItem());
        model_.SelectRow(row);
        RefreshLower();
    });
    ConnectListEditor(upper_, [this] { RefreshUpper(); });
    RefreshUpper();
    upper_->setFocus();
}

void CTaxIdEditorDialogView::RefreshUpper() {
    {
        // Clearing the list changes its current item; unblocked, that signal would overwrite the
        // model's selection before ShowSelectedRow reads it.
        QSignalBlocker block(upper_);
        upper_->clear();
        for (const CTaxIdEditorDialog::UpperRow& row : model_.UpperRows())
            upper_->addTopLevelItem(new QTreeWidgetItem({ToQt(row.taxId), ToQt(row.typeText)}));
    }
    ShowSelectedRow(upper_, model_.SelectedRow());
    // Called directly, so the lower list is rebuilt even when restoring the row sends no signal.
    RefreshLower();
}

void CTaxIdEditorDialogView::RefreshLower() {
    lower_->clear();
    for (const CTaxIdEditorDialog::LowerRow& row : model_.LowerRows())
        lower_->addTopLevelItem(
            new QTreeWidgetItem({ToQt(row.idNumber), ToQt(row.kindText), ToQt(row.payerName)}));
}

void CTaxIdEditorDialogView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at show time, when the lists have their laid-out widths. The lower fractions are 0.25,
    // 0.125 and 0.625, which add up to 1.
    SetColumnFractions(upper_, {0.5, 0.5});
    SetColumnFractions(lower_, {0.25, 0.125, 0.75 - 0.125});
}

int RunTaxIdEditorDialog(QWidget* parent) {
    QtIdentificationDialogs dialogs(parent);
    QtFileChooser files(parent);
    CTaxIdEditorDialog model(dialogs, files);
    // Opened before the view is made, because the view's constructor reads the rows.
    model.Open();
    CTaxIdEditorDialogView view(model, parent);
    // From here on, dialogs raised by an edit belong to the editor window instead of its parent.
    dialogs.SetParent(&view);
    files.SetParent(&view);
    return view.exec();
}

} // namespace corvix::app
