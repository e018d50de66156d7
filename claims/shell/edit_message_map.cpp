#include "claims/shell/edit_message_map.h"

namespace corvix {

void CEditMessageMap::AppendText(long claimNumber, std::string_view text) { GetText(claimNumber).append(text); }

std::string& CEditMessageMap::GetText(long claimNumber) { return texts_[std::to_string(claimNumber)]; }

CEditMessageMap& EditMessageMap() {
    static CEditMessageMap map;
    return map;
}

} // namespace corvix
