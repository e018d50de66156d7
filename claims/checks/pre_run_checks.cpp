/*
 * Runs a fixed series of checks, each of which reports into one shared problem collector and lets
 * the next one run whatever it found, so a single pass shows problems from all areas. The number
 * collected is the result. One check also fills the insured-id picture table, which is kept with
 * the shell process and outlives the pass. ValidateInsuredId reads that table afterwards, so the
 * checks must have run before its answers mean anything, and freeing the table turns it back to
 * accepting every id.
 */
#include "claims/checks/pre_run_checks.h"

#include <cstdio>
#include <string>
#include <vector>

#include "claims/shell/field_rules.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

namespace fs = platform::fs;

// The picture table, from the checks to the end of Process.
struct PictureTable {
    // Tells a file that was read but held no records from one that was never read. It is set only
    // after the whole file has been read.
    bool loaded = false;
    std::vector<InsuredIdPicture> records;
};

// The loader, the lookup and the free call all reach the table through here, so they work on the
// same object.
PictureTable& Table() {
    return TheShellProcess().Part<PictureTable>();
}

// Where the problems of one check pass go. options.err is created empty
// once; each problem opens it for appending, because ReportCheckError closes
// the file it writes to (handing it one open file would lose every message
// after the first).
class ProblemReport {
public:
    ProblemReport() {
        fs::TextFile file;
        // Opening with "w" empties the file left by an earlier pass. The result is remembered so
        // that Add does not try to append to a file that could not be created.
        created_ = file.Open(SystemErrorFilePath(), "w");
        file.Close();
    }

    // Writes and shows one problem and counts it.
    void Add(const std::string& text) {
        // Counted before the file is opened, so a problem still blocks the run when options.err
        // cannot be written; the report then gets a null file.
        ++count_;
        fs::TextFile file;
        const bool open = created_ && file.Open(SystemErrorFilePath(), "a");
        ReportCheckError(open ? &file : nullptr, text);
    }
    int Count() const { return count_; }

private:
    bool created_ = false;
    int count_ = 0;
};

using platform::text::Format;

// A directory setting is found with one trailing separator removed (only
// from a text longer than one character); a file of that name passes too.
bool DirectoryFound(std::string dir) {
    // "C:\claims\" is looked up as "C:\claims", while a lone "\" stays as it is, since removing it
    // would leave an empty name.
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    FindRecord record;
    const bool found = FindFirstMatch(dir, kAttrDirectory, record) == 0;
    CloseFindMatch();
    return found;
}

void CheckDirectories(const CAppOptions& options, ProblemReport& report) {
    // The claim directory may be relative to the program directory and is resolved first, but the
    // message shows the setting as it was entered. The program directory itself is looked up
    // unresolved.
    if (!DirectoryFound(InProgramDirectory(options.ClaimDir)))
        report.Add(Format("Invalid Claim file directory '%s'! Open the setup window from the "
                          "Process menu to fix it.",
                          options.ClaimDir));
    if (!DirectoryFound(options.CorvixDir))
        report.Add(Format("Invalid Corvix Program directory '%s'! Open the setup window from the "
                          "Process menu to fix it.",
                          options.CorvixDir));
    const std::string counters = fs::JoinPath(options.CorvixDir, "corvixc.opt");
    if (!fs::Exists(fs::ResolveCase(counters)))
        report.Add(Format("Could not find program options file '%s'. Notify Pellora Claims with "
                          "this message.",
                          counters));
}

// A payer-list field other than the name: 4 characters or exactly "NA".
bool IsFourOrNa(const std::string& field) {
    return field.size() == 4 || field == "NA";
}

bool IsSixDigits(const std::string& field) {
    return field.size() == 6 && IsAllDigits(field);
}

// Reads up to five blank-separated fields from the text; fields the text
// does not hold keep what they had (the previous line's values).
int ReadFields(std::string_view text, std::string (&fields)[5]) {
    // The return value is the number of fields found in this text, the only sign that later
    // entries are left over: "12345 123456" gives 2 and leaves entries 2 to 4 unchanged.
    int n = 0;
    size_t i = 0;
    while (n < 5) {
        while (i < text.size() && IsWhiteSpace(text[i]))
            ++i;
        if (i >= text.size()) break;
        const size_t start = i;
        while (i < text.size() && !IsWhiteSpace(text[i]))
            ++i;
        fields[n++] = std::string(text.substr(start, i - start));
    }
    return n;
}

void CheckPayerList(const CAppOptions& options, ProblemReport& report) {
    constexpr const char* kName = "payor.dat";
    constexpr int kLimit = 5;
    fs::TextFile file;
    if (!file.Open(fs::ResolveCase(options.DataDir + kName), "r")) {
        report.Add(Format("Payor List File not found. File: %s", kName));
        return;
    }
    // Counts this file's problems alone, for the limit; the report's own count covers all checks.
    int problems = 0;
    int lineNumber = 0;
    // Declared outside the loop, so a short line is tested with the previous line's values in its
    // missing places. After a good line it usually gives just the missing-field problem; as the
    // first line, an empty rest fails all six tests.
    std::string fields[5];
    std::string line;
    // The limit is looked at between lines only, so one line can carry the count past five: four
    // problems followed by a line with six make ten.
    while (problems < kLimit && file.Gets(line, 1000)) {
        // Comment lines are counted too, so the number in a message is the line's position in the
        // file.
        ++lineNumber;
        if (line[0] == '#') continue;
        StripNewline(line);
        // The first 40 characters are the name, which is field 1 in the messages, so fields[0] is
        // reported as the 2nd. The length test is needed because substr throws when the start lies
        // past the end.
        const std::string_view rest =
            line.size() > 40 ? std::string_view(line).substr(40) : std::string_view();
        const int read = ReadFields(rest, fields);
        auto problem = [&](const char* format) {
            ++problems;
            report.Add(Format(format, kName, lineNumber));
        };
        if (read < 5) problem("Error in File %s: Missing one field on line %d");
        if (fields[0].size() < 5 || fields[0].size() > 8)
            problem("Error in File %s: 2nd field must have a length of 5 to 8 on line %d");
        if (!IsSixDigits(fields[1]))
            problem("Error in File %s: 3rd field must be a number and have a length of 6 on line "
                    "%d");
        if (!IsFourOrNa(fields[2]))
            problem("Error in File %s: 4th field must have a length of 4 or be 'NA' on line %d");
        if (!IsFourOrNa(fields[3]))
            problem("Error in File %s: 5th field must have a length of 4 or be 'NA' on line %d");
        if (fields[4].size() != 1)
            problem("Error in File %s: 6th field must have a length of 1 on line %d");
    }
    if (problems >= kLimit)
        report.Add(Format("Payor List File has too many errors to continue. File: %s", kName));
}

void CheckUb92Settings(ProblemReport& report) {
    // Fetched as a pointer to the published record because the setting is changed in it, not just
    // read.
    CAppOptions* options = AppOptions();
    if (Shell().runType == kRunUb92 && options != nullptr &&
        options->PaperVsNotify == kPaperPaper) {
        if (!Shell().testMode)
            ShellPrompter().Ask(
                "Note: UB paper claims cannot currently be sent electronically. You must print "
                "and send your paper claims from your office. Please change in Setup to prevent "
                "getting this message again.",
                "", platform::prompt::Buttons::Ok, platform::prompt::Icon::None);
        // The setting is switched for the run in test mode too, where only the message box is left
        // out. It is not counted as a problem.
        options->PaperVsNotify = kPaperNotify;
    }
    if (Shell().ubPattern.empty())
        report.Add("You must enter a pattern in the 'Claim File' edit box in the Setup window "
                   "(Process menu)");
}

// Checks one stored picture list (blanks and "+" already removed); each
// fault found is one problem.
void CheckPictureList(const InsuredIdPicture& record, ProblemReport& report) {
    const std::string& list = record.pictures;
    const std::string& id = record.payerId;
    // Reads past the end give a zero byte, so the walk can look ahead without testing the length
    // each time.
    auto at = [&](size_t i) -> char { return i < list.size() ? list[i] : '\0'; };
    auto isDigit = [&](size_t i) { return IsDigitByte(at(i)); };
    size_t i = 0;
    bool alternativeStart = true;
    for (;;) {
        // compare throws when its start lies past the end. Here i is 0 or just after a comma, so
        // it is at most the length, which is allowed.
        if (alternativeStart && list.compare(i, 3, "inv") == 0) i += 3;
        alternativeStart = false;
        const char c = at(i);
        if (c == '\0' || c == '\n') break;
        if (c == ',') {
            ++i;
            alternativeStart = true;
        } else if (c == '\'') {
            // A comma ends the search as well as a quote, so a quoted text cannot contain one. In
            // "'AB,3n" the fault is reported at the comma and the walk goes on with "3n".
            size_t j = i + 1;
            while (at(j) != '\0' && at(j) != '\'' && at(j) != ',' && at(j) != '\n')
                ++j;
            if (at(j) == '\'') {
                i = j + 1;
            } else {
                report.Add(Format("Error in neicId.dat: unclosed quote marks for payor id:%s", id));
                i = j;
            }
        } else if (IsDigitByte(c)) {
            // A count has one or two digits, with an optional second count after "-": "10-12c" is
            // one item. In "123n" the 12 is the count, the 3 is reported as a bad type, and the n
            // is then reported for having no count.
            ++i;
            if (isDigit(i)) ++i;
            if (at(i) == '-') {
                ++i;
                if (!isDigit(i)) {
                    report.Add(Format("Error in neicId.dat: invalid string for payor id:%s. You "
                                      "must put a digit after a '-' ",
                                      id));
                } else {
                    ++i;
                    if (isDigit(i)) ++i;
                }
            }
            const char type = at(i);
            if (type != 'n' && type != 'a' && type != 'c')
                report.Add(Format("Error in neicId.dat: invalid string for payor id:%s. Type of "
                                  "character must be n (numeric) or a (alphabetic) or c "
                                  "(alphanumeric) and nothing else. ",
                                  id));
            // The walk goes on after the type character; an end or a comma
            // stays for the loop to see.
            if (type != '\0' && type != '\n' && type != ',') ++i;
        } else {
            report.Add(Format("Error in neicId.dat: invalid string for payor id:%s. You must "
                              "specify the number of characters before their type.",
                              id));
            // Steps over the character just reported; without it the loop would stay on the same
            // one forever.
            ++i;
        }
    }
}

void LoadPictureTable(const CAppOptions& options, ProblemReport& report) {
    PictureTable& table = Table();
    // Emptied before the file is opened, so a missing file leaves no table from an earlier pass,
    // and ValidateInsuredId then accepts every id.
    table.records.clear();
    table.loaded = false;
    const std::string path = options.DataDir + (Shell().testMode ? "neicIdRegr.dat" : "neicId.dat");
    fs::TextFile file;
    if (!file.Open(fs::ResolveCase(path), "r")) {
        report.Add(Format("Cannot find %s (NEICID.DAT)", path));
        return;
    }
    std::string line;
    while (file.Gets(line, 261)) {
        StripNewline(line);
        const size_t hash = line.find('#');
        // Everything from the first "#" goes, wherever it stands. The length test follows, so "12
        // #note" shrinks to three characters and is skipped.
        if (hash != std::string::npos) line.resize(hash);
        if (line.size() < 4) continue;
        size_t split = 0;
        // The id ends at the first white space. A line that begins with white space therefore gets
        // an empty id and is dropped below.
        while (split < line.size() && !IsWhiteSpace(line[split]))
            ++split;
        InsuredIdPicture record;
        // A payer id longer than the original's field is kept whole: it
        // matches only an equal payer id.
        record.payerId = std::string(platform::text::Trim(line.substr(0, split), kWhiteSpace));
        // A line with an id alone is kept with an empty picture list.
        if (split < line.size())
            record.pictures = std::string(
                platform::text::Trim(std::string_view(line).substr(split + 1), kWhiteSpace));
        if (record.payerId.empty()) continue;
        table.records.push_back(std::move(record));
    }
    // Set before the lists are checked: a record with a faulty picture is reported but stays in
    // the table.
    table.loaded = true;
    for (InsuredIdPicture& record : table.records) {
        std::string kept;
        for (char c : record.pictures) {
            if (c == '\n') break;
            // Only blanks and "+" are dropped, inside quotes as well: "3n + 2a" becomes "3n2a".
            // The cleaned text is stored before the check, so the check sees what the later
            // matching uses.
            if (c != ' ' && c != '+') kept += c;
        }
        record.pictures = kept;
        CheckPictureList(record, report);
    }
}

// unique.dat must hold a counter; an empty or blank one starts at "0".
void CheckRunCounterFile(const CAppOptions& options, ProblemReport& report) {
    const std::string path = fs::JoinPath(options.CorvixDir, "unique.dat");
    {
        // This block ends the reading object's life before the same file is opened for writing.
        // One line that is not blank is enough; its content is not tested for being a number.
        fs::TextFile file;
        std::string first;
        if (file.Open(fs::ResolveCase(path), "r") && file.Gets(first, 1000) && !IsBlank(first))
            return;
    }
    fs::TextFile file;
    // An existing file is rewritten under the spelling it has on disk, so a second file differing
    // only in case does not appear.
    const std::string target = fs::Exists(fs::ResolveCase(path)) ? fs::ResolveCase(path) : path;
    // Close belongs to the condition because buffered output may fail only when it is flushed at
    // that point.
    if (!file.Open(target, "w") || !file.Write("0\n") || !file.Close())
        report.Add(Format("Could not create: %s", path));
}

} // namespace

int CheckAllBeforeRun(bool ub92Checks) {
    // Made before the first check, since constructing it is what empties options.err.
    ProblemReport report;
    const CAppOptions& options = PublishedOrDefaultOptions();
    CheckDirectories(options, report);
    CheckPayerList(options, report);
    if (ub92Checks || Shell().runType == kRunUb92) CheckUb92Settings(report);
    LoadPictureTable(options, report);
    CheckRunCounterFile(options, report);
    return report.Count();
}

int ValidateInsuredId(int carrierClass, std::optional<std::string_view> payerId,
                      std::string_view carrierName, std::string_view insuredId, int& errorNumber,
                      std::string& message) {
    errorNumber = -1;
    message.clear();
    const PictureTable& table = Table();
    if (!table.loaded) return 1;
    // A given but blank payer id yields an empty key. It matches nothing, because the loader drops
    // records without an id, so the insured id passes. Without a payer id, class 7 looks for
    // "@%7".
    const std::string key = payerId ? std::string(platform::text::Trim(*payerId, kWhiteSpace))
                                    : "@%" + std::to_string(carrierClass);
    for (const InsuredIdPicture& record : table.records) {
        if (record.payerId != key) continue;
        std::string explanation;
        // The first record with the key decides either way; a later record with the same payer id
        // is never reached.
        if (MatchIdPicture(insuredId, record.pictures, explanation)) return 1;
        errorNumber = 109;
        message = "Invalid insured ID '" + std::string(insuredId) + "' for carrier '" +
                  std::string(carrierName) + "'. " + explanation + ".";
        return 0;
    }
    // A payer without a record has no picture to break, so the id is accepted.
    return 1;
}

const std::vector<InsuredIdPicture>& InsuredIdPictures() {
    // This is a reference to the live table, so its contents change with the next check pass or
    // when the table is freed.
    return Table().records;
}

bool InsuredIdPicturesLoaded() {
    return Table().loaded;
}

void FreeInsuredIdPictures() {
    PictureTable& table = Table();
    table.records.clear();
    // Cleared together with the records: an empty table still marked as loaded would also accept
    // every id, but InsuredIdPicturesLoaded would report it as present.
    table.loaded = false;
}

} // namespace corvix
