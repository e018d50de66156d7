/*
 * Keeps a list of names, its buttons and a details area in step with a model. The model owns the
 * selection: a row change is passed to it, and the details are then read back from it. Add, Edit
 * and Delete act on the model and are followed by Refresh, which rebuilds the whole list. Refresh
 * blocks the list's signals meanwhile, so it must update the details itself.
 */
#include "extra_payer_names_page_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "qt_text.h"

namespace corvix::app {

// The model is kept by reference and must outlive the page.
CExtraPayerNamesPPView::CExtraPayerNamesPPView(CExtraPayerNamesPP& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(ToQt("Payer Names"));
    QFont bold = font();
    bold.setWeight(QFont::Bold);

    auto* listLabel = new QLabel(ToQt("Extra Payer Names, as spelled on your claims:"), this);
    names_ = new QListWidget(this);
    names_->setFont(bold);
    listLabel->setBuddy(names_);
    add_ = new QPushButton(ToQt("&Add..."), this);
    edit_ = new QPushButton(ToQt("&Edit..."), this);
    delete_ = new QPushButton(ToQt("&Delete"), this);
    auto* detailsLabel =
        new QLabel(ToQt("Selected Name Is Equivalent To The Following Standardized Names:"), this);
    details_ = new QPlainTextEdit(this);
    details_->setReadOnly(true);
    auto* idLabel = new QLabel(ToQt("Which Correspond To The ID:"), this);
    payerId_ = new QLabel(this);
    payerId_->setFont(bold);
    auto* help = new QLabel(ToQt("These are used when your practice managment system cannot "
                                 "supply a standardized payer name."),
                            this);
    help->setWordWrap(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add_, edit_, delete_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(idLabel);
    idRow->addWidget(payerId_, 1);
    auto* layout = new QGridLayout(this);
    layout->addWidget(listLabel, 0, 0);
    layout->addWidget(names_, 1, 0);
    layout->addLayout(buttons, 1, 1);
    layout->addWidget(detailsLabel, 2, 0, 1, 2);
    layout->addWidget(details_, 3, 0, 1, 2);
    layout->addLayout(idRow, 4, 0, 1, 2);
    layout->addWidget(help, 5, 0, 1, 2);
    layout->setRowStretch(1, 3);
    layout->setRowStretch(3, 1);
    resize(480, 420);

    connect(names_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The model must learn the row first, because RefreshDetails reads the details of the
        // model's selection. The row is -1 when no line is current.
        model_.SelectLine(row);
        RefreshDetails();
    });
    // The first click of the double click has already made the line current, so the model edits
    // the line under the mouse.
    connect(names_, &QListWidget::itemDoubleClicked, this, [this] {
        model_.Edit();
        Refresh();
    });
    // Pairs each button with its model call, so that the loop below adds the same Refresh after
    // each one.
    const std::pair<QPushButton*, std::function<void()>> actions[] = {
        {add_, [this] { model_.Add(); }},
        {edit_, [this] { model_.Edit(); }},
        {delete_, [this] { model_.Delete(); }},
    };
    for (const auto& action : actions) {
        // The function is copied into the closure, since the actions array is gone when the
        // constructor returns but the clicks come later.
        connect(action.first, &QPushButton::clicked, this, [this, run = action.second] {
            run();
            Refresh();
        });
    }
    Refresh();
}

void CExtraPayerNamesPPView::Refresh() {
    {
        // Without the block, clear would signal row -1 and the handler would pass it to
        // SelectLine, so the model could lose its selection before SelectedLine is read below. The
        // block ends with this scope.
        QSignalBlocker block(names_);
        names_->clear();
        for (const std::string& line : model_.Lines())
            names_->addItem(ToQt(line));
        names_->setCurrentRow(model_.SelectedLine());
    }
    // There is no current item when the list is empty or nothing is selected. A rebuilt list
    // starts at its top, so a selected line further down has to be scrolled into view.
    if (QListWidgetItem* item = names_->currentItem()) names_->scrollToItem(item);
    // The row handler did not run while signals were blocked, so the details are brought up to
    // date here.
    RefreshDetails();
}

void CExtraPayerNamesPPView::RefreshDetails() {
    details_->setPlainText(ToQt(model_.Details()));
    payerId_->setText(ToQt(model_.PayerIdText()));
}

} // namespace corvix::app
