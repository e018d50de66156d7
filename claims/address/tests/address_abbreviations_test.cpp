// Loading address.list: plain and zipped (by Python's zipfile), the failure
// texts, exact and case-sensitive entries, and the sizing of the word sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/address/address_parser.h"
#include "platform/process/process.h"
#include "testsupport/claims/address_test_list.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Each test writes a list file into the fixture's directory, loads it through Load and checks the
// parser's word sets, its error text and the channel that took the failure: corvix.out when a log
// was passed, the prompter when not. The fixture's parser keeps its state between loads within one
// test, so a second load starts from what the first one left. The bucket-count table needs neither
// files nor fixture, because it calls a static function.
class AddressAbbreviationsTest : public testsupport::claims::ShellFixture {
protected:
    // Writes `name` as a ZIP archive holding a member of the same name.
    void PutZipped(const std::string& name, const std::string& bytes) {
        // Path, member name and content travel as separate arguments, so the script needs no
        // quoting. The member gets the bare name, not the path, because the loader looks for a
        // member named like the archive.
        auto result = platform::process::RunProgramAndWait(
            {"python3", "-c",
             "import sys, zipfile\n"
             "data = sys.argv[3].encode('latin-1')\n"
             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    z.writestr(sys.argv[2], data)\n",
             Path(name), name, bytes});
        // A fatal assertion leaves only this helper, not the calling test, which then goes on to
        // its own load.
        ASSERT_TRUE(result.started) << result.error;
        ASSERT_EQ(result.exitCode, 0);
    }
    bool Load(bool zipped = false, bool withLog = true) {
        if (withLog) TheProcessLog().Open("w");
        // The result is held in a variable so that the log is closed on success and failure alike
        // before a test reads the file.
        const bool ok =
            parser_.LoadAddressAbbreviation(dir_, zipped, withLog ? &TheProcessLog() : nullptr);
        TheProcessLog().Close();
        return ok;
    }
    // A log that was never created and an empty one both give "", so a check for "" accepts
    // either.
    std::string Log() const { return Has("corvix.out") ? Read("corvix.out") : ""; }

    CAddressParser parser_{"address.list", "Address Abbreviations"};
};

TEST_F(AddressAbbreviationsTest, ZippedListLoads) {
    PutZipped("address.list", testsupport::claims::kTestAddressList);
    ASSERT_TRUE(Load(true)) << parser_.GetErrorText();
    // Keys are sorted by character code, and "." comes before "O", so "P.O. BOX" precedes "PO
    // BOX".
    EXPECT_EQ(parser_.PoBoxSet().Keys(), (std::vector<std::string>{"BOX", "P.O. BOX", "PO BOX"}));
    EXPECT_EQ(parser_.StreetSet().Keys(), std::vector<std::string>{"ST"});
    EXPECT_EQ(parser_.DirectionsSet().Keys(), std::vector<std::string>{"N"});
    EXPECT_EQ(parser_.SuiteSet().Keys(), std::vector<std::string>{"STE"});
    EXPECT_TRUE(parser_.IsPoBoxAddress("PO BOX 12"));
    EXPECT_EQ(Log(), "");
}

TEST_F(AddressAbbreviationsTest, PlainFileReadAsZippedIsAnOpenFailure) {
    Put("address.list", testsupport::claims::kTestAddressList);
    EXPECT_FALSE(Load(true));
    // This text names the bare file, while the one for a missing file carries the directory too.
    EXPECT_EQ(parser_.GetErrorText(), "Could not open Address Abbreviations file <address.list>.");
    EXPECT_EQ(Log(), "Could not open Address Abbreviations file <address.list>.\r\n");
}

TEST_F(AddressAbbreviationsTest, MissingFileToLogOrBox) {
    EXPECT_FALSE(Load());
    const std::string text = "Cannot find Address Abbreviations file <" + dir_ + "/address.list>.";
    EXPECT_EQ(parser_.GetErrorText(), text);
    EXPECT_EQ(Log(), text + "\r\n");
    EXPECT_TRUE(prompter_.History().empty());

    EXPECT_FALSE(Load(false, /*withLog=*/false));
    // Fatal on a mismatch, because the next line indexes the first history entry.
    ASSERT_EQ(prompter_.Texts(), std::vector<std::string>{text});
    EXPECT_EQ(prompter_.History()[0].buttons, platform::prompt::Buttons::Ok);
}

TEST_F(AddressAbbreviationsTest, ListNamedInAnotherCaseIsFound) {
    Put("ADDRESS.LIST", testsupport::claims::kTestAddressList);
    EXPECT_TRUE(Load()) << parser_.GetErrorText();
}

TEST_F(AddressAbbreviationsTest, MissingPoBoxSection) {
    Put("address.list", "[street abbreviations]\nST\n[directions]\nN\n[suite designations]\nSTE\n");
    EXPECT_FALSE(Load());
    EXPECT_EQ(Log(), "Failed in LoadAddressAbbreviation of pobox \r\n");
    // The street section is present and filled, yet its set stays empty when the PO box section is
    // missing.
    EXPECT_EQ(parser_.StreetSet().Count(), 0u);
    // Without a log the box shows the error text, empty for a missing section.
    EXPECT_FALSE(Load(false, /*withLog=*/false));
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{""});
}

TEST_F(AddressAbbreviationsTest, EmptySectionsFailQuietlyAndKeepWhatLoaded) {
    // An empty directions section fails the load, though no parsing step
    // uses the set.
    Put("address.list",
        "[pobox abbreviations]\nPO BOX\n[street abbreviations]\nST\nAVE\n[directions]\n# none\n\n"
        "[suite designations]\nSTE\n");
    EXPECT_FALSE(Load());
    // Only the return value tells of this failure; comment and blank lines do not count as
    // entries.
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(parser_.PoBoxSet().Count(), 1u);
    EXPECT_EQ(parser_.StreetSet().Count(), 2u);
    EXPECT_EQ(parser_.DirectionsSet().Count(), 0u);
    EXPECT_TRUE(parser_.IsPoBoxAddress("PO BOX 1"));

    // An empty PO box section is reported like a missing one.
    Put("address.list", "[pobox abbreviations]\n\n[street abbreviations]\nST\n");
    EXPECT_FALSE(Load());
    EXPECT_EQ(Log(), "Failed in LoadAddressAbbreviation of pobox \r\n");
}

TEST_F(AddressAbbreviationsTest, EntriesAreExactAndCaseSensitive) {
    Put("address.list", "[pobox abbreviations]\nPO  BOX\npo box\nDRAWER # comment\n"
                        "[street abbreviations]\nST\n[directions]\nN\n[suite designations]\nSTE\n");
    ASSERT_TRUE(Load()) << parser_.GetErrorText();
    // Two blanks inside an entry: kept as written, never matched by a
    // phrase of words joined with single blanks.
    EXPECT_TRUE(parser_.IsPoBoxAbbreviation("PO  BOX"));
    EXPECT_FALSE(parser_.IsPoBoxAddress("PO  BOX 12"));
    // The phrases tried are "PO BOX 12", "PO BOX" and "PO", then "BOX 12" and "BOX"; none equals
    // an entry.
    EXPECT_FALSE(parser_.IsPoBoxAddress("PO BOX 12"));
    // Lower case matches only lower case.
    EXPECT_TRUE(parser_.IsPoBoxAddress("po box 12"));
    EXPECT_FALSE(parser_.IsPoBoxAbbreviation("PO BOX"));
    // Matches only because the comment and the blank before it are cut from the entry.
    EXPECT_TRUE(parser_.IsPoBoxAddress("DRAWER 5"));
    EXPECT_EQ(parser_.PoBoxSet().Count(), 3u);
}

TEST_F(AddressAbbreviationsTest, SetsAreSizedToTheirLineCount) {
    std::string list = "[pobox abbreviations]\n";
    for (int i = 0; i < 2000; ++i)
        list += "BOX" + std::to_string(i) + "\n";
    list += "[street abbreviations]\nA\nB\nC\nD\nE\n[directions]\nN\n[suite designations]\nSTE\n";
    Put("address.list", list);
    ASSERT_TRUE(Load()) << parser_.GetErrorText();
    // 2000 * 6 / 5 is 2400; the table's 2333 is too small, so the next prime is taken.
    EXPECT_EQ(parser_.PoBoxSet().HashTableSize(), 2801u);
    EXPECT_EQ(parser_.PoBoxSet().Count(), 2000u);
    // 5 * 6 / 5 is 6, below the smallest prime, so the minimum of 11 applies.
    EXPECT_EQ(parser_.StreetSet().HashTableSize(), 11u);
    EXPECT_TRUE(parser_.IsPoBoxAbbreviation("BOX1999"));
}

TEST(AbbreviationSet, TableSizes) {
    // The rows sit on both sides of a step, with integer division: 9 lines give 10 and so 11
    // buckets, 10 give 12 and so 17; 1609 give 1930, 1610 give 1932. From 6000000 lines on the
    // product exceeds the last prime, which is then used as the cap.
    struct {
        unsigned lines, buckets;
    } cases[] = {
        {0, 11},
        {1, 11},
        {9, 11},
        {10, 17},
        {2000, 2801},
        {1609, 1931},
        {1610, 2333},
        {6000000, 7199369},
        {5999474, 7199369},
        {7000000, 7199369},
    };
    for (auto c : cases)
        EXPECT_EQ(CAbbreviationSet::HashTableSizeFor(c.lines), c.buckets) << c.lines;
}

TEST_F(AddressAbbreviationsTest, LoadingTwiceEqualsLoadingOnce) {
    Put("address.list", testsupport::claims::kTestAddressList);
    ASSERT_TRUE(Load());
    const auto once = parser_.PoBoxSet().Keys();
    const unsigned size = parser_.PoBoxSet().HashTableSize();
    ASSERT_TRUE(Load());
    EXPECT_EQ(parser_.PoBoxSet().Keys(), once);
    EXPECT_EQ(parser_.PoBoxSet().HashTableSize(), size);
    EXPECT_EQ(parser_.SuiteSet().Count(), 1u);

    parser_.ClearAbbreviations();
    EXPECT_EQ(parser_.PoBoxSet().Count(), 0u);
    EXPECT_FALSE(parser_.IsPoBoxAddress("PO BOX 12"));
}

} // namespace
} // namespace corvix
