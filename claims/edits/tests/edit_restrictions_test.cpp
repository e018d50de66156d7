/*
 * Loads edit definition texts through the reader and checks the restrictions, log lines, error
 * counter and progress calls that result. Most tests write a text as ubedit.dat in the fixture's
 * directory, read it with the log open and then inspect the table and corvix.out. One definition
 * row can expand into many restrictions, so the tests address records by their position in the
 * whole table. Fatal errors are turned into exceptions by a hook, which lets a test look at the
 * report. The last test parses expressions directly, without a file.
 */
#include "claims/edits/edit_restrictions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "claims/codes/fatal_report.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_log.h"
#include "claims/shell/scrambler.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Thrown by the fatal error hook so that control leaves the reader at the point of the error and
// the report arrives in the test's catch block.
struct FatalStop {
    FatalReport report;
};

// Keeps what the reader shows, in call order and as owned strings, so that the tests can compare
// whole sequences after the load.
class RecordingDialog : public ProgressDisplay {
public:
    void SetStatusLine(std::string_view text) override { status.emplace_back(text); }
    void SetCountCaption(std::string_view text) override { captions.emplace_back(text); }
    void SetCount(int count) override { counts.push_back(count); }

    std::vector<std::string> status;
    std::vector<std::string> captions;
    std::vector<int> counts;
};

// Installs the hooks before each test and gives the tests a common way to load a text. The pump
// count starts at zero for each test because a new fixture object is built for it.
class EditDefinitions : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        SetFatalErrorHook([](const FatalReport& report) { throw FatalStop{report}; });
        SetMessagePumpHook([this] { ++pumps_; });
    }

    // The sample file is found below CORVIX_SOURCE_DIR, or below the working directory when that
    // variable is not set.
    static std::string Fixture() {
        const char* root = std::getenv("CORVIX_SOURCE_DIR");
        std::string bytes;
        platform::fs::ReadFile(
            std::string(root ? root : ".") + "/testsupport/ub92/ubedit/ubedit.dat", bytes);
        return bytes;
    }

    // Loads the text as ubedit.dat of the program directory with the log open.
    RestrictionTable Load(const std::string& text) {
        Put("ubedit.dat", text);
        // The log has to be open while the reader runs for its messages to land in corvix.out, and
        // it is closed again before a test reads that file.
        EXPECT_TRUE(TheProcessLog().Open("w"));
        RestrictionTable table;
        ReadEditDefinitionFile(&dialog_, table);
        TheProcessLog().Close();
        return table;
    }

    RecordingDialog dialog_;
    int pumps_ = 0;
};

const char kHeader[] = "\"Id\",\"Box\"\r\n";
// An R in column 12, the first carrier column, followed by 22 empty ones.
const std::string kCarriers = "R" + std::string(22, ',');

// Expects the first eleven columns from the caller; the comma added here starts column 12.
// "E1,14,,,,,Birth,1410,E,," is such a set, its last two columns being empty.
std::string Row(const std::string& columns) {
    return columns + "," + kCarriers + "\r\n";
}

// Builds the expected field from a member name and a zero-based slot, for comparison with the
// field the parser bound.
BoxField Box(std::string_view member, size_t slot) {
    return BoxField{FindUb92Field(member), slot};
}

// The repeated boxes fill positions 0 to 345 of the table, and each family restarts its box names
// on a new page after a fixed number of slots. The record count is asserted first because
// everything below indexes into the table.
TEST_F(EditDefinitions, FixtureExpandsRepeatedBoxes) {
    const RestrictionTable table = Load(Fixture());
    ASSERT_EQ(table.Count(), 356u);
    const auto& r = table.records;

    // Box 42 with "x": 92 restrictions, one per service line.
    for (size_t i = 0; i < 92; ++i) {
        EXPECT_EQ(r[i].field, Box("revenue_code", i));
        EXPECT_EQ(r[i].errorNumber, 4210);
        EXPECT_EQ(r[i].editId, "SVC01");
    }
    EXPECT_EQ(r[0].displayName, "42 Line 1");
    EXPECT_EQ(r[22].displayName, "42 Line 23");
    EXPECT_EQ(r[23].displayName, "42 Line 1 on pg 2");
    EXPECT_EQ(r[91].displayName, "42 Line 23 on pg 4");
    EXPECT_EQ(r[0].missingText, "Revenue code is required");
    EXPECT_EQ(r[0].invalidText, "Bad revenue code");
    // The bit does not follow from the column number by a plain offset: column 12 sets bit 2,
    // column 19 bit 0 and column 23 bit 19.
    EXPECT_EQ(r[0].requiredMask, 0x4u);    // column 12
    EXPECT_EQ(r[0].optionalMask, 0x1u);    // column 19
    EXPECT_EQ(r[0].specialMask, 0x80000u); // column 23, lower case
    // A range, and A-B-C as the range from A-B to C.
    ASSERT_EQ(r[0].validations.size(), 1u);
    ASSERT_EQ(r[0].validations[0].values.size(), 2u);
    EXPECT_FALSE(r[0].validations[0].values[0].single);
    EXPECT_EQ(r[0].validations[0].values[0].low, "100");
    EXPECT_EQ(r[0].validations[0].values[0].high, "199");
    EXPECT_EQ(r[0].validations[0].values[1].low, "A-B");
    EXPECT_EQ(r[0].validations[0].values[1].high, "C");

    // A box argument of the same family follows the copy's line.
    for (size_t i = 0; i < 92; ++i)
        EXPECT_EQ(r[92 + i].conditions.at(0).boxArgument, Box("total_charges", i));

    // Condition codes: the box number and the error number follow the slot.
    struct Named {
        // Position in the whole table, not within the family. The condition codes start at 184, so
        // 223 is slot 39 = 5 * 7 + 4, the fifth of seven boxes on page 6, which is box 28.
        size_t index;
        const char* name;
        int32_t number;
    } named[] = {
        {184, "24", 2410},           {185, "25", 2510},           {190, "30", 3010},
        {191, "24 on pg 2", 2410},   {223, "28 on pg 6", 2810},   {224, "39", 3910},
        {225, "39", 3910},           {226, "32a", 3205},          {227, "33a", 3305},
        {229, "35a", 3505},          {230, "32b", 3205},          {234, "32a on pg 2", 3205},
        {265, "35b on pg 5", 3505},  {266, "36a2", 3620},         {267, "36b2", 3620},
        {268, "36a2 on pg 2", 3620}, {290, "68", 6810},           {297, "75", 7510},
        {298, "68 on pg 2", 6810},   {322, "81a2", 8120},         {326, "81e2", 8120},
        {327, "81a2 on pg 2", 8120}, {345, "81d2 on pg 5", 8120},
    };
    // The streamed index names the failing entry, as the expectations carry on after a mismatch.
    for (const Named& n : named) {
        EXPECT_EQ(r[n.index].displayName, n.name) << n.index;
        EXPECT_EQ(r[n.index].errorNumber, n.number) << n.index;
    }
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(r[184 + i].field, Box("condition_code", i));
    // A value-code row gives the first two value-code slots only.
    EXPECT_EQ(r[224].field, Box("value_code", 0));
    EXPECT_EQ(r[225].field, Box("value_code", 1));
    EXPECT_EQ(r[226].editId, "OC01");
    // The family starts at 266 with two boxes to a page, so 268 is slot 2, the first box on page
    // 2.
    EXPECT_EQ(r[268].field, Box("occurrence_span_from", 2));
    // The family starts at 322 with five boxes to a page, so 345 is slot 23 = 4 * 5 + 3, the
    // fourth box on page 5.
    EXPECT_EQ(r[345].field, Box("other_proc_date", 23));
}

// Covers the ten rows at positions 346 to 355, which give one restriction each. They exercise
// negation, operators, fallbacks for unknown names and boxes, and the carrier masks.
TEST_F(EditDefinitions, FixtureTermsAndSingleRows) {
    const RestrictionTable table = Load(Fixture());
    ASSERT_EQ(table.Count(), 356u);
    const auto& r = table.records;

    // "!", "not " and the unknown name "NOT box_exists".
    const EditRestriction& neg = r[346];
    ASSERT_EQ(neg.conditions.size(), 3u);
    // The upper-case NOT is not taken as a negation. It stays part of the name, and the resulting
    // unknown name is bound to "always".
    const bool negations[] = {true, true, false};
    const char* names[] = {"box_exists", "box_exists", "NOT box_exists"};
    const int32_t ops[] = {kOperatorAnd, kOperatorAnd, kOperatorNone};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(neg.conditions[i].negate, negations[i]);
        EXPECT_EQ(neg.conditions[i].name, names[i]);
        EXPECT_EQ(neg.conditions[i].op, ops[i]);
        EXPECT_EQ(neg.conditions[i].boxArgumentName, "14");
        EXPECT_EQ(neg.conditions[i].boxArgument, Box("patient_birth_date", 0));
    }
    EXPECT_EQ(neg.conditions[2].boundName, "always");

    // Without parentheses "AND " is part of the name; after ")" it is an
    // operator, as are "||" and the "None" that binds always_valid.
    const EditRestriction& andRow = r[347];
    ASSERT_EQ(andRow.conditions.size(), 1u);
    EXPECT_EQ(andRow.conditions[0].name, "box_exists AND inpatient");
    EXPECT_EQ(andRow.conditions[0].boundName, "always");
    ASSERT_EQ(andRow.validations.size(), 3u);
    EXPECT_EQ(andRow.validations[0].op, kOperatorAnd);
    EXPECT_EQ(andRow.validations[1].name, "phone");
    // The name in the file and the bound name differ: validations are bound with a gcev_ prefix,
    // while the name as written is kept beside it.
    EXPECT_EQ(andRow.validations[1].boundName, "gcev_phone");
    EXPECT_EQ(andRow.validations[1].op, kOperatorOr);
    EXPECT_EQ(andRow.validations[2].boundName, "gcev_always_valid");

    EXPECT_EQ(r[348].displayName, "box4");
    EXPECT_EQ(r[348].field, Box("type_of_bill", 0));
    EXPECT_EQ(r[348].severity, 'X');
    EXPECT_EQ(r[348].errorNumber, 410);
    EXPECT_EQ(r[348].validations.at(0).boundName, "gcev_redirected");
    EXPECT_EQ(r[348].validations.at(1).boundName, "ReturnNoError");
    // A parse error keeps the terms read so far.
    ASSERT_EQ(r[349].validations.size(), 2u);
    // The term after the operator had no name, yet it is kept and bound to "always", so the row
    // still has two validations.
    EXPECT_EQ(r[349].validations[1].boundName, "always");
    ASSERT_EQ(r[350].validations.size(), 1u);
    EXPECT_EQ(r[350].validations[0].op, kOperatorNone);
    // The box of this row is unknown, so the restriction falls back to the remarks field and is
    // kept in the table.
    EXPECT_EQ(r[351].field, Box("remarks", 0));
    // Box 58 has no entry of its own, so the first field with that number, 58a, is used.
    EXPECT_EQ(r[352].field, Box("insured_last_name", 0));
    EXPECT_EQ(r[353].severity, '\0');
    EXPECT_EQ(r[354].editId, "LONGID1");
    EXPECT_EQ(r[354].fieldDescription,
              std::string("A very long field description that runs past fifty-one characters")
                  .substr(0, 51));
    EXPECT_EQ(r[354].validations.at(0).boundName, "gcev_always_valid");
    EXPECT_EQ(r[354].conditions.at(0).boundName, "always");
    // Every carrier column in turn, upper-cased: R, O and S in rotation over
    // the 21 columns that set bits (2 4 5 6 7 9 8 0 1 10 12 19 11 13 ...).
    EXPECT_EQ(r[355].field, Box("payer_name", 2));
    // The three masks share no bit, since a column holds one letter. Together they cover bits 0 to
    // 21 except bit 3, which makes the 21 columns that set bits.
    EXPECT_EQ(r[355].requiredMask, 0x00048D44u);
    EXPECT_EQ(r[355].optionalMask, 0x00113091u);
    EXPECT_EQ(r[355].specialMask, 0x002A4222u);
    // The severity keeps its lower case, unlike the carrier letters.
    EXPECT_EQ(r[355].severity, 'e');

    // Positions count from zero: in 'phone && (x)' the opening parenthesis is at index 9, and in
    // 'phone(1) junk' the j is. The messages stand in the order of the rows in the file.
    EXPECT_EQ(Read("corvix.out"),
              "***ERROR: GCE missing function name in edit ERR1 at position 9 in 'phone && (x)'. "
              "Must be '&&','||','AND ' or 'OR '\r\n"
              "***ERROR: GCE illegal logical operator in edit ERR2 at position 9 in 'phone(1) "
              "junk'. Must be '&&','||','AND ' or 'OR '\r\n"
              "ERROR: Edit Id UNK1: Field 'BOX42' not found in ub_box_map.Using remarks field!\r\n"
              "WARNING: Edit Id NUM1: Field box number '58' not found in ub_box_map. Using first "
              "field with same box number, which is '58a'. Better to modify edit to use the real "
              "one, see box_ub.\r\n"
              "ERROR: severity not set for error number 1810.\r\n");
    // The two parse errors and the missing severity count; box lookups do not.
    EXPECT_EQ(LogCounters().hcfa, 3);
}

// Checks the outer entry point, which returns 1 on success, sets the status line and caption once
// and shows a count when a row starts at a multiple of ten.
TEST_F(EditDefinitions, ProgressCountsAndPumps) {
    Put("ubedit.dat", Fixture());
    RestrictionTable table;
    EXPECT_EQ(LoadEditRestrictions(&dialog_, table), 1);
    EXPECT_EQ(table.Count(), 356u);
    EXPECT_EQ(dialog_.status, std::vector<std::string>{"Reading UB editor restriction list"});
    EXPECT_EQ(dialog_.captions, std::vector<std::string>{"Edit cnt:"});
    // Rows start at 0, 92, 184, 224, 226, 266, 290, 322, 346 ... 355.
    EXPECT_EQ(dialog_.counts, (std::vector<int>{0, 290, 350}));
    EXPECT_EQ(pumps_, 20); // every line after the header, the comment too
    FreeRestrictionTable(table);
    EXPECT_EQ(table.Count(), 0u);
}

TEST_F(EditDefinitions, ScrambledFileReadsTheSame) {
    const RestrictionTable plain = Load(Fixture());
    std::string scrambled = Fixture();
    // Scrambles the copy in place with the key that belongs to the definitions file. The assertion
    // that follows makes sure the first character did change, as otherwise the test would compare
    // the plain file with itself.
    ScrambleBuffer(scrambled.data(), scrambled.size(), kEditDefinitionsScrambleKey);
    ASSERT_NE(scrambled[0], '"');
    const RestrictionTable other = Load(scrambled);
    // Asserted because the loop indexes both tables with the same position.
    ASSERT_EQ(other.Count(), plain.Count());
    for (size_t i = 0; i < plain.Count(); ++i) {
        EXPECT_EQ(other.records[i].displayName, plain.records[i].displayName);
        EXPECT_EQ(other.records[i].validations.size(), plain.records[i].validations.size());
    }
}

TEST_F(EditDefinitions, ShortLinesStopTheProgram) {
    struct Case {
        std::string body;
        std::string message;
    } cases[] = {
        {"ABCDEFGHIJK\n", "line 1, only 12 columns, expected 12"},
        {"# note\r\n\r\n", "line 2, only 2 columns, expected 12"},
        {Row("E1,14,,,,,Birth,1410,E,,") + "\n", "line 2, only 1 columns, expected 12"},
        {"A,B,C,D,E,F\n", "line 1, only 12 columns, expected 12"},
    };
    for (const Case& c : cases) {
        try {
            Load(kHeader + c.body);
            // Reached only when Load returns normally, which means the short line was accepted.
            ADD_FAILURE() << c.body;
        } catch (const FatalStop& stop) {
            EXPECT_EQ(stop.report.flags, 0x10001);
            EXPECT_EQ(stop.report.code, 101);
            EXPECT_EQ(stop.report.message,
                      "Fatal error in GCE:Bad format in ubedit.dat, call tech support with this "
                      "message. " +
                          c.message + ".");
        }
    }
    // Thirteen characters make a line long enough; the header never counts.
    const RestrictionTable table = Load("\"ABCDEFGHIJ\n" + std::string("A,B,C,D,E,F,\n"));
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.records[0].displayName, "BC"); // column 3 is the suffix
}

TEST_F(EditDefinitions, TheFourThousandthRecordFillsTheTable) {
    std::string text = kHeader;
    for (int i = 0; i < 45; ++i)
        text += Row("S" + std::to_string(i) + ",42,x,,,,Revenue,4210,E,,");
    const RestrictionTable table = Load(text);
    ASSERT_EQ(table.Count(), MAX_NB_RESTRICTIONS);
    EXPECT_EQ(table.records[3999].editId, "S43");
    EXPECT_EQ(table.records[3999].displayName, "42 Line 21 on pg 2");
    // Logged and counted once, although most of S43 and all of S44 no longer fit.
    EXPECT_EQ(Read("corvix.out"), "ERROR: too many restrictions, increase MAX_NB_RESTRICTIONS. "
                                  "Not all edits will be performed this run.\r\n");
    EXPECT_EQ(LogCounters().hcfa, 1);
}

// Opens the log itself because Load would create the very file that has to be missing. The return
// value 0 tells the caller that nothing was read.
TEST_F(EditDefinitions, MissingFileLeavesTheTableEmpty) {
    ASSERT_TRUE(TheProcessLog().Open("w"));
    RestrictionTable table;
    EXPECT_EQ(LoadEditRestrictions(&dialog_, table), 0);
    TheProcessLog().Close();
    const std::string log = Read("corvix.out");
    EXPECT_NE(log.find("***ERROR***  Can't open Options, File Name:"), std::string::npos);
    EXPECT_NE(log.find("***ERROR*** File '" + dir_ +
                       "/ubedit.dat' is missing. Re-install Pellora Claims Claim Processor "
                       "from your setup floppies.\r\n"),
              std::string::npos);
    EXPECT_EQ(LogCounters().hcfa, 2); // the checked open and the missing file
}

// Checks the kept lengths: 7 characters for the edit id and the box argument name, 29 for a value
// or range end, and five digits for the error number.
TEST_F(EditDefinitions, LongTextsAreCutToTheirFields) {
    const std::string longValue(40, '7');
    const RestrictionTable table =
        Load(kHeader +
             Row("ID1234567,42,abcdefghij,,\"in_ranges(" + longValue + ", 1-" + longValue +
                 ", box47abcdefgh)\",,Desc,9999999,W,,") +
             std::string(1000, 'B') + "L2,14,,,,,Birth,1410,E,,\n");
    // The thousand letters in front of L2 are read as a line of their own and leave no restriction
    // behind, so the table holds the first row and L2.
    ASSERT_EQ(table.Count(), 2u);
    const EditRestriction& r = table.records[0];
    EXPECT_EQ(r.editId, "ID12345");
    EXPECT_EQ(r.displayName, "42abcdefghij");
    EXPECT_EQ(r.errorNumber, 99999); // five digits read
    const RestrictionTerm& term = r.validations.at(0);
    EXPECT_EQ(term.values.at(0).low, std::string(29, '7'));
    EXPECT_EQ(term.values.at(1).high, std::string(29, '7'));
    EXPECT_EQ(term.boxArgumentName, "47abcde");
    // A line over 1000 characters goes on as the next line.
    EXPECT_EQ(table.records[1].editId, "L2");
}

// Works on the parser alone; the restriction is passed along with just an edit id set.
TEST(EditExpressions, OperatorsNamesAndArguments) {
    EditRestriction restriction;
    restriction.editId = "T1";
    struct Case {
        std::string expression;
        std::vector<std::string> names;
        // The expected operator codes are 1 for and, 2 for or and 0 for the last term. The cases
        // also show that a line break ends the expression and that a name is cut after 50
        // characters.
        std::vector<int32_t> ops;
    } cases[] = {
        {"a&&b", {"a", "b"}, {1, 0}},
        {"a(1) and b(2) OR c", {"a", "b", "c"}, {1, 2, 0}},
        {" a(1)  ||  b ", {"a", "b"}, {2, 0}},
        {"a(1) AND   not b(2)", {"a", "b"}, {1, 0}},
        {"a || b\nc && d", {"a", "b"}, {2, 0}},
        {"", {}, {}},
        {"   ", {}, {}},
        {std::string(60, 'n'), {std::string(50, 'n')}, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<RestrictionTerm> terms =
            ParseExpression(c.expression, false, restriction);
        // Asserted per case, because the loop below indexes the expected names and operators by
        // the number of parsed terms.
        ASSERT_EQ(terms.size(), c.names.size()) << c.expression;
        for (size_t i = 0; i < terms.size(); ++i) {
            EXPECT_EQ(terms[i].name, c.names[i]) << c.expression;
            EXPECT_EQ(terms[i].op, c.ops[i]) << c.expression;
        }
    }
    // Arguments: single values, ranges split at the last dash, box
    // arguments (the last one kept) and a blank list.
    const std::vector<RestrictionTerm> terms =
        ParseExpression("f( 05 , -3, 1-2-3 , box14, box15 ) && g()", false, restriction);
    ASSERT_EQ(terms.size(), 2u);
    ASSERT_EQ(terms[0].values.size(), 3u);
    EXPECT_TRUE(terms[0].values[0].single);
    // Values stay text, so the leading zero survives while the blanks around the value are
    // dropped.
    EXPECT_EQ(terms[0].values[0].low, "05");
    // "-3" is a range with an empty lower end and not a negative number, as the split is made at
    // the last dash.
    EXPECT_FALSE(terms[0].values[1].single);
    EXPECT_EQ(terms[0].values[1].low, "");
    EXPECT_EQ(terms[0].values[1].high, "3");
    EXPECT_EQ(terms[0].values[2].low, "1-2");
    EXPECT_EQ(terms[0].values[2].high, "3");
    EXPECT_EQ(terms[0].boxArgumentName, "15");
    EXPECT_EQ(terms[0].boxArgument, Box("patient_sex", 0));
    EXPECT_TRUE(terms[1].values.empty());
    EXPECT_TRUE(terms[1].boxArgument.IsNull());
}

} // namespace
} // namespace corvix
