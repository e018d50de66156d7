/*
 * Lays out a settings page in two columns over a model that the caller owns. Each edit is stored
 * with a pointer to the model string it shows, so TakeFields and ShowFields walk the same list in
 * opposite directions and handle the two combo boxes by name. Typed text stays in the controls
 * until TakeFields runs, which happens on the load button, in Ok or by a direct call. The model
 * has to be opened before ShowFields fills the controls for the first time.
 */
#include "eligibility_page_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qt_text.h"

namespace corvix::app {

// The model must outlive the page: model_ is a reference, and edits_ keeps the addresses of the
// model's strings.
CEligibilityPropertyPageView::CEligibilityPropertyPageView(CEligibilityPropertyPage& model,
                                                           QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(ToQt("Eligibility"));
    auto* grid = new QGridLayout(this);
    CEligibilityPropertyPage& m = model_;
    // The label text, ampersand included, is also the key that Field compares, so changing a label
    // here changes what callers must ask for.
    const std::pair<const char*, std::string*> left[] = {
        {"&Ixo Id:", &m.accountId},
        {"Phone Number &1:", &m.phone1},
        {"Phone Number &2:", &m.phone2},
        {"Phone Number &3:", &m.phone3},
        {"Liv&e Update Phone Number:", &m.updatePhone},
        {"D&ata Bits:", &m.dataBits},
        {"&Stop Bits:", &m.stopBits},
        {"&Parity:", &m.parity},
        {"&Delimiter:", &m.delimiter},
        {"Dia&gnostic:", &m.diagnostic}};
    const std::pair<const char*, std::string*> right[] = {{"I&nit String:", &m.init},
                                                          {"Flo&w Control:", &m.flowControl},
                                                          {"&Terminator:", &m.terminator},
                                                          {"Dial Modi&fier:", &m.dialModifier},
                                                          {"Dial C&ommand:", &m.dialCommand},
                                                          {"T&imeout:", &m.timeout},
                                                          {"&Verify Connection:", &m.verifyConnect},
                                                          {"Hang &Up:", &m.hangup},
                                                          {"P&hone Scan:", &m.phoneScan}};
    // Puts the label in the given column and its edit in the next one. The buddy link lets the
    // label's ampersand shortcut move the focus to the edit.
    auto addEdit = [&](const char* text, std::string* field, int row, int column) {
        auto* label = new QLabel(ToQt(text), this);
        auto* edit = new QLineEdit(this);
        label->setBuddy(edit);
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
        edits_.push_back({text, {edit, field}});
    };
    int row = 0;
    // The ten entries take rows 0 to 9 of columns 0 and 1.
    for (const auto& [text, field] : left)
        addEdit(text, field, row++, 0);
    auto addList = [&](const char* text, int r, const char* const* items, size_t n) {
        auto* label = new QLabel(ToQt(text), this);
        auto* list = new QComboBox(this);
        // Editable, so that a model value missing from the list can still be shown and kept.
        list->setEditable(true);
        for (size_t i = 0; i < n; ++i)
            list->addItem(ToQt(items[i]));
        label->setBuddy(list);
        grid->addWidget(label, r, 2);
        grid->addWidget(list, r, 3);
        return list;
    };
    // The counts are passed by hand and must not exceed the arrays' lengths, because addList reads
    // that many entries.
    comPort_ = addList("&COM Port:", 0, CEligibilityPropertyPage::kComPorts, 4);
    baudRate_ = addList("&Baud Rate:", 1, CEligibilityPropertyPage::kBaudRates, 3);
    // The two lists hold rows 0 and 1 on this side, so the nine edits take rows 2 to 10 and the
    // button lands in row 11.
    row = 2;
    for (const auto& [text, field] : right)
        addEdit(text, field, row++, 2);
    loadOptimal_ = new QPushButton(ToQt("&Load Optimal Settings"), this);
    grid->addWidget(loadOptimal_, row, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    resize(640, 400);

    // The setup sheet opens the page's model when it first shows the page.
    if (!model_.Opened()) model_.OnInitDialog();
    ShowFields();
    connect(loadOptimal_, &QPushButton::clicked, this, [this] {
        // Typed text goes into the model first; otherwise ShowFields would put older model values
        // over every field that the load leaves alone.
        TakeFields();
        model_.OnLoadOptimalSettings();
        ShowFields();
    });
}

// The match is exact: "&Parity:" finds its edit, while "Parity:" gives null. The combo boxes are
// not in edits_, so "&COM Port:" gives null too.
QLineEdit* CEligibilityPropertyPageView::Field(const std::string& label) const {
    for (const auto& [text, edit] : edits_)
        if (text == label) return edit.first;
    return nullptr;
}

void CEligibilityPropertyPageView::TakeFields() {
    for (const auto& [text, edit] : edits_)
        *edit.second = FromQt(edit.first->text());
    model_.comPort = FromQt(comPort_->currentText());
    model_.baudRate = FromQt(baudRate_->currentText());
}

void CEligibilityPropertyPageView::ShowFields() {
    for (const auto& [text, edit] : edits_)
        edit.first->setText(ToQt(*edit.second));
    // Sets the text directly, so the value need not be one of the list's items.
    comPort_->setEditText(ToQt(model_.comPort));
    baudRate_->setEditText(ToQt(model_.baudRate));
}

void CEligibilityPropertyPageView::Ok() {
    TakeFields();
    model_.OnOK();
}

} // namespace corvix::app
