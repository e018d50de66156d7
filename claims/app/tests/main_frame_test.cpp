// The main window's model without a display: the enable rules, the saved
// placement, the menus of a first and a returning start, the message pump's
// rule, the close question, the destroy, the report lists and the status
// texts.
#include "main_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fakes.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/profile/profile.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using platform::prompt::Answer;
using testing::RecordingChooser;
using testing::RecordingDrivers;
using testing::RecordingEditor;
using testing::RecordingStatements;
using testing::RecordingWindow;

// Fixture that builds the frame on recording fakes instead of a display. A test sets the fakes'
// answers and the options, calls the frame, then compares what the fakes and the profile recorded.
class MainFrameTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().appProfilePath = Path("profile/corvix.ini");
        options_.InputFileFormat = 0;
        options_.TextEditor = "true";
        // The frame gets at the options through this pointer, so a test may change options_ after
        // SetUp and the next call sees the new value, as EnableRules does for each row.
        SetAppOptions(&options_);
        // The fakes look back at the frame so that a recorded run can include the busy count at
        // that moment, as in "process 0 batch 0 busy 1".
        drivers_.frame = &frame_;
        statements_.frame = &frame_;
        // The fixture's reset forgot the window the frame installed.
        SetMainFrameHost(&frame_);
    }
    void TearDown() override {
        // options_ is destroyed with the fixture, so the shared pointer is cleared first and
        // cannot outlast it.
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }

    // Returned by value, so a test can swap one part, such as the window, and build a second frame
    // that still shares the other fakes.
    MainFrameParts Parts() {
        MainFrameParts parts;
        parts.window = &window_;
        parts.drivers = &drivers_;
        parts.statements = &statements_;
        parts.editor = &editor_;
        parts.chooser = &chooser_;
        return parts;
    }
    // Reads the profile itself, so a test checks what was really saved and not what the frame
    // holds in memory.
    std::string WindowPos() const {
        return platform::profile::GetString(Shell().appProfilePath, "Settings", "WindowPos", "");
    }
    // Searches depth first through nested popups and returns nullptr if the id is absent. A popup
    // is searched but not itself compared with the id. The result points into the given entries,
    // so it must not be used after they change.
    static const MenuEntry* FindCommand(const std::vector<MenuEntry>& entries, int id) {
        for (const MenuEntry& e : entries) {
            if (e.IsPopup()) {
                if (const MenuEntry* found = FindCommand(e.popup, id)) return found;
            } else if (e.id == id) {
                return &e;
            }
        }
        return nullptr;
    }
    // Lists one level only, in menu order. A nested popup appears as its title in brackets, so it
    // cannot be mistaken for a command of the same text; a separator shows as an empty string.
    static std::vector<std::string> PopupTexts(const std::vector<MenuEntry>& entries) {
        std::vector<std::string> texts;
        for (const MenuEntry& e : entries)
            texts.push_back(e.IsPopup() ? "[" + e.text + "]" : e.text);
        return texts;
    }

    CAppOptions options_;
    RecordingWindow window_;
    RecordingDrivers drivers_;
    RecordingStatements statements_;
    RecordingEditor editor_;
    RecordingChooser chooser_;
    // Declared last because Parts() hands it pointers to the members above: they are constructed
    // before the frame and destroyed after it.
    CMainFrame frame_{Parts()};
};

// Each row is one command under one set of conditions. Busy blocks the runs and the lists, but
// Print and the font commands depend on the child document instead: Print stays enabled at busy 1
// when a document is there.
TEST_F(MainFrameTest, EnableRules) {
    struct Case {
        const char* name;
        int command;
        int busy;
        int inputFormat;
        bool editorOpen;
        // Whether a document window is open, passed straight to IsEnabled.
        bool child;
        bool enabled;
    };
    const Case cases[] = {
        {"Process idle", kCmdProcess, 0, 0, false, false, true},
        {"Process busy", kCmdProcess, 1, 0, false, false, false},
        {"Send busy", kCmdSend, 1, 0, false, false, false},
        {"Setup busy", kCmdSetup, 1, 0, false, false, false},
        {"Summary list busy", kCmdSummary, 1, 0, false, false, false},
        {"Archived claims busy", kCmdArchivedClaims, 1, 0, false, false, false},
        {"Statements busy", kCmdStatements, 1, 0, false, false, false},
        {"Eligibility idle", kCmdEligibility, 0, 0, false, false, true},
        {"Fix print image", kCmdFix, 0, 0, false, false, true},
        {"Fix NSF", kCmdFix, 0, 1, false, false, false},
        {"Fix 837", kCmdFix, 0, 2, false, false, false},
        {"Fix summary open", kCmdFix, 0, 0, true, false, false},
        {"Fix busy", kCmdFix, 1, 0, false, false, false},
        {"Print without a document", kCmdPrint, 0, 0, false, false, false},
        {"Print with a document", kCmdPrint, 1, 0, false, true, true},
        {"Set Font without a document", kCmdSetFont, 0, 0, false, false, false},
        {"Set Printer Font with a document", kCmdSetPrinterFont, 0, 0, false, true, true},
        {"About busy", kCmdAbout, 1, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame, the options and the editor live on between rows, so each row sets busy,
        // format and editor state again; otherwise a row would inherit them from the one before.
        frame_.SetBusy(c.busy);
        options_.InputFileFormat = c.inputFormat;
        editor_.open = c.editorOpen;
        EXPECT_EQ(frame_.IsEnabled(c.command, c.child), c.enabled);
    }
}

TEST_F(MainFrameTest, NavigationCommandsFollowTheEditorsFlags) {
    // The start values: only the forward moves.
    EXPECT_TRUE(frame_.IsEnabled(kCmdNextClaim, false));
    EXPECT_FALSE(frame_.IsEnabled(kCmdPreviousClaim, false));
    EXPECT_TRUE(frame_.IsEnabled(kCmdNextError, false));
    EXPECT_FALSE(frame_.IsEnabled(kCmdPreviousError, false));
    // A reference to the frame's live flags: assigning to it changes the next IsEnabled answer
    // with no further call.
    NavigationFlags& flags = TheMainFrameHost()->Navigation();
    // These values reverse all four start answers: both forward moves go off and both backward
    // moves come on.
    flags = {1, 0, 1, 0};
    EXPECT_FALSE(frame_.IsEnabled(kCmdNextClaim, false));
    EXPECT_TRUE(frame_.IsEnabled(kCmdPreviousClaim, false));
    EXPECT_FALSE(frame_.IsEnabled(kCmdNextError, false));
    EXPECT_TRUE(frame_.IsEnabled(kCmdPreviousError, false));
    // Busy outranks the flags. Previous Claim was enabled just above, and its flag has not
    // changed.
    frame_.SetBusy(1);
    EXPECT_FALSE(frame_.IsEnabled(kCmdPreviousClaim, false));
}

// The text holds flags first, the show state second and the bottom edge last. Parsing and
// formatting must be inverses, or a placement would drift with each close and start.
TEST(WindowPlacementTest, TenNumbersArePlacementFewerAreNot) {
    const auto p = ParseWindowPlacement("2,3,-1,-1,-4,-4,10,20,810,620");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->flags, 2u);
    EXPECT_EQ(p->showState, 3u);
    EXPECT_EQ(p->maxX, -4);
    EXPECT_EQ(p->bottom, 620);
    EXPECT_EQ(FormatWindowPlacement(*p), "2,3,-1,-1,-4,-4,10,20,810,620");
    // Nine numbers reject the whole text; the missing one is not filled in with a default.
    EXPECT_FALSE(ParseWindowPlacement("2,3,-1,-1,-4,-4,10,20,810").has_value());
    EXPECT_FALSE(ParseWindowPlacement("").has_value());
    EXPECT_FALSE(ParseWindowPlacement("junk").has_value());
}

// With no saved placement the window gets just the requested show state, here "show 0", and the
// menu is left as built, with its HCFA texts. The callback has run by the time ShowFirstTime
// returns.
TEST_F(MainFrameTest, FirstStartKeepsTheResourceMenuAndShowsAsAsked) {
    bool checked = false;
    frame_.ShowFirstTime(kShowHide, [&] { checked = true; });
    EXPECT_TRUE(checked);
    EXPECT_EQ(window_.calls, std::vector<std::string>{"show 0"});
    EXPECT_EQ(window_.menuChanges, 0);
    // Asserted, not expected, because the next lines dereference the result.
    ASSERT_NE(FindCommand(frame_.Menu(), kCmdProcess), nullptr);
    EXPECT_EQ(FindCommand(frame_.Menu(), kCmdProcess)->text, "&Process HCFA Claims");
    EXPECT_EQ(FindCommand(frame_.Menu(), kCmdFix)->text, "&Fix HCFA Claims");
    const MenuEntry& process = frame_.Menu().at(2);
    EXPECT_EQ(process.text, "&Process");
    EXPECT_EQ(process.popup.at(4).text, "Send Other Files");
    EXPECT_NE(FindCommand(frame_.Menu(), kCmdSendSetupFiles), nullptr);
    EXPECT_TRUE(drivers_.calls.empty());
}

TEST_F(MainFrameTest, ANineNumberPlacementCountsAsNone) {
    platform::fs::MakeDirectory(Path("profile"));
    // The same text that a normal close stores, but without its last number, 620. It must act like
    // no entry at all: no "place" call and still the first start's menu.
    platform::profile::WriteString(Shell().appProfilePath, "Settings", "WindowPos",
                                   "0,1,-1,-1,-1,-1,10,20,810");
    frame_.ShowFirstTime(kShowHide, [] {});
    EXPECT_EQ(window_.calls, std::vector<std::string>{"show 0"});
    EXPECT_EQ(FindCommand(frame_.Menu(), kCmdProcess)->text, "&Process HCFA Claims");
}

TEST_F(MainFrameTest, AfterACloseTheNextStartHasTheReturningUsersMenu) {
    platform::fs::MakeDirectory(Path("profile"));
    // The close writes the placement that makes the next start a returning one; the second frame
    // below reads it from the same profile.
    ASSERT_TRUE(frame_.OnClose());
    EXPECT_EQ(WindowPos(), "0,1,-1,-1,-1,-1,10,20,810,620");

    // A fresh window, so that its calls and menu changes belong to the second start alone.
    RecordingWindow window;
    MainFrameParts parts = Parts();
    parts.window = &window;
    CMainFrame next(parts);
    next.ShowFirstTime(kShowHide, [] {});
    // The requested hidden state replaces the saved one.
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"place 0,0,-1,-1,-1,-1,10,20,810,620", "show 0"}));
    EXPECT_EQ(window.menuChanges, 1);
    EXPECT_EQ(FindCommand(next.Menu(), kCmdProcess)->text, "&Process UB92 Claims");
    EXPECT_EQ(FindCommand(next.Menu(), kCmdFix)->text, "&Fix UB92 Claims");
    for (int gone : {kCmdSendSummary, kCmdSendClaimToMap, kCmdSendSetupFiles})
        EXPECT_EQ(FindCommand(next.Menu(), gone), nullptr) << gone;
    // Compares the whole popup, so order and the separator count too. No bracketed entry is left:
    // the "Send Other Files" popup is gone together with its commands.
    EXPECT_EQ(PopupTexts(next.Menu().at(2).popup),
              (std::vector<std::string>{
                  "&Process UB92 Claims", "&Fix UB92 Claims", "Process P&atient Statements",
                  "&Send Processed Files and Recv Reports", "", "Set&up", "Check &Eligibility"}));
    // The saved show state was 1 and not maximised, so the state asked for comes back unchanged.
    EXPECT_EQ(next.StartShowState(kShowNormal), kShowNormal);
}

TEST_F(MainFrameTest, ClosingMaximisedStoresFlagsTwoAndTheNextStartIsMaximised) {
    platform::fs::MakeDirectory(Path("profile"));
    // The fake keeps the maximised answer apart from the placement, so both are set. Compared with
    // a normal close the text begins "2,3" instead of "0,1", while the rectangle 10,20,810,620
    // stays the same.
    window_.maximized = true;
    window_.placement.showState = kShowMaximized;
    ASSERT_TRUE(frame_.OnClose());
    EXPECT_EQ(WindowPos(), "2,3,-1,-1,-1,-1,10,20,810,620");

    RecordingWindow window;
    MainFrameParts parts = Parts();
    parts.window = &window;
    CMainFrame next(parts);
    next.ShowFirstTime(kShowHide, [] {});
    // A request for a normal window gives way to the saved maximised state. The first show was
    // hidden, and that must not lose it.
    EXPECT_EQ(next.StartShowState(kShowNormal), kShowMaximized);
    // A start state the user chose (minimised) is kept.
    EXPECT_EQ(next.StartShowState(kShowMinimized), kShowMinimized);
}

TEST_F(MainFrameTest, NoWaitRunsProcessAtTheFirstShow) {
    platform::fs::MakeDirectory(Path("profile"));
    // Written before the first show, because the run is expected to start inside ShowFirstTime.
    platform::profile::WriteString(Shell().appProfilePath, "Options", "NoWait", "1");
    frame_.ShowFirstTime(kShowHide, [] {});
    EXPECT_EQ(drivers_.calls, std::vector<std::string>{"process 0 batch 0 busy 1"});
    // The record shows busy 1 during the run; afterwards the count must be back at 0, or the
    // commands would stay disabled.
    EXPECT_EQ(frame_.Busy(), 0);
}

// One call in ten works, starting with the first. Going on to 25 shows that the cycle repeats
// after the second round; the next working call would be 31.
TEST(PumpCounterTest, TwentyFiveCallsWorkOnTheFirstEleventhAndTwentyFirst) {
    PumpCounter pump;
    std::vector<int> working;
    for (int call = 1; call <= 25; ++call)
        if (pump.NextCallWorks()) working.push_back(call);
    EXPECT_EQ(working, (std::vector<int>{1, 11, 21}));
}

TEST_F(MainFrameTest, CloseAsksAboutUnreprocessedEditorChanges) {
    platform::fs::MakeDirectory(Path("profile"));
    // Set to a real run type so that the two outcomes differ: No leaves it alone, Yes resets it to
    // kRunNone.
    Shell().runType = kRunUb92;
    editor_.changed = true;
    // The answer has to be planned before the call that asks for it.
    prompter_.Plan(Answer::No);
    EXPECT_FALSE(frame_.OnClose());
    EXPECT_TRUE(editor_.changed);
    EXPECT_EQ(Shell().runType, kRunUb92);
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text,
              "Do you want to quit the application without reprocessing the claims opened in "
              "the summary? (If you chose to click YES and quit, your changes will be lost)");
    EXPECT_EQ(prompter_.History()[0].buttons, platform::prompt::Buttons::YesNo);
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Question);
    // The placement is saved whatever the answer.
    EXPECT_FALSE(WindowPos().empty());

    // Yes lets the close go on and clears the changed mark, which is why the third close asks
    // nothing and the history stays at two prompts.
    prompter_.Plan(Answer::Yes);
    EXPECT_TRUE(frame_.OnClose());
    EXPECT_FALSE(editor_.changed);
    EXPECT_EQ(Shell().runType, kRunNone);

    // Without changes nothing is asked.
    EXPECT_TRUE(frame_.OnClose());
    EXPECT_EQ(prompter_.History().size(), 2u);
}

TEST_F(MainFrameTest, DestroyStartsAReportedUpgradeAfterItsNotice) {
    drivers_.upgrade = true;
    prompter_.Plan(Answer::Cancel);
    frame_.OnDestroy();
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].caption, "Upgrade Notice:");

    // The upgrade state is looked at again on each destroy, so without one the second call adds no
    // notice.
    drivers_.upgrade = false;
    frame_.OnDestroy();
    EXPECT_EQ(prompter_.History().size(), 1u);
}

TEST_F(MainFrameTest, RunsAreBusyWhileTheyRun) {
    frame_.OnCommand(kCmdProcess);
    frame_.OnCommand(kCmdSend);
    EXPECT_EQ(drivers_.calls,
              (std::vector<std::string>{"process 0 batch 0 busy 1", "send batch 0"}));
    // The argument of RunProcess is the first number in the record; the menu command above passed
    // 0.
    frame_.RunProcess(1);
    EXPECT_EQ(drivers_.calls.back(), "process 1 batch 0 busy 1");
    EXPECT_EQ(frame_.Reprocess(), 0);
    EXPECT_EQ(frame_.Busy(), 0);

    // Earlier text in the file must survive a statements run: the run adds a single space after it
    // and does not start the file afresh.
    Put("corvix.out", "before");
    frame_.OnCommand(kCmdStatements);
    EXPECT_EQ(statements_.calls, std::vector<std::string>{"run type 1024 busy 1"});
    // The run type is set just for the length of the run: the fake saw 1024, and afterwards it is
    // kRunNone again.
    EXPECT_EQ(Shell().runType, kRunNone);
    EXPECT_EQ(Read("corvix.out"), "before ");
    EXPECT_FALSE(TheProcessLog().IsOpen());
}

// OnCommand returns true for a command the frame handles, even if handling it does nothing.
// Eligibility shows one message and starts no driver.
TEST_F(MainFrameTest, EligibilityOnlyExplainsWhereItMoved) {
    EXPECT_TRUE(frame_.OnCommand(kCmdEligibility));
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text,
              "Eligibility checking must now be invoked through Verifex.exe or the internet. "
              "Call Pellora Claims for instructions.");
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Error);
    // These are accepted without any effect, whereas File New is refused with false. The prompt
    // count of one below covers them as well.
    for (int nothing :
         {kCmdSendOther, kCmdSendSummary, kCmdSendClaimToMap, kCmdSendSetupFiles, kCmdHelpIndex})
        EXPECT_TRUE(frame_.OnCommand(nothing));
    EXPECT_FALSE(frame_.OnCommand(kCmdFileNew));
    EXPECT_EQ(prompter_.History().size(), 1u);
    EXPECT_TRUE(drivers_.calls.empty());
}

TEST_F(MainFrameTest, ReportListsOpenTheChooserOverTheirDirectories) {
    // This option supplies the pattern, the label and the default name of the current claims list.
    options_.ClaimFileNameUb = "claims.*";
    struct Case {
        int command;
        std::string directory;
        // Pairs of label and pattern separated by bars, with a double bar at the end.
        std::string filter;
        std::string defaultName;
    };
    const std::string archive = dir_ + "/claims/cvx";
    const Case cases[] = {
        {kCmdCurrentClaims, dir_ + "/claims", "Claims (claims.*)|claims.*|All Files (*.*)|*.*||",
         "claims.*"},
        {kCmdArchivedClaims, archive,
         "Archived Claims "
         "(*.c0*;*.c1*;*.c2*;*.c3*;*.c4*;*.c5*;*.c6*;*.c7*;*.c8*;*.c9*)|*.c0*;*.c1*;"
         "*.c2*;*.c3*;*.c4*;*.c5*;*.c6*;*.c7*;*.c8*;*.c9*|All Files (*.*)|*.*||",
         "*.c*"},
        {kCmdFieldsChk, dir_, "Check Fields (fields.chk)|fields.chk|All Files (*.*)|*.*||",
         "fields.chk"},
        {kCmdSummary, archive,
         "Summary (*.sum;*.s0*;*.s1*;*.s2*;*.s3*;*.s4*;*.s5*;*.s6*;*.s7*;*.s8*;*.s9*)|*.sum;*.s0*;"
         "*.s1*;*.s2*;*.s3*;*.s4*;*.s5*;*.s6*;*.s7*;*.s8*;*.s9*|All Files (*.*)|*.*||",
         "*.s*"},
        {kCmdInsuranceReports, archive,
         "Insurance Rpts (*.835;*.i0*;*.i1*;*.i2*;*.i3*;*.i4*;*.i5*;*.i6*;*.i7*;*.i8*;*.i9*)|*.835;"
         "*.i0*;*.i1*;*.i2*;*.i3*;*.i4*;*.i5*;*.i6*;*.i7*;*.i8*;*.i9*|All Files (*.*)|*.*||",
         "*.i*;*.835"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The chooser keeps adding to its record, so it is emptied for each row; the size check
        // then proves that this command opened exactly one list.
        chooser_.asked.clear();
        EXPECT_TRUE(frame_.OnCommand(c.command));
        ASSERT_EQ(chooser_.asked.size(), 1u);
        EXPECT_EQ(chooser_.asked[0].initialDirectory, c.directory);
        EXPECT_EQ(chooser_.asked[0].filter, c.filter);
        EXPECT_EQ(chooser_.asked[0].defaultName, c.defaultName);
    }
}

// Positions come in counted from zero and are shown from one, padded to five and three digits: 0
// and 4 give "00001" and "005". The width is a minimum, so 123456 gives "123457" uncut. Until a
// position is set both panes show zeros.
TEST_F(MainFrameTest, StatusBarTexts) {
    EXPECT_EQ(frame_.PaneText(6), "00000");
    EXPECT_EQ(frame_.PaneText(7), "000");
    // Only the part after the last backslash is shown. The pane needs both a claim number above
    // zero and a file name; if either is missing it is blank.
    TheMainFrameHost()->SetStatusClaim(3, "C:\\claims\\cvx\\ub090101.sum");
    EXPECT_EQ(frame_.PaneText(2), "Claim 3 in ub090101.sum");
    TheMainFrameHost()->SetStatusClaim(0, "/x/ub090101.sum");
    EXPECT_EQ(frame_.PaneText(2), "");
    TheMainFrameHost()->SetStatusClaim(12, "");
    EXPECT_EQ(frame_.PaneText(2), "");
    TheMainFrameHost()->SetStatusMessage("Reading claims");
    EXPECT_EQ(frame_.PaneText(1), "Reading claims");
    frame_.SetStatusPosition(0, 4);
    EXPECT_EQ(frame_.PaneText(6), "00001");
    EXPECT_EQ(frame_.PaneText(7), "005");
    frame_.SetStatusPosition(123456, 1234);
    EXPECT_EQ(frame_.PaneText(6), "123457");
    EXPECT_EQ(frame_.PaneText(7), "1235");
}

// Each coordinate is half the difference in size: (1024 - 800) / 2 = 112 and (768 - 560) / 2 =
// 104. The result is not held at zero, so (640 - 800) / 2 gives -80.
TEST(CenterOnDesktopTest, CentresWithIntegerHalves) {
    EXPECT_EQ(CenterOnDesktop(1024, 768, 800, 560), (Point{112, 104}));
    EXPECT_EQ(CenterOnDesktop(1025, 769, 801, 561), (Point{112, 104}));
    // A window larger than the desktop starts above and left of it.
    EXPECT_EQ(CenterOnDesktop(640, 480, 800, 600), (Point{-80, -60}));
}

// The order of the list is the order on the bar. A 0 marks a separator and counts as an entry, so
// the 19 is more than the number of buttons.
TEST(ToolbarTest, NineteenEntriesWithTheirSeparators) {
    const std::vector<int>& toolbar = ToolbarCommands();
    ASSERT_EQ(toolbar.size(), 19u);
    EXPECT_EQ(toolbar[0], kCmdFileOpen);
    EXPECT_EQ(toolbar[3], 0);
    EXPECT_EQ(toolbar[6], kCmdProcess);
    EXPECT_EQ(toolbar[18], kCmdContextHelp);
}

} // namespace
} // namespace corvix
