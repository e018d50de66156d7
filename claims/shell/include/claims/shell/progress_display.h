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
    // The phase line naming the step under way ("Building claim list").
    virtual void SetPhaseLine(std::string_view text) { (void)text; }
    // Blanks the claim index and claim count texts before a new file.
    virtual void ClearClaimCounts() {}
    // The number of claims (or pages) of the file read so far.
    virtual void SetClaimTotal(int count) { (void)count; }
};

} // namespace corvix
