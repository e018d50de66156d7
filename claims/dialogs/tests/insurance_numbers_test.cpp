// The office numbers and their types over insDesc.dat and insData.dat, the
// office-number dialog's model, and the folder chooser.
#include "claims/dialogs/insurance_numbers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "folder_dialog.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/scripted_dialogs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ScriptedFolderChooser;

// Adds nothing of its own. ShellFixture supplies the directory dir_, the file helpers Put, Read,
// Has and Path that work in it, and prompter_, which records the message boxes.
class InsuranceNumbersTest : public testsupport::claims::ShellFixture {};

// Three types at positions 0 to 2; a number's type is such a position. In a picture, 9n stands for
// nine digits and 1a5n for one letter followed by five digits. A comma separates alternatives, so
// a Medicare Number may take either form.
const char kTypes[] = "Federal Tax ID|9n\r\nUPIN|1a5n\r\nMedicare Number|6n,1a5n\r\n";

// Loading stops at the first invalid line and returns false, keeping the types read before it:
// "Other" after the bad UPIN line is not loaded. A missing file is no error and gives an empty
// list.
TEST_F(InsuranceNumbersTest, DescriptionListLoadTable) {
    struct Case {
        const char* name;
        std::string file; // empty: no file
        bool result;
        std::vector<std::string> descriptions;
        std::string errorLine; // the invalid line as read, "" for no error
    };
    // The error quotes the line before trimming, with its CR LF read as a single line feed: "Tax
    // ID|   " keeps its three blanks and ends in \n.
    const std::vector<Case> cases = {
        {"missing file", "", true, {}, ""},
        {"two types, blanks trimmed",
         "  Tax ID |  9n \r\nUPIN|1a5n\r\n",
         true,
         {"Tax ID", "UPIN"},
         ""},
        {"nothing after the bar",
         "Tax ID|9n\r\nUPIN|\r\nOther|2n\r\n",
         false,
         {"Tax ID"},
         "UPIN|\n"},
        {"blank pictures", "Tax ID|   \r\n", false, {}, "Tax ID|   \n"},
        {"empty line", "Tax ID|9n\r\n\r\nUPIN|1a5n\r\n", false, {"Tax ID"}, "\n"},
        {"no description", "|9n\r\n", false, {}, "|9n\n"},
        {"no bar", "Tax ID 9n\r\n", false, {}, "Tax ID 9n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so the previous case's file has to go first. Removing a
        // file that does not exist is no error.
        std::filesystem::remove(Path("insDesc.dat"));
        if (!c.file.empty()) Put("insDesc.dat", c.file);
        CInsuranceNumberDescriptionList list;
        EXPECT_EQ(list.Load(dir_), c.result);
        // A wrong count ends the test here, before the loop would index past the expected
        // descriptions.
        ASSERT_EQ(list.GetCount(), static_cast<int>(c.descriptions.size()));
        for (int i = 0; i < list.GetCount(); ++i)
            EXPECT_EQ(list.GetDescription(i), c.descriptions[static_cast<size_t>(i)]);
        const std::string expected = c.errorLine.empty()
                                         ? ""
                                         : "Invalid line in insurance number description list <" +
                                               Path("insDesc.dat") + ">: invalid line is <" +
                                               c.errorLine + ">.";
        EXPECT_EQ(list.GetErrorText(), expected);
    }
}

// Unlike the description list, the data list reads on after an invalid line: Load() returns false,
// yet both A and B are held in the last case.
TEST_F(InsuranceNumbersTest, DataLoadTable) {
    struct Entry {
        std::string value;
        int type;
    };
    struct Case {
        const char* name;
        std::string file;
        bool result;
        std::vector<Entry> entries;
        std::string errorLine;
    };
    // Outer blanks are trimmed but those inside "12 345 678" stay. The type has to be present
    // without having to be a number: "ABC|x" loads with type 0, while "ABC|" is invalid.
    const std::vector<Case> cases = {
        {"missing file", "", true, {}, ""},
        {"values and types, outer blanks trimmed",
         "  12 345 678 | 1 \r\nA12345|2\r\n",
         true,
         {{"12 345 678", 1}, {"A12345", 2}},
         ""},
        {"a type that is no number is 0", "ABC|x\r\n", true, {{"ABC", 0}}, ""},
        {"empty type", "ABC|\r\n", false, {}, "ABC|\n"},
        {"empty value", " |3\r\n", false, {}, " |3\n"},
        // The lines after an invalid one are still read: the page saves what
        // it holds.
        {"empty line", "A|1\r\n\r\nB|2\r\n", false, {{"A", 1}, {"B", 2}}, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("insData.dat"));
        if (!c.file.empty()) Put("insData.dat", c.file);
        CInsuranceNumberData data;
        // Load() replaces what the list holds. This entry must be gone in every case, even when
        // the file is missing and nothing is read.
        data.Add("stale", 9);
        EXPECT_EQ(data.Load(dir_), c.result);
        ASSERT_EQ(data.GetCount(), static_cast<int>(c.entries.size()));
        for (int i = 0; i < data.GetCount(); ++i) {
            EXPECT_EQ(data.GetValue(i), c.entries[static_cast<size_t>(i)].value);
            EXPECT_EQ(data.GetType(i), c.entries[static_cast<size_t>(i)].type);
        }
        const std::string expected = c.errorLine.empty()
                                         ? ""
                                         : "Invalid line in insurance number data list <" +
                                               Path("insData.dat") + ">: invalid line is <" +
                                               c.errorLine + ">.";
        EXPECT_EQ(data.GetErrorText(), expected);
    }
}

TEST_F(InsuranceNumbersTest, SaveWritesCrLfLinesThatLoadBack) {
    CInsuranceNumberData data;
    data.Add("12 345 678", 1);
    data.Add("X", 0);
    data.Add("Z9", 65535);
    ASSERT_TRUE(data.Save(dir_)) << data.GetErrorText();
    // Values and types are written without blanks around the bar, and the last line ends in CR LF
    // like the others.
    EXPECT_EQ(Read("insData.dat"), "12 345 678|1\r\nX|0\r\nZ9|65535\r\n");

    CInsuranceNumberData back;
    ASSERT_TRUE(back.Load(dir_));
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetValue(0), "12 345 678");
    EXPECT_EQ(back.GetType(0), 1);
    // The largest 16-bit value comes back as itself; passed through a signed 16-bit type it would
    // turn into -1.
    EXPECT_EQ(back.GetType(2), 65535);

    // An existing file spelled in capitals is replaced, not joined by another.
    std::filesystem::rename(Path("insData.dat"), Path("INSDATA.DAT"));
    // Makes the list differ from the file on disk, so the check below shows that Save() really
    // wrote to the capitalised name.
    back.RemoveAt(0);
    ASSERT_TRUE(back.Save(dir_));
    EXPECT_EQ(Read("INSDATA.DAT"), "X|0\r\nZ9|65535\r\n");
    // Save() has to find the existing name regardless of case. On a file system that tells case
    // apart, it would otherwise leave two data files side by side.
    EXPECT_FALSE(Has("insData.dat"));
}

TEST_F(InsuranceNumbersTest, AFailedSaveReportsItAndKeepsTheFile) {
    Put("insData.dat", "OLD|1\r\n");
    // The hook returns an error number to make an operation fail and 0 to let it through. It fails
    // everything but reads on paths containing "insData", which also covers any other file whose
    // name includes that text.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op != platform::fs::Op::Read && path.find("insData") != std::string::npos ? EIO : 0;
    });
    CInsuranceNumberData data;
    data.Add("NEW", 2);
    // EXPECT lets the test go on after a failure and reach the line that removes the hook; ASSERT
    // would return first and leave it set.
    EXPECT_FALSE(data.Save(dir_));
    platform::fs::SetFaultHook(nullptr);
    EXPECT_NE(data.GetErrorText().find(Path("insData.dat")), std::string::npos)
        << data.GetErrorText();
    EXPECT_NE(data.GetErrorText().find("not saved"), std::string::npos);
    EXPECT_EQ(Read("insData.dat"), "OLD|1\r\n");
}

TEST_F(InsuranceNumbersTest, IndexLimitsAndTypeTests) {
    Put("insDesc.dat", kTypes);
    CInsuranceNumberDescriptionList types;
    ASSERT_TRUE(types.Load(dir_));
    // Three types make 0 to 2 valid, so -1 and 3 are the nearest positions outside. Both getters
    // answer with a fixed text instead of failing.
    for (int bad : {-1, 3}) {
        EXPECT_EQ(types.GetDescription(bad), "Invalid Position Specification");
        EXPECT_EQ(types.GetPictures(bad), "Invalid Position Specification");
    }
    EXPECT_EQ(types.GetPictures(2), "6n,1a5n");

    CInsuranceNumberData data;
    data.Add("A", 1);
    data.Add("B", 2);
    // A bad position gives type -1, which cannot be mistaken for the valid type 0.
    EXPECT_EQ(data.GetType(-1), -1);
    EXPECT_EQ(data.GetType(2), -1);
    EXPECT_EQ(data.GetValue(2), "Invalid Position Specification");
    // Changes at positions outside the list are ignored, below 0 as well as at the count itself,
    // so both entries survive these four calls.
    data.SetAt(-1, "X", 0);
    data.SetAt(2, "X", 0);
    data.RemoveAt(-1);
    data.RemoveAt(2);
    ASSERT_EQ(data.GetCount(), 2);
    data.SetAt(1, "C", 0);
    EXPECT_EQ(data.GetValue(1), "C");
    EXPECT_EQ(data.GetType(1), 0);

    // The second argument is a position to leave out, and -1 leaves out none. The types are now 1
    // and 0, so leaving out position 0 finds no other 1, and type 2 is gone since SetAt replaced
    // it.
    EXPECT_TRUE(data.HasType(1, -1));
    EXPECT_FALSE(data.HasType(1, 0)); // the edited entry itself does not count
    EXPECT_FALSE(data.HasType(2, -1));
    data.RemoveAt(0);
    // Removing an entry moves the later ones down, so C passes from position 1 to 0.
    EXPECT_EQ(data.GetValue(0), "C");
}

// Without insDesc.dat the list of types is empty and none can be selected. A value is filled in,
// so the missing type alone accounts for the refusal.
TEST_F(InsuranceNumbersTest, DialogWithoutTypesAsksForOne) {
    CInsuranceNumberDlg dialog(dir_);
    dialog.value = "123";
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.TypeEntries().empty());
    EXPECT_EQ(dialog.type, -1);
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Please Select a Number Type in the Combo Box Above"});
}

TEST_F(InsuranceNumbersTest, DialogChecksTheValueAgainstTheTypesPictures) {
    Put("insDesc.dat", kTypes);
    struct Case {
        // The type set before OnInitDialog(), which may be no position in the list.
        int given;
        int shown; // the type selected when the dialog opens
        std::string typed;
        bool accepted;
        std::string stored;
        std::string box;
    };
    // A given -1 selects the first type, but 7 lies past the three types and leaves none selected,
    // so OnOK() asks for one. "b12345" fails the picture 6n and passes 1a5n. "12345" has five
    // digits where 9n wants nine, and stays in the field after the refusal.
    const std::vector<Case> cases = {
        {-1, 0, "123456789", true, "123456789", ""},
        {1, 1, "a12345", true, "A12345", ""}, // upper-cased
        {2, 2, "b12345", true, "B12345", ""}, // the second picture
        {0, 0, "12345", false, "12345",
         "The format of the Federal Tax ID you entered is invalid. It must be 9 numeric digits"},
        {7, -1, "1", false, "1", "Please Select a Number Type in the Combo Box Above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        platform::prompt::ScriptedPrompter prompter;
        // Each case has its own prompter, so Texts() holds that case's boxes alone.
        SetShellPrompter(&prompter);
        CInsuranceNumberDlg dialog(dir_);
        dialog.type = c.given;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.TypeEntries(),
                  (std::vector<std::string>{"Federal Tax ID", "UPIN", "Medicare Number"}));
        EXPECT_EQ(dialog.type, c.shown);
        dialog.value = c.typed;
        EXPECT_EQ(dialog.OnOK(), c.accepted);
        EXPECT_EQ(dialog.value, c.stored);
        EXPECT_EQ(prompter.Texts(),
                  c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
    // The shell holds a pointer, and the last case's prompter ended with the loop, so the
    // fixture's own is put back.
    SetShellPrompter(&prompter_);
}

// DoModal() returns 1 when a usable folder was chosen and 2 otherwise. An unusable choice thus
// looks like Cancel to the caller.
TEST_F(InsuranceNumbersTest, FolderDialogTable) {
    struct Case {
        const char* name;
        std::string title;
        std::optional<std::string> chosen;
        int result;
        std::string shownTitle;
    };
    const std::string folder = Path("claims");
    // The path through claims/cvx/../.. leads back to the fixture's directory and so to
    // insDesc.dat, a file that exists but is no folder. The last path is 301 characters long. An
    // empty title is shown as "Open".
    const std::vector<Case> cases = {
        {"a folder", "Pick", folder, 1, "Pick"},
        {"cancelled", "Pick", std::nullopt, 2, "Pick"},
        {"not a folder of the file system", "", Path("nowhere"), 2, "Open"},
        {"a file", "", Path("claims/cvx/../../insDesc.dat"), 2, "Open"},
        {"too long to keep", "", "/" + std::string(300, 'a'), 2, "Open"},
    };
    // The file has to exist, or the "a file" case would be refused for a missing path instead of
    // for not being a folder.
    Put("insDesc.dat", kTypes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFolderChooser chooser;
        chooser.Plan(c.chosen);
        CFolderDialog dialog(chooser);
        dialog.title = c.title;
        dialog.initialSelection = Path("missing");
        // A value set beforehand shows that result is written only on success and keeps its old
        // content otherwise.
        dialog.result = "before";
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.result, c.result == 1 ? *c.chosen : "before");
        // The chooser opens once per DoModal(), even after an unusable choice; the user is not
        // asked again.
        ASSERT_EQ(chooser.calls.size(), 1u);
        EXPECT_EQ(chooser.calls[0].title, c.shownTitle);
        EXPECT_EQ(chooser.calls[0].initial, Path("missing"));
    }
}

} // namespace
} // namespace corvix
