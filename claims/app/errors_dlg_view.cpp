/*
 * Shows two result values from a model in a small dialog and turns the way it was closed into the
 * model's result code. RunErrorsDialog builds the view on the stack, blocks in exec until a button
 * or the window closes it, and maps the outcome.
 */
#include "errors_dlg_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "claims/dialogs/errors_dlg.h"
#include "qt_text.h"

namespace corvix::app {

CErrorsDlgView::CErrorsDlgView(CErrorsDlg& model, QWidget* parent) : QDialog(parent) {
    // Runs before Passed and Failed are read below. The labels copy those texts once, so later
    // changes in the model do not show.
    model.OnInitDialog();
    setWindowTitle(CErrorsDlg::kTitle);

    auto* values = new QGridLayout;
    auto* passed = new QLabel(ToQt(model.Passed()), this);
    auto* failed = new QLabel(ToQt(model.Failed()), this);
    passed->setObjectName("passed");
    failed->setObjectName("failed");
    for (QLabel* value : {passed, failed}) {
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setMinimumWidth(60);
    }
    values->addWidget(new QLabel(CErrorsDlg::kPassedLabel, this), 0, 0);
    values->addWidget(passed, 0, 1);
    values->addWidget(new QLabel(CErrorsDlg::kFailedLabel, this), 1, 0);
    values->addWidget(failed, 1, 1);

    auto* open = new QPushButton(CErrorsDlg::kOpenSummary, this);
    auto* cancel = new QPushButton(CErrorsDlg::kCancel, this);
    auto* later = new QPushButton(CErrorsDlg::kFixLater, this);
    // Enter presses this button.
    open->setDefault(true);
    // Hidden explicitly, so showing the dialog does not bring it back, and the layout gives it no
    // space.
    later->setVisible(false);
    connect(open, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(open);
    buttons->addWidget(cancel);
    buttons->addWidget(later);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(values);
    layout->addLayout(buttons);
}

int RunErrorsDialog(CErrorsDlg& model, QWidget* parent) {
    CErrorsDlgView view(model, parent);
    // Escape and the window's close button end in reject as well, so they give Cancel.
    return view.exec() == QDialog::Accepted ? static_cast<int>(CErrorsDlg::Result::Ok)
                                            : static_cast<int>(CErrorsDlg::Result::Cancel);
}

} // namespace corvix::app
