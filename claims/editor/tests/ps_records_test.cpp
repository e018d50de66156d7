/*
 * Checks the fixed-width records that the patient statement writer puts into the transfer file
 * ledrio.ldr. Tests fill statements in memory, or read them from a small print file, pass them to
 * a CPSMedicFile and compare the bytes read back from disk. A run goes Create, OpenForAppend,
 * StartGroup, WriteStatement, WriteGroupTrailer, Close; opening again without Create adds a
 * further group to the same file. A group has header records A1 to A3, statement records H1 to H4
 * with optional H6 and DT, and a ZZ trailer holding counts and the total. Other tests cover
 * backups, label codes and number formatting.
 */
#include <functional>
#include <string>
#include <vector>

#include "claims/editor/patient_statement.h"
#include "claims/editor/ps_insurance_file.h"
#include "claims/editor/ps_options.h"
#include "statement_fixture.h"

namespace corvix {
namespace {

// Blank padding for the expected records. Writing a field as its text plus Sp(n) keeps the width
// visible: NORTH CLINIC has 12 characters, and with Sp(18) it fills a field of 30.
std::string Sp(size_t n) {
    return std::string(n, ' ');
}

// GoogleTest builds a new fixture object for each test, so changes that a test makes to options_
// or to the counts held in file_ do not reach the next one.
class PsRecordsTest : public testing::StatementFixture {
protected:
    void SetUp() override {
        StatementFixture::SetUp();
        file_.SetDirectory(dir_);
        file_.SetFileName("ledrio.ldr");
        options_.CustomerNumber = "123456";
    }

    // A finished statement whose practice address is its check address.
    static void Fill(CPatientStatement& s) {
        // Clearing first means that fields not set below carry nothing over from earlier use, so a
        // test changes just what it needs on top of a known statement.
        s.ClearFieldValues();
        auto set = [&](int index, std::string value) { s.Item(index).value = std::move(value); };
        set(kPsCheckAddressName, "NORTH CLINIC");
        set(kPsCheckAddressAddress1, "100 MAIN ST");
        set(kPsCheckAddressCityStateZip, "ALBUQUERQUE NM 871011234");
        set(kPsPracticeAddressName, "NORTH CLINIC");
        set(kPsPracticeAddressAddress1, "100 MAIN ST");
        set(kPsPracticeAddressCityStateZip, "ALBUQUERQUE NM 871011234");
        set(kPsOfficePhone, "5055551212");
        set(kPsTaxId, "850000001");
        set(kPsCommentA22, "PLEASE PAY");
        set(kPsCommentA32, "THANK YOU");
        set(kPsCommentH32, "NOTE");
        set(kPsPageNumber, "2");
        set(kPsPatientAddressName, "SMITH JOHN");
        set(kPsPatientAddressAddress1, "12 ELM ST");
        set(kPsPatientAddressCityStateZip, "TAOS NM 87571");
        set(kPsAccountNumber, "ACCT1");
        // These five captions with an empty sixth give label set '1', which ends up at position 66
        // of H2. Changing them changes the H2 that the byte-for-byte test expects.
        const char* labels[] = {"CURRENT", "31-60", "61-90", "91-120", "TOTAL", ""};
        // Relies on the six label indexes and the six amount indexes each being consecutive. Only
        // the first amount is nonzero.
        for (int i = 0; i < 6; ++i) {
            set(kPsLabel1 + i, labels[i]);
            set(kPsAmount1 + i, i == 0 ? "+00001000" : "+00000000");
        }
        set(kPsAmountDue, "+00001500");
        set(kPsNewBalance, "+00001500");
        set(kPsAmountPaid, "+00000000");
        // Zero amounts alone do not produce a DT record: a statement that only went through Fill
        // yields H1 to H4 and no DT.
        for (int line = 1; line <= kPsWrittenServiceLines; ++line) {
            set(PsServiceField(line, kPsServiceCharge), "+0000000");
            set(PsServiceField(line, kPsServicePayment), "+0000000");
            set(PsServiceField(line, kPsServiceBalance), "+0000000");
        }
    }

    // Sets the two fields that decide whether a service line is sent; one of them is enough. The
    // amounts stay at the zeros from Fill.
    static void ServiceLine(CPatientStatement& s, int line, std::string date,
                            std::string description) {
        s.Item(PsServiceField(line, kPsServiceDate)).value = std::move(date);
        s.Item(PsServiceField(line, kPsServiceDescription)).value = std::move(description);
    }

    // The records of one group holding the statements.
    std::vector<std::string> WriteGroup(const std::vector<const CPatientStatement*>& stmts) {
        // EXPECT is used because the ASSERT macros need a function that returns void. Create
        // starts the file anew, so a second call in the same test returns only its own group, and
        // the earlier file goes to a numbered backup.
        EXPECT_TRUE(file_.Create());
        EXPECT_TRUE(file_.OpenForAppend());
        file_.StartGroup();
        for (const CPatientStatement* s : stmts)
            file_.WriteStatement(*s, options_);
        file_.WriteGroupTrailer();
        file_.Close();
        return Records();
    }

    // The transfer file cut at its CR LF ends; every record must have one.
    std::vector<std::string> Records() {
        const std::string bytes = Read("ledrio.ldr");
        std::vector<std::string> out;
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = bytes.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "record without CR LF";
            // Stops at a missing end. Without the break, npos + 2 would wrap round to 1 and the
            // loop would scan the file again from its second byte, over and over.
            if (end == std::string::npos) break;
            out.push_back(bytes.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    // Reduces each record to its two-character type, so a test can compare the order of the
    // records without their contents.
    static std::vector<std::string> Kinds(const std::vector<std::string>& records) {
        std::vector<std::string> kinds;
        for (const auto& r : records)
            kinds.push_back(r.substr(0, 2));
        return kinds;
    }

    CPSMedicFile file_;
    CPSOptions options_;
};

TEST_F(PsRecordsTest, AStatementGroupIsWrittenByteForByte) {
    CPatientStatement s;
    Fill(s);
    ServiceLine(s, 1, "011503", "OFFICE VISIT");
    s.Item(PsServiceField(1, kPsServicePatientName)).value = "JOHN";
    // Amounts are held sign first and sent sign last: +0004500 becomes 0004500+ and -0001000
    // becomes 0001000-. The three stand side by side in DT.
    s.Item(PsServiceField(1, kPsServiceCharge)).value = "+0004500";
    s.Item(PsServiceField(1, kPsServicePayment)).value = "-0001000";
    s.Item(PsServiceField(1, kPsServiceBalance)).value = "+0003500";
    s.Item(PsServiceField(1, kPsServiceProviderName)).value = "DR LEE";
    const std::vector<std::string> records = WriteGroup({&s});

    const std::vector<std::string> expected = {
        "A1123456NYNORTH CLINIC" + Sp(18) + "100 MAIN ST" + Sp(11) + Sp(22) +
            "ALBUQUERQUE NM 871011234" + Sp(5) + "5055551212" + "850000001" + Sp(6) + Sp(2),
        "A2PLEASE PAY" + Sp(22) + Sp(96) + "090101" + Sp(4),
        "A3THANK YOU" + Sp(41) + Sp(50) + Sp(32) + Sp(6),
        "H1    002SMITH JOHN" + Sp(21) + "12 ELM ST" + Sp(21) + Sp(30) + "TAOS NM 87571" + Sp(16) +
            Sp(11),
        "H200001000+00000000+00000000+00000000+00000000+00000000+00001500+1" + Sp(42) + "ACCT1" +
            Sp(9),
        "H3NOTE" + Sp(26) + Sp(90) + Sp(18),
        "H4PLEASE PAY" + Sp(22) + Sp(96) + Sp(10),
        "DT011503" + Sp(18) + "OFFICE VISIT" + Sp(28) + "JOHN" + Sp(12) +
            "0004500+0001000-0003500+" + Sp(15) + "DR LEE" + Sp(9) + Sp(4),
        "ZZ000001+0000001500+000001+" + Sp(113),
    };
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i], expected[i]) << i;
        // Index 4 is H2: 2 for the type, seven signed amounts of 9, the label code, 42 blanks and
        // an account number of 14 make 122.
        EXPECT_EQ(records[i].size(), i == 4 ? 122u : 140u) << i;
    }
}

TEST_F(PsRecordsTest, TrailerCountsStatementsPatientsAndTheSignedTotal) {
    CPatientStatement smith, jones;
    Fill(smith);
    Fill(jones);
    jones.Item(kPsPatientAddressName).value = "JONES MARY";
    jones.Item(kPsAmountDue).value = "-00000500";
    std::vector<std::string> records = WriteGroup({&smith, &jones});
    // 1500 and -500 add up to 1000, and two different patient names count as two patients.
    EXPECT_EQ(records.back(), "ZZ000002+0000001000+000002+" + Sp(113));
    EXPECT_EQ(file_.AmountDueTotal(), 1000);

    // A total of -2500 cents: ten digits of its absolute value and "-".
    CPatientStatement owed, credit;
    Fill(owed);
    Fill(credit);
    owed.Item(kPsAmountDue).value = "+00000500";
    credit.Item(kPsAmountDue).value = "-00003000";
    // 500 less 3000 is -2500. Both statements are for SMITH JOHN, one after the other, so the
    // trailer counts two statements but one patient.
    records = WriteGroup({&owed, &credit});
    EXPECT_EQ(records.back(), "ZZ000002+0000002500-000001+" + Sp(113));
    // The total begins at offset 9, behind ZZ and the seven characters of the statement count.
    EXPECT_EQ(records.back().substr(9, 11), "0000002500-");
    EXPECT_EQ(file_.AmountDueTotal(), 2500); // held as its absolute value

    // An empty first patient name is not counted; an empty group has zero
    // counts.
    CPatientStatement anonymous;
    Fill(anonymous);
    anonymous.Item(kPsPatientAddressName).value = "";
    records = WriteGroup({&anonymous});
    EXPECT_EQ(records.back(), "ZZ000001+0000001500+000000+" + Sp(113));
    // Create moves the previous group's file out of the way, so the check at the end sees only
    // what this run leaves.
    ASSERT_TRUE(file_.Create());
    ASSERT_TRUE(file_.OpenForAppend());
    file_.StartGroup();
    file_.WriteGroupTrailer();
    file_.Close();
    // No statement in the run: no file, whatever the case of its name.
    EXPECT_FALSE(platform::fs::Exists(Path("ledrio.ldr")));
}

// The first statement's practice address equals its check address and gets no H6. The second
// differs in the city line alone, which is enough.
TEST_F(PsRecordsTest, PracticeAddressRecordOnlyOnADifference) {
    CPatientStatement same, otherCity;
    Fill(same);
    Fill(otherCity);
    otherCity.Item(kPsPracticeAddressCityStateZip).value = "SANTA FE NM 87501";
    const std::vector<std::string> records = WriteGroup({&same, &otherCity});
    EXPECT_EQ(Kinds(records), (std::vector<std::string>{"A1", "A2", "A3", "H1", "H2", "H3", "H4",
                                                        "H1", "H2", "H3", "H4", "H6", "ZZ"}));
    // Index 11 lies behind the three A records and two sets of H1 to H4, so the H6 follows the H4
    // of the statement it belongs to.
    EXPECT_EQ(records[11], "H6NORTH CLINIC" + Sp(18) + "100 MAIN ST" + Sp(11) + Sp(22) +
                               "SANTA FE NM 87501" + Sp(12) + "5055551212" + "850000001" + Sp(6) +
                               Sp(10));
}

TEST_F(PsRecordsTest, ServiceLinesAndTheContinuationMark) {
    CPatientStatement s;
    Fill(s);
    ServiceLine(s, 1, "", "CO-PAY");
    ServiceLine(s, 2, "020203", "");
    ServiceLine(s, 3, " ", "");
    ServiceLine(s, 5, "030303", "LAB");
    ServiceLine(s, 19, "040403", "NEVER SENT");
    ServiceLine(s, 20, "050503", "NEVER SENT");
    // The continuation adds a DT of its own behind the service lines. It is blank except for a Y
    // at offset 137, after 2 characters for the type and 135 blanks.
    s.SetContinued(true);
    const std::vector<std::string> records = WriteGroup({&s});
    EXPECT_EQ(Kinds(records), (std::vector<std::string>{"A1", "A2", "A3", "H1", "H2", "H3", "H4",
                                                        "DT", "DT", "DT", "DT", "ZZ"}));
    const std::string amounts = "0000000+0000000+0000000+";
    EXPECT_EQ(records[7], "DT" + Sp(6) + Sp(18) + "CO-PAY" + Sp(34) + Sp(16) + amounts + Sp(15) +
                              Sp(15) + Sp(4));
    EXPECT_EQ(records[8].substr(0, 8), "DT020203");
    EXPECT_EQ(records[9].substr(0, 8), "DT030303");
    EXPECT_EQ(records[9].substr(26, 3), "LAB");
    EXPECT_EQ(records[10], "DT" + Sp(135) + "Y" + Sp(2));
    EXPECT_EQ(records[10][137], 'Y'); // position 138
}

TEST_F(PsRecordsTest, ServiceDatesAreSentAsMonthDayAndYear) {
    struct Case {
        std::string value;
        std::string sent;
    };
    // Eight digits are accepted with the year last or first and shortened to six. Other lengths
    // are only fitted to the field: 1503 is padded with blanks, and 0115200 loses its last digit.
    for (const Case& c :
         {Case{"01152003", "011503"}, Case{"20030115", "011503"}, Case{"011503", "011503"},
          Case{"1503", "1503  "}, Case{"0115200", "011520"}}) {
        CPatientStatement s;
        Fill(s);
        ServiceLine(s, 1, c.value, "VISIT");
        const std::vector<std::string> records = WriteGroup({&s});
        // Three A records, four H records, one DT and the ZZ make nine, which puts the DT at index
        // 7. The ASSERT keeps a missing record from turning that index into a wrong or invalid
        // access.
        ASSERT_EQ(records.size(), 9u);
        EXPECT_EQ(records[7].substr(2, 6), c.sent) << c.value;
        EXPECT_EQ(records[7].size(), 140u);
    }
}

TEST_F(PsRecordsTest, LabelSetCodes) {
    struct Case {
        std::vector<std::string> labels;
        char code;
    };
    // Case does not matter, as the first row shows. The sixth caption separates set 1 from 2 and
    // set 3 from 4. A combination that fits no set gets '6', and so do six empty captions.
    const std::vector<Case> cases = {
        {{"current", "31-60", "61-90", "91-120", "TOTAL", ""}, '1'},
        {{"CURRENT", "31-60", "61-90", "91-120", "TOTAL", "INS PENDING"}, '2'},
        {{"TOTAL BAL", "TIME BAL", "PAYMENT DUE", "OTHER", "", ""}, '3'},
        {{"TOTAL BAL", "TIME BAL", "PAYMENT DUE", "OTHER", "", "PENDING"}, '4'},
        {{"INS PENDING", "PAT BAL", "TOTAL BAL", "PAST DUE BAL", "", "X"}, '5'},
        {{"", "", "", "", "", "INSURANCE"}, '7'},
        {{"", "", "", "", "", ""}, '6'},
        {{"CURRENT", "", "", "", "TOTAL", "OTHER"}, '6'},
    };
    for (const Case& c : cases) {
        CPatientStatement s;
        for (int i = 0; i < 6; ++i)
            s.Item(kPsLabel1 + i).value = c.labels[i];
        EXPECT_EQ(LabelSetCode(s, options_), c.code) << c.labels[0] << "/" << c.labels[5];
    }
    // Only the first 31 characters of a label count.
    CPatientStatement late;
    // CURRENT starts at character 32 here, so it is not seen and the code falls back to '6'.
    late.Item(kPsLabel1).value = std::string(31, ' ') + "CURRENT";
    late.Item(kPsLabel1 + 4).value = "TOTAL";
    EXPECT_EQ(LabelSetCode(late, options_), '6');

    // The override names the set whatever the labels say.
    options_.LabelBoxOverwrite = 1;
    // The captions from Fill would give '1', so a '4' can only come from the override.
    options_.LabelBoxNb = 4;
    CPatientStatement s;
    Fill(s);
    EXPECT_EQ(LabelSetCode(s, options_), '4');
    const std::vector<std::string> records = WriteGroup({&s});
    // The type and seven amounts of 9 take 65 characters, which puts the code at offset 65.
    EXPECT_EQ(records[4][65], '4'); // position 66
}

TEST_F(PsRecordsTest, AStatementWithAnAmountWiderThanItsFieldIsHeldBack) {
    struct Case {
        const char* name;
        std::function<void(CPatientStatement&)> widen;
        std::string log;
    };
    // The limit counts digits without the sign: nine against 8 in the amount due, eight against 7
    // in a service balance. Each row also spells out the field name and value that the log has to
    // report.
    const std::vector<Case> cases = {
        {"amount due of nine digits",
         [](CPatientStatement& s) { s.Item(kPsAmountDue).value = "+123456789"; },
         "PS: ***ERROR*** Account WIDE: AMOUNT_DUE +123456789 has more than 8 digits; the "
         "statement was not sent. Correct it and send it again.\r\n"},
        {"service balance of eight digits",
         [](CPatientStatement& s) {
             ServiceLine(s, 2, "011503", "VISIT");
             s.Item(PsServiceField(2, kPsServiceBalance)).value = "-12345678";
         },
         "PS: ***ERROR*** Account WIDE: SERVICE_BALANCE_2 -12345678 has more than 7 digits; the "
         "statement was not sent. Correct it and send it again.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per case.
        TheProcessLog().Close();
        ASSERT_TRUE(TheProcessLog().Open("w"));
        CPatientStatement good, wide;
        Fill(good);
        Fill(wide);
        wide.Item(kPsAccountNumber).value = "WIDE";
        wide.Item(kPsPatientAddressName).value = "JONES MARY";
        c.widen(wide);
        EXPECT_NE(WideAmountField(wide), 0);
        EXPECT_EQ(WideAmountField(good), 0);
        // A new object per case keeps HeldBackCount down to what this case adds.
        CPSMedicFile file;
        file.SetDirectory(dir_);
        file.SetFileName("ledrio.ldr");
        ASSERT_TRUE(file.Create());
        ASSERT_TRUE(file.OpenForAppend());
        file.StartGroup();
        // The wide statement goes first, so the group header has to appear with the second one,
        // and JONES MARY must not reach the patient count.
        EXPECT_FALSE(file.WriteStatement(wide, options_));
        EXPECT_TRUE(file.WriteStatement(good, options_));
        file.WriteGroupTrailer();
        file.Close();
        const std::vector<std::string> records = Records();
        // Nothing of the wide statement; the group counts only the other.
        EXPECT_EQ(Kinds(records),
                  (std::vector<std::string>{"A1", "A2", "A3", "H1", "H2", "H3", "H4", "ZZ"}));
        EXPECT_EQ(records[3].substr(9, 10), "SMITH JOHN");
        EXPECT_EQ(records.back().substr(0, 27), "ZZ000001+0000001500+000001+");
        EXPECT_EQ(file.HeldBackCount(), 1u);
        EXPECT_EQ(LogText(), c.log);
    }
}

TEST_F(PsRecordsTest, TheFurtherPagesOfAHeldBackStatementAreHeldBackWithIt) {
    CPatientStatement first, second, next;
    Fill(first);
    Fill(second);
    Fill(next);
    // The first page is both too wide and marked as continued. The second page has amounts that
    // fit, yet it must not be sent without its beginning.
    first.Item(kPsAmount1).value = "+123456789";
    first.SetContinued(true);
    next.Item(kPsPatientAddressName).value = "JONES MARY";
    ASSERT_TRUE(file_.Create());
    ASSERT_TRUE(file_.OpenForAppend());
    file_.StartGroup();
    EXPECT_FALSE(file_.WriteStatement(first, options_));
    EXPECT_FALSE(file_.WriteStatement(second, options_));
    // The second page is not marked as continued, so the hold ends there and the next patient is
    // sent, even with the same account number ACCT1.
    EXPECT_TRUE(file_.WriteStatement(next, options_));
    file_.WriteGroupTrailer();
    file_.Close();
    const std::vector<std::string> records = Records();
    EXPECT_EQ(Kinds(records),
              (std::vector<std::string>{"A1", "A2", "A3", "H1", "H2", "H3", "H4", "ZZ"}));
    EXPECT_EQ(records[3].substr(9, 10), "JONES MARY");
    // Two pages were refused, but they count as one statement.
    EXPECT_EQ(file_.HeldBackCount(), 1u);
}

TEST_F(PsRecordsTest, AGroupOfOnlyHeldBackStatementsLeavesNoRecord) {
    CPatientStatement wide;
    Fill(wide);
    wide.Item(kPsAmountDue).value = "+123456789";
    // WriteGroup does call WriteGroupTrailer, but with nothing sent neither a header nor a ZZ may
    // be left.
    EXPECT_TRUE(WriteGroup({&wide}).empty());
    EXPECT_EQ(file_.HeldBackCount(), 1u);
}

TEST_F(PsRecordsTest, CustomerNumberCardBackingAndMissingCheckAddress) {
    // A1 takes the first six of these seven digits. The two marks after them change from the NY of
    // the byte-for-byte test to YN, with card backing on and the city of the check address blank.
    options_.CustomerNumber = "1234567";
    options_.CreditCardBacking = 1;
    CPatientStatement s;
    Fill(s);
    s.Item(kPsCheckAddressCityStateZip).value = " ";
    const std::vector<std::string> records = WriteGroup({&s});
    EXPECT_EQ(records[0].substr(0, 10), "A1123456YN");
    EXPECT_EQ(records[0].size(), 140u);
}

TEST_F(PsRecordsTest, EachGroupHasItsHeader) {
    CPatientStatement a, b;
    Fill(a);
    Fill(b);
    // The check address name now differs from the practice address name, so each statement of the
    // second group gets an H6.
    b.Item(kPsCheckAddressName).value = "SOUTH CLINIC";
    ASSERT_TRUE(file_.Create());
    ASSERT_TRUE(file_.OpenForAppend());
    file_.StartGroup();
    file_.WriteStatement(a, options_);
    file_.WriteGroupTrailer();
    file_.Close();
    // The next statement file appends; the group counts start afresh.
    ASSERT_TRUE(file_.OpenForAppend());
    file_.StartGroup();
    file_.WriteStatement(b, options_);
    file_.WriteStatement(b, options_);
    file_.WriteGroupTrailer();
    file_.Close();
    const std::vector<std::string> records = Records();
    EXPECT_EQ(Kinds(records),
              (std::vector<std::string>{"A1", "A2", "A3", "H1", "H2", "H3", "H4", "ZZ",
                                        "A1", "A2", "A3", "H1", "H2", "H3", "H4", "H6",
                                        "H1", "H2", "H3", "H4", "H6", "ZZ"}));
    EXPECT_EQ(records[8].substr(10, 12), "SOUTH CLINIC");
    // Two statements of 1500 make 3000, for one patient. The 1500 of the first group is not
    // included, because StartGroup resets the sums.
    EXPECT_EQ(records.back().substr(0, 27), "ZZ000002+0000003000+000001+");
}

TEST_F(PsRecordsTest, CreateBacksUpAnUnsentFile) {
    Put("ledrio.ldr", "UNSENT\r\n");
    // Number 1 is taken, so the unsent file goes to the next free number, 2, and the older backup
    // keeps its contents.
    Put("ledrio.1", "OLDER\r\n");
    ASSERT_TRUE(file_.Create());
    EXPECT_EQ(Read("ledrio.2"), "UNSENT\r\n");
    EXPECT_EQ(Read("ledrio.1"), "OLDER\r\n");
    EXPECT_TRUE(platform::fs::Exists(Path("ledrio.ldr")));
    EXPECT_EQ(Read("ledrio.ldr"), "");
}

TEST_F(PsRecordsTest, CreateLeavesAnUnsentFileWhenEveryBackupNameIsTaken) {
    Put("ledrio.ldr", "UNSENT\r\n");
    // With backup numbers 1 to 998 occupied, Create gives up. It neither goes on to 999 nor
    // overwrites a backup, and the unsent file stays as it was.
    for (int n = 1; n <= 998; ++n)
        Put("ledrio." + std::to_string(n), "");
    EXPECT_FALSE(file_.Create());
    EXPECT_EQ(Read("ledrio.ldr"), "UNSENT\r\n");
    EXPECT_FALSE(platform::fs::Exists(Path("ledrio.999")));
}

TEST_F(PsRecordsTest, FormatZeroPaddedKeepsTheLastDigits) {
    EXPECT_EQ(CPSInsuranceFile::FormatZeroPadded(42, 6), "000042");
    EXPECT_EQ(CPSInsuranceFile::FormatZeroPadded(0, 10), "0000000000");
    // A number wider than the field loses its leading digits without notice, here the 1.
    EXPECT_EQ(CPSInsuranceFile::FormatZeroPadded(1234567, 6), "234567");
}

// The whole chain: a print file through the list, the reader and the writer.
TEST_F(PsRecordsTest, APrintFileBecomesRecords) {
    // Each entry gives a field's line counted from 1, its column counted from 0 and its width:
    // TAX_ID 1 20 10 is columns 20 to 29 of the first line. Three lines make one statement.
    Put("ps_db.dat", "3 lines\r\n"
                     "CHECK_ADDRESS_NAME 1 0 20\r\n"
                     "TAX_ID 1 20 10\r\n"
                     "PATIENT_ADDRESS_NAME 2 0 20\r\n"
                     "ACCOUNT_NUMBER 2 20 10\r\n"
                     "AMOUNT_DUE 3 0 10\r\n"
                     "SERVICE_DATE_1 3 10 10\r\n"
                     "SERVICE_DESCRIPTION_1 3 20 20\r\n");
    Put("stmt.txt", "NORTH CLINIC        850000001\r\n"
                    "SMITH JOHN          A-1\r\n"
                    "$15.00    1/15/2003 OFFICE VISIT\r\n"
                    "SOUTH CLINIC        850000002\r\n"
                    "BROWN ANN           B-1\r\n"
                    "10.00\r\n"
                    "NORTH CLINIC        850000001\r\n"
                    "JONES MARY          A-2\r\n"
                    "5.00-\r\n");
    CPatientStatement s;
    ASSERT_TRUE(s.LoadFormDatabase(dir_));
    ASSERT_TRUE(s.OpenStatementFile(Path("stmt.txt")));
    PsStatementList list;
    ASSERT_TRUE(s.BuildStatementList(nullptr, list, Path("stmt.txt")));
    ASSERT_EQ(list.offsets.size(), 3u);
    // The starts are positions in the sorted list, not in the print file. North has entries 0 and
    // 1, although south stands between its statements in the file, and south begins at 2.
    EXPECT_EQ(list.groupStarts, (std::vector<uint32_t>{0, 2}));
    ASSERT_TRUE(file_.Create());
    ASSERT_TRUE(file_.OpenForAppend());
    WriteStatementGroups(file_, s, list, options_);
    file_.Close();
    s.CloseStatementFile();
    // The form database defines no practice address, so it differs from the check address and each
    // statement has an H6. Only SMITH JOHN has a service line, hence the single DT.
    const std::vector<std::string> records = Records();
    // JONES MARY and SMITH JOHN have ten letters each: byte order.
    // North (site 1) first; JONES MARY and SMITH JOHN have ten letters each:
    // byte order. Then south's group.
    EXPECT_EQ(Kinds(records),
              (std::vector<std::string>{"A1", "A2", "A3", "H1", "H2", "H3", "H4", "H6",
                                        "H1", "H2", "H3", "H4", "H6", "DT", "ZZ", "A1",
                                        "A2", "A3", "H1", "H2", "H3", "H4", "H6", "ZZ"}));
    EXPECT_EQ(records[3].substr(9, 10), "JONES MARY");
    EXPECT_EQ(records[4].substr(56, 9), "00000500-");
    // The account number starts at offset 108 and is sent without its hyphen: A-2 becomes A2.
    EXPECT_EQ(records[4].substr(108), "A2" + Sp(12));
    EXPECT_EQ(records[13], "DT011503" + Sp(18) + "OFFICE VISIT" + Sp(28) + Sp(16) +
                               "0000000+0000000+0000000+" + Sp(15) + Sp(15) + Sp(4));
    // 15.00 and 5.00- are read as 1500 and -500 cents, which gives 1000.
    EXPECT_EQ(records[14], "ZZ000002+0000001000+000002+" + Sp(113));
    EXPECT_EQ(records[15].substr(10, 12), "SOUTH CLINIC");
    EXPECT_EQ(records.back(), "ZZ000001+0000001000+000001+" + Sp(113));
}

TEST_F(PsRecordsTest, AnEmptyListWritesOnlyAZeroTrailer) {
    CPatientStatement s;
    Fill(s);
    const std::vector<std::string> first = WriteGroup({&s});
    // The next statement file of the run holds no statement.
    PsStatementList list;
    // Opened without Create, so the file still holds the statement written above and the empty
    // list adds just one record to it.
    ASSERT_TRUE(file_.OpenForAppend());
    WriteStatementGroups(file_, s, list, options_);
    file_.Close();
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), first.size() + 1);
    EXPECT_EQ(records.back(), "ZZ000000+0000000000+000000+" + Sp(113));

    // A run that wrote no statement at all leaves no file.
    ASSERT_TRUE(file_.Create());
    ASSERT_TRUE(file_.OpenForAppend());
    WriteStatementGroups(file_, s, list, options_);
    file_.Close();
    EXPECT_FALSE(platform::fs::Exists(Path("ledrio.ldr")));
}

} // namespace
} // namespace corvix
