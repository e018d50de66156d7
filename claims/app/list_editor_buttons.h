// The button column the list editor dialogs share: "&Add...", "&Edit..." and
// "&Delete", a gap, the import and export buttons, and at the bottom "&Close"
// (the default button) with any further buttons below it. Each list button
// runs its model action and then refreshes the view.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <utility>

#include "qt_text.h"

namespace corvix::app {

struct ListEditorButtons {
    // `exportText` is the export button's label; the dialogs differ in its
    // accelerator.
    ListEditorButtons(QWidget* parent, const char* exportText)
        : add(new QPushButton(ToQt("&Add..."), parent)),
          edit(new QPushButton(ToQt("&Edit..."), parent)),
          remove(new QPushButton(ToQt("&Delete"), parent)),
          import(new QPushButton(ToQt("&Import..."), parent)),
          exportButton(new QPushButton(ToQt(exportText), parent)),
          close(new QPushButton(ToQt("&Close"), parent)) {
        for (QPushButton* b : {add, edit, remove, import, exportButton})
            b->setAutoDefault(false);
        close->setDefault(true);
    }

    // The column, with `below` under "&Close" (they are made non-default).
    QVBoxLayout* Column(std::initializer_list<QPushButton*> below = {}) const {
        auto* column = new QVBoxLayout;
        for (QPushButton* b : {add, edit, remove})
            column->addWidget(b);
        column->addSpacing(12);
        column->addWidget(import);
        column->addWidget(exportButton);
        column->addStretch(1);
        column->addWidget(close);
        for (QPushButton* b : below) {
            b->setAutoDefault(false);
            column->addWidget(b);
        }
        return column;
    }

    // Connects the five list buttons to the model's Add, Edit, Delete,
    // Import and Export, each followed by `refresh`.
    template <typename Model>
    void ConnectActions(QObject* context, Model& model,
                        const std::function<void()>& refresh) const {
        const std::pair<QPushButton*, std::function<void()>> actions[] = {
            {add, [&model] { model.Add(); }},
            {edit, [&model] { model.Edit(); }},
            {remove, [&model] { model.Delete(); }},
            {import, [&model] { model.Import(); }},
            {exportButton, [&model] { model.Export(); }},
        };
        for (const auto& action : actions) {
            QObject::connect(action.first, &QPushButton::clicked, context,
                             [run = action.second, refresh] {
                                 run();
                                 refresh();
                             });
        }
    }

    QPushButton* add;
    QPushButton* edit;
    QPushButton* remove;
    QPushButton* import;
    QPushButton* exportButton;
    QPushButton* close;
};

// True for the Delete key pressed in `list`: the list editors delete the
// selected row on it, as on their "&Delete" button.
inline bool IsDeleteKeyIn(const QObject* list, const QObject* watched, const QEvent* event) {
    return watched == list && event->type() == QEvent::KeyPress &&
           static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Delete;
}

} // namespace corvix::app
