#include "claims/shell/titles.h"

#include <cstdio>
#include <vector>

#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/textfile.h"

namespace corvix {
namespace {

struct TitlesTable {
    std::vector<std::string> titles;
};

std::vector<std::string>& Table() {
    return TheShellProcess().Part<TitlesTable>().titles;
}

// A line is read in pieces of at most 89 characters, as the line buffer held.
constexpr size_t kLineChars = 89;

} // namespace

int LoadTitles() {
    std::vector<std::string>& table = Table();
    table.clear();

    platform::fs::TextFile file;
    if (!OpenFileChecked(file, "r", "Titles", Shell().dataDir, "", "titles", ".dat")) {
        LogSetupError("***ERROR*** Can't open 'titles.dat'. Re-install by running SETUP.EXE to "
                      "restore files.",
                      1);
        return 0;
    }
    std::string line;
    while (file.Gets(line, kLineChars + 1)) {
        // Only the line end goes: a last line without one keeps its last
        // character (a title "DR" at the end of the file stays "DR").
        StripNewline(line);
        if (!line.empty() && line[0] == '#') continue;
        if (line.size() > kTitleWidth) line.resize(kTitleWidth);
        TrimBlanks(line);
        if (line.empty()) continue;
        if (table.size() == kMaxTitles) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "***ERROR*** Too many titles. Only %d titles are permitted in %s. Just "
                          "stop using them on insurance forms.",
                          static_cast<int>(kMaxTitles), "titles.dat");
            LogSetupError(text, 1);
            break;
        }
        table.push_back(line);
    }
    file.Close();
    return 1;
}

std::span<const std::string> Titles() {
    return Table();
}

void FreeTitles() {
    Table().clear();
    Table().shrink_to_fit();
}

} // namespace corvix
