// The setup sheet's "Claims" page over its model: the input format, the six
// name boxes of the claim form with their type and format, the selected
// row's controls, the coding method and the paper-claims policy.
#pragma once

#include <QWidget>

#include "claims/dialogs/claims_page.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace corvix::app {

class CClaimsPropertyPageView : public QWidget {
public:
    // Shows the opened model's rows and fields.
    CClaimsPropertyPageView(CClaimsPropertyPage& model, QWidget* parent = nullptr);

    // The lists' choices into the model, and the model into the controls.
    void TakeFields();
    void ShowFields();
    void ApplyFocus();

    QComboBox* InputFormatList() const { return input_; }
    QTreeWidget* NameList() const { return list_; }
    QGroupBox* NameGroup() const { return group_; }
    QRadioButton* TypeRadio(int type) const { return radios_[type]; }
    QLabel* FormatLabel() const { return formatLabel_; }
    QComboBox* FormatList() const { return format_; }
    QPushButton* ManageButton() const { return manage_; }
    QComboBox* CodingMethodList() const { return coding_; }
    QComboBox* PaperClaimsList() const { return paper_; }

private:
    void ShowRows();
    void ShowSelectedRow();

    CClaimsPropertyPage& model_;
    QComboBox* input_;
    QTreeWidget* list_;
    QGroupBox* group_;
    QRadioButton* radios_[3];
    QLabel* formatLabel_;
    QComboBox* format_;
    QPushButton* manage_;
    QComboBox* coding_;
    QComboBox* paper_;
};

} // namespace corvix::app
