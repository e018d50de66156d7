// The claim reset of both readers: the record is cleared for the claim at its
// position, and the carrier file's batch totals go with it unless a claim
// waits for its continuation pages.
#include "claims/input/ub92_input_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "claims/input/ub92_form_database.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/run_log.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "testsupport/claims/shell_fixture.h"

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

class PrintImageReaderTest : public testsupport::claims::ShellFixture {
protected:
    // A form of two lines a page with the type of bill and tax id on the
    // first and a revenue line on the second; every other field stands on a
    // line no page has.
    void PutForm(const std::string& revenuePlace = "2 1 4") {
        std::string text = "2\n";
        for (const StandardFormField& f : StandardFormFields()) {
            std::string place = "3 1 1";
            if (f.name == "TYPE_OF_BILL") place = "1 1 6";
            if (f.name == "FEDERAL_TAX_ID") place = "1 11 17";
            if (f.name == "REVENUE_CODE_1") place = revenuePlace;
            if (f.name == "TOTAL_CHARGES_1") place = "2 11 8";
            text += f.name + " " + place + " 0\n";
        }
        Put("ub92_db.dat", text);
    }
    static std::vector<std::string> Fields(const Ub92ClaimRecord& record) {
        return {record.type_of_bill.Str(), record.federal_tax_id.Str(),
                record.revenue_code[0].Str(), record.total_charges[0].Str()};
    }
};

// The claim pass takes a page the list pass read whole from memory: a page
// changed on disk after the list pass still reads as the list pass read it,
// where a reader without the list reads the change; a page read either way
// leaves the input at the same place with the same fields.
TEST_F(PrintImageReaderTest, TheClaimPassReadsNoPageTwice) {
    PutForm();
    std::string bytes;
    for (int page = 0; page < 2000; ++page)
        bytes += "131       85012345" + std::to_string(page % 10) + "\r\n0001      10.00\r\n";
    ASSERT_GT(bytes.size(), 64u * 1024) << "the first page must be out of the read buffer";
    Put("ub.txt", bytes);
    SetCurrentInputFile("ub", ".txt");
    CInsuranceTable insurances;
    CInsuranceFileTable files;
    CInsOpt options;
    Ub92InputContext context;
    context.insurances = &insurances;
    context.insuranceFiles = &files;
    context.options = &options;

    PrintImageInputReader listed;
    ASSERT_TRUE(listed.BeginFile(nullptr, context));
    platform::fs::TextFile input;
    ASSERT_TRUE(input.Open(Path("ub.txt"), "r"));
    auto record = std::make_unique<Ub92ClaimRecord>();
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    listed.BuildClaimList(nullptr, input, *record, context, list, first);
    {
        std::fstream disk(Path("ub.txt"), std::ios::in | std::ios::out | std::ios::binary);
        disk.seekp(31);
        disk.write("2", 1);
    }

    PrintImageInputReader unlisted;
    ASSERT_TRUE(unlisted.BeginFile(nullptr, context));
    platform::fs::TextFile again;
    ASSERT_TRUE(again.Open(Path("ub.txt"), "r"));
    for (const int64_t offset : {int64_t{0}, int64_t{38}, int64_t{38 * 1999}}) {
        SCOPED_TRACE(offset);
        auto fromList = std::make_unique<Ub92ClaimRecord>();
        auto fromFile = std::make_unique<Ub92ClaimRecord>();
        ASSERT_TRUE(input.Seek(offset, SEEK_SET));
        listed.ResetClaim(*fromList, nullptr, offset, false);
        listed.ReadClaim(input, *fromList, context);
        ASSERT_TRUE(again.Seek(offset, SEEK_SET));
        unlisted.ResetClaim(*fromFile, nullptr, offset, false);
        unlisted.ReadClaim(again, *fromFile, context);
        EXPECT_EQ(input.Tell(), offset + 38);
        EXPECT_EQ(again.Tell(), offset + 38);
        if (offset == 0) {
            EXPECT_EQ(fromList->total_charges[0].View(), "10.00");
            EXPECT_EQ(fromFile->total_charges[0].View(), "20.00");
        } else {
            EXPECT_EQ(Fields(*fromList), Fields(*fromFile));
        }
    }
    listed.EndFile();
    unlisted.EndFile();
}

// The form database is read for each file, but parsed again only when its
// file reads otherwise than at the last load that logged nothing: a changed
// file is taken at once, and a load that logs says so for every file.
TEST_F(PrintImageReaderTest, TheFormDatabaseIsParsedAgainOnlyWhenItsFileChanged) {
    PutForm();
    Put("ub.txt", "131       850123450\r\n0001      10.00\r\n");
    SetCurrentInputFile("ub", ".txt");
    ASSERT_TRUE(TheProcessLog().Open("w"));
    CInsuranceTable insurances;
    CInsuranceFileTable files;
    CInsOpt options;
    Ub92InputContext context;
    context.insurances = &insurances;
    context.insuranceFiles = &files;
    context.options = &options;
    PrintImageInputReader reader;
    // The revenue code of the file's claim, read as a run reads a file.
    const auto revenueCode = [&]() -> std::string {
        if (!reader.BeginFile(nullptr, context)) return "(no form)";
        platform::fs::TextFile input;
        EXPECT_TRUE(input.Open(Path("ub.txt"), "r"));
        auto record = std::make_unique<Ub92ClaimRecord>();
        reader.ResetClaim(*record, nullptr, 0, false);
        reader.ReadClaim(input, *record, context);
        reader.EndFile();
        return record->revenue_code[0].Str();
    };
    const auto logged = [&](const std::string& text) {
        TheProcessLog().Close();
        const std::string log = Read("corvix.out");
        TheProcessLog().Open("a");
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(revenueCode(), "0001");
    EXPECT_EQ(revenueCode(), "0001");
    PutForm("2 2 3");
    EXPECT_EQ(revenueCode(), "001");
    EXPECT_EQ(revenueCode(), "001");
    PutForm("2 1 4");
    EXPECT_EQ(revenueCode(), "0001");
    EXPECT_EQ(logged("REVENUE_CODE_1"), 0u);

    PutForm("2 1 40");
    EXPECT_NE(revenueCode(), "(no form)");
    EXPECT_NE(revenueCode(), "(no form)");
    EXPECT_EQ(logged("Field REVENUE_CODE_1: Actual len=40"), 2u);

    PutForm();
    EXPECT_EQ(revenueCode(), "0001");
    Put("ub92_db.dat", "2\n");
    EXPECT_EQ(revenueCode(), "(no form)");
    PutForm();
    EXPECT_EQ(revenueCode(), "0001");
}

} // namespace
} // namespace corvix
