// The window both list editor dialogs build over their models: the shared
// button column, "&Close" and Esc going to the model's Close and Cancel, and
// the main list editing its row on a double-click and deleting it on the
// Delete key. Every list action is followed by the view's refresh.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <optional>

#include "list_editor_buttons.h"

namespace corvix::app {

// `Model` has Add, Edit, Delete, Import, Export, Close and Cancel.
template <typename Model> class ListEditorDialogView : public QDialog {
public:
    QPushButton* AddButton() const { return buttons_->add; }
    QPushButton* EditButton() const { return buttons_->edit; }
    QPushButton* DeleteButton() const { return buttons_->remove; }
    QPushButton* ImportButton() const { return buttons_->import; }
    QPushButton* ExportButton() const { return buttons_->exportButton; }
    QPushButton* CloseButton() const { return buttons_->close; }

    // "&Close": the model's Close, then the dialog closes.
    void accept() override {
        model_.Close();
        QDialog::accept();
    }
    // Esc and the close box: the model's Cancel, then the dialog closes.
    void reject() override {
        model_.Cancel();
        QDialog::reject();
    }

protected:
    ListEditorDialogView(Model& model, QWidget* parent) : QDialog(parent), model_(model) {}

    // Makes the buttons here, so that they take their place in the tab
    // order among the widgets the dialog makes around them.
    const ListEditorButtons& MakeButtons(const char* exportText) {
        return buttons_.emplace(this, exportText);
    }

    // Wires the buttons MakeButtons made and `list`, the list the buttons
    // act on; `refresh` shows the model's rows again.
    void ConnectListEditor(QTreeWidget* list, std::function<void()> refresh) {
        list_ = list;
        refresh_ = std::move(refresh);
        list_->installEventFilter(this);
        connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
            model_.Edit();
            refresh_();
        });
        buttons_->ConnectActions(this, model_, refresh_);
        connect(buttons_->close, &QPushButton::clicked, this, [this] { accept(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (IsDeleteKeyIn(list_, watched, event)) {
            model_.Delete();
            refresh_();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }

    Model& model_;

private:
    std::optional<ListEditorButtons> buttons_;
    QTreeWidget* list_ = nullptr;
    std::function<void()> refresh_;
};

} // namespace corvix::app
