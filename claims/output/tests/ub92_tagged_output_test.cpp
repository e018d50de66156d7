/*
 * Compares the bytes that the tagged UB-92 writers leave on disk with whole expected texts. Block
 * tests write to a plain text file through BlockOf; carrier file tests take a CInsuranceFile from
 * MakeFile and read it back with Carrier. A full run goes file start, BeginUb92Batch, claims,
 * batch end, file end. BeginUb92Batch only raises a flag, and the next WriteUb92Claim writes the
 * batch start ahead of its own block. The shared options decide through PaperVsNotify whether the
 * paper file keeps a claim, and the file's counters move only when a block has been written and
 * flushed.
 */
#include "claims/output/ub92_tagged_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "claim_fill.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/run_log.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::testing {
using testsupport::claims::ShellFixture;

namespace {

// A record with no text and payers of no carrier class or state. The zero
// values of a fresh record are not that: class 0 is CARR_MEDICARE and state
// number 0 is "00", and both are written.
Ub92ClaimRecord EmptyClaim() {
    Ub92ClaimRecord r;
    // The carrier name and state lines are looked up by number, so leaving them out takes numbers
    // whose lookup gives a blank text.
    r.payer_carrier_class = {55, 55, 55};
    r.payer_state_number = {-1, -1, -1};
    return r;
}

// Holds one carrier file at a time and the options that the writers read through AppOptions.
class TaggedOutputTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        options_.CorvixDir = dir_ + "/";
        options_.DataDir = dir_ + "/";
        // The default keeps paper claims. Tests of another policy change options_ in place, and
        // the writers see the change because they were given its address.
        options_.PaperVsNotify = kPaperPaper;
        SetAppOptions(&options_);
        std::filesystem::create_directories(Path("MC"));
    }

    CInsuranceFile& MakeFile(int32_t carrierClass, int32_t stateKey = 33) {
        // Replaces the file made before, so a reference from an earlier call must not be used
        // after this one.
        file_ = std::make_unique<CInsuranceFile>(carrierClass, stateKey);
        file_->carrierDirectory = "MC";
        // Given in lower case, while the file on disk is UB090101.NSF, the name that Carrier
        // reads.
        file_->baseName = "ub090101";
        return *file_;
    }
    // Reads from disk, so text still buffered in an open file is not seen until a flush or close.
    std::string Carrier() const { return Read("MC/UB090101.NSF"); }

    // A small claim: box 3, box 4 and the batch start's sources.
    static Ub92ClaimRecord SmallClaim() {
        Ub92ClaimRecord r = EmptyClaim();
        r.patient_control_no.Assign("ACCT1");
        r.type_of_bill.Assign("831");
        // Shows up only in the batch start record; the claim block has no key for it.
        r.submitter_id.Assign("SUB1");
        r.provider_no[0].Assign("PROV1");
        r.practice_name.Assign("GOOD CLINIC");
        // The batch start prints this as CarrierIdDest:3 and the class below as CarrierId:2. The
        // two differ so that a swap would show.
        r.insurance_file_id = 3;
        r.carrier_class = 2;
        return r;
    }

    CAppOptions options_;
    std::unique_ptr<CInsuranceFile> file_;
};

// The small claim's block, its keys in the order written.
std::string SmallBlock() {
    // The order is that of the key groups in the writer and not of the assignments in SmallClaim:
    // the practice name leads, and the provider number comes last with the payer keys.
    return "CLM Start\r\n"
           "1n:\tGOOD CLINIC\r\n"
           "3:\tACCT1\r\n"
           "4:\t831\r\n"
           "51.1:\tPROV1\r\n"
           "CLM End\r\n\r\n";
}

std::string BlockOf(const Ub92ClaimRecord& record, const std::string& path) {
    platform::fs::TextFile out;
    // Mode "w" starts the file afresh, so a path can be used again in a loop. It is also text
    // mode, which gives the block its CR LF line ends.
    EXPECT_TRUE(out.Open(path, "w"));
    EXPECT_TRUE(WriteUb92ClaimBoxes(out, record));
    out.Close();
    std::string bytes;
    platform::fs::ReadFile(path, bytes);
    return bytes;
}

// The whole block is compared first; the searches after it name single keys, so that a golden file
// regenerated with a key lost or renamed still fails.
TEST_F(TaggedOutputTest, FullRecordWritesTheGoldenBlock) {
    auto record = FullClaimRecord();
    const std::string golden = GoldenFile("full_claim.tagged");
    ASSERT_FALSE(golden.empty());
    const std::string block = BlockOf(*record, Path("full.txt"));
    EXPECT_EQ(block, golden);
    // The golden shows what the key table promises.
    EXPECT_NE(golden.find("\r\n7:\t0covered_d\r\n"), std::string::npos);
    // The first covered days entry is written twice, as plain 7 and as 7.1, because two key groups
    // read the same slot.
    EXPECT_NE(golden.find("\r\n7.1:\t0covered_d\r\n"), std::string::npos);
    // The entry number goes where the '#' stands, here in the middle of the key: "66a.#a" becomes
    // 66a.1a.
    EXPECT_NE(golden.find("\r\n66a.1a:\t0employer_address2\r\n"), std::string::npos);
    EXPECT_NE(golden.find("\r\n83hu1.2:\t0other_phys_secondary_id\r\n"), std::string::npos);
    // Payer 1 has a key of its own. Later payers count from one less than their number, so payer 2
    // is 2320SBR01.1.
    EXPECT_NE(golden.find("\r\n2000BSBR01:\t0payer_responsibility\r\n"), std::string::npos);
    EXPECT_NE(golden.find("\r\n2320SBR01.1:\t1payer_responsibility\r\n"), std::string::npos);
    EXPECT_NE(golden.find("\r\n50c.1:\tCARR_COMMERCIAL\r\n"), std::string::npos);
    EXPECT_EQ(golden.find("50c.2"), std::string::npos); // class 55 has no name
}

// A claim with nothing to say still gets its start and end lines. Box 3 then carries the blank
// values, since one field is enough to show the rule.
TEST_F(TaggedOutputTest, EmptyClaimAndBlankValues) {
    EXPECT_EQ(BlockOf(EmptyClaim(), Path("empty.txt")), "CLM Start\r\nCLM End\r\n\r\n");

    // Blanks, control characters and bytes of 0x80 and above write no line;
    // one other byte among them writes the value as it stands.
    struct Case {
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"   ", ""},      {"\t\x01\x1f", ""},     {"\x80\xff\xa0", ""},
        {" \x85 \r", ""}, {" A ", "3:\t A \r\n"}, {"\x80Z", "3:\t\x80Z\r\n"},
    };
    for (const Case& c : cases) {
        Ub92ClaimRecord r = EmptyClaim();
        r.patient_control_no.Assign(c.value);
        EXPECT_EQ(BlockOf(r, Path("blank.txt")), "CLM Start\r\n" + c.expected + "CLM End\r\n\r\n")
            << "value of " << c.value.size() << " bytes";
    }
}

// Claims written one after another each show their own values: a field
// filled in one claim and emptied, shortened or filled to its whole width
// in the next, on a single line, a service line and a payer line.
TEST_F(TaggedOutputTest, EachClaimWritesItsOwnValues) {
    // Slots count from 0 and keys from 1: slot 40 of the revenue codes is 42.41, slot 91 of the
    // charges is 47.92 and payer slot 2 is 50.3.
    Ub92ClaimRecord first = EmptyClaim();
    first.patient_control_no.Assign("ACCT-ONE-LONG");
    first.revenue_code[40].Assign("0450");
    first.total_charges[91].Assign("12345");
    first.payer_name[2].Assign("THIRD PAYER");
    first.unknown_records = {"REC A"};
    Ub92ClaimRecord second = EmptyClaim();
    second.patient_control_no.Assign("B");
    // Twenty characters go in and 17 come out: the text fills the field, and the writer has to
    // stop at its width instead of running on into the next field.
    second.total_charges[91].Assign(std::string(17, '9') + "CUT");
    second.provider_no[1].Assign("PROV2");

    platform::fs::TextFile out;
    ASSERT_TRUE(out.Open(Path("two.txt"), "w"));
    EXPECT_TRUE(WriteUb92ClaimBoxes(out, first));
    EXPECT_TRUE(WriteUb92ClaimBoxes(out, second));
    // The writer builds each block in a buffer it keeps between calls. An empty claim after two
    // filled ones shows that none of their bytes are written again.
    EXPECT_TRUE(WriteUb92ClaimBoxes(out, EmptyClaim()));
    out.Close();
    std::string bytes;
    platform::fs::ReadFile(Path("two.txt"), bytes);
    EXPECT_EQ(bytes, "CLM Start\r\n"
                     "3:\tACCT-ONE-LONG\r\n"
                     "42.41:\t0450\r\n"
                     "47.92:\t12345\r\n"
                     "unkrec.1:\tREC A\r\n"
                     "50.3:\tTHIRD PAYER\r\n"
                     "CLM End\r\n\r\n"
                     "CLM Start\r\n"
                     "3:\tB\r\n"
                     "47.92:\t99999999999999999\r\n"
                     "51.2:\tPROV2\r\n"
                     "CLM End\r\n\r\n"
                     "CLM Start\r\nCLM End\r\n\r\n");
}

// A line feed inside a value ends in CR LF like every line end of a text
// file; a file opened as binary gets the block with bare line feeds.
TEST_F(TaggedOutputTest, LineFeedsInValuesAndBinaryFiles) {
    // Only the line feed is translated and a carriage return already there is kept, so the value's
    // closing CR LF becomes CR CR LF. The line's own CR LF follows it.
    Ub92ClaimRecord r = EmptyClaim();
    r.patient_control_no.Assign("A\nB\r\n");
    r.unknown_records = {"REC\nTWO"};
    EXPECT_EQ(BlockOf(r, Path("lf.txt")), "CLM Start\r\n"
                                          "3:\tA\r\nB\r\r\n\r\n"
                                          "unkrec.1:\tREC\r\nTWO\r\n"
                                          "CLM End\r\n\r\n");

    platform::fs::TextFile out;
    // In binary mode the line end is a single line feed and values are copied as they are, so the
    // value's CR LF stays CR LF.
    ASSERT_TRUE(out.Open(Path("bin.txt"), "wb"));
    EXPECT_TRUE(WriteUb92ClaimBoxes(out, r));
    EXPECT_TRUE(WriteUb92ClaimBoxes(out, SmallClaim()));
    out.Close();
    EXPECT_EQ(Read("bin.txt"), "CLM Start\n"
                               "3:\tA\nB\r\n\n"
                               "unkrec.1:\tREC\nTWO\n"
                               "CLM End\n\n"
                               "CLM Start\n"
                               "1n:\tGOOD CLINIC\n"
                               "3:\tACCT1\n"
                               "4:\t831\n"
                               "51.1:\tPROV1\n"
                               "CLM End\n\n");
}

TEST_F(TaggedOutputTest, RecordLinesOfOneFile) {
    CInsuranceFile& f = MakeFile(CARR_MEDICARE);
    ASSERT_EQ(f.Open("w"), 1);
    f.WriteFileStart();
    // Writes nothing yet. The batch start names the provider and submitter of the first claim, so
    // it waits for that claim.
    BeginUb92Batch(&f);
    EXPECT_EQ(f.batchStartPending, 1);
    EXPECT_EQ(WriteUb92Claim(SmallClaim(), &f, "831"), Ub92ClaimWrite::kWritten);
    EXPECT_EQ(f.batchStartPending, 0);
    EXPECT_TRUE(WriteUb92BatchEnd(f, "831"));
    // WriteUb92BatchEnd does not count batches. Its caller does, before the file end record prints
    // the total.
    ++f.batchCount;
    f.WriteFileEnd();
    f.Close();
    // CarrierIdDest has two sources: the batch start prints the claim's insurance_file_id, 3,
    // while the end records print the file's own carrier class, 0. The provider number is all
    // zeros because batchTexts was never filled.
    EXPECT_EQ(Carrier(),
              "File Start:Paper=PAPER CarrierDir:MC CarrierId:0\r\n"
              "Batch Start:831 OrigSubId:'SUB1' ProviderNo:'PROV1' ProviderName:'GOOD CLINIC' "
              "CarrierIdDest:3 CarrierId:2\r\n" +
                  SmallBlock() +
                  "Batch End:831 ProviderNo:'0000000000' Claims:1 CarrierIdDest:0\r\n"
                  "File End:Total batches:1 Total claims:1, CarrierIdDest:0 StateIdDest:33\r\n");
    EXPECT_EQ(f.claimCount, 1);
    EXPECT_EQ(f.hasData, 1);
}

// Policies outside the four known ones, here 0 and 5, must print UNINIT. CarrierId:18 is the value
// of CARR_PAPER.
TEST_F(TaggedOutputTest, FileStartNamesThePaperPolicy) {
    struct Case {
        int32_t policy;
        const char* word;
    };
    const Case cases[] = {{kPaperPaper, "PAPER"}, {kPaperNotify, "NOTIFY"},
                          {kPaperError, "NEIC"},  {kPaperSave, "SAVE"},
                          {0, "UNINIT"},          {5, "UNINIT"}};
    for (const Case& c : cases) {
        options_.PaperVsNotify = c.policy;
        CInsuranceFile& f = MakeFile(CARR_PAPER);
        ASSERT_EQ(f.Open("w"), 1);
        f.WriteFileStart();
        f.Close();
        EXPECT_EQ(Carrier(),
                  std::string("File Start:Paper=") + c.word + " CarrierDir:MC CarrierId:18\r\n");
    }
}

// Everything but digits is dropped, then the number is padded with zeros on the left or cut to its
// last ten digits: AB-12 gives 0000000012, and of fifteen digits the first five go.
TEST_F(TaggedOutputTest, BatchEndProviderNumberIsTenDigits) {
    struct Case {
        std::string provider;
        std::string printed;
    };
    const Case cases[] = {
        {"", "0000000000"},
        {"AB-12", "0000000012"},
        {"1234567890", "1234567890"},
        {"123456789012345", "6789012345"},
    };
    for (const Case& c : cases) {
        CInsuranceFile& f = MakeFile(CARR_MEDICAID);
        f.batchTexts[0] = c.provider;
        // Set by hand because no claim is written here; the record prints this count as it stands.
        f.batchClaimCount = 4;
        ASSERT_EQ(f.Open("w"), 1);
        EXPECT_TRUE(WriteUb92BatchEnd(f, "111"));
        f.Close();
        EXPECT_EQ(Carrier(),
                  "Batch End:111 ProviderNo:'" + c.printed + "' Claims:4 CarrierIdDest:1\r\n");
    }
}

TEST_F(TaggedOutputTest, RecordWritersDoNothingOnAClosedFile) {
    CInsuranceFile& f = MakeFile(CARR_MEDICARE);
    // A closed file is not a failure for the batch records: they return true and write nothing.
    EXPECT_TRUE(WriteUb92BatchStart(f, "831", SmallClaim()));
    EXPECT_TRUE(WriteUb92BatchEnd(f, "831"));
    f.WriteFileStart();
    f.WriteFileEnd();
    // None of the four calls may open or create the file. Only WriteUb92Claim opens a closed one.
    EXPECT_FALSE(Has("MC/UB090101.NSF"));
    BeginUb92Batch(nullptr); // nothing for no file
}

TEST_F(TaggedOutputTest, ClaimOpensAClosedFileForAppending) {
    Put("MC/UB090101.NSF", "File Start:Paper=PAPER CarrierDir:MC CarrierId:0\r\n");
    CInsuranceFile& f = MakeFile(CARR_MEDICARE);
    // The file is opened with "a", so the line already there survives. BeginUb92Batch was not
    // called, so no batch start comes before the block.
    EXPECT_EQ(WriteUb92Claim(SmallClaim(), &f, "831"), Ub92ClaimWrite::kWritten);
    f.Close();
    EXPECT_EQ(Carrier(), "File Start:Paper=PAPER CarrierDir:MC CarrierId:0\r\n" + SmallBlock());
}

TEST_F(TaggedOutputTest, NotifyClaimToThePaperFileLeavesOnlyTheBatchStart) {
    options_.PaperVsNotify = kPaperNotify;
    CInsuranceFile& f = MakeFile(CARR_PAPER);
    ASSERT_EQ(f.Open("w"), 1);
    BeginUb92Batch(&f);
    // The batch start is written before the paper policy is looked at, so it stays in the file and
    // the pending flag is cleared although the claim is left out.
    EXPECT_EQ(WriteUb92Claim(SmallClaim(), &f, "831"), Ub92ClaimWrite::kNotWritten);
    // The next claim finds no pending batch start.
    EXPECT_EQ(WriteUb92Claim(SmallClaim(), &f, "831"), Ub92ClaimWrite::kNotWritten);
    f.Close();
    EXPECT_EQ(Carrier(), "Batch Start:831 OrigSubId:'SUB1' ProviderNo:'PROV1' ProviderName:'GOOD "
                         "CLINIC' CarrierIdDest:3 CarrierId:2\r\n");
    EXPECT_EQ(f.claimCount, 0);
    EXPECT_EQ(f.hasData, 0);
    // A claim left out by policy is not an error and must not be logged as one.
    EXPECT_EQ(LogCounters().hcfa.load(), 0);

    // PAPER and SAVE keep paper claims.
    for (int32_t policy : {kPaperPaper, kPaperSave}) {
        options_.PaperVsNotify = policy;
        // This destroys the file that f refers to, so f is not used from here on.
        CInsuranceFile& g = MakeFile(CARR_PAPER);
        ASSERT_EQ(g.Open("w"), 1);
        EXPECT_EQ(WriteUb92Claim(SmallClaim(), &g, "831"), Ub92ClaimWrite::kWritten);
        g.Close();
        EXPECT_EQ(Carrier(), SmallBlock());
    }
}

TEST_F(TaggedOutputTest, RolledBackPaperClaimLeavesTheFileAsBefore) {
    CInsuranceFile& f = MakeFile(CARR_PAPER);
    f.outputFormat = kFormatUbPaper;
    ASSERT_EQ(f.Open("w"), 1);
    f.WriteFileStart();
    BeginUb92Batch(&f);
    // The mark is the point RollBackClaim goes back to, so it has to be set before each claim is
    // written.
    f.MarkClaimStart();
    ASSERT_EQ(WriteUb92Claim(SmallClaim(), &f, "831"), Ub92ClaimWrite::kWritten);
    // The file is still open, but WriteUb92Claim flushes a written claim, so its bytes can already
    // be read here.
    const std::string before = Carrier();
    ASSERT_FALSE(before.empty());

    // Moves the mark behind the first claim, so the rollback removes only the second.
    f.MarkClaimStart();
    auto full = FullClaimRecord();
    ASSERT_EQ(WriteUb92Claim(*full, &f, "831"), Ub92ClaimWrite::kWritten);
    ASSERT_GT(Carrier().size(), before.size());
    f.RollBackClaim();
    // Brings the open file and the disk into line before the bytes are read; the check after Close
    // shows that nothing buffered comes back later.
    f.File().Flush();
    EXPECT_EQ(Carrier(), before);
    f.Close();
    EXPECT_EQ(Carrier(), before);
}

TEST_F(TaggedOutputTest, WriteFailureLeavesNoPartialBlock) {
    // The n-th write to the carrier file fails once: the batch start (1) and
    // the claim's block (2), which is written at once.
    auto full = FullClaimRecord();
    for (int failing : {1, 2}) {
        CInsuranceFile& f = MakeFile(CARR_MEDICARE);
        ASSERT_EQ(f.Open("w"), 1);
        f.WriteFileStart();
        BeginUb92Batch(&f);
        // Puts the file start on disk before the hook is set, so that the first write counted is
        // the batch start.
        f.File().Flush();
        const std::string before = Carrier();
        // The counter runs on through both rounds, so the check is on its growth by one and not on
        // a fixed value.
        const int errorsBefore = LogCounters().hcfa.load();

        int writes = 0;
        platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
            // Writes to other files, such as a log, are neither counted nor failed.
            if (op != platform::fs::Op::Write || path.find("UB090101") == std::string::npos)
                return 0;
            // Equality makes only the n-th write fail, so the later writes of the same round go
            // through.
            return ++writes == failing ? ENOSPC : 0;
        });
        EXPECT_EQ(WriteUb92Claim(*full, &f, "831"), Ub92ClaimWrite::kFailed) << failing;
        // Removed before anything else is written, and before the writes counter, which the hook
        // holds by reference, goes out of scope.
        platform::fs::SetFaultHook(nullptr);
        EXPECT_GE(writes, failing);
        // In round 2 the batch start had already been written when the block failed. The file is
        // cut back to its length before the claim, so that record goes too.
        EXPECT_EQ(Carrier(), before) << failing;
        EXPECT_EQ(LogCounters().hcfa.load(), errorsBefore + 1) << failing;
        EXPECT_EQ(f.claimCount, 0);
        EXPECT_EQ(f.hasData, 0);
        // The flag was cleared when the batch start was tried and is put back on failure;
        // otherwise the next claim would land without a batch start.
        EXPECT_EQ(f.batchStartPending, 1);

        // The next claim opens the batch again and lands whole.
        EXPECT_EQ(WriteUb92Claim(SmallClaim(), &f, "831"), Ub92ClaimWrite::kWritten);
        f.Close();
        EXPECT_EQ(Carrier(), before +
                                 "Batch Start:831 OrigSubId:'SUB1' ProviderNo:'PROV1' "
                                 "ProviderName:'GOOD CLINIC' CarrierIdDest:3 CarrierId:2\r\n" +
                                 SmallBlock());
    }
}

// Both cases fail before any byte is written: one has no file at all, the other has a file whose
// directory Open refuses.
TEST_F(TaggedOutputTest, NoFileOrFailedOpenIsAFailure) {
    EXPECT_EQ(WriteUb92Claim(SmallClaim(), nullptr, "831"), Ub92ClaimWrite::kFailed);
    CInsuranceFile& f = MakeFile(CARR_MEDICARE);
    f.carrierDirectory = "../outside"; // refused: never opened
    EXPECT_EQ(WriteUb92Claim(SmallClaim(), &f, "831"), Ub92ClaimWrite::kFailed);
    EXPECT_EQ(f.claimCount, 0);
}

} // namespace
} // namespace corvix::testing
