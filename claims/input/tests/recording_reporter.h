// A claim error reporter for tests: records every finding with the claim
// number it was reported on, and answers with scripted results (counted as
// an error or not); once the script runs out it answers `otherwise`.
#pragma once

#include <deque>
#include <vector>

#include "claims/input/claim_error_reporter.h"
#include "claims/record/ub92_claim_record.h"

namespace corvix::testing {

class RecordingReporter : public ClaimErrorReporter {
public:
    bool ReportClaimEditError(const ClaimEditError& error, const Ub92ClaimRecord& record) override {
        reports.push_back(error);
        claimNumbers.push_back(record.claim_number);
        if (answers.empty()) return otherwise;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<ClaimEditError> reports;
    std::vector<int32_t> claimNumbers;
    std::deque<bool> answers;
    bool otherwise = true;
};

} // namespace corvix::testing
