/*
 * Lets the user pick one payer from the shared list and type the name used for it. Start builds a
 * fixed-column line per payer and preselects one, SelectLine records the choice, and Ok reads the
 * payer id back out of the chosen line. The payerId and name fields carry the values in to Start
 * and out of Ok, which changes them only when both checks pass.
 */
#include "claims/setup/extra_payer_info_dialog.h"

#include <cstdio>

#include "claims/setup/payor_data.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// Where the payer id begins on a line: after the 40-character name and a
// blank.
constexpr size_t kPayerIdColumn = 41;

// Both parts are cut as well as padded, 51 characters at most, so the id starts at column 41
// however long the name is.
std::string PayerLine(std::string_view name, std::string_view payerId) {
    char line[64];
    std::snprintf(line, sizeof line, "%-40.40s %-10.10s", std::string(name).c_str(),
                  std::string(payerId).c_str());
    return line;
}

} // namespace

void CExtraPayerInfoDlg::Start() {
    lines_.clear();
    selected_ = -1;
    if (payers) {
        for (int i = 0; i < payers->GetCount(); ++i) {
            const PayorEntry* entry = payers->GetAt(i);
            lines_.push_back(PayerLine(entry->name, entry->payerId));
            // The first entry with the current id wins over later duplicates.
            if (selected_ < 0 && entry->payerId == payerId) selected_ = i;
        }
    }
    if (selected_ < 0 && !lines_.empty()) selected_ = 0;
    nameText_ = name;
}

void CExtraPayerInfoDlg::SelectLine(int line) {
    // Anything outside the list becomes -1, which Ok refuses.
    selected_ = line >= 0 && static_cast<size_t>(line) < lines_.size() ? line : -1;
}

bool CExtraPayerInfoDlg::Ok() {
    using platform::prompt::Buttons;
    using platform::prompt::Icon;
    if (selected_ < 0) {
        ShellPrompter().Ask("You need to select a payer name in the list box.", {}, Buttons::Ok,
                            Icon::Warning);
        return false;
    }
    // A name of blanks passes this check and is stored empty.
    if (nameText_.empty()) {
        ShellPrompter().Ask("You need to enter the Extra Payer Name, as it is spelled on your "
                            "claims.",
                            {}, Buttons::Ok, Icon::Warning);
        return false;
    }
    const std::string& line = lines_[static_cast<size_t>(selected_)];
    std::string_view rest =
        line.size() > kPayerIdColumn ? std::string_view(line).substr(kPayerIdColumn) : "";
    payerId = platform::text::Trim(rest, kWhiteSpace);
    name = platform::text::Trim(nameText_, kWhiteSpace);
    return true;
}

} // namespace corvix
