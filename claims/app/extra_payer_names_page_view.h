// The setup sheet's "Payer Names" page over its model: the sorted list of
// extra payer names (bold), its buttons, and the selected name's
// standardized names and payer id. The sheet adds the page and calls the
// model's Ok or Cancel when it closes.
#pragma once

#include <QWidget>

#include "claims/dialogs/extra_payer_names_page.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace corvix::app {

class CExtraPayerNamesPPView : public QWidget {
public:
    // Shows the opened model's lines and details.
    CExtraPayerNamesPPView(CExtraPayerNamesPP& model, QWidget* parent = nullptr);

    QListWidget* NameList() const { return names_; }
    QPlainTextEdit* DetailsField() const { return details_; }
    QLabel* PayerIdLabel() const { return payerId_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }

private:
    void Refresh();
    void RefreshDetails();

    CExtraPayerNamesPP& model_;
    QListWidget* names_;
    QPlainTextEdit* details_;
    QLabel* payerId_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};

} // namespace corvix::app
