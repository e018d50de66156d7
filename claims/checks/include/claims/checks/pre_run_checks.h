// The checks Process makes before a UB-92 run: the claims and program
// directories, the run-counter files, the payer-id list payor.dat, the UB-92
// settings and the insured-id pictures of neicId.dat, which the same pass
// loads for the edit engine's insured-id check. Every problem goes to
// options.err with the advice lines and into an error box; the count decides
// whether the run may start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// One record of the insured-id picture table: the payer id (or "@%" and a
// carrier class number for a whole class) and its picture list, blanks and
// "+" removed.
struct InsuredIdPicture {
    std::string payerId;
    std::string pictures;
};

// Recreates options.err empty, runs every check over the published options
// (AppOptions()) and the shell's state, loads the insured-id picture table,
// and returns the number of problems found (0: ready to run). `ub92Checks`
// is Process's request for the UB-92 checks, which also run whenever the run
// type is UB-92.
int CheckAllBeforeRun(bool ub92Checks = true);

// 1 when the insured id is acceptable for the payer (found by its trimmed
// payer id, or without one by "@%" + the carrier class), 0 when its picture
// rejects it: the error number is then 109 and the message "Invalid insured
// ID '<id>' for carrier '<name>'. <explanation>.". Otherwise the error number
// is -1 and the message empty. Without a loaded table every id passes.
int ValidateInsuredId(int carrierClass, std::optional<std::string_view> payerId,
                      std::string_view carrierName, std::string_view insuredId, int& errorNumber,
                      std::string& message);

// The loaded picture table (empty when none is loaded).
const std::vector<InsuredIdPicture>& InsuredIdPictures();
bool InsuredIdPicturesLoaded();
// Frees the picture table; the next ValidateInsuredId accepts every id.
void FreeInsuredIdPictures();

} // namespace corvix
