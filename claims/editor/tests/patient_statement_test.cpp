/*
 * Runs the patient statement reader on small files and compares the values it yields. A form
 * database places named fields by line, column and length. A statement file is then opened, and
 * one statement is read from a list of offsets. Values pass through two stages: each field is cut
 * and cleaned by its mask, then a finishing step moves address lines, signs amounts, reflows
 * comments and totals an aging column. The form database has to be loaded before a statement is
 * read, and the process log is shared state that the failure tests inspect.
 */
#include "claims/editor/patient_statement.h"

#include <map>

#include "claims/shell/run_log.h"
#include "statement_fixture.h"

namespace corvix {
namespace {

// A print line with texts placed at 0-based columns.
std::string Line(std::initializer_list<std::pair<size_t, std::string>> texts, size_t width = 80) {
    std::string line(width, ' ');
    for (const auto& [column, text] : texts) {
        // string::replace throws out_of_range when the column lies past the end, so the line is
        // first padded with blanks. A 5-character text at column 70 ends at 75 and leaves an
        // 80-wide line as it is.
        if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
        // Swaps equal lengths, so texts placed earlier keep their columns. Where two texts
        // overlap, the later one wins.
        line.replace(column, text.size(), text);
    }
    return line;
}

// Each helper writes its file into the fixture's directory before handing it to the reader. A test
// that needs a second form therefore uses a second CPatientStatement and loads it after the first
// one is done.
class PatientStatementTest : public testing::StatementFixture {
protected:
    // Loads a form database of `lines` lines per statement with the fields
    // given as "NAME line column length" lines.
    bool Load(CPatientStatement& s, int lines, const std::vector<std::string>& fields) {
        // Only the leading number matters to the reader; the words after it are free text. In the
        // field lines that follow, statement lines count from 1 and columns from 0.
        std::string db = std::to_string(lines) + " lines per statement\r\n";
        for (const auto& f : fields)
            db += f + "\r\n";
        Put("ps_db.dat", db);
        return s.LoadFormDatabase(dir_);
    }

    // Writes the statement lines (CR LF ends) and reads the statement at 0.
    bool ReadOne(CPatientStatement& s, const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines)
            text += l + "\r\n";
        Put("stmt.txt", text);
        EXPECT_TRUE(s.OpenStatementFile(Path("stmt.txt")));
        // The first list holds byte offsets, the second the continued flags, and the last argument
        // picks the entry in both. Here there is one statement at the start of the file that is
        // not continued.
        const bool ok = s.ReadStatement({0}, {0}, 0);
        // The result is kept across the close, so the caller learns how the read went and not how
        // the close went. The values stay readable afterwards.
        s.CloseStatementFile();
        return ok;
    }
};

TEST_F(PatientStatementTest, FieldTableNamesEveryStandardFieldByIndex) {
    CPatientStatement s;
    EXPECT_EQ(s.Item(0).name, "");
    EXPECT_EQ(s.Item(0).line, -1);
    const std::map<int, std::pair<std::string, uint32_t>> expected = {
        {1, {"CHECK_ADDRESS_NAME", 0}},
        {4, {"CHECK_ADDRESS_CITYSTATEZIP", 0xFFFFD248}},
        {7, {"CHECK_ADDRESS_ZIP", 0x3F}},
        {9, {"CLOSING_DATE", 0x2000}},
        {10, {"ACCOUNT_NUMBER", 0x13FF}},
        {13, {"AMOUNT_PAID", 0x20002}},
        {20, {"PRACTICE_ADDRESS_ZIP", 0x3F}},
        {29, {"BOTTOM_ACCOUNT_NUMBER", 0x13FF}},
        {35, {"LABEL_6", 0}},
        {42, {"AMOUNT_DUE", 0x20002}},
        {50, {"TAX_ID", 0x13FF}},
        {55, {"COMMENT_TEXT_A34", 0}},
        {57, {"COMMENT_TEXT_A23B", 0}},
        {61, {"COMMENT_TEXT_H35", 0}},
        {62, {"SERVICE_DATE_1", 0x2000}},
        {63, {"SERVICE_PROVIDER_NAME_1", 0xFFFFD1F0}},
        {70, {"SERVICE_UNITS_1", 0x13FF}},
        {76, {"SERVICE_BALANCE_1", 0x20002}},
        {77, {"SERVICE_DATE_2", 0x2000}},
        {361, {"SERVICE_BALANCE_20", 0x20002}},
    };
    for (const auto& [index, field] : expected) {
        EXPECT_EQ(s.Item(index).name, field.first) << index;
        EXPECT_EQ(s.Item(index).mask, field.second) << index;
        EXPECT_EQ(s.Item(index).line, 0) << index;
        EXPECT_EQ(s.FindField(field.first), index);
    }
    // The placeholder, 61 single fields and 20 service lines of 15 make 1 + 61 + 300 = 362.
    EXPECT_EQ(kPsFieldCount, 362);
    EXPECT_EQ(s.FindField("ACCOUNT_NUMBR"), 0);
    EXPECT_EQ(s.FindField(""), 0);
}

TEST_F(PatientStatementTest, FormDatabasePlacesFieldsAndLaterLinesWin) {
    CPatientStatement s;
    ASSERT_TRUE(Load(s, 60,
                     {"", "   ", "ACCOUNT_NUMBER 3 1 4", "  ACCOUNT_NUMBER   5 10 12 ignored words",
                      "TAX_ID\t7\t0\t9"}));
    EXPECT_EQ(s.LinesPerStatement(), 60);
    const CPatientStatementItem& account = s.Item(kPsAccountNumber);
    EXPECT_EQ(account.line, 5);
    EXPECT_EQ(account.column, 10);
    EXPECT_EQ(account.length, 12);
    EXPECT_EQ(s.Item(kPsTaxId).line, 7);
    EXPECT_EQ(s.Item(kPsCheckAddressName).line, 0);
    // A repeated field is accepted silently: neither it nor the blank lines leave anything in the
    // log.
    EXPECT_EQ(LogText(), "");
}

// The messages are compared byte for byte, including their spacing, so a change of wording in the
// reader has to be repeated here.
TEST_F(PatientStatementTest, MalformedFormDatabasesFailWithTheirLogLines) {
    struct Case {
        std::string file;
        std::string log;
    };
    const std::string firstLine = "PS: ***ERROR***  ps_db.dat: First line should contain a number "
                                  "(the number of lines per claim) followed by anything.\n";
    // A missing, zero or negative line count and an empty file all give the first-line message. A
    // word where a number belongs, such as X for the column, counts as a missing parameter. Field
    // names must match in exact case. The quoted line appears without its CR LF.
    const std::vector<Case> cases = {
        {"sixty lines\r\nACCOUNT_NUMBER 5 10 12\r\n", firstLine},
        {"0\r\nACCOUNT_NUMBER 5 10 12\r\n", firstLine},
        {"-3\r\n", firstLine},
        {"", firstLine},
        {"60\r\nACCOUNT_NUMBER 5 10\r\n",
         "PS: ***ERROR***  ps_db.dat: not enough parameters on a line 'ACCOUNT_NUMBER 5 10'\n"},
        {"60\r\nACCOUNT_NUMBER 5 X 12\r\n",
         "PS: ***ERROR***  ps_db.dat: not enough parameters on a line 'ACCOUNT_NUMBER 5 X 12'\n"},
        {"60\r\nACCOUNT_NUMBR 5 10 12\r\n",
         "PS: ***ERROR*** ps_db.dat: field  ACCOUNT_NUMBR in file not one of the standard names. "
         "Check for mispelling\n"},
        {"60\r\naccount_number 5 10 12\r\n",
         "PS: ***ERROR*** ps_db.dat: field  account_number in file not one of the standard "
         "names. Check for mispelling\n"},
    };
    for (const auto& c : cases) {
        // The log belongs to the process, so it is closed and reopened with "w" to empty it.
        // Otherwise the second case would also see the line logged by the first.
        TheProcessLog().Close();
        ASSERT_TRUE(TheProcessLog().Open("w"));
        Put("ps_db.dat", c.file);
        CPatientStatement s;
        EXPECT_FALSE(s.LoadFormDatabase(dir_)) << c.file;
        // The log is a text file: CR LF line ends.
        EXPECT_EQ(LogText(), c.log.substr(0, c.log.size() - 1) + "\r\n") << c.file;
    }
}

// No form database is written here, so the failure comes from opening the file. An empty file gets
// past that point and fails with the first-line message instead.
TEST_F(PatientStatementTest, MissingFormDatabaseFailsThroughTheCheckedOpen) {
    CPatientStatement s;
    EXPECT_FALSE(s.LoadFormDatabase(dir_));
    EXPECT_NE(LogText().find("Can't open PS Claim Format Database"), std::string::npos);
}

// The same punctuation is treated differently from field to field, because each mask keeps its own
// set of characters. An address keeps '.' and '#' but loses ';', a name keeps its apostrophe and
// parentheses, and a provider name keeps '.' but neither '/', '&' nor '#'.
TEST_F(PatientStatementTest, FieldsAreCutByColumnAndCleanedByMask) {
    CPatientStatement s;
    ASSERT_TRUE(Load(s, 6,
                     {"ACCOUNT_NUMBER 1 0 12", "CHECK_ADDRESS_ZIP 1 20 10",
                      "PATIENT_ADDRESS_ADDRESS1 2 0 30", "PATIENT_ADDRESS_NAME 2 30 20",
                      "TAX_ID 3 70 5", "OFFICE_PHONE 3 0 14", "CLOSING_DATE 4 0 10",
                      "SERVICE_DATE_1 4 20 10", "SERVICE_PROVIDER_NAME_1 5 0 30",
                      "COMMENT_TEXT_A32 6 0 40", "BOTTOM_ACCOUNT_NUMBER 6 40 20"}));
    ASSERT_TRUE(
        ReadOne(s, {Line({{0, "AB-12.345/6"}, {20, "87101-1234"}}),
                    Line({{0, "12 MAIN ST.; APT #4"}, {30, "O'BRIEN (JR)"}}),
                    Line({{0, "(505) 555-1212"}}, 60), Line({{0, "1/5/99"}, {20, "01-15-2003"}}),
                    Line({{0, "DR. SMITH/JONES & CO #2"}}),
                    // Tabs, other control bytes and high bytes read as blanks.
                    Line({{0, "PAY\tBY\x03 THE 15TH \xe9"}, {40, "X\x03Y"}})}));
    // Dropped characters close up in an account number: "AB-12.345/6" becomes "AB123456", with no
    // blanks in their place.
    EXPECT_EQ(s.Value(kPsAccountNumber), "AB123456");
    EXPECT_EQ(s.Value(kPsCheckAddressZip), "871011234");
    EXPECT_EQ(s.Value(kPsPatientAddressAddress1), "12 MAIN ST. APT #4");
    EXPECT_EQ(s.Value(kPsPatientAddressName), "O'BRIEN (JR)");
    EXPECT_EQ(s.Value(kPsTaxId), ""); // column 70 of a 60-character line
    EXPECT_EQ(s.Value(kPsOfficePhone), "5055551212");
    // Single-digit months and days are padded to two digits, while the year keeps its printed
    // length: 1/5/99 gives 010599 and 01-15-2003 gives 01152003.
    EXPECT_EQ(s.Value(kPsClosingDate), "010599");
    EXPECT_EQ(s.Value(PsServiceField(1, kPsServiceDate)), "01152003");
    // Runs of blanks shrink to one, so " & " between JONES and CO leaves a single blank.
    EXPECT_EQ(s.Value(PsServiceField(1, kPsServiceProviderName)), "DR. SMITH JONES CO 2");
    EXPECT_EQ(s.Value(kPsCommentA32), "PAY BY THE 15TH");
    // The control byte that reads as a blank in a comment leaves no gap here, since this mask
    // keeps no blanks.
    EXPECT_EQ(s.Value(kPsBottomAccountNumber), "XY");
}

// A field must end within 498 characters. Column 490 with length 8 ends exactly there and is read;
// length 9 would reach 499, and the field stays empty instead of being shortened. Negative columns
// and lengths load without an error but give an empty value.
TEST_F(PatientStatementTest, FieldsOutsideTheLongestLineStayEmpty) {
    CPatientStatement s;
    ASSERT_TRUE(
        Load(s, 2,
             {"ACCOUNT_NUMBER 1 490 8", "TAX_ID 1 490 9", "OFFICE_PHONE 1 -1 5",
              "PAGE_NUMBER 1 0 -4", "CHECK_ADDRESS_NAME 1 600 5", "PATIENT_ADDRESS_NAME 2 0 10"}));
    // A 600-character line: its first 498 characters are line 1, the rest
    // is dropped, and line 2 is the next line of the file.
    std::string longLine(490, ' ');
    longLine += "ABCDEFGHIJ";
    longLine.resize(498, ' ');
    longLine += "SECOND";
    longLine.resize(600, 'Z');
    ASSERT_TRUE(ReadOne(s, {longLine, "NEXT LINE"}));
    EXPECT_EQ(s.Value(kPsAccountNumber), "ABCDEFGH");
    EXPECT_EQ(s.Value(kPsTaxId), "");
    EXPECT_EQ(s.Value(kPsOfficePhone), "");
    EXPECT_EQ(s.Value(kPsPageNumber), "");
    EXPECT_EQ(s.Value(kPsCheckAddressName), "");
    EXPECT_EQ(s.Value(kPsPatientAddressName), "NEXT LINE");
}

// The width is the least number of digits after the sign, padded with zeros. The decimal point is
// dropped: 1234.50 with width 8 gives +00123450. Longer amounts are not cut, so 1234567.89 keeps
// nine digits. The minus may lead or trail, and text that is not a plain amount, such as 25.00CR,
// counts as zero.
TEST_F(PatientStatementTest, AmountsBecomeSignedCents) {
    struct Case {
        std::string printed;
        int width;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"1234.50", 8, "+00123450"},     {"25.00-", 8, "-00002500"},
        {"CREDIT", 8, "+00000000"},      {"", 8, "+00000000"},
        {"25.00CR", 8, "+00000000"},     {"45.00", 7, "+0004500"},
        {"1234567.89", 8, "+123456789"}, {"-.5", 7, "-0000005"},
    };
    for (const auto& c : cases) {
        // The formatter rewrites its argument, so it works on a copy and the printed text stays
        // available for the failure message.
        std::string text = c.printed;
        CPatientStatement::FormatSignedAmount(text, c.width);
        EXPECT_EQ(text, c.value) << c.printed;
    }
}

// The second check address line moves to the empty city field, while the practice address has both
// filled and stays put. Statement amounts get eight digits and service amounts seven, even where
// the form places no such field.
TEST_F(PatientStatementTest, FinishingFillsAddressesAmountsAndServiceLines) {
    CPatientStatement s;
    ASSERT_TRUE(
        Load(s, 4,
             {"CHECK_ADDRESS_ADDRESS1 1 0 20", "CHECK_ADDRESS_ADDRESS2 1 20 30",
              "CHECK_ADDRESS_CITYSTATEZIP 1 50 29", "AMOUNT_1 2 0 10", "AMOUNT_2 2 10 10",
              "AMOUNT_3 2 20 10", "AMOUNT_DUE 2 30 10", "NEW_BALANCE 2 40 10",
              "SERVICE_CHARGE_18 3 0 10", "SERVICE_CHARGE_19 3 10 10", "SERVICE_BALANCE_1 3 20 10",
              "SERVICE_UNITCHARGE_1 3 30 10", "PRACTICE_ADDRESS_ADDRESS2 4 0 30",
              "PRACTICE_ADDRESS_CITYSTATEZIP 4 30 20"}));
    ASSERT_TRUE(ReadOne(s, {Line({{0, "PO BOX 12"}, {20, "SANTA FE NM 87501"}}),
                            Line({{0, "$1,234.50"}, {10, "25.00-"}, {20, "CREDIT"}, {40, "1.00"}}),
                            Line({{0, "45.00"}, {10, "$45.00"}, {20, "3.00-"}, {30, "9.99"}}),
                            Line({{0, "SUITE 1"}, {30, "TAOS NM"}})}));
    EXPECT_EQ(s.Value(kPsCheckAddressAddress2), "");
    EXPECT_EQ(s.Value(kPsCheckAddressCityStateZip), "SANTA FE NM 87501");
    EXPECT_EQ(s.Value(kPsPracticeAddressAddress2), "SUITE 1");
    EXPECT_EQ(s.Value(kPsPracticeAddressCityStateZip), "TAOS NM");
    EXPECT_EQ(s.Value(kPsAmount1), "+00123450");
    EXPECT_EQ(s.Value(kPsAmount1 + 1), "-00002500");
    EXPECT_EQ(s.Value(kPsAmount1 + 2), "+00000000");
    EXPECT_EQ(s.Value(kPsAmount1 + 3), "+00000000"); // blank
    EXPECT_EQ(s.Value(kPsAmountDue), "+00000000");
    EXPECT_EQ(s.Value(kPsNewBalance), "+00000100");
    // Service lines are finished up to 18: charge 18 becomes signed cents, while charge 19 only
    // loses its dollar sign.
    EXPECT_EQ(s.Value(PsServiceField(18, kPsServiceCharge)), "+0004500");
    EXPECT_EQ(s.Value(PsServiceField(19, kPsServiceCharge)), "45.00");
    EXPECT_EQ(s.Value(PsServiceField(1, kPsServiceBalance)), "-0000300");
    // The form does not place this charge, yet it is filled with zero. The unit charge below is
    // placed but is not among the fields turned into cents.
    EXPECT_EQ(s.Value(PsServiceField(1, kPsServiceCharge)), "+0000000");
    EXPECT_EQ(s.Value(PsServiceField(1, kPsServiceUnitCharge)), "9.99");
    EXPECT_EQ(s.Value(PsServiceField(20, kPsServiceBalance)), "");
}

// Two comment fields on the same statement line are joined and cut again after 30 characters,
// without regard to words. Here 20 + 28 = 48 characters split into 30 and 18, so REMIT is divided
// between H32 and H33.
TEST_F(PatientStatementTest, SideBySideCommentsAreReflowedInThirties) {
    const std::string first = "YOUR INSURANCE PAID."; // 20
    ASSERT_EQ(first.size(), 20u);
    CPatientStatement s;
    ASSERT_TRUE(
        Load(s, 3,
             {"COMMENT_TEXT_H32 1 0 20", "COMMENT_TEXT_H33 1 20 30", "COMMENT_TEXT_H34 2 0 30",
              "COMMENT_TEXT_H35 3 0 30", "COMMENT_TEXT_A22 1 60 10", "COMMENT_TEXT_A23 2 40 30",
              "COMMENT_TEXT_A24 3 40 30", "COMMENT_TEXT_A25 3 70 5"}));
    // A22 and A23 are on different lines: a long A22 stays as it is.
    ASSERT_TRUE(ReadOne(s, {Line({{0, first + "PLEASE REMIT THE BALANCE DUE"}, {60, "SHORT"}}),
                            Line({{40, "NEXT TEXT"}}, 70), Line({{40, "A24"}, {70, "A25"}})}));
    const std::string joined = first + "PLEASE REMIT THE BALANCE DUE";
    EXPECT_EQ(s.Value(kPsCommentH32), joined.substr(0, 30));
    EXPECT_EQ(s.Value(kPsCommentH33), joined.substr(30));
    EXPECT_EQ(s.Value(kPsCommentH33).size(), 18u);
    EXPECT_EQ(s.Value(kPsCommentH34), "");
    EXPECT_EQ(s.Value(kPsCommentH35), "");
    // A24 and A25 side by side join to "A24A25".
    EXPECT_EQ(s.Value(kPsCommentA22), "SHORT");
    EXPECT_EQ(s.Value(kPsCommentA23), "NEXT TEXT");
    // The values are trimmed before they are joined, so the blanks printed between columns 43 and
    // 70 do not appear.
    EXPECT_EQ(s.Value(kPsCommentA24), "A24A25");
    EXPECT_EQ(s.Value(kPsCommentA25), "");
}

// The 75 characters split into 30, 30 and 15 because both following fields are empty. H35 is
// taken, so it marks where the overflow has to stop.
TEST_F(PatientStatementTest, ALongCommentRunsOnOnlyIntoEmptyFields) {
    CPatientStatement s;
    const std::string text(75, 'X');
    // H32 holds 75 characters alone; H33 and H34 are empty, H35 is not.
    ASSERT_TRUE(Load(s, 3,
                     {"COMMENT_TEXT_H32 1 0 80", "COMMENT_TEXT_H33 2 0 10",
                      "COMMENT_TEXT_H34 2 20 10", "COMMENT_TEXT_H35 3 0 10"}));
    std::string lineOne = text;
    // Repeating the alphabet makes a wrong cut visible: the pieces start with A, E (30 % 26 = 4)
    // and I (60 % 26 = 8), where a row of equal letters would only show wrong lengths.
    for (size_t i = 0; i < lineOne.size(); ++i)
        lineOne[i] = static_cast<char>('A' + i % 26);
    ASSERT_TRUE(ReadOne(s, {lineOne, "", "LAST"}));
    EXPECT_EQ(s.Value(kPsCommentH32), lineOne.substr(0, 30));
    EXPECT_EQ(s.Value(kPsCommentH33), lineOne.substr(30, 30));
    EXPECT_EQ(s.Value(kPsCommentH34), lineOne.substr(60));
    EXPECT_EQ(s.Value(kPsCommentH35), "LAST");

    // With H34 taken the rest stays in H33 whatever its length.
    CPatientStatement t;
    ASSERT_TRUE(Load(t, 3,
                     {"COMMENT_TEXT_H32 1 0 80", "COMMENT_TEXT_H33 2 0 10",
                      "COMMENT_TEXT_H34 2 20 10", "COMMENT_TEXT_H35 3 0 10"}));
    ASSERT_TRUE(ReadOne(t, {lineOne, Line({{20, "TAKEN"}}), ""}));
    EXPECT_EQ(t.Value(kPsCommentH32), lineOne.substr(0, 30));
    // The remaining 45 characters stay together, past the usual 30, so that TAKEN is not
    // overwritten.
    EXPECT_EQ(t.Value(kPsCommentH33), lineOne.substr(30));
    EXPECT_EQ(t.Value(kPsCommentH34), "TAKEN");
}

// When the fifth label holds the marker, the last two columns are merged and the fifth becomes the
// sum of all. From 10, 20, 30, 40 and 50, the fourth becomes 40 + 50 = 90 and the fifth 150. The
// fourth must be worked out from the old fifth amount, before the total replaces it.
TEST_F(PatientStatementTest, AnAgingColumnOf121AndUpBecomesATotal) {
    CPatientStatement s;
    ASSERT_TRUE(Load(s, 2,
                     {"LABEL_5 1 0 10", "AMOUNT_1 2 0 10", "AMOUNT_2 2 10 10", "AMOUNT_3 2 20 10",
                      "AMOUNT_4 2 30 10", "AMOUNT_5 2 40 10"}));
    ASSERT_TRUE(ReadOne(
        s, {Line({{0, "121 & UP"}}),
            Line({{0, "10.00"}, {10, "20.00"}, {20, "30.00"}, {30, "40.00"}, {40, "50.00"}})}));
    EXPECT_EQ(s.Value(kPsLabel1 + 4), "TOTAL");
    EXPECT_EQ(s.Value(kPsAmount1 + 3), "+00009000");
    EXPECT_EQ(s.Value(kPsAmount1 + 4), "+00015000");
    EXPECT_EQ(s.Value(kPsAmount1), "+00001000");

    // "Up" in mixed case is not the marker; "up" is.
    for (const auto& [label, total] :
         std::vector<std::pair<std::string, bool>>{{"Up", false}, {"90 & up", true}}) {
        CPatientStatement t;
        ASSERT_TRUE(Load(t, 1, {"LABEL_5 1 0 10", "AMOUNT_4 1 20 10", "AMOUNT_5 1 30 10"}));
        ASSERT_TRUE(ReadOne(t, {Line({{0, label}, {20, "5.00-"}, {30, "1.00"}})}));
        EXPECT_EQ(t.Value(kPsLabel1 + 4), total ? "TOTAL" : label);
        // The merge respects signs: -5.00 + 1.00 gives -4.00. Without the marker the fourth amount
        // remains -5.00.
        EXPECT_EQ(t.Value(kPsAmount1 + 3), total ? "-00000400" : "-00000500");
    }
}

// ACCT1 does stand at column 4 of its line, so the empty account number comes from the leading
// form feed and not from a misplaced field.
TEST_F(PatientStatementTest, ControlBytesAndFormFeedsInStatementLines) {
    CPatientStatement s;
    ASSERT_TRUE(
        Load(s, 3, {"ACCOUNT_NUMBER 1 4 10", "TAX_ID 2 0 20", "PATIENT_ADDRESS_NAME 3 0 20"}));
    // A form feed ends the text of its line; the carriage return of a CR LF
    // line is a blank.
    ASSERT_TRUE(ReadOne(s, {"\fAB ACCT1", "12\f34", "JOHN\x01SMITH"}));
    EXPECT_EQ(s.Value(kPsAccountNumber), "");
    EXPECT_EQ(s.Value(kPsTaxId), "12");
    EXPECT_EQ(s.Value(kPsPatientAddressName), "JOHN SMITH");
}

TEST_F(PatientStatementTest, AShortStatementKeepsTheLinesItHas) {
    CPatientStatement s;
    ASSERT_TRUE(Load(s, 5, {"ACCOUNT_NUMBER 1 0 10", "TAX_ID 5 0 10", "AMOUNT_DUE 4 0 10"}));
    EXPECT_FALSE(ReadOne(s, {"ACCT1", "", "12.00"}));
    EXPECT_EQ(s.Value(kPsAccountNumber), "ACCT1");
    EXPECT_EQ(s.Value(kPsAmountDue), "+00000000"); // finished all the same

    // Only the last line missing: read as an empty line, the statement is whole.
    CPatientStatement t;
    ASSERT_TRUE(Load(t, 5, {"ACCOUNT_NUMBER 1 0 10", "AMOUNT_DUE 4 0 10"}));
    EXPECT_TRUE(ReadOne(t, {"ACCT2", "", "", "12.00"}));
    EXPECT_EQ(t.Value(kPsAmountDue), "+00001200");
}

TEST_F(PatientStatementTest, ReadingAtAnOffsetClearsTheStatementBefore) {
    CPatientStatement s;
    ASSERT_TRUE(Load(s, 2, {"ACCOUNT_NUMBER 1 0 10", "TAX_ID 2 0 10"}));
    Put("stmt.txt", "ACCT1\r\nTAX1\r\nACCT2\r\n\r\n");
    ASSERT_TRUE(s.OpenStatementFile(Path("stmt.txt")));
    // ACCT1 and TAX1 with their CR LF take 7 + 6 = 13 bytes, so the second statement starts at 13.
    // The offsets are listed in reverse to show that the index picks the entry, whatever the order
    // in the file.
    ASSERT_TRUE(s.ReadStatement({13, 0}, {0, 1}, 1));
    EXPECT_EQ(s.Value(kPsAccountNumber), "ACCT1");
    EXPECT_EQ(s.Value(kPsTaxId), "TAX1");
    EXPECT_TRUE(s.IsContinued());
    ASSERT_TRUE(s.ReadStatement({13, 0}, {0, 1}, 0));
    EXPECT_EQ(s.Value(kPsAccountNumber), "ACCT2");
    EXPECT_EQ(s.Value(kPsTaxId), "");
    EXPECT_FALSE(s.IsContinued());
    EXPECT_TRUE(s.CloseStatementFile());
}

TEST_F(PatientStatementTest, AMissingStatementFileIsLogged) {
    CPatientStatement s;
    EXPECT_FALSE(s.OpenStatementFile(Path("none.txt")));
    EXPECT_NE(LogText().find("Can't open Doctor's Patient Statement"), std::string::npos);
}

// Both fields are 12 long but run past the end of their lines: column 5 + 12 = 17 on a line of 15
// characters. They take what is there, and the line feed does not become part of the date.
TEST_F(PatientStatementTest, DatesAtTheEndOfLineFeedOnlyLines) {
    CPatientStatement s;
    ASSERT_TRUE(Load(s, 2, {"CLOSING_DATE 1 5 12", "SERVICE_DATE_1 2 0 12"}));
    Put("stmt.txt", "DATE 01/15/2003\n1/5/99\n");
    ASSERT_TRUE(s.OpenStatementFile(Path("stmt.txt")));
    ASSERT_TRUE(s.ReadStatement({0}, {0}, 0));
    EXPECT_EQ(s.Value(kPsClosingDate), "01152003");
    EXPECT_EQ(s.Value(PsServiceField(1, kPsServiceDate)), "010599");
}

} // namespace
} // namespace corvix
