// The "Name List" dialog's window over its model: the names with their
// types, the buttons beside them, and the default type under them.
#pragma once

#include <QDialog>

#include "claims/setup/name_list_editor_dialog.h"

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace corvix::app {

class CNameListEditorDialogView : public QDialog {
public:
    // Shows the opened model's rows, title and default type.
    CNameListEditorDialogView(CNameListEditorDialog& model, QWidget* parent = nullptr);

    QTreeWidget* NameList() const { return list_; }
    QComboBox* DefaultTypeList() const { return defaultType_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* ImportButton() const { return import_; }
    QPushButton* ExportButton() const { return export_; }
    QPushButton* CloseButton() const { return close_; }

    // "&Close": the list takes the default type, then the dialog closes.
    void accept() override;
    // Esc and the close box: closes; the default type stays as it was.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();

    CNameListEditorDialog& model_;
    QTreeWidget* list_;
    QComboBox* defaultType_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* import_;
    QPushButton* export_;
    QPushButton* close_;
};

// Runs the "Name List" dialog modally over `parent` on a loaded list, with
// the title naming its role. The caller saves the list afterwards, however
// the dialog closed. Returns QDialog::Accepted for "&Close".
int RunNameListEditorDialog(QWidget* parent, COrgPersonNameList& list, const std::string& title);

} // namespace corvix::app
