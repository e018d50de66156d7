// The person and organisation name lists of the UB-92 name roles: each name
// the practice knows with its type, and the type of names not in the list.
// Stored in the program directory in the archive format.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace corvix {

class COrgPersonNameList {
public:
    static constexpr int32_t kPerson = 0;
    static constexpr int32_t kOrganization = 1;
    // The role of a list that was never loaded.
    static constexpr int kNoRole = 65535;
    static constexpr int kResponsibleParty = 0;
    static constexpr int kInsured = 1;
    static constexpr int kAttendingPhysician = 2;
    static constexpr int kOtherPhysicianA = 3;
    static constexpr int kOtherPhysician = 4;

    // The file of a role ("ubrspnam.lst" ...), empty for an unknown role.
    static std::string_view RoleFileName(int role);
    // How the setup names a role's list ("Responsible Party Names" ...);
    // empty for role 3, which no setup choice opens, and unknown roles.
    static std::string_view RoleTitle(int role);
    // The role's file in the program directory, empty for an unknown role.
    static std::string FilePath(int role);

    // Sets the role and reads its file into the list. A missing file is an
    // empty list and true. Any other failure shows the load message with its
    // reason and returns false; what was read before it stays.
    bool Load(int role);
    // Writes the list to its role's file through a temporary file, so that a
    // failed save keeps the previous file whole; a failure shows the save
    // message with its reason.
    bool Save() const;

    // The file's bytes (names in byte order, so the output is reproducible),
    // and their reading; LoadBytes throws ArchiveError, keeping what it read.
    std::string SaveBytes() const;
    void LoadBytes(std::string_view bytes);

    // Map access: names compare exactly.
    const int32_t* Lookup(std::string_view name) const;
    void SetAt(std::string_view name, int32_t type);
    bool RemoveKey(std::string_view name);
    const std::map<std::string, int32_t, std::less<>>& Names() const { return names_; }
    size_t GetCount() const { return names_.size(); }

    // The UB-92 run's decision: the name's type, or the default type.
    int32_t TypeOf(std::string_view name) const;

    int role = kNoRole;
    int32_t defaultType = kPerson;

private:
    std::map<std::string, int32_t, std::less<>> names_;
};

} // namespace corvix
