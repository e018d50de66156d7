/*
 * Collects edit messages per claim, keyed by the claim number in decimal; GetText returns a
 * modifiable reference, which AppendText relies on.
 */
#include "claims/shell/edit_message_map.h"

#include "claims/shell/shell_process.h"

namespace corvix {

void CEditMessageMap::AppendText(long claimNumber, std::string_view text) {
    GetText(claimNumber).append(text);
}

std::string& CEditMessageMap::GetText(long claimNumber) {
    return texts_[std::to_string(claimNumber)];
}

CEditMessageMap& EditMessageMap() {
    return TheShellProcess().editMessages;
}

} // namespace corvix
