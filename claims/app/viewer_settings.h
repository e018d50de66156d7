// The report viewer's settings, one set for all its windows: word wrap, the
// tab stops (dialog units, 4 per character) and the display and printer
// fonts, loaded from the application profile at start-up and saved at exit.
// Word wrap and tab stops are written back only when they changed; the fonts
// always are. Settings that were never loaded (a batch run that ends by
// itself does not load them) write nothing, so they cannot replace the
// user's with blanks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "log_font.h"

namespace corvix {

struct ViewerSettings {
    int32_t wordWrap = 0;
    int32_t tabStops = 32;
    LogFont displayFont;
    LogFont printerFont;

    static constexpr const char* kSection = "Settings";
    static constexpr const char* kFontSection = "Font";
    static constexpr const char* kPrintFontSection = "PrintFont";
    static constexpr int32_t kDefaultTabStops = 32;
    static constexpr int32_t kDisplayHeight = -13;
    // The printer font's height when the printer's resolution is unknown.
    static constexpr int32_t kUnknownPrinterHeight = -62;

    // `printerDpi` is the default printer's vertical resolution, when it
    // could be read; the printer font defaults to 7.5 points at it.
    void Load(const std::string& profilePath, std::optional<int> printerDpi);
    void Save(const std::string& profilePath) const;

    // The printer font's default height: -(75 x dpi) / 720, rounded.
    static int32_t PrinterHeight(std::optional<int> printerDpi);

private:
    bool loaded_ = false;
    int32_t loadedWordWrap_ = 0;
    int32_t loadedTabStops_ = kDefaultTabStops;
};

// The tab-stop dialog's rule: a whole number of characters from 1 to 16.
struct CSetTabStops {
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 16;
    static bool Accepts(int characters) { return characters >= kMinimum && characters <= kMaximum; }
    static int32_t DialogUnits(int characters) { return characters * 4; }
    static int Characters(int32_t dialogUnits) { return dialogUnits / 4; }
};

} // namespace corvix
