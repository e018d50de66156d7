/*
 * Reads and writes a font description in the profile and turns it into the editor's font, with
 * defaults for missing values.
 */
#include "editor_font.h"

#include <cstdlib>

#include "claims/editor/editor_geometry.h"

namespace corvix {

LogFont ReadFontProfile(const std::string& profilePath, const char* section) {
    if (auto font = LoadLogFont(profilePath, section)) return *font;
    return CourierNew(-13);
}

void WriteFontProfile(const std::string& profilePath, const char* section, const LogFont& font) {
    SaveLogFont(profilePath, section, font);
}

EditorFont EditorFontOf(const LogFont& font) {
    EditorFont f;
    f.face = font.faceName.empty() ? std::string("Courier New") : font.faceName;
    // Only a positive height is clamped; a negative one loses its sign, so -13 gives 13, and zero
    // becomes 13 below.
    f.height = font.height > 0 ? ClampFontHeight(font.height) : std::abs(font.height);
    if (f.height == 0) f.height = 13;
    f.weight = font.weight > 0 ? font.weight : 400;
    f.fixedPitch = true;
    return f;
}

} // namespace corvix
