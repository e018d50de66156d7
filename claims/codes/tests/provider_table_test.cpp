// The provider-id translation table: its cache against the independent
// writer and hand-written bytes, the defects that stop the program, when the
// cache is trusted, its release with the code tables, the lookup and hostile
// caches.
#include "claims/codes/provider_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/claims/codes/code_table_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::CodeTableFixture;

// Builds the four bytes lowest first, whatever the host's byte order: 3 becomes 03 00 00 00 and
// 0x80000000 becomes 00 00 00 80.
std::string Le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// A table line: 25 columns of physician name, then key and value.
std::string Line(const std::string& key, const std::string& value) {
    std::string name = "DR JONES ALBERT";
    // The name has 15 characters, so ten spaces are added and the key starts right after column
    // 25.
    name.resize(25, ' ');
    return name + key + " " + value;
}

// A lookup loads the table when it is not loaded yet, so the tests reach the parser, the cache
// writer and the cache reader through Lookup alone.
class ProviderTableTest : public CodeTableFixture {
protected:
    // Looks the id up in the fixture's program directory; "" when not found.
    std::string Lookup(const std::string& id) {
        // LookupDoctorId replaces the id with the value in the string it is given, so it works on
        // a copy. An entry whose value is empty comes back as "" too, just like an id that was not
        // found.
        std::string text = id;
        return LookupDoctorId(text, dir_) == 1 ? text : std::string();
    }
    std::string Text() const { return ProviderTableTextPath(dir_); }
    std::string Cache() const { return ProviderTableCachePath(dir_); }
};

TEST_F(ProviderTableTest, CacheEqualsTheIndependentWritersBytes) {
    // Comments, blank lines, the SALUD SEQ heading, CR LF line ends, long
    // values, a missing value and a last line without a line feed.
    Put("corvix_doctor.dat", "# provider ids\r\n"
                             "SALUD SEQ  NAME             ID       DOC\r\n" +
                                 Line("10001", "A1") + "\r\n\r\n" + Line("10002", "B22") +
                                 "  # comment\r\n" + Line("1234567", "C333X") + "\r\n" +
                                 Line("20001", "") + "\r\n" + Line("2ABCDEFG", "D444") + "\r\n" +
                                 Line("M0001", "E555 extra") + "\r\n" + "   \r\n" +
                                 Line("Z0001", "F666"));
    ASSERT_TRUE(RunWriter({{"doctor", "corvix_doctor.dat", "doctor.expected"}}));
    // This lookup is what loads the text and writes the cache, so it has to come before the cache
    // is read back for the comparison.
    EXPECT_EQ(Lookup("10002"), "B22");
    const std::string ours = Read("corvix_doctor.bdf");
    EXPECT_EQ(ours, Read("doctor.expected"));
    ASSERT_NE(LoadedProviderTable(), nullptr);
    // The seven are 10001, 10002, 1234567, 20001, 2ABCDEFG, M0001 and Z0001. The key without a
    // value counts; the heading, the comment line and the blank lines do not.
    EXPECT_EQ(LoadedProviderTable()->entries.size(), 7u);
    EXPECT_TRUE(fatals_.empty());
}

TEST_F(ProviderTableTest, CacheBytesByHand) {
    Put("corvix_doctor.dat", Line("12345", "A123") + "\n" + Line("12346", "B12345") + "\n" +
                                 Line("9876543", "C1") + "\n");
    EXPECT_EQ(Lookup("12345"), "A123");
    // The layout is an entry count, 13-byte entries, an index count and 8-byte index records. An
    // entry is the key padded with zeros to 9 bytes and 4 bytes of value, so B12345 is cut to
    // B123. An index record pairs a first character with the position of its first entry: 1 starts
    // at 0 and 9 at 2. The explicit lengths keep the embedded zeros, at which a plain C string
    // would end.
    const std::string expected = Le32(3) +                              //
                                 std::string("12345\0\0\0\0A123", 13) + //
                                 std::string("12346\0\0\0\0B123", 13) + //
                                 std::string("9876543\0\0C1\0\0", 13) + //
                                 Le32(2) +                              //
                                 std::string("1\0\0\0", 4) + Le32(0) +  //
                                 std::string("9\0\0\0", 4) + Le32(2);
    EXPECT_EQ(Read("corvix_doctor.bdf"), expected);
}

TEST_F(ProviderTableTest, LookupCases) {
    Put("corvix_doctor.dat", Line("12345", "A123") + "\n" + Line("12345678", "B456") + "\n" +
                                 Line("55555", "C789") + "\n" + Line("ABCDE", "D000") + "\n");
    struct Case {
        const char* id;
        const char* result; // "" when not found
    };
    // The misses probe different edges: 1234567 lies between 12345 and 12345678 and shares their
    // prefix, so the whole key must match; 33333 has a first character no entry has; abcde shows
    // that case counts; 1234 and 123456789 are too short and too long.
    const Case cases[] = {
        {"12345", "A123"}, {"12345678", "B456"}, {"55555", "C789"}, {"ABCDE", "D000"},
        {"1234", ""},      {"123456789", ""},    {"12346", ""},     {"00000", ""},
        {"33333", ""},     {"ZZZZZ", ""},        {"abcde", ""},     {"1234567", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Lookup(c.id), c.result);
    }
    // Ids outside 5 to 8 characters are not looked up at all: the table
    // stays unloaded.
    FreeProviderTable();
    EXPECT_EQ(Lookup("1234"), "");
    EXPECT_EQ(LoadedProviderTable(), nullptr);
}

TEST_F(ProviderTableTest, DefectsStopWithTheirMessages) {
    struct Case {
        std::string text;
        int code;
        std::string message; // %P: the text file's path
    };
    // One defect each: descending keys, a repeated key, and a key of nine characters where eight
    // is the limit. The third message names no file, so it has no %P.
    const Case cases[] = {
        {Line("22222", "A") + "\n" + Line("11111", "B") + "\n", 203,
         ": ERROR: Data file data file (%P) is not sorted in ascending order (22222 > 11111)\n"
         "Please notify Corvix to download an upgrade."},
        {Line("11111", "A") + "\n" + Line("11111", "B") + "\n", 202,
         ": ERROR: Data file %P contains a duplicate code (11111)Please notify Corvix to "
         "download an upgrade."},
        {Line("11111", "A") + "\n" + Line("123456789", "B") + "\n", 210,
         ": ERROR: Code is too long [123456789]Please notify Corvix to download an upgrade."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A table still in memory would answer the lookup without reading the text of this case,
        // and a cache newer than the text would do the same, so both are cleared first.
        FreeCodeTables();
        Put("corvix_doctor.dat", c.text);
        std::filesystem::remove(Cache());
        TheProcessLog().Open("w");
        const FatalReport report = ExpectFatal([&] { Lookup("11111"); });
        TheProcessLog().Close();
        std::string message = c.message;
        if (const size_t at = message.find("%P"); at != std::string::npos)
            message.replace(at, 2, Text());
        EXPECT_EQ(report.code, c.code);
        EXPECT_EQ(report.flags, kCodeMsgError);
        // The report adds its opening words and a final period. The message itself starts with a
        // colon because no table name stands before it.
        EXPECT_EQ(report.message, "Fatal error in " + message + ".");
        // Only the first line is searched for in the log. Without a line feed, find returns npos
        // and substr yields the whole message.
        EXPECT_NE(Log().find(message.substr(0, message.find('\n'))), std::string::npos);
        EXPECT_EQ(LoadedProviderTable(), nullptr);
        // A defective text must leave no cache behind: a later run would find it newer than the
        // text and load it without seeing the defect.
        EXPECT_FALSE(Has("corvix_doctor.bdf"));
    }

    FreeCodeTables();
    std::filesystem::remove(Text());
    const FatalReport missing = ExpectFatal([&] { Lookup("11111"); });
    EXPECT_EQ(missing.code, kMsgCantOpenText);
    // The two periods at the end are expected: one closes the message and the other is added by
    // the report.
    EXPECT_EQ(missing.message, "Fatal error in : ERROR:Unable to open data file " + Text() + "..");
}

TEST_F(ProviderTableTest, CacheIsTrustedOnlyWhileNewerThanTheText) {
    Put("corvix_doctor.dat", Line("12345", "OLD1") + "\n");
    SetTime("corvix_doctor.dat", 0);
    EXPECT_EQ(Lookup("12345"), "OLD1");
    // The times are set by hand so that the order of the two files does not depend on how fast the
    // test runs. Here the cache at 100 is newer than the text at 0.
    SetTime("corvix_doctor.bdf", 100);
    FreeCodeTables();

    // An older text is not read, defective or not.
    Put("corvix_doctor.dat", Line("12345", "NEW1") + "\n" + Line("12345", "NEW2") + "\n");
    // Put has just rewritten the text, so its time is moved back to 50, below the cache's 100. The
    // text now repeats a key; reading it would be fatal, and the check of fatals_ at the end would
    // show it.
    SetTime("corvix_doctor.dat", 50);
    EXPECT_EQ(Lookup("12345"), "OLD1");
    FreeCodeTables();

    // Equal modification times rebuild.
    Put("corvix_doctor.dat", Line("12345", "NEW1") + "\n");
    // With both files at 100 the cache is not strictly newer, so the text wins and NEW1 is found.
    SetTime("corvix_doctor.dat", 100);
    SetTime("corvix_doctor.bdf", 100);
    EXPECT_EQ(Lookup("12345"), "NEW1");
    EXPECT_TRUE(fatals_.empty());
}

TEST_F(ProviderTableTest, FreeCodeTablesReleasesItAndTheNextFileLoadsItAgain) {
    Put("corvix_doctor.dat", Line("12345", "AAAA") + "\n");
    EXPECT_EQ(Lookup("12345"), "AAAA");
    ASSERT_NE(LoadedProviderTable(), nullptr);

    // While loaded, the table is not read again, even when its text is newer
    // than its cache.
    Put("corvix_doctor.dat", Line("12345", "BBBB") + "\n");
    // With the cache at 0 and the text at 5000, any reload would have to rebuild and give BBBB, so
    // AAAA below proves that the loaded table was used.
    SetTime("corvix_doctor.bdf", 0);
    SetTime("corvix_doctor.dat", 5000);
    EXPECT_EQ(Lookup("12345"), "AAAA");

    FreeCodeTables();
    EXPECT_EQ(LoadedProviderTable(), nullptr);
    EXPECT_EQ(Lookup("12345"), "BBBB");
    EXPECT_NE(LoadedProviderTable(), nullptr);
}

TEST_F(ProviderTableTest, HostileCaches) {
    Put("corvix_doctor.dat", "");
    // The text is empty and older than the caches set to 100 below, so each lookup reads the cache
    // under test and does not rebuild it.
    SetTime("corvix_doctor.dat", 0);
    const std::string entry("12345\0\0\0\0A123", 13);
    struct Case {
        const char* name;
        std::string bytes;
        bool fatal;
    };
    // The fatal cases have sizes that do not fit the bytes present: 0x7FFFFFFF entries of 13 bytes
    // would even overflow a 32-bit product, and one stray byte at the end is enough. The last two
    // have the right size but an index start outside the single entry, 7 or, read as signed, -1;
    // they only make the lookup fail.
    const Case cases[] = {
        {"empty", "", true},
        {"huge count", Le32(0x7FFFFFFF) + entry, true},
        {"negative count", Le32(0x80000000), true},
        {"short entries", Le32(2) + entry + Le32(0), true},
        {"index count beyond the file", Le32(1) + entry + Le32(5), true},
        {"trailing bytes", Le32(1) + entry + Le32(0) + "x", true},
        {"index start outside", Le32(1) + entry + Le32(1) + std::string("1\0\0\0", 4) + Le32(7),
         false},
        {"negative index start",
         Le32(1) + entry + Le32(1) + std::string("1\0\0\0", 4) + Le32(0xFFFFFFFF), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeCodeTables();
        Put("corvix_doctor.bdf", c.bytes);
        SetTime("corvix_doctor.bdf", 100);
        if (c.fatal) {
            const FatalReport report = ExpectFatal([&] { Lookup("12345"); });
            EXPECT_EQ(report.code, kMsgCantReadCache);
        } else {
            EXPECT_EQ(Lookup("12345"), "");
        }
    }
    FreeCodeTables();
    // The same entry with a valid index start of 0 is found, so the misses above come from the
    // index and not from the entry.
    Put("corvix_doctor.bdf", Le32(1) + entry + Le32(1) + std::string("1\0\0\0", 4) + Le32(0));
    SetTime("corvix_doctor.bdf", 100);
    EXPECT_EQ(Lookup("12345"), "A123");
}

} // namespace
} // namespace corvix
