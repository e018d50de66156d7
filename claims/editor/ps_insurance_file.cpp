/*
 * Writes patient statements as fixed-width text records into a transfer file, in groups with a
 * header and a trailer. Create keeps an unsent file under a numbered backup name and starts an
 * empty one; OpenForAppend, WriteStatementGroups and Close then run for an input file.
 * WriteStatementGroups passes the pages in list order to WriteStatement, which writes the header
 * before the first accepted page and adds to the counts that the trailer reports. A failed write
 * sets writeFailed_, which silences later records until the next Create, and RestorePrevious
 * brings the backup back.
 */
#include "claims/editor/ps_insurance_file.h"

#include <algorithm>
#include <cstdio>

#include "claims/editor/patient_statement.h"
#include "claims/editor/ps_options.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_clock.h"
#include "claims/shell/run_log.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::text::Contains;

namespace fs = platform::fs;

constexpr std::string_view kDescription = "Patient Status NSF";

// Appends `text` left-aligned in a field of `width` characters: cut to the
// width, filled with blanks.
void Put(std::string& record, std::string_view text, size_t width) {
    const size_t n = std::min(text.size(), width);
    record.append(text.substr(0, n));
    record.append(width - n, ' ');
}

void Blanks(std::string& record, size_t width) {
    record.append(width, ' ');
}

// Digits without the sign. WideAmountField tests against the same widths that PutAmount writes
// with, so the two must change together.
constexpr size_t kHeaderAmountWidth = 8;
constexpr size_t kServiceAmountWidth = 7;

// The digits of an amount: what follows its sign.
std::string_view AmountDigits(const std::string& value) {
    return value.empty() ? std::string_view() : std::string_view(value).substr(1);
}

// An amount as the records carry it: its digits in a field of `width`, then
// its sign. A statement with a wider amount is never written (see
// WideAmountField), so no digit is lost here.
void PutAmount(std::string& record, const CPatientStatement& statement, int index, size_t width) {
    // The value has its sign first, the record has it last: "-1250" with a width of 8 becomes
    // "1250", four blanks and "-". An empty value gives 9 blanks.
    const std::string& value = statement.Value(index);
    Put(record, AmountDigits(value), width);
    record.push_back(value.empty() ? ' ' : value[0]);
}

// The date of a service line as the records carry it: MMDDYY. A date printed
// with a four-digit year keeps the year's last two digits.
std::string ServiceDate(std::string_view date) {
    if (date.size() == 8 && IsAllDigits(date)) {
        // The first two digits tell the order of the parts: "04052024" starts with 4, a month, and
        // "20240405" starts with 20, which is none. Both give "040524".
        const int first = platform::text::AtoiPrefix(date.substr(0, 2));
        if (first >= 1 && first <= 12) // MMDDYYYY
            return std::string(date.substr(0, 4)).append(date.substr(6, 2));
        return std::string(date.substr(4, 4)).append(date.substr(2, 2)); // CCYYMMDD
    }
    return std::string(date.substr(0, 6));
}

// WideAmountField and WriteStatement share this test, so an amount on a line that gets no DT
// record cannot hold a statement back.
bool IsWrittenServiceLine(const CPatientStatement& s, int line) {
    return !IsBlank(s.Value(PsServiceField(line, kPsServiceDate))) ||
           !IsBlank(s.Value(PsServiceField(line, kPsServiceDescription)));
}

} // namespace

std::string CPSInsuranceFile::FilePath() const {
    return JoinDirName(directory_, fileName_);
}

// Returns false if the old file cannot be kept or the new one cannot be opened; of these, the
// second alone sets writeFailed_. A failed close still returns true and shows in that flag.
bool CPSInsuranceFile::Create() {
    if (!directory_.empty() && !fs::IsDirectory(directory_)) fs::MakeDirectory(directory_);
    writeFailed_ = false;
    backupPath_.clear();
    // An unsent transfer file that cannot be kept under a backup name must
    // not be emptied: it holds statements the host has not received.
    if (!BackupExisting()) return false;
    // Reset here and not in OpenForAppend: the flag spans all inputs of a run, so one without
    // statements does not make Close remove what earlier ones wrote.
    hasData_ = false;
    fs::TextFile file;
    if (!OpenFileChecked(file, "w", kDescription, directory_, "", fileName_, "")) {
        NoteReportWriteFailure(FilePath(), file.ErrorText(), true);
        writeFailed_ = true;
        return false;
    }
    if (!CloseReport(file)) writeFailed_ = true;
    return true;
}

// Without a backup the current file is just removed, and that counts as success. If the rename
// fails, backupPath_ stays set and the previous file keeps its backup name.
bool CPSInsuranceFile::RestorePrevious() {
    if (open_) file_.Close();
    open_ = false;
    // RenameNoReplace refuses a taken name, so the current file must go first.
    fs::RemoveFile(FilePath());
    if (backupPath_.empty() || !fs::Exists(backupPath_)) return true;
    if (!fs::RenameNoReplace(backupPath_, FilePath()).ok()) return false;
    backupPath_.clear();
    return true;
}

bool CPSInsuranceFile::BackupExisting() {
    const std::string path = FilePath();
    if (!fs::Exists(path)) return true;
    // The number replaces the extension: "out.dat" is kept as "out.1", or as "out.2" if that is
    // taken. The period is sought in the file name alone, so one in the directory does not count.
    const size_t period = fileName_.rfind('.');
    const std::string stem = JoinDirName(
        directory_, period == std::string::npos ? fileName_ : fileName_.substr(0, period));
    for (int n = 1; n <= kMaxBackups; ++n) {
        const std::string backup = stem + "." + std::to_string(n);
        if (fs::Exists(backup)) continue;
        if (fs::RenameNoReplace(path, backup).ok()) {
            backupPath_ = backup;
            return true;
        }
        // Taken meanwhile: try the next number; any other failure keeps the
        // file where it is.
        if (!fs::Exists(backup)) return false;
    }
    return false;
}

bool CPSInsuranceFile::OpenForAppend() {
    open_ = OpenFileChecked(file_, "a", kDescription, directory_, "", fileName_, "");
    if (!open_) {
        NoteReportWriteFailure(FilePath(), file_.ErrorText(), true);
        writeFailed_ = true;
    }
    return open_;
}

void CPSInsuranceFile::Close() {
    // A record the disk did not take would leave the host a cut file.
    if (open_ && !CloseReport(file_)) writeFailed_ = true;
    open_ = false;
    // A trailer does not set hasData_, so a file that holds nothing else is removed too. The next
    // OpenForAppend creates it again.
    if (!hasData_) fs::RemoveFile(FilePath());
}

void CPSInsuranceFile::StartGroup() {
    // Stays true until a statement of the group is accepted; the header is written then, and
    // WriteGroupTrailer can tell that there was none.
    groupStart_ = true;
    heldBackInGroup_ = 0;
    holdingPages_ = false;
    statementCount_ = 0;
    amountDueTotal_ = 0;
    patientCount_ = 0;
    lastPatientName_.clear();
}

// A number too long for the field loses its leading digits: 1234567 in a width of 6 gives
// "234567", while 42 gives "000042". A width of zero or less gives an empty string.
std::string CPSInsuranceFile::FormatZeroPadded(uint64_t number, int width) {
    std::string digits = std::to_string(number);
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    if (digits.size() > w) return digits.substr(digits.size() - w);
    return std::string(w - digits.size(), '0') + digits;
}

void CPSInsuranceFile::WriteRecord(std::string_view record) {
    if (!open_ || writeFailed_) return;
    // After a failed write nothing more is written: the run keeps the
    // previous transfer file rather than send a cut one.
    if (!WriteReport(file_, std::string(record) + "\n")) writeFailed_ = true;
}

// ---- records -------------------------------------------------------------------

void CPSMedicFile::WriteA1(const CPatientStatement& s, const CPSOptions& options) {
    std::string r = "A1";
    Put(r, options.CustomerNumber, 6);
    r.push_back(options.CreditCardBacking ? 'Y' : 'N');
    r.push_back(IsBlank(s.Value(kPsCheckAddressName)) ||
                        IsBlank(s.Value(kPsCheckAddressCityStateZip))
                    ? 'N'
                    : 'Y');
    Put(r, s.Value(kPsCheckAddressName), 30);
    Put(r, s.Value(kPsCheckAddressAddress1), 22);
    Put(r, s.Value(kPsCheckAddressAddress2), 22);
    Put(r, s.Value(kPsCheckAddressCityStateZip), 29);
    Put(r, s.Value(kPsOfficePhone), 10);
    Put(r, s.Value(kPsTaxId), 15);
    Blanks(r, 2);
    WriteRecord(r);
}

void CPSMedicFile::WriteA2(const CPatientStatement& s) {
    std::string r = "A2";
    Put(r, s.Value(kPsCommentA22), 32);
    Put(r, s.Value(kPsCommentA23), 32);
    Put(r, s.Value(kPsCommentA24), 32);
    Put(r, s.Value(kPsCommentA25), 32);
    Put(r, CurrentRunClock().DateMmddyy, 6);
    Blanks(r, 4);
    WriteRecord(r);
}

void CPSMedicFile::WriteA3(const CPatientStatement& s) {
    std::string r = "A3";
    Put(r, s.Value(kPsCommentA32), 50);
    Blanks(r, 50);
    Put(r, s.Value(kPsCommentA34), 32);
    Blanks(r, 6);
    WriteRecord(r);
}

void CPSMedicFile::WriteH1(const CPatientStatement& s) {
    std::string r = "H1";
    Blanks(r, 4);
    char page[16];
    const int n =
        std::snprintf(page, sizeof page, "%-3.3d",
                      static_cast<int>(platform::text::AtoiPrefix(s.Value(kPsPageNumber))));
    r.append(page, n > 0 ? static_cast<size_t>(n) : 0);
    Put(r, s.Value(kPsPatientAddressName), 31);
    Put(r, s.Value(kPsPatientAddressAddress1), 30);
    Put(r, s.Value(kPsPatientAddressAddress2), 30);
    Put(r, s.Value(kPsPatientAddressCityStateZip), 29);
    Blanks(r, 11);
    WriteRecord(r);
}

void CPSMedicFile::WriteH2(const CPatientStatement& s, const CPSOptions& options) {
    std::string r = "H2";
    // The six amounts are found by offset from kPsAmount1, so their field numbers must stay
    // consecutive.
    for (int i = 0; i < 6; ++i)
        PutAmount(r, s, kPsAmount1 + i, kHeaderAmountWidth);
    PutAmount(r, s, kPsAmountDue, kHeaderAmountWidth);
    r.push_back(LabelSetCode(s, options));
    Blanks(r, 42);
    Put(r, s.Value(kPsAccountNumber), 14);
    // Added up with its sign for the trailer, once per page, just as statementCount_ counts pages.
    amountDueTotal_ += platform::text::AtoiPrefix(s.Value(kPsAmountDue));
    WriteRecord(r);
}

void CPSMedicFile::WriteH3(const CPatientStatement& s) {
    std::string r = "H3";
    for (int i = 0; i < 4; ++i)
        Put(r, s.Value(kPsCommentH32 + i), 30);
    Blanks(r, 18);
    WriteRecord(r);
}

// Unlike A2, which goes out once per group, this record goes out with every written page. The
// comments are found by offset, so their field numbers must stay consecutive.
void CPSMedicFile::WriteH4(const CPatientStatement& s) {
    std::string r = "H4";
    for (int i = 0; i < 4; ++i)
        Put(r, s.Value(kPsCommentA22 + i), 32);
    Blanks(r, 10);
    WriteRecord(r);
}

void CPSMedicFile::WriteH6(const CPatientStatement& s) {
    std::string r = "H6";
    Put(r, s.Value(kPsPracticeAddressName), 30);
    Put(r, s.Value(kPsPracticeAddressAddress1), 22);
    Put(r, s.Value(kPsPracticeAddressAddress2), 22);
    Put(r, s.Value(kPsPracticeAddressCityStateZip), 29);
    Put(r, s.Value(kPsOfficePhone), 10);
    Put(r, s.Value(kPsTaxId), 15);
    Blanks(r, 10);
    WriteRecord(r);
}

void CPSMedicFile::WriteDT(const CPatientStatement& s, int line) {
    std::string r = "DT";
    Put(r, ServiceDate(s.Value(PsServiceField(line, kPsServiceDate))), 6);
    Blanks(r, 18);
    Put(r, s.Value(PsServiceField(line, kPsServiceDescription)), 40);
    Put(r, s.Value(PsServiceField(line, kPsServicePatientName)), 16);
    PutAmount(r, s, PsServiceField(line, kPsServiceCharge), kServiceAmountWidth);
    PutAmount(r, s, PsServiceField(line, kPsServicePayment), kServiceAmountWidth);
    PutAmount(r, s, PsServiceField(line, kPsServiceBalance), kServiceAmountWidth);
    Blanks(r, 15);
    Put(r, s.Value(PsServiceField(line, kPsServiceProviderName)), 15);
    Blanks(r, 4);
    WriteRecord(r);
}

// A DT record without service data. Its 'Y' stands in column 138, which the four closing blanks of
// WriteDT leave empty in a service line.
void CPSMedicFile::WriteContinuationDT() {
    std::string r = "DT";
    Blanks(r, 135);
    r.push_back('Y');
    Blanks(r, 2);
    WriteRecord(r);
}

void CPSMedicFile::WriteGroupHeader(const CPatientStatement& s, const CPSOptions& options) {
    WriteA1(s, options);
    WriteA2(s);
    WriteA3(s);
}

void CPSMedicFile::WriteGroupTrailer() {
    // A group whose every statement was held back has no header: it gets no
    // trailer either. (A run with no statement at all still gets one.)
    if (groupStart_ && heldBackInGroup_ > 0) return;
    // FormatZeroPadded takes an unsigned number, so the sign is split off and written behind the
    // digits: -1250 becomes "0000001250-". The total itself is changed, so StartGroup must run
    // before another group is added up.
    const bool negative = amountDueTotal_ < 0;
    if (negative) amountDueTotal_ = -amountDueTotal_;
    std::string r = "ZZ";
    r += FormatZeroPadded(statementCount_, 6);
    r.push_back('+');
    r += FormatZeroPadded(static_cast<uint64_t>(amountDueTotal_), 10);
    r.push_back(negative ? '-' : '+');
    r += FormatZeroPadded(patientCount_, 6);
    r.push_back('+');
    Blanks(r, 113);
    WriteRecord(r);
}

// Returns the field number of the first amount too wide for its record, or 0 if they fit: with a
// width of 8, "+12345678" fits and "+123456789" does not. It must cover the amounts that WriteH2
// and WriteDT write, since PutAmount would cut an unchecked one.
int WideAmountField(const CPatientStatement& s) {
    for (int index = kPsAmount1; index < kPsAmount1 + 6; ++index)
        if (AmountDigits(s.Value(index)).size() > kHeaderAmountWidth) return index;
    if (AmountDigits(s.Value(kPsAmountDue)).size() > kHeaderAmountWidth) return kPsAmountDue;
    for (int line = 1; line <= kPsWrittenServiceLines; ++line) {
        if (!IsWrittenServiceLine(s, line)) continue;
        for (PsServiceColumn field : {kPsServiceCharge, kPsServicePayment, kPsServiceBalance}) {
            const int index = PsServiceField(line, field);
            if (AmountDigits(s.Value(index)).size() > kServiceAmountWidth) return index;
        }
    }
    return 0;
}

void CPSMedicFile::HoldBack(const CPatientStatement& s, int field) {
    const std::string& value = s.Value(field);
    const size_t width = field == kPsAmountDue || (field >= kPsAmount1 && field < kPsAmount1 + 6)
                             ? kHeaderAmountWidth
                             : kServiceAmountWidth;
    const std::string text = "PS: ***ERROR*** Account " + s.Value(kPsAccountNumber) + ": " +
                             s.Item(field).name + " " + value + " has more than " +
                             std::to_string(width) +
                             " digits; the statement was not sent. Correct it and send it "
                             "again.\n";
    WriteToProcessLog(text);
    ++LogCounters().hcfa;
    ++heldBackCount_;
    ++heldBackInGroup_;
}

// Returns false for a held-back page; a failed write shows in writeFailed_ instead. Pages must
// come in order, since holdingPages_ carries the decision from one page to the next.
bool CPSMedicFile::WriteStatement(const CPatientStatement& s, const CPSOptions& options) {
    // The further pages of a held-back statement are held back with it.
    if (holdingPages_) {
        // If page 1 of 3 is too wide, it sets the flag, page 2 keeps it, and page 3 is not
        // continued and clears it, so the next statement is judged afresh.
        holdingPages_ = s.IsContinued();
        return false;
    }
    // A cut amount would bill the patient a wrong sum: the statement stays
    // out of the file and out of the group's counts.
    if (const int wide = WideAmountField(s); wide != 0) {
        HoldBack(s, wide);
        holdingPages_ = s.IsContinued();
        return false;
    }
    if (groupStart_) {
        WriteGroupHeader(s, options);
        groupStart_ = false;
    }
    ++statementCount_;
    hasData_ = true;
    // Patients are counted by change of name: A, A, B counts 2, but A, B, A counts 3.
    if (s.Value(kPsPatientAddressName) != lastPatientName_) {
        ++patientCount_;
        lastPatientName_ = s.Value(kPsPatientAddressName);
    }
    WriteH1(s);
    WriteH2(s, options);
    WriteH3(s);
    WriteH4(s);
    // The practice address is written, once, if one of its four parts differs from the check
    // address. The offsets need the same field order in both addresses.
    for (int i = 0; i < 4; ++i) {
        if (s.Value(kPsPracticeAddressName + i) != s.Value(kPsCheckAddressName + i)) {
            WriteH6(s);
            break;
        }
    }
    for (int line = 1; line <= kPsWrittenServiceLines; ++line) {
        if (IsWrittenServiceLine(s, line)) WriteDT(s, line);
    }
    if (s.IsContinued()) WriteContinuationDT();
    return true;
}

// The pages of a statement are judged together, then handled one by one; `statement` is a reused
// buffer that holds the page read last. groupStarts must be ascending, because just its next entry
// is compared with the position.
void WriteStatementGroups(CPSMedicFile& file, CPatientStatement& statement,
                          const PsStatementList& list, const CPSOptions& options,
                          StatementGroupObserver* observer) {
    file.StartGroup();
    size_t group = 0;
    const size_t count = std::min(list.offsets.size(), list.continuation.size());
    for (size_t i = 0; i < count;) {
        // The statement's pages: i up to the first page not continued.
        size_t last = i;
        // With continuation 1, 1, 0, 0 the first statement is pages 0 to 2 and the second is page
        // 3.
        while (last + 1 < count && list.continuation[last] != 0)
            ++last;
        // A wide amount on a later page holds back the pages before it too:
        // they are looked at before any is written.
        int wide = 0;
        // The first page is left out: WriteStatement tests it before it writes a record, and then
        // holds the later pages itself.
        for (size_t k = i + 1; k <= last && wide == 0 && last > i; ++k) {
            statement.ReadStatement(list.offsets, list.continuation, k);
            wide = WideAmountField(statement);
        }
        for (size_t k = i; k <= last; ++k) {
            if (group < list.groupStarts.size() && list.groupStarts[group] == k) {
                if (k != 0) file.WriteGroupTrailer();
                if (observer) observer->GroupStarting(k);
                file.StartGroup();
                ++group;
            }
            if (observer) observer->StatementStarting(k);
            if (wide != 0) {
                // The scan stopped at the page with the wide amount, so `statement` still holds
                // it; the read below would replace it. StartGroup has already run, so the hold
                // counts for the right group.
                if (k == i) file.HoldBack(statement, wide);
                if (observer) {
                    statement.ReadStatement(list.offsets, list.continuation, k);
                    observer->StatementDone(k, statement, false);
                }
                continue;
            }
            statement.ReadStatement(list.offsets, list.continuation, k);
            const bool written = file.WriteStatement(statement, options);
            if (observer) observer->StatementDone(k, statement, written);
        }
        i = last + 1;
    }
    // Closes the last group, which no later start does.
    file.WriteGroupTrailer();
}

// An override wins over the labels: 3 gives '3', and 10 gives ':'. Otherwise the label texts are
// matched in upper case and the first layout that fits decides, so the order of the tests matters.
char LabelSetCode(const CPatientStatement& s, const CPSOptions& options) {
    // The set's number as a digit; a number outside 0 to 9 gives the
    // character that far from "0", computed without overflow.
    if (options.LabelBoxOverwrite)
        return static_cast<char>(static_cast<unsigned char>('0') +
                                 static_cast<unsigned>(options.LabelBoxNb));
    std::string l[7];
    for (int i = 1; i <= 6; ++i)
        l[i] =
            platform::text::UpperAscii(std::string_view(s.Value(kPsLabel1 + i - 1)).substr(0, 31));
    const bool pending = Contains(l[6], "PENDING") || Contains(l[6], "INS");
    const bool blank6 = IsBlank(l[6]);
    // The sixth label splits this layout and the next: blank gives the odd code, pending insurance
    // the even one. With other text there, neither fits and the search goes on.
    if (Contains(l[1], "CURRENT") && Contains(l[5], "TOTAL") && blank6) return '1';
    if (Contains(l[1], "CURRENT") && Contains(l[5], "TOTAL") && pending) return '2';
    if (Contains(l[1], "TOTAL") && Contains(l[2], "TIME") && blank6) return '3';
    if (Contains(l[1], "TOTAL") && Contains(l[2], "TIME") && pending) return '4';
    if (Contains(l[2], "BAL") && Contains(l[3], "BAL") && Contains(l[4], "BAL") &&
        Contains(l[4], "PAST"))
        return '5';
    if (pending) return '7';
    return '6';
}

} // namespace corvix
