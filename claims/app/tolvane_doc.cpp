/*
 * Converts line ends between file bytes and widget text and decides from a path whether printing
 * needs a question first; the functions keep no state.
 */
#include "tolvane_doc.h"

namespace corvix {

std::string CTolvaneDoc::WidgetText(std::string_view fileBytes) {
    std::string text;
    text.reserve(fileBytes.size());
    for (size_t i = 0; i < fileBytes.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in the text.
        if (fileBytes[i] == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') continue;
        text += fileBytes[i];
    }
    return text;
}

std::string CTolvaneDoc::FileBytes(std::string_view widgetText) {
    std::string bytes;
    bytes.reserve(widgetText.size() + widgetText.size() / 16);
    for (char c : widgetText) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

bool AsksAboutPortrait(std::string_view path, bool landscape) {
    // With the printer in portrait, "claims.i07" asks and "claims.txt" does not.
    if (landscape || path.size() < 3) return false;
    const std::string_view end = path.substr(path.size() - 3);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (end[0] == 'i' || end[0] == 'I') && digit(end[1]) && digit(end[2]);
}

} // namespace corvix
