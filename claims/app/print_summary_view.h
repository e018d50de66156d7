// The print-summary dialog, "Printing Summary & Claims": the printer label,
// what to print and in which quality, as a thin Qt view over CPrintSummary.
#pragma once

#include <QDialog>

#include <map>

#include "claims/editor/print_summary.h"

class QCheckBox;
class QLabel;

namespace corvix::app {

class CPrintSummaryView final : public QDialog {
public:
    // Shows the model's label and, as the dialog opens, its check values
    // with "High Quality" checked.
    explicit CPrintSummaryView(CPrintSummary& model, QWidget* parent = nullptr);

    QCheckBox* Box(int control) const { return boxes_.at(control); }
    QLabel* Label() const { return label_; }

    void accept() override;

private:
    void Sync();

    CPrintSummary& model_;
    QLabel* label_ = nullptr;
    std::map<int, QCheckBox*> boxes_;
};

} // namespace corvix::app
