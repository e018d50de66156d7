/*
 * Loads the viewer settings from a profile and writes them back; Load also records the values that
 * Save later compares against.
 */
#include "viewer_settings.h"

#include <cmath>

#include "platform/profile/profile.h"

namespace corvix {

int32_t ViewerSettings::PrinterHeight(std::optional<int> printerDpi) {
    if (!printerDpi || *printerDpi <= 0) return kUnknownPrinterHeight;
    // The size is 75 tenths of a point, with 720 tenths to the inch: 600 dpi gives 62.5, which
    // lround takes away from zero, so the height is -63.
    return static_cast<int32_t>(-std::lround(75.0 * *printerDpi / 720.0));
}

void ViewerSettings::Load(const std::string& profilePath, std::optional<int> printerDpi) {
    namespace profile = platform::profile;
    wordWrap = profile::GetInt(profilePath, kSection, "WordWrap", 0);
    tabStops = profile::GetInt(profilePath, kSection, "TabStops", kDefaultTabStops);
    loaded_ = true;
    // Recorded after the defaults are filled in, so a default that nobody changed is not written
    // to the profile.
    loadedWordWrap_ = wordWrap;
    loadedTabStops_ = tabStops;
    displayFont = LoadLogFont(profilePath, kFontSection).value_or(CourierNew(kDisplayHeight));
    printerFont =
        LoadLogFont(profilePath, kPrintFontSection).value_or(CourierNew(PrinterHeight(printerDpi)));
}

void ViewerSettings::Save(const std::string& profilePath) const {
    namespace profile = platform::profile;
    if (profilePath.empty() || !loaded_) return;
    if (tabStops != loadedTabStops_)
        profile::WriteString(profilePath, kSection, "TabStops", std::to_string(tabStops));
    if (wordWrap != loadedWordWrap_)
        profile::WriteString(profilePath, kSection, "WordWrap", std::to_string(wordWrap));
    SaveLogFont(profilePath, kFontSection, displayFont);
    SaveLogFont(profilePath, kPrintFontSection, printerFont);
}

} // namespace corvix
