/*
 * Builds the page's controls and keeps them in step with the model, which decides texts, enabled
 * states and the selected row. A user's action goes to the model first, and the controls are then
 * refreshed from it by ShowRows and ShowSelectedRow. The coding method and the paper policy have
 * no handler: they reach the model only through TakeFields.
 */
#include "claims_page_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qt_text.h"

namespace corvix::app {

// The model is held by reference and used by the signal handlers, so it must outlive this view.
CClaimsPropertyPageView::CClaimsPropertyPageView(CClaimsPropertyPage& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(ToQt("Claims"));

    input_ = new QComboBox(this);
    // The order matters: an item's position is the value kept in the model's inputFormat.
    for (const char* item :
         {"Input File is a Print Image", "Input File is an NSF", "Input File is an 837i HIPAA"})
        input_->addItem(ToQt(item));

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({ToQt("Name"), ToQt("Type"), ToQt("Format")});
    // Each column as wide as its longest text, the spare width shared.
    const QFontMetrics metrics(list_->font());
    const char* widest[] = {"Attending Physician", "Compared to List", "LASTNAME, FIRSTNAME"};
    for (int c = 0; c < 3; ++c)
        list_->setColumnWidth(c, metrics.horizontalAdvance(ToQt(widest[c])) + 16);
    // Only the name column is filled here, once; ShowRows writes the other two.
    for (int row = 0; row < kNameBoxCount; ++row)
        list_->addTopLevelItem(
            new QTreeWidgetItem(QStringList{ToQt(CClaimsPropertyPage::RowLabel(row))}));

    group_ = new QGroupBox(this);
    auto* types = new QButtonGroup(this);
    const char* radioTexts[] = {"Is Always a &Person", "Is Always an &Organization",
                                "Is &Compared to a List"};
    for (int t = 0; t < 3; ++t) {
        radios_[t] = new QRadioButton(ToQt(radioTexts[t]), group_);
        // The button's id is the type number that idClicked passes to the model, and also its
        // index in radios_.
        types->addButton(radios_[t], t);
    }
    formatLabel_ = new QLabel(ToQt("&Formatted as:"), group_);
    format_ = new QComboBox(group_);
    for (const char* item : {"LASTNAME, FIRSTNAME", "FIRSTNAME, LASTNAME"})
        format_->addItem(ToQt(item));
    formatLabel_->setBuddy(format_);
    manage_ = new QPushButton(ToQt("&Manage Name List..."), group_);
    auto* groupLayout = new QGridLayout(group_);
    for (int t = 0; t < 3; ++t)
        groupLayout->addWidget(radios_[t], t, 0);
    groupLayout->addWidget(manage_, 2, 1);
    groupLayout->addWidget(formatLabel_, 3, 0);
    groupLayout->addWidget(format_, 3, 1);

    // The model stores the position, not the digit in the text: choosing method 5 stores 1.
    coding_ = new QComboBox(this);
    for (const char* item :
         {"Default Procedure Coding Method is 4", "Default Procedure Coding Method is 5",
          "Default Procedure Coding Method is 9"})
        coding_->addItem(ToQt(item));
    paper_ = new QComboBox(this);
    for (const std::string& entry : model_.PaperEntries())
        paper_->addItem(ToQt(entry));
    // The policy is the provider's to change.
    paper_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(input_);
    layout->addWidget(list_, 1);
    layout->addWidget(group_);
    layout->addWidget(coding_);
    layout->addWidget(paper_);

    // This signal also fires when code changes the current item, which is why ShowSelectedRow
    // blocks it. No current item is passed on as row -1.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        model_.SelectRow(item ? list_->indexOfTopLevelItem(item) : -1);
        ShowRows();
        ShowSelectedRow();
    });
    // idClicked comes from clicks only, so the setChecked calls in ShowSelectedRow do not lead
    // back here.
    connect(types, &QButtonGroup::idClicked, this, [this](int type) {
        model_.OnTypeClicked(type);
        ShowRows();
        ShowSelectedRow();
    });
    // activated is likewise sent for the user's choice only, not for setCurrentIndex.
    connect(format_, &QComboBox::activated, this, [this](int order) {
        model_.OnFormatSelected(order);
        ShowRows();
    });
    connect(input_, &QComboBox::activated, this, [this](int format) {
        model_.OnInputFormatSelected(format);
        ShowRows();
        ShowSelectedRow();
    });
    connect(manage_, &QPushButton::clicked, this, [this] { model_.OnManageNameList(); });
    ShowFields();
    list_->setFocus();
}

// The name type and format are not copied here, since their handlers have already given them to
// the model.
void CClaimsPropertyPageView::TakeFields() {
    model_.inputFormat = input_->currentIndex();
    model_.codingMethod = coding_->currentIndex();
    model_.paperClaims = paper_->currentIndex();
}

void CClaimsPropertyPageView::ShowFields() {
    input_->setCurrentIndex(model_.inputFormat);
    coding_->setCurrentIndex(model_.codingMethod);
    paper_->setCurrentIndex(model_.paperClaims);
    ShowRows();
    ShowSelectedRow();
}

// Rewrites the type and format of all rows, not just the selected one, so a change that affects
// several rows shows as well.
void CClaimsPropertyPageView::ShowRows() {
    for (int row = 0; row < kNameBoxCount; ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        item->setText(1, ToQt(model_.TypeText(row)));
        item->setText(2, ToQt(model_.FormatText(row)));
    }
}

void CClaimsPropertyPageView::ShowSelectedRow() {
    const CClaimsPropertyPage::Enabled& e = model_.EnabledState();
    {
        // Without the block, setCurrentItem could run the currentItemChanged handler, which calls
        // this method again. The inner scope ends the block right after the selection is set.
        QSignalBlocker block(list_);
        list_->setCurrentItem(model_.SelectedRow() >= 0 ? list_->topLevelItem(model_.SelectedRow())
                                                        : nullptr);
    }
    group_->setTitle(ToQt(model_.GroupCaption()));
    // Radios of one group cannot all be cleared while the group is exclusive.
    radios_[0]->group()->setExclusive(false);
    // Type 1 checks the second radio alone; a value outside 0 to 2 leaves all three clear, which
    // is why exclusiveness is off here.
    for (int t = 0; t < 3; ++t)
        radios_[t]->setChecked(model_.nameType == t);
    radios_[0]->group()->setExclusive(true);
    format_->setCurrentIndex(model_.nameFormat);

    list_->setEnabled(e.list);
    // Disabling the group disables everything inside it, so the flags below count only while the
    // list is enabled.
    group_->setEnabled(e.list);
    radios_[0]->setEnabled(e.list);
    radios_[1]->setEnabled(e.organizationRadio);
    radios_[2]->setEnabled(e.listRadio);
    manage_->setEnabled(e.manageButton);
    formatLabel_->setEnabled(e.format);
    format_->setEnabled(e.format);
}

// Moves the focus only if the model names the list; otherwise it stays where it is.
void CClaimsPropertyPageView::ApplyFocus() {
    if (model_.FocusControl() == CClaimsPropertyPage::kNameList) list_->setFocus();
}

} // namespace corvix::app
