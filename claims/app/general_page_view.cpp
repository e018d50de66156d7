/*
 * Edits four text settings and a list of rows held by a model. The texts move only in bulk,
 * through TakeFields and ShowFields, while the selected row is written to the model as soon as it
 * changes. Browse needs the full round trip of taking the fields, running the model and showing
 * them again. The row buttons redraw only the list through ShowRows, which blocks the list's
 * signals while it rebuilds.
 */
#include "general_page_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "claims/tables/app_options.h"
#include "qt_text.h"

namespace corvix::app {

// The model is kept by reference and must outlive the page.
CGeneralPropertyPageView::CGeneralPropertyPageView(CGeneralPropertyPage& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(ToQt("General"));

    auto* folderLabel = new QLabel(ToQt("&Claims Folder:"), this);
    folder_ = new QLineEdit(this);
    // The limit also cuts longer text set by ShowFields, and the next TakeFields would then store
    // the shortened text in the model.
    folder_->setMaxLength(static_cast<int>(CAppOptions::kPathWidth - 1));
    folderLabel->setBuddy(folder_);
    browse_ = new QPushButton(ToQt("&Browse..."), this);
    auto* fileLabel = new QLabel(ToQt("Claim &File Name:"), this);
    fileName_ = new QLineEdit(this);
    fileName_->setMaxLength(static_cast<int>(CAppOptions::kPathWidth - 1));
    fileLabel->setBuddy(fileName_);

    auto* office = new QGroupBox(ToQt("Office Information"), this);
    numbers_ = new QListWidget(office);
    add_ = new QPushButton(ToQt("&Add..."), office);
    edit_ = new QPushButton(ToQt("&Edit..."), office);
    delete_ = new QPushButton(ToQt("&Delete"), office);
    auto* officeButtons = new QVBoxLayout;
    for (QPushButton* b : {add_, edit_, delete_})
        officeButtons->addWidget(b);
    officeButtons->addStretch(1);
    auto* officeLayout = new QHBoxLayout(office);
    officeLayout->addWidget(numbers_, 1);
    officeLayout->addLayout(officeButtons);

    auto* extra1Label = new QLabel(ToQt("Extra Settings &1:"), this);
    extra1_ = new QLineEdit(this);
    extra1Label->setBuddy(extra1_);
    auto* extra2Label = new QLabel(ToQt("Extra Settings &2:"), this);
    extra2_ = new QLineEdit(this);
    extra2_->setMaxLength(static_cast<int>(CAppOptions::kSpecialHandling2Width - 1));
    extra2Label->setBuddy(extra2_);

    auto* layout = new QGridLayout(this);
    layout->addWidget(folderLabel, 0, 0);
    layout->addWidget(folder_, 0, 1);
    layout->addWidget(browse_, 0, 2);
    layout->addWidget(fileLabel, 1, 0);
    layout->addWidget(fileName_, 1, 1);
    layout->addWidget(office, 2, 0, 1, 3);
    layout->addWidget(extra1Label, 3, 0);
    layout->addWidget(extra1_, 3, 1);
    layout->addWidget(extra2Label, 4, 0);
    layout->addWidget(extra2_, 4, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(1, 1);

    connect(browse_, &QPushButton::clicked, this, [this] {
        // Text typed so far must be in the model before ShowFields runs, or the older model values
        // would replace it.
        TakeFields();
        model_.OnBrowse();
        ShowFields();
    });
    connect(numbers_, &QListWidget::currentRowChanged, this,
            [this](int row) { model_.selectedRow = row; });
    const std::pair<QPushButton*, std::function<void()>> actions[] = {
        {add_, [this] { model_.OnAdd(); }},
        {edit_, [this] { model_.OnEdit(); }},
        {delete_, [this] { model_.OnDelete(); }},
    };
    for (const auto& action : actions) {
        // The function is copied into the closure because the actions array ends with the
        // constructor.
        connect(action.first, &QPushButton::clicked, this, [this, run = action.second] {
            run();
            // Only the rows are redrawn. ShowFields here would overwrite typed text that
            // TakeFields has not yet stored.
            ShowRows();
        });
    }
    connect(numbers_, &QListWidget::itemDoubleClicked, this, [this] {
        // The first click has already set selectedRow through the row handler, so OnEdit gets the
        // line that was double-clicked.
        model_.OnEdit();
        ShowRows();
    });
    ShowFields();
}

// Leaves out the selected row, which the list's handler already keeps in the model.
void CGeneralPropertyPageView::TakeFields() {
    model_.claimsFolder = FromQt(folder_->text());
    model_.claimFileName = FromQt(fileName_->text());
    model_.extraSettings1 = FromQt(extra1_->text());
    model_.extraSettings2 = FromQt(extra2_->text());
}

void CGeneralPropertyPageView::ShowFields() {
    folder_->setText(ToQt(model_.claimsFolder));
    fileName_->setText(ToQt(model_.claimFileName));
    extra1_->setText(ToQt(model_.extraSettings1));
    extra2_->setText(ToQt(model_.extraSettings2));
    ShowRows();
}

void CGeneralPropertyPageView::ShowRows() {
    // Clearing the list would otherwise signal row -1 and overwrite selectedRow. With row 2
    // selected, the last line here would then restore -1 instead of 2.
    QSignalBlocker block(numbers_);
    numbers_->clear();
    for (const std::string& row : model_.Rows())
        numbers_->addItem(ToQt(row));
    numbers_->setCurrentRow(model_.selectedRow);
}

void CGeneralPropertyPageView::ApplyFocus() {
    // For any other control the focus stays where it is.
    if (model_.FocusControl() == CGeneralPropertyPage::kClaimsFolderEdit) folder_->setFocus();
}

} // namespace corvix::app
