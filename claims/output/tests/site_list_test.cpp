/*
 * Checks the fixed-column text file in which CSiteIDListSummary keeps its sites, by putting
 * siteId.dat in a prog directory, loading it and comparing the bytes after a save. Data goes from
 * line to SiteRecord and back, so cutting, padding and ids are checked both in memory and on disk.
 * A second list reloads what the first one saved, to show that the written form reads back the
 * same. The lists find the directory through options registered before the test body runs, and the
 * failure path is reached by a fault injected into file opening.
 */
#include "claims/output/site_list.h"

#include "claims/tables/app_options.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

namespace fs = platform::fs;

class SiteListTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        fs::MakeDirectory(Path("prog"));
        options_.CorvixDir = Path("prog"); // no trailing separator
        // The address of a member is handed over, so options_ must outlive every read of the
        // options during the test.
        SetAppOptions(&options_);
    }
    CAppOptions options_;
};

// A full line counted by hand: id in 0-5, name at 7, address 1 at 41,
// address 2 at 72, city at 103, state at 124, zip at 127, texts at 137, 168
// and 199; 219 characters.
const std::string kLine17 =
    "000017 NORTH CLINIC                      100 MAIN ST                    SUITE 4        "
    "                ALBUQUERQUE          NM 87101     T1                             "
    "T2                             T3                  ";

TEST_F(SiteListTest, SaveWritesFixedColumnsAndLoadReadsThemBack) {
    ASSERT_EQ(kLine17.size(), 219u);
    CSiteIDListSummary list;
    Put("prog/siteId.dat", kLine17 + "\r\n");
    list.Load();
    ASSERT_EQ(list.Sites().size(), 1u);
    const SiteRecord& site = list.Sites()[0];
    EXPECT_EQ(site.id, 17);
    EXPECT_EQ(site.texts,
              (std::array<std::string, 9>{"NORTH CLINIC", "100 MAIN ST", "SUITE 4", "ALBUQUERQUE",
                                          "NM", "87101", "T1", "T2", "T3"}));

    // Add after 17 gives 18; texts are cut to their widths.
    const std::string longName(40, 'N');
    // The 40-letter name is cut to 33, NMX to NM and the 12-digit zip to 9.
    EXPECT_EQ(list.Add({longName, "1 A ST", "", "SANTA FE", "NMX", "875011234567", "", "", ""}),
              18);
    EXPECT_TRUE(list.Save());
    // Each run of blanks fills a column: 1 A ST has 6 characters and needs 24 more for 30, SANTA
    // FE has 8 and needs 12 more for 20. A single blank separates the columns.
    const std::string line18 = "000018 " + std::string(33, 'N') + " 1 A ST" + std::string(24, ' ') +
                               " " + std::string(30, ' ') + " SANTA FE" + std::string(12, ' ') +
                               " NM 875011234 " + std::string(30, ' ') + " " +
                               std::string(30, ' ') + " " + std::string(20, ' ');
    ASSERT_EQ(line18.size(), 219u);
    EXPECT_EQ(Read("prog/siteId.dat"), kLine17 + "\r\n" + line18 + "\r\n");

    CSiteIDListSummary again;
    again.Load();
    ASSERT_EQ(again.Sites().size(), 2u);
    EXPECT_EQ(again.Sites()[1].texts[SiteRecord::kName], std::string(33, 'N'));
    EXPECT_EQ(again.Sites()[1].texts[SiteRecord::kZip], "875011234");
    // Load appends to what the list holds.
    again.Load();
    // Ids 17 and 18 are now held twice, since loading does not merge duplicates.
    EXPECT_EQ(again.Sites().size(), 4u);
}

TEST_F(SiteListTest, ATextEndsAtANulByteSoThatASaveKeepsTheSites) {
    std::string damaged = kLine17;
    // Five bytes replace five, so the columns after text 1 stay put. The explicit length keeps the
    // bytes after the NUL in the string.
    damaged.replace(137, 5, std::string("T1\0xy", 5)); // the first text: "T1", NUL, "xy"
    Put("prog/siteId.dat", damaged + "\r\n");
    CSiteIDListSummary list;
    list.Load();
    ASSERT_EQ(list.Sites().size(), 1u);
    EXPECT_EQ(list.Sites()[0].texts[SiteRecord::kText1], "T1");
    EXPECT_TRUE(list.Save());
    // Blanks take the place of the bytes from the NUL on, so the line is again the undamaged one.
    EXPECT_EQ(Read("prog/siteId.dat"), kLine17 + "\r\n");

    CSiteIDListSummary again;
    again.Load();
    ASSERT_EQ(again.Sites().size(), 1u);
    EXPECT_EQ(again.Sites()[0].texts, list.Sites()[0].texts);
    // Texts given to Add and Find end there too.
    EXPECT_EQ(again.Find({"NORTH CLINIC", "100 MAIN ST", "SUITE 4", "ALBUQUERQUE", "NM", "87101",
                          std::string_view("T1\0zz", 5), "T2", "T3"}),
              17);
}

TEST_F(SiteListTest, ANegativeIdKeepsTheTextsInTheirColumns) {
    std::string damaged = kLine17;
    // The sign takes one of the six id positions. A seventh character would push the name and
    // every later column one place to the right.
    damaged.replace(0, 6, "-00017");
    Put("prog/siteId.dat", damaged + "\r\n");
    CSiteIDListSummary list;
    list.Load();
    ASSERT_EQ(list.Sites().size(), 1u);
    EXPECT_EQ(list.Sites()[0].id, -17);
    EXPECT_TRUE(list.Save());
    EXPECT_EQ(Read("prog/siteId.dat"), damaged + "\r\n");
    CSiteIDListSummary again;
    again.Load();
    ASSERT_EQ(again.Sites().size(), 1u);
    EXPECT_EQ(again.Sites()[0].id, -17);
    EXPECT_EQ(again.Sites()[0].texts, list.Sites()[0].texts);
}

TEST_F(SiteListTest, FindComparesCutAndTrimmedTexts) {
    CSiteIDListSummary list;
    EXPECT_EQ(list.Find({"A", "", "", "", "", "", "", "", ""}), -1);
    // Numbering starts at 1 in an empty list.
    EXPECT_EQ(list.Add({"NORTH CLINIC", "100 MAIN ST", "", "ABQ", "NM", "87101", "", "", ""}), 1);
    EXPECT_EQ(list.Add({"SOUTH CLINIC", "9 ELM", "", "ABQ", "NM", "87102", "", "", ""}), 2);
    // Trailing blanks do not matter, letter case does, and a difference in the last text alone is
    // enough for -1.
    struct Case {
        SiteTexts texts;
        int32_t id;
    } cases[] = {
        {{"NORTH CLINIC", "100 MAIN ST", "", "ABQ", "NM", "87101", "", "", ""}, 1},
        {{"SOUTH CLINIC   ", "9 ELM  ", "  ", "ABQ", "NM", "87102", "", "", "   "}, 2},
        {{"SOUTH CLINIC", "9 ELM", "", "ABQ", "NM", "87102", "", "", "X"}, -1},
        {{"south clinic", "9 ELM", "", "ABQ", "NM", "87102", "", "", ""}, -1},
        // Past its width a text is not compared.
        {{"NORTH CLINIC", "100 MAIN ST", "", "ABQ", "NMX", "87101", "", "", ""}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.Find(c.texts), c.id) << c.texts[0];
}

TEST_F(SiteListTest, ShortLinesMissingFileAndFailedSave) {
    // Lines under 160 characters (the line end counted) are skipped; a
    // line of 160 that ends inside text 2 keeps what it has.
    const std::string short158 = kLine17.substr(0, 158);
    // The line end counts as one character: 158 + 1 = 159 is too short, 159 + 1 = 160 just enough.
    // The kept line stops at column 158, in the blanks of text 1, so texts 2 and 3 load empty.
    const std::string kept159 = "000003" + kLine17.substr(6, 153);
    Put("prog/siteId.dat", short158 + "\r\n" + kept159 + "\r\n\r\n");
    CSiteIDListSummary list;
    list.Load();
    ASSERT_EQ(list.Sites().size(), 1u);
    EXPECT_EQ(list.Sites()[0].id, 3);
    EXPECT_EQ(list.Sites()[0].texts[SiteRecord::kText1], "T1");
    EXPECT_EQ(list.Sites()[0].texts[SiteRecord::kText2], "");
    EXPECT_EQ(list.Sites()[0].texts[SiteRecord::kText3], "");

    // A missing file: an empty list and no message.
    CSiteIDListSummary other("other.dat");
    other.Load();
    EXPECT_TRUE(other.Sites().empty());
    EXPECT_TRUE(prompter_.History().empty());

    // A save that cannot create the file leaves it and says so.
    list.Add({"X", "", "", "", "", "", "", "", ""});
    // The hook returns an error number to make a call fail, or 0 to let it go ahead.
    fs::SetFaultHook([](fs::Op op, const std::string& path) {
        return op == fs::Op::Open && path.find("siteId.dat") != std::string::npos ? EACCES : 0;
    });
    EXPECT_FALSE(list.Save());
    fs::SetFaultHook(nullptr);
    ASSERT_EQ(prompter_.History().size(), 1u);
    // CorvixDir has no trailing separator, so the slash before the file name is added when the
    // path is built.
    EXPECT_EQ(prompter_.History()[0].text, "Cannot open/create file <" + Path("prog") +
                                               "/siteId.dat> to write list of site IDs.");
    // The list had gained a site, yet the file keeps its old bytes, even the lines that Load
    // skipped.
    EXPECT_EQ(Read("prog/siteId.dat"), short158 + "\r\n" + kept159 + "\r\n\r\n");

    FlagSiteListChanged();
    FreeSummaryObjectMap();
}

} // namespace
} // namespace corvix
