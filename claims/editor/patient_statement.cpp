/*
 * Cuts one statement at a time out of a print file into named fields and brings their values into
 * a fixed form. LoadFormDatabase, which places the fields on the printed page, and
 * OpenStatementFile both have to succeed before ReadStatement. That method seeks to the
 * statement's offset, cleans each print line and passes it through ProcessFieldsOfLine to
 * Process_PS_Line; FinishStatement then reworks the collected values. The steps share m_ItemArray,
 * whose values the next statement read replaces. ProcessKeyFieldsOfLine is the shorter path that
 * fills only the fields needed for sorting and grouping.
 */
#include "claims/editor/patient_statement.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "claims/shell/field_normalizers.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/shell/text_helpers.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr std::string_view kFormDatabase = "ps_db.dat";

// The position in a table decides the field's index: entry i of kStandardFields becomes
// m_ItemArray[i + 1]. Inserting or moving an entry therefore shifts the fields behind the kPs
// index constants.
struct StandardField {
    // Has to equal the name in the form database exactly, case included.
    const char* name;
    // Chooses how Process_PS_Line filters the field's characters; 0 keeps them without a filter.
    uint32_t mask;
};

// Fields 1 to 61, in index order.
constexpr std::array<StandardField, kPsFirstServiceField - 1> kStandardFields = {{
    {"CHECK_ADDRESS_NAME", kPsMaskNone},
    {"CHECK_ADDRESS_ADDRESS1", kPsMaskAddress},
    {"CHECK_ADDRESS_ADDRESS2", kPsMaskAddress},
    {"CHECK_ADDRESS_CITYSTATEZIP", kPsMaskAddress},
    {"CHECK_ADDRESS_CITY", kPsMaskAddress},
    {"CHECK_ADDRESS_STATE", kPsMaskAlphanumeric},
    {"CHECK_ADDRESS_ZIP", kPsMaskZip},
    {"OFFICE_PHONE", kPsMaskAlphanumeric},
    {"CLOSING_DATE", kPsMaskDate},
    {"ACCOUNT_NUMBER", kPsMaskAlphanumeric},
    {"PAGE_NUMBER", kPsMaskAlphanumeric},
    {"NEW_BALANCE", kPsMaskAmount},
    {"AMOUNT_PAID", kPsMaskAmount},
    {"PRACTICE_ADDRESS_NAME", kPsMaskNone},
    {"PRACTICE_ADDRESS_ADDRESS1", kPsMaskAddress},
    {"PRACTICE_ADDRESS_ADDRESS2", kPsMaskAddress},
    {"PRACTICE_ADDRESS_CITYSTATEZIP", kPsMaskAddress},
    {"PRACTICE_ADDRESS_CITY", kPsMaskAddress},
    {"PRACTICE_ADDRESS_STATE", kPsMaskAlphanumeric},
    {"PRACTICE_ADDRESS_ZIP", kPsMaskZip},
    {"PATIENT_ADDRESS_NAME", kPsMaskNone},
    {"PATIENT_ADDRESS_ADDRESS1", kPsMaskAddress},
    {"PATIENT_ADDRESS_ADDRESS2", kPsMaskAddress},
    {"PATIENT_ADDRESS_CITYSTATEZIP", kPsMaskAddress},
    {"PATIENT_ADDRESS_CITY", kPsMaskAddress},
    {"PATIENT_ADDRESS_STATE", kPsMaskAlphanumeric},
    {"PATIENT_ADDRESS_ZIP", kPsMaskZip},
    {"BOTTOM_CLOSING_DATE", kPsMaskDate},
    {"BOTTOM_ACCOUNT_NUMBER", kPsMaskAlphanumeric},
    {"LABEL_1", kPsMaskNone},
    {"LABEL_2", kPsMaskNone},
    {"LABEL_3", kPsMaskNone},
    {"LABEL_4", kPsMaskNone},
    {"LABEL_5", kPsMaskNone},
    {"LABEL_6", kPsMaskNone},
    {"AMOUNT_1", kPsMaskAmount},
    {"AMOUNT_2", kPsMaskAmount},
    {"AMOUNT_3", kPsMaskAmount},
    {"AMOUNT_4", kPsMaskAmount},
    {"AMOUNT_5", kPsMaskAmount},
    {"AMOUNT_6", kPsMaskAmount},
    {"AMOUNT_DUE", kPsMaskAmount},
    {"BOTTOM_ADDRESS_NAME", kPsMaskNone},
    {"BOTTOM_ADDRESS_ADDRESS1", kPsMaskAddress},
    {"BOTTOM_ADDRESS_ADDRESS2", kPsMaskAddress},
    {"BOTTOM_ADDRESS_CITYSTATEZIP", kPsMaskAddress},
    {"BOTTOM_ADDRESS_CITY", kPsMaskAddress},
    {"BOTTOM_ADDRESS_STATE", kPsMaskAlphanumeric},
    {"BOTTOM_ADDRESS_ZIP", kPsMaskZip},
    {"TAX_ID", kPsMaskAlphanumeric},
    {"COMMENT_TEXT_A22", kPsMaskNone},
    {"COMMENT_TEXT_A23", kPsMaskNone},
    {"COMMENT_TEXT_A24", kPsMaskNone},
    {"COMMENT_TEXT_A25", kPsMaskNone},
    {"COMMENT_TEXT_A34", kPsMaskNone},
    {"COMMENT_TEXT_A32", kPsMaskNone},
    {"COMMENT_TEXT_A23B", kPsMaskNone},
    {"COMMENT_TEXT_H32", kPsMaskNone},
    {"COMMENT_TEXT_H33", kPsMaskNone},
    {"COMMENT_TEXT_H34", kPsMaskNone},
    {"COMMENT_TEXT_H35", kPsMaskNone},
}};

// The 15 fields of every service line, their names followed by "_n".
constexpr std::array<StandardField, kPsServiceColumnCount> kServiceFields = {{
    {"SERVICE_DATE", kPsMaskDate},
    {"SERVICE_PROVIDER_NAME", kPsMaskName},
    {"SERVICE_PATIENT_NAME", kPsMaskName},
    {"SERVICE_DESCRIPTION", kPsMaskNone},
    {"SERVICE_CPT", kPsMaskNone},
    {"SERVICE_ICD9", kPsMaskNone},
    {"SERVICE_CHARGE", kPsMaskAmount},
    {"SERVICE_UNITCHARGE", kPsMaskAmount},
    {"SERVICE_UNITS", kPsMaskAlphanumeric},
    {"SERVICE_PAYMENT", kPsMaskAmount},
    {"SERVICE_INSPAYMENT", kPsMaskAmount},
    {"SERVICE_ADJUSTMENT", kPsMaskAmount},
    {"SERVICE_PATIENTDUE", kPsMaskAmount},
    {"SERVICE_INSDUE", kPsMaskAmount},
    {"SERVICE_BALANCE", kPsMaskAmount},
}};

// The fields the statement list reads to sort and group the statements.
constexpr std::array<int, 7> kKeyFields = {kPsCheckAddressName,
                                           kPsCheckAddressAddress1,
                                           kPsCheckAddressAddress2,
                                           kPsCheckAddressCityStateZip,
                                           kPsPageNumber,
                                           kPsPatientAddressName,
                                           kPsTaxId};

// The address blocks whose city/state/zip line falls back on address 2.
constexpr std::array<int, 4> kAddressNames = {kPsCheckAddressName, kPsPracticeAddressName,
                                              kPsPatientAddressName, kPsBottomAddressName};

// The order matters in both lists: ReflowComments lets a long text run on from one entry into the
// next.
constexpr std::array<int, 4> kHeaderComments = {kPsCommentH32, kPsCommentH33, kPsCommentH34,
                                                kPsCommentH35};
// COMMENT_TEXT_A32 and COMMENT_TEXT_A23B are in neither list, so their values stay as they were
// cut from the page.
constexpr std::array<int, 5> kGroupComments = {kPsCommentA22, kPsCommentA23, kPsCommentA24,
                                               kPsCommentA25, kPsCommentA34};

// Comment lines are re-flowed into pieces of this many characters.
constexpr size_t kCommentWidth = 30;

// Reads a decimal number the way the form database's scanner does: white
// space, an optional sign and at least one digit. A number too large for 32
// bits saturates.
bool ScanNumber(std::string_view text, size_t& pos, int32_t& value) {
    while (pos < text.size() && IsWhiteSpace(text[pos]))
        ++pos;
    // A second position is used so that a failure leaves `value` alone and `pos` at the first byte
    // after the blanks. "12abc" gives 12 and leaves `pos` at the "a", where the next call fails.
    size_t p = pos;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    if (p >= text.size() || !IsDigitByte(text[p])) return false;
    while (p < text.size() && IsDigitByte(text[p]))
        ++p;
    value = platform::text::AtoiPrefix(text.substr(pos, p - pos));
    pos = p;
    return true;
}

// Takes the next run of bytes that are not white space. At the end of the text it returns false
// and leaves `word` unchanged, which is how the loader recognises a blank line.
bool ScanWord(std::string_view text, size_t& pos, std::string& word) {
    while (pos < text.size() && IsWhiteSpace(text[pos]))
        ++pos;
    size_t p = pos;
    while (p < text.size() && !IsWhiteSpace(text[p]))
        ++p;
    if (p == pos) return false;
    word.assign(text.substr(pos, p - pos));
    pos = p;
    return true;
}

bool HasLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsAlphaByte);
}

// Writes a sign and at least eight digits, nine characters in all: 12345 becomes "+00012345" and
// -50 becomes "-00000050". A larger value keeps all its digits and makes the text longer.
std::string FormatSigned8(int64_t value) {
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%+8.8lld", static_cast<long long>(value));
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

} // namespace

// Column comes before line here, while a line of the form database gives the line first.
void CPatientStatementItem::Set(std::string newValue, std::string newName, int32_t newColumn,
                                int32_t newLine, int32_t newLength, uint32_t newMask) {
    value = std::move(newValue);
    name = std::move(newName);
    column = newColumn;
    line = newLine;
    length = newLength;
    mask = newMask;
}

// Names the fields and gives them their masks, but places none of them; that is left to
// LoadFormDatabase. Element 0 is no field, because FindField returns 0 for an unknown name, and
// the loops over the fields start at 1.
CPatientStatement::CPatientStatement() : m_ItemArray(kPsFieldCount) {
    m_ItemArray[0].line = -1;
    for (size_t i = 0; i < kStandardFields.size(); ++i)
        m_ItemArray[i + 1].Set("", kStandardFields[i].name, 0, 0, 0, kStandardFields[i].mask);
    for (int line = 1; line <= kPsServiceLines; ++line) {
        for (int c = 0; c < kPsServiceColumnCount; ++c) {
            const StandardField& f = kServiceFields[c];
            m_ItemArray[PsServiceField(line, static_cast<PsServiceColumn>(c))].Set(
                "", std::string(f.name) + "_" + std::to_string(line), 0, 0, 0, f.mask);
        }
    }
}

int CPatientStatement::FindField(std::string_view name) const {
    for (int i = 1; i < kPsFieldCount; ++i)
        if (m_ItemArray[i].name == name) return i;
    return 0;
}

void CPatientStatement::IndexFieldsByLine() {
    fieldsByLine_.clear();
    for (int i = 1; i < kPsFieldCount; ++i)
        if (m_ItemArray[i].line > 0) fieldsByLine_.emplace_back(m_ItemArray[i].line, i);
    std::sort(fieldsByLine_.begin(), fieldsByLine_.end());
}

bool CPatientStatement::LoadFormDatabase(std::string_view directory) {
    // A database loaded earlier places nothing any more.
    for (int i = 1; i < kPsFieldCount; ++i) {
        CPatientStatementItem& item = m_ItemArray[i];
        item.line = item.column = item.length = 0;
    }
    fieldsByLine_.clear();
    linesPerStatement_ = 0;

    TextFile file;
    if (!OpenFileChecked(file, "r", "PS Claim Format Database", directory, "", kFormDatabase, ""))
        return false;

    std::string line;
    size_t pos = 0;
    int32_t lines = 0;
    // A statement needs at least one line: without one the statement list
    // would count statements forever at the same position of the file.
    if (!file.Gets(line, 198) || !ScanNumber(line, pos, lines) || lines < 1) {
        WriteToProcessLog(
            "PS: ***ERROR***  " + std::string(kFormDatabase) +
            ": First line should contain a number (the number of lines per claim) followed "
            "by anything.\n");
        return false;
    }

    while (file.Gets(line, 175)) {
        StripNewline(line);
        TrimBlanks(line);
        pos = 0;
        std::string name;
        if (!ScanWord(line, pos, name)) continue; // an empty line
        int32_t fieldLine = 0, column = 0, length = 0;
        if (!ScanNumber(line, pos, fieldLine) || !ScanNumber(line, pos, column) ||
            !ScanNumber(line, pos, length)) {
            WriteToProcessLog("PS: ***ERROR***  " + std::string(kFormDatabase) +
                              ": not enough parameters on a line '" + line + "'\n");
            return false;
        }
        // An unknown name ends the whole load, so a misspelt field is reported instead of staying
        // empty in every statement.
        const int index = FindField(name);
        if (index == 0) {
            WriteToProcessLog("PS: ***ERROR*** " + std::string(kFormDatabase) + ": field  " + name +
                              " in file not one of the standard names. Check for mispelling\n");
            return false;
        }
        CPatientStatementItem& item = m_ItemArray[index];
        // A name given twice takes its last placement. Ranges are not checked here;
        // Process_PS_Line leaves a field empty when its column or length is out of range.
        item.line = fieldLine;
        item.column = column;
        item.length = length;
    }
    // Both are set only after the last line has been accepted, so a failed load leaves zero lines
    // per statement and an empty index.
    linesPerStatement_ = lines;
    IndexFieldsByLine();
    return true;
}

// Binary mode matters because ReadStatement seeks to byte offsets in this file. Resetting the flag
// allows one warning about an over-long line for each file opened.
bool CPatientStatement::OpenStatementFile(std::string_view path) {
    file_.Close();
    longLineLogged_ = false;
    return OpenFileChecked(file_, "rb", "Doctor's Patient Statement", "", "", path, "");
}

bool CPatientStatement::ReadPrintLine(std::string& line, size_t statement, int32_t lineNumber) {
    // The rest of an over-long line is not a line of its own: read as one,
    // it would shift every later line and make statements of its pieces.
    bool cut = false;
    bool ended = false;
    std::string_view view;
    if (!file_.ReadLineView(view, kPsLineChars + 1, &cut, &ended)) return false;
    line.assign(view);
    // The newline is put back because the clean-up in ReadStatement and the copying in
    // Process_PS_Line both stop at it.
    if (ended) line.push_back('\n');
    if (cut && !longLineLogged_) {
        longLineLogged_ = true;
        WriteToProcessLog("PS: ***WARNING*** Line " + std::to_string(lineNumber) +
                          " of statement #" + std::to_string(statement) + " is longer than " +
                          std::to_string(kPsLineChars) +
                          " characters; the rest of the line was left out\n");
    }
    return true;
}

bool CPatientStatement::CloseStatementFile() {
    return file_.Close();
}

void CPatientStatement::ClearFieldValues() {
    for (int i = 1; i < kPsFieldCount; ++i)
        m_ItemArray[i].value.clear();
}

// Cuts the field's column range out of one print line and filters it by the field's mask. The old
// value is cleared first, so a field that is out of range or past the end of the text ends up
// empty.
void CPatientStatement::Process_PS_Line(std::string_view buffer, int index) {
    CPatientStatementItem& item = m_ItemArray[index];
    item.value.clear();
    // A field must lie within the longest line the reader takes.
    if (item.column < 0 || item.length < 0 ||
        static_cast<int64_t>(item.column) + item.length > static_cast<int64_t>(kPsLineChars))
        return;
    const size_t column = static_cast<size_t>(item.column);
    // The end is held to the buffer as well, so a field that runs past a short line takes only
    // what is there.
    const size_t end = std::min(column + static_cast<size_t>(item.length), buffer.size());
    const size_t textLength = std::min(buffer.find('\0'), buffer.size());

    std::string out;
    if (item.mask & kPsMaskDate) {
        // Copied up to the end of the text, then read as a free-form date.
        for (size_t i = column; i < end && buffer[i] != '\0'; ++i)
            out.push_back(buffer[i]);
        TrimBlanks(out);
        NormalizeDateDigits(out);
        item.value = std::string(platform::text::Trim(out, kWhiteSpace));
        return;
    }
    // A form feed that ReadStatement turned into a zero byte ends the text too, so a field that
    // starts behind it stays empty.
    if (textLength <= column) return;
    for (size_t i = column; i < end; ++i) {
        char c = buffer[i];
        if (c == '\0') break; // the end of the line's text
        // This byte is dropped without leaving a blank, so the characters on either side of it
        // close up.
        if (c == '\x03') continue;
        if (c == '\n' || c == '\r') break;
        // Besides control and high bytes this blanks the four printable characters above "z":
        // braces, the vertical bar and the tilde.
        if (c < ' ' || c > 'z') c = ' ';
        if (item.mask == 0)
            out.push_back(c);
        else
            FilterCharacter(item.mask, c, out);
    }
    TrimBlanks(out);
    CollapseDoubleBlanks(out);
    item.value = std::string(platform::text::Trim(out, kWhiteSpace));
}

bool CPatientStatement::ProcessFieldsOfLine(std::string_view buffer, int32_t lineNumber) {
    // Field indexes start at 1, so the pair (line, 0) sorts before the line's first field and the
    // search lands exactly on it.
    auto first =
        std::lower_bound(fieldsByLine_.begin(), fieldsByLine_.end(), std::make_pair(lineNumber, 0));
    for (auto it = first; it != fieldsByLine_.end() && it->first == lineNumber; ++it)
        Process_PS_Line(buffer, it->second);
    return true;
}

// Looks at the placement of the key fields directly instead of using the index by line. Values
// found on earlier lines stay, so a caller can pass the lines of a statement one after another.
bool CPatientStatement::ProcessKeyFieldsOfLine(std::string_view buffer, int32_t lineNumber) {
    for (int index : kKeyFields)
        if (m_ItemArray[index].line == lineNumber) Process_PS_Line(buffer, index);
    return true;
}

// Reads the statement that starts at offsets[position] and replaces all field values. False means
// that there was no such offset, that the seek failed or that the file ended early; the fields of
// the lines read until then keep their values.
bool CPatientStatement::ReadStatement(const std::vector<int64_t>& offsets,
                                      const std::vector<uint8_t>& flags, size_t position) {
    ClearFieldValues();
    continued_ = position < flags.size() ? flags[position] : 0;
    bool complete =
        position < offsets.size() && file_.IsOpen() && file_.Seek(offsets[position], SEEK_SET);
    if (!complete) {
        // The finishing step runs even when nothing was read, so the amounts hold their zero form,
        // such as "+00000000", instead of empty text.
        FinishStatement();
        return false;
    }
    std::string read;
    std::array<char, kPsLineChars + 2> buffer;
    for (int32_t lineNumber = 1; lineNumber <= linesPerStatement_; ++lineNumber) {
        // Without the fill, the tail of a longer line would still stand behind a shorter one, and
        // a field placed beyond the shorter line's end would pick it up.
        buffer.fill('\0');
        const bool got = ReadPrintLine(read, position + 1, lineNumber);
        if (!got && lineNumber < linesPerStatement_) {
            complete = false;
            break;
        }
        std::copy(read.begin(), read.end(), buffer.begin());
        // This newline stops the clean-up loop below on a line that has none of its own. Bytes
        // behind a line's own newline are left as they are.
        buffer.back() = '\n';
        // Print control bytes are not text: a form feed ends the line's text,
        // other controls and bytes of 0x80 and above read as blanks.
        for (char& c : buffer) {
            if (c == '\n') break;
            if (c == '\f')
                c = '\0';
            else if (static_cast<unsigned char>(c) < 31 || static_cast<unsigned char>(c) >= 0x80)
                c = ' ';
        }
        ProcessFieldsOfLine(std::string_view(buffer.data(), buffer.size()), lineNumber);
    }
    FinishStatement();
    return complete;
}

// Works on copies of the texts in two passes: the first joins fields that touch on the page, the
// second spreads a long text over the empty fields after it. `fields` lists the indexes in reading
// order, and `count` must be at least 1.
void CPatientStatement::ReflowComments(const int* fields, int count) {
    std::vector<std::string> s(count);
    for (int j = 0; j < count; ++j)
        s[j] = std::string(platform::text::TrimLeft(m_ItemArray[fields[j]].value, kWhiteSpace));

    // Fields printed side by side on one line are one text cut by the print.
    for (int j = count - 2; j >= 0; --j) {
        const CPatientStatementItem& a = m_ItemArray[fields[j]];
        const CPatientStatementItem& b = m_ItemArray[fields[j + 1]];
        if (a.line == b.line &&
            static_cast<int64_t>(b.column) == static_cast<int64_t>(a.column) + a.length) {
            // Going from right to left collects a whole chain in its first field. With three
            // touching fields the third is added to the second, and then both to the first.
            s[j] += s[j + 1];
            s[j + 1].clear();
        }
    }

    m_ItemArray[fields[count - 1]].value = s[count - 1];
    // Also from right to left: a later field first receives its own, possibly empty, text and may
    // then be overwritten with a piece from an earlier one. In the other direction that empty text
    // would wipe out the piece.
    for (int j = count - 2; j >= 0; --j) {
        if (s[j].size() <= kCommentWidth || !s[j + 1].empty()) {
            m_ItemArray[fields[j]].value = s[j];
            continue;
        }
        // A long text runs on into the empty fields after it.
        std::string_view rest(s[j]);
        int m = j;
        // A text of 70 characters followed by two empty fields is split into 30, 30 and 10. With
        // only one empty field it becomes 30 and 40, since the last field reached takes the whole
        // rest. The cut falls at the exact width, even inside a word.
        while (rest.size() > kCommentWidth && m + 1 < count && s[m + 1].empty()) {
            m_ItemArray[fields[m]].value = std::string(rest.substr(0, kCommentWidth));
            rest.remove_prefix(kCommentWidth);
            ++m;
        }
        m_ItemArray[fields[m]].value = std::string(rest);
    }
}

void CPatientStatement::FinishStatement() {
    // Offsets 2 and 3 from the name are address 2 and the city line, so the four blocks have to
    // keep the same field order.
    for (int name : kAddressNames) {
        std::string& address2 = m_ItemArray[name + 2].value;
        std::string& cityStateZip = m_ItemArray[name + 3].value;
        if (cityStateZip.empty()) {
            cityStateZip = std::move(address2);
            address2.clear();
        }
    }

    for (int i = 0; i < 6; ++i)
        FormatSignedAmount(m_ItemArray[kPsAmount1 + i].value, 8);
    FormatSignedAmount(m_ItemArray[kPsAmountDue].value, 8);
    FormatSignedAmount(m_ItemArray[kPsNewBalance].value, 8);
    FormatSignedAmount(m_ItemArray[kPsAmountPaid].value, 8);

    ReflowComments(kHeaderComments.data(), static_cast<int>(kHeaderComments.size()));
    ReflowComments(kGroupComments.data(), static_cast<int>(kGroupComments.size()));

    // An aging table whose fifth column is "121 & UP" is sent as four aging
    // columns and a total.
    std::string& label5 = m_ItemArray[kPsLabel1 + 4].value;
    // The test finds these letters anywhere in the label, but "Up" in mixed case does not count.
    if (label5.find("121") != std::string::npos || label5.find("up") != std::string::npos ||
        label5.find("UP") != std::string::npos) {
        label5 = "TOTAL";
        // Reads the amounts after they were formatted above, as a sign and digits without a
        // decimal point. The 64-bit type keeps the sums of 32-bit values from overflowing.
        auto amount = [&](int n) {
            return static_cast<int64_t>(platform::text::AtoiPrefix(Value(kPsAmount1 + n - 1)));
        };
        std::string& amount4 = m_ItemArray[kPsAmount1 + 3].value;
        std::string& amount5 = m_ItemArray[kPsAmount1 + 4].value;
        // The fifth amount must be added to the fourth before it is overwritten, and the total
        // then uses the new fourth. With 1000, 2000, 3000, 400 and 500 the fourth becomes 900 and
        // the fifth 6900. The sixth amount is neither read nor changed.
        amount4 = FormatSigned8(amount(4) + amount(5));
        amount5 = FormatSigned8(amount(1) + amount(2) + amount(3) + amount(4));
        FormatSignedAmount(amount4, 8);
        FormatSignedAmount(amount5, 8);
    }

    // Service amounts get seven digits instead of eight. An unused line also ends up with
    // "+0000000" in these three columns, so an empty charge cannot be used to recognise it; the
    // other amount columns stay as read.
    for (int line = 1; line <= kPsWrittenServiceLines; ++line) {
        FormatSignedAmount(m_ItemArray[PsServiceField(line, kPsServiceCharge)].value, 7);
        FormatSignedAmount(m_ItemArray[PsServiceField(line, kPsServicePayment)].value, 7);
        FormatSignedAmount(m_ItemArray[PsServiceField(line, kPsServiceBalance)].value, 7);
    }
}

// Turns a printed amount into a leading sign and at least `width` digits, dropping points, commas
// and blanks. With a width of 8, "1,234.56" becomes "+00123456", "25.00-" becomes "-00002500" and
// empty text becomes "+00000000". Formatting the result again does not change it.
void CPatientStatement::FormatSignedAmount(std::string& text, int width) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    // Text such as "CREDIT" or "25.00CR" is no amount: it reads as zero.
    if (!text.empty() && HasLetter(text)) {
        text = "+" + std::string(w, '0');
        return;
    }
    // A minus sign counts wherever it stands, before or after the digits.
    const char sign = text.find('-') != std::string::npos ? '-' : '+';
    std::string digits;
    for (char c : text)
        if (IsDigitByte(c)) digits.push_back(c);
    std::string out(1, sign);
    // Digits are padded but not cut, so an amount too wide for its field keeps its value and shows
    // as text longer than `width` + 1.
    if (digits.size() < w) out.append(w - digits.size(), '0');
    out += digits;
    text = std::move(out);
}

} // namespace corvix
