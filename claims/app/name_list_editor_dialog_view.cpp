/*
 * Builds the dialog's widgets from an opened model and sends selections and the default type back
 * to it. The model holds the state: Refresh rebuilds the list from its rows and then shows its
 * selected row. The runner ties model, view and the helper dialogs together for one modal run.
 */
#include "name_list_editor_dialog_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "qt_dialog_runners.h"
#include "qt_text.h"
#include "report_list.h"

namespace corvix::app {

CNameListEditorDialogView::CNameListEditorDialogView(CNameListEditorDialog& model, QWidget* parent)
    : ListEditorDialogView(model, parent) {
    setWindowTitle(ToQt(model_.title));

    list_ = NewReportList({"Name", "Type"}, this);
    const ListEditorButtons& buttons = MakeButtons("&Export...");
    auto* cancel = new QPushButton(ToQt("Cancel"), this);
    auto* defaultLabel =
        new QLabel(ToQt("&If not present in this list, a name should be treated as:"), this);
    defaultType_ = new QComboBox(this);
    defaultType_->addItems({"A person", "An organization"});
    // Set before the signal is connected below, so showing the model's value isn't reported back
    // as a choice by the user.
    defaultType_->setCurrentIndex(model_.DefaultTypeIndex());
    defaultLabel->setBuddy(defaultType_);

    auto* layout = new QGridLayout(this);
    layout->addWidget(list_, 0, 0);
    layout->addLayout(buttons.Column({cancel}), 0, 1);
    layout->addWidget(defaultLabel, 1, 0, 1, 2);
    layout->addWidget(defaultType_, 2, 0);
    layout->setColumnStretch(0, 1);
    resize(460, 380);

    // With no current item the index is -1, and the model gets that as its row.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this] { model_.SelectRow(list_->indexOfTopLevelItem(list_->currentItem())); });
    connect(defaultType_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.ChooseDefaultType(index); });
    ConnectListEditor(list_, [this] { Refresh(); });
    connect(cancel, &QPushButton::clicked, this, &CNameListEditorDialogView::reject);
    Refresh();
    list_->setFocus();
}

void CNameListEditorDialogView::Refresh() {
    {
        // Clearing and refilling can change the current item. Without the blocker those changes
        // would reach SelectRow and overwrite the model's selection before it is shown again
        // below.
        QSignalBlocker block(list_);
        list_->clear();
        for (const CNameListEditorDialog::Row& row : model_.Rows())
            list_->addTopLevelItem(new QTreeWidgetItem({ToQt(row.name), ToQt(row.typeText)}));
    }
    ShowSelectedRow(list_, model_.SelectedRow());
}

void CNameListEditorDialogView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    SetColumnFractions(list_, {2.0 / 3.0, 1.0 / 3.0});
}

int RunNameListEditorDialog(QWidget* parent, COrgPersonNameList& list, const std::string& title) {
    // The model is built on these three helpers, so they exist before it and before the view. They
    // start with the outer parent and move to the view once it is there, so that their windows
    // belong to this dialog.
    QtOrgPersonNameDialogs names(parent);
    QtImportNameDuplicateQuestion duplicates(parent);
    QtFileChooser files(parent);
    CNameListEditorDialog model(names, duplicates, files);
    model.title = title;
    // The list is handed over before Open, and the view comes after it, since its constructor
    // already reads the model's rows and default type.
    model.list = &list;
    model.Open();
    CNameListEditorDialogView view(model, parent);
    names.SetParent(&view);
    duplicates.SetParent(&view);
    files.SetParent(&view);
    return view.exec();
}

} // namespace corvix::app
