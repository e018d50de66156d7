/*
 * Holds the texts of a progress window's controls and tells a listener when one changes. Control
 * updates go through Set or SetNumber, which ignore ids outside the known range and stay silent
 * when the visible text would be the same. A control holds either a string or a number, as
 * holdsNumber_ records, and digits are made only when needed. The other methods write groups of
 * controls for a file or for the whole run, finding the carrier lines through kRows.
 */
#include "claims/dialogs/procs_dlg.h"

#include <charconv>

#include "claims/shell/shell_state.h"
#include "platform/prompt/prompt.h"

namespace corvix {

// Each entry holds the control ids of one carrier line: its label and its two counts. The ids do
// not run in step, so they have to come from this table. Label i and count i land on the same
// line.
const std::array<CProcsDlg::CarrierRow, CProcsDlg::kCarrierRows> CProcsDlg::kRows = {{
    {1047, 1046, 1048},
    {1050, 1049, 1051},
    {1021, 1016, 1038},
    {1022, 1012, 1034},
    {1023, 1013, 1035},
    {1024, 1014, 1036},
    {1025, 1015, 1037},
    {1027, 1026, 1039},
    {1029, 1028, 1040},
    {1031, 1030, 1041},
    {1033, 1032, 1045},
}};

// The order must match that of the counts in fileWritten and runWritten, which are placed by the
// same index.
const std::array<const char*, ProgressDisplay::kCarrierGroups> CProcsDlg::kGroupLabels = {
    "Medicare", "Medicaid", "Champus", "BCBS", "Other direct", "Commercial", "Paper"};

void CProcsDlg::Create() {
    exists_ = true;
    Set(kPhaseLine, "Please Wait, Processing...");
    Set(kFileLine, "Filename:");
    Set(kBillTypeLabel, "Pin/Grp:");
    Set(kTaxIdLabel, "Tax id:");
    Set(kClaimLabel, "Claim:");
    Set(kOfLabel, "of");
    Set(kPassedLabel, "Passed:");
    Set(kFailedLabel, "Failed:");
}

void CProcsDlg::Destroy() {
    exists_ = false;
}

namespace {

// The decimal text of a count.
std::string_view Digits(int value, char (&buffer)[16]) {
    // Sixteen characters hold any 32-bit value, the longest being -2147483648 with 11. The
    // returned view points into the caller's buffer and is good only as long as that is.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, static_cast<size_t>(end - buffer)};
}

} // namespace

// An id outside the range gives an empty string.
std::string CProcsDlg::Text(int control) const {
    if (control < kFirstControl || control > kLastControl) return {};
    const auto index = static_cast<size_t>(control - kFirstControl);
    if (holdsNumber_[index]) {
        char buffer[16];
        return std::string(Digits(numbers_[index], buffer));
    }
    return texts_[index];
}

void CProcsDlg::Set(int control, std::string_view text) {
    if (control < kFirstControl || control > kLastControl) return;
    const auto index = static_cast<size_t>(control - kFirstControl);
    std::string& held = texts_[index];
    // A held number is turned into its digits first, so the comparison below is between texts.
    // Setting "0" over the number 0 therefore tells nobody.
    if (holdsNumber_[index]) {
        char buffer[16];
        held.assign(Digits(numbers_[index], buffer));
        holdsNumber_[index] = false;
    }
    // A run sets every count after every claim; a control given the text it
    // already holds is not changed and its window is not told.
    if (held == text) return;
    held.assign(text);
    // The listener gets only the id, so the new text has to be stored before the call.
    if (listener_) listener_(control);
}

void CProcsDlg::SetNumber(int control, int value) {
    if (control < kFirstControl || control > kLastControl) return;
    const auto index = static_cast<size_t>(control - kFirstControl);
    bool changed = true;
    if (holdsNumber_[index]) {
        // Two numbers have the same text only when they are equal.
        changed = numbers_[index] != value;
    } else {
        char buffer[16];
        // Going from the text "12" to the number 12 changes how the value is held but not what is
        // seen, so no notice follows.
        changed = texts_[index] != Digits(value, buffer);
        holdsNumber_[index] = true;
    }
    numbers_[index] = value;
    if (changed && listener_) listener_(control);
}

void CProcsDlg::SetCarrierLabels(const std::vector<std::string>& labels) {
    if (!exists_) return;
    // Old labels are blanked first, so a shorter list leaves none behind. A label that comes back
    // with the same text is thus reported twice, once blank and once restored.
    for (const CarrierRow& row : kRows)
        Set(row.label, "");
    // The index may go one past the last row, so that one label too many brings up a single
    // warning and ends the loop.
    for (size_t i = 0; i < labels.size() && i <= kRows.size(); ++i) {
        if (i == kRows.size()) {
            ShellPrompter().Ask(kTooManyLabels, "", platform::prompt::Buttons::Ok,
                                platform::prompt::Icon::Warning);
            break;
        }
        Set(kRows[i].label, labels[i]);
    }
}

// The member pointer picks the column to fill. Counts beyond the last row are dropped, and rows
// beyond n keep what they show.
void CProcsDlg::SetColumn(int CarrierRow::*column, const int* counts, size_t n) {
    for (size_t i = 0; i < n && i < kRows.size(); ++i)
        SetNumber(kRows[i].*column, counts[i]);
}

void CProcsDlg::SetCurrentCounts(const std::vector<int>& counts) {
    SetColumn(&CarrierRow::current, counts.data(), counts.size());
}

void CProcsDlg::SetRunCounts(const std::vector<int>& counts) {
    SetColumn(&CarrierRow::run, counts.data(), counts.size());
}

// The first n rows show "0" and the rest go blank, so n = 0 clears the whole column, as
// ClearFileInfo does.
void CProcsDlg::ShowZeros(int CarrierRow::*column, int n) {
    for (int i = 0; i < kCarrierRows; ++i)
        Set(kRows[static_cast<size_t>(i)].*column, i < n ? "0" : "");
}

void CProcsDlg::ShowCurrentZeros(int n) {
    ShowZeros(&CarrierRow::current, n);
}

void CProcsDlg::ShowRunZeros(int n) {
    ShowZeros(&CarrierRow::run, n);
    ShowCurrentZeros(n);
}

void CProcsDlg::WriteGroupLabels() {
    SetCarrierLabels(std::vector<std::string>(kGroupLabels.begin(), kGroupLabels.end()));
}

void CProcsDlg::SetStatusLine(std::string_view text) {
    Set(kStatusLine, text);
}

void CProcsDlg::SetPhaseLine(std::string_view text) {
    Set(kPhaseLine, text);
}

// The labels, the claim number and the file total keep their text.
void CProcsDlg::ClearFileInfo() {
    Set(kBillTypeValue, "");
    Set(kTaxIdValue, "");
    Set(kFilePassed, "");
    Set(kFileFailed, "");
    ShowCurrentZeros(0);
}

void CProcsDlg::SetClaimCounter(std::string_view text) {
    Set(kClaimNumber, text);
}

void CProcsDlg::SetOfCounter(std::string_view text) {
    Set(kFileTotal, text);
}

void CProcsDlg::ResetCarrierRows() {
    Set(kFilePassed, "");
    Set(kFileFailed, "");
    WriteGroupLabels();
}

// Run totals and carrier counts are left alone here; BeginRun resets those itself.
void CProcsDlg::BeginFile(int claims) {
    Set(kPhaseLine, "UB-92");
    Set(kBillTypeLabel, "Bill type:");
    Set(kTaxIdLabel, "Tax id:");
    Set(kBillTypeValue, "");
    Set(kTaxIdValue, "");
    Set(kFileTotal, std::to_string(claims));
    Set(kFilePassed, "0");
    Set(kFileFailed, "0");
    WriteGroupLabels();
}

// Starts from an empty file's display and then zeroes the run's own figures and both carrier
// columns.
void CProcsDlg::BeginRun() {
    BeginFile(0);
    Set(kPhaseLine, "UB-92");
    Set(kRunTotal, "0");
    Set(kRunPassed, "0");
    Set(kRunFailed, "0");
    ShowRunZeros(kCarrierGroups);
}

void CProcsDlg::SetFileLine(std::string_view text) {
    Set(kFileLine, text);
}

void CProcsDlg::SetBillTypeLabel(std::string_view label) {
    Set(kBillTypeLabel, label);
}

void CProcsDlg::SetBillType(std::string_view text) {
    Set(kBillTypeValue, text);
}

void CProcsDlg::SetTaxId(std::string_view text) {
    Set(kTaxIdValue, text);
}

void CProcsDlg::SetTaxIdLabel(std::string_view label) {
    Set(kTaxIdLabel, label);
}

void CProcsDlg::SetPassedCounter(std::string_view text) {
    Set(kFilePassed, text);
}

void CProcsDlg::SetFailedCounter(std::string_view text) {
    Set(kFileFailed, text);
}

void CProcsDlg::ShowCounts(const RunCounts& counts) {
    // The total is worked out, not counted separately: 40 passed and 2 failed show 42.
    SetNumber(kRunTotal, counts.runPassed + counts.runFailed);
    SetNumber(kFilePassed, counts.filePassed);
    SetNumber(kFileFailed, counts.fileFailed);
    SetNumber(kRunPassed, counts.runPassed);
    SetNumber(kRunFailed, counts.runFailed);
    SetColumn(&CarrierRow::current, counts.fileWritten, kCarrierGroups);
    SetColumn(&CarrierRow::run, counts.runWritten, kCarrierGroups);
}

} // namespace corvix
