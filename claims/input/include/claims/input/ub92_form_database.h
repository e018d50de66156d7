// The form database of print-image claims: where each of the 374 standard
// UB-92 form fields stands (line, column, length) in the pages a
// practice-management system prints to a file, read from ub92_db.dat, and
// the paper-format database ubpaper.dat that a run requires. Also the
// reading of one print line and the extraction of the form fields from it
// into the claim record, which the claim-list builder and the run share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "claims/record/ub92_claim_record.h"
#include "platform/fs/textfile.h"

namespace corvix {

class NewFieldList;
class ProgressDisplay;
struct Ub92FieldInfo;

inline constexpr int kStandardFieldCount = 374;
// Descriptors are indexed by field number; entry 0 is unused.
inline constexpr size_t kFormFieldSlots = 375;
// A print line holds at most this many characters (the buffer is one more).
inline constexpr size_t kPrintLineWidth = 350;
// The field lines of ub92_db.dat and ubpaper.dat are read this far.
inline constexpr size_t kFormFileLineWidth = 175;
// A standard name is read at most this long.
inline constexpr size_t kFormFieldNameWidth = 27;

// How the reader treats a field after copying it out of the line.
enum class FormFieldKind : uint8_t {
    Plain,
    TaxId,       // dashes removed, trimmed
    Date,        // NormalizeDateDigits
    BirthDate,   // NormalizeDateDigits, then a four-digit year
    PatientName, // punctuation blanked, trimmed, double blanks collapsed
    Rate,        // commas and dollar signs removed
    Amount,      // NormalizeAmountText
    PayerName,   // letters, digits and blanks only, upper case; sets the responsibility
    ProviderNo,  // cut to 20, dashes removed, trimmed
    InsuredId,   // blanks and dashes removed, trimmed
    Trimmed,     // trimmed
    CodingMethod // the options' default when blank
};

// One standard form field: its name, its number (1-374), its maximum length
// and the claim-record field and slot the reader stores it into.
struct StandardFormField {
    std::string name;
    int32_t number = 0;
    int32_t maxLength = 0;
    bool keepCommas = false;
    FormFieldKind kind = FormFieldKind::Plain;
    const Ub92FieldInfo* field = nullptr;
    size_t slot = 0;
};

// The 374 standard fields in field-number order (element i has number i+1).
std::span<const StandardFormField> StandardFormFields();
// The position of the name in the standard table, from 1; -1 when it is not
// there (exact comparison).
int FindStandardField(std::string_view name);

// Where one form field stands in the print image.
struct FormFieldSpec {
    std::string name;         // as read from the file, at most 27 characters
    int32_t line = 0;         // from 1; 0 while not loaded
    int32_t column = 0;       // from 0
    int32_t length = 0;       // characters taken from the line
    int32_t max_length = 0;   // the standard maximum; 0 while not loaded
    int32_t field_number = 0; // the standard field number
};

// The address groups whose layout codes the loader derives, in this order.
enum AddressGroup {
    kPatientAddressGroup = 0,
    kRespPartyAddressGroup = 1,
    kProviderAddressGroup = 2,
    kEmployer1AddressGroup = 3,
    kEmployer2AddressGroup = 4,
    kEmployer3AddressGroup = 5,
};

// A loaded form database: the descriptors, the number of lines of a claim
// page and the six address layout codes.
struct Ub92FormDatabase {
    std::array<FormFieldSpec, kFormFieldSlots> fields{};
    int32_t fieldCount = kStandardFieldCount;
    int32_t linesPerPage = 0;
    std::array<int, 6> addressLayouts{};
    // The run's field-use table behind newfield.lst; null when none is kept.
    NewFieldList* fieldUse = nullptr;
};

// Clears every descriptor and reads the field lines (standard name, line,
// column from 1, length and a fourth, unused number). False, with the process
// log's reasons, on a short line, missing lines or an unknown name; an
// over-long field is logged and counted but loads.
bool ReadFieldDescriptors(platform::fs::TextFile& file, std::string_view fileName,
                          std::array<FormFieldSpec, kFormFieldSlots>& fields,
                          std::array<int, 6>& layouts);

// The most print lines a claim page may have: a count no form page comes near
// is a damaged ub92_db.dat.
inline constexpr int32_t kMaxLinesPerPage = 10000;
// The lines per page that the first line of ub92_db.dat gives: its leading
// number as atoi reads it when that is from 1 to kMaxLinesPerPage, else 0
// (no usable form). The run and the claim editor both take the count by
// this rule, so that they cut a claim file into the same pages.
int32_t LinesPerPageOf(std::string_view firstLine);

// Loads ub92_db.dat of the directory: the lines per page from its first
// line, then the descriptors. A first line that gives no usable number of
// lines (LinesPerPageOf) fails the load like a short file would.
bool LoadUb92FormDatabase(std::string_view directory, Ub92FormDatabase& database);
// The same for a run that keeps the database of its last load: `text` holds
// the file's text (up to its end-of-file mark, as it stands) that the kept
// database was loaded from. When the file reads the same and `same` is
// given, the load stops there with true and `same` set, and the database is
// left as it is; otherwise `text` becomes what the file holds and the load
// goes on as above.
bool LoadUb92FormDatabase(std::string_view directory, Ub92FormDatabase& database, std::string* text,
                          bool* same);

// The paper-format database ubpaper.dat of the program directory, which a
// run needs to be valid before it processes any file. Loading it creates
// the empty file ubpaper.cl0 beside it.
class PaperFormat {
public:
    // Out of memory, the notice goes to the dialog's status line, or to a box
    // without a dialog.
    bool Load(ProgressDisplay* dialog);
    void Free();
    bool IsLoaded() const { return loaded_; }
    int32_t LinesPerClaim() const { return linesPerClaim_; }
    const Ub92FormDatabase& Database() const { return database_; }

private:
    bool LoadFile();

    Ub92FormDatabase database_;
    int32_t linesPerClaim_ = 0;
    bool loaded_ = false;
};

// Reads one print line of at most 350 characters: NUL bytes squeezed out,
// each tab eight blanks, control characters blanks, upper case, no line end.
// The rest of a longer line is read and dropped; `cut`, when given, tells
// whether anything was. False at the end of the input.
// `hasComma`, when given, tells whether the print line holds a comma.
bool ReadPrintImageLine(platform::fs::TextFile& file, std::string& line, bool* cut = nullptr,
                        bool* hasComma = nullptr);
// The print line of one line as the file holds it (without its line end, at
// most 350 characters): what ReadPrintImageLine makes of it. True when the
// print line holds a comma.
bool MakePrintImageLine(std::string_view raw, std::string& line);
// The same print line put into `out`; its length. `hasComma` tells whether
// it holds a comma.
size_t MakePrintImageLine(std::string_view raw, char (&out)[kPrintLineWidth], bool& hasComma);

// Copies field `fieldNumber` out of the line into the destination (Width()
// characters and a terminator). A column at or past the line's end leaves the
// destination as it is.
void ExtractFormField(Ub92FormDatabase& database, std::string_view line, int fieldNumber,
                      bool keepCommas, FieldRef destination);

// Stores every field standing on this line of the page into the record.
void StoreFormLine(Ub92FormDatabase& database, std::string_view line, int lineNumber,
                   Ub92ClaimRecord& record);

// The quick read of the claim-list builder: the fields it needs from this
// line. False when the type of bill or the federal tax number on the line
// shows that the page is not a UB-92 claim.
bool ScanFormLine(Ub92FormDatabase& database, std::string_view line, Ub92ClaimRecord& record,
                  int lineNumber);

// The fields on each line of a form database's page, worked out once for its
// layout, so that a line's fields are cut from it without looking at every
// descriptor. It describes the descriptors as they were when it was made.
struct FormLineField {
    int number = 0;                              // the standard field number (1-374)
    const StandardFormField* standard = nullptr; // its entry of StandardFormFields()
    // The cut as the field's descriptor gives it: its column, the characters
    // it takes and the most it keeps (the standard maximum cut to the record
    // field's width); and where the record field stands in the record.
    size_t column = 0;
    size_t length = 0;
    size_t keep = 0;
    size_t offset = 0;
    size_t width = 0;
    // The standard field's own rules, kept here so that a line's fields are
    // cut without reaching for their entries.
    bool keepCommas = false;
    FormFieldKind kind = FormFieldKind::Plain;
};
struct FormLineIndex {
    // By line number: the fields StoreFormLine stores and the fields
    // ScanFormLine reads, in the order of the descriptors.
    std::vector<std::vector<FormLineField>> store;
    std::vector<std::vector<FormLineField>> scan;
    // By line number, for print lines: whether the fields the line stores
    // write separate bytes of the record, so that they may be stored in any
    // order; if so, the entries that cut something in the order of their
    // columns (a short line stops at the first past its end), and the
    // entries that a line too short to reach them may still finish.
    std::vector<char> anyOrder;
    std::vector<std::vector<FormLineField>> byColumn;
    std::vector<std::vector<FormLineField>> finishing;
};
FormLineIndex IndexFormLines(const Ub92FormDatabase& database);
// StoreFormLine and ScanFormLine by the index of the database's layout.
void StoreFormLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                   int lineNumber, Ub92ClaimRecord& record);
bool ScanFormLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                  Ub92ClaimRecord& record, int lineNumber);
// StoreFormLine and ScanFormLine by the index for a print line as
// ReadPrintImageLine or MakePrintImageLine made it (which holds no line end,
// no NUL and no control byte: its only white space is the blank), with whether it holds a comma as
// they told: the line is not looked over again for them.
void StorePrintLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                    bool hasComma, int lineNumber, Ub92ClaimRecord& record);
bool ScanPrintLine(Ub92FormDatabase& database, const FormLineIndex& index, std::string_view line,
                   bool hasComma, Ub92ClaimRecord& record, int lineNumber);

// True for a type of bill of at least three characters (after trimming) whose
// first two are digits and whose third is a digit or 'A'.
bool IsValidTypeOfBill(std::string_view typeOfBill);

} // namespace corvix
