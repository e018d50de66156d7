// A secondary id (a payer's PIN or a UPIN) that stands for a provider's tax
// id, and the payer list a PIN is picked from. Stored inside ubtaxids.lst.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::serialization {
class ArchiveReader;
class ArchiveWriter;
} // namespace platform::serialization

namespace corvix {

class CPinInfo {
public:
    static constexpr int32_t kPin = 0;
    static constexpr int32_t kUpin = 1;
    static constexpr uint16_t kSchema = 1;
    static constexpr std::string_view kClassName = "CPinInfo";

    // One payer the user can pick: an insurance of the insurance options.
    struct CPayerInfo {
        std::string payerName;
        int32_t payerKey = 0;
    };

    class CPayerInfoList {
    public:
        // Fills the list from the program directory's UB-92 insurance
        // options; when they do not load or their carrier files do not
        // build, shows "Cannot process before insurance options file is
        // fixed!", keeps the list as it was and returns false.
        bool LoadFromInsuranceOptions();
        // The name of the first payer with the key, or null.
        const std::string* NameOf(int32_t payerKey) const;
        const CPayerInfo* FindByKey(int32_t payerKey) const;

        std::vector<CPayerInfo> entries;
    };

    CPinInfo() = default;
    CPinInfo(std::string id, int32_t key, int32_t kind)
        : idNumber(std::move(id)), payerKey(key), idKind(kind) {}

    void Serialize(platform::serialization::ArchiveWriter& ar) const;
    // The fields after the tag; the tag's class and schema were checked.
    void Deserialize(platform::serialization::ArchiveReader& ar);

    bool operator==(const CPinInfo&) const = default;

    std::string idNumber;
    int32_t payerKey = -1;
    int32_t idKind = kPin;
};

// "PIN", "UPIN", or "" for any other kind.
std::string_view PinKindText(int32_t kind);
// "Not Applicable" for a UPIN; for a PIN the payer's name from the list, or
// `fallback` when no payer has its key.
std::string PayerNameText(const CPinInfo& pin, const CPinInfo::CPayerInfoList& payers,
                          std::string_view fallback);

} // namespace corvix
