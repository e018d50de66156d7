// The billing-site list: the sites the patient-statement run numbers its
// statements by, kept one fixed-column line per site in siteId.dat of the
// options' program directory. Each line is "%6.6d" and nine left-aligned
// texts (name 33, address 1 and 2 30, city 20, state 2, zip 9, then texts of
// 30, 30 and 20), one blank before each: 219 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

struct SiteRecord {
    enum Field { kName, kAddress1, kAddress2, kCity, kState, kZip, kText1, kText2, kText3 };
    static constexpr size_t kFieldCount = 9;
    static constexpr std::array<size_t, kFieldCount> kWidths = {33, 30, 30, 20, 2, 9, 30, 30, 20};

    int32_t id = 0;
    // Each cut to its width and trimmed.
    std::array<std::string, kFieldCount> texts;
};

using SiteTexts = std::array<std::string_view, SiteRecord::kFieldCount>;

class CSiteIDListSummary {
public:
    static constexpr std::string_view kDefaultFileName = "siteId.dat";
    // Lines shorter than this are not site lines.
    static constexpr size_t kShortestLine = 160;

    CSiteIDListSummary() : fileName_(kDefaultFileName) {}
    explicit CSiteIDListSummary(std::string fileName) : fileName_(std::move(fileName)) {}

    // Appends the file's sites to the list; a missing file adds nothing and
    // says nothing.
    void Load();
    // Rewrites the file from the list. When it cannot be created a warning
    // box says so and the file stays as it was.
    bool Save();
    // The id of the first site whose nine texts equal the given ones once
    // they are cut and trimmed as stored; -1 when none.
    int32_t Find(const SiteTexts& texts) const;
    // Appends a site numbered one above the highest id (1 for the first)
    // and returns its id.
    int32_t Add(const SiteTexts& texts);

    // The options' program directory joined with the file name.
    std::string FilePath() const;
    const std::vector<SiteRecord>& Sites() const { return sites_; }

    // One line of the file, without its line end.
    static std::string FormatLine(const SiteRecord& site);

private:
    std::string fileName_;
    std::vector<SiteRecord> sites_;
};

// The main window calls these from its Send command and when it is
// destroyed. No file and no output depends on them.
void FlagSiteListChanged();
void FreeSummaryObjectMap();

} // namespace corvix
