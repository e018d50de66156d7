// The setup sheet's "General" page over its model: the claims folder with
// its Browse button, the claim file name, the office numbers ("Office
// Information") with their buttons, and the two extra-settings fields.
#pragma once

#include <QWidget>

#include "claims/dialogs/general_page.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvix::app {

class CGeneralPropertyPageView : public QWidget {
public:
    // Shows the opened model's fields and rows.
    CGeneralPropertyPageView(CGeneralPropertyPage& model, QWidget* parent = nullptr);

    // The controls' texts into the model, and back.
    void TakeFields();
    void ShowFields();
    // Focuses the control the model asked for after a refused OK.
    void ApplyFocus();

    QLineEdit* ClaimsFolderField() const { return folder_; }
    QLineEdit* ClaimFileNameField() const { return fileName_; }
    QLineEdit* ExtraSettings1Field() const { return extra1_; }
    QLineEdit* ExtraSettings2Field() const { return extra2_; }
    QListWidget* NumberList() const { return numbers_; }
    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }

private:
    void ShowRows();

    CGeneralPropertyPage& model_;
    QLineEdit* folder_;
    QPushButton* browse_;
    QLineEdit* fileName_;
    QListWidget* numbers_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QLineEdit* extra1_;
    QLineEdit* extra2_;
};

} // namespace corvix::app
