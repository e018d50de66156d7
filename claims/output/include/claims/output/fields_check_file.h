// The check file fields.chk: for every claim the run processed, one block of
// labelled lines with the value of each claim field as it was read, so the
// practice can see what the claims processor took from its input. The block
// is appended to fields.chk in the check-file directory.
#pragma once

#include <string>
#include <string_view>

#include "claims/record/ub92_claim_record.h"
#include "platform/fs/textfile.h"

namespace corvix {

// Appends the claim's block when the run's check-file flag is set; nothing
// when it is off or the file cannot be opened (the open logs why). True when
// the block was written.
bool WriteClaimCheckFields(const Ub92ClaimRecord& record);

// The claim's block: its labelled lines and "\nEnd of Information\n",
// written at once; appended to `out` by the second.
bool WriteClaimCheckBlock(platform::fs::TextFile& file, const Ub92ClaimRecord& record);
void AppendClaimCheckBlock(std::string& out, const Ub92ClaimRecord& record);

// The check file held open over a run: each claim's block is appended and
// flushed at once, as WriteClaimCheckFields does, without opening and
// closing the file for every claim. Closed by Close or when destroyed.
class ClaimCheckFile {
public:
    ClaimCheckFile() = default;
    ClaimCheckFile(const ClaimCheckFile&) = delete;
    ClaimCheckFile& operator=(const ClaimCheckFile&) = delete;
    // As WriteClaimCheckFields: nothing when the run's check-file flag is
    // off or the file cannot be opened; true when the block was written.
    bool Write(const Ub92ClaimRecord& record);
    void Close();

private:
    platform::fs::TextFile file_;
};

// One line: the label padded to 33 characters, a blank, a tab and the value
// between ">" and "<". A length below 2 or above 249 writes the value's first
// character alone; any other length cuts the value to it. A blank value is
// written only when `always` is set. False when the write failed.
bool WriteCheckFieldLine(platform::fs::TextFile& file, std::string_view label,
                         std::string_view value, size_t length, bool always);

} // namespace corvix
