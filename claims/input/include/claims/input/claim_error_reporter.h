// How the continued-claim checks report a finding on a claim: through the
// edit engine's claim error writer, which consults the carrier's warnings
// file and may drop the finding. The checks only need to know whether the
// finding counted as an error, so they take this small interface; the edit
// engine implements it and tests script it.
#pragma once

#include <string>

namespace corvix {

struct Ub92ClaimRecord;

// One finding as the claim error writer takes it.
struct ClaimEditError {
    std::string title;
    std::string message;
    std::string box;
    int line = 0; // a service line number above 0 puts "Line n" beside the box
    int number = 0;
    std::string message2;
    std::string text;
    char severity = 'X'; // X or E error, F fatal, W warning
    std::string data;
};

class ClaimErrorReporter {
public:
    virtual ~ClaimErrorReporter() = default;

    // Reports the finding on the claim; true when it was written as an
    // error (a finding the warnings file drops gives false).
    virtual bool ReportClaimEditError(const ClaimEditError& error,
                                      const Ub92ClaimRecord& record) = 0;
};

} // namespace corvix
