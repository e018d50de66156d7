// The claim reset of both readers: the record is cleared for the claim at its
// position, and the carrier file's batch totals go with it unless a claim
// waits for its continuation pages.
#include "claims/input/ub92_input_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "claims/tables/insurance_file.h"

namespace corvix {
namespace {

TEST(InputReaderReset, BatchTotalsClearedUnlessAClaimWaitsForItsPages) {
    const PrintImageInputReader printImage;
    const NsfInputReader nsf(false);
    const NsfInputReader translated837(true);
    struct Case {
        const char* name;
        const Ub92InputReader* reader;
        bool pending;
        unsigned char expected;
    };
    const Case cases[] = {
        {"print image", &printImage, false, 0},
        {"print image", &printImage, true, 9},
        {"NSF", &nsf, false, 0},
        {"NSF", &nsf, true, 9},
        {"837", &translated837, false, 0},
        {"837", &translated837, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.pending ? ", claim pending" : ""));
        auto record = std::make_unique<Ub92ClaimRecord>();
        record->patient_control_no.Assign("PCN-1");
        record->claim_number = 7;
        CInsuranceFile file;
        file.batchBlock.fill(9);
        c.reader->ResetClaim(*record, &file, 640, c.pending);
        for (unsigned char b : file.batchBlock)
            EXPECT_EQ(b, c.expected);
        // The record is cleared either way.
        EXPECT_EQ(record->patient_control_no.View(), "");
        EXPECT_EQ(record->claim_number, 0);
    }
}

TEST(InputReaderReset, NoCarrierFileYetIsNoFault) {
    const PrintImageInputReader printImage;
    const NsfInputReader nsf(false);
    for (const Ub92InputReader* reader : {static_cast<const Ub92InputReader*>(&printImage),
                                          static_cast<const Ub92InputReader*>(&nsf)}) {
        auto record = std::make_unique<Ub92ClaimRecord>();
        record->patient_control_no.Assign("PCN-1");
        reader->ResetClaim(*record, nullptr, -1, false);
        EXPECT_EQ(record->patient_control_no.View(), "");
    }
}

} // namespace
} // namespace corvix
