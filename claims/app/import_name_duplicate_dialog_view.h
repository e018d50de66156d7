// The "Duplicate Found" question's window: the question-mark icon, the
// question and five buttons, each closing the dialog with its result.
#pragma once

#include <QDialog>

#include <vector>

#include "claims/dialogs/import_name_duplicate_dialog.h"

class QPushButton;

namespace corvix::app {

class CImportNameDuplicateErrorDialogView : public QDialog {
public:
    CImportNameDuplicateErrorDialogView(const CImportNameDuplicateErrorDialog& model,
                                        QWidget* parent = nullptr);

    // "&Yes", "Yes &All", "&No", "N&o All", "Cancel", in that order.
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }

    // Esc and the close box answer Cancel.
    void reject() override;

private:
    std::vector<QPushButton*> buttons_;
};

} // namespace corvix::app
