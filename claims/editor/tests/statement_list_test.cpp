/*
 * Checks how a statement file becomes a sorted list of statement offsets with group starts and
 * continuation flags. Each test makes up lines of text, writes them with a form database that
 * tells where the key fields stand, and builds the list through CPatientStatement. Expected
 * offsets are byte positions, so each line counts its length plus two for CR LF. The fixture also
 * gives access to the log, the prompts and the site file, where the build leaves its side effects.
 */
#include <string>
#include <vector>

#include "claims/editor/patient_statement.h"
#include "claims/output/site_list.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_log.h"
#include "statement_fixture.h"

namespace corvix {
namespace {

// What the list shows on the progress dialog, in order.
class RecordingProgress final : public ProgressDisplay {
public:
    void SetStatusLine(std::string_view text) override {
        events.push_back("message:" + std::string(text));
    }
    void SetPhaseLine(std::string_view text) override {
        events.push_back("phase:" + std::string(text));
    }
    void ClearFileInfo() override { events.push_back("clear"); }
    // An empty text is recorded as well, so "claim:" with nothing after it shows that the counter
    // was blanked.
    void SetClaimCounter(std::string_view text) override {
        events.push_back("claim:" + std::string(text));
    }
    void SetOfCounter(std::string_view text) override {
        events.push_back("of:" + std::string(text));
    }
    std::vector<std::string> events;
};

// One statement's key fields; the form database below places them.
struct Stmt {
    // Check name, address and city are the same by default, so statements belong to one site
    // unless a test changes one of them.
    std::string check = "NORTH CLINIC";
    std::string address = "100 MAIN ST";
    std::string city = "ALBUQUERQUE NM 87101";
    std::string patient = "SMITH JOHN";
    std::string page = "1";
    std::string taxId = "850000001";
};

// Each entry holds a field name, a line counted from 1, a column counted from 0 and a width. The
// places must agree with Lines below: the tax id and the page number both start at column 40.
const std::vector<std::string> kKeyFields = {
    "CHECK_ADDRESS_NAME 1 0 30",     "TAX_ID 1 40 15",
    "CHECK_ADDRESS_ADDRESS1 2 0 30", "CHECK_ADDRESS_CITYSTATEZIP 3 0 30",
    "PATIENT_ADDRESS_NAME 4 0 30",   "PAGE_NUMBER 4 40 5"};

// Only lengthens. A text longer than the column stays whole and would push the next field out of
// its place.
std::string Pad(std::string text, size_t column) {
    text.resize(std::max(text.size(), column), ' ');
    return text;
}

// The statement's lines, `lines` of them (at least 4).
std::vector<std::string> Lines(const Stmt& s, int lines) {
    // The first four lines carry all the key fields; further lines are empty and only fill the
    // form to its length.
    std::vector<std::string> out = {Pad(s.check, 40) + s.taxId, s.address, s.city,
                                    Pad(s.patient, 40) + s.page};
    while (static_cast<int>(out.size()) < lines)
        out.push_back("");
    out.resize(lines);
    return out;
}

class StatementListTest : public testing::StatementFixture {
protected:
    void TearDown() override {
        // The hook can refer to a local variable of the test body, which no longer exists here, so
        // it is removed before the base fixture does its work.
        SetMessagePumpHook(nullptr);
        StatementFixture::TearDown();
    }

    // Writes the lines as a statement file and builds its list with a form
    // database of `linesPer` lines per statement.
    bool Build(int linesPer, const std::vector<std::string>& lines, PsStatementList& list,
               ProgressDisplay* progress = nullptr) {
        // The first line of the form database is the number of lines per statement, and the field
        // entries follow.
        std::string db = std::to_string(linesPer) + "\r\n";
        for (const auto& f : kKeyFields)
            db += f + "\r\n";
        Put("ps_db.dat", db);
        std::string text;
        for (const auto& l : lines)
            text += l + "\r\n";
        Put("stmt.txt", text);
        EXPECT_TRUE(statement_.LoadFormDatabase(dir_));
        EXPECT_TRUE(statement_.OpenStatementFile(Path("stmt.txt")));
        // The result is kept so that the statement file is closed whether or not the build
        // succeeds.
        const bool ok = statement_.BuildStatementList(progress, list, Path("stmt.txt"));
        statement_.CloseStatementFile();
        return ok;
    }

    // Puts the statements one after another, so statement n starts at line n * linesPer of the
    // result.
    std::vector<std::string> File(const std::vector<Stmt>& stmts, int linesPer) {
        std::vector<std::string> lines;
        for (const auto& s : stmts)
            for (const auto& l : Lines(s, linesPer))
                lines.push_back(l);
        return lines;
    }

    CPatientStatement statement_;
};

TEST_F(StatementListTest, LeadingBlankLinesAreSkipped) {
    std::vector<std::string> lines = {"", "   ", "\t"};
    for (const auto& l : Lines(Stmt{}, 4))
        lines.push_back(l);
    PsStatementList list;
    ASSERT_TRUE(Build(4, lines, list));
    // The skipped lines take 2, 5 and 3 bytes with their CR LF, so the first statement starts at
    // byte 10.
    EXPECT_EQ(list.offsets, (std::vector<int64_t>{2 + 5 + 3}));
    EXPECT_EQ(list.groupStarts, (std::vector<uint32_t>{0}));

    // A form feed counts as blank too. A file with nothing but blank lines is no failure: the
    // build succeeds with an empty list.
    PsStatementList none;
    ASSERT_TRUE(Build(4, {"", "  ", "", "\f", ""}, none));
    EXPECT_TRUE(none.offsets.empty());
    EXPECT_TRUE(none.groupStarts.empty());
}

// With 60 lines per statement, 178 and 175 lines leave a last statement that lacks 2 or 5 lines
// and is kept. 173 lines lack 7, so that statement is skipped and reported in the log and in a
// box. The 4 lines left over at 124 are dropped without a report.
TEST_F(StatementListTest, AShortLastStatementIsKeptOrSkipped) {
    struct Case {
        int lines;
        size_t statements;
        bool reported;
    };
    for (const Case& c : {Case{178, 3, false}, Case{173, 2, true}, Case{124, 2, false},
                          Case{180, 3, false}, Case{120, 2, false}, Case{175, 3, false}}) {
        // Opening the log again for writing empties it, so LogText holds only the lines of this
        // case.
        TheProcessLog().Close();
        ASSERT_TRUE(TheProcessLog().Open("w"));
        // The prompt history grows over all the cases, so each one compares with the count before
        // it.
        const size_t boxesBefore = prompter_.History().size();
        std::vector<std::string> lines;
        for (int i = 0; i < c.lines; ++i) {
            Stmt s;
            s.patient = "PATIENT " + std::to_string(i / 60);
            // Takes line i % 60 of a full form, so the file can stop at any line within a
            // statement.
            lines.push_back(Lines(s, 60)[i % 60]);
        }
        PsStatementList list;
        ASSERT_TRUE(Build(60, lines, list)) << c.lines;
        EXPECT_EQ(list.offsets.size(), c.statements) << c.lines;
        const std::string logLine = "ERROR:***PAT STMNTS: last claim is not complete\r\n";
        EXPECT_EQ(LogText(), c.reported ? logLine : "") << c.lines;
        ASSERT_EQ(prompter_.History().size(), boxesBefore + (c.reported ? 1 : 0)) << c.lines;
        if (c.reported) {
            const auto& box = prompter_.History().back();
            EXPECT_EQ(box.text, "Last claim in patient statements file '" + Path("stmt.txt") +
                                    "' is not complete, skipping it.");
            EXPECT_EQ(box.icon, platform::prompt::Icon::None);
        }
    }
}

// At five lines per statement, an empty statement at the end of the file would lack exactly the
// five lines that a short last statement may lack, so the missing lines alone cannot rule it out.
TEST_F(StatementListTest, TheEndOfTheFileIsNoStatementOfShortForms) {
    // Ten lines at five per statement: two statements, and no empty third
    // one made of the end of the file.
    Stmt a, b;
    a.patient = "ADAMS";
    b.patient = "BAKER";
    PsStatementList list;
    ASSERT_TRUE(Build(5, File({a, b}, 5), list));
    EXPECT_EQ(list.offsets.size(), 2u);
    EXPECT_EQ(list.groupStarts, (std::vector<uint32_t>{0}));

    // A statement of five lines that lacks up to five is still kept.
    PsStatementList shortOne;
    // One line of five is present, so four are missing.
    ASSERT_TRUE(Build(5, {Lines(a, 5)[0]}, shortOne));
    EXPECT_EQ(shortOne.offsets, (std::vector<int64_t>{0}));
}

// The list is ordered by site, then tax id, then patient name compared as if right-aligned, which
// puts shorter names first.
TEST_F(StatementListTest, StatementsSortBySiteTaxIdAndRightAlignedName) {
    Stmt south, northLee, northBrown, northAdams;
    south.check = "SOUTH CLINIC";
    south.patient = "AARON";
    northLee.patient = "LEE";
    northBrown.patient = "brown";
    northAdams.patient = "ADAMS JOHN";
    // The first statement's check address gets site 1.
    Stmt first = northAdams;
    first.patient = "ZED";
    std::vector<std::string> lines = File({first, south, northAdams, northBrown, northLee}, 4);
    PsStatementList list;
    ASSERT_TRUE(Build(4, lines, list));
    // Lines are 4 per statement; offsets of statements in file order.
    std::vector<int64_t> starts;
    int64_t offset = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i % 4 == 0) starts.push_back(offset);
        // Adds the two bytes of CR LF that Build writes after each line.
        offset += static_cast<int64_t>(lines[i].size()) + 2;
    }
    // Site 1: LEE and ZED (three letters, in byte order), BROWN, ADAMS JOHN:
    // shorter names first; then site 2.
    EXPECT_EQ(list.offsets,
              (std::vector<int64_t>{starts[4], starts[0], starts[3], starts[2], starts[1]}));
    // The four statements of site 1 share a tax id and form one group; the single one of site 2
    // starts the next at index 4.
    EXPECT_EQ(list.groupStarts, (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(list.continuation, (std::vector<uint8_t>(5, 0)));
}

// Sites are numbered in the order they first appear in the file, and a known site keeps its number
// in later runs. The second south statement therefore adds no record.
TEST_F(StatementListTest, SiteNumbersPersistAcrossRuns) {
    Stmt north, south, west;
    south.check = "SOUTH CLINIC";
    west.check = "WEST CLINIC";
    PsStatementList first;
    ASSERT_TRUE(Build(4, File({south, north, south}, 4), first));
    // A separate list object loads the site file, which shows that the build stored it.
    CSiteIDListSummary sites{"siteIdPS.dat"};
    sites.Load();
    ASSERT_EQ(sites.Sites().size(), 2u);
    EXPECT_EQ(sites.Sites()[0].id, 1);
    EXPECT_EQ(sites.Sites()[0].texts[SiteRecord::kName], "SOUTH CLINIC");
    EXPECT_EQ(sites.Sites()[0].texts[SiteRecord::kAddress1], "100 MAIN ST");
    // The form database has no entry for a second address line, so this text stays empty.
    EXPECT_EQ(sites.Sites()[0].texts[SiteRecord::kAddress2], "");
    EXPECT_EQ(sites.Sites()[0].texts[SiteRecord::kCity], "ALBUQUERQUE NM 87101");
    EXPECT_EQ(sites.Sites()[1].id, 2);
    EXPECT_EQ(sites.Sites()[1].texts[SiteRecord::kName], "NORTH CLINIC");

    // A later run: north keeps 2 and sorts after south's 1; west gets 3.
    PsStatementList second;
    const std::vector<std::string> lines = File({west, north, south}, 4);
    ASSERT_TRUE(Build(4, lines, second));
    // The size of the first statement serves for all three: the names are padded to column 40 and
    // the other lines are alike.
    const int64_t stmtBytes = [&] {
        int64_t n = 0;
        for (int i = 0; i < 4; ++i)
            n += static_cast<int64_t>(lines[i].size()) + 2;
        return n;
    }();
    // The file order is west, north, south and the site numbers are 3, 2, 1, so the list comes out
    // reversed.
    EXPECT_EQ(second.offsets, (std::vector<int64_t>{2 * stmtBytes, stmtBytes, 0}));
    EXPECT_EQ(second.groupStarts, (std::vector<uint32_t>{0, 1, 2}));
    CSiteIDListSummary again{"siteIdPS.dat"};
    again.Load();
    ASSERT_EQ(again.Sites().size(), 3u);
    EXPECT_EQ(again.Sites()[2].id, 3);
    EXPECT_EQ(again.Sites()[2].texts[SiteRecord::kName], "WEST CLINIC");
}

// A flag of 1 tells that the next entry in the list is a further page of the same statement, so
// the last page has 0.
TEST_F(StatementListTest, FurtherPagesMarkTheirFirstPageAsContinued) {
    Stmt p1, p2, single;
    p1.patient = p2.patient = "MILLER";
    p2.page = "2";
    single.patient = "NASH";
    // A page field with letters in it must not make a single statement look like a further page.
    single.page = "PAGE1";
    PsStatementList list;
    ASSERT_TRUE(Build(4, File({p1, p2, single}, 4), list));
    ASSERT_EQ(list.offsets.size(), 3u);
    // Sorted: NASH (the shorter name), MILLER page 1, MILLER page 2.
    EXPECT_EQ(list.continuation, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_LT(list.offsets[1], list.offsets[2]);
}

// The check address is the same for all three, so only the tax ids can split the groups.
TEST_F(StatementListTest, TaxIdsSplitGroupsWithinASite) {
    Stmt a, b, c;
    a.taxId = "850000001";
    b.taxId = "850000002";
    c.taxId = "85000000";
    a.patient = "ONE";
    b.patient = "TWO";
    c.patient = "SIX";
    PsStatementList list;
    ASSERT_TRUE(Build(4, File({a, b, c}, 4), list));
    // The shorter tax id sorts first (right-aligned); each tax id is a group.
    EXPECT_EQ(list.groupStarts, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(StatementListTest, KeyFieldsEndAtColumn99) {
    // Tax ids that differ only after column 99 of the line are one practice.
    Stmt a, b;
    a.patient = "ONE";
    b.patient = "TWO";
    std::vector<std::string> lines = File({a, b}, 4);
    // The four digits fill columns 95 to 98 and the letter stands at column 99. The field asks for
    // ten columns from 95, and if it were read that far, X and Y would make two groups.
    lines[0] = Pad(lines[0], 95) + "1234" + "X";
    lines[4] = Pad(lines[4], 95) + "1234" + "Y";
    // Build would write the usual key fields, so this test writes its own form database and
    // statement file.
    std::string db = "4\r\nTAX_ID 1 95 10\r\nPATIENT_ADDRESS_NAME 4 0 30\r\n";
    Put("ps_db.dat", db);
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    Put("stmt.txt", text);
    ASSERT_TRUE(statement_.LoadFormDatabase(dir_));
    ASSERT_TRUE(statement_.OpenStatementFile(Path("stmt.txt")));
    PsStatementList list;
    ASSERT_TRUE(statement_.BuildStatementList(nullptr, list, Path("stmt.txt")));
    EXPECT_EQ(list.offsets.size(), 2u);
    EXPECT_EQ(list.groupStarts, (std::vector<uint32_t>{0}));
}

TEST_F(StatementListTest, ProgressShowsThePhasesAndTheCount) {
    RecordingProgress progress;
    int pumps = 0;
    // Counts the calls through a reference to a local variable, which is why TearDown removes the
    // hook.
    SetMessagePumpHook([&] { ++pumps; });
    Stmt a, b, c;
    b.patient = "B";
    c.patient = "C";
    PsStatementList list;
    ASSERT_TRUE(Build(4, File({a, b, c}, 4), list, &progress));
    // The total appears only after sorting, and no claim number is shown between the phases.
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{
                  "clear", "claim:", "of:", "phase:Building Patient Statements List...",
                  "phase:Sorting claim list", "of:3"}));
    // Once per candidate: three statements and the end of the file.
    EXPECT_EQ(pumps, 4);
}

// An index of 66,000 does not fit in 16 bits; it would wrap to 464.
TEST_F(StatementListTest, GroupStartsBeyond65535AreKept) {
    // 70,000 one-line statements: the practice changes at statement 66,000.
    std::string db = "1\r\nTAX_ID 1 0 5\r\n";
    Put("ps_db.dat", db);
    std::string text;
    text.reserve(70000 * 7);
    for (int i = 0; i < 70000; ++i)
        text += i < 66000 ? "AAAAA\r\n" : "BBBBB\r\n";
    Put("stmt.txt", text);
    ASSERT_TRUE(statement_.LoadFormDatabase(dir_));
    ASSERT_TRUE(statement_.OpenStatementFile(Path("stmt.txt")));
    PsStatementList list;
    ASSERT_TRUE(statement_.BuildStatementList(nullptr, list, Path("stmt.txt")));
    ASSERT_EQ(list.offsets.size(), 70000u);
    EXPECT_EQ(list.groupStarts, (std::vector<uint32_t>{0, 66000}));
    // Each line takes seven bytes: five letters and CR LF.
    EXPECT_EQ(list.offsets[66000], 66000 * 7);
}

// Opening the statement file works without a form database, but the build cannot know the length
// of a statement or where its fields are, so it returns false.
TEST_F(StatementListTest, NoListWithoutAFormDatabase) {
    Put("stmt.txt", "LINE\r\n");
    ASSERT_TRUE(statement_.OpenStatementFile(Path("stmt.txt")));
    PsStatementList list;
    EXPECT_FALSE(statement_.BuildStatementList(nullptr, list, Path("stmt.txt")));
}

} // namespace
} // namespace corvix
