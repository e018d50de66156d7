// The statement list: one pass over a statement file that cuts it into
// statements, numbers each practice's check address and sorts the statements
// so that each practice's come together.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "claims/editor/patient_statement.h"
#include "claims/output/site_list.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// The site list of the statement run, apart from the summaries' one.
constexpr std::string_view kSiteFile = "siteIdPS.dat";

// A statement may end up to this many lines short at the end of the file:
// some practice-management systems leave off the last page's blank lines.
constexpr size_t kToleratedMissingLines = 5;

// Key fields are read from the first 99 characters of a line only.
constexpr size_t kKeyLineEnd = 99;

// One statement found in the file.
struct StatementListEntry {
    int64_t offset = -1;
    int32_t site = -1;
    std::string patientName; // at most 33 characters
    std::string taxId;       // at most 15 characters
    uint8_t continued = 0;
};

// The 61-byte sort key: site, tax id and patient name (both right-aligned),
// offset and continuation flag, ended by a zero byte. Plain byte order of
// these keys is the statement order.
std::string StatementSortKey(const StatementListEntry& e) {
    char key[96];
    int n = std::snprintf(key, sizeof key, "%10.10d %15.15s %20.20s %10.10lld %1.1d%c",
                          static_cast<int>(e.site), e.taxId.c_str(), e.patientName.c_str(),
                          static_cast<long long>(e.offset), static_cast<int>(e.continued), 0);
    return std::string(key, n > 0 ? std::min(static_cast<size_t>(n), sizeof key - 1) : 0);
}

// Where the site number and the tax id stand in a sort key.
constexpr size_t kKeySiteWidth = 10;
constexpr size_t kKeyTaxIdStart = 11;
constexpr size_t kKeyTaxIdWidth = 15;

} // namespace

bool CPatientStatement::BuildStatementList(ProgressDisplay* dialog, PsStatementList& list,
                                           std::string_view path) {
    list.offsets.clear();
    list.continuation.clear();
    list.groupStarts.clear();

    // Without a loaded form database there are no statements to cut.
    if (linesPerStatement_ < 1 || !file_.IsOpen()) return false;

    CSiteIDListSummary sites{std::string(kSiteFile)};
    sites.Load();
    std::vector<StatementListEntry> entries;
    if (dialog) {
        dialog->ClearFileInfo();
        dialog->SetClaimCounter("");
        dialog->SetOfCounter("");
        dialog->SetPhaseLine("Building Patient Statements List...");
    }

    // The statements start at the first line that is not blank.
    std::string read;
    file_.Seek(0, SEEK_SET);
    for (;;) {
        const int64_t start = file_.Tell();
        std::string_view blank;
        if (!file_.ReadLineView(blank, kPsLineChars + 1)) break;
        if (!IsBlank(blank)) {
            file_.Seek(start, SEEK_SET);
            break;
        }
    }

    std::array<char, kPsLineChars + 1> buffer;
    const int32_t linesPerStatement = linesPerStatement_;
    bool atEnd = false;
    while (!atEnd) {
        if (entries.size() + 1 > kMaxStatements) {
            ShellPrompter().Ask("ERROR: The file processed contain more than " +
                                    std::to_string(kMaxStatements) +
                                    " patient statements, which is the maximum number that this "
                                    "application can process.",
                                "", platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
            if (TheProcessLog().IsOpen()) {
                const std::string max = std::to_string(kMaxStatements);
                WriteToProcessLog(
                    "***ERROR*** File contains more than " + max +
                    " statements. \n            Distribute these claims in different files "
                    "containing each less \n            than " +
                    max + " claims and reprocess them.\n");
                WriteToProcessLog("Total claims in 0\n");
                ++LogCounters().hcfa;
            }
            return false;
        }

        const int64_t offset = file_.Tell();
        for (int index :
             {kPsCheckAddressName, kPsCheckAddressAddress1, kPsCheckAddressAddress2,
              kPsCheckAddressCityStateZip, kPsPatientAddressName, kPsPageNumber, kPsTaxId})
            m_ItemArray[index].value.clear();

        int64_t linesRead = 0;
        for (int32_t lineNumber = 1; lineNumber <= linesPerStatement; ++lineNumber) {
            buffer.fill('\0');
            if (!ReadPrintLine(read, entries.size() + 1, lineNumber)) {
                atEnd = true;
                break;
            }
            ++linesRead;
            std::copy(read.begin(), read.end(), buffer.begin());
            for (char& c : buffer) {
                if (c == '\0') break;
                c = platform::text::ToUpperAscii(c);
            }
            buffer[kKeyLineEnd] = '\n';
            for (char& c : buffer) {
                if (c == '\n') break;
                if (c == '\x03' || c == '\f') c = ' ';
            }
            ProcessKeyFieldsOfLine(std::string_view(buffer.data(), buffer.size()), lineNumber);
        }
        PumpMessages();

        // A candidate of which no line was read is the end of the file, not
        // a statement, however short statements are.
        const bool complete =
            linesRead > 0 &&
            (linesRead == linesPerStatement ||
             linesRead + static_cast<int64_t>(kToleratedMissingLines) >= linesPerStatement);
        if (!complete) {
            if (linesRead > static_cast<int64_t>(kToleratedMissingLines)) {
                WriteToProcessLog("ERROR:***PAT STMNTS: last claim is not complete\n");
                ShellPrompter().Ask("Last claim in patient statements file '" + std::string(path) +
                                        "' is not complete, skipping it.",
                                    "", platform::prompt::Buttons::Ok,
                                    platform::prompt::Icon::None);
            }
            continue;
        }

        StatementListEntry entry;
        entry.offset = offset;
        const SiteTexts texts = {Value(kPsCheckAddressName),
                                 Value(kPsCheckAddressAddress1),
                                 "",
                                 Value(kPsCheckAddressCityStateZip),
                                 "",
                                 "",
                                 "",
                                 "",
                                 ""};
        entry.site = sites.Find(texts);
        if (entry.site == -1) entry.site = sites.Add(texts);
        entry.patientName = Value(kPsPatientAddressName).substr(0, 33);
        entry.taxId = Value(kPsTaxId).substr(0, 15);
        // A page number above 1 makes this statement a further page of the
        // one before it.
        if (!entries.empty())
            entries.back().continued = platform::text::AtoiPrefix(Value(kPsPageNumber)) > 1 ? 1 : 0;
        entries.push_back(std::move(entry));
    }

    if (dialog) {
        dialog->SetPhaseLine("Sorting claim list");
        dialog->SetOfCounter(std::to_string(entries.size()));
    }

    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(StatementSortKey(entries[i]), i);
    std::sort(keys.begin(), keys.end());

    list.offsets.reserve(keys.size());
    list.continuation.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const StatementListEntry& e = entries[keys[i].second];
        list.offsets.push_back(e.offset);
        list.continuation.push_back(e.continued);
        const std::string& key = keys[i].first;
        const bool newGroup =
            i == 0 || key.compare(0, kKeySiteWidth, keys[i - 1].first, 0, kKeySiteWidth) != 0 ||
            key.compare(kKeyTaxIdStart, kKeyTaxIdWidth, keys[i - 1].first, kKeyTaxIdStart,
                        kKeyTaxIdWidth) != 0;
        if (newGroup) list.groupStarts.push_back(static_cast<uint32_t>(i));
    }
    sites.Save();
    return true;
}

} // namespace corvix
