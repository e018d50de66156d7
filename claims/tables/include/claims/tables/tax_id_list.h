// The tax-id list of ubtaxids.lst: each provider tax id with the PINs and
// UPINs that stand for it. The UB-92 run resolves provider ids through its
// lookups and refuses to process when the file does not load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "claims/tables/pin_info.h"

namespace corvix {

class CTaxIdInfo {
public:
    static constexpr int32_t kSsn = 0;
    static constexpr int32_t kEin = 1;
    static constexpr int32_t kNoType = 2;
    static constexpr uint16_t kSchema = 1;
    static constexpr std::string_view kClassName = "CTaxIdInfo";

    void Serialize(platform::serialization::ArchiveWriter& ar) const;
    // The fields after the tag. An entry of another schema reads none.
    void Deserialize(platform::serialization::ArchiveReader& ar, uint16_t schema);

    bool operator==(const CTaxIdInfo&) const = default;

    std::string taxId;
    int32_t taxIdType = kNoType;
    std::vector<CPinInfo> secondaryIds;
};

// "SSN", "EIN", or "" for any other type.
std::string_view TaxIdTypeText(int32_t type);

class CTaxIdList {
public:
    static constexpr std::string_view kFileName = "ubtaxids.lst";

    // The list's file in the program directory.
    static std::string FilePath();

    // Fills the empty list from ubtaxids.lst. A missing file is an empty
    // list. Any other failure shows the load message with its reason,
    // empties the list and returns false.
    bool Load();
    // Writes the whole list to ubtaxids.lst through a temporary file, so a
    // failed save keeps the previous file whole; a failure shows the save
    // message with its reason.
    bool Save() const;

    // The file's bytes, and their reading; LoadBytes throws ArchiveError.
    std::string SaveBytes() const;
    void LoadBytes(std::string_view bytes);

    CTaxIdInfo* FindByTaxId(std::string_view taxId);
    CTaxIdInfo* FindByUpin(std::string_view upin);
    CTaxIdInfo* FindByPin(std::string_view pin, int32_t payerKey);
    // Resolves a provider id: a tax id (either case), a PIN of the payer or
    // a UPIN (either case), in list order. On a match `taxId` gets the
    // entry's whole tax id (callers cut it to their width), `taxIdType` its
    // type, and `idType` the type for a tax id, 3 for a PIN, 2 for a UPIN.
    bool LookupProviderId(std::string_view id, int32_t payerKey, std::string& taxId,
                          int32_t& taxIdType, int32_t& idType) const;

    size_t GetSize() const { return entries.size(); }
    void RemoveAll() { entries.clear(); }

    std::vector<std::unique_ptr<CTaxIdInfo>> entries;
};

} // namespace corvix
