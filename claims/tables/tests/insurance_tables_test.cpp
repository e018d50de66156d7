/*
 * Checks how the list of insurances and the list of output files are tied together, and what the
 * file list then does in a run. Building the files goes through the insurances, makes one file per
 * destination carrier and state, stores its index in each insurance, and then applies the
 * configuration records. Mismatches between the two lists show up as message boxes and a false
 * result. Later tests cover lookups, run and grand totals, and the steps that prepare, start,
 * close and delete files on disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/record/carrier_class.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "testsupport/claims/insurance_fixture.h"

namespace corvix::testing {
namespace {

using testsupport::claims::InsuranceFixture;

// The carrier and state describe the insurance itself, and the destination pair selects the output
// file. The remaining fields are filler that these tests don't look at.
InsuranceStruct Insurance(int32_t id, int32_t carrier, int32_t state, int32_t destination,
                          int32_t destinationState) {
    InsuranceStruct r;
    r.insuranceId = id;
    r.carrierId = carrier;
    r.carrierStateId = state;
    r.destinationCarrierId = destination;
    r.destinationCarrierStateId = destinationState;
    r.doctorDataName = "DOC";
    r.payorSrc = 'C';
    r.insuranceName = "NAME";
    return r;
}

// The service-line limit matters beyond its value: a record with a limit of 0 leaves its file
// counted as not configured, so tests that expect a clean build pass a positive number.
InsuranceFileStruct FileRecord(int32_t carrier, int32_t state, int32_t serviceLines,
                               std::string dir = "DD") {
    InsuranceFileStruct r;
    r.carrierId = carrier;
    r.stateId = state;
    r.config.limits[kMaxServiceLines] = serviceLines;
    r.config.carrierDirectory = std::move(dir);
    r.config.outputFormat = kFormatUbNsf;
    return r;
}

class InsuranceTablesTest : public InsuranceFixture {
protected:
    // The insurances must be built first, because building the files reads their destinations and
    // writes a file index back into each of them. The result is that of the file table alone.
    bool Build(const std::vector<InsuranceStruct>& insurances,
               const std::vector<InsuranceFileStruct>& records) {
        insurances_.Build(insurances);
        return files_.Build(insurances_, records);
    }
    CInsuranceTable insurances_;
    CInsuranceFileTable files_;
};

// Three insurances give two files. The first and third have different carriers but the same
// destination, Medicare of state 33, so both get index 0. The paper file takes index 1.
TEST_F(InsuranceTablesTest, InsurancesOfOneDestinationShareAFile) {
    ASSERT_TRUE(Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33),
                       Insurance(2, CARR_COMMERCIAL, 0, CARR_PAPER, 0),
                       Insurance(3, CARR_HMO, 33, CARR_MEDICARE, 33)},
                      {FileRecord(CARR_MEDICARE, 33, 50), FileRecord(CARR_PAPER, 0, 20)}));
    ASSERT_EQ(files_.GetSize(), 2u);
    EXPECT_EQ(insurances_.GetAt(0)->fileIndex, 0);
    EXPECT_EQ(insurances_.GetAt(1)->fileIndex, 1);
    EXPECT_EQ(insurances_.GetAt(2)->fileIndex, 0);
    EXPECT_EQ(files_.Find(CARR_MEDICARE, 33), 0);
    EXPECT_EQ(files_.Find(CARR_PAPER, 0), 1);
    // State 0 stands for all states but is matched literally: asking for the paper file of state
    // 33 doesn't fall back to it.
    EXPECT_EQ(files_.Find(CARR_PAPER, 33), -1);
    EXPECT_EQ(files_.GetAt(0)->limits[kMaxServiceLines], 50);
    EXPECT_TRUE(Boxes().empty());
}

// The paper file for all states is added even when no insurance leads to it, so the table has at
// least that one entry after a build. Here it has no record either, and the build still succeeds,
// because missing records are reported through the insurances that use a file.
TEST_F(InsuranceTablesTest, NoInsuranceGivesOnlyThePaperFile) {
    EXPECT_TRUE(Build({}, {}));
    ASSERT_EQ(files_.GetSize(), 1u);
    EXPECT_EQ(files_.GetAt(0)->carrierClass, CARR_PAPER);
    EXPECT_EQ(files_.GetAt(0)->stateKey, 0);
    EXPECT_EQ(files_.GetAt(1), nullptr); // index equal to the count
    EXPECT_EQ(files_.GetAt(-1), nullptr);
}

// With no record applied, the file shows the values it was created with. The HCFA flag is 1 in
// line with the default HCFA NSF format.
TEST_F(InsuranceTablesTest, DefaultsBeforeAnyRecord) {
    Build({}, {});
    const CInsuranceFile& f = *files_.GetAt(0);
    EXPECT_EQ(f.outputFormat, kFormatHcfaNsf);
    EXPECT_EQ(f.hcfaFlag, 1);
    EXPECT_EQ(f.route, kRouteNotSet);
    EXPECT_EQ(f.column30Number, -66);
    EXPECT_EQ(f.identifierText5, "  ");
    EXPECT_EQ(f.codeCharacter, ' ');
    EXPECT_EQ(f.carrierDirectory, "");
}

// A record must match a file that already exists; it doesn't create one. The size stays at 2,
// Medicare plus the paper file, while the unmatched record gives one message and makes the build
// return false.
TEST_F(InsuranceTablesTest, RecordForAPairNoInsuranceUses) {
    EXPECT_FALSE(Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33)},
                       {FileRecord(CARR_MEDICARE, 33, 50), FileRecord(CARR_BCBS, 46, 50)}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Cannot find insurance file in list, may be an invalid setup.opt for "
                           "CARR_BCBS of TX! Or there may be no insurance using this file."}));
    EXPECT_EQ(files_.GetSize(), 2u);
}

TEST_F(InsuranceTablesTest, UnconfiguredFilesAreReportedPerInsurance) {
    // No record for the all-states Medicaid file, and a zero service-line
    // limit for the BCBS one: each insurance using them is reported.
    EXPECT_FALSE(Build({Insurance(1, CARR_MEDICAID, 33, CARR_MEDICAID, 0),
                        Insurance(2, CARR_BCBS, 33, CARR_BCBS, 33),
                        Insurance(3, CARR_HMO, 33, CARR_MEDICAID, 0)},
                       {FileRecord(CARR_BCBS, 33, 0), FileRecord(CARR_PAPER, 0, 10)}));
    const std::string tail =
        ". There was no corresponding insurance file. May be a mismatch between state in "
        "[insurance] "
        "section from the state in [insurance files]. Or, the carrier is missing from the "
        "[insurance files] section";
    // Two files are at fault but there are three messages, in the order of the insurances.
    // Insurances 1 and 3 both lead to the Medicaid file, so it is named twice.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{
                  "Did not initialize insurance file CARR_MEDICAID of ALL_STATES" + tail,
                  "Did not initialize insurance file CARR_BCBS of NM" + tail,
                  "Did not initialize insurance file CARR_MEDICAID of ALL_STATES" + tail}));
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Warning);
}

// A second record for the same pair is no error. It overwrites the first, so the order of records
// in the options file decides which settings count.
TEST_F(InsuranceTablesTest, LaterRecordConfiguresTheSameFileAgain) {
    EXPECT_TRUE(Build(
        {Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33)},
        {FileRecord(CARR_MEDICARE, 33, 50, "FIRST"), FileRecord(CARR_MEDICARE, 33, 60, "SECOND")}));
    EXPECT_EQ(files_.GetAt(0)->carrierDirectory, "SECOND");
    EXPECT_EQ(files_.GetAt(0)->limits[kMaxServiceLines], 60);
}

// A lookup by carrier and state returns the first match in list order, so id 1 is found and not id
// 6. The state has to match exactly: Medicare with state 0 finds nothing. An unknown carrier falls
// back to the paper insurance whatever the state, and gives null if there is none. Ids are
// compared as values and are not positions, since id 6 sits at index 2.
TEST_F(InsuranceTablesTest, FindingInsurances) {
    insurances_.Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33),
                       Insurance(5, CARR_PAPER, 0, CARR_PAPER, 0),
                       Insurance(6, CARR_MEDICARE, 33, CARR_MEDICARE, 33)});
    EXPECT_EQ(insurances_.Find(CARR_MEDICARE, 33)->insuranceId, 1);
    EXPECT_EQ(insurances_.Find(CARR_MEDICARE, 0), nullptr);
    EXPECT_EQ(insurances_.Find(CARR_UNKNOWN, 33)->insuranceId, 5);
    EXPECT_EQ(insurances_.Find(CARR_UNKNOWN, 0)->insuranceId, 5);
    EXPECT_EQ(insurances_.FindById(6)->insuranceId, 6);
    EXPECT_EQ(insurances_.FindById(2), nullptr);

    CInsuranceTable noPaper;
    noPaper.Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33)});
    EXPECT_EQ(noPaper.Find(CARR_UNKNOWN, 33), nullptr);
}

// Each claim is added to a run total and a grand total, and the reset clears only the run totals.
// The skipped claim still adds its lines and charges: 4 + 2 = 6 lines and 700 + 100 = 800 in
// charges, but the claim count stays at 1.
TEST_F(InsuranceTablesTest, RunTotalsResetKeepsGrandTotals) {
    insurances_.Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33)});
    CInsurance& i = *insurances_.GetAt(0);
    i.AddWrittenClaim(1, 3, 500);
    i.AddProcessedClaim(1, 4, 700, 0);
    i.AddProcessedClaim(1, 2, 100, 1); // skip flag: no claim counted
    EXPECT_EQ(i.processedRun.claims, 1);
    EXPECT_EQ(i.processedRun.serviceLines, 6);
    EXPECT_EQ(i.processedRun.charges, 800);
    EXPECT_EQ(i.writtenRun.claims, 1);
    insurances_.ResetRunTotals();
    EXPECT_EQ(i.processedRun.charges, 0);
    EXPECT_EQ(i.writtenRun.serviceLines, 0);
    EXPECT_EQ(i.processedGrand.claims, 1);
    EXPECT_EQ(i.processedGrand.charges, 800);
    EXPECT_EQ(i.writtenGrand.charges, 500);
}

// Three times 800,000,000 is 2,400,000,000, above the signed 32-bit limit of 2,147,483,647. The
// last processed charge is above that limit on its own, so the parameter needs 64 bits as well as
// the totals. The sum of 5,400,000,000 wouldn't fit an unsigned 32-bit value either.
TEST_F(InsuranceTablesTest, ChargesAddUpPast32Bits) {
    insurances_.Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33)});
    CInsurance& i = *insurances_.GetAt(0);
    for (int n = 0; n < 3; ++n) {
        i.AddWrittenClaim(1, 1, 800000000);
        i.AddProcessedClaim(1, 1, 800000000, 0);
    }
    i.AddProcessedClaim(1, 1, 3000000000, 0);
    EXPECT_EQ(i.writtenRun.charges, 2400000000);
    EXPECT_EQ(i.writtenGrand.charges, 2400000000);
    EXPECT_EQ(i.processedRun.charges, 5400000000);
    EXPECT_EQ(i.processedGrand.charges, 5400000000);
}

TEST_F(InsuranceTablesTest, InsuranceRecordDefaults) {
    CInsurance plain;
    EXPECT_EQ(plain.carrierId, CARR_UNKNOWN);
    EXPECT_EQ(plain.destinationCarrierId, CARR_UNKNOWN);
    EXPECT_EQ(plain.fileIndex, -1);
    EXPECT_EQ(plain.payorSrc, '\0');
    // The full constructor turns a missing source or an underscore into a space. The default
    // constructor doesn't, and leaves the null character checked above.
    for (char source : {'\0', '_'})
        EXPECT_EQ(CInsurance(1, 0, 0, 0, 0, "", 0, "", source).payorSrc, ' ');
    EXPECT_EQ(CInsurance(1, 0, 0, 0, 0, "", 0, "", 'D').payorSrc, 'D');
}

// A file is kept only if it has at least 718 bytes and its hasData flag is set. The sizes 717 and
// 718 lie on either side of the limit, and the 5000-byte file shows that length alone is not
// enough. The paper file follows the same rule.
TEST_F(InsuranceTablesTest, RemoveEmptyFilesCountsFileBytes) {
    Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33),
           Insurance(2, CARR_BCBS, 33, CARR_BCBS, 33), Insurance(3, CARR_HMO, 33, CARR_HMO, 33)},
          {FileRecord(CARR_MEDICARE, 33, 9, "AA"), FileRecord(CARR_BCBS, 33, 9, "BB"),
           FileRecord(CARR_HMO, 33, 9, "CC"), FileRecord(CARR_PAPER, 0, 9, "PP")});
    // PrepareForRun is not called in this test, so the base name has to be set by hand for the
    // table to find the files put on disk below. Indexes 0 to 2 follow the order of the
    // insurances, and the paper file comes last at 3.
    for (size_t i = 0; i < files_.GetSize(); ++i)
        files_.GetAt(static_cast<int32_t>(i))->baseName = "ub090101";
    Put("AA/UB090101.NSF", std::string(717, 'x'));
    Put("BB/UB090101.NSF", std::string(718, 'x'));
    Put("CC/UB090101.NSF", std::string(5000, 'x'));
    Put("PP/UB090101.NSF", std::string(718, 'x'));
    files_.GetAt(0)->hasData = 1;
    files_.GetAt(1)->hasData = 1;
    files_.GetAt(2)->hasData = 0; // long, but no claim
    files_.GetAt(3)->hasData = 1;
    files_.RemoveEmptyFiles();
    EXPECT_FALSE(Has("AA/UB090101.NSF"));
    EXPECT_TRUE(Has("BB/UB090101.NSF"));
    EXPECT_FALSE(Has("CC/UB090101.NSF"));
    EXPECT_TRUE(Has("PP/UB090101.NSF"));
}

// The first line of every file names the paper policy of the whole run, not of the file, so both
// files show the same word. Values outside the four known policies, here 0 and 7, give "UNINIT"
// instead of failing.
TEST_F(InsuranceTablesTest, FileStartNamesThePaperPolicy) {
    struct Case {
        int32_t policy;
        const char* word;
    } cases[] = {{kPaperPaper, "PAPER"}, {kPaperNotify, "NOTIFY"},
                 {kPaperError, "NEIC"},  {kPaperSave, "SAVE"},
                 {0, "UNINIT"},          {7, "UNINIT"}};
    for (const Case& c : cases) {
        options_.PaperVsNotify = c.policy;
        Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33)},
              {FileRecord(CARR_MEDICARE, 33, 9, "AA"), FileRecord(CARR_PAPER, 0, 9, "PP")});
        files_.CreateCarrierDirectories();
        files_.PrepareForRun("ub090101");
        files_.WriteFileStarts();
        EXPECT_EQ(Read("AA/UB090101.NSF"),
                  std::string("File Start:Paper=") + c.word + " CarrierDir:AA CarrierId:0\r\n");
        EXPECT_EQ(Read("PP/UB090101.NSF"),
                  std::string("File Start:Paper=") + c.word + " CarrierDir:PP CarrierId:18\r\n");
        // The files are removed so that the next policy doesn't find output from the round before.
        std::filesystem::remove(Path("AA/UB090101.NSF"));
        std::filesystem::remove(Path("PP/UB090101.NSF"));
    }
}

// A zero argument makes closing delete the self-pay and workers' compensation files, while
// Medicare and paper files stay. With 1, all four remain. The tables are built again for each
// round, so the second starts with new file objects.
TEST_F(InsuranceTablesTest, CloseAllWithZeroDeletesSelfPayAndWorkersCompensation) {
    for (int flag : {0, 1}) {
        Build({Insurance(1, CARR_SELFPAY, 33, CARR_SELFPAY, 33),
               Insurance(2, CARR_WORKCOMP, 33, CARR_WORKCOMP, 33),
               Insurance(3, CARR_MEDICARE, 33, CARR_MEDICARE, 33)},
              {FileRecord(CARR_SELFPAY, 33, 9, "SS"), FileRecord(CARR_WORKCOMP, 33, 9, "WW"),
               FileRecord(CARR_MEDICARE, 33, 9, "MM"), FileRecord(CARR_PAPER, 0, 9, "PP")});
        files_.CreateCarrierDirectories();
        files_.PrepareForRun("ub090101");
        files_.CloseAll(flag);
        EXPECT_EQ(Has("SS/UB090101.NSF"), flag != 0) << flag;
        EXPECT_EQ(Has("WW/UB090101.NSF"), flag != 0) << flag;
        EXPECT_TRUE(Has("MM/UB090101.NSF")) << flag;
        EXPECT_TRUE(Has("PP/UB090101.NSF")) << flag;
    }
}

// The first letter of an electronic file id follows the format: U for UB NSF and H for HCFA NSF,
// with six characters in all for the UB one. The paper format gets no id, although its header
// flags are set too.
TEST_F(InsuranceTablesTest, ElectronicFileIdsForFilesThatAskForThem) {
    InsuranceFileStruct nsf = FileRecord(CARR_MEDICARE, 33, 9, "MM");
    nsf.config.headerFlags = 1;
    InsuranceFileStruct hcfa = FileRecord(CARR_BCBS, 33, 9, "BB");
    hcfa.config.headerFlags = 5;
    hcfa.config.outputFormat = kFormatHcfaNsf;
    InsuranceFileStruct paper = FileRecord(CARR_PAPER, 0, 9, "PP");
    paper.config.headerFlags = 3;
    paper.config.outputFormat = kFormatUbPaper;
    Build({Insurance(1, CARR_MEDICARE, 33, CARR_MEDICARE, 33),
           Insurance(2, CARR_BCBS, 33, CARR_BCBS, 33)},
          {nsf, hcfa, paper});
    // Index 2 is the paper file, after the two files made for the insurances. The old id is
    // planted to show that preparing a run clears it and doesn't just skip the file.
    files_.GetAt(2)->electronicFileId = "OLD";
    files_.CreateCarrierDirectories();
    files_.PrepareForRun("ub090101");
    EXPECT_EQ(files_.GetAt(0)->electronicFileId.substr(0, 1), "U");
    EXPECT_EQ(files_.GetAt(0)->electronicFileId.size(), 6u);
    EXPECT_EQ(files_.GetAt(1)->electronicFileId.substr(0, 1), "H");
    EXPECT_EQ(files_.GetAt(2)->electronicFileId, "");

    // Test mode replaces the generated id with a fixed one, which keeps output repeatable.
    // Preparing the same tables again is enough for it to take effect.
    Shell().testMode = true;
    files_.PrepareForRun("ub090101");
    EXPECT_EQ(files_.GetAt(0)->electronicFileId, "R99999");
}

} // namespace
} // namespace corvix::testing
