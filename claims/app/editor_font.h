// The claim editor's font in the application profile: the section
// "EditorFont" with the logical-font record's six values, the Courier New
// description a profile without a height gives, and the document font the
// editor draws with, made from a description.
#pragma once

#include <string>

#include "claims/editor/editor_doc.h"
#include "log_font.h"

namespace corvix {

inline constexpr const char* kEditorFontSection = "EditorFont";

// The section's description; without a "Height" (or 0): height -13, weight
// 400, upright, not underlined, pitch and family 0x31, "Courier New".
LogFont ReadFontProfile(const std::string& profilePath, const char* section);
void WriteFontProfile(const std::string& profilePath, const char* section, const LogFont& font);

// The document font of a description: its face and weight, the character
// height in pixels (at most 20 for a positive height), always fixed pitch.
EditorFont EditorFontOf(const LogFont& font);

} // namespace corvix
