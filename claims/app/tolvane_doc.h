// A report viewer document: a text file's bytes with its path, its title and
// its modified mark. The text widget shows lines without their CR LF; saving
// puts CR LF back, as every text file of the system has, so a file loaded
// and saved unchanged keeps its bytes.
#pragma once

#include <string>
#include <string_view>

namespace corvix {

class CTolvaneDoc {
public:
    // The widget's text (lines ended by LF) from a file's bytes.
    static std::string WidgetText(std::string_view fileBytes);
    // The file's bytes (lines ended by CR LF) from the widget's text.
    static std::string FileBytes(std::string_view widgetText);

    const std::string& PathName() const { return path_; }
    // A document named again (opened or saved) shows its path.
    void SetPathName(std::string_view path) {
        path_ = path;
        title_.clear();
    }
    // The title the window shows: the one given (the system-error file shows
    // as "OPTIONS.ERR", the log as "corvix.out"), else the path, or
    // "Untitled" without one.
    std::string Title() const {
        if (!title_.empty()) return title_;
        return path_.empty() ? std::string("Untitled") : path_;
    }
    void SetTitle(std::string_view title) { title_ = title; }

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified) { modified_ = modified; }

private:
    std::string path_;
    std::string title_;
    bool modified_ = false;
};

// Whether printing asks about portrait mode first: the path's last three
// characters, upper-cased, are the letter I and two digits (an insurance
// report), and the printer is not set to landscape.
bool AsksAboutPortrait(std::string_view path, bool landscape);

inline constexpr const char* kPortraitQuestion =
    "If you print your insurance reports in the current selected mode, the Portrait mode "
    "(vertical), they may be hard to read. To print them in Landscape mode (horizontally), "
    "check <Landscape> in the <Print Setup Dialog Box>, accessed from the <File> menu. Do you "
    "want to continue this printing anyway?";

} // namespace corvix
