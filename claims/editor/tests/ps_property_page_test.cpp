/*
 * Drives the statement settings page without a window: tests set its public fields, call the
 * handlers a click would reach, and check the fields or the saved PatStat.ini. Opening the page
 * fills the fields from the file, and OK checks them before writing it. Warnings go to the
 * fixture's prompter and file choices come from a scripted chooser, so no test waits for a user.
 */
#include <string>

#include "claims/editor/ps_options.h"
#include "claims/editor/ps_property_page.h"
#include "statement_fixture.h"
#include "testsupport/claims/scripted_dialogs.h"

namespace corvix {
namespace {

using testsupport::claims::ScriptedFileChooser;

class PsPropertyPageTest : public testing::StatementFixture {
protected:
    // Passed to every page by the tests. A browse with no planned answer behaves as if the user
    // had cancelled.
    ScriptedFileChooser chooser_;
};

// The file counts layouts from 1 and the list from 0, so 1 selects entry 0 and 7 selects entry 6.
// With seven entries, -1, 0 and 8 match nothing and leave the selection at -1. The list stays
// disabled while overwriting is off, even if an entry is selected.
TEST_F(PsPropertyPageTest, OpeningShowsTheSettingsAndALabelSetOnlyWhenItIsAnEntry) {
    struct Case {
        const char* labelBox;
        int selected;
    };
    for (const Case& c :
         {Case{"-1", -1}, Case{"0", -1}, Case{"1", 0}, Case{"7", 6}, Case{"8", -1}}) {
        Put("PatStat.ini", std::string("PatStatDir=/stmts/\r\nPatStatFilename=*.prn\r\n"
                                       "CustomerNumber=654321\r\nCreditCardBacking=YES\r\n"
                                       "LabelBoxOverwrite=NO\r\nLabelBoxNb=") +
                               c.labelBox + "\r\n");
        CPSPropertyPage page(chooser_);
        page.OnInitDialog();
        EXPECT_EQ(page.selectedLayout, c.selected) << c.labelBox;
        EXPECT_EQ(page.directory, "/stmts/");
        EXPECT_EQ(page.fileName, "*.prn");
        EXPECT_EQ(page.customerNumber, "654321");
        EXPECT_TRUE(page.yes);
        EXPECT_FALSE(page.no);
        EXPECT_FALSE(page.overwriteLabels);
        EXPECT_FALSE(page.layoutListEnabled);
    }
    EXPECT_EQ(CPSPropertyPage::LayoutTexts().size(), 7u);
}

TEST_F(PsPropertyPageTest, OverwriteWithoutALayoutWarnsAndStaysOpen) {
    CPSPropertyPage page(chooser_);
    page.OnInitDialog();
    // The handler reads the check box and does not toggle it, so the field has to be set before
    // the call, as a click would do.
    page.overwriteLabels = true;
    page.OnOverwriteLabels();
    EXPECT_TRUE(page.layoutListEnabled);
    EXPECT_FALSE(page.OnOK());
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0], "If you choose to overwrite the label box number, please "
                                    "select a value in the corresponding combo box.");
    // The check runs before anything is written, so a refused OK leaves no file behind.
    EXPECT_FALSE(Has("PatStat.ini"));
    // Unchecking clears the choice and disables the list.
    page.selectedLayout = 2;
    page.overwriteLabels = false;
    page.OnOverwriteLabels();
    EXPECT_EQ(page.selectedLayout, -1);
    EXPECT_FALSE(page.layoutListEnabled);
}

TEST_F(PsPropertyPageTest, OkSavesTheFixedLinesWithTheDirectorysSeparatorAndLoadsBackEqual) {
    CPSPropertyPage page(chooser_);
    page.OnInitDialog();
    page.directory = "/home/stmts";
    page.fileName = "*.txt";
    page.customerNumber = "A1B2C3";
    page.OnYes();
    page.overwriteLabels = true;
    page.OnOverwriteLabels();
    // Entry 3 is saved as LabelBoxNb=4, and opening the page again takes the one off.
    page.selectedLayout = 3;
    ASSERT_TRUE(page.OnOK());
    EXPECT_EQ(Read("PatStat.ini"), "PatStatDir=/home/stmts/\r\n"
                                   "PatStatFilename=*.txt\r\n"
                                   "CustomerNumber=A1B2C3\r\n"
                                   "CreditCardBacking=YES\r\n"
                                   "LabelBoxOverwrite=YES\r\n"
                                   "LabelBoxNb=4\r\n");
    CPSPropertyPage again(chooser_);
    again.OnInitDialog();
    EXPECT_EQ(again.directory, "/home/stmts/");
    EXPECT_EQ(again.fileName, page.fileName);
    EXPECT_EQ(again.customerNumber, page.customerNumber);
    EXPECT_TRUE(again.yes);
    EXPECT_TRUE(again.overwriteLabels);
    EXPECT_TRUE(again.layoutListEnabled);
    EXPECT_EQ(again.selectedLayout, 3);
}

// An empty selection of -1 is saved as 0 by the same shift of one, and reading 0 selects nothing
// again. An empty directory gets no separator, since a lone "/" would name the root.
TEST_F(PsPropertyPageTest, NothingSelectedSavesZeroAndAnEmptyDirectoryStaysEmpty) {
    CPSPropertyPage page(chooser_);
    page.OnInitDialog();
    page.OnYes();
    page.OnNo();
    EXPECT_TRUE(page.no);
    EXPECT_FALSE(page.yes);
    ASSERT_TRUE(page.OnOK());
    EXPECT_EQ(Read("PatStat.ini"), "PatStatDir=\r\nPatStatFilename=\r\nCustomerNumber=\r\n"
                                   "CreditCardBacking=NO\r\nLabelBoxOverwrite=NO\r\n"
                                   "LabelBoxNb=0\r\n");
}

// Seven characters are refused with one message, while the six of A1B2C3 are saved in the test
// above.
TEST_F(PsPropertyPageTest, ATooLongCustomerNumberStaysOpen) {
    CPSPropertyPage page(chooser_);
    page.customerNumber = "1234567";
    EXPECT_FALSE(page.OnOK());
    EXPECT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_FALSE(Has("PatStat.ini"));
}

TEST_F(PsPropertyPageTest, BrowseTakesTheChosenFilesDirectory) {
    CPSPropertyPage page(chooser_);
    page.directory = "/old/";
    page.OnBrowse(); // cancelled
    EXPECT_EQ(page.directory, "/old/");
    chooser_.Plan("/data/print/stmt0101.txt");
    page.OnBrowse();
    // Only the directory part of the chosen path is kept, with its closing separator; the file
    // name field is not involved.
    EXPECT_EQ(page.directory, "/data/print/");
    // The cancelled browse is recorded too, so the planned one is the second call, at index 1.
    ASSERT_EQ(chooser_.Calls().size(), 2u);
    EXPECT_EQ(chooser_.Calls()[1].kind, "open");
    EXPECT_EQ(chooser_.Calls()[1].spec.defaultName, "claims");
}

} // namespace
} // namespace corvix
