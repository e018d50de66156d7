#include "claims/dialogs/extra_payer_info_dialog.h"

#include <cstdio>

#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/extra_payer_names.h"
#include "claims/tables/payor_data.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// Where the payer id begins on a line: after the 40-character name and a
// blank.
constexpr size_t kPayerIdColumn = 41;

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
            if (selected_ < 0 && entry->payerId == payerId) selected_ = i;
        }
    }
    if (selected_ < 0 && !lines_.empty()) selected_ = 0;
    nameText_ = name;
}

void CExtraPayerInfoDlg::SelectLine(int line) {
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
    auto refuse = [](const std::string& text) {
        ShellPrompter().Ask(text, {}, Buttons::Ok, Icon::Warning);
        return false;
    };
    const std::string typed(platform::text::Trim(nameText_, kWhiteSpace));
    if (typed.empty())
        return refuse("You need to enter the Extra Payer Name, as it is spelled on your claims.");
    const std::string& line = lines_[static_cast<size_t>(selected_)];
    std::string_view rest =
        line.size() > kPayerIdColumn ? std::string_view(line).substr(kPayerIdColumn) : "";
    const std::string chosenId(platform::text::Trim(rest, kWhiteSpace));
    // The dialog takes only what xtraPr.dat can give back: the line it
    // would save must pass the loader's own check, or the name would be
    // lost (with every name after it) the next time the list is read.
    if (typed.find('|') != std::string::npos)
        return refuse("The Extra Payer Name cannot contain the character '|'.");
    CExtraPayerNamesItem check;
    if (!check.Parse(typed + "|" + chosenId)) {
        CExtraPayerNamesItem nameOnly;
        if (!nameOnly.Parse(typed + "|ABCD"))
            return refuse("The Extra Payer Name needs at least one letter or digit.");
        return refuse("The payer id of the selected payer, '" + chosenId +
                      "', is not 4 to 8 characters long: it cannot be saved for an Extra Payer "
                      "Name. Select another payer.");
    }
    payerId = chosenId;
    name = typed;
    return true;
}

} // namespace corvix
