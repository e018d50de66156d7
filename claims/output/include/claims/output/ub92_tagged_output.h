// The tagged claim output of a UB-92 carrier file: batch start and batch end
// records, and each passing claim as a block of "key:<TAB>value" box lines
// between "CLM Start" and "CLM End". The upload packager copies carrier files
// whole, so the provider's server reads exactly these bytes; the file start
// and file end records are written by the carrier file itself.
#pragma once

#include <string_view>

#include "claims/record/ub92_claim_record.h"
#include "platform/fs/textfile.h"

namespace corvix {

class CInsuranceFile;

// What became of a claim handed to the carrier file.
enum class Ub92ClaimWrite {
    kWritten,    // the claim block is in the file and counted
    kNotWritten, // the paper policy keeps the claim out of the paper file
    kFailed,     // the file could not be opened, or a write or flush failed
};

// Begins a batch on the file: marks the batch start, makes the batch start
// record pending and zeroes the batch's claims and totals. Nothing for null.
void BeginUb92Batch(CInsuranceFile* file);

// The batch start and batch end records; nothing when the file is not open.
// Both return false when the write failed.
bool WriteUb92BatchStart(CInsuranceFile& file, std::string_view batchText,
                         const Ub92ClaimRecord& record);
bool WriteUb92BatchEnd(CInsuranceFile& file, std::string_view batchText);

// Appends the claim to its carrier file, opening the file for appending when
// it is closed and writing a pending batch start first. A claim that cannot
// be written whole leaves the file as it was before the call (the pending
// batch start stays pending), is logged and counts one system error; the run
// counts it as failed. `failure`, when given, receives the carrier file's
// path and the cause of a failure.
struct Ub92WriteFailure {
    std::string path;
    std::string cause;
};
Ub92ClaimWrite WriteUb92Claim(const Ub92ClaimRecord& record, CInsuranceFile* file,
                              std::string_view batchText, Ub92WriteFailure* failure = nullptr);

// The claim block: "CLM Start", the box lines in key order, "CLM End" and an
// empty line. False when a write failed.
bool WriteUb92ClaimBoxes(platform::fs::TextFile& file, const Ub92ClaimRecord& record);

// One box line; nothing for a blank value. False when the write failed.
bool WriteUb92BoxLine(platform::fs::TextFile& file, std::string_view key, std::string_view value);

} // namespace corvix
