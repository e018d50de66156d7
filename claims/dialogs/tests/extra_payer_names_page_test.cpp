// The "Payer Names" page's model and its "Extra Payer Name Information"
// dialog: the sorted lines with their details, adding, editing and deleting
// through the scripted dialog, and the sheet's OK saving xtraPr.dat.
#include "claims/dialogs/extra_payer_names_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "claims/dialogs/extra_payer_info_dialog.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/scripted_dialogs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using platform::prompt::Answer;
using platform::prompt::Icon;
using Dialogs = testsupport::claims::ScriptedExtraPayerInfoDialogs;

// A payor.dat line: the name in columns 1-39, column 40, then the fields.
std::string PayorLine(std::string name, std::string payerId) {
    // resize pads with blanks or cuts, so the ID starts at column 41 whatever the name's length:
    // "AETNA" gets 35 blanks. The ID takes nine columns in the same way.
    name.resize(40, ' ');
    payerId.resize(9, ' ');
    return name + payerId + "000000 NOCD 0076 F NM\r\n";
}

// Builds an entry directly in memory for the dialog tests, which need no payor.dat; nothing is
// padded or cut here.
PayorEntry Payor(std::string name, std::string payerId) {
    PayorEntry e;
    e.name = std::move(name);
    e.payerId = std::move(payerId);
    return e;
}

// Longer text would be cut to the width; Pad("60054", 10) adds five blanks.
std::string Pad(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// Two of the four payers share the ID 60054, so a single extra name can have details of more than
// one line.
class ExtraPayerNamesPageTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // page_ is a member and exists before SetUp runs, so the payer file has to be read after
        // construction; a test may count on it from Open onwards.
        Put("payor.dat", PayorLine("AETNA", "60054") + PayorLine("AETNA HEALTH PLANS", "60054") +
                             PayorLine("BLUE CROSS OF NEW MEXICO", "BCBSS") +
                             PayorLine("MEDICARE PART A", "MCRA"));
    }
    std::vector<std::string> Lines() const { return page_.Lines(); }
    std::vector<std::string> Boxes() const { return prompter_.Texts(); }

    // Declared before page_, which is constructed with it; members are destroyed in reverse order,
    // so the page goes first.
    Dialogs dialogs_;
    CExtraPayerNamesPP page_{dialogs_};
};

TEST_F(ExtraPayerNamesPageTest, OpenSortsTheLinesAndShowsTheFirstOnesDetails) {
    Put("xtraPr.dat", "zeta care|MCRA\r\nAetna Inc.|60054\r\nblue cross|BCBSS\r\n");
    page_.Open();
    // The order ignores case, as the lower-case "blue cross" between the two others shows. Loading
    // also drops the full stop at the end of "Aetna Inc.".
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Aetna Inc", "blue cross", "zeta care"}));
    EXPECT_EQ(page_.SelectedLine(), 0);
    // The details are the names of all payers with the line's payer ID, joined by line breaks;
    // 60054 has two.
    EXPECT_EQ(page_.Details(), "AETNA\r\nAETNA HEALTH PLANS");
    EXPECT_EQ(page_.PayerIdText(), "60054");
    page_.SelectLine(2);
    EXPECT_EQ(page_.Details(), "MEDICARE PART A");
    EXPECT_EQ(page_.PayerIdText(), "MCRA");
    // Selecting -1 must empty both texts, or the details of the former line would stay on show.
    page_.SelectLine(-1);
    EXPECT_EQ(page_.Details(), "");
    EXPECT_EQ(page_.PayerIdText(), "");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExtraPayerNamesPageTest, AFileThatDidNotLoadWholeIsShownOnOpening) {
    const std::string advice = "\n\nOnly the names shown were read. OK keeps only the names "
                               "shown; the invalid lines will be removed from the file.";
    // One line has a payer ID of three characters, one short of the minimum of four; the other is
    // empty, which counts as invalid too and is not skipped quietly.
    for (const std::string bad : {"TWO|ABC", ""}) {
        SCOPED_TRACE(bad);
        // The prompter keeps its history across the passes of the loop, so each pass counts from
        // here.
        const size_t before = Boxes().size();
        Put("xtraPr.dat", "ONE|MCRA\r\n" + bad + "\r\nTHREE|MCRA\r\n");
        page_.Open();
        EXPECT_EQ(Lines(), (std::vector<std::string>{"ONE", "THREE"}));
        ASSERT_EQ(Boxes().size(), before + 1);
        // The quoted line has lost its carriage return but keeps its line feed, hence the "\n"
        // before the closing bracket.
        EXPECT_EQ(Boxes().back(), "Invalid line in doctor information list <" + dir_ +
                                      "/xtraPr.dat>: invalid line is <" + bad + "\n>." + advice);
        EXPECT_EQ(prompter_.History().back().icon, Icon::Warning);
        // OK keeps what is shown.
        EXPECT_TRUE(page_.Ok());
        // Saving writes the list in memory and so removes the bad line from the file for good, as
        // the warning announced.
        EXPECT_EQ(Read("xtraPr.dat"), "ONE|MCRA\r\nTHREE|MCRA\r\n");
    }
}

// Runs Add three times: accepted, refused as a duplicate, and cancelled. The page's list must grow
// in the first case alone.
TEST_F(ExtraPayerNamesPageTest, AddAppendsSelectsAndRefusesANameThatDiffersOnlyInCase) {
    Put("xtraPr.dat", "MEDICARE|MCRA\r\n");
    page_.Open();
    dialogs_.Plan(Dialogs::Enter("  Blue Cross, NM ", "BCBSS"));
    page_.Add();
    // Kept as typed (trimmed) until the list is saved and loaded again.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Blue Cross, NM", "MEDICARE"}));
    // The new item is appended to the list but sorts before "MEDICARE", so the selected line is 0
    // and not the last one.
    EXPECT_EQ(page_.SelectedLine(), 0);
    EXPECT_EQ(page_.Details(), "BLUE CROSS OF NEW MEXICO");
    EXPECT_EQ(page_.List().GetCount(), 2);

    // Same name in lower case with another payer ID: the refusal must also leave the existing
    // item's ID alone, which the check for MCRA below confirms.
    dialogs_.Plan(Dialogs::Enter("medicare", "60054"));
    page_.Add();
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "The name you entered is already in the list! It cannot be twice in "
                           "the list."});
    EXPECT_EQ(prompter_.History().back().icon, Icon::Information);
    EXPECT_EQ(page_.List().GetCount(), 2);
    EXPECT_EQ(page_.List().FindByName("MEDICARE")->GetPayerId(), "MCRA");

    // Cancel adds nothing.
    page_.Add();
    // No answer was planned for this run, and the scripted dialog then behaves as cancelled. It
    // still counts as a run, so the total is three.
    EXPECT_EQ(page_.List().GetCount(), 2);
    EXPECT_EQ(dialogs_.runs, 3);
    // Each Add opens the dialog empty, on the first payer.
    EXPECT_EQ(dialogs_.seen[0].name, "");
    EXPECT_EQ(dialogs_.seen[0].selected, 0);
}

TEST_F(ExtraPayerNamesPageTest, EditTakesTheNewNameAndPayerIdWithoutADuplicateCheck) {
    Put("xtraPr.dat", "ALPHA|MCRA\r\nBETA|60054\r\n");
    page_.Open();
    page_.SelectLine(1);
    dialogs_.Plan(Dialogs::Enter("alpha", "BCBSS"));
    page_.Edit();
    // The dialog opened on the item's name and the line of its payer id.
    ASSERT_EQ(dialogs_.seen.size(), 1u);
    EXPECT_EQ(dialogs_.seen[0].name, "BETA");
    EXPECT_EQ(dialogs_.seen[0].selected, 0);
    // With case ignored the two names are equal, and equal names stay in list order, so the edited
    // item remains second.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"ALPHA", "alpha"}));
    EXPECT_EQ(page_.SelectedLine(), 1);
    // The details come from the first item with that name, ignoring case.
    EXPECT_EQ(page_.PayerIdText(), "MCRA");
    // Read by position, because a search by name would return the first "ALPHA" and hide whether
    // the edit was stored.
    EXPECT_EQ(page_.List().GetAt(1)->GetName(), "alpha");
    EXPECT_EQ(page_.List().GetAt(1)->GetPayerId(), "BCBSS");
    EXPECT_TRUE(Boxes().empty());

    page_.SelectLine(-1);
    page_.Edit();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"The selection you are trying to edit is invalid."});
    // Still one run: without a selection the message appears and the dialog is not opened.
    EXPECT_EQ(dialogs_.runs, 1);
}

// After a deletion the selection goes to the line above, or stays at 0 when the first line was
// deleted.
TEST_F(ExtraPayerNamesPageTest, DeleteSelectsTheLineBeforeOrTheFirstLine) {
    struct Case {
        const char* name;
        std::string file;
        int select;
        std::vector<std::string> lines;
        int selected;
        std::string payerId;
    };
    const std::vector<Case> cases = {
        {"first", "A|MCRA\r\nB|60054\r\nC|BCBSS\r\n", 0, {"B", "C"}, 0, "60054"},
        {"middle", "A|MCRA\r\nB|60054\r\nC|BCBSS\r\n", 1, {"A", "C"}, 0, "MCRA"},
        {"last", "A|MCRA\r\nB|60054\r\nC|BCBSS\r\n", 2, {"A", "B"}, 1, "60054"},
        {"only", "A|MCRA\r\n", 0, {}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("xtraPr.dat", c.file);
        // Each case gets its own page, so no list or selection carries over from the one before.
        Dialogs dialogs;
        CExtraPayerNamesPP page(dialogs);
        page.Open();
        page.SelectLine(c.select);
        // Taken before Delete, as the question quotes the name and the line is gone afterwards.
        const std::string name = page.Lines()[static_cast<size_t>(c.select)];
        prompter_.Plan(Answer::Yes);
        page.Delete();
        EXPECT_EQ(prompter_.History().back().text,
                  "Are you sure you want to delete the line containing information for <" + name +
                      "> ?");
        EXPECT_EQ(prompter_.History().back().icon, Icon::Question);
        EXPECT_EQ(page.Lines(), c.lines);
        EXPECT_EQ(page.SelectedLine(), c.selected);
        EXPECT_EQ(page.PayerIdText(), c.payerId);
        EXPECT_EQ(page.List().GetCount(), static_cast<int>(c.lines.size()));
        if (c.lines.empty()) {
            EXPECT_EQ(page.Details(), "");
        }
    }
}

// Covers the two ways in which Delete changes nothing: the question answered No, and no line
// selected, where a message takes the question's place.
TEST_F(ExtraPayerNamesPageTest, DeleteAnsweredNoOrWithoutSelectionKeepsEverything) {
    Put("xtraPr.dat", "A|MCRA\r\n");
    page_.Open();
    prompter_.Plan(Answer::No);
    page_.Delete();
    EXPECT_EQ(Lines(), std::vector<std::string>{"A"});
    page_.SelectLine(-1);
    page_.Delete();
    EXPECT_EQ(Boxes().back(), "The selection you are trying to delete is invalid.");
    EXPECT_EQ(page_.List().GetCount(), 1);
}

// Cancel leaves the file alone but does not undo the added item in memory, so the Ok that follows
// on the same page writes both names.
TEST_F(ExtraPayerNamesPageTest, OkSavesInTheProgramDirectoryAndCancelDoesNot) {
    Put("xtraPr.dat", "A|MCRA\r\n");
    page_.Open();
    dialogs_.Plan(Dialogs::Enter("B", "BCBSS"));
    page_.Add();
    page_.Cancel();
    EXPECT_EQ(Read("xtraPr.dat"), "A|MCRA\r\n");
    EXPECT_TRUE(page_.Ok());
    EXPECT_EQ(Read("xtraPr.dat"), "A|MCRA\r\nB|BCBSS\r\n");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExtraPayerNamesPageTest, AFailedSaveShowsTheErrorAndKeepsThePreviousFile) {
    Put("xtraPr.dat", "A|MCRA\r\n");
    page_.Open();
    // Emptying the list first makes a lost file easy to tell: a save that went through would leave
    // no "A|MCRA" line behind.
    prompter_.Plan(Answer::Yes);
    page_.Delete();
    // Writes fail for every path as if the disk were full, while other operations still succeed.
    // The old content must survive a save that breaks off halfway.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string&) {
        return op == platform::fs::Op::Write ? ENOSPC : 0;
    });
    EXPECT_FALSE(page_.Ok());
    platform::fs::SetFaultHook(nullptr);
    EXPECT_EQ(Read("xtraPr.dat"), "A|MCRA\r\n");
    // Two prompts in all: the question from Delete and the error from Ok.
    ASSERT_EQ(prompter_.History().size(), 2u);
    EXPECT_EQ(prompter_.History().back().text,
              "Cannot open doctor information list file <" + dir_ + "/xtraPr.dat> for writting.");
    EXPECT_EQ(prompter_.History().back().icon, Icon::Warning);
}

// Tests the dialog's own logic on a payer list built in memory, without the page around it.
class ExtraPayerInfoDlgTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        payers_.Add(Payor("AETNA", "60054"));
        // This name has exactly 40 characters and fills its column, so the separating blank alone
        // keeps it apart from the ID.
        payers_.Add(Payor("A VERY LONG PAYER NAME THAT IS CUT AT 39", "ABCDEFGH"));
        payers_.Add(Payor("BLUE CROSS", "BCBSS"));
        // The dialog refers to the fixture's list through a pointer, so payers added later in a
        // test are available to it.
        dialog_.payers = &payers_;
    }
    CPayorData payers_;
    CExtraPayerInfoDlg dialog_;
};

TEST_F(ExtraPayerInfoDlgTest, LinesAreFixedColumnsAndTheGivenPayerIdIsSelected) {
    dialog_.name = "Aetna Inc";
    dialog_.payerId = "BCBSS";
    dialog_.Start();
    // Each line has 51 characters: 40 for the name, one blank, ten for the ID. The lines keep the
    // order of the payer list and are not sorted.
    EXPECT_EQ(dialog_.Lines(),
              (std::vector<std::string>{Pad("AETNA", 40) + " " + Pad("60054", 10),
                                        Pad("A VERY LONG PAYER NAME THAT IS CUT AT 39", 40) + " " +
                                            Pad("ABCDEFGH", 10),
                                        Pad("BLUE CROSS", 40) + " " + Pad("BCBSS", 10)}));
    EXPECT_EQ(dialog_.SelectedLine(), 2);
    EXPECT_EQ(dialog_.NameText(), "Aetna Inc");
}

TEST_F(ExtraPayerInfoDlgTest, AnUnknownPayerIdSelectsTheFirstLine) {
    // IDs are compared with case, so "bcbss" does not find "BCBSS" and falls back to the first
    // line like an unknown or empty ID.
    for (const char* id : {"NOSUCH", "", "bcbss"}) {
        SCOPED_TRACE(id);
        dialog_.payerId = id;
        dialog_.Start();
        EXPECT_EQ(dialog_.SelectedLine(), 0);
    }
    // Without payers there is no first line to fall back to, and the selection becomes -1.
    CPayorData none;
    dialog_.payers = &none;
    dialog_.Start();
    EXPECT_EQ(dialog_.SelectedLine(), -1);
}

// Runs each input through Ok. A refusal shows exactly one warning; an accepted input must also
// survive being saved and loaded.
TEST_F(ExtraPayerInfoDlgTest, OkChecksTheChoiceAndTrimsWhatItTakes) {
    struct Case {
        const char* typed;
        int line;
        bool ok;
        std::string box, name, payerId;
    };
    // Payer ids of 3, 4 and 9 characters besides those of 5 and 8.
    payers_.Add(Payor("THREE", "ABC"));
    payers_.Add(Payor("FOUR", "ABCD"));
    payers_.Add(Payor("NINE", "ABCDEFGHI"));
    const std::string enter = "You need to enter the Extra Payer Name, as it is spelled on your "
                              "claims.";
    auto badId = [](const std::string& id) {
        return "The payer id of the selected payer, '" + id +
               "', is not 4 to 8 characters long: it cannot be saved for an Extra Payer Name. "
               "Select another payer.";
    };
    // Payer IDs at both limits are accepted, "ABCD" with four characters and "ABCDEFGH" with
    // eight, while three and nine are refused. The '|' is refused because it separates name and ID
    // in the saved file and would split the line wrongly.
    const std::vector<Case> cases = {
        {"  Aetna, Inc. ", 1, true, "", "Aetna, Inc.", "ABCDEFGH"},
        {"X", 2, true, "", "X", "BCBSS"},
        {"X", 4, true, "", "X", "ABCD"},
        {"   ", 0, false, enter, "", ""},
        {"", 0, false, enter, "", ""},
        {"!!!", 0, false, "The Extra Payer Name needs at least one letter or digit.", "", ""},
        {"A|B PAYER", 0, false, "The Extra Payer Name cannot contain the character '|'.", "", ""},
        {"X", 3, false, badId("ABC"), "", ""},
        {"X", 5, false, badId("ABCDEFGHI"), "", ""},
        {"X", -1, false, "You need to select a payer name in the list box.", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " line " + std::to_string(c.line));
        CExtraPayerInfoDlg dialog;
        dialog.payers = &payers_;
        dialog.Start();
        dialog.SetNameText(c.typed);
        dialog.SelectLine(c.line);
        // Counted just before Ok, so the checks see the prompts of this case alone.
        size_t boxes = prompter_.History().size();
        EXPECT_EQ(dialog.Ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(prompter_.History().size(), boxes);
            // The blanks around the typed name are gone but its punctuation is kept, as in "Aetna,
            // Inc.".
            EXPECT_EQ(dialog.name, c.name);
            EXPECT_EQ(dialog.payerId, c.payerId);
            // What the dialog took is saved and reads back as an item.
            CExtraPayerNamesList list;
            auto item = std::make_unique<CExtraPayerNamesItem>();
            item->SetName(dialog.name);
            item->SetPayerId(dialog.payerId);
            list.Add(std::move(item));
            ASSERT_TRUE(list.Save(dir_));
            // A second list, so that the item checked can come from the file alone.
            CExtraPayerNamesList again;
            EXPECT_TRUE(again.Load(dir_)) << again.GetErrorText();
            ASSERT_EQ(again.GetCount(), 1);
            // The ID is compared but not the name, because loading drops punctuation and "Aetna,
            // Inc." would not read back as typed.
            EXPECT_EQ(again.GetAt(0)->GetPayerId(), c.payerId);
        } else {
            ASSERT_EQ(prompter_.History().size(), boxes + 1);
            EXPECT_EQ(prompter_.History().back().text, c.box);
            EXPECT_EQ(prompter_.History().back().icon, Icon::Warning);
        }
    }
}

} // namespace
} // namespace corvix
