/*
 * Keeps the header and footer settings of printed pages in a profile and fills their templates
 * with the file name and page number. Loading also takes a snapshot, and saving compares against
 * it to write only what changed.
 */
#include "page_setup.h"

#include "platform/profile/profile.h"

namespace corvix {
namespace {

// Replaces only the first occurrence; text without the token comes back as it was.
std::string ReplaceFirst(std::string text, std::string_view token, std::string_view value) {
    const size_t at = text.find(token);
    if (at == std::string::npos) return text;
    return text.substr(0, at) + std::string(value) + text.substr(at + token.size());
}

} // namespace

// The page number goes in first, so a "&p" inside the file name is left alone: "&f, &p" with
// "a&p.txt" and page 3 gives "a&p.txt, 3". A repeated token stays, as in "&p of &p", which gives
// "3 of &p".
std::string FillPageTemplate(std::string_view text, std::string_view fileName, int page) {
    return ReplaceFirst(ReplaceFirst(std::string(text), "&p", std::to_string(page)), "&f",
                        fileName);
}

void CPageSetupDlg::LoadSettings(const std::string& profilePath) {
    namespace profile = platform::profile;
    fields_.header = profile::GetString(profilePath, kSection, "Header", "File: &f");
    fields_.footer = profile::GetString(profilePath, kSection, "Footer", "Page: &p");
    fields_.headerTime = profile::GetInt(profilePath, kSection, "HeaderTime", 0);
    fields_.footerTime = profile::GetInt(profilePath, kSection, "FooterTime", 0);
    // The snapshot includes the defaults used for absent entries, so a default the user leaves
    // unchanged isn't written to the profile.
    loaded_ = fields_;
}

void CPageSetupDlg::SaveSettings(const std::string& profilePath) const {
    namespace profile = platform::profile;
    if (profilePath.empty()) return;
    if (fields_.header != loaded_.header)
        profile::WriteString(profilePath, kSection, "Header", fields_.header);
    if (fields_.footer != loaded_.footer)
        profile::WriteString(profilePath, kSection, "Footer", fields_.footer);
    if (fields_.headerTime != loaded_.headerTime)
        profile::WriteString(profilePath, kSection, "HeaderTime",
                             std::to_string(fields_.headerTime));
    if (fields_.footerTime != loaded_.footerTime)
        profile::WriteString(profilePath, kSection, "FooterTime",
                             std::to_string(fields_.footerTime));
}

std::string CPageSetupDlg::FormatHeader(int64_t, std::string_view fileName, int page) const {
    return FillPageTemplate(fields_.header, fileName, page);
}

std::string CPageSetupDlg::FormatFooter(int64_t, std::string_view fileName, int page) const {
    return FillPageTemplate(fields_.footer, fileName, page);
}

} // namespace corvix
