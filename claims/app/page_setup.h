// The page setup: the header and footer templates of printed reports, with
// their time choices, kept in the application profile's section "PageSetup".
// One object lives for the whole run: loaded at start-up, edited in its
// dialog, asked for each printed page's texts, saved at exit (only the values
// that changed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvix {

class CPageSetupDlg {
public:
    static constexpr const char* kSection = "PageSetup";

    // The dialog's fields.
    struct Fields {
        std::string header;
        int32_t headerTime = -1; // 0 file time, 1 system time, -1 none
        std::string footer;
        int32_t footerTime = -1;
        bool operator==(const Fields&) const = default;
    };

    void LoadSettings(const std::string& profilePath);
    void SaveSettings(const std::string& profilePath) const;

    const Fields& Values() const { return fields_; }
    // OK of the dialog takes the edited fields.
    void Accept(const Fields& edited) { fields_ = edited; }

    // The template with its first "&p" replaced by the page number, then its
    // first "&f" by the file name. The time does not change the text.
    std::string FormatHeader(int64_t time, std::string_view fileName, int page) const;
    std::string FormatFooter(int64_t time, std::string_view fileName, int page) const;

private:
    Fields fields_;
    Fields loaded_;
};

// One template filled: "&p" first, then "&f", each only at its first place.
std::string FillPageTemplate(std::string_view text, std::string_view fileName, int page);

} // namespace corvix
