/*
 * Puts the name text in upper case before the dialog keeps it.
 */
#include "claims/dialogs/org_person_name_dialog.h"

#include "platform/text/text.h"

namespace corvix {

void COrgPersonNameDialog::SetNameText(std::string_view text) {
    name = platform::text::UpperAscii(text);
}

} // namespace corvix
