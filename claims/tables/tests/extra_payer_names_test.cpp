// The extra payer names list xtraPr.dat: loading with its first-bad-line
// rule, saving with CR LF lines, and the lookups by name.
#include "claims/tables/extra_payer_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Copies the list out through GetCount and GetAt, so that a single comparison covers the number of
// items, their order, the names and the ids.
Items ItemsOf(const CExtraPayerNamesList& list) {
    Items items;
    for (int i = 0; i < list.GetCount(); ++i)
        items.emplace_back(list.GetAt(i)->GetName(), list.GetAt(i)->GetPayerId());
    return items;
}

// Fills the item through its setters and not through Parse, so punctuation in the name stays as
// given here.
std::unique_ptr<CExtraPayerNamesItem> Item(const std::string& name, const std::string& id) {
    auto item = std::make_unique<CExtraPayerNamesItem>();
    item->SetName(name);
    item->SetPayerId(id);
    return item;
}

class ExtraPayerNamesTest : public testsupport::claims::ShellFixture {
protected:
    // The message quotes the bad line as Load read it, so a line that had a line end must be
    // passed here with its "\n".
    std::string ErrorFor(const std::string& line) const {
        return "Invalid line in doctor information list <" + dir_ +
               "/xtraPr.dat>: invalid line is <" + line + ">.";
    }
    CExtraPayerNamesList list_;
};

TEST_F(ExtraPayerNamesTest, ParseTable) {
    struct Case {
        std::string line;
        bool valid;
        std::string name, payerId;
    };
    // Punctuation in a name turns into blanks, runs of blanks shrink to one and the ends are
    // trimmed: "Blue Cross, of N.M. " gives "Blue Cross of N M". The id is trimmed before it is
    // measured, so "  BCBSS  \n" counts as 5 characters, within the accepted 4 to 8. "A|B|CDEF"
    // fails although "B|CDEF" would have a fitting length of 6.
    const std::vector<Case> cases = {
        {"AETNA|60054", true, "AETNA", "60054"},
        {"  Blue Cross, of N.M. |  BCBSS  \n", true, "Blue Cross of N M", "BCBSS"},
        {"A|B|CDEF", false, "", ""}, // the id would hold the second bar
        {"NAME|ABCD", true, "NAME", "ABCD"},
        {"NAME|ABCDEFGH", true, "NAME", "ABCDEFGH"},
        {"NAME|ABC", false, "", ""},       // 3 characters
        {"NAME|ABCDEFGHI", false, "", ""}, // 9 characters
        {"NAME ABCD", false, "", ""},      // no bar
        {"NAME|", false, "", ""},          // nothing after it
        {"NAME|   ", false, "", ""},
        {"|ABCD", false, "", ""},
        {"(.,-)|ABCD", false, "", ""}, // nothing left of the name
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CExtraPayerNamesItem item;
        EXPECT_EQ(item.Parse(c.line), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(item.GetName(), c.name);
        EXPECT_EQ(item.GetPayerId(), c.payerId);
        std::string line;
        // Format adds no line end and writes the cleaned name, so a line with blanks or
        // punctuation does not come back as it was.
        item.Format(line);
        EXPECT_EQ(line, c.name + "|" + c.payerId);
    }
}

TEST_F(ExtraPayerNamesTest, LoadLeavesOutInvalidLinesAndReportsTheFirst) {
    struct Case {
        const char* name;
        std::string file;
        bool result;
        Items items;
        std::string badLine; // as read, with its line end
    };
    // The files end their lines with CR LF, yet the quoted bad line ends with "\n" alone. A false
    // result does not empty the list: the valid lines before and after the bad one are still
    // loaded.
    const std::vector<Case> cases = {
        {"good",
         "AETNA US HEALTH|60054\r\nBCBS-NM|BCBSS\r\nLAST LINE|ABCD",
         true,
         {{"AETNA US HEALTH", "60054"}, {"BCBS NM", "BCBSS"}, {"LAST LINE", "ABCD"}},
         ""},
        {"empty", "", true, {}, ""},
        {"id of 3",
         "AETNA|60054\r\nSHORT|ABC\r\nAFTER|ABCD\r\n",
         false,
         {{"AETNA", "60054"}, {"AFTER", "ABCD"}},
         "SHORT|ABC\n"},
        {"id of 9, then another bad line",
         "LONG|ABCDEFGHI\r\nAFTER|ABCD\r\n|ABCD\r\n",
         false,
         {{"AFTER", "ABCD"}},
         "LONG|ABCDEFGHI\n"},
        {"blank line",
         "AETNA|60054\r\n\r\nAFTER|ABCD\r\n",
         false,
         {{"AETNA", "60054"}, {"AFTER", "ABCD"}},
         "\n"},
        {"no bar", "AETNA 60054\r\n", false, {}, "AETNA 60054\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("xtraPr.dat", c.file);
        // One list serves all the cases, so Load has to replace what the previous case left:
        // "empty" expects no items right after "good" loaded three, and a later bad line has to
        // replace the earlier error text.
        EXPECT_EQ(list_.Load(dir_), c.result);
        EXPECT_EQ(ItemsOf(list_), c.items);
        EXPECT_EQ(list_.GetErrorText(), c.result ? "" : ErrorFor(c.badLine));
    }
}

TEST_F(ExtraPayerNamesTest, ALineLongerThanTheBufferIsInvalid) {
    // Read in pieces, its rest would be taken for an item of its own.
    const std::string name(494, 'N');
    // The reported piece is 494 + 3 = 497 characters, up to "|AB". The rest, "CD|WXYZ", would
    // parse as a valid item, so its absence from the list shows that the reader skips to the end
    // of the line.
    Put("xtraPr.dat", "FIRST|ABCD\r\n" + name + "|ABCD|WXYZ\r\nNEXT|ABCD\r\n");
    EXPECT_FALSE(list_.Load(dir_));
    EXPECT_EQ(ItemsOf(list_), (Items{{"FIRST", "ABCD"}, {"NEXT", "ABCD"}}));
    EXPECT_EQ(list_.GetErrorText(), ErrorFor(name + "|AB"));

    // The longest line that fits, with its line end, is read whole.
    const std::string fits(491, 'F');
    // 491 characters, "|ABCD" and the line feed make 497, the same length as the piece reported
    // above.
    Put("xtraPr.dat", fits + "|ABCD\r\n");
    EXPECT_TRUE(list_.Load(dir_));
    EXPECT_EQ(ItemsOf(list_), (Items{{fits, "ABCD"}}));
}

// Load reports success without a file, so a caller cannot tell an absent file from an empty one by
// the result.
TEST_F(ExtraPayerNamesTest, AMissingFileIsAnEmptyList) {
    EXPECT_TRUE(list_.Load(dir_));
    EXPECT_EQ(list_.GetCount(), 0);
    EXPECT_EQ(list_.GetAt(0), nullptr);
}

TEST_F(ExtraPayerNamesTest, SaveWritesCrLfLinesThatLoadBackTheSameItems) {
    Put("xtraPr.dat", "Aetna, U.S. Health|60054\r\nB.C./B.S. of NM | BCBSS \r\nSAME|00001\r\n");
    ASSERT_TRUE(list_.Load(dir_));
    list_.Add(Item("Typed As Is", "XYZ12"));
    // Saving with a trailing slash and loading without one must reach the same file, or the
    // comparisons below would read the old text.
    ASSERT_TRUE(list_.Save(dir_ + "/"));
    EXPECT_EQ(Read("xtraPr.dat"), "Aetna U S Health|60054\r\n"
                                  "B C B S of NM|BCBSS\r\n"
                                  "SAME|00001\r\n"
                                  "Typed As Is|XYZ12\r\n");
    CExtraPayerNamesList again;
    ASSERT_TRUE(again.Load(dir_));
    EXPECT_EQ(ItemsOf(again), ItemsOf(list_));

    // A name added with punctuation is kept as typed until it has been saved
    // and loaded again.
    CExtraPayerNamesList typed;
    typed.Add(Item("Typed, As-Is", "XYZ12"));
    ASSERT_TRUE(typed.Save(dir_));
    EXPECT_EQ(Read("xtraPr.dat"), "Typed, As-Is|XYZ12\r\n");
    ASSERT_TRUE(typed.Load(dir_));
    EXPECT_EQ(ItemsOf(typed), (Items{{"Typed As Is", "XYZ12"}}));

    CExtraPayerNamesList empty;
    // Saving an empty list still replaces the file: the line saved just before must be gone.
    ASSERT_TRUE(empty.Save(dir_));
    EXPECT_EQ(Read("xtraPr.dat"), "");
}

TEST_F(ExtraPayerNamesTest, AFailedSaveKeepsTheFileAndSaysWhy) {
    Put("xtraPr.dat", "OLD|ABCD\r\n");
    list_.Add(Item("NEW", "EFGH"));
    // Only writes fail; the hook returns 0 for the other operations and lets them through. Save
    // must therefore not destroy the old content before the new content has been written.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Write ? ENOSPC : 0;
    });
    EXPECT_FALSE(list_.Save(dir_));
    // The hook is not tied to the fixture object, so it is removed here. The check above is an
    // EXPECT because an ASSERT would leave the test with the hook still set.
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(list_.GetErrorText(),
              "Cannot open doctor information list file <" + dir_ + "/xtraPr.dat> for writting.");
    EXPECT_EQ(Read("xtraPr.dat"), "OLD|ABCD\r\n");
}

TEST_F(ExtraPayerNamesTest, FindIgnoresCaseAndRemoveDoesNot) {
    list_.Add(Item("Aetna", "00001"));
    list_.Add(Item("AETNA", "00002"));
    list_.Add(Item("Aetna", "00003"));
    // A null item is ignored, which keeps the count at 3.
    list_.Add(nullptr);
    ASSERT_EQ(list_.GetCount(), 3);
    ASSERT_NE(list_.FindByName("aetna"), nullptr);
    EXPECT_EQ(list_.FindByName("aetna")->GetPayerId(), "00001");
    // The name searched for is not trimmed: one trailing blank is enough to miss.
    EXPECT_EQ(list_.FindByName("AETNA "), nullptr);

    // Removal takes out both items spelled "Aetna", not just the first, and leaves "AETNA", which
    // the search below then finds.
    list_.RemoveByName("Aetna");
    EXPECT_EQ(ItemsOf(list_), (Items{{"AETNA", "00002"}}));
    EXPECT_EQ(list_.FindByName("aetna")->GetPayerId(), "00002");
    EXPECT_EQ(list_.GetAt(-1), nullptr);
    EXPECT_EQ(list_.GetAt(1), nullptr);
}

// An empty directory gives the bare file name, not a path from the root. A slash is added only if
// the directory does not already end in a slash or a backslash.
TEST(ExtraPayerNamesPath, JoinsTheDirectoryAndTheName) {
    EXPECT_EQ(CExtraPayerNamesList::FilePath(""), "xtraPr.dat");
    EXPECT_EQ(CExtraPayerNamesList::FilePath("/p"), "/p/xtraPr.dat");
    EXPECT_EQ(CExtraPayerNamesList::FilePath("/p/"), "/p/xtraPr.dat");
    EXPECT_EQ(CExtraPayerNamesList::FilePath("C:\\p\\"), "C:\\p\\xtraPr.dat");
}

} // namespace
} // namespace corvix
