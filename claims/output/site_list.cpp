#include "claims/output/site_list.h"

#include <algorithm>
#include <cstdio>

#include "claims/shell/file_utils.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// Where each text begins on a line.
constexpr std::array<size_t, SiteRecord::kFieldCount> kColumns = {7,   41,  72,  103, 124,
                                                                  127, 137, 168, 199};

// A text as the file holds it: cut to its width and trimmed. It ends at a
// NUL byte, as the line writer's texts do, so what a damaged line gives is
// what a save writes back.
std::string Stored(std::string_view text, size_t width) {
    text = text.substr(0, width);
    text = text.substr(0, text.find('\0'));
    std::string out(text);
    TrimBlanks(out);
    return out;
}

} // namespace

std::string CSiteIDListSummary::FilePath() const {
    const CAppOptions* options = AppOptions();
    return JoinDirName(options ? options->CorvixDir : Shell().programDir, fileName_);
}

std::string CSiteIDListSummary::FormatLine(const SiteRecord& site) {
    const auto& t = site.texts;
    char line[400];
    // The id takes six columns: a negative one a damaged line gave keeps
    // its sign within them, so the texts stay in their columns.
    char id[16];
    std::snprintf(id, sizeof id, site.id < 0 ? "%06d" : "%6.6d", static_cast<int>(site.id));
    int n = std::snprintf(line, sizeof line,
                          "%s %-33.33s %-30.30s %-30.30s %-20.20s %-2.2s %-9.9s %-30.30s "
                          "%-30.30s %-20.20s",
                          id, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                          t[5].c_str(), t[6].c_str(), t[7].c_str(), t[8].c_str());
    return std::string(line, n > 0 ? std::min(static_cast<size_t>(n), sizeof line - 1) : 0);
}

void CSiteIDListSummary::Load() {
    platform::fs::TextFile file;
    if (!file.Open(FilePath(), "r")) return;
    std::string line;
    // Lines are read in pieces of at most 319 characters; the length test
    // counts the line end, as it always did.
    while (file.Gets(line, 320)) {
        if (line.size() < kShortestLine) continue;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        SiteRecord site;
        site.id = platform::text::AtoiPrefix(std::string_view(line).substr(0, 6));
        for (size_t i = 0; i < SiteRecord::kFieldCount; ++i) {
            std::string_view field;
            if (kColumns[i] < line.size()) field = std::string_view(line).substr(kColumns[i]);
            site.texts[i] = Stored(field, SiteRecord::kWidths[i]);
        }
        sites_.push_back(std::move(site));
    }
}

bool CSiteIDListSummary::Save() {
    std::string path = FilePath();
    platform::fs::TextFile file;
    if (!file.Open(path, "w")) {
        ShellPrompter().Ask("Cannot open/create file <" + path + "> to write list of site IDs.", "",
                            platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
        return false;
    }
    for (const auto& site : sites_)
        file.Write(FormatLine(site) + "\n");
    return file.Close();
}

int32_t CSiteIDListSummary::Find(const SiteTexts& texts) const {
    for (const auto& site : sites_) {
        bool equal = true;
        for (size_t i = 0; i < SiteRecord::kFieldCount && equal; ++i)
            equal = site.texts[i] == Stored(texts[i], SiteRecord::kWidths[i]);
        if (equal) return site.id;
    }
    return -1;
}

int32_t CSiteIDListSummary::Add(const SiteTexts& texts) {
    int32_t highest = 0;
    for (const auto& site : sites_)
        highest = std::max(highest, site.id);
    SiteRecord site;
    site.id = highest + 1;
    for (size_t i = 0; i < SiteRecord::kFieldCount; ++i)
        site.texts[i] = Stored(texts[i], SiteRecord::kWidths[i]);
    sites_.push_back(std::move(site));
    return sites_.back().id;
}

void FlagSiteListChanged() {}

void FreeSummaryObjectMap() {}

} // namespace corvix
