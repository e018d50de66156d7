/*
 * Decides whether the HIPAA ID types are complete, which matters for every input format except
 * 837i. Activating the page clears its enabled flag for that same format.
 */
#include "claims/dialogs/hipaa_page.h"

#include "claims/shell/shell_state.h"

namespace corvix {

void CHipaaPropertyPage::OnSetActive() {
    enabled_ = sheet_.InputFormat() != kInput837i;
}

bool CHipaaPropertyPage::CheckComplete(bool is837i) {
    if (is837i) return true;
    const struct {
        int value;
        int list;
        const char* message;
    } checks[] = {
        {federalTaxIdType, kFederalTaxIdList, "You must specify a type for the Federal Tax ID."},
        {relationCodeType, kRelationCodeList,
         "You must specify the type of Patient Relationship Codes used."},
        {providerIdType, kProviderIdList, "You must specify a type for the Provider ID."},
        {attendingIdType, kAttendingIdList,
         "You must specify a type for the Attending Physician ID."},
        {otherAIdType, kOtherAIdList, "You must specify a type for the Other Physician A ID."},
        {otherBIdType, kOtherBIdList, "You must specify a type for the Other Physician B ID."},
    };
    // A negative type counts as not chosen, and only the first one is reported: if
    // relationCodeType and providerIdType are both -1 and the tax ID type is set, only the
    // relationship code warning appears.
    for (const auto& check : checks) {
        if (check.value >= 0) continue;
        ShellPrompter().Warn(check.message);
        // Without a window there is no list to focus, so bringing the page up is left to the
        // caller.
        if (sheet_.HasWindow(kHipaaPage)) {
            sheet_.SetActivePage(kHipaaPage);
            focus_ = check.list;
        }
        return false;
    }
    return true;
}

} // namespace corvix
