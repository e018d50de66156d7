// The "Processing Results" dialog drawn with Qt over its model.
#pragma once

#include <QDialog>

namespace corvix {
class CErrorsDlg;
}

namespace corvix::app {

class CErrorsDlgView final : public QDialog {
public:
    CErrorsDlgView(CErrorsDlg& model, QWidget* parent = nullptr);
};

// Runs the dialog modally; Ok for "Open the summary file", Cancel otherwise.
int RunErrorsDialog(CErrorsDlg& model, QWidget* parent);

} // namespace corvix::app
