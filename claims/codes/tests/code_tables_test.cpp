// Loading the code tables: the caches against an independent writer and
// hand-written bytes, when a cache is trusted, the restriction letters, the
// defects that stop the program with their exact log lines, and hostile
// caches.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "testsupport/claims/codes/code_table_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::CodeTableFixture;
using testsupport::claims::Cpt4Word;

// Loads the table through its lookup, whatever the code's verdict.
void Touch(CodeTableId id, const std::string& dir) {
    // Both results are dropped: callers look at the loaded table, the cache file or the fatal
    // report instead.
    uint32_t word = 0;
    int expected = 0;
    switch (id) {
    case kTableCpt4:
        LookupCpt4Code("00000", word, dir, true);
        break;
    case kTableCpt4Medicaid:
        LookupCpt4MedicaidCode("00000", word, dir);
        break;
    case kTableIcd9:
        LookupIcd9Code("000.0", word, expected, dir);
        break;
    case kTableIcd9Ibc:
        LookupIcd9IbcCode("000.0", word, expected, dir);
        break;
    case kTableIcd9Proc:
        LookupIcd9ProcCode("00.0", word, expected, dir);
        break;
    default:
        // A two-character modifier and an ordinary procedure are needed to reach the table. Blank
        // modifiers, those of another length and ambulance procedures such as A0021 are answered
        // without reading mod00.dat.
        LookupModifierCode("00", word, "99213", 0, dir);
        break;
    }
}

// Gives the four bytes lowest first, whatever the byte order of the machine: 0x00030000 becomes 00
// 00 03 00. The expected caches are put together from these words.
std::string Le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

class CodeTablesTest : public CodeTableFixture {};

// ---- caches -----------------------------------------------------------------------------

struct CacheCase {
    CodeTableId id;
    const char* text;
};

// Each table's fixture uses its letters, comments, blank lines, CR LF line
// ends and a last line without a line feed.
const CacheCase kCacheCases[] = {
    {kTableCpt4, "# CPT4 codes\r\n00100 C\r\n\r\n99201 ~D ~g  # not a letter: C\r\n99213 ~D\r\n"
                 "A0021 P\r\n  J1234  e+*/- ^\r\nJ1235 N h I K"},
    {kTableCpt4Medicaid, "99201 D\n99202 ~C ~T\n#\n99203\nW1234 G"},
    {kTableIcd9, "250 \n250.00 DF\n250.01 K M\n401.9 -+/*A N\nE849.7 ~K\nV10.1 A"},
    {kTableIcd9Ibc, "250.00 -/+*\n401.9 F M N D A K\nE849 D\nV10\nXXX"},
    {kTableIcd9Proc, "01.0 -\n01.21 *D\n44.1\n99.99 /+"},
    {kTableModifier, "22 D\n25 ~P\n59\nGA T ~\nQW -E"},
};

// The separate writer turns the same texts into .expected files, and the lookups then make the
// program's own caches. Comparing whole files catches differences in padding, order and index that
// a lookup might not show.
TEST_F(CodeTablesTest, EachCacheEqualsTheIndependentWritersBytes) {
    // Each triple holds the table's tool name, its text file and the file the writer is to
    // produce.
    std::vector<std::array<std::string, 3>> triples;
    for (const CacheCase& c : kCacheCases) {
        const std::string name(GetCodeTableSpec(c.id).toolName);
        const std::string textRel = platform::fs::BaseName(CodeTableTextPath(c.id, dir_));
        Put(textRel, c.text);
        triples.push_back({name, textRel, name + ".expected"});
    }
    ASSERT_TRUE(RunWriter(triples));
    for (const CacheCase& c : kCacheCases) {
        const std::string name(GetCodeTableSpec(c.id).toolName);
        SCOPED_TRACE(name);
        Touch(c.id, DataDir());
        ASSERT_NE(LoadedCodeTable(c.id), nullptr);
        const std::string ours = testsupport::common::ReadWholeFile(CodeTableCachePath(c.id, dir_));
        // A table without entries is just its two counts, 8 bytes. Asking for more keeps the
        // comparison from passing on two empty results.
        ASSERT_GT(ours.size(), 8u);
        EXPECT_EQ(ours, Read(name + ".expected"));
    }
    EXPECT_TRUE(fatals_.empty());
}

TEST_F(CodeTablesTest, CacheBytesByHand) {
    Put("cpt4.dat", "00100 C\n99213 ~D\n99214\n");
    Touch(kTableCpt4, DataDir());
    // Three entries come first, each an 8-byte code field and its restriction word, then two index
    // records: '0' starts at entry 0 and '9' at entry 1, which also covers 99214. The explicit
    // lengths are needed because a plain literal would end at its first NUL.
    const std::string expected = Le32(3) +                                          //
                                 std::string("00100\0\0\0", 8) + Le32(0x00030000) + //
                                 std::string("99213\0\0\0", 8) + Le32(0x07FB0000) + //
                                 std::string("99214\0\0\0", 8) + Le32(0x07FF0000) + //
                                 Le32(2) +                                          //
                                 std::string("0\0\0\0", 4) + Le32(0) +              //
                                 std::string("9\0\0\0", 4) + Le32(1);
    EXPECT_EQ(Read("cpt4.bdf"), expected);

    Put("icd9proc.dat", "01.21 *\n");
    Touch(kTableIcd9Proc, DataDir());
    // A procedure entry stores the decimal part before the base, so 01.21 becomes "21" followed by
    // "01". Both fields are full and no NUL separates them.
    EXPECT_EQ(Read("icd9proc.bdf"),
              Le32(1) + "2101" + Le32(8) + Le32(1) + std::string("0\0\0\0", 4) + Le32(0));

    Put("icd9.dat", "E849.7 D\n");
    Touch(kTableIcd9, DataDir());
    // Here the decimal part has two bytes, "7" and a NUL, and the base E849 follows with two NULs
    // behind it. The index goes by the first character of the base, E, and not by the first byte
    // of the entry.
    EXPECT_EQ(Read("icd9.bdf"), Le32(1) + std::string("7\0E849\0\0", 8) + Le32(0x80) + Le32(1) +
                                    std::string("E\0\0\0", 4) + Le32(0));
}

TEST_F(CodeTablesTest, RegressionRunUsesTheRegressionFiles) {
    Shell().testMode = true;
    Put("cpt4Regr.dat", "99213 D\n");
    // The regression run changes the names of both files: the text is read from cpt4Regr.dat, and
    // the cache is written beside it without touching the normal one.
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00050000u);
    EXPECT_TRUE(Has("cpt4Regr.bdf"));
    EXPECT_FALSE(Has("cpt4.bdf"));
}

// ---- freshness --------------------------------------------------------------------------

TEST_F(CodeTablesTest, CacheNewerThanTextIsUsedWithoutReadingTheText) {
    Put("cpt4.dat", "99213 D\n");
    SetTime("cpt4.dat", 0);
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00050000u);
    // The cache now carries the later time, 100 against the text's 0. Freeing the table afterwards
    // matters as much, since a loaded table would answer without looking at either file.
    SetTime("cpt4.bdf", 100);
    FreeCodeTables();

    // A changed text (a defective one, even) that is older than the cache is
    // not read.
    Put("cpt4.dat", "99213 C ~D\n99213\n");
    // 50 is still below the cache's 100. If this text were read, its first line would stop the
    // program for mixing an allowed letter with an excluded one, so the old word can only come
    // from the cache.
    SetTime("cpt4.dat", 50);
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00050000u);
    EXPECT_TRUE(fatals_.empty());
}

TEST_F(CodeTablesTest, EqualOrLaterTextTimeRebuildsTheCache) {
    Put("cpt4.dat", "99213 D\n");
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00050000u);
    FreeCodeTables();

    Put("cpt4.dat", "99213 ~D\n");
    // Equal times count as stale. The word below is therefore the one for ~D, 0x07FB0000, and not
    // 0x00050000 from the cache of the first load.
    SetTime("cpt4.dat", 100);
    SetTime("cpt4.bdf", 100);
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x07FB0000u);
    FreeCodeTables();

    // The rebuilt cache is now newer than its text and is read as it is.
    Put("cpt4.dat", "99213 G\n");
    SetTime("cpt4.dat", 100);
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x07FB0000u);
    FreeCodeTables();

    // One step older than the text is enough to rebuild, and only now does the G written above
    // take effect.
    SetTime("cpt4.bdf", 99);
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00090000u);
}

TEST_F(CodeTablesTest, IsCacheStaleCases) {
    Put("a.dat", "x");
    EXPECT_EQ(IsCacheStale(Path("a.dat"), Path("a.bdf")), 1); // no cache
    Put("a.bdf", "x");
    SetTime("a.dat", 10);
    SetTime("a.bdf", 11);
    EXPECT_EQ(IsCacheStale(Path("a.dat"), Path("a.bdf")), 0);
    SetTime("a.bdf", 10);
    EXPECT_EQ(IsCacheStale(Path("a.dat"), Path("a.bdf")), 1);
    SetTime("a.bdf", 9);
    EXPECT_EQ(IsCacheStale(Path("a.dat"), Path("a.bdf")), 1);
    // A missing text counts as stale even though a cache exists. That sends the loader to the
    // text, where it stops, as the next test shows.
    EXPECT_EQ(IsCacheStale(Path("missing.dat"), Path("a.bdf")), 1);
    // Names are found whatever their case.
    SetTime("a.bdf", 11);
    EXPECT_EQ(IsCacheStale(Path("A.DAT"), Path("A.BDF")), 0);
}

// A cache alone is not enough to run with. Each case first loads normally to produce a current
// cache, then removes the text and expects the next load to stop.
TEST_F(CodeTablesTest, MissingTextStopsEvenWithACurrentCache) {
    struct Case {
        CodeTableId id;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {kTableCpt4, "99213\n", "CPT4: ERROR:Unable to open data file %P."},
        {kTableIcd9, "250.00\n", "ICD9: ERROR:Unable to open data file %P."},
        {kTableIcd9Proc, "01.0\n",
         "ICD9 Procedure: ERROR:Data file %P missing.Please notify Corvix to download an "
         "upgrade."},
    };
    // The log stays open over all the cases, so their lines add up and are compared once at the
    // end.
    TheProcessLog().Open("w");
    std::string log;
    for (const Case& c : cases) {
        const std::string text = CodeTableTextPath(c.id, DataDir());
        Put(platform::fs::BaseName(text), c.text);
        Touch(c.id, DataDir());
        // Without this the second Touch would be answered from memory and never notice that the
        // text is gone.
        FreeCodeTables();
        std::filesystem::remove(text);
        // Shows that the stop below is due to the missing text and not to a missing cache.
        ASSERT_TRUE(std::filesystem::exists(CodeTableCachePath(c.id, DataDir())));

        std::string message = c.message;
        message.replace(message.find("%P"), 2, text);
        const FatalReport report = ExpectFatal([&] { Touch(c.id, DataDir()); });
        EXPECT_EQ(report.message, "Fatal error in " + message + ".");
        // The procedure table reports a missing text under its own code, 201, with a longer
        // message; the other two use 200.
        EXPECT_EQ(report.code, c.id == kTableIcd9Proc ? 201 : 200);
        EXPECT_EQ(LoadedCodeTable(c.id), nullptr);
        log += "\t" + message + "\r\n";
    }
    TheProcessLog().Close();
    EXPECT_EQ(Log(), log);
}

// ---- restriction letters ---------------------------------------------------------------

TEST_F(CodeTablesTest, RestrictionWordsOfCpt4Letters) {
    struct Case {
        const char* letters;
        uint32_t word;
    };
    // A code without letters keeps all categories, 0x07FF0000. An excluded letter clears its bits:
    // ~D takes away 0x00040000 and leaves 0x07FB0000. The first allowed letter clears everything
    // but bit 16 before adding its own, so D gives 0x00050000 and C with G gives 0x000B0000.
    const Case cases[] = {
        {"", 0x07FF0000},          {"~D", 0x07FB0000},      {"~d", 0x07FB0000},
        {"D", 0x00050000},         {"P", 0x00E10000}, // P, N and T
        {"~P", 0x071F0000},                           // P, N and T excluded
        {"N", 0x00610000},                            // N and T
        {"C G", 0x000B0000},   // the first allow clears the others; bit 16 stays
        {"~D ~G", 0x07F30000}, // exclusions only
        {"H I K ^ T", 0x07510000}, {"-+/*E", 0x07FF001F},   // flags leave the categories alone
        {"E D", 0x00050010},       {"X Z 9 !", 0x07FF0000}, // unknown characters are ignored
        {"~ D", 0x00050000},                                // "~" before a blank excludes nothing
        {"D ~", 0x00050000},                                // a "~" at the end excludes nothing
        {"D # ~C", 0x00050000},                             // the comment starts at "#"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        // Each case needs a fresh load. The cache of the case before is still there, but the text
        // is written after it, and an equal or later text time leads to a rebuild.
        FreeCodeTables();
        Put("cpt4.dat", std::string("99213 ") + c.letters + "\n");
        EXPECT_EQ(Cpt4Word(DataDir(), "99213"), c.word);
    }
}

TEST_F(CodeTablesTest, RestrictionWordsOfTheOtherTables) {
    uint32_t word = 0;
    int expected = 0;
    Put("icd9.dat", "250.00 -+/*FMNDA E C K\n");
    ASSERT_EQ(LookupIcd9Code("250.00", word, expected, DataDir()), 0);
    EXPECT_EQ(word, 0x1FFu);
    // K next to ~K is accepted in this table, while the same pair in icd9.dat stops the load with
    // 215.
    Put("icd9_ibc.dat", "250.00 -+/*FMNDA E C K ~K\n");
    ASSERT_EQ(LookupIcd9IbcCode("250.00", word, expected, DataDir()), 0);
    EXPECT_EQ(word, 0x1FAu); // no "-", "/" or "K" there
    Put("icd9proc.dat", "01.0 -+/*FMNDA K\n");
    ASSERT_EQ(LookupIcd9ProcCode("01.0", word, expected, DataDir()), 0);
    // Only the four signs count for procedure codes, one bit each; the letters leave the word
    // alone.
    EXPECT_EQ(word, 0xFu);
    Put("cpt4m.dat", "99213 ~C\n");
    ASSERT_EQ(LookupCpt4MedicaidCode("99213", word, DataDir()), 0);
    // The Medicaid table uses the CPT4 categories: ~C takes 0x00020000 from 0x07FF0000.
    EXPECT_EQ(word, 0x07FD0000u);
    Put("mod00.dat", "22 P -\n");
    ASSERT_EQ(LookupModifierCode("22", word, "99213", 0, dir_), 0);
    // P allows its three categories, 0x00E10000 with bit 16, and "-" adds flag bit 0 without
    // touching them.
    EXPECT_EQ(word, 0x00E10001u);
}

TEST_F(CodeTablesTest, MixedAllowAndExcludeStopWith215) {
    struct Case {
        const char* file;
        const char* line;
        const char* table;
    };
    // Either order of the two kinds is refused, and small letters count like capitals, as the "p"
    // shows. For other tables the check is repeated with their own letters.
    const Case cases[] = {
        {"cpt4.dat", "99213 C ~D", "CPT4"},
        {"cpt4.dat", "99213 ~D C", "CPT4"},
        {"cpt4.dat", "99213 ~N p", "CPT4"},
        {"cpt4m.dat", "99213 ~D C", "CPT4 Medicaid"},
        {"mod00.dat", "22 T ~H", "Modifier"},
        {"icd9.dat", "250.00 K ~K", "ICD9"}, // K of ICD9 takes part in the check only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FreeCodeTables();
        // Emptying the directory removes whatever an earlier case left, so the check for a cache
        // at the end speaks for this case alone.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Put(c.file, std::string(c.line) + "\n");
        TheProcessLog().Open("w");
        const FatalReport report = ExpectFatal([&] {
            uint32_t word = 0;
            int expected = 0;
            const std::string file = c.file;
            // The file name decides which lookup runs, so one list of cases can serve tables whose
            // lookups take different arguments.
            if (file == "cpt4.dat") LookupCpt4Code("99213", word, DataDir(), true);
            if (file == "cpt4m.dat") LookupCpt4MedicaidCode("99213", word, DataDir());
            if (file == "mod00.dat") LookupModifierCode("22", word, "99213", 0, dir_);
            if (file == "icd9.dat") LookupIcd9Code("250.00", word, expected, DataDir());
        });
        TheProcessLog().Close();
        const std::string message = std::string(c.table) +
                                    ": ERROR: Inconsistent allow/exclude restrictions [" + c.line +
                                    "]";
        EXPECT_EQ(report.code, 215);
        EXPECT_EQ(report.message, "Fatal error in " + message + ".");
        EXPECT_EQ(Log(), "\t" + message + "\r\n");
        const std::string file = c.file;
        // Cuts the four characters ".dat" to form the cache name. The stop comes while the text is
        // being read, before a cache is written.
        EXPECT_FALSE(Has(file.substr(0, file.size() - 4) + ".bdf"));
    }
}

TEST_F(CodeTablesTest, LastLineWithoutLineFeedKeepsItsLastCharacter) {
    Put("cpt4.dat", "99201\n99213 D");
    // Had the final D been dropped as if it were a line end, the code would have no letters and
    // the word would be 0x07FF0000.
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00050000u);
    FreeCodeTables();
    Put("cpt4.dat", "99201\r\n99213");
    // Setting the cache to an old time makes sure the new text is read and not the cache of the
    // first half.
    SetTime("cpt4.bdf", 0);
    // Here the last character belongs to the code itself. Losing it would store 9921, and 99213
    // would not be found.
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x07FF0000u);
    FreeCodeTables();
    uint32_t word = 0;
    int expected = 0;
    Put("icd9.dat", "250.00 M\r\n250.01 D");
    ASSERT_EQ(LookupIcd9Code("250.01", word, expected, DataDir()), 0);
    EXPECT_EQ(word, 0x80u);
    // A bare CR at the end is a line end too.
    Put("icd9proc.dat", "01.0 +\r");
    ASSERT_EQ(LookupIcd9ProcCode("01.0", word, expected, DataDir()), 0);
    EXPECT_EQ(word, 0x2u);
}

TEST_F(CodeTablesTest, LongLinesAreReadIn511CharacterPieces) {
    // The rest of an over-long line is read as a line of its own.
    std::string line = "99201 D" + std::string(504, ' ') + "99213 G\n";
    ASSERT_EQ(line.size(), 511u + 8u);
    Put("cpt4.dat", line);
    // "99201 D" and 504 blanks fill the first piece exactly, so "99213 G" starts the second. Read
    // as one line, the text would give 99201 both D and G, 0x000D0000, and there would be no entry
    // for 99213.
    EXPECT_EQ(Cpt4Word(DataDir(), "99201"), 0x00050000u);
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00090000u);
}

// ---- defects ---------------------------------------------------------------------------

TEST_F(CodeTablesTest, DuplicatesAndOrderErrorsWriteTheirExactLines) {
    struct Case {
        CodeTableId id;
        const char* text;
        int code;
        const char* line; // %P: the text file's path
    };
    // The wording differs from table to table, and each text is compared character by character,
    // inner line feeds included. A change to one table's message therefore has to be made here
    // too.
    const Case cases[] = {
        {kTableCpt4, "99201\n99213 D\n99213\n", 202,
         "CPT4: ERROR: Data file %P contains a duplicate code (99213)Please notify Corvix to "
         "download an upgrade."},
        {kTableCpt4, "99213\n99201\n", 203,
         "CPT4: ERROR: Data file data file (%P) is not sorted in ascending order (99213 > "
         "99201)\nPlease notify Corvix to download an upgrade."},
        {kTableCpt4Medicaid, "99213\n99213\n", 202,
         "CPT4 Medicaid: ERROR: Data file %PPlease notify Corvix to download an upgrade."},
        {kTableCpt4Medicaid, "99213\n99201\n", 203,
         "CPT4 Medicaid: ERROR: Data file data file (%P) is not sorted in ascending order (99213 "
         "> 99201)\nPlease notify Corvix to download an upgrade."},
        {kTableIcd9, "250.00\n250.00 D\n", 202,
         "ICD9: ERROR: Data file %P contains a duplicate code '250.00'\nPlease notify Corvix to "
         "download an upgrade."},
        {kTableIcd9Ibc, "401.9\n250.00\n", 203,
         "ICD9: ERROR: Data file %P is not sorted in ascending order (401.9 > 250.00)\nPlease "
         "notify Corvix to download an upgrade."},
        {kTableIcd9Proc, "01.0\n01.0\n", 202,
         "ICD9 Procedure: ERROR: Data file %P contains a duplicate code (01.0)Please notify "
         "Corvix to download an upgrade."},
        {kTableIcd9Proc, "44.1\n01.0\n", 203,
         "ICD9 Procedure: ERROR: Data file %P is not sorted in ascending order (44.1 > "
         "01.0)\nPlease notify Corvix to download an upgrade."},
        {kTableModifier, "GA\nGA\n", 202,
         "Modifier: ERROR: Data file %P contains a duplicate code (GA)Please notify Corvix to "
         "download an upgrade."},
        {kTableModifier, "GA\n22\n", 203,
         "Modifier: ERROR: Data file data file (%P) is not sorted in ascending order (GA > "
         "22)\nPlease notify Corvix to download an upgrade."},
        // Plain byte order: lower case sorts after upper case.
        {kTableCpt4, "a0001\nB0001\n", 203,
         "CPT4: ERROR: Data file data file (%P) is not sorted in ascending order (a0001 > "
         "B0001)\nPlease notify Corvix to download an upgrade."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FreeCodeTables();
        const std::string directory = c.id == kTableModifier ? dir_ : DataDir();
        const std::string text = CodeTableTextPath(c.id, directory);
        Put(platform::fs::BaseName(text), c.text);
        // The same table comes up in several cases. With no cache in place the text has to be
        // read, and the check at the end of the loop shows that this load wrote none.
        std::filesystem::remove(CodeTableCachePath(c.id, directory));
        TheProcessLog().Open("w");
        const FatalReport report = ExpectFatal([&] { Touch(c.id, DataDir()); });
        TheProcessLog().Close();
        std::string line = c.line;
        line.replace(line.find("%P"), 2, text);
        EXPECT_EQ(report.code, c.code);
        EXPECT_EQ(report.flags, GetCodeTableSpec(c.id).catalogFlags);
        EXPECT_EQ(report.message, "Fatal error in " + line + ".");
        std::string logged = "\t" + line + "\n";
        // The log has CR LF where the message has a line feed, also inside the text. After the
        // insertion the line feed stands at at + 1, so the search goes on from at + 2; starting
        // any earlier would find the same one again without end.
        for (size_t at = logged.find('\n'); at != std::string::npos; at = logged.find('\n', at + 2))
            logged.insert(at, "\r");
        EXPECT_EQ(Log(), logged);
        // A load that stops leaves nothing behind, neither a table in memory nor, as checked next,
        // a cache on disk.
        EXPECT_EQ(LoadedCodeTable(c.id), nullptr);
        EXPECT_FALSE(std::filesystem::exists(CodeTableCachePath(c.id, directory)));
    }
}

TEST_F(CodeTablesTest, MalformedCodesStopWithTheirMessages) {
    struct Case {
        const char* file;
        const char* code;
        int message;
        const char* text; // after "<table>: ERROR: "
    };
    // For ICD9 codes the base decides whether a point is required. Three characters such as 250
    // may stand alone, a fourth digit needs a point, and an E code has a base of four, so E84 is
    // refused where the IBC table accepts E849.
    const Case cases[] = {
        {"cpt4.dat", "992134", 210, "Code is too long [992134]"},
        {"cpt4m.dat", "992134", 210, "Code is too long [992134]"},
        {"mod00.dat", "GAB", 210, "Code is too long [GAB]"},
        {"icd9.dat", "25A.00", 211, "Code not numeric [25A.00]"},
        {"icd9.dat", "2500", 212, "Code is missing a decimal point in [2500]"},
        {"icd9.dat", "E84", 212, "Code is missing a decimal point in [E84]"},
        {"icd9.dat", "250.001", 213, "Too many places after decimal point in [250.001]"},
        {"icd9.dat", "25000.1", 214, "Too many places before decimal point in [25000.1]"},
        {"icd9_ibc.dat", "E12", 212, "Code is missing a decimal point in [E12]"},
        {"icd9_ibc.dat", "XXXX", 211, "Code not numeric [XXXX]"},
        {"icd9proc.dat", "011", 212, "Code is missing a decimal point in [011]"},
        {"icd9proc.dat", "01.123", 213, "Too many places after decimal point in [01.123]"},
        {"icd9proc.dat", "011.1", 214, "Too many places before decimal point in [011.1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        FreeCodeTables();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Put(c.file, std::string(c.code) + "\n");
        const std::string file = c.file;
        const FatalReport report = ExpectFatal([&] {
            uint32_t word = 0;
            int expected = 0;
            // The code asked for is well formed in each branch, so the report can only come from
            // the line in the text.
            if (file == "cpt4.dat") LookupCpt4Code("99213", word, DataDir(), true);
            if (file == "cpt4m.dat") LookupCpt4MedicaidCode("99213", word, DataDir());
            if (file == "mod00.dat") LookupModifierCode("22", word, "99213", 0, dir_);
            if (file == "icd9.dat") LookupIcd9Code("250.00", word, expected, DataDir());
            if (file == "icd9_ibc.dat") LookupIcd9IbcCode("250.00", word, expected, DataDir());
            if (file == "icd9proc.dat") LookupIcd9ProcCode("01.0", word, expected, DataDir());
        });
        EXPECT_EQ(report.code, c.message);
        // The table name before this part varies, so the search starts at the severity.
        EXPECT_NE(report.message.find(std::string(": ERROR: ") + c.text), std::string::npos)
            << report.message;
        // The two full stops are intended: one ends the message and the other is added by the
        // fatal report around it.
        EXPECT_TRUE(report.message.ends_with("Please notify Corvix to download an upgrade.."))
            << report.message;
        const std::string cacheName = file.substr(0, file.size() - 4) + ".bdf";
        EXPECT_FALSE(Has(cacheName));
    }
}

TEST_F(CodeTablesTest, CacheWriteFailureStopsAndLeavesNoCache) {
    Put("cpt4.dat", "99213 D\n");
    // A nonzero result makes the file operation fail with that error number, and 0 lets it go
    // ahead. Only writes of this one cache are hit, so the text can still be read.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.ends_with("cpt4.bdf") ? 28 /* ENOSPC */ : 0;
    });
    const FatalReport report = ExpectFatal([&] { Touch(kTableCpt4, DataDir()); });
    // The hook has to go before the last lookup of the test, which must be able to write the
    // cache.
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(report.code, 207);
    EXPECT_EQ(report.message, "Fatal error in CPT4: ERROR: Unable to create binary data file " +
                                  DataDir() + "cpt4.bdf..");
    EXPECT_EQ(LoadedCodeTable(kTableCpt4), nullptr);
    // The star behind .bdf also matches names that carry something after the extension, so a
    // leftover temporary file of that form would be noticed.
    EXPECT_EQ(platform::fs::FindFiles(dir_, "*.bdf*"), std::vector<std::string>{});
    // The next run rebuilds it.
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x00050000u);
}

// ---- hostile caches ---------------------------------------------------------------------------

TEST_F(CodeTablesTest, CachesWhoseCountsDoNotMatchTheirSizeStopWith208) {
    const std::string entry = std::string("99213\0\0\0", 8) + Le32(0x07FB0000);
    const std::string index = std::string("9\0\0\0", 4) + Le32(0);
    // The correct file has 28 bytes: 4 for the count, 12 for the entry, 4 for the second count and
    // 8 for the index record. The list below is made of departures from it.
    const std::string good = Le32(1) + entry + Le32(1) + index;
    const std::vector<std::string> bad = {
        "",
        Le32(1),
        Le32(0xFFFFFFFF) + entry + Le32(1) + index, // negative count
        Le32(0x7FFFFFFF) + entry + Le32(1) + index, // far beyond the file
        Le32(2) + entry + Le32(1) + index,
        Le32(1) + entry + Le32(2) + index,
        Le32(1) + entry + Le32(0x80000000) + index,
        good + "x", // more than the counts say
        good.substr(0, good.size() - 1),
    };
    // The text has to exist and be older than the caches, because a missing or newer one would
    // lead to a rebuild and the bytes under test would never be read.
    Put("cpt4.dat", "");
    SetTime("cpt4.dat", 0);
    for (const std::string& bytes : bad) {
        SCOPED_TRACE(bytes.size());
        FreeCodeTables();
        Put("cpt4.bdf", bytes);
        SetTime("cpt4.bdf", 10);
        const FatalReport report = ExpectFatal([&] { Touch(kTableCpt4, DataDir()); });
        EXPECT_EQ(report.code, 208);
        EXPECT_EQ(report.message, "Fatal error in CPT4: ERROR: Unable to read binary data file " +
                                      DataDir() + "cpt4.bdf..");
        EXPECT_EQ(LoadedCodeTable(kTableCpt4), nullptr);
    }
    FreeCodeTables();
    Put("cpt4.bdf", good);
    SetTime("cpt4.bdf", 10);
    // The unaltered bytes load under the same conditions, so the stops above come from the counts
    // and sizes. The text is empty, so the word can only be from the cache.
    EXPECT_EQ(Cpt4Word(DataDir(), "99213"), 0x07FB0000u);
}

TEST_F(CodeTablesTest, CacheThatCannotBeOpenedStopsWith206) {
    Put("cpt4.dat", "99213\n");
    Touch(kTableCpt4, DataDir());
    FreeCodeTables();
    // Makes the cache built just now the current one, so the next load opens it instead of the
    // text. The hook then fails that open, which is reported as 206 and kept apart from 208 for a
    // cache that opens but cannot be read.
    SetTime("cpt4.dat", 0);
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Open && path.ends_with("cpt4.bdf") ? 5 /* EIO */ : 0;
    });
    const FatalReport report = ExpectFatal([&] { Touch(kTableCpt4, DataDir()); });
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(report.code, 206);
    EXPECT_EQ(report.message, "Fatal error in CPT4: ERROR: Unable to open binary data file " +
                                  DataDir() + "cpt4.bdf..");
}

TEST_F(CodeTablesTest, IndexPointingOutsideTheEntriesFindsNothing) {
    const std::string entry = std::string("99213\0\0\0", 8) + Le32(0x07FB0000);
    Put("cpt4.dat", "");
    SetTime("cpt4.dat", 0);
    // With one entry, start 1 is just past the end, 0xFFFFFFFF becomes -1 when read as signed, and
    // 0x7FFFFFFF is the largest positive start. The counts fit the file size, so the cache loads
    // and the lookup itself has to turn these down.
    for (uint32_t start : {1u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        FreeCodeTables();
        Put("cpt4.bdf", Le32(1) + entry + Le32(1) + std::string("9\0\0\0", 4) + Le32(start));
        SetTime("cpt4.bdf", 10);
        uint32_t word = 0;
        EXPECT_EQ(LookupCpt4Code("99213", word, DataDir(), true), 1) << start;
    }
    // ICD entries whose texts fill their fields without a NUL.
    FreeCodeTables();
    Put("icd9.dat", "");
    SetTime("icd9.dat", 0);
    // The entry is a decimal part of two bytes, a base of four and two bytes of filling that are
    // nines here instead of NULs. Reading either field past its width would pick up those nines
    // and miss the code 9999.99.
    Put("icd9.bdf",
        Le32(1) + "99" + "9999" + "99" + Le32(1) + Le32(1) + std::string("9\0\0\0", 4) + Le32(0));
    SetTime("icd9.bdf", 10);
    uint32_t word = 0;
    int expected = 0;
    EXPECT_EQ(LookupIcd9Code("9999.99", word, expected, DataDir()), 0);
    EXPECT_EQ(LookupIcd9Code("9999.", word, expected, DataDir()), 1);
    // The base alone begins the stored code but does not complete it, so the full length is
    // reported: four characters and two decimals, not counting the point.
    EXPECT_EQ(expected, 6);
}

// ---- the catalogue ------------------------------------------------------------------------------

TEST_F(CodeTablesTest, CatalogueNamesSeveritiesAndUnknownCodes) {
    struct Case {
        int code;
        int flags;
        const char* text;
        const char* message;
        int flagsAfter;
    };
    // The flags carry the severity in the low bits, 1 for error, 2 for warning and 4 for
    // information, and the table name above them. 0x11 is thus an error of CPT4, and 0x12 further
    // down a warning of the same table. With no severity bit the place for it stays empty.
    const Case cases[] = {
        {204, 0x11, "", "CPT4: ERROR: Unable to allocate memory for indices", 0x11},
        {205, 0x09, "", "ICD9: ERROR: Unable to allocate memory for codes and restrictions", 0x09},
        {209, 0x81, "Q",
         "Modifier: ERROR: Restriction code invalid [Q]Please notify Corvix to "
         "download an upgrade.",
         0x81},
        {200, 0x44, "f", "Place of Service: INFORMATION:Unable to open data file f.", 0x44},
        {200, 0x402, "f", "TOS to CPT: WARNING:Unable to open data file f.", 0x402},
        {200, 0x806, "f", "POS to CPT: INFORMATION:Unable to open data file f.", 0x806},
        {206, 0x1000, "f", "Cim Insured: : Unable to open binary data file f.", 0x1000},
        {206, 0x2000, "f", "Cim Provider: : Unable to open binary data file f.", 0x2000},
        {206, 0x4000, "f", "Cim 26P: : Unable to open binary data file f.", 0x4000},
        {206, 0x8000, "f", "UB Cim HCPCs: : Unable to open binary data file f.", 0x8000},
        {206, 0, "f", ": : Unable to open binary data file f.", 0},
        {206, 0x30, "f", "CPT4: : Unable to open binary data file f.", 0x30}, // first name wins
        {199, 0x2, "f", ": WARNING: Unknown message code [199] - terminating MCE", 17},
    };
    for (const Case& c : cases) {
        // A copy is passed because the call can change it: an unknown code sets the flags to 17,
        // while known codes leave them alone.
        int flags = c.flags;
        EXPECT_EQ(FormatCodeTableMessage(c.code, flags, c.text), c.message);
        EXPECT_EQ(flags, c.flagsAfter);
    }

    // Without the error bit the message is only logged.
    TheProcessLog().Open("w");
    ReportCodeTableMessage(206, 0x12, "x.bdf");
    TheProcessLog().Close();
    EXPECT_EQ(Log(), "\tCPT4: WARNING: Unable to open binary data file x.bdf.\r\n");
    EXPECT_TRUE(fatals_.empty());

    // An unknown code is fatal whatever the flags said.
    const FatalReport report = ExpectFatal([] { ReportCodeTableMessage(300, 0x4, ""); });
    // 17 contains the error bit, which is what makes the report fatal although 0x4 asked for
    // information only. The text still says INFORMATION, as it goes by the flags that were passed
    // in.
    EXPECT_EQ(report.flags, 17);
    EXPECT_EQ(report.message, "Fatal error in : INFORMATION: Unknown message code [300] - "
                              "terminating MCE.");
}

TEST_F(CodeTablesTest, CountDataLinesSkipsCommentsAndBlankLines) {
    // The six are 99201, " #x", "99213 D", the two pieces of the long line and "last", which
    // counts without a line feed. The comment at the top and the three blank lines do not.
    Put("t.dat", "# head\n99201\n\n   \n\t\n #x\n99213 D\n" + std::string(600, '9') + "\nlast");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("t.dat"), "r"));
    // " #x" counts (its first character is a blank); the 601-character line is
    // two pieces.
    EXPECT_EQ(CountDataLines(file), 6);
    std::string line;
    // Counting leaves the file at its beginning again, so a caller can count first and then read
    // the same lines.
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "# head");
}

} // namespace
} // namespace corvix
