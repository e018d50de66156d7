// The print-summary dialog's rules without its window: what the claim
// editor prints (the active claim, all the claims of the summary, the
// summary file) and in which quality, with the pairing of its check boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvix {

// The dialog's control ids.
enum PrintSummaryControl : int {
    kPrintActiveClaim = 1074,
    kPrintAllClaims = 1075,
    kPrintSummaryFile = 1076,
    kPrintHighQuality = 1079,
    kPrintDraft = 1080,
};

// The five check values, 0 or 1.
struct PrintSummaryChecks {
    int32_t activeClaim = 0;
    int32_t allClaims = 0;
    int32_t summaryFile = 0;
    int32_t draft = 0;
    int32_t highQuality = 0;

    bool operator==(const PrintSummaryChecks&) const = default;
};

class CPrintSummary {
public:
    // "Printing on: " and the printer's name, or "(no printer)" when the
    // machine has none.
    static std::string LabelFor(std::string_view printerName);
    static constexpr const char* kNoPrinterText = "(no printer)";

    // Opening: the check values go to the controls, then "High Quality" is
    // checked.
    void Open();
    // A click on a check box: "The active claim" and "All the claims of the
    // summary" exclude each other when checked; "High Quality" and "Draft"
    // keep exactly one checked, and clicking the checked one keeps it.
    void Click(int control);
    // OK: the controls' states become the check values. Cancel leaves them.
    void Ok() { values = controls; }

    bool Checked(int control) const;

    std::string label;
    PrintSummaryChecks values;
    PrintSummaryChecks controls;
};

} // namespace corvix
