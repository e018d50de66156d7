// What a run shows on the processing progress dialog while it works. The
// dialog implements this; run code takes a pointer to it, and a null pointer
// means there is no dialog (a batch run, a tool, a test).
#pragma once

#include <string_view>

namespace corvix {

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;

    // The status line at the foot of the dialog: a short message such as the
    // packing step or an out-of-memory notice. An empty text clears it.
    virtual void SetStatusLine(std::string_view text) = 0;
    // A caption and a running count beside it, for a long load that counts
    // what it has read (the edit definitions show "Edit cnt:" and every
    // tenth restriction). A dialog without room for them shows nothing.
    virtual void SetCountCaption(std::string_view caption) { (void)caption; }
    virtual void SetCount(int count) { (void)count; }

    // The phase line at the head of the dialog: what the run is doing now
    // ("Building Patient Statements List...").
    virtual void SetPhaseLine(std::string_view text) { (void)text; }
    // Empties the values of the current file (practice and tax id, passed
    // and failed counts) and resets the progress display.
    virtual void ClearFileInfo() {}
    // The counters after "Claim:" and "of": the item being worked on and how
    // many there are. An empty text clears one.
    virtual void SetClaimCounter(std::string_view text) { (void)text; }
    virtual void SetOfCounter(std::string_view text) { (void)text; }

    // ---- the UB-92 run -------------------------------------------------------
    // Blanks the current passed and failed counts and writes the seven carrier
    // group labels, before the run loads its options.
    virtual void ResetCarrierRows() {}
    // The run starts: every count of the run shows 0 (the run zeroes its own
    // claims-read counter beside it).
    virtual void BeginRun() {}
    // An input file of `claims` claims starts: its counts show 0.
    virtual void BeginFile(int claims) { (void)claims; }
    // The line naming the input file being read.
    virtual void SetFileLine(std::string_view text) { (void)text; }
    // The type of bill of the last claim read, and its label ("Bill type:").
    // The statement run shows the practice there, labelled "Practice:".
    virtual void SetBillTypeLabel(std::string_view label) { (void)label; }
    virtual void SetBillType(std::string_view text) { (void)text; }
    // The federal tax number of the last claim read, and its label ("Tax
    // id:"), which the statement run empties.
    virtual void SetTaxId(std::string_view text) { (void)text; }
    virtual void SetTaxIdLabel(std::string_view label) { (void)label; }
    // The texts after "Passed:" and "Failed:"; the statement run empties
    // them, having no passed or failed statements to count.
    virtual void SetPassedCounter(std::string_view text) { (void)text; }
    virtual void SetFailedCounter(std::string_view text) { (void)text; }

    // The carrier groups in row order: Medicare, Medicaid, Champus, BCBS,
    // Other direct, Commercial, Paper.
    static constexpr int kCarrierGroups = 7;
    // What the run shows after every claim: the file's and the run's passed
    // and failed claims, and per carrier group the claims written to carrier
    // files for the current file and for the whole run. The run sums its
    // insurance records into the groups, so the display only shows numbers.
    struct RunCounts {
        int filePassed = 0;
        int fileFailed = 0;
        int runPassed = 0;
        int runFailed = 0;
        int fileWritten[kCarrierGroups] = {};
        int runWritten[kCarrierGroups] = {};
    };
    virtual void ShowCounts(const RunCounts& counts) { (void)counts; }
};

} // namespace corvix
