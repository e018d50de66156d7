/*
 * Edits the patient statement settings: OnInitDialog loads them into the page's fields, the
 * handlers keep these consistent, and OnOK checks and saves them. The fields are copies, so the
 * stored settings stay as they were until OnOK. The layout list counts from 0 and LabelBoxNb from
 * 1; no choice is -1 on the page and 0 in the settings.
 */
#include "claims/editor/ps_property_page.h"

#include "claims/dialogs/dialog_runners.h"
#include "claims/editor/ps_options.h"
#include "claims/shell/shell_state.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {

// The order matters: position plus 1 is the stored LabelBoxNb, so a text must not be moved.
const std::vector<std::string>& CPSPropertyPage::LayoutTexts() {
    static const std::vector<std::string> kTexts = {
        "1: Current/30-60 days/60-90 days/>90 days/Total",
        "2: Current/30-60 days/60-90 days/>90 days/Total/Ins. pending",
        "3: Total balance/Time balance/Payment due/Other due",
        "4: Total balance/Time balance/Payment due/Other due//Ins. pending",
        "5: Ins. pending/Pat. balance/Total bal./Current bal./Past due",
        "6: All blank",
        "7: /////Ins. Pending",
    };
    return kTexts;
}

void CPSPropertyPage::OnInitDialog() {
    CPSOptions options;
    options.Load(Shell().programDir);
    directory = options.PatStatDir;
    fileName = options.PatStatFilename;
    customerNumber = options.CustomerNumber;
    yes = options.CreditCardBacking != 0;
    no = !yes;
    overwriteLabels = options.LabelBoxOverwrite != 0;
    const int entry = options.LabelBoxNb - 1;
    // LabelBoxNb 3 selects entry 2; 0 or a number beyond the list selects nothing.
    selectedLayout = entry >= 0 && entry < static_cast<int>(LayoutTexts().size()) ? entry : -1;
    layoutListEnabled = overwriteLabels;
}

void CPSPropertyPage::OnBrowse() {
    FileChooserSpec spec;
    spec.defaultName = "claims";
    const std::optional<std::string> chosen = chooser_.ChooseOpen(spec);
    if (!chosen) return;
    // Just the directory of the chosen file is used, with its separator: "data/a.txt" gives
    // "data/".
    const size_t slash = chosen->find_last_of("/\\");
    directory = slash == std::string::npos ? std::string() : chosen->substr(0, slash + 1);
}

void CPSPropertyPage::OnYes() {
    yes = true;
    no = false;
}

void CPSPropertyPage::OnNo() {
    no = true;
    yes = false;
}

void CPSPropertyPage::OnOverwriteLabels() {
    layoutListEnabled = overwriteLabels;
    if (!overwriteLabels) selectedLayout = -1;
}

bool CPSPropertyPage::OnOK() {
    // WriteA1 gives the number six columns and would cut a longer one.
    if (customerNumber.size() > kCustomerNumberChars) {
        ShellPrompter().Ask("Please enter no more than 6 characters.", "",
                            platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
        return false;
    }
    if (overwriteLabels && selectedLayout < 0) {
        ShellPrompter().Ask("If you choose to overwrite the label box number, please select a "
                            "value in the corresponding combo box.",
                            "", platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
        return false;
    }
    // Each setting that Save writes is assigned below, so none is loaded first; a new one must be
    // added here too, or it would fall back to its default.
    CPSOptions options;
    // An empty directory stays empty: it means no statement directory, and
    // a lone separator would make the run search the root directory.
    const std::string dir(platform::text::Trim(directory, platform::text::kWhiteSpace));
    options.PatStatDir = dir.empty() ? dir : WithTrailingSeparator(dir);
    options.PatStatFilename = fileName;
    options.CustomerNumber = customerNumber;
    options.CreditCardBacking = yes ? 1 : 0;
    options.LabelBoxOverwrite = overwriteLabels ? 1 : 0;
    options.LabelBoxNb = selectedLayout + 1;
    // A file that cannot be written closes the page all the same, as it
    // always has.
    options.Save(Shell().programDir);
    return true;
}

} // namespace corvix
