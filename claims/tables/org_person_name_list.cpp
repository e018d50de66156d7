/*
 * Keeps a list of names with a type for each, one list per role, and stores it as a binary archive
 * in the program directory. Load picks the role, and Save later writes to the file of that same
 * role. Lookups that find no name fall back on a default type stored with the list. Failures to
 * read or write are shown to the user and returned as false.
 */
#include "claims/tables/org_person_name_list.h"

#include <cerrno>

#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/serialization/archive.h"

namespace corvix {

using platform::serialization::ArchiveError;
using platform::serialization::ArchiveReader;
using platform::serialization::ArchiveWriter;

namespace {

// The smallest bytes a name takes: its length byte and its type.
constexpr size_t kMinNameBytes = 5;

void ShowBox(const char* head, const std::string& reason) {
    ShellPrompter().Ask(std::string(head) + "\n\n" + reason, {}, platform::prompt::Buttons::Ok,
                        platform::prompt::Icon::None);
}

} // namespace

// An empty result means the role has no list file; FilePath passes this on as an empty path, which
// Load and Save report as an error.
std::string_view COrgPersonNameList::RoleFileName(int role) {
    switch (role) {
    case kResponsibleParty:
        return "ubrspnam.lst";
    case kInsured:
        return "ubinsnam.lst";
    case kAttendingPhysician:
        return "ubattnam.lst";
    case kOtherPhysicianA:
        return "ubotanam.lst";
    case kOtherPhysician:
        return "ubotbnam.lst";
    default:
        return "";
    }
}

std::string_view COrgPersonNameList::RoleTitle(int role) {
    switch (role) {
    case kResponsibleParty:
        return "Responsible Party Names";
    case kInsured:
        return "Insured Names";
    case kAttendingPhysician:
        return "Attending Physician Names";
    case kOtherPhysician:
        return "Other Physician Names";
    default:
        return "";
    }
}

std::string COrgPersonNameList::FilePath(int role) {
    std::string_view name = RoleFileName(role);
    if (name.empty()) return {};
    return platform::fs::ResolveCase(platform::fs::JoinPath(Shell().programDir, name));
}

// The layout is the default type, the count, then a name and type for each entry. LoadBytes reads
// in exactly this order, so a change here must be made there too, and files already stored would
// no longer fit.
std::string COrgPersonNameList::SaveBytes() const {
    ArchiveWriter ar;
    ar.WriteInt32(defaultType);
    ar.WriteCount(static_cast<uint32_t>(names_.size()));
    for (const auto& [name, type] : names_) {
        ar.WriteString(name);
        ar.WriteInt32(type);
    }
    return ar.Bytes();
}

// Entries are added to those already in memory, as names_ is not cleared first. If an ArchiveError
// comes partway through, the default type and names read so far remain.
void COrgPersonNameList::LoadBytes(std::string_view bytes) {
    ArchiveReader ar(bytes);
    defaultType = ar.ReadInt32();
    uint32_t count = ar.ReadCount(kMinNameBytes);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = ar.ReadString();
        int32_t type = ar.ReadInt32();
        // A name written twice keeps the type read last.
        names_[std::move(name)] = type;
    }
}

// The role changes even when loading fails, so a following Save goes to the new role's file.
bool COrgPersonNameList::Load(int newRole) {
    role = newRole;
    std::string path = FilePath(role);
    std::string reason;
    if (path.empty()) {
        reason = "There is no name list for role " + std::to_string(role) + ".";
    } else {
        std::string bytes;
        platform::fs::Status st = platform::fs::ReadFile(path, bytes);
        // A list that was never saved has no file yet. That counts as success and leaves the
        // contents as they are, so this test must stand before the general error test.
        if (st.code == ENOENT) return true;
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
    }
    ShowBox("An error occurred while trying to load the list of names!", reason);
    return false;
}

// SaveBytes runs inside the try block, so a name the archive cannot hold ends in the message box
// like a failed write.
bool COrgPersonNameList::Save() const {
    std::string path = FilePath(role);
    std::string reason;
    if (path.empty()) {
        reason = "There is no name list for role " + std::to_string(role) + ".";
    } else {
        try {
            platform::fs::Status st = platform::fs::WriteFileAtomically(path, SaveBytes());
            if (st) return true;
            reason = st.message;
        } catch (const ArchiveError& e) {
            reason = e.what();
        }
    }
    ShowBox("An error occurred while trying to save the list of names!", reason);
    return false;
}

// Returns a pointer to the stored type itself, or null for an unknown name. Do not keep it past a
// removal of that name.
const int32_t* COrgPersonNameList::Lookup(std::string_view name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &it->second;
}

// A known name gets the new type and no second entry is made.
void COrgPersonNameList::SetAt(std::string_view name, int32_t type) {
    auto it = names_.find(name);
    if (it != names_.end())
        it->second = type;
    else
        names_.emplace(std::string(name), type);
}

bool COrgPersonNameList::RemoveKey(std::string_view name) {
    auto it = names_.find(name);
    if (it == names_.end()) return false;
    names_.erase(it);
    return true;
}

// An unknown name gives defaultType, so the result alone does not tell whether the name is listed;
// use Lookup for that.
int32_t COrgPersonNameList::TypeOf(std::string_view name) const {
    const int32_t* type = Lookup(name);
    return type ? *type : defaultType;
}

} // namespace corvix
