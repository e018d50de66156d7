/*
 * Builds the controls of the page and copies values between them and the model, which is held by
 * reference. The constructor fills the boxes and ends with ShowFields; TakeFields carries the
 * user's choices the other way, and ApplyFocus moves the keyboard to the list the model names. All
 * three go through lists_, keyed by control id, while the check boxes are matched to model flags
 * by position in checks_. The model stores each type as the row index in its combo box, so the
 * order of the items gives the stored numbers their meaning.
 */
#include "hipaa_page_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt_text.h"

namespace corvix::app {
namespace {

// Makes a combo box with the given rows and nothing selected. Qt selects the first row when it is
// added to an empty box, so the index goes back to -1 after the loop, not before it.
QComboBox* TypeBox(QWidget* parent, std::initializer_list<const char*> items) {
    auto* box = new QComboBox(parent);
    for (const char* item : items)
        box->addItem(ToQt(item));
    box->setCurrentIndex(-1);
    return box;
}

} // namespace

CHipaaPropertyPageView::CHipaaPropertyPageView(CHipaaPropertyPage& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(ToQt("HIPAA"));
    auto* layout = new QVBoxLayout(this);

    auto* upper = new QGridLayout;
    // Row order is data here: with {"SSN", "EIN"}, picking "EIN" makes TakeFields store 1.
    // Inserting or swapping items changes what an index already held by the model shows.
    const struct {
        int id;
        const char* label;
        std::initializer_list<const char*> items;
    } top[] = {
        {CHipaaPropertyPage::kFederalTaxIdList,
         "&Federal Tax ID (Box 5) contains:",
         {"SSN", "EIN"}},
        {CHipaaPropertyPage::kRelationCodeList,
         "&Patient Relationship Code (Box 59) contains:",
         {"NSF Code", "HIPAA Code"}},
    };
    int row = 0;
    for (const auto& entry : top) {
        auto* label = new QLabel(ToQt(entry.label), this);
        QComboBox* box = TypeBox(this, entry.items);
        // The buddy makes the label's accelerator focus the box, as a combo box has no caption of
        // its own to carry one.
        label->setBuddy(box);
        upper->addWidget(label, row, 0);
        // The label has already taken this row, so row is advanced here, after the second cell.
        upper->addWidget(box, row++, 1);
        lists_[entry.id] = box;
    }
    upper->setColumnStretch(1, 1);
    layout->addLayout(upper);

    auto* ids = new QGroupBox(ToQt("ID Numbers"), this);
    auto* idLayout = new QGridLayout(ids);
    const std::pair<int, const char*> idLists[] = {
        {CHipaaPropertyPage::kProviderIdList, "P&rovider (Boxes 51a-51c) contains:"},
        {CHipaaPropertyPage::kAttendingIdList, "&Attending Physician (Box 82) contains:"},
        {CHipaaPropertyPage::kOtherAIdList, "&Other Physician A (Box 83a) contains:"},
        {CHipaaPropertyPage::kOtherBIdList, "O&ther Physician B (Box 83b) contains:"},
    };
    // The group has its own grid, so numbering starts again at 0. The four lists take rows 0 to 3,
    // the explanation spans both columns of row 4, and the button lands in row 5.
    row = 0;
    for (const auto& [id, text] : idLists) {
        auto* label = new QLabel(ToQt(text), ids);
        QComboBox* box = TypeBox(ids, {"SSN", "EIN", "UPIN", "PIN", "Varies"});
        label->setBuddy(box);
        idLayout->addWidget(label, row, 0);
        idLayout->addWidget(box, row++, 1);
        lists_[id] = box;
    }
    auto* explanation = new QLabel(
        ToQt("HIPAA requires that you submit Tax IDs, which may not match the ID types you've "
             "selected above. Click on \"Manage HIPAA ID List\" to associate the ID types above "
             "with the appropriate Tax IDs:"),
        ids);
    explanation->setWordWrap(true);
    manage_ = new QPushButton(ToQt("&Manage HIPAA ID List..."), ids);
    idLayout->addWidget(explanation, row++, 0, 1, 2);
    idLayout->addWidget(manage_, row, 1);
    idLayout->setColumnStretch(1, 1);
    layout->addWidget(ids);

    // Position ties each text to its flag: the arrays in TakeFields and ShowFields use this same
    // order, so index 3, the signature text, goes with signatureOnFile. A new check box needs an
    // entry in all three arrays, a larger checks_ and new loop limits.
    const char* checkTexts[] = {"&Use Federal Tax ID if Secondary ID is not in list",
                                "Paper EO&B requested", "Provider accepts &Medicare assignment",
                                "Provider &signature is on file for every claim",
                                "R&emove secondary/tertiary information if insured is not the "
                                "patient"};
    for (int i = 0; i < 5; ++i) {
        checks_[i] = new QCheckBox(ToQt(checkTexts[i]), this);
        layout->addWidget(checks_[i]);
    }
    layout->addStretch(1);

    // The click handler reaches the model through the reference, so the model must outlive the
    // page.
    connect(manage_, &QPushButton::clicked, this, [this] { model_.OnManageIdList(); });
    // Comes last because ShowFields looks up all six lists, uses all five check boxes and sets the
    // enabled state of the children that exist by then.
    ShowFields();
}

// Copies without checking: a list with no selection stores -1 in its type field.
void CHipaaPropertyPageView::TakeFields() {
    model_.federalTaxIdType = lists_[CHipaaPropertyPage::kFederalTaxIdList]->currentIndex();
    model_.relationCodeType = lists_[CHipaaPropertyPage::kRelationCodeList]->currentIndex();
    model_.providerIdType = lists_[CHipaaPropertyPage::kProviderIdList]->currentIndex();
    model_.attendingIdType = lists_[CHipaaPropertyPage::kAttendingIdList]->currentIndex();
    model_.otherAIdType = lists_[CHipaaPropertyPage::kOtherAIdList]->currentIndex();
    model_.otherBIdType = lists_[CHipaaPropertyPage::kOtherBIdList]->currentIndex();
    // Pointers to the model's flags in checks_ order, so that the loop writes straight into the
    // model.
    bool* flags[] = {&model_.defaultToTaxId, &model_.paperEob, &model_.acceptsAssignment,
                     &model_.signatureOnFile, &model_.removeExtraPayers};
    for (int i = 0; i < 5; ++i)
        *flags[i] = checks_[i]->isChecked();
}

// Overwrites whatever the controls show, so edits not yet passed on by TakeFields are lost. A type
// of -1 leaves its list blank. The child search at the end is recursive and so also reaches the
// lists, labels and button inside the group box.
void CHipaaPropertyPageView::ShowFields() {
    lists_[CHipaaPropertyPage::kFederalTaxIdList]->setCurrentIndex(model_.federalTaxIdType);
    lists_[CHipaaPropertyPage::kRelationCodeList]->setCurrentIndex(model_.relationCodeType);
    lists_[CHipaaPropertyPage::kProviderIdList]->setCurrentIndex(model_.providerIdType);
    lists_[CHipaaPropertyPage::kAttendingIdList]->setCurrentIndex(model_.attendingIdType);
    lists_[CHipaaPropertyPage::kOtherAIdList]->setCurrentIndex(model_.otherAIdType);
    lists_[CHipaaPropertyPage::kOtherBIdList]->setCurrentIndex(model_.otherBIdType);
    const bool flags[] = {model_.defaultToTaxId, model_.paperEob, model_.acceptsAssignment,
                          model_.signatureOnFile, model_.removeExtraPayers};
    for (int i = 0; i < 5; ++i)
        checks_[i]->setChecked(flags[i]);
    // Every control of the page follows the input format.
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(model_.Enabled());
}

void CHipaaPropertyPageView::ApplyFocus() {
    // Uses find, not at: when the model names an id that is not one of the six lists, the focus
    // stays where it is.
    auto it = lists_.find(model_.FocusControl());
    if (it != lists_.end()) it->second->setFocus();
}

} // namespace corvix::app
