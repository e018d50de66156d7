// One patient statement taken from a practice-management system's print
// file: the field table that names every field a statement may carry, the
// statement form database ps_db.dat that places each field on a line and
// column of the print, the reader that cuts one statement's lines into
// cleaned fields, and the statement list that cuts the whole file into
// statements sorted by practice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/textfile.h"

namespace corvix {

class ProgressDisplay;

// Indexes of the standard fields in CPatientStatement's field table. The
// form database names them; the record writers reach them by index.
enum PsField : int {
    kPsCheckAddressName = 1,
    kPsCheckAddressAddress1,
    kPsCheckAddressAddress2,
    kPsCheckAddressCityStateZip,
    kPsCheckAddressCity,
    kPsCheckAddressState,
    kPsCheckAddressZip,
    kPsOfficePhone,
    kPsClosingDate,
    kPsAccountNumber,
    kPsPageNumber,
    kPsNewBalance,
    kPsAmountPaid,
    kPsPracticeAddressName, // 14
    kPsPracticeAddressAddress1,
    kPsPracticeAddressAddress2,
    kPsPracticeAddressCityStateZip,
    kPsPracticeAddressCity,
    kPsPracticeAddressState,
    kPsPracticeAddressZip,
    kPsPatientAddressName, // 21
    kPsPatientAddressAddress1,
    kPsPatientAddressAddress2,
    kPsPatientAddressCityStateZip,
    kPsPatientAddressCity,
    kPsPatientAddressState,
    kPsPatientAddressZip,
    kPsBottomClosingDate, // 28
    kPsBottomAccountNumber,
    kPsLabel1,                     // 30 to 35
    kPsAmount1 = kPsLabel1 + 6,    // 36 to 41
    kPsAmountDue = kPsAmount1 + 6, // 42
    kPsBottomAddressName,          // 43
    kPsBottomAddressAddress1,
    kPsBottomAddressAddress2,
    kPsBottomAddressCityStateZip,
    kPsBottomAddressCity,
    kPsBottomAddressState,
    kPsBottomAddressZip,
    kPsTaxId, // 50
    kPsCommentA22,
    kPsCommentA23,
    kPsCommentA24,
    kPsCommentA25,
    kPsCommentA34,
    kPsCommentA32,
    kPsCommentA23B,
    kPsCommentH32, // 58
    kPsCommentH33,
    kPsCommentH34,
    kPsCommentH35,
    kPsFirstServiceField, // 62
};

// The 15 fields of a service line, in their order within the line's block.
enum PsServiceColumn : int {
    kPsServiceDate,
    kPsServiceProviderName,
    kPsServicePatientName,
    kPsServiceDescription,
    kPsServiceCpt,
    kPsServiceIcd9,
    kPsServiceCharge,
    kPsServiceUnitCharge,
    kPsServiceUnits,
    kPsServicePayment,
    kPsServiceInsPayment,
    kPsServiceAdjustment,
    kPsServicePatientDue,
    kPsServiceInsDue,
    kPsServiceBalance,
    kPsServiceColumnCount,
};

inline constexpr int kPsServiceLines = 20;
// Service lines above this one are read but never finished or written.
inline constexpr int kPsWrittenServiceLines = 18;
inline constexpr int kPsFieldCount = kPsFirstServiceField + kPsServiceLines * kPsServiceColumnCount;

// Index of a field of service line `line` (1 to 20).
constexpr int PsServiceField(int line, PsServiceColumn column) {
    return kPsFirstServiceField + kPsServiceColumnCount * (line - 1) + column;
}

// Character masks of the fields (CharFilterFlags values; kPsMaskDate marks a
// date, which is normalised instead of filtered).
inline constexpr uint32_t kPsMaskNone = 0;
inline constexpr uint32_t kPsMaskDate = 0x2000;
inline constexpr uint32_t kPsMaskAmount = 0x20002;
inline constexpr uint32_t kPsMaskAlphanumeric = 0x13FF;
inline constexpr uint32_t kPsMaskZip = 0x3F;
inline constexpr uint32_t kPsMaskAddress = 0xFFFFD248;
inline constexpr uint32_t kPsMaskName = 0xFFFFD1F0;

// The longest print line the reader takes at once; the rest of a longer
// line is read as the next line. A field that does not lie within these
// characters is never read.
inline constexpr size_t kPsLineChars = 498;

// One field: where the form database places it and what was read there.
class CPatientStatementItem {
public:
    std::string value;
    std::string name;
    int32_t column = 0; // 0-based
    int32_t line = 0;   // 1-based; 0 until the form database places it
    int32_t length = 0;
    uint32_t mask = 0;

    void Set(std::string newValue, std::string newName, int32_t newColumn, int32_t newLine,
             int32_t newLength, uint32_t newMask);
};

// The outputs of the statement list, all in sorted order.
struct PsStatementList {
    // File offsets of the statements' first lines.
    std::vector<int64_t> offsets;
    // 1 when the next statement in file order is a further page of this one.
    std::vector<uint8_t> continuation;
    // Positions in the sorted order at which a new practice group begins.
    std::vector<uint32_t> groupStarts;
};

class CPatientStatement {
public:
    // The most statements one file may hold.
    static constexpr uint32_t kMaxStatements = 35204644;

    CPatientStatement();

    // Reads ps_db.dat of the directory; false (with a log line) when it is
    // missing or malformed, in which case no statement can be read.
    bool LoadFormDatabase(std::string_view directory);
    bool OpenStatementFile(std::string_view path);
    bool CloseStatementFile();
    void ClearFieldValues();

    // Cuts the open statement file into statements, numbers their check
    // addresses from siteIdPS.dat and sorts them by practice, tax id and
    // patient name. False after the too-many-statements error. The form
    // database must be loaded and the file open.
    bool BuildStatementList(ProgressDisplay* dialog, PsStatementList& list, std::string_view path);

    // Reads and finishes the statement at `position` of the sorted list.
    // False when the file ended before the statement's last line; the fields
    // read so far are kept and finished all the same.
    bool ReadStatement(const std::vector<int64_t>& offsets, const std::vector<uint8_t>& flags,
                       size_t position);

    // Reads field `index` from a prepared line: `buffer` is the zero-filled
    // line buffer, its text ending at the first NUL.
    void Process_PS_Line(std::string_view buffer, int index);
    // Every field, or only the list's key fields, placed on line `lineNumber`.
    bool ProcessFieldsOfLine(std::string_view buffer, int32_t lineNumber);
    bool ProcessKeyFieldsOfLine(std::string_view buffer, int32_t lineNumber);
    void FinishStatement();

    // Rewrites an amount as a sign and at least `width` digits of cents.
    static void FormatSignedAmount(std::string& text, int width);

    const CPatientStatementItem& Item(int index) const { return m_ItemArray[index]; }
    CPatientStatementItem& Item(int index) { return m_ItemArray[index]; }
    const std::string& Value(int index) const { return m_ItemArray[index].value; }
    // Index of a standard field name; 0 when the name is none of them.
    int FindField(std::string_view name) const;

    int32_t LinesPerStatement() const { return linesPerStatement_; }
    bool IsContinued() const { return continued_ != 0; }
    void SetContinued(bool continued) { continued_ = continued ? 1 : 0; }

private:
    void IndexFieldsByLine();
    void ReflowComments(const int* fields, int count);
    // Reads one print line of at most 498 characters; the rest of a longer
    // one is dropped, and the first such line of the open file is logged
    // with its statement (from 1) and line.
    bool ReadPrintLine(std::string& line, size_t statement, int32_t lineNumber);

    std::vector<CPatientStatementItem> m_ItemArray;
    // (line, field index) of every placed field, sorted, so each line finds
    // its fields without walking the whole table.
    std::vector<std::pair<int32_t, int>> fieldsByLine_;
    uint8_t continued_ = 0;
    platform::fs::TextFile file_;
    int32_t linesPerStatement_ = 0;
    bool longLineLogged_ = false;
};

} // namespace corvix
