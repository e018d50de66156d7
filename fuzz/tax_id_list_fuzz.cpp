// Feeds ubtaxids.lst contents (read from a practice's disk, possibly
// damaged) to the archive reader through the tax-id list's loading, and
// writes back what was read, which must read again to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "claims/setup/tax_id_list.h"
#include "platform/serialization/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    corvix::CTaxIdList list;
    try {
        list.LoadBytes(bytes);
    } catch (const platform::serialization::ArchiveError&) {
        return 0;
    }
    std::string again = list.SaveBytes();
    corvix::CTaxIdList reread;
    reread.LoadBytes(again); // must not throw
    if (reread.GetSize() != list.GetSize() || reread.SaveBytes() != again) std::abort();
    return 0;
}
