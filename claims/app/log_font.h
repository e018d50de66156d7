// A font as the profile keeps it: the logical-font record of the report
// viewer's display and printer fonts (and of the claim editor's), with its
// profile values "Height", "Weight", "Italic", "Underline", "PitchAndFamily"
// and "FaceName".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvix {

struct LogFont {
    // Character height in device pixels as a negative number (a positive
    // one is the cell height).
    int32_t height = 0;
    int32_t weight = 400;
    int32_t italic = 0;
    int32_t underline = 0;
    // Low bits: 1 fixed pitch, 2 variable; high nibble: the family (0x30
    // modern, 0x10 roman, 0x20 swiss, 0x40 script, 0x50 decorative).
    int32_t pitchAndFamily = 0;
    // At most 31 characters.
    std::string faceName;

    bool operator==(const LogFont&) const = default;
};

inline constexpr size_t kFaceNameLimit = 31;
inline constexpr int32_t kFixedPitchModern = 0x31;

// The section's font, or nothing when it has no "Height" (or 0). The face
// name defaults to "System" and is cut to 31 characters.
std::optional<LogFont> LoadLogFont(const std::string& profilePath, const char* section);
// Writes all six values.
void SaveLogFont(const std::string& profilePath, const char* section, const LogFont& font);

// Courier New, normal weight, upright, fixed pitch of the modern family.
LogFont CourierNew(int32_t height);

} // namespace corvix
