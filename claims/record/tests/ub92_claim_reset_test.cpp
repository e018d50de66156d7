// The record reset between claims, the billed-line count, the charge totals
// (with the total line added to NSF claims) and the tests on revenue codes and
// types of bill.
#include "claims/record/ub92_claim_reset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "claims/record/ub92_field_catalogue.h"

namespace corvix {
namespace {

std::unique_ptr<Ub92ClaimRecord> NewRecord() {
    return std::make_unique<Ub92ClaimRecord>();
}

void SetLine(Ub92ClaimRecord& r, size_t slot, std::string_view revenue, std::string_view total,
             std::string_view nonCovered = "") {
    r.revenue_code[slot].Assign(revenue);
    r.total_charges[slot].Assign(total);
    r.non_covered_charges[slot].Assign(nonCovered);
}

TEST(RevenueCodes, PresenceTotalAndAccommodation) {
    struct Case {
        const char* text;
        bool present;
        bool total;
        bool accommodation;
    };
    const Case cases[] = {
        {"", false, false, false},     {"   ", false, false, false},
        {"0000", false, false, false}, {"0", false, false, false},
        {"ABC", true, false, false},   {"0450", true, false, false},
        {"0001", true, true, false},   {"001", true, true, false},
        {"1", true, true, false},      {"  0001", true, true, false},
        {"0010", true, false, false},  {"00000000000001", true, true, false},
        {"0001A", true, false, false}, {"0100", true, false, true},
        {"0219", true, false, true},   {"0220", true, false, false},
        {"0099", true, false, false},  {"120", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsRevenueCodePresent(c.text), c.present);
        EXPECT_EQ(IsTotalRevenueCode(c.text), c.total);
        EXPECT_EQ(IsAccommodationRevenueCode(c.text), c.accommodation);
    }
}

TEST(BillTypes, InpatientByKindAndCarrierClass) {
    struct Case {
        const char* typeOfBill;
        int32_t carrierClass;
        bool inpatient;
    };
    const Case cases[] = {
        {"111", 0, true},  {"211", 0, true},   {"131", 0, false},  {"831", 0, false},
        {"121", 0, false}, {"121", 40, false}, {"121", 41, true},  {"121", 43, true},
        {"121", 45, true}, {"121", 46, false}, {"121", 42, true},  {"121", 44, true},
        {"221", 42, true}, {"711", 44, true},  {"131", 41, false}, {"761", 0, false},
        {"791", 0, false}, {"891", 0, false},  {"861", 0, true},   {"181", 0, true},
        {"", 0, true},     {"ABC", 0, true},   {"13", 0, false},   {"1", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInpatientBillType(c.typeOfBill, c.carrierClass, 0), c.inpatient)
            << c.typeOfBill << " class " << c.carrierClass;
}

TEST(ChargeTotals, TotalLineIsNotABilledLineAndGivesTheCharges) {
    auto r = NewRecord();
    SetLine(*r, 0, "0450", "100.00");
    SetLine(*r, 1, "0300", "25.00");
    SetLine(*r, 2, "0001", "1,125.00", "12.34");
    EXPECT_EQ(CountBilledServiceLines(*r), 2);
    int64_t total = -1, nonCovered = -1;
    TotalClaimCharges(*r, total, nonCovered, false);
    EXPECT_EQ(total, 112500);
    EXPECT_EQ(nonCovered, 1234);

    // The last total line counts.
    SetLine(*r, 5, "001", "7.00", "1.00");
    TotalClaimCharges(*r, total, nonCovered, true);
    EXPECT_EQ(total, 700);
    EXPECT_EQ(nonCovered, 100);
}

TEST(ChargeTotals, NsfClaimWithoutTotalLineGetsOne) {
    auto r = NewRecord();
    SetLine(*r, 0, "0450", "10.00");
    SetLine(*r, 1, "0300", "20.50", "1.05");
    SetLine(*r, 2, "0250", "5.25");
    r->revenue_code[3].Assign("0000"); // not present: the total line goes here
    int64_t total = 0, nonCovered = 0;
    TotalClaimCharges(*r, total, nonCovered, true);
    EXPECT_EQ(total, 3575);
    EXPECT_EQ(nonCovered, 105);
    EXPECT_EQ(r->revenue_code[3].View(), "001");
    EXPECT_EQ(r->total_charges[3].View(), "35.75");
    EXPECT_EQ(r->non_covered_charges[3].View(), "1.05");
    EXPECT_EQ(r->revenue_code[4].View(), "");
    EXPECT_EQ(CountBilledServiceLines(*r), 3);
}

TEST(ChargeTotals, PrintImageWithoutTotalLineHasNoAmount) {
    auto r = NewRecord();
    SetLine(*r, 0, "0450", "10.00");
    SetLine(*r, 1, "0300", "20.00");
    int64_t total = -1, nonCovered = -1;
    TotalClaimCharges(*r, total, nonCovered, false);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(nonCovered, 0);
    EXPECT_EQ(r->revenue_code[2].View(), "");
}

TEST(ChargeTotals, NsfClaimWithEveryLineUsedGetsNoTotalLine) {
    auto r = NewRecord();
    for (size_t slot = 0; slot < kServiceLineSlots; ++slot)
        SetLine(*r, slot, "0450", "1.00");
    int64_t total = -1, nonCovered = -1;
    TotalClaimCharges(*r, total, nonCovered, true);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(nonCovered, 0);
    EXPECT_EQ(CountBilledServiceLines(*r), 92);
}

// Fills the values an NSF file states once per batch, longer than the batch
// header gives them, and a claim's own data.
void FillBatchAndClaim(Ub92ClaimRecord& r) {
    r.submitter_id.Assign("SUBMITTER-0123456789X");
    r.nsf_version.Assign("051");
    r.federal_tax_id.Assign("12-3456789-0001");
    r.federal_tax_id_qualifier.Assign("EIN");
    r.batch_ftsid.Assign("0007");
    for (size_t i = 0; i < 5; ++i)
        r.batch_provider_id[i].Assign("PROVIDER" + std::to_string(i) + "-ABCDEFGHIJ");
    r.practice_name.Assign("SAINT ELSEWHERE GENERAL HOSPITAL");
    r.practice_address.Assign("1234 NORTH LAKESHORE DRIVE WEST");
    r.practice_address2.Assign("BUILDING SEVEN NORTH WING");
    r.practice_city.Assign("ALBUQUERQUE NORTH");
    r.practice_state_text.Assign("NMX");
    r.practice_zip.Assign("871091234");
    r.practice_phone.Assign("5055551234 X12");
    r.patient_name.Assign("DOE JANE");
    r.revenue_code[0].Assign("0450");
    r.claim_number = 7;
    r.unknown_records = {"77 a", "99 b"};
    r.payer_flag[0].Assign("Q");
}

TEST(ClaimReset, NsfResetKeepsTheBatchValuesCut) {
    auto r = NewRecord();
    FillBatchAndClaim(*r);
    ResetUb92ClaimRecord(*r, 640, true);

    EXPECT_EQ(r->submitter_id.View(), "SUBMITTER-0123456789X");
    EXPECT_EQ(r->nsf_version.View(), "051");
    EXPECT_EQ(r->federal_tax_id.View(), "12-3456789");
    EXPECT_EQ(r->federal_tax_id_qualifier.View(), "EIN");
    EXPECT_EQ(r->batch_ftsid.View(), "0007");
    EXPECT_EQ(r->batch_provider_id[4].View(), "PROVIDER4-ABC");
    EXPECT_EQ(r->practice_name.View(), "SAINT ELSEWHERE GENERAL H");
    EXPECT_EQ(r->practice_address.View(), "1234 NORTH LAKESHORE DRIV");
    EXPECT_EQ(r->practice_address2.View(), "BUILDING SEVEN NORTH WING");
    EXPECT_EQ(r->practice_city.View(), "ALBUQUERQUE NO");
    EXPECT_EQ(r->practice_state_text.View(), "NM");
    EXPECT_EQ(r->practice_zip.View(), "871091234");
    EXPECT_EQ(r->practice_phone.View(), "5055551234");

    EXPECT_EQ(r->patient_name.View(), "");
    EXPECT_EQ(r->revenue_code[0].View(), "");
    EXPECT_EQ(r->claim_number, 0);
    EXPECT_TRUE(r->unknown_records.empty());

    EXPECT_EQ(r->payer_flag[0].View(), "X");
    EXPECT_EQ(r->payer_flag[1].View(), " ");
    EXPECT_EQ(r->payer_flag[2].View(), " ");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r->payer_plan_code[i].View(), "NOCD");
        EXPECT_EQ(r->payer_group_code[i].View(), "999999");
        EXPECT_EQ(r->payer_id[i].View(), "     ");
    }
}

TEST(ClaimReset, OtherResetsKeepOnlyTheSubmitter) {
    struct Case {
        bool nsf;
        int64_t position;
    };
    for (const Case c : {Case{false, 640}, Case{true, -1}}) {
        auto r = NewRecord();
        FillBatchAndClaim(*r);
        ResetUb92ClaimRecord(*r, c.position, c.nsf);
        EXPECT_EQ(r->submitter_id.View(), "SUBMITTER-0123456789X");
        EXPECT_EQ(r->practice_name.View(), "");
        EXPECT_EQ(r->nsf_version.View(), "");
        EXPECT_EQ(r->batch_provider_id[0].View(), "");
        EXPECT_EQ(r->payer_plan_code[2].View(), "NOCD");
    }
}

// The reset clears every byte of the record before its list of unrecognised
// records, whatever they held: a record full of junk comes out as a record
// made empty comes out, byte for byte, and with every field the catalogue
// knows empty or as the reset sets it.
TEST(ClaimReset, EveryFieldAndCountIsClearedWhateverItHeld) {
    for (const bool nsf : {false, true}) {
        auto junk = NewRecord();
        std::memset(reinterpret_cast<char*>(junk.get()), 0x5A,
                    reinterpret_cast<char*>(&junk->unknown_records) -
                        reinterpret_cast<char*>(junk.get()));
        junk->unknown_records = {"77 a"};
        auto fresh = NewRecord();
        // The values a reset keeps are blank in both, so both reset alike.
        for (auto* r : {junk.get(), fresh.get()}) {
            r->submitter_id.Clear();
            ResetUb92ClaimRecord(*r, -1, nsf);
        }
        const size_t fixed =
            reinterpret_cast<char*>(&fresh->unknown_records) - reinterpret_cast<char*>(fresh.get());
        EXPECT_EQ(std::memcmp(junk.get(), fresh.get(), fixed), 0);
        for (const Ub92FieldInfo& field : Ub92Fields())
            for (size_t slot = 0; slot < field.slots; ++slot)
                EXPECT_EQ(field.View(*junk, slot), field.View(*fresh, slot))
                    << field.name << "[" << slot << "]";
        EXPECT_EQ(junk->claim_crc, 0u);
        EXPECT_EQ(junk->insurance_file, nullptr);
        EXPECT_EQ(junk->payer_state_number[2], 0);
        EXPECT_TRUE(junk->unknown_records.empty());
        EXPECT_EQ(junk->payer_plan_code[1].View(), "NOCD");
    }
}

// A record with only a few bytes written, wherever they lie (the first and
// last bytes, either side of every 256-byte boundary, a scattered few), comes
// out of the reset as a fresh record does, byte for byte: the reset passes
// over no byte that is not zero.
TEST(ClaimReset, ScatteredBytesAreClearedWhereverTheyLie) {
    auto fresh = NewRecord();
    fresh->submitter_id.Clear();
    ResetUb92ClaimRecord(*fresh, -1, true);
    const size_t fixed =
        reinterpret_cast<char*>(&fresh->unknown_records) - reinterpret_cast<char*>(fresh.get());
    std::vector<std::vector<size_t>> patterns = {{0}, {fixed - 1}, {0, fixed - 1}};
    for (size_t edge = 256; edge < fixed; edge += 256)
        patterns.push_back({edge - 1, edge});
    patterns.push_back({});
    for (size_t at = 3; at < fixed; at += 997)
        patterns.back().push_back(at);
    // Runs of written blocks with clean blocks between them, the last run
    // reaching the end.
    patterns.push_back({});
    for (size_t at = 0; at < fixed; at += 300)
        for (size_t k = 0; k < 600 && at + k < fixed; k += 64)
            patterns.back().push_back(at + k);
    for (const std::vector<size_t>& pattern : patterns) {
        // A record reset once, then written only at the pattern's bytes.
        auto r = NewRecord();
        r->submitter_id.Clear();
        ResetUb92ClaimRecord(*r, -1, true);
        for (size_t at : pattern)
            reinterpret_cast<unsigned char*>(r.get())[at] = static_cast<unsigned char>(0xA5 ^ at);
        r->submitter_id.Clear();
        ResetUb92ClaimRecord(*r, -1, true);
        EXPECT_EQ(std::memcmp(r.get(), fresh.get(), fixed), 0)
            << "pattern of " << pattern.size() << " bytes from " << pattern.front();
    }
}

} // namespace
} // namespace corvix
