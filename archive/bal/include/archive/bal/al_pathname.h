// A name of an archive entry or file, with the case rule it is compared
// under, the name it had before the last change, wildcard matching and
// stripping of the directory part.
#pragma once

#include <string>
#include <string_view>

namespace archive::bal {

enum ALCase {
    AL_UPPER = 0,        // upper-cased when set
    AL_LOWER = 1,        // lower-cased when set
    AL_MIXED = 2,        // kept as given, compared exactly
    AL_MIXED_NOCASE = 3, // kept as given, compared ignoring case
};

class ALPathName {
public:
    explicit ALPathName(std::string_view name = "", ALCase caseMode = AL_MIXED_NOCASE);

    const std::string& GetName() const { return mName; }
    const std::string& GetOldName() const { return mOldName; }
    ALCase GetCase() const { return mCase; }
    // Keeps the current name as the old one and applies the case mode.
    void SetName(std::string_view name);

    // Byte comparison under this name's case mode, backslashes taken as
    // slashes: <0, 0 or >0.
    int Compare(std::string_view other) const;
    bool operator==(std::string_view other) const { return Compare(other) == 0; }

    // Matches a wildcard pattern ('*', '?', '[set]', '\' escapes) under the
    // same case handling.
    bool WildCardMatch(std::string_view pattern) const;

    // What follows the last backslash, slash or colon.
    static std::string StripPath(std::string_view name);
    // Replaces the name by its stripped form.
    void StripPath() { SetName(StripPath(mName)); }

private:
    std::string mName;
    std::string mOldName;
    ALCase mCase;
};

} // namespace archive::bal
