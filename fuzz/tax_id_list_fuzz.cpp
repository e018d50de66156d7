// Feeds the archive-format lists of a practice's disk (possibly damaged) to
// their loading: ubtaxids.lst through the tax-id list, and the same bytes as
// a person and organisation name list. What was read is written back and
// must read again to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "claims/tables/org_person_name_list.h"
#include "claims/tables/tax_id_list.h"
#include "platform/serialization/archive.h"

namespace {

void TaxIds(std::string_view bytes) {
    corvix::CTaxIdList list;
    try {
        list.LoadBytes(bytes);
    } catch (const platform::serialization::ArchiveError&) {
        return;
    }
    std::string again = list.SaveBytes();
    corvix::CTaxIdList reread;
    reread.LoadBytes(again); // must not throw
    if (reread.GetSize() != list.GetSize() || reread.SaveBytes() != again) std::abort();
}

void Names(std::string_view bytes) {
    corvix::COrgPersonNameList list;
    try {
        list.LoadBytes(bytes);
    } catch (const platform::serialization::ArchiveError&) {
        return;
    }
    std::string again = list.SaveBytes();
    corvix::COrgPersonNameList reread;
    reread.LoadBytes(again); // must not throw
    if (reread.Names() != list.Names() || reread.defaultType != list.defaultType ||
        reread.SaveBytes() != again)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TaxIds(bytes);
    Names(bytes);
    return 0;
}
