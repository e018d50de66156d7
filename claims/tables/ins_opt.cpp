/*
 * Reads an insurance options file into the record lists for doctor data, insurances and insurance
 * files. Load takes the whole file, unscrambles it in memory, splits it into lines and hands each
 * one to the reader of the section it stands in; Columns then takes the fields from left to right.
 * A line that breaks a rule brings a warning and makes the result false, but reading goes on, so
 * one run reports the bad lines of the whole file. Once the lines are read, the doctor data is
 * matched against the insurances by id.
 */
#include "claims/tables/ins_opt.h"

#include <algorithm>
#include <string>

#include "claims/record/carrier_class.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/scrambler.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/insurance_file.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::text::Contains;

constexpr std::string_view kDescription = "Insurance Options";
// Lines are copied into a 1000-byte buffer: a longer line is cut at 999.
constexpr size_t kMaxLine = 999;
constexpr size_t kTextColumn = 99;
constexpr size_t kNumberColumn = 10;
constexpr size_t kCharColumn = 2;

// None holds before the first header and after a bracketed header with an unknown name; lines
// under it are skipped without a warning.
enum class Section { None, DoctorData, Insurances, InsuranceFiles };

void Warn(const std::string& text) {
    ShellPrompter().Ask(text, "", platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
}

// Reads the line's columns left to right; columns missing at the end read
// as empty.
class Columns {
public:
    // Keeps a view, so the line must outlive this object. Each read moves position_ on, which
    // makes the order of the calls the column order of the file: leaving out or swapping a call
    // shifts every later column.
    explicit Columns(std::string_view line) : line_(line) {}
    std::string Text() { return Next(kTextColumn); }
    int32_t Number() { return platform::text::AtoiPrefix(Next(kNumberColumn)); }
    // The first character of a column read as at most 2; NUL when empty.
    char Character() {
        std::string field = Next(kCharColumn);
        return field.empty() ? '\0' : field[0];
    }

private:
    std::string Next(size_t maximum) {
        std::string field;
        position_ = NextCsvField(line_, position_, field, maximum);
        return field;
    }
    std::string_view line_;
    size_t position_ = 0;
};

// "NULL" stands for an empty identifier text.
std::string NullAsEmpty(std::string text) {
    return text == "NULL" ? std::string() : text;
}

// Collects every flag whose word occurs in the column, so several can be set together. FILE_END_LF
// is not contained in FILE_END_CRLF, so the longer word does not set both. A text with none of the
// words gives 0.
int32_t FileEndFlags(std::string_view text) {
    int32_t flags = 0;
    if (Contains(text, "FILE_END_CTLZ")) flags |= kFileEndCtlZ;
    if (Contains(text, "FILE_END_LF")) flags |= kFileEndLf;
    if (Contains(text, "FILE_END_CRLF")) flags |= kFileEndCrLf;
    if (Contains(text, "FILE_END_CTLC")) flags |= kFileEndCtlC;
    return flags;
}

// PAPER is the one word whose result depends on the variant; the others give the same format in
// both files. The -1 for an unknown word makes ReadInsuranceFile refuse the line.
int32_t OutputFormatOf(std::string_view text, int variant) {
    if (text == "UB_NSF") return kFormatUbNsf;
    if (text == "UB_ANSI837") return kFormatUbAnsi837;
    if (text == "UB_NEIC") return kFormatUbNeic;
    if (text == "PAPER") return variant == CInsOpt::kHcfa ? kFormatHcfaPaper : kFormatUbPaper;
    if (text == "HCFA_NSF") return kFormatHcfaNsf;
    if (text == "HCFA_ANSI837") return kFormatHcfaAnsi837;
    return -1;
}

// A column's count times its unit, wrapping at 32 bits as the stored limits
// always did; a number of ten digits must not overflow.
int32_t Times(int32_t value, int32_t factor) {
    // The product is formed in 64 bits and then reduced to 32, because signed overflow is
    // undefined in C++. For example, 2147483647 times 10 is 21474836470, which is stored as -10.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value) * factor));
}

bool IsPaperFormat(int32_t format) {
    return format == kFormatUbPaper || format == kFormatHcfaPaper;
}

// Reads one "[insurance files]" line; false when a rule of the columns fails.
bool ReadInsuranceFile(std::string_view line, int variant, InsuranceFileStruct& record) {
    // A failed rule only clears valid and reading continues, so the record is filled to its last
    // column even when the line is refused.
    Columns columns(line);
    InsuranceFileConfig& c = record.config;
    bool valid = true;
    // Wraps a column that must not be empty: it clears valid and passes the text through, so the
    // check can stand inside an assignment.
    auto required = [&valid](const std::string& column) {
        if (column.empty()) valid = false;
        return column;
    };

    record.carrierId = CarrierClassFromName(columns.Text());
    if (record.carrierId == CARR_UNKNOWN) valid = false;
    std::string state = required(columns.Text());
    record.stateId = StateCodeFromAbbrev(state);
    if (record.stateId == kUnknownState) valid = false;
    c.numericId1 = columns.Number();
    c.numericId2 = columns.Number();
    c.numericId3 = columns.Number();
    c.fileEndFlags = FileEndFlags(required(columns.Text()));
    c.codeCharacter = columns.Character();
    if (c.codeCharacter == '\0') valid = false;
    // The emptiness check runs before the NULL conversion: a column left empty is refused, while
    // the word NULL passes and is stored as an empty text. The third identifier has no such check
    // and may be left empty.
    c.identifierText1 = NullAsEmpty(required(columns.Text()));
    c.identifierText2 = NullAsEmpty(required(columns.Text()));
    c.identifierText3 = NullAsEmpty(columns.Text());
    c.hipaaFlag = platform::text::CompareNoCase(columns.Text(), "TRUE") == 0 ? 1 : 0;
    c.versionText = required(columns.Text());
    std::string identifier4 = columns.Text();
    c.identifierText4 = identifier4;
    std::string identifier5 = columns.Text();
    c.identifierText5 = (IsBlank(identifier5) || identifier5 == "__") ? std::string() : identifier5;

    int32_t serviceLines = columns.Number();
    // The only limit kept as a plain count, cut to 99 at the top: 150 becomes 99. The limits below
    // are counts multiplied by a fixed unit.
    c.limits[kMaxServiceLines] = serviceLines > 99 ? 99 : serviceLines;
    c.limits[kMaxConditionCodes] = Times(columns.Number(), 10);
    c.limits[kMaxValueCodes] = Times(columns.Number(), 12);
    int32_t occurrence = columns.Number();
    // Needs versionText, read earlier. The comparison is by text, so it relies on versions written
    // with leading zeros: "00401" sorts below "00500" and takes 10 per count, "00501" takes 7. A
    // count of 2 therefore gives 20 or 14.
    c.limits[kMaxOccurrenceCodes] =
        Times(occurrence, c.versionText < std::string_view("00500") ? 10 : 7);
    c.limits[kMaxOccurrenceSpanCodes] = Times(columns.Number(), 2);
    c.limits[kMaxOtherDiagnoses] = Times(columns.Number(), 8);
    c.limits[kMaxOtherProcedures] = Times(columns.Number(), 5);

    std::string header = required(columns.Text());
    // TRUE gives 1 and EACH_AA0 gives 5; the next column adds 2 when it is TRUE. None of 0, 1 and
    // 5 contains the bit of value 2, so the sum stays unambiguous: EACH_AA0 followed by TRUE gives
    // 7. Other words count as 0 without refusing the line.
    c.headerFlags = header == "TRUE" ? 1 : header == "EACH_AA0" ? 5 : 0;
    if (required(columns.Text()) == "TRUE") c.headerFlags += 2;
    c.column24Flag = required(columns.Text()) == "TRUE" ? 1 : 0;
    std::string format = required(columns.Text());
    c.outputFormat = OutputFormatOf(format, variant);
    if (c.outputFormat == -1) valid = false;
    // The fourth identifier may be empty only for an ANSI837 format, which is known only now,
    // several columns after the identifier was read.
    if (identifier4.empty() && !Contains(format, "ANSI837")) valid = false;
    std::string route = columns.Text();
    c.route = route == "BBS" ? kRouteBbs : route == "DIRECT" ? kRouteDirect : kRouteNotSet;
    if (c.route == kRouteNotSet) valid = false;
    c.carrierDirectory = required(columns.Text());
    // The carrier directory is created and its files deleted: it must stay
    // inside the program directory.
    if (!IsCarrierDirectoryInside(c.carrierDirectory)) valid = false;
    c.column28Text = required(columns.Text());
    char f = columns.Character();
    c.column29Flag = (f == 'F' || f == 'f') ? 1 : 0;
    // Read as text first, so that an empty column can be told from the number 0. Empty stores -66
    // and refuses the line.
    std::string number30 = columns.Text();
    if (number30.empty()) {
        c.column30Number = -66;
        valid = false;
    } else {
        c.column30Number = platform::text::AtoiPrefix(number30.substr(0, kNumberColumn));
    }
    for (int32_t& n : c.furtherNumbers)
        n = columns.Number();

    // Checked last because it depends on the output format: only the paper formats may have a
    // first number below 1.
    if (c.numericId1 < 1 && !IsPaperFormat(c.outputFormat)) valid = false;
    return valid;
}

// The reason an "[insurances]" record is refused, or empty; the first failed
// check only.
std::string InsuranceProblem(const InsuranceStruct& r) {
    if (r.carrierId == CARR_UNKNOWN) return "The pInsuranceStruct->carrierId is CARR_UNKNOWN";
    if (r.insuranceId == 0) return "The pInsuranceStruct->insuranceId is zero";
    if (r.carrierStateId == kUnknownState)
        return "The pInsuranceStruct->carrierStateId is STATE_UNKNOWN";
    if (r.destinationCarrierId == CARR_UNKNOWN)
        return "The pInsuranceStruct->destinationCarrierId is CARR_UNKNOWN";
    if (r.destinationCarrierStateId == kUnknownState)
        return "The pInsuranceStruct->destinationCarrierStateId is STATE_UNKNOWN";
    if (r.doctorDataName.empty()) return "The pInsuranceStruct->doctorDataName is blank";
    if (r.insuranceName.empty()) return "The pInsuranceStruct->insuranceName is blank";
    if (r.payorSrc == '\0') return "The pInsuranceStruct->payorSrc is zero";
    return std::string();
}

} // namespace

std::string CInsOpt::FileName(int variant) {
    return variant == kHcfa ? "insHcfa.opt" : "insUb92.opt";
}

// True means that at least one known section header was found and no check failed. On false the
// lists can still hold records, refused ones included. Records are appended to what the lists
// already hold.
bool CInsOpt::Load(std::string_view directory, int variant) {
    const std::string name = FileName(variant);
    int64_t length = GetFileLengthByParts(kDescription, directory, "", name, "");
    TextFile file;
    if (!OpenFileChecked(file, "rb", kDescription, directory, "", name, "")) {
        Warn("Could not open file <" + name + "> in " + std::string(directory) + "!");
        return false;
    }
    std::string text = file.ReadAll();
    file.Close();
    if (length >= 0 && text.size() > static_cast<size_t>(length) + 1)
        text.resize(static_cast<size_t>(length) + 1);
    // Must run before the text is split, since the line ends are scrambled too. A negative length
    // unscrambles nothing; the test keeps it from turning into a huge unsigned size, and the
    // minimum keeps the call inside the buffer when fewer bytes were read than measured.
    ScrambleBuffer(text.data(), length < 0 ? 0 : std::min(text.size(), static_cast<size_t>(length)),
                   kOptionsScrambleKey);

    bool ok = true;
    bool anySection = false;
    Section section = Section::None;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = next;
        // Only a carriage return is a line end: files written with LF alone,
        // and a last line without one, keep every character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLine) line.resize(kMaxLine);
        if (line.empty()) continue;

        // Everything from the first # on is a comment, even inside quotes, so no column can hold
        // that character.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        TrimBlanks(line);
        // Lines of up to three characters and lines starting with four commas are passed over
        // without a warning, whatever the section.
        if (IsBlank(line) || line.size() <= 3 || line.compare(0, 4, ",,,,") == 0) continue;

        // The name is searched for within the line, so a header followed by empty columns, such as
        // "[insurances],,,", still counts. An unknown name ends the current section.
        if (line[0] == '[' && Contains(line, "]")) {
            section = Section::None;
            if (Contains(line, "[doctorData]"))
                section = Section::DoctorData;
            else if (Contains(line, "[insurances]"))
                section = Section::Insurances;
            else if (Contains(line, "[insurance files]"))
                section = Section::InsuranceFiles;
            // A header alone is enough here; the section need not hold any records.
            if (section != Section::None) anySection = true;
            continue;
        }

        switch (section) {
        case Section::None:
            break;
        case Section::DoctorData: {
            Columns columns(line);
            DoctorDataStruct record;
            record.insuranceIndex = platform::text::AtoiPrefix(columns.Text());
            record.payerCode = columns.Text();
            TrimBlanks(record.payerCode);
            // The code is trimmed before it is measured: "12345" passes, "1234" is refused. An
            // index of 0 is taken as non-numeric.
            if (record.insuranceIndex == 0 || record.payerCode.size() < 5 ||
                record.payerCode.size() > 8) {
                Warn("Invalid line in " + name + " in the [doctorData] section! Line = <" + line +
                     ">. Non-numeric insurance index or payer code is wrong length.");
                ok = false;
            }
            // Refused records are stored as well, so the closing check sees them too and may warn
            // about the same entry again.
            doctorData_.push_back(std::move(record));
            break;
        }
        case Section::Insurances: {
            Columns columns(line);
            InsuranceStruct record;
            record.insuranceId = columns.Number();
            record.carrierId = CarrierClassFromName(columns.Text());
            record.carrierStateId = StateCodeFromAbbrev(columns.Text());
            record.destinationCarrierId = CarrierClassFromName(columns.Text());
            record.destinationCarrierStateId = StateCodeFromAbbrev(columns.Text());
            record.doctorDataName = columns.Text();
            record.flag = Contains(columns.Text(), "TRUE") ? 1 : 0;
            record.payorSrc = columns.Character();
            record.insuranceName = columns.Text();
            std::string problem = InsuranceProblem(record);
            if (!problem.empty()) {
                Warn("Invalid line in " + name + " in the [insurances] section! Line = <" + line +
                     ">.\n" + problem);
                ok = false;
            }
            insurances_.push_back(std::move(record));
            break;
        }
        case Section::InsuranceFiles: {
            InsuranceFileStruct record;
            if (!ReadInsuranceFile(line, variant, record)) {
                Warn("Invalid line in " + name + " in the [insurance files] section! Line = <" +
                     line + ">.");
                ok = false;
            }
            insuranceFiles_.push_back(std::move(record));
            break;
        }
        }
    }

    // An empty file, or one of other bytes (damaged, or another file under
    // this name), would load as a table without any insurance, and every
    // claim would fail for want of one: it stops the set-up like a missing
    // file.
    if (!anySection) {
        Warn("The file <" + name + "> in " + std::string(directory) +
             " has no [insurances], [insurance files] or [doctorData] section: it is empty, "
             "damaged or not an insurance options file!");
        return false;
    }

    // Waits until all lines are read, because [doctorData] may stand before [insurances]. The
    // check goes one way: an insurance without doctor data is accepted.
    for (const DoctorDataStruct& d : doctorData_) {
        bool found = false;
        for (const InsuranceStruct& i : insurances_)
            if (i.insuranceId == d.insuranceIndex) {
                found = true;
                break;
            }
        if (!found) {
            Warn("Insurance ID for <" + d.payerCode +
                 "> in the [DoctorData] section was not found in the [insurances] section of the "
                 "file <" +
                 name + ">!");
            ok = false;
        }
    }
    return ok;
}

} // namespace corvix
