// The setup sheet's "Eligibility" page over its model: the eligibility
// package's line, modem and dialling settings, with "Load Optimal Settings".
// The sheet calls Ok when it closes with OK.
#pragma once

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "claims/dialogs/eligibility_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace corvix::app {

class CEligibilityPropertyPageView : public QWidget {
public:
    CEligibilityPropertyPageView(CEligibilityPropertyPage& model, QWidget* parent = nullptr);

    void Ok();
    // Takes the controls' values into the model (the setup sheet does before
    // its OK).
    void TakeFields();

    // The edit beside a label ("&Ixo Id:"); null when there is none.
    QLineEdit* Field(const std::string& label) const;
    QComboBox* ComPortList() const { return comPort_; }
    QComboBox* BaudRateList() const { return baudRate_; }
    QPushButton* LoadOptimalButton() const { return loadOptimal_; }

private:
    void ShowFields();

    CEligibilityPropertyPage& model_;
    std::vector<std::pair<std::string, std::pair<QLineEdit*, std::string*>>> edits_;
    QComboBox* comPort_;
    QComboBox* baudRate_;
    QPushButton* loadOptimal_;
};

} // namespace corvix::app
