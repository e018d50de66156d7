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
};

} // namespace corvix
