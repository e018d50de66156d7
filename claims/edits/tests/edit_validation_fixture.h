// The fixture of the validation-function tests: a built claim as the edit
// engine's current claim, and one definitions row read as a run reads it,
// whose validations are evaluated with the process log open. The messages
// are read back from the run's per-claim summary texts ("ERROR:" number, the
// message, and the data in error).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/edits/edit_restrictions.h"
#include "claims/shell/edit_message_map.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::testing {

using testsupport::claims::ShellFixture;

class EditValidationFixture : public ShellFixture {
protected:
    // The run the edits are evaluated in.
    ClaimRun run_;

    void SetUp() override {
        ShellFixture::SetUp();
        SetCurrentInputFile("INPUT1", ".ub");
        Shell().keepSummaryTexts = true;
        claim_ = std::make_unique<Ub92ClaimRecord>();
        claim_->claim_number = 1;
        run_.claim = claim_.get();
    }

    // Reads one row on the box (with the suffix column, "x" for a repeat
    // row) and evaluates the validations of its copy; the messages reported.
    std::string ValidateCopy(const std::string& box, const std::string& suffix,
                             const std::string& expression, const std::string& invalidText,
                             int errorNumber, size_t copy) {
        RestrictionTable table;
        ParseEditDefinitionText(nullptr, table,
                                "\"Id\",\"Box\"\nV1," + box + "," + suffix + ",,\"" + expression +
                                    "\",,Test Field," + std::to_string(errorNumber) + ",E," +
                                    missingText_ + "," + invalidText + "," + carrierColumns_ +
                                    "\n");
        if (suffix.empty()) {
            EXPECT_EQ(table.Count(), 1u);
        }
        EXPECT_GT(table.Count(), copy);
        if (table.Count() <= copy) return "no restriction";
        EditMessageMap().RemoveAll();
        EXPECT_TRUE(TheProcessLog().Open("a"));
        passed_ = EvaluateValidations(run_, table.records[copy]);
        TheProcessLog().Close();
        return EditMessageMap().GetText(1);
    }
    // One restriction on the box with the validation expression (and the
    // restriction's own invalid text).
    std::string Validate(const std::string& box, const std::string& expression,
                         const std::string& invalidText = "", int errorNumber = 4210) {
        return ValidateCopy(box, "", expression, invalidText, errorNumber, 0);
    }
    // The process log as stored: CR LF line ends.
    std::string Log() { return Read("corvix.out"); }

    std::unique_ptr<Ub92ClaimRecord> claim_;
    // What the evaluation gave: 1 passed, 0 failed.
    int passed_ = -1;
    // The row's missing text and its carrier columns (the first is the
    // Medicare column).
    std::string missingText_;
    std::string carrierColumns_ = "R";
};

} // namespace corvix::testing
