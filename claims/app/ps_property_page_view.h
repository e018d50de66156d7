// The setup sheet's "Patient Statements" page over its model: the statement
// directory with its Browse button and the file pattern ("File
// Information"), the card backing, the customer number and the label-set
// override ("Data Information"). The sheet calls Ok when it closes with OK.
#pragma once

#include <QWidget>

#include "claims/editor/ps_property_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace corvix::app {

class CPSPropertyPageView : public QWidget {
public:
    // Opens the model (OnInitDialog) and shows its fields.
    CPSPropertyPageView(CPSPropertyPage& model, QWidget* parent = nullptr);

    // Takes the controls' values into the model and runs its OK; false when
    // the page must stay open.
    bool Ok();

    QLineEdit* DirectoryField() const { return directory_; }
    QLineEdit* FileNameField() const { return fileName_; }
    QLineEdit* CustomerNumberField() const { return customer_; }
    QPushButton* BrowseButton() const { return browse_; }
    QRadioButton* YesButton() const { return yes_; }
    QRadioButton* NoButton() const { return no_; }
    QCheckBox* OverwriteBox() const { return overwrite_; }
    QComboBox* LayoutList() const { return layouts_; }

private:
    void TakeFields();
    void ShowFields();

    CPSPropertyPage& model_;
    QLineEdit* directory_;
    QPushButton* browse_;
    QLineEdit* fileName_;
    QRadioButton* yes_;
    QRadioButton* no_;
    QLineEdit* customer_;
    QCheckBox* overwrite_;
    QComboBox* layouts_;
};

} // namespace corvix::app
