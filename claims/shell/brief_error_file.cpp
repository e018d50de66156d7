#include "claims/shell/brief_error_file.h"

#include <cstdio>

#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"

namespace corvix {
namespace {

// The (at most two) characters that follow `marker` in the label.
std::string_view After(std::string_view label, std::string_view marker) {
    size_t at = label.find(marker);
    if (at == std::string_view::npos) return {};
    return label.substr(at + marker.size(), 2);
}

} // namespace

bool OpenBriefErrorFile(platform::fs::TextFile& file, const char* mode) {
    return OpenFileChecked(file, mode, "Brief Error File", Shell().archiveDir, "",
                           GetCurrentInputName(), ".brf");
}

std::string FormatBriefErrorLine(int number, std::string_view message, std::string_view account,
                                 std::string_view dates, std::string_view boxLabel,
                                 uint32_t claimNumber) {
    std::string box(boxLabel.substr(0, 4));
    std::string line(After(boxLabel, "Line "));
    std::string page(After(boxLabel, "pg "));
    std::string msg(message), acct(account), when(dates);
    // "%-4.4d": the precision pads the number to four digits with zeros, so
    // every line of the brief error file keeps its columns.
    char buf[256];
    int n = std::snprintf(buf, sizeof buf,
                          " %-4.4d %-4.4s %-2.2s %-2.2s %-34.34s %-18.18s %-17.17s %u\n", number,
                          box.c_str(), line.c_str(), page.c_str(), msg.c_str(), acct.c_str(),
                          when.c_str(), claimNumber);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

void WriteBriefErrorLine(int number, std::string_view message, std::string_view account,
                         std::string_view dates, std::string_view boxLabel, uint32_t claimNumber,
                         platform::fs::TextFile& file) {
    file.Write(FormatBriefErrorLine(number, message, account, dates, boxLabel, claimNumber));
}

void CloseBriefErrorFile(platform::fs::TextFile& file) {
    file.Close();
}

} // namespace corvix
