/*
 * Keeps the ticks of a print dialog as a working copy: Open fills it from `values`, Click changes
 * it and Checked reads it back. The claim choices and the quality choices are two exclusive pairs
 * that behave differently.
 */
#include "claims/editor/print_summary.h"

namespace corvix {

std::string CPrintSummary::LabelFor(std::string_view printerName) {
    return "Printing on: " +
           (printerName.empty() ? std::string(kNoPrinterText) : std::string(printerName));
}

void CPrintSummary::Open() {
    controls = values;
    controls.highQuality = 1;
}

// Clicking a ticked claim choice clears it, so both may be off; ticking one clears the other. The
// quality pair acts like radio buttons: a second click on the same one changes nothing.
void CPrintSummary::Click(int control) {
    PrintSummaryChecks& c = controls;
    switch (control) {
    case kPrintActiveClaim:
        c.activeClaim = c.activeClaim ? 0 : 1;
        if (c.activeClaim) c.allClaims = 0;
        break;
    case kPrintAllClaims:
        c.allClaims = c.allClaims ? 0 : 1;
        if (c.allClaims) c.activeClaim = 0;
        break;
    case kPrintSummaryFile:
        c.summaryFile = c.summaryFile ? 0 : 1;
        break;
    case kPrintHighQuality:
        c.highQuality = 1;
        c.draft = 0;
        break;
    case kPrintDraft:
        c.draft = 1;
        c.highQuality = 0;
        break;
    default:
        break;
    }
}

bool CPrintSummary::Checked(int control) const {
    switch (control) {
    case kPrintActiveClaim:
        return controls.activeClaim != 0;
    case kPrintAllClaims:
        return controls.allClaims != 0;
    case kPrintSummaryFile:
        return controls.summaryFile != 0;
    case kPrintHighQuality:
        return controls.highQuality != 0;
    case kPrintDraft:
        return controls.draft != 0;
    default:
        return false;
    }
}

} // namespace corvix
