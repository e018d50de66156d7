/*
 * Lets the user pick a report file and opens it in the text editor. ChooseAndOpenReport gets the
 * chooser's filter and suggested name from the other two functions; a cancelled chooser opens
 * nothing.
 */
#include "claims/dialogs/report_chooser.h"

#include <optional>

#include "claims/dialogs/dialog_runners.h"
#include "claims/output/packaging.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"

namespace corvix {

// Title "Daily" and pattern "*.rpt" give "Daily (*.rpt)|*.rpt|All Files (*.*)|*.*||": pairs of
// shown text and pattern, closed by a double bar.
std::string ReportChooserFilter(std::string_view title, std::string_view pattern) {
    std::string filter(title);
    filter.append(" (").append(pattern).append(")|").append(pattern);
    filter.append("|All Files (*.*)|*.*||");
    return filter;
}

std::string ReportChooserDefaultName(std::string_view directory, std::string_view title,
                                     std::string_view pattern, std::string_view defaultText,
                                     bool anyDate) {
    // A pattern without a star gets the default text unchanged.
    if (pattern.find('*') == std::string_view::npos || title == "Claims")
        return std::string(defaultText);
    const std::string any = "*" + std::string(defaultText);
    if (anyDate) return any;
    // For ".rpt" this is the run date followed by ".rpt", with "UB" in front in a UB-92 run. If
    // nothing matches it, "*.rpt" is suggested instead.
    std::string today = CurrentRunClock().DateMmddyy + std::string(defaultText);
    if (Shell().runType == kRunUb92) today.insert(0, "UB");
    // The name may hold wildcards itself (".s*"): it counts as there when
    // any file matches it.
    const std::string dir = platform::fs::ResolveCase(directory);
    if (platform::fs::FindFiles(dir, today).empty()) return any;
    return today;
}

void ChooseAndOpenReport(std::string_view directory, std::string_view title,
                         std::string_view pattern, std::string_view defaultText, bool anyDate,
                         FileChooser& chooser) {
    FileChooserSpec spec;
    spec.title = "Open";
    spec.filter = ReportChooserFilter(title, pattern);
    spec.defaultName = ReportChooserDefaultName(directory, title, pattern, defaultText, anyDate);
    std::string start(directory);
    // A lone separator is kept, so the root folder does not become an empty path.
    while (start.size() > 1 && EndsWithSeparator(start))
        start.pop_back();
    spec.initialDirectory = platform::fs::ResolveCase(start);
    spec.mustExist = true;
    const std::optional<std::string> chosen = chooser.ChooseOpen(spec);
    if (chosen) OpenInTextEditor(*chosen, true);
}

} // namespace corvix
