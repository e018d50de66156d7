// The "Identification" dialog's window over its model: the tax id, its
// type, the list of secondary ids with Add, Edit and Delete, OK and Cancel.
#pragma once

#include <QDialog>

#include "claims/dialogs/edit_id_dialog.h"

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace corvix::app {

class CEditNumericView;

class CEditIdDialogView : public QDialog {
public:
    // Starts the model and shows its fields and rows.
    CEditIdDialogView(CEditIdDialog& model, QWidget* parent = nullptr);

    CEditNumericView* TaxIdField() const { return taxId_; }
    QComboBox* TypeList() const { return type_; }
    QTreeWidget* IdList() const { return list_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rewrites the rows from the model and shows its selection.
    void Refresh();

    CEditIdDialog& model_;
    CEditNumericView* taxId_;
    QComboBox* type_;
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};

} // namespace corvix::app
