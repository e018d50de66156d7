#include "claims/tables/tax_id_list.h"

#include <cerrno>

#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/serialization/archive.h"
#include "platform/text/text.h"

namespace corvix {

using platform::serialization::ArchiveError;
using platform::serialization::ArchiveReader;
using platform::serialization::ArchiveWriter;

namespace {

// The smallest bytes an entry or a secondary id takes: its tag.
constexpr size_t kMinObjectBytes = 2;
// The box shows at most this much of the reason.
constexpr size_t kMaxReasonChars = 1024;

// Reads one object tag of the list and checks its class. A null slot or a
// reference back to an object already read is refused: every entry and every
// secondary id is owned once.
uint16_t ReadOwnedTag(ArchiveReader& ar, std::string_view expected) {
    auto tag = ar.ReadObjectTag();
    if (tag.kind == ArchiveReader::TagKind::Null)
        throw ArchiveError("the archive holds an empty object slot");
    if (tag.kind == ArchiveReader::TagKind::Reference)
        throw ArchiveError("the archive refers back to an object already read");
    if (tag.className != CTaxIdInfo::kClassName && tag.className != CPinInfo::kClassName)
        throw ArchiveError("the archive holds an object of the unknown class '" + tag.className +
                           "'");
    if (tag.className != expected)
        throw ArchiveError("the archive holds a " + tag.className + " where a " +
                           std::string(expected) + " belongs");
    if (tag.className == CPinInfo::kClassName && tag.schema != CPinInfo::kSchema)
        throw ArchiveError("the archive holds CPinInfo of schema " + std::to_string(tag.schema) +
                           ", expected 1");
    return tag.schema;
}

void ShowBox(const char* head, const std::string& reason) {
    std::string text = head;
    text += "\n\n";
    text += reason.substr(0, kMaxReasonChars);
    ShellPrompter().Ask(text, {}, platform::prompt::Buttons::Ok, platform::prompt::Icon::None);
}

} // namespace

std::string_view TaxIdTypeText(int32_t type) {
    switch (type) {
    case CTaxIdInfo::kSsn:
        return "SSN";
    case CTaxIdInfo::kEin:
        return "EIN";
    default:
        return "";
    }
}

void CTaxIdInfo::Serialize(ArchiveWriter& ar) const {
    ar.WriteString(taxId);
    ar.WriteInt32(taxIdType);
    ar.WriteCount(static_cast<uint32_t>(secondaryIds.size()));
    for (const CPinInfo& pin : secondaryIds) {
        ar.WriteObjectTag(CPinInfo::kClassName, CPinInfo::kSchema);
        pin.Serialize(ar);
    }
}

void CTaxIdInfo::Deserialize(ArchiveReader& ar, uint16_t schema) {
    // Entries of another schema keep their constructed values: nothing of
    // theirs is read.
    if (schema != kSchema) return;
    taxId = ar.ReadString();
    taxIdType = ar.ReadInt32();
    uint32_t count = ar.ReadCount(kMinObjectBytes);
    secondaryIds.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ReadOwnedTag(ar, CPinInfo::kClassName);
        CPinInfo pin;
        pin.Deserialize(ar);
        secondaryIds.push_back(std::move(pin));
    }
}

std::string CTaxIdList::FilePath() {
    return platform::fs::ResolveCase(platform::fs::JoinPath(Shell().programDir, kFileName));
}

std::string CTaxIdList::SaveBytes() const {
    ArchiveWriter ar;
    ar.WriteCount(static_cast<uint32_t>(entries.size()));
    for (const auto& entry : entries) {
        ar.WriteObjectTag(CTaxIdInfo::kClassName, CTaxIdInfo::kSchema);
        entry->Serialize(ar);
    }
    return ar.Bytes();
}

void CTaxIdList::LoadBytes(std::string_view bytes) {
    ArchiveReader ar(bytes);
    uint32_t count = ar.ReadCount(kMinObjectBytes);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t schema = ReadOwnedTag(ar, CTaxIdInfo::kClassName);
        auto entry = std::make_unique<CTaxIdInfo>();
        entry->Deserialize(ar, schema);
        entries.push_back(std::move(entry));
    }
}

bool CTaxIdList::Load() {
    std::string path = FilePath();
    std::string bytes;
    platform::fs::Status st = platform::fs::ReadFile(path, bytes);
    if (st.code == ENOENT) return true;
    std::string reason;
    if (!st) {
        reason = st.message;
    } else {
        try {
            LoadBytes(bytes);
            return true;
        } catch (const ArchiveError& e) {
            reason = e.what();
        }
    }
    RemoveAll();
    ShowBox("An error occurred while trying to load the list of Tax IDs!", reason);
    return false;
}

bool CTaxIdList::Save() const {
    std::string reason;
    try {
        platform::fs::Status st = platform::fs::WriteFileAtomically(FilePath(), SaveBytes());
        if (st) return true;
        reason = st.message;
    } catch (const ArchiveError& e) {
        reason = e.what();
    }
    ShowBox("An error occurred while trying to save the list of Tax IDs!", reason);
    return false;
}

CTaxIdInfo* CTaxIdList::FindByTaxId(std::string_view taxId) {
    for (auto& e : entries)
        if (e->taxId == taxId) return e.get();
    return nullptr;
}

CTaxIdInfo* CTaxIdList::FindByUpin(std::string_view upin) {
    for (auto& e : entries)
        for (const CPinInfo& p : e->secondaryIds)
            if (p.idKind == CPinInfo::kUpin && platform::text::EqualsNoCase(p.idNumber, upin))
                return e.get();
    return nullptr;
}

CTaxIdInfo* CTaxIdList::FindByPin(std::string_view pin, int32_t payerKey) {
    for (auto& e : entries)
        for (const CPinInfo& p : e->secondaryIds)
            if (p.idKind == CPinInfo::kPin && p.payerKey == payerKey && p.idNumber == pin)
                return e.get();
    return nullptr;
}

bool CTaxIdList::LookupProviderId(std::string_view id, int32_t payerKey, std::string& taxId,
                                  int32_t& taxIdType, int32_t& idType) const {
    using platform::text::EqualsNoCase;
    for (const auto& e : entries) {
        if (EqualsNoCase(e->taxId, id)) {
            taxId = e->taxId;
            taxIdType = idType = e->taxIdType;
            return true;
        }
        for (const CPinInfo& p : e->secondaryIds) {
            int32_t found = -1;
            if (p.idKind == CPinInfo::kPin && p.payerKey == payerKey &&
                EqualsNoCase(p.idNumber, id))
                found = 3;
            else if (p.idKind == CPinInfo::kUpin && EqualsNoCase(p.idNumber, id))
                found = 2;
            if (found >= 0) {
                taxId = e->taxId;
                taxIdType = e->taxIdType;
                idType = found;
                return true;
            }
        }
    }
    return false;
}

} // namespace corvix
