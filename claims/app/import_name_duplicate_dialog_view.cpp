/*
 * Lays out the question from the model beside an icon, with a row of answer buttons below. Each
 * click ends the dialog through done() with that button's result code, which the caller of exec()
 * receives; the model itself is just read.
 */
#include "import_name_duplicate_dialog_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

#include "qt_text.h"

namespace corvix::app {

CImportNameDuplicateErrorDialogView::CImportNameDuplicateErrorDialogView(
    const CImportNameDuplicateErrorDialog& model, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(ToQt("Duplicate Found"));
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
    auto* question = new QLabel(ToQt(model.question), this);
    question->setWordWrap(true);

    using D = CImportNameDuplicateErrorDialog;
    const std::pair<const char*, int> answers[] = {
        {"&Yes", D::kYes},      {"Yes &All", D::kYesAll}, {"&No", D::kNo},
        {"N&o All", D::kNoAll}, {"Cancel", D::kCancel},
    };
    auto* row = new QHBoxLayout;
    for (const auto& [text, result] : answers) {
        auto* b = new QPushButton(ToQt(text), this);
        // Turning auto-default off keeps the default from following the focus, so Enter keeps
        // meaning "&Yes", made the default below.
        b->setAutoDefault(false);
        // A copy for the handler, which runs long after the loop.
        const int r = result;
        connect(b, &QPushButton::clicked, this, [this, r] { done(r); });
        row->addWidget(b);
        buttons_.push_back(b);
    }
    buttons_.front()->setDefault(true);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(question, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    buttons_.front()->setFocus();
}

// The base class would finish with QDialog::Rejected; this gives the same code as the "Cancel"
// button.
void CImportNameDuplicateErrorDialogView::reject() {
    done(CImportNameDuplicateErrorDialog::kCancel);
}

} // namespace corvix::app
