/*
 * Builds the transfer dialog's widgets and hands them to the model as window wrappers, so code
 * that writes progress meets only the model's Controls. A table of text controls drives the
 * construction: each row yields a caption, a label, its wrapper and the binding in one pass. The
 * view owns the wrappers while the model holds raw pointers to them, so the destructor empties
 * those pointers. QtTransferDialogWindow keeps at most one view and replaces it on Create.
 */
#include "comment_comm_dlg_view.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "qt_text.h"

namespace corvix::app {

namespace {

// The text controls in the order they are shown, with the caption beside
// each.
struct TextControl {
    int id;
    const char* caption;
    // A pointer to member, so that one loop can fill a different Controls field for each row.
    dialtor::CWnd* CCommentCommDlg::Controls::*slot;
};

const TextControl kTextControls[] = {
    {1177, "Status:", &CCommentCommDlg::Controls::status},
    {1194, "Modem:", &CCommentCommDlg::Controls::modemType},
    {1193, "Port:", &CCommentCommDlg::Controls::modemPort},
    {1192, "Baud Rate:", &CCommentCommDlg::Controls::speed},
    {1235, "File:", &CCommentCommDlg::Controls::fileName},
    {1236, "Transferred:", &CCommentCommDlg::Controls::percent},
    {1237, "Time Elapsed:", &CCommentCommDlg::Controls::elapsed},
    {1238, "Time Left:", &CCommentCommDlg::Controls::timeLeft},
};

} // namespace

CCommentCommDlgView::CCommentCommDlgView(CCommentCommDlg& model, QWidget* parent,
                                         platform::prompt::Prompter* prompter)
    : QDialog(parent), model_(model) {
    setWindowTitle(ToQt(CCommentCommDlg::kCaption));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Counted apart from the table index because the bar takes a grid row of its own: 1235 lands
    // in row 4, the bar in row 5 and 1236 in row 6.
    int row = 0;
    for (const TextControl& c : kTextControls) {
        auto* caption = new QLabel(ToQt(c.caption), this);
        auto* text = new QLabel(this);
        text->setMinimumWidth(320);
        // Without this a label guesses the format, and a status or file name resembling markup
        // would be rendered instead of shown literally.
        text->setTextFormat(Qt::PlainText);
        grid->addWidget(caption, row, 0);
        grid->addWidget(text, row, 1);
        ++row;
        labels_.emplace_back(c.id, text);
        windows_.push_back(std::make_unique<dialtor::qt::QtWindow>(text));
        // The raw pointer stays valid when windows_ grows, since the vector moves the unique_ptrs
        // and not the windows they own.
        model_.controls.*c.slot = windows_.back().get();
        // The progress bar sits under the file name.
        if (c.id == 1235) {
            progress_ = new QProgressBar(this);
            progress_->setTextVisible(false);
            progress_->setRange(0, 100);
            progress_->setValue(0);
            grid->addWidget(progress_, row, 0, 1, 2);
            ++row;
            windows_.push_back(std::make_unique<dialtor::qt::QtWindow>(progress_));
            model_.controls.progress = windows_.back().get();
        }
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    abort_ = new QPushButton(ToQt("Abort Connection"), this);
    buttons->addStretch();
    buttons->addWidget(abort_);
    buttons->addStretch();
    layout->addLayout(buttons);
    owner_ = std::make_unique<dialtor::qt::QtOwnerWindow>(this, prompter);
    model_.controls.owner = owner_.get();
    connect(abort_, &QPushButton::clicked, this, [this] { model_.OnAbortConnection(); });
}

CCommentCommDlgView::~CCommentCommDlgView() {
    // The worker has ended by now; the model forgets the windows.
    model_.controls = {};
}

QLabel* CCommentCommDlgView::Control(int id) const {
    for (const auto& [number, label] : labels_)
        if (number == id) return label;
    return nullptr;
}

void CCommentCommDlgView::ShowCentred() {
    // Must come before CentredOver, which works from width() and height(). A 400 wide dialog over
    // a parent at left 100 and 800 wide goes to 100 + (800 - 400) / 2 = 300.
    adjustSize();
    CCommentCommDlg::Rect parent;
    if (QWidget* p = parentWidget()) {
        const QRect r = p->frameGeometry();
        parent = {r.left(), r.top(), r.width(), r.height()};
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        parent = {r.left(), r.top(), r.width(), r.height()};
    }
    const CCommentCommDlg::Rect placed = CCommentCommDlg::CentredOver(parent, width(), height());
    move(placed.left, placed.top);
    show();
    raise();
}

void QtTransferDialogWindow::Create(CCommentCommDlg& dialog) {
    // The old view goes first because its destructor empties the model's controls; run later, it
    // would wipe the bindings the new view has just made.
    Destroy();
    view_ = new CCommentCommDlgView(dialog, parent_, prompter_);
    view_->ShowCentred();
}

void QtTransferDialogWindow::Destroy() {
    delete view_;
    view_ = nullptr;
}

} // namespace corvix::app
