// The processing progress dialog's model: the texts of its static controls,
// by control number, as the UB-92 run and the patient-statement run fill
// them. Process creates it before a run and destroys it after; a window
// (CProcsDlgView) draws it and hears of every change. Qt-free.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "claims/shell/progress_display.h"

namespace corvix {

class CProcsDlg final : public ProgressDisplay {
public:
    // The static controls the dialog changes.
    enum Control : int {
        kPhaseLine = 1001, // "Please Wait, Processing..."
        kFileLine = 1002,  // "Filename:"
        kBillTypeValue = 1003,
        kTaxIdValue = 1004,
        kClaimLabel = 1005,
        kClaimNumber = 1006,
        kOfLabel = 1007,
        kFileTotal = 1008,
        kFilePassed = 1009,
        kFileFailed = 1010,
        kStatusLine = 1011,
        kPassedLabel = 1017,
        kFailedLabel = 1018,
        kBillTypeLabel = 1019, // "Pin/Grp:" in the template
        kTaxIdLabel = 1020,
        kRunTotal = 1042,
        kRunPassed = 1043,
        kRunFailed = 1044,
    };
    // One carrier row: its label, current-file count and all-files count.
    struct CarrierRow {
        int label;
        int current;
        int run;
    };
    static constexpr int kCarrierRows = 11;
    // Every control number lies in this range.
    static constexpr int kFirstControl = 1001;
    static constexpr int kLastControl = 1051;
    static const std::array<CarrierRow, kCarrierRows> kRows;
    // The carrier groups' labels in row order.
    static const std::array<const char*, kCarrierGroups> kGroupLabels;

    static constexpr const char* kTooManyLabels =
        "More than 11 insurance lines on Dialog Box! Need to add space on the box.";

    // Called with the control number after every change of a text.
    using ChangeListener = std::function<void(int control)>;
    void SetChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

    // The dialog window comes to exist with its template's texts; Destroy
    // ends it (the labels then stay as they are).
    void Create();
    void Destroy();
    bool Exists() const { return exists_; }

    // The control's text; empty for a blank or unknown control.
    std::string Text(int control) const;

    // Blanks the 11 row labels and writes the given ones from row 1 on, when
    // the window exists. A 12th label is not shown: a warning box says so
    // instead; labels after the 12th are ignored.
    void SetCarrierLabels(const std::vector<std::string>& labels);
    // The counts, as decimal numbers, in the current-file (the all-files)
    // column from row 1 on; at most 11 are used.
    void SetCurrentCounts(const std::vector<int>& counts);
    void SetRunCounts(const std::vector<int>& counts);
    // Rows 1 to n of the column show "0", the others are blank. The run
    // column's call also does the current column's.
    void ShowCurrentZeros(int n);
    void ShowRunZeros(int n);

    // ---- ProgressDisplay ----------------------------------------------------------
    void SetStatusLine(std::string_view text) override;
    void SetPhaseLine(std::string_view text) override;
    void ClearFileInfo() override;
    void SetClaimCounter(std::string_view text) override;
    void SetOfCounter(std::string_view text) override;
    void ResetCarrierRows() override;
    void BeginRun() override;
    void BeginFile(int claims) override;
    void SetFileLine(std::string_view text) override;
    void SetBillTypeLabel(std::string_view label) override;
    void SetBillType(std::string_view text) override;
    void SetTaxId(std::string_view text) override;
    void SetTaxIdLabel(std::string_view label) override;
    void SetPassedCounter(std::string_view text) override;
    void SetFailedCounter(std::string_view text) override;
    void ShowCounts(const RunCounts& counts) override;

private:
    void Set(int control, std::string_view text);
    void SetNumber(int control, int value);
    void SetColumn(int CarrierRow::*column, const int* counts, size_t n);
    void ShowZeros(int CarrierRow::*column, int n);
    void WriteGroupLabels();

    // A run sets every count after every claim: the texts are held by
    // control number, without a search.
    std::array<std::string, kLastControl - kFirstControl + 1> texts_;
    // A control given a count holds the number, and its text is made only
    // when asked for: the counts change after every claim, the window takes
    // their texts a few times a second. While a control holds a number its
    // entry in texts_ is not used.
    std::array<int, kLastControl - kFirstControl + 1> numbers_{};
    std::array<bool, kLastControl - kFirstControl + 1> holdsNumber_{};
    ChangeListener listener_;
    bool exists_ = false;
};

} // namespace corvix
