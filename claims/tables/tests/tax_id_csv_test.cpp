/*
 * Runs the Tax ID import and export on files written by each test and checks the text of
 * import.log, the entries left in the list and the message boxes shown. Import is the shared path:
 * it writes in.csv, imports it into the caller's list, keeps the outcome in result_ and hands back
 * the log for comparison with lines built by Done. Describe turns the list into one string, so a
 * single comparison covers entries, secondary ids and their order. The round-trip tests feed an
 * exported file back through Import and compare entries by value. The failure test installs a
 * fault hook that stays active until it is cleared.
 */
#include "claims/tables/tax_id_csv.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs/fs.h"
#include "testsupport/claims/insurance_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::InsuranceFixture;

using platform::prompt::Answer;

class TaxIdCsvTest : public InsuranceFixture {
protected:
    // The base set-up has to run first. Key 0 is not among these payers, and that matters below: a
    // payer field that is not a number reads as 0 and so is refused as an unknown insurance.
    void SetUp() override {
        InsuranceFixture::SetUp();
        payers_.entries = {{"MEDICARE", 1}, {"BCBS", 4}};
    }
    // Imports `csv` and returns import.log without its first line, with LF
    // line ends (the file must have CR LF ones).
    std::string Import(CTaxIdList& list, const std::string& csv) {
        Put("in.csv", csv);
        // The outcome goes into result_ because the return value is already taken by the log text;
        // a test reads it after the call.
        result_ = ImportTaxIds(list, payers_, Path("in.csv"));
        std::string log = Read("import.log");
        std::string head = "INFORMATION: Importing Tax ID list from: " + Path("in.csv") + "\r\n";
        // Searching backwards from position 0 can match only at the start, so the result is 0
        // exactly when the log begins with the head line.
        EXPECT_EQ(log.rfind(head, 0), 0u);
        // The smaller of the two sizes keeps substr in range: a log shorter than the head leaves
        // an empty string here instead of throwing and hiding the failed check above.
        log = log.substr(std::min(head.size(), log.size()));
        std::string lf;
        for (size_t i = 0; i < log.size(); ++i) {
            // A CR must be followed by LF, and the pair is folded into one LF. Stepping over that
            // LF means the check further down meets only an LF that had no CR before it. If the CR
            // is the last character, the index reads the string's terminating null, so the check
            // fails without leaving the string.
            if (log[i] == '\r') {
                EXPECT_EQ(log[i + 1], '\n');
                lf.push_back('\n');
                ++i;
                continue;
            }
            EXPECT_NE(log[i], '\n') << "bare LF";
            lf.push_back(log[i]);
        }
        return lf;
    }
    // Builds the summary that closes a log, with the line end already folded to LF as Import
    // returns it. Blank lines count as processed: the "field errors" case has two of them and five
    // bad rows, hence Done(7, 5, 0).
    static std::string Done(int lines, int errors, int warnings) {
        return "INFORMATION: Import complete, " + std::to_string(lines) + " lines processed with " +
               std::to_string(errors) + " errors, " + std::to_string(warnings) + " warnings\n";
    }
    // Renders each entry as tax id, slash, type, colon, then number/payer/kind for each secondary
    // id, and a semicolon. An EIN entry (type 1) with UPIN AB1 (payer -1, kind 1) gives
    // "123456789/1: AB1/-1/1;". An empty list gives an empty string, which is how a case states
    // that nothing was added.
    static std::string Describe(const CTaxIdList& list) {
        std::string s;
        for (const auto& e : list.entries) {
            s += e->taxId + "/" + std::to_string(e->taxIdType) + ":";
            for (const CPinInfo& p : e->secondaryIds)
                s += " " + p.idNumber + "/" + std::to_string(p.payerKey) + "/" +
                     std::to_string(p.idKind);
            s += ";";
        }
        return s;
    }

    CPinInfo::CPayerInfoList payers_;
    // Outcome of the latest Import call. Tests that call ImportTaxIds directly do not update it.
    TaxIdImportResult result_;
};

TEST_F(TaxIdCsvTest, ImportWritesTheLogAndMerges) {
    struct Case {
        const char* name;
        std::string before; // lines imported first, log not checked
        std::string csv;
        std::string log;
        std::string entries;
    };
    // Rules the rows pin down: hyphens are dropped, so 12-3456789 and 12--3456789 are one tax id,
    // and secondary ids are upper-cased. "4x" reads as payer 4. A repeated id means the same
    // number, kind and, for a PIN, payer, so P1 for payers 1 and 4 are two ids. A row with another
    // type changes the entry's type when it brings a new id (U2 gives type 1); with the known U1
    // both warnings are logged and the type stays 0.
    const Case cases[] = {
        {"hyphenated tax id, lower-case id", "",
         "EIN,12-3456789,upin,ab1\r\nEIN,12--3456789,UPIN,ab1\n",
         "WARNING: Line 2: Tax ID '123456789' already has a UPIN of AB1 associated with it\n" +
             Done(2, 0, 1),
         "123456789/1: AB1/-1/1;"},
        {"PIN with four fields", "", "SSN,123456789,PIN,P1\n",
         "ERROR: Line 1: Too few fields present in record, expected 5, found 4\n" + Done(1, 1, 0),
         ""},
        {"fifth field not a number", "", "SSN,123456789,PIN,P1,abc\n",
         "ERROR: Line 1: Unknown Insurance ID '0'\n" + Done(1, 1, 0), ""},
        {"PIN with a known payer", "", "ssn , 123456789 , pin , p1 , 4x\n", Done(1, 0, 0),
         "123456789/0: P1/4/0;"},
        {"empty type text", "", ",123456789,UPIN,U\n",
         "ERROR: Line 1: Unknown Tax ID type provided ''\n" + Done(1, 1, 0), ""},
        {"empty file", "", "", Done(0, 0, 0), ""},
        {"field errors", "",
         "\n  \nEIN,1\nEIN,1,XX\nEIN,,UPIN,U\nEIN,12345678,UPIN,U\nEIN,123456789,UPIN,\" \"\n",
         "ERROR: Line 3: Too few fields present in record\n"
         "ERROR: Line 4: You must specify a type of either PIN or UPIN in field 3\n"
         "ERROR: Line 5: The Tax ID is missing\n"
         "ERROR: Line 6: Tax ID must be 9 digits\n"
         "ERROR: Line 7: You must provide a UPIN to associate with the given Tax ID\n" +
             Done(7, 5, 0),
         ""},
        {"same file twice", "SSN,111111111,UPIN,U1\nSSN,111111111,PIN,P1,1\n",
         "SSN,111111111,UPIN,U1\nSSN,111111111,PIN,P1,1\n",
         "WARNING: Line 1: Tax ID '111111111' already has a UPIN of U1 associated with it\n"
         "WARNING: Line 2: Tax ID '111111111' already has a PIN of P1 for MEDICARE associated "
         "with it\n" +
             Done(2, 0, 2),
         "111111111/0: U1/-1/1 P1/1/0;"},
        {"replacing with a new secondary id", "SSN,111111111,UPIN,U1\n", "EIN,111111111,UPIN,U2\n",
         "WARNING: Line 1: Tax ID '111111111' already exists with a type of 'SSN', replacing with "
         "'EIN'\n" +
             Done(1, 0, 1),
         "111111111/1: U1/-1/1 U2/-1/1;"},
        {"replacing with a known secondary id", "SSN,111111111,UPIN,U1\n",
         "EIN,111111111,UPIN,U1\n",
         "WARNING: Line 1: Tax ID '111111111' already exists with a type of 'SSN', replacing with "
         "'EIN'\n"
         "WARNING: Line 1: Tax ID '111111111' already has a UPIN of U1 associated with it\n" +
             Done(1, 0, 2),
         "111111111/0: U1/-1/1;"},
        {"same PIN for another payer", "SSN,111111111,PIN,P1,1\n", "SSN,111111111,PIN,P1,4\n",
         Done(1, 0, 0), "111111111/0: P1/1/0 P1/4/0;"},
        {"a UPIN and a PIN of one number, many ids under one tax id", "SSN,111111111,UPIN,X0\n",
         "SSN,111111111,UPIN,X1\nSSN,111111111,PIN,X1,1\nSSN,111111111,UPIN,X2\n"
         "SSN,111111111,PIN,X1,1\nSSN,111111111,UPIN,X0\nSSN,111111111,UPIN,X2\n",
         "WARNING: Line 4: Tax ID '111111111' already has a PIN of X1 for MEDICARE associated "
         "with it\n"
         "WARNING: Line 5: Tax ID '111111111' already has a UPIN of X0 associated with it\n"
         "WARNING: Line 6: Tax ID '111111111' already has a UPIN of X2 associated with it\n" +
             Done(6, 0, 3),
         "111111111/0: X0/-1/1 X1/-1/1 X1/1/0 X2/-1/1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case keeps entries from leaking into the next one.
        CTaxIdList list;
        if (!c.before.empty()) Import(list, c.before);
        // Comparing the whole text also shows that each import starts import.log anew: lines left
        // by the earlier import would make it differ.
        EXPECT_EQ(Import(list, c.csv), c.log);
        // Refused rows do not stop an import; completed is true even when every row had an error.
        EXPECT_TRUE(result_.completed);
        EXPECT_EQ(Describe(list), c.entries);
    }
    // Row errors and warnings go to the log alone, so no case may have raised a box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TaxIdCsvTest, ExportThenImportGivesTheSameEntries) {
    CTaxIdList list;
    auto add = [&](std::string taxId, int32_t type, std::vector<CPinInfo> ids) {
        auto e = std::make_unique<CTaxIdInfo>();
        e->taxId = std::move(taxId);
        e->taxIdType = type;
        e->secondaryIds = std::move(ids);
        list.entries.push_back(std::move(e));
    };
    add("123456789", 1, {CPinInfo("U1", -1, 1), CPinInfo("P1", 4, 0)});
    add("987654321", 0, {CPinInfo("P2", 1, 0)});
    // The export writes one row per secondary id, so an entry without any produces no row. Three
    // entries go out and two come back, and the two rows of the first entry merge into one again.
    add("555555555", 0, {});
    ASSERT_TRUE(ExportTaxIds(list, Path("out.csv")));
    EXPECT_EQ(Read("out.csv"), "EIN,123456789,UPIN,U1\r\nEIN,123456789,PIN,P1,4\r\n"
                               "SSN,987654321,PIN,P2,1\r\n");
    CTaxIdList back;
    Import(back, Read("out.csv"));
    ASSERT_EQ(back.GetSize(), 2u);
    // The dereference compares the entries' contents; the pointers themselves belong to different
    // lists and would differ.
    EXPECT_EQ(*back.entries[0], *list.entries[0]);
    EXPECT_EQ(*back.entries[1], *list.entries[1]);

    // An entry without a type exports an empty first field, which the import
    // refuses.
    CTaxIdList untyped;
    untyped.entries.push_back(std::make_unique<CTaxIdInfo>());
    untyped.entries[0]->taxId = "444444444";
    untyped.entries[0]->secondaryIds.push_back(CPinInfo("U", -1, 1));
    ASSERT_TRUE(ExportTaxIds(untyped, Path("t2.csv")));
    EXPECT_EQ(Read("t2.csv"), ",444444444,UPIN,U\r\n");
    CTaxIdList none;
    EXPECT_EQ(Import(none, Read("t2.csv")),
              "ERROR: Line 1: Unknown Tax ID type provided ''\n" + Done(1, 1, 0));
}

TEST_F(TaxIdCsvTest, IdsHoldingCommasOrQuotesExportSoThatTheyImportBack) {
    CTaxIdList list;
    // Inside a quoted field a comma is text and a doubled quote stands for one, so the second
    // row's id reads as P"3. The export has to quote both ids again, which makes its output equal
    // to this input.
    Import(list, "EIN,123456789,UPIN,\"U1,2\"\r\nSSN,987654321,PIN,\"P\"\"3\",4\r\n");
    // Stops the test on a wrong size, since the lines below index both entries.
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list.entries[0]->secondaryIds[0].idNumber, "U1,2");
    EXPECT_EQ(list.entries[1]->secondaryIds[0].idNumber, "P\"3");
    ASSERT_TRUE(ExportTaxIds(list, Path("out.csv")));
    EXPECT_EQ(Read("out.csv"), "EIN,123456789,UPIN,\"U1,2\"\r\nSSN,987654321,PIN,\"P\"\"3\",4\r\n");
    CTaxIdList back;
    EXPECT_EQ(Import(back, Read("out.csv")), Done(2, 0, 0));
    ASSERT_EQ(back.GetSize(), 2u);
    EXPECT_EQ(*back.entries[0], *list.entries[0]);
    EXPECT_EQ(*back.entries[1], *list.entries[1]);
}

TEST_F(TaxIdCsvTest, FileFailuresShowTheReasonAndKeepWhatWasAdded) {
    CTaxIdList list;
    Put("in.csv", "EIN,123456789,UPIN,U1\n");
    // The hook returns an errno value to make an operation fail, or 0 to let it go on. Only
    // opening import.log fails, so in.csv itself stays readable and the import stops because of
    // its log.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Open && path.find("import.log") != std::string::npos ? ENOSPC
                                                                                            : 0;
    });
    EXPECT_FALSE(ImportTaxIds(list, payers_, Path("in.csv")).completed);
    // Cleared before the next call, so that the missing file is reported with its own reason,
    // ENOENT, and not with the injected one.
    platform::fs::SetFaultHook(nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], platform::fs::ReasonText(ENOSPC));
    EXPECT_FALSE(ImportTaxIds(list, payers_, Path("missing.csv")).completed);
    EXPECT_EQ(Boxes().back(), platform::fs::ReasonText(ENOENT));
    EXPECT_FALSE(ExportTaxIds(list, Path("no/such/dir/out.csv")));
    // One box per failure: the log, the missing input and the export into a directory that does
    // not exist.
    EXPECT_EQ(Boxes().size(), 3u);
}

TEST_F(TaxIdCsvTest, OffersTheLogOnlyAfterErrorsOrWarnings) {
    OfferImportLog({true, 3, 0, 0});
    EXPECT_TRUE(Boxes().empty());
    // The answer is planned before the call that asks the question. The first call above asks
    // nothing and so needs none.
    prompter_.Plan(Answer::No);
    OfferImportLog({true, 3, 1, 2});
    prompter_.Plan(Answer::No);
    OfferImportLog({true, 3, 0, 2});
    ASSERT_EQ(Boxes().size(), 2u);
    // With one error and two warnings the text speaks of errors; the wording for warnings appears
    // only when the error count is zero.
    EXPECT_EQ(Boxes()[0], "File import completed with errors. See " + TaxIdImportLogPath() +
                              " for details.\n\nWould you like to view this file now?");
    EXPECT_EQ(Boxes()[1].rfind("File import completed with warnings.", 0), 0u);
}

} // namespace
} // namespace corvix
