/*
 * Converts a font record to and from one section of a profile, a value per field. Loading treats
 * the height as the sign that a font is stored at all; saving writes whatever the record holds.
 */
#include "log_font.h"

#include "platform/profile/profile.h"

namespace corvix {

std::optional<LogFont> LoadLogFont(const std::string& profilePath, const char* section) {
    namespace profile = platform::profile;
    LogFont font;
    font.height = profile::GetInt(profilePath, section, "Height", 0);
    if (font.height == 0) return std::nullopt;
    // A missing weight loads as 0, not as the 400 a fresh LogFont starts with.
    font.weight = profile::GetInt(profilePath, section, "Weight", 0);
    font.italic = profile::GetInt(profilePath, section, "Italic", 0);
    font.underline = profile::GetInt(profilePath, section, "Underline", 0);
    font.pitchAndFamily = profile::GetInt(profilePath, section, "PitchAndFamily", 0);
    font.faceName = profile::GetString(profilePath, section, "FaceName", "System");
    // A 40-character name keeps its first 31.
    if (font.faceName.size() > kFaceNameLimit) font.faceName.resize(kFaceNameLimit);
    return font;
}

// Nothing is checked here: a font of height 0 is written, but LoadLogFont then reports no font.
void SaveLogFont(const std::string& profilePath, const char* section, const LogFont& font) {
    namespace profile = platform::profile;
    profile::WriteString(profilePath, section, "Height", std::to_string(font.height));
    profile::WriteString(profilePath, section, "Weight", std::to_string(font.weight));
    profile::WriteString(profilePath, section, "Italic", std::to_string(font.italic));
    profile::WriteString(profilePath, section, "Underline", std::to_string(font.underline));
    profile::WriteString(profilePath, section, "PitchAndFamily",
                         std::to_string(font.pitchAndFamily));
    profile::WriteString(profilePath, section, "FaceName", font.faceName);
}

// The height is stored as given, sign included; italic and underline keep their zero defaults.
LogFont CourierNew(int32_t height) {
    LogFont font;
    font.height = height;
    font.weight = 400;
    font.pitchAndFamily = kFixedPitchModern;
    font.faceName = "Courier New";
    return font;
}

} // namespace corvix
