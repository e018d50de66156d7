/*
 * Connects a modeless search dialog to a search model in both directions. The controls feed the
 * model, with ReadValues copying all of them just before each search. The model answers through
 * the FindPanes methods, which pass marks and repaints on to the editor's panes. Each pane is
 * looked up when it is needed and skipped when it is null.
 */
#include "find_dlg_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor_views.h"
#include "qt_text.h"

namespace corvix::app {

// The model gets the panes' document and this dialog as its FindPanes. The panes object is held by
// reference and must outlive the dialog.
CFindDlgView::CFindDlgView(EditorPanes& panes, QWidget* parent)
    : QDialog(parent), panes_(panes), model_(panes.Doc(), this) {
    setObjectName("FindDialog");
    setWindowTitle("Find...");
    setModal(false);

    auto* fields = new QGridLayout;
    auto* label = new QLabel("Look for:", this);
    text_ = new QLineEdit(this);
    text_->setObjectName("FindText");
    label->setBuddy(text_);
    fields->addWidget(label, 0, 0);
    fields->addWidget(text_, 0, 1);
    summary_ = new QRadioButton("Look in summary", this);
    summary_->setObjectName("LookInSummary");
    claims_ = new QRadioButton("Look in claims in this field:", this);
    claims_->setObjectName("LookInClaims");
    field_ = new QComboBox(this);
    field_->setObjectName("FindField");
    field_->setEditable(true);
    // A field name typed by hand is used for the search but not added to the list.
    field_->setInsertPolicy(QComboBox::NoInsert);
    fields->addWidget(summary_, 1, 0, 1, 2);
    fields->addWidget(claims_, 2, 0);
    fields->addWidget(field_, 2, 1);

    auto* buttons = new QVBoxLayout;
    findFirst_ = new QPushButton("&Find First", this);
    findFirst_->setObjectName("FindFirst");
    findFirst_->setDefault(true);
    findNext_ = new QPushButton("Find Next", this);
    findNext_->setObjectName("FindNext");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("FindCancel");
    buttons->addWidget(findFirst_);
    buttons->addWidget(findNext_);
    buttons->addWidget(cancel_);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    // Runs before fieldNames is read to fill the list.
    model_.OnInitDialog();
    for (const std::string& name : model_.fieldNames)
        field_->addItem(ToQt(name));
    field_->setCurrentIndex(0);
    // Checking a button from code does not emit clicked, so the handlers below are not involved;
    // ReadValues passes the choice on before a search.
    claims_->setChecked(true);

    connect(text_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.SetSearchText(FromQt(text)); });
    connect(summary_, &QRadioButton::clicked, this, [this] { model_.ChooseSummary(); });
    connect(claims_, &QRadioButton::clicked, this, [this] { model_.ChooseClaims(); });
    connect(findFirst_, &QPushButton::clicked, this, [this] {
        ReadValues();
        model_.OnFind();
    });
    connect(findNext_, &QPushButton::clicked, this, [this] {
        ReadValues();
        model_.OnFindNext();
    });
    connect(cancel_, &QPushButton::clicked, this, &CFindDlgView::reject);
}

// The same call serves a hidden dialog and one already open behind another window: show does
// nothing for a visible window, and the next two calls bring it forward. The focus goes to the
// text, so the user can type straight away.
void CFindDlgView::ShowModeless() {
    show();
    raise();
    activateWindow();
    text_->setFocus(Qt::OtherFocusReason);
}

void CFindDlgView::ReadValues() {
    model_.SetSearchText(FromQt(text_->text()));
    // The combo box has no change handler, so this is where its text, typed or picked, reaches the
    // model.
    model_.fieldText = FromQt(field_->currentText());
    if (summary_->isChecked())
        model_.ChooseSummary();
    else
        model_.ChooseClaims();
}

void CFindDlgView::reject() {
    model_.OnCancel();
    // The cleared field and mark disappear from the panes.
    if (CEditorView* view = panes_.ClaimPane()) view->viewport()->update();
    if (CEditorErrorView* pane = panes_.SummaryPane()) pane->viewport()->update();
    // This hides the dialog, and the controls keep their text and choices for the next
    // ShowModeless.
    QDialog::reject();
}

void CFindDlgView::SetSearchMark(int32_t column, int32_t line, int32_t length) {
    if (CEditorErrorView* pane = panes_.SummaryPane()) pane->SetSearchMark(column, line, length);
}

void CFindDlgView::RepaintSummary() {
    // Unlike update, which waits for the event loop, repaint draws before it returns, so the pane
    // is current while the model's search code is still running.
    if (CEditorErrorView* pane = panes_.SummaryPane()) pane->viewport()->repaint();
}

void CFindDlgView::RepaintClaim() {
    if (CEditorView* view = panes_.ClaimPane()) view->viewport()->repaint();
}

} // namespace corvix::app
