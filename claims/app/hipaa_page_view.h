// The setup sheet's "HIPAA" page over its model: the tax-id and relationship
// code types, the four id types of the "ID Numbers" group, the explanation
// with "&Manage HIPAA ID List...", and the five check boxes.
#pragma once

#include <QWidget>

#include <map>

#include "claims/dialogs/hipaa_page.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace corvix::app {

class CHipaaPropertyPageView : public QWidget {
public:
    CHipaaPropertyPageView(CHipaaPropertyPage& model, QWidget* parent = nullptr);

    void TakeFields();
    // The fields and the enabled state the model holds.
    void ShowFields();
    void ApplyFocus();

    // A type list by its control id (CHipaaPropertyPage::TypeList).
    QComboBox* TypeList(int id) const { return lists_.at(id); }
    QPushButton* ManageButton() const { return manage_; }
    QCheckBox* CheckBox(int index) const { return checks_[index]; }

private:
    CHipaaPropertyPage& model_;
    std::map<int, QComboBox*> lists_;
    QPushButton* manage_;
    QCheckBox* checks_[5];
};

} // namespace corvix::app
