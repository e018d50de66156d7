// The setup sheet over corvix1.ini records: what the pages show, what OK
// writes back (against goldens written by hand), the General page's gate on
// OK, the office numbers, the Claims page's rows and the HIPAA page.
#include "claims/dialogs/setup_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "claims/shell/continuation.h"
#include "claims/shell/run_log.h"
#include "claims/tables/org_person_name_list.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/scripted_dialogs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using platform::prompt::Answer;
using testsupport::claims::ScriptedExtraPayerInfoDialogs;
using testsupport::claims::ScriptedFolderChooser;
using testsupport::claims::ScriptedSetupPageDialogs;

// Runs the setup sheet over records placed in the program directory and checks what it shows,
// saves and asks. Most tests follow one path: Put stores corvix1.ini, Run opens the sheet, a
// lambda edits the pages, OK or Cancel ends it, and the files, the options and the prompter's
// texts are compared. Tests that plan answers install their own prompter and must put the
// fixture's back before theirs goes away. The Claims page tests open the page directly, without a
// modal run. Replace builds record variants from the first match and fails the test when there is
// none.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A type's position in this list is the number that insData.dat stores after the bar: 0 is the
// Federal Tax ID, 1 the UPIN.
const char kTypes[] = "Federal Tax ID|9n\r\nUPIN|1a5n\r\n";

// Owns the options record and the scripted services for the sheet under test. The services outlive
// each sheet, so a test can plan answers beforehand and read the recorded calls afterwards.
class SetupSheetTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The Setup command and the first start open the sheet for UB-92.
        Shell().runType = kRunUb92;
        sheet_ = std::make_unique<CSetupPropertySheet>("Setup", options_, Services());
    }
    void TearDown() override {
        sheet_.reset();
        // This text is set through a free function and is not part of the fixture, so it is
        // emptied here to keep it from the next test.
        SetContinuationText("");
        ShellFixture::TearDown();
    }

    // The last entry is the modem detection, which finds nothing here, so no result depends on the
    // machine's hardware.
    SetupSheetServices Services() {
        return {folders_, dialogs_, payerInfo_, modems_,
                [] { return std::optional<DetectedModem>(); }};
    }

    // A file of tests/data/setup_sheet with @DIR@ standing for the program
    // directory.
    std::string Data(const std::string& name) const {
        // Without the variable the test fails at the expectation below and the data stays empty,
        // instead of a null pointer being added to a string.
        const char* source = std::getenv("CORVIX_SOURCE_DIR");
        std::string bytes;
        EXPECT_NE(source, nullptr);
        if (source) {
            EXPECT_TRUE(platform::fs::ReadFile(
                std::string(source) + "/claims/dialogs/tests/data/setup_sheet/" + name, bytes));
        }
        // The program directory is known only at run time, so the data files hold a marker, and
        // each occurrence is replaced before a comparison.
        for (size_t at = bytes.find("@DIR@"); at != std::string::npos; at = bytes.find("@DIR@", at))
            bytes.replace(at, 5, dir_);
        return bytes;
    }
    std::string Record() const { return Data("corvix1.ini"); }

    // Runs the sheet over the record, lets `edit` work on the pages, then
    // presses OK (when `ok`) or Cancel.
    int Run(const std::function<void(CSetupPropertySheet&)>& edit, bool ok = true) {
        // DoModal gives 1 when OnOk accepts and 2 after OnCancel; the tests compare against these
        // two values.
        return sheet_->DoModal([&](CSetupPropertySheet& sheet) {
            edit(sheet);
            if (!ok) {
                sheet.OnCancel();
                return false;
            }
            return sheet.OnOk();
        });
    }

    ScriptedFolderChooser folders_;
    ScriptedSetupPageDialogs dialogs_;
    ScriptedExtraPayerInfoDialogs payerInfo_;
    NoCommunicationModems modems_;
    // Shared by the successive sheets of a test: running a sheet loads the file into it, and OK
    // stores the pages' values in it, so results can be read here after the sheet has closed.
    CAppOptions options_;
    // Held by pointer so that a table test can begin each case with a fresh sheet whose pages have
    // not been opened.
    std::unique_ptr<CSetupPropertySheet> sheet_;
};

// ---- record -> pages -> OK -> corvix1.ini ---------------------------------------------------

TEST_F(SetupSheetTest, OkWritesTheRecordTable) {
    struct Case {
        const char* name;
        std::string from, to; // a line of the record replaced before the run
        std::function<void(CSetupPropertySheet&)> edit;
        const char* golden;
    };
    // The last case types this folder, and OK refuses a claims folder that does not exist.
    std::filesystem::create_directories(Path("incoming"));
    const std::vector<Case> cases = {
        {"an empty DefaultPc shows the third method and saves 9", "DefaultPc=4",
         "DefaultPc=", [](CSetupPropertySheet& s) { EXPECT_EQ(s.Claims().codingMethod, 2); },
         "default_pc_empty.golden"},
        {"ERROR shows the second paper entry and saves NOTIFY", "PaperVsNotify=NOTIFY",
         "PaperVsNotify=ERROR",
         [](CSetupPropertySheet& s) { EXPECT_EQ(s.Claims().paperClaims, 1); },
         "paper_error.golden"},
        {"skip saves SKIP_PIN_CHECK with the hidden parts", "", "",
         [](CSetupPropertySheet& s) {
             // The box shows the setting in the record. What is typed over it is recognised in
             // mixed case and with blanks around it.
             EXPECT_EQ(s.General().extraSettings1, "UNM_PIN");
             s.General().extraSettings1 = " sKiP ";
         },
         "skip.golden"},
        {"a folder without a separator gains one", "", "",
         [this](CSetupPropertySheet& s) {
             // The page shows the folder with its closing separator; the new one is typed without
             // it, and the golden and the shell's paths below expect it added.
             EXPECT_EQ(s.General().claimsFolder, dir_ + "/claims/");
             s.General().claimsFolder = dir_ + "/incoming";
         },
         "new_folder.golden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with an empty first text runs over the unchanged record.
        Put("corvix1.ini", c.from.empty() ? Record() : Replace(Record(), c.from, c.to));
        sheet_ = std::make_unique<CSetupPropertySheet>("Setup", options_, Services());
        EXPECT_EQ(Run(c.edit), 1);
        // The whole file is compared, so a setting that no page shows must survive the save as
        // well.
        EXPECT_EQ(Read("corvix1.ini"), Data(c.golden));
        EXPECT_EQ(Shell().ubPattern, "*.ub");
    }
    // The last case moved the claims folder: the shell follows and the
    // archive folder is made.
    EXPECT_EQ(Shell().claimsDir, dir_ + "/incoming/");
    EXPECT_EQ(Shell().archiveDir, dir_ + "/incoming/cvx/");
    EXPECT_TRUE(std::filesystem::is_directory(Path("incoming/cvx")));
    EXPECT_EQ(options_.ClaimDir, dir_ + "/incoming/");
}

TEST_F(SetupSheetTest, SkipTypedInFirstExtraSettingsIsSpelledOut) {
    Put("corvix1.ini", Record());
    EXPECT_EQ(Run([](CSetupPropertySheet& s) { s.General().extraSettings1 = "Skip"; }), 1);
    // OK also rewrites the page's own text, not just the options.
    EXPECT_EQ(sheet_->General().extraSettings1, "SKIP_PIN_CHECK");
    EXPECT_EQ(options_.SkipPinCheck, 1);
    // The typed text replaces the box's whole content, so the UNM_PIN that the record held is
    // switched off.
    EXPECT_EQ(options_.UnmPin, 0);
    // Otherwise each token counts where it occurs, in its own case only.
    std::string text = "unm_pin,SKIP_PIN_OVERWRITE";
    // The lower-case unm_pin is not recognised, and SKIP_PIN_OVERWRITE does not count as the short
    // form skip, so only the overwrite flag is set and the check flag from above is cleared.
    CSetupPropertySheet::ApplyExtraSettings1(text, options_);
    EXPECT_EQ(options_.SkipPinCheck, 0);
    EXPECT_EQ(options_.SkipPinOverwrite, 1);
    EXPECT_EQ(options_.UnmPin, 0);
    // The way back is built from the flags alone, so the unrecognised token does not return.
    EXPECT_EQ(CSetupPropertySheet::ComposeExtraSettings1(options_), "SKIP_PIN_OVERWRITE");
}

TEST_F(SetupSheetTest, CancelLeavesTheRecordAsLoaded) {
    Put("corvix1.ini", Record());
    // Edits fields on two pages, then cancels. The pages hold their own values until OK, so
    // neither the file nor the loaded options may change.
    EXPECT_EQ(Run(
                  [this](CSetupPropertySheet& s) {
                      s.General().claimFileName = "*.new";
                      s.General().claimsFolder = dir_;
                      s.Claims().inputFormat = kInput837i;
                  },
                  /*ok=*/false),
              2);
    EXPECT_EQ(Read("corvix1.ini"), Record());
    EXPECT_EQ(options_.ClaimFileNameUb, "*.ub");
    EXPECT_EQ(options_.ClaimDir, dir_ + "/claims/");
    EXPECT_EQ(options_.InputFileFormat, 0);
    // The office numbers are a separate file, and Cancel must not create it either.
    EXPECT_FALSE(Has("insData.dat"));
}

TEST_F(SetupSheetTest, AFailedSaveAsksAndYesSavesAgain) {
    const std::string question = "Could not save Program Options in file <" + dir_ +
                                 "/corvix1.ini>. File must be read-only or edited by another "
                                 "program. Do you want to try to save it again?";
    struct Case {
        const char* name;
        int failures; // saves that fail before the fault clears
        std::vector<Answer> answers;
        size_t questions;
        const char* golden; // nullptr: the file keeps the record
    };
    const std::vector<Case> cases = {
        {"Yes after the fault clears saves", 1, {Answer::Yes}, 1, "retry.golden"},
        {"twice", 2, {Answer::Yes, Answer::Yes}, 2, "retry.golden"},
        {"No gives up", 5, {Answer::No}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("corvix1.ini", Record());
        // The hook below counts this down by reference, so the hook has to be removed before the
        // pass ends.
        int left = c.failures;
        // Only writes to corvix1.ini fail; the other files the sheet saves are left alone, so each
        // question comes from this one file.
        platform::fs::SetFaultHook([&left](platform::fs::Op op, const std::string& path) {
            if (op != platform::fs::Op::Write || path.find("corvix1.ini") == std::string::npos)
                return 0;
            // Zero means no fault. With one failure planned, the first write gets EIO and the
            // retry goes through.
            return left-- > 0 ? EIO : 0;
        });
        platform::prompt::ScriptedPrompter prompter(c.answers);
        SetShellPrompter(&prompter);
        sheet_ = std::make_unique<CSetupPropertySheet>("Setup", options_, Services());
        // The sheet closes with 1 even when the user gives up saving.
        EXPECT_EQ(Run([](CSetupPropertySheet& s) { s.General().claimFileName = "*.clm"; }), 1);
        platform::fs::SetFaultHook(nullptr);
        // One question is expected for each failed attempt. Answering No ends the attempts, so
        // five planned failures still give one question.
        EXPECT_EQ(prompter.Texts(), std::vector<std::string>(c.questions, question));
        EXPECT_EQ(Read("corvix1.ini"), c.golden ? Data(c.golden) : Record());
        // The record in memory keeps the new values either way.
        EXPECT_EQ(options_.ClaimFileNameUb, "*.clm");
    }
    // The shell still points at the last pass's prompter, which no longer exists.
    SetShellPrompter(&prompter_);
}

TEST_F(SetupSheetTest, ALoadWithErrorsGivesOneCountBack) {
    struct Case {
        const char* name;
        std::string record;
        int before, after;
    };
    const std::vector<Case> cases = {
        {"complete", Record(), 1, 1},
        {"incomplete", Replace(Record(), "HIPAAProviderIdType=PIN", "HIPAAProviderIdType="), 0, 0},
        {"missing", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty record stands for a missing file, so the file of the previous case has to go
        // first.
        std::filesystem::remove(Path("corvix1.ini"));
        if (!c.record.empty()) Put("corvix1.ini", c.record);
        // A load with errors counts itself here, and the sheet takes that one off again, so 0 is
        // back at 0 for the incomplete and the missing record. A complete load takes nothing off:
        // the 1 from before must stay and not drop to 0.
        LogCounters().errorPreProc = c.before;
        sheet_ = std::make_unique<CSetupPropertySheet>("Setup", options_, Services());
        // Cancel is enough here, because the record is loaded when the sheet opens.
        EXPECT_EQ(Run([](CSetupPropertySheet&) {}, false), 2);
        EXPECT_EQ(LogCounters().errorPreProc, c.after);
    }
}

// ---- the General page's gate ----------------------------------------------------------------

TEST_F(SetupSheetTest, TheClaimsFolderMustExist) {
    Put("corvix1.ini", Record());
    struct Case {
        std::string typed;
        bool accepted;
        std::string kept; // the folder text afterwards
    };
    // Outer blanks and closing separators of either kind are removed before the folder is looked
    // up. The cleaned text stays in the box even when the folder is refused, and the message
    // quotes it.
    const std::vector<Case> cases = {
        {"", false, ""},
        {"   ", false, ""},
        {dir_ + "/claims//\\\\", true, dir_ + "/claims"},
        {" claims/ ", true, "claims"}, // inside the program directory
        {dir_ + "/none/", false, dir_ + "/none"},
    };
    // The result is not compared: the last case leaves a missing folder in the box when Run
    // presses OK.
    Run([&](CSetupPropertySheet& s) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            platform::prompt::ScriptedPrompter prompter;
            SetShellPrompter(&prompter);
            // Starting from another page shows that a refusal brings the General page forward.
            s.SetActivePage(kHipaaPage);
            s.General().claimsFolder = c.typed;
            EXPECT_EQ(s.General().OnApply(), c.accepted);
            EXPECT_EQ(s.General().claimsFolder, c.kept);
            if (c.accepted) {
                EXPECT_TRUE(prompter.Texts().empty());
                continue;
            }
            EXPECT_EQ(prompter.Texts(),
                      std::vector<std::string>{
                          "The claim folder that you have entered does not exist.\n\n" + c.kept});
            EXPECT_EQ(s.ActivePage(), kGeneralPage);
            EXPECT_EQ(s.General().FocusControl(), CGeneralPropertyPage::kClaimsFolderEdit);
        }
        // Done inside the callback, because Run presses OK right after it and the refusal needs a
        // live prompter.
        SetShellPrompter(&prompter_);
    });
}

TEST_F(SetupSheetTest, PagesNeverOpenedAreCheckedAndTheFirstIncompleteShown) {
    // Two gaps on two pages: the attending physician's name type on the Claims page and the
    // provider id type on the HIPAA page.
    Put("corvix1.ini",
        Replace(Replace(Record(), "UBAttendPhysNameType=MATCHED", "UBAttendPhysNameType="),
                "HIPAAProviderIdType=PIN", "HIPAAProviderIdType="));
    const int result = Run([&](CSetupPropertySheet& s) {
        platform::prompt::ScriptedPrompter prompter;
        SetShellPrompter(&prompter);
        // A page gets its window when it is first shown, so these two can only be checked from the
        // values loaded into them.
        ASSERT_FALSE(s.HasWindow(kClaimsPage));
        ASSERT_FALSE(s.HasWindow(kHipaaPage));

        // The pages are checked in order and the check stops at the first gap, so the HIPAA page's
        // message does not appear yet.
        EXPECT_FALSE(s.OnOk());
        EXPECT_EQ(s.ActivePage(), kClaimsPage);
        EXPECT_TRUE(s.HasWindow(kClaimsPage));
        EXPECT_EQ(s.Claims().SelectedRow(), 0); // opened afresh, on its first row

        // Now that the page is shown, the check brings its row forward.
        s.SetActivePage(kGeneralPage);
        EXPECT_FALSE(s.OnOk());
        EXPECT_EQ(s.ActivePage(), kClaimsPage);
        EXPECT_EQ(s.Claims().SelectedRow(), kAttendPhysName);
        EXPECT_EQ(s.Claims().FocusControl(), CClaimsPropertyPage::kNameList);
        // Choosing Person closes the first gap, which lets the next OK get as far as the HIPAA
        // page.
        s.Claims().OnTypeClicked(0);

        EXPECT_FALSE(s.OnOk());
        EXPECT_EQ(s.ActivePage(), kHipaaPage);
        EXPECT_TRUE(s.HasWindow(kHipaaPage));
        s.Hipaa().providerIdType = kIdUpin;

        const std::string typeMessage =
            "You must choose the type of name that will appear in Box 82 (Attending Physician "
            "Name) of the claim form.";
        // The first message appears twice, once for each of the two refusals on the Claims page.
        EXPECT_EQ(prompter.Texts(),
                  (std::vector<std::string>{typeMessage, typeMessage,
                                            "You must specify a type for the Provider ID."}));
        SetShellPrompter(&prompter_);
        // Run presses OK once more after this, so accepting twice must do no harm to the result.
        EXPECT_TRUE(s.OnOk());
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(options_.NameFormats[kAttendPhysName].type, 0);
    EXPECT_EQ(options_.HIPAAProviderIdType, kIdUpin);
}

TEST_F(SetupSheetTest, OfficeNumbersAddEditAndDelete) {
    Put("corvix1.ini", Record());
    Put("insDesc.dat", kTypes);
    Put("insData.dat", "123456789|0\r\n");
    const std::string twice = "A Federal Tax ID is already present in the list. You can only enter "
                              "one number of this type.";
    const std::string selectFirst = "You need to select a number to be able to edit it.";
    platform::prompt::ScriptedPrompter prompter;
    SetShellPrompter(&prompter);
    const int result = Run([&](CSetupPropertySheet& s) {
        CGeneralPropertyPage& g = s.General();
        EXPECT_EQ(g.Rows(), std::vector<std::string>{"123456789 is our Federal Tax ID"});
        EXPECT_EQ(g.selectedRow, -1);
        // With no row selected neither button opens a dialog; both show the same message, which
        // speaks of editing even for Delete.
        g.OnEdit();
        g.OnDelete();

        // Enter takes the type's position and the number. Type 0 is already in the list, so this
        // one is refused and no row is added.
        dialogs_.PlanNumber(ScriptedSetupPageDialogs::Enter(0, "987654321"));
        g.OnAdd(); // a second tax id
        // The number is typed in lower case and listed in upper case.
        dialogs_.PlanNumber(ScriptedSetupPageDialogs::Enter(1, "a12345"));
        g.OnAdd();
        EXPECT_EQ(g.Rows(), (std::vector<std::string>{"123456789 is our Federal Tax ID",
                                                      "A12345 is our UPIN"}));
        // The row just added becomes the selected one.
        EXPECT_EQ(g.selectedRow, 1);

        g.selectedRow = 1;
        dialogs_.PlanNumber(ScriptedSetupPageDialogs::Enter(0, "111111111"));
        g.OnEdit(); // the UPIN would become a second tax id
        g.selectedRow = 0;
        // The check for duplicates leaves out the row being edited; otherwise a tax id could not
        // be changed while keeping its type.
        dialogs_.PlanNumber(ScriptedSetupPageDialogs::Enter(0, "222222222"));
        g.OnEdit(); // its own type again
        EXPECT_EQ(g.Rows()[0], "222222222 is our Federal Tax ID");
        // Two adds and two edits; the edit without a selection opened none.
        ASSERT_EQ(dialogs_.numberDialogs.size(), 4u);
        EXPECT_EQ(dialogs_.numberDialogs[0].type, 0); // Add opens on the first type
        EXPECT_EQ(dialogs_.numberDialogs[2].type, 1); // Edit opens on the row's type
        EXPECT_EQ(dialogs_.numberDialogs[2].value, "A12345");

        // The first row is still selected from the edit above, so both questions are about
        // 222222222.
        prompter.Plan(Answer::No);
        g.OnDelete();
        EXPECT_EQ(g.Rows().size(), 2u);
        prompter.Plan(Answer::Yes);
        g.OnDelete();
        EXPECT_EQ(g.Rows(), std::vector<std::string>{"A12345 is our UPIN"});
        // Deleting clears the selection, so another Delete would first need a row to be chosen.
        EXPECT_EQ(g.selectedRow, -1);
    });
    EXPECT_EQ(result, 1);
    const std::string deleteQuestion =
        "Do you really want to delete the Federal Tax ID <222222222>?";
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{selectFirst, selectFirst, twice, twice,
                                                          deleteQuestion, deleteQuestion}));
    // One line per number: the value, a bar and the type's position.
    EXPECT_EQ(Read("insData.dat"), "A12345|1\r\n");
    SetShellPrompter(&prompter_);
}

TEST_F(SetupSheetTest, ListsThatDoNotReadWholeAreShownAndTheRestKept) {
    Put("corvix1.ini", Record());
    // The second line has no bar and is rejected, which leaves a single known type at position 0.
    Put("insDesc.dat", "Federal Tax ID|9n\r\nUPIN\r\n");
    // The middle line has no type and is skipped, while reading goes on to the line after it.
    Put("insData.dat", "123456789|0\r\nbroken\r\nB12345|1\r\n");
    Run([](CSetupPropertySheet& s) {
        // B12345 refers to type 1, which was not read. The row is kept and shown with a
        // replacement text for the type's name.
        EXPECT_EQ(s.General().Rows(),
                  (std::vector<std::string>{"123456789 is our Federal Tax ID",
                                            "B12345 is our Invalid Position Specification"}));
    });
    const std::vector<std::string> boxes = prompter_.Texts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Invalid line in insurance number description list <" +
                            Path("insDesc.dat") + ">: invalid line is <UPIN\n>.");
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(boxes[1].rfind("Invalid line in insurance number data list <" + Path("insData.dat") +
                                 ">: invalid line is <broken\n>.",
                             0),
              0u);
    // OK writes back the rows that were read: the broken line is gone, and B12345 keeps its type
    // number 1 although that type is unknown.
    EXPECT_EQ(Read("insData.dat"), "123456789|0\r\nB12345|1\r\n");
}

TEST_F(SetupSheetTest, AFailedOfficeNumberSaveIsShownAndTheSheetStillCloses) {
    Put("corvix1.ini", Record());
    Put("insData.dat", "OLD|0\r\n");
    // Each write to the office numbers fails, while corvix1.ini can still be written.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.find("insData") != std::string::npos ? EIO : 0;
    });
    // Unlike a failed save of the options, this one asks nothing: it warns once and the sheet
    // closes with 1.
    EXPECT_EQ(Run([](CSetupPropertySheet& s) { s.General().claimFileName = "*.clm"; }), 1);
    platform::fs::SetFaultHook(nullptr);
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0].rfind("Could not save the office numbers in <", 0), 0u);
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Warning);
    EXPECT_EQ(Read("insData.dat"), "OLD|0\r\n");
    // The options are saved regardless of the office numbers; the golden is the record with the
    // pattern *.clm, as in the retry cases.
    EXPECT_EQ(Read("corvix1.ini"), Data("retry.golden"));
}

TEST_F(SetupSheetTest, BrowseReplacesTheFolderWithTheChosenOne) {
    Put("corvix1.ini", Record());
    std::filesystem::create_directories(Path("incoming"));
    // Only one answer is planned, so the second Browse gets none and counts as cancelled.
    folders_.Plan(Path("incoming"));
    Run([&](CSetupPropertySheet& s) {
        s.General().OnBrowse();
        EXPECT_EQ(s.General().claimsFolder, Path("incoming"));
        s.General().OnBrowse(); // cancelled
        EXPECT_EQ(s.General().claimsFolder, Path("incoming"));
    });
    ASSERT_EQ(folders_.calls.size(), 2u);
    EXPECT_EQ(folders_.calls[0].title, "Select the folder in which claim files are stored.");
    EXPECT_EQ(folders_.calls[0].initial, dir_ + "/claims/");
    // The chooser starts from the folder now in the box, not from the one in the record.
    EXPECT_EQ(folders_.calls[1].initial, Path("incoming"));
}

TEST_F(SetupSheetTest, AnAddedPageComesLastAndItsOkCanKeepTheSheetOpen) {
    struct Statements final : SetupExtraPage {
        std::string Title() const override { return "Patient Statements"; }
        void Open() override { ++opens; }
        bool Ok() override {
            ++oks;
            return accept;
        }
        int opens = 0;
        int oks = 0;
        // While this is false, the page's Ok refuses and the sheet has to stay open.
        bool accept = false;
    } page;
    Put("corvix1.ini", Record());
    sheet_->AddPage(page);
    // The added page takes the index just past the built-in ones, so kSetupPageCount names it
    // below.
    EXPECT_EQ(sheet_->PageCount(), kSetupPageCount + 1);
    EXPECT_EQ(sheet_->PageTitle(kSetupPageCount), "Patient Statements");
    EXPECT_EQ(sheet_->PageTitle(kEligibilityPage), "Eligibility");
    const int result = Run([&](CSetupPropertySheet& s) {
        EXPECT_TRUE(s.OnOk()); // never shown: not asked
        EXPECT_EQ(page.oks, 0);
        // The page is shown once and left again. From then on OK asks it, even though another page
        // is in front.
        s.SetActivePage(kSetupPageCount);
        s.SetActivePage(kGeneralPage);
        // The refusal brings the added page forward.
        EXPECT_FALSE(s.OnOk());
        EXPECT_EQ(s.ActivePage(), kSetupPageCount);
        page.accept = true;
    });
    EXPECT_EQ(result, 1);
    // Open runs at the first showing only; coming back to the page after the refusal does not
    // repeat it.
    EXPECT_EQ(page.opens, 1);
    // One refused call and the accepted one from Run's own OK; the OK before the page was shown is
    // not among them.
    EXPECT_EQ(page.oks, 2);
}

// ---- the Claims page ------------------------------------------------------------------------

class ClaimsPageTest : public SetupSheetTest {
protected:
    // The Claims page opened over rows of the given type and order.
    CClaimsPropertyPage& Open(int inputFormat, int type, int order) {
        CClaimsPropertyPage& page = sheet_->Claims();
        page.inputFormat = inputFormat;
        // The row's values are the order first and then the type, the reverse of this method's
        // parameters.
        for (NameFormat& row : page.rows)
            row = {order, type};
        // The page is shown last, because opening it selects the first row and applies that row's
        // rules to the values set above.
        sheet_->SetActivePage(kClaimsPage);
        return page;
    }
};

TEST_F(ClaimsPageTest, EnabledStateTable) {
    struct Case {
        const char* name;
        // Types are 0 for a person, 1 for an organisation and 2 for a name compared to a list.
        int input, type, row;
        CClaimsPropertyPage::Enabled enabled;
        const char* format; // the row's Format column
    };
    // The input format decides first: 837i switches every name control off, and NSF has no name
    // order. For print images the order applies to persons and lists, and the manage button to
    // lists alone. The patient and operating physician rows allow nothing but a person.
    const std::vector<Case> cases = {
        {"837i: every name control off",
         kInput837i,
         2,
         kInsuredName,
         {false, false, false, false, false},
         "Not Applicable"},
        {"NSF person row: format off",
         kInputNsf,
         0,
         kInsuredName,
         {true, true, true, false, false},
         "Not Applicable"},
        {"NSF organisation row: list and radios off too",
         kInputNsf,
         1,
         kInsuredName,
         {false, false, false, false, false},
         "Not Applicable"},
        {"print image list row: manage on",
         kInputPrintImage,
         2,
         kInsuredName,
         {true, true, true, true, true},
         "FIRSTNAME, LASTNAME"},
        {"print image organisation row",
         kInputPrintImage,
         1,
         kRespPartyName,
         {true, true, true, false, false},
         "Not Applicable"},
        {"patient row forced to person",
         kInputPrintImage,
         2,
         kPatientName,
         {true, false, false, false, true},
         "FIRSTNAME, LASTNAME"},
        {"operating physician forced to person",
         kInputPrintImage,
         1,
         kOperPhysName,
         {true, false, false, false, true},
         "FIRSTNAME, LASTNAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet_ = std::make_unique<CSetupPropertySheet>("Setup", options_, Services());
        // Every row gets order 1, so the Format column reads FIRSTNAME, LASTNAME wherever an order
        // applies.
        CClaimsPropertyPage& page = Open(c.input, c.type, 1);
        page.SelectRow(c.row);
        const CClaimsPropertyPage::Enabled& e = page.EnabledState();
        EXPECT_EQ(e.list, c.enabled.list);
        EXPECT_EQ(e.organizationRadio, c.enabled.organizationRadio);
        EXPECT_EQ(e.listRadio, c.enabled.listRadio);
        EXPECT_EQ(e.manageButton, c.enabled.manageButton);
        EXPECT_EQ(e.format, c.enabled.format);
        EXPECT_EQ(page.FormatText(c.row), c.format);
    }
}

TEST_F(ClaimsPageTest, NsfShowsNotApplicableInEveryRow) {
    CClaimsPropertyPage& page = Open(kInputPrintImage, 0, 0);
    // The switch has to reach all rows, not just the selected one.
    page.OnInputFormatSelected(kInputNsf);
    for (int row = 0; row < kNameBoxCount; ++row) {
        EXPECT_EQ(page.FormatText(row), "Not Applicable") << row;
        EXPECT_EQ(page.TypeText(row), "Person") << row;
    }
    EXPECT_FALSE(page.EnabledState().format);
    page.OnInputFormatSelected(kInputPrintImage);
    // Order 0 is shown again after the switch back: NSF hides the order without overwriting it.
    EXPECT_EQ(page.FormatText(kInsuredName), "LASTNAME, FIRSTNAME");
}

TEST_F(ClaimsPageTest, ThePatientsRowIsForcedToPerson) {
    // Every row starts as compared to a list. Opening selects the patient's row, which turns that
    // one row into a person.
    CClaimsPropertyPage& page = Open(kInputPrintImage, 2, 0);
    EXPECT_EQ(page.SelectedRow(), kPatientName);
    EXPECT_EQ(page.TypeText(kPatientName), "Person");
    EXPECT_EQ(page.nameType, 0);
    EXPECT_EQ(page.TypeText(kOperPhysName), "Compared to List"); // not shown yet
    page.SelectRow(kOperPhysName);
    EXPECT_EQ(page.TypeText(kOperPhysName), "Person");
    EXPECT_EQ(page.GroupCaption(), "Operating Physician Name (Box 83a)");
    page.OnManageNameList(); // these rows have no list
    EXPECT_TRUE(dialogs_.nameListTitles.empty());
}

TEST_F(ClaimsPageTest, TheInsuredsListOpensUnderItsTitleAndIsSavedAfterCancel) {
    CClaimsPropertyPage& page = Open(kInputPrintImage, 0, 0);
    page.SelectRow(kInsuredName);
    EXPECT_EQ(page.GroupCaption(), "Insured Name (Box 58)");
    EXPECT_FALSE(page.EnabledState().manageButton);
    // Type 2 is the list choice, and it alone enables the manage button.
    page.OnTypeClicked(2);
    EXPECT_TRUE(page.EnabledState().manageButton);
    EXPECT_EQ(page.TypeText(kInsuredName), "Compared to List");
    // The scripted editor stands for one closed with Cancel: the list is
    // saved all the same.
    dialogs_.PlanListEdit([](COrgPersonNameList& list) { list.SetAt("ACME INSURANCE", 1); });
    page.OnManageNameList();
    EXPECT_EQ(dialogs_.nameListTitles, std::vector<std::string>{"Insured Names"});
    EXPECT_EQ(dialogs_.nameListRoles, std::vector<int>{COrgPersonNameList::kInsured});
    // A new list object is loaded from storage, which proves that the edit was saved and not just
    // held by the page.
    COrgPersonNameList saved;
    ASSERT_TRUE(saved.Load(COrgPersonNameList::kInsured));
    ASSERT_NE(saved.Lookup("ACME INSURANCE"), nullptr);
    EXPECT_EQ(*saved.Lookup("ACME INSURANCE"), 1);

    // These rows still have type 0, so the title follows from the row alone. No edit is planned
    // for them.
    const std::pair<int, const char*> titles[] = {{kRespPartyName, "Responsible Party Names"},
                                                  {kAttendPhysName, "Attending Physician Names"},
                                                  {kOtherPhysName, "Other Physician Names"}};
    for (const auto& [row, title] : titles) {
        page.SelectRow(row);
        page.OnManageNameList();
        EXPECT_EQ(dialogs_.nameListTitles.back(), title);
    }
}

TEST_F(ClaimsPageTest, TheThirdPaperEntryOnlyForSave) {
    for (int paper : {0, 1, 2}) {
        sheet_ = std::make_unique<CSetupPropertySheet>("Setup", options_, Services());
        // Set before the page is opened, because opening fills the entries: the third is offered
        // only when the value is already 2.
        sheet_->Claims().paperClaims = paper;
        CClaimsPropertyPage& page = Open(kInputPrintImage, 0, 0);
        std::vector<std::string> expected = {"Corvix Will Send Our Paper Claims",
                                             "Our Office Will Send Our Paper Claims"};
        if (paper == 2) expected.push_back("Save Paper Claims To a Separated File");
        EXPECT_EQ(page.PaperEntries(), expected) << paper;
    }
}

TEST_F(ClaimsPageTest, CompletenessMessages) {
    struct Case {
        const char* name;
        int input;
        NameFormat row; // put on the responsible party's row, the others complete
        std::string message;
    };
    // The value 3 stands for a type or an order that has not been chosen. A missing type is
    // reported for NSF and print images, a missing order only where the row's name has one, so {3,
    // 1}, an organisation without an order, passes.
    const std::vector<Case> cases = {
        {"type not set",
         kInputNsf,
         {0, 3},
         "You must choose the type of name that will appear in Box 38 (Responsible Party Name) "
         "of the claim form."},
        {"order not set",
         kInputPrintImage,
         {3, 0},
         "You must choose how the name in Box 38 (Responsible Party Name) of the claim form is "
         "formatted."},
        {"order not needed for an organisation", kInputPrintImage, {3, 1}, ""},
        {"order not needed for NSF", kInputNsf, {3, 2}, ""},
        {"837i checks nothing", kInput837i, {3, 3}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::prompt::ScriptedPrompter prompter;
        SetShellPrompter(&prompter);
        sheet_ = std::make_unique<CSetupPropertySheet>("Setup", options_, Services());
        CClaimsPropertyPage& page = Open(c.input, 0, 0);
        // Put in after opening, since Open gives the same values to every row.
        page.rows[kRespPartyName] = c.row;
        EXPECT_EQ(page.CheckComplete(), c.message.empty());
        EXPECT_EQ(prompter.Texts(), c.message.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.message});
        // A refusal also selects the offending row, so the user lands on the name the message
        // speaks of.
        if (!c.message.empty()) {
            EXPECT_EQ(page.SelectedRow(), kRespPartyName);
        }
    }
    SetShellPrompter(&prompter_);
}

// ---- the HIPAA page ---------------------------------------------------------------------------

TEST_F(SetupSheetTest, HipaaPageIsOffFor837iAndReportsTheSixTypesInOrder) {
    CHipaaPropertyPage& page = sheet_->Hipaa();
    // The HIPAA page takes its state from the format on the Claims page. For 837i it accepts
    // although no type has been chosen.
    sheet_->Claims().inputFormat = kInput837i;
    sheet_->SetActivePage(kHipaaPage);
    EXPECT_FALSE(page.Enabled());
    EXPECT_TRUE(page.OnApply());
    EXPECT_TRUE(prompter_.Texts().empty());

    sheet_->Claims().inputFormat = kInputNsf;
    // Leaving the page and coming back lets it take up the new input format.
    sheet_->SetActivePage(kGeneralPage);
    sheet_->SetActivePage(kHipaaPage);
    EXPECT_TRUE(page.Enabled());
    int* fields[] = {&page.federalTaxIdType, &page.relationCodeType, &page.providerIdType,
                     &page.attendingIdType,  &page.otherAIdType,     &page.otherBIdType};
    // The control numbers of the six lists, in the order of the fields above, which is also the
    // order in which they are checked.
    const int lists[] = {1019, 1027, 1089, 1091, 1092, 1093};
    // Each pass meets the first field still unset, checks that its list has the focus, and then
    // sets it to 0 so that the next pass reaches the following one.
    for (size_t i = 0; i < std::size(fields); ++i) {
        // Moving away first shows that the refusal itself brings the HIPAA page back.
        sheet_->SetActivePage(kGeneralPage);
        EXPECT_FALSE(page.OnApply());
        EXPECT_EQ(sheet_->ActivePage(), kHipaaPage);
        EXPECT_EQ(page.FocusControl(), lists[i]);
        *fields[i] = 0;
    }
    EXPECT_TRUE(page.OnApply());
    // The prompter collects over the whole loop, so six refusals leave six messages in checking
    // order.
    EXPECT_EQ(
        prompter_.Texts(),
        (std::vector<std::string>{"You must specify a type for the Federal Tax ID.",
                                  "You must specify the type of Patient Relationship Codes used.",
                                  "You must specify a type for the Provider ID.",
                                  "You must specify a type for the Attending Physician ID.",
                                  "You must specify a type for the Other Physician A ID.",
                                  "You must specify a type for the Other Physician B ID."}));

    page.OnManageIdList();
    EXPECT_EQ(dialogs_.taxIdEditorRuns, 1);
}

} // namespace
} // namespace corvix
