/*
 * Builds the dialog's boxes in code and keeps them a mirror of the model. A click goes to
 * CPrintSummary, and Sync then writes the model's state back to the boxes, so rules between boxes
 * live in the model alone. The model is held by reference and must outlive the view.
 */
#include "print_summary_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "qt_text.h"

namespace corvix::app {
namespace {

// What a caption bar takes besides its title: the icon, three buttons and
// their spacing.
constexpr int kCaptionFrameRoom = 140;

} // namespace

CPrintSummaryView::CPrintSummaryView(CPrintSummary& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle("Printing Summary & Claims");
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(ToQt(model_.label), this);
    label_->setObjectName("PrinterLabel");
    layout->addWidget(label_);

    auto addGroup = [&](const char* title,
                        std::initializer_list<std::pair<int, const char*>> boxes) {
        auto* group = new QGroupBox(title, this);
        auto* inner = new QVBoxLayout(group);
        for (const auto& [id, text] : boxes) {
            auto* box = new QCheckBox(text, group);
            boxes_[id] = box;
            inner->addWidget(box);
            // A named copy, because a structured binding cannot be captured by a lambda before
            // C++20.
            const int control = id;
            // Qt emits clicked for user clicks but not for setChecked, so Sync cannot set off this
            // handler again.
            connect(box, &QCheckBox::clicked, this, [this, control] {
                model_.Click(control);
                Sync();
            });
        }
        layout->addWidget(group);
    };
    addGroup("Choose the item to print:", {{kPrintActiveClaim, "The active claim"},
                                           {kPrintAllClaims, "All the claims of the summary"},
                                           {kPrintSummaryFile, "The summary file"}});
    addGroup("Choose printing mode:",
             {{kPrintHighQuality, "High Quality"}, {kPrintDraft, "Draft"}});

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Open comes after the boxes exist and before Sync, which shows the state it leaves.
    model_.Open();
    Sync();
    // Wide enough that the window manager's caption shows the whole title
    // (in a bold face, beside the window's icon and its buttons).
    QFont caption = font();
    caption.setBold(true);
    // With a title 210 pixels wide the caption needs 350; a content minimum of 300 then gives way
    // to 350.
    setMinimumWidth(
        std::max(minimumSizeHint().width(),
                 QFontMetrics(caption).horizontalAdvance(windowTitle()) + kCaptionFrameRoom));
}

void CPrintSummaryView::Sync() {
    for (auto& [id, box] : boxes_)
        box->setChecked(model_.Checked(id));
}

// The OK button arrives here through the virtual accept; the model's Ok runs before the dialog
// closes.
void CPrintSummaryView::accept() {
    model_.Ok();
    QDialog::accept();
}

} // namespace corvix::app
