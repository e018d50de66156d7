// The application object's model without a display: the command line's
// switches, the batch flow, the single-instance refusal, the splash rules,
// the application's own commands, the results dialog's values, the instance
// lock and the private profile.
#include "tolvane_app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fakes.h"
#include "app_profile.h"
#include "claims/dialogs/errors_dlg.h"
#include "claims/run/ub92_run.h"
#include "claims/shell/message_pump.h"
#include "claims/tables/app_options.h"
#include "instance_lock.h"
#include "platform/profile/profile.h"
#include "recent_file_list.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testing::RecordingChooser;
using testing::RecordingDialogs;
using testing::RecordingDrivers;
using testing::RecordingEditor;
using testing::RecordingSplash;
using testing::RecordingWindow;

// The five flags of a row stand in the order the switches struct declares them. The first starts
// true and only "-nochk" clears it; "TEST", "BATCHRUN", "NOSEND" and "EXIT" set the rest. The last
// two count only next to "BATCHRUN", so "NOSEND EXIT" reads the same as an empty line. The search
// is for bare text, not for words, which is why "XTESTX" turns the second flag on.
TEST(CommandLineTest, SwitchesAreCaseSensitiveTextsAnywhereInTheLine) {
    struct Case {
        const char* line;
        CommandLineSwitches expected;
    };
    const Case cases[] = {
        {"", {true, false, false, false, false}},
        {"TEST", {true, true, false, false, false}},
        {"XTESTX", {true, true, false, false, false}},
        {"test", {true, false, false, false, false}},
        {"-nochk", {false, false, false, false, false}},
        {"-NOCHK", {true, false, false, false, false}},
        {"BATCHRUN", {true, false, true, false, false}},
        {"batchrun nosend exit", {true, false, false, false, false}},
        {"NOSEND EXIT", {true, false, false, false, false}},
        {"BATCHRUN NOSEND", {true, false, true, true, false}},
        {"BATCHRUN EXIT", {true, false, true, false, true}},
        {"TEST -nochk BATCHRUN NOSEND EXIT", {false, true, true, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCommandLine(c.line), c.expected) << "line: " << c.line;

    // The first argument is the program's own name and is left out. The others are joined with one
    // blank, and a start without arguments gives the empty line that InitInstance takes as the
    // sign to show the splash.
    const char* argv[] = {"corvix", "BATCHRUN", "NOSEND"};
    EXPECT_EQ(JoinArguments(3, argv), "BATCHRUN NOSEND");
    EXPECT_EQ(JoinArguments(1, argv), "");
}

// Runs the application object against recording fakes. Tests build their CTolvaneApp as a local
// from Parts(), so the fakes, being members, outlive it. Two applications in one test write into
// the same records, and their calls and counts add up.
class TolvaneAppTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().appProfilePath = Path("profile/corvix.ini");
        // The clock reads now_ at each call, so a test moves time on by changing the member and
        // never has to wait.
        SetMonotonicClock([this] { return now_; });
    }
    void TearDown() override {
        // Some tests register a CAppOptions that is local to their body. It is gone by now, so the
        // pointer is dropped before the base fixture takes the shell down.
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }

    AppParts Parts() {
        AppParts parts;
        parts.window = &window_;
        parts.drivers = &drivers_;
        parts.editor = &editor_;
        parts.dialogs = &dialogs_;
        parts.chooser = &chooser_;
        parts.splash = &splash_;
        // The flag is read when the application asks for the instance, not when the parts are put
        // together.
        parts.acquireInstance = [this] { return instanceFree_; };
        return parts;
    }
    // Matches the whole text of a call at any position. It says nothing about order; tests that
    // care about order compare the vector itself.
    bool Shown(const std::string& call) const {
        return std::find(window_.calls.begin(), window_.calls.end(), call) != window_.calls.end();
    }

    int64_t now_ = 5000;
    bool instanceFree_ = true;
    RecordingWindow window_;
    RecordingDrivers drivers_;
    RecordingEditor editor_;
    RecordingDialogs dialogs_;
    RecordingChooser chooser_;
    RecordingSplash splash_;
};

// Without "EXIT" the batch run is only a prelude: InitInstance processes, sends nothing because of
// "NOSEND", and then goes on to the message loop with the window visible.
TEST_F(TolvaneAppTest, BatchRunWithNoSendProcessesAndThenShowsTheWindow) {
    CTolvaneApp app(Parts());
    // The recorder needs the frame before InitInstance, because the batch run takes place inside
    // that call and its record includes the busy count.
    drivers_.frame = &app.Frame();
    EXPECT_EQ(app.InitInstance("BATCHRUN NOSEND", kShowNormal), StartResult::RunMessageLoop);
    EXPECT_EQ(drivers_.calls, std::vector<std::string>{"process 0 batch 1 busy 1"});
    EXPECT_TRUE(Shell().batchRun);
    EXPECT_EQ(window_.calls.front(), "create");
    EXPECT_EQ(window_.calls.back(), "show 1");
    EXPECT_EQ(splash_.created, 0);

    // A later Process from the menu is still a batch run (no end dialog).
    app.OnCommand(kCmdProcess);
    EXPECT_EQ(drivers_.calls.back(), "process 0 batch 1 busy 1");
}

// The complete lists are compared here, so a second run, a send before the process or a further
// window call would fail the test. The window is still created and destroyed, but its only show
// call carries 0.
TEST_F(TolvaneAppTest, BatchRunWithExitProcessesSendsAndEndsWithoutShowingTheWindow) {
    CTolvaneApp app(Parts());
    drivers_.frame = &app.Frame();
    EXPECT_EQ(app.InitInstance("BATCHRUN EXIT", kShowNormal), StartResult::ExitAtOnce);
    EXPECT_EQ(drivers_.calls,
              (std::vector<std::string>{"process 0 batch 1 busy 1", "send batch 1"}));
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"create", "show 0", "destroy"}));
    // The orderly exit saved the settings; nothing was loaded for a window
    // that never showed.
    EXPECT_EQ(dialogs_.calls.back(), "save viewer");
    // Only the viewer's save is pinned to the last place; the page setup may be saved anywhere
    // before it.
    EXPECT_NE(std::find(dialogs_.calls.begin(), dialogs_.calls.end(), "save page setup"),
              dialogs_.calls.end());
    EXPECT_EQ(std::find(dialogs_.calls.begin(), dialogs_.calls.end(), "load viewer"),
              dialogs_.calls.end());
}

TEST_F(TolvaneAppTest, ABatchRunThatEndsAtOnceTellsHowItsRunsEnded) {
    struct Case {
        const char* line;
        ProcessOutcome process;
        SendOutcome send;
        BatchExit expected;
    };
    // Empty braces leave the send outcome at its default, which does not matter in those rows
    // because "NOSEND" keeps the send from running. The last row needs a process that is done, so
    // that the failure reported is the send's.
    const Case cases[] = {
        {"BATCHRUN NOSEND EXIT", {ProcessEnd::Done, ""}, {}, {kExitDone, ""}},
        {"BATCHRUN NOSEND EXIT",
         {ProcessEnd::Refused, "no setup"},
         {},
         {kExitRunRefused, "Process was refused: no setup"}},
        {"BATCHRUN NOSEND EXIT",
         {ProcessEnd::Failed, "packaging"},
         {},
         {kExitRunFailed, "Process failed: packaging"}},
        {"BATCHRUN EXIT",
         {ProcessEnd::Done, ""},
         {SendEnd::Failed, "exit status 1"},
         {kExitSendFailed, "Send failed: exit status 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The outcomes have to be in place before InitInstance, which performs the runs and
        // returns only after them.
        drivers_.process = c.process;
        drivers_.send = c.send;
        CTolvaneApp app(Parts());
        drivers_.frame = &app.Frame();
        EXPECT_EQ(app.InitInstance(c.line, kShowNormal), StartResult::ExitAtOnce);
        // The text is made of the run's name, how it ended and the driver's detail: Refused with
        // "no setup" becomes "Process was refused: no setup". A run that is done leaves it empty.
        EXPECT_EQ(app.BatchEnd(), c.expected);
    }
}

TEST_F(TolvaneAppTest, TheSplashIsRaisedAboveTheMainWindowShownAfterIt) {
    // The splash writes into the window's own record, which puts the calls of both in one sequence
    // and makes their order comparable.
    splash_.log = &window_.calls;
    CTolvaneApp app(Parts());
    app.InitInstance("", kShowNormal);
    ASSERT_TRUE(app.SplashShown());
    // Guards the index below: with fewer than two calls, size() - 2 would wrap round to a huge
    // unsigned value.
    ASSERT_GE(window_.calls.size(), 2u);
    EXPECT_EQ(window_.calls[window_.calls.size() - 2], "show 1");
    EXPECT_EQ(window_.calls.back(), "raise splash");
}

TEST_F(TolvaneAppTest, WithoutBatchRunNeitherRunStartsAndTheWindowShows) {
    CTolvaneApp app(Parts());
    EXPECT_EQ(app.InitInstance("NOSEND EXIT", kShowNormal), StartResult::RunMessageLoop);
    EXPECT_TRUE(drivers_.calls.empty());
    EXPECT_FALSE(Shell().batchRun);
    EXPECT_TRUE(Shown("show 1"));
    // The start-up checks ran: without corvix1.ini the sheet was asked for.
    ASSERT_FALSE(dialogs_.calls.empty());
    EXPECT_EQ(dialogs_.calls[0], "sheet Setup run type 1");
    // Start-up leaves these two files behind. The tests of a refused or failed start look for a
    // missing options.err to show that it never got this far.
    EXPECT_TRUE(Has("options.err"));
    EXPECT_TRUE(Has("corvix.out"));
}

TEST_F(TolvaneAppTest, OnlyAnEmptyCommandLineShowsTheSplashWhichGoesAfterTwoAndAHalfSeconds) {
    {
        // The inner scope ends the first application before the second one starts, while the
        // splash counters carry on; the count of 1 further down therefore belongs to the second
        // alone.
        CTolvaneApp app(Parts());
        app.InitInstance("-nochk", kShowNormal);
        EXPECT_FALSE(app.SplashShown());
        EXPECT_EQ(splash_.created, 0);
    }
    CTolvaneApp app(Parts());
    app.InitInstance("", kShowNormal);
    ASSERT_TRUE(app.SplashShown());
    EXPECT_EQ(splash_.created, 1);
    // Exactly 2500 ms after the start the splash still stands, and OnIdle returns true because it
    // still has something to wait for. The limit has to be passed, not just reached.
    now_ += 2500;
    EXPECT_TRUE(app.OnIdle(0));
    EXPECT_EQ(splash_.destroyed, 0);
    // Now 2501 ms have gone by: this idle call removes the splash and returns false, as there is
    // nothing left to watch.
    now_ += 1;
    EXPECT_FALSE(app.OnIdle(1));
    EXPECT_EQ(splash_.destroyed, 1);
    EXPECT_FALSE(app.SplashShown());
    EXPECT_FALSE(app.OnIdle(0));
}

TEST_F(TolvaneAppTest, AKeyOrAClickRemovesTheSplashAtOnce) {
    // A main window that is minimized gets no splash, even with the empty command line that
    // otherwise brings it up.
    window_.minimized = true;
    {
        CTolvaneApp app(Parts());
        app.InitInstance("", kShowNormal);
        EXPECT_FALSE(app.SplashShown());
    }
    window_.minimized = false;
    CTolvaneApp app(Parts());
    app.InitInstance("", kShowNormal);
    // Input other than a key or a mouse button, such as the messages that arrive all the time,
    // must not take the splash away.
    app.PreTranslateMessage(InputKind::Other);
    EXPECT_TRUE(app.SplashShown());
    app.PreTranslateMessage(InputKind::MouseButtonDown);
    EXPECT_FALSE(app.SplashShown());
    EXPECT_EQ(splash_.destroyed, 1);
    // The splash is already gone, so further input must not destroy it a second time.
    app.PreTranslateMessage(InputKind::KeyDown);
    EXPECT_EQ(splash_.destroyed, 1);
}

TEST_F(TolvaneAppTest, ASecondInstanceIsRefusedWithItsMessage) {
    instanceFree_ = false;
    CTolvaneApp app(Parts());
    EXPECT_EQ(app.InitInstance("BATCHRUN EXIT", kShowNormal), StartResult::Failed);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"An instance of Pellora Claims Claim Processor is already "
                                       "running! Can't run more than one at a time."});
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Error);
    // The refusal comes before the window is created, and even a batch line starts no run. The
    // result is Failed, not the ExitAtOnce of a batch run that did its work.
    EXPECT_TRUE(window_.calls.empty());
    EXPECT_TRUE(drivers_.calls.empty());
    EXPECT_FALSE(Has("options.err"));
}

// Unlike the refused instance, this failure shows no box. The missing options.err shows that the
// start-up checks come after the window's creation.
TEST_F(TolvaneAppTest, AWindowThatCannotBeCreatedEndsStartUpSilently) {
    window_.creates = false;
    CTolvaneApp app(Parts());
    EXPECT_EQ(app.InitInstance("", kShowNormal), StartResult::Failed);
    EXPECT_TRUE(prompter_.History().empty());
    EXPECT_FALSE(Has("options.err"));
}

TEST_F(TolvaneAppTest, FixNeedsTodaysSummary) {
    CAppOptions options;
    // "true" is the system command that does nothing and succeeds, so the fallback to the text
    // editor at the end of this test opens no real editor.
    options.TextEditor = "true";
    SetAppOptions(&options);
    CTolvaneApp app(Parts());
    EXPECT_TRUE(app.OnCommand(kCmdFix));
    // The run type is set even though the command then stops for want of a summary.
    EXPECT_EQ(Shell().runType, kRunUb92);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"You must process your claims before trying to fix them."});
    EXPECT_TRUE(editor_.opened.empty());

    // The shell fixture's clock is 1 September 2001.
    Put("claims/cvx/ub090101.sum", "summary");
    // A fresh prompter is assigned into the same object, so pointers to it stay valid and the next
    // check sees only the boxes of the following command.
    prompter_ = platform::prompt::ScriptedPrompter();
    EXPECT_TRUE(app.OnCommand(kCmdFix));
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Note: the changes that you make with the claim editor "
                                       "won't appear within your practice management program."});
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Information);
    // The name is "ub" with month, day and two-digit year: 1 September 2001 gives ub090101.sum.
    EXPECT_EQ(editor_.opened, std::vector<std::string>{dir_ + "/claims/cvx/ub090101.sum"});

    // The editor could not open it: the text editor shows it (no box).
    editor_.opens = false;
    prompter_ = platform::prompt::ScriptedPrompter();
    app.OnCommand(kCmdFix);
    // The one box is the note about the changes, which is shown before the editor is tried.
    EXPECT_EQ(prompter_.History().size(), 1u);
    // The recorder keeps the failed attempt as well: one successful opening before and one failed
    // now make two.
    EXPECT_EQ(editor_.opened.size(), 2u);
}

TEST_F(TolvaneAppTest, ApplicationCommands) {
    CAppOptions options;
    options.ClaimFileNameUb = "ub*.txt";
    SetAppOptions(&options);
    CTolvaneApp app(Parts());
    EXPECT_TRUE(app.OnCommand(kCmdAbout));
    EXPECT_TRUE(app.OnCommand(kCmdPageSetup));
    EXPECT_TRUE(app.OnCommand(kCmdSetup));
    EXPECT_EQ(dialogs_.calls,
              (std::vector<std::string>{"about", "page setup", "sheet Setup run type 1"}));

    EXPECT_TRUE(app.OnCommand(kCmdFileOpen));
    ASSERT_EQ(chooser_.asked.size(), 1u);
    // The filter is a list of label and pattern pairs divided by "|" and closed by "||". The claim
    // pair is built from the options: ClaimFileNameUb "ub*.txt" with ";*.c*" added, used in both
    // the label and the pattern.
    EXPECT_EQ(chooser_.asked[0].filter,
              "All Files (*.*)|*.*|Check Fields (fields.chk)|fields.chk|Claim (ub*.txt;*.c*)|"
              "ub*.txt;*.c*|Insurance Rpt (*.i*)|*.i*|Summary (*.s*)|*.s*||");
    EXPECT_EQ(chooser_.asked[0].defaultExtension, "*.*");
    EXPECT_EQ(chooser_.asked[0].initialDirectory, dir_);
    // Framework commands are the window's.
    EXPECT_FALSE(app.OnCommand(kCmdFileNew));
    EXPECT_FALSE(app.OnCommand(kCmdPrintSetup));
}

TEST_F(TolvaneAppTest, TheResultsDialogShowsTheLastUb92RunsCounts) {
    // The dialog decides by the shell's run type whether to show its counts, so the type is set
    // before the dialog is made. For another run the fields stay empty rather than showing "0".
    Shell().runType = kRunUb92;
    CErrorsDlg after(5, 2);
    after.OnInitDialog();
    EXPECT_EQ(after.Passed(), "5");
    EXPECT_EQ(after.Failed(), "2");

    Shell().runType = kRunStatements;
    CErrorsDlg other(5, 2);
    other.OnInitDialog();
    EXPECT_EQ(other.Passed(), "");
    EXPECT_EQ(other.Failed(), "");
}

TEST_F(TolvaneAppTest, TheInstanceLockIsHeldUntilItsOwnerGoes) {
    const std::string path = Path("corvix.lock");
    {
        InstanceLock first;
        ASSERT_TRUE(first.Acquire(path));
        // The second lock is refused within the same process. A lock that belongs to the process
        // as a whole, as POSIX record locks do, would be granted here.
        InstanceLock second;
        EXPECT_FALSE(second.Acquire(path));
    }
    // Nothing releases the lock by hand; the end of the first owner's scope has to be enough.
    InstanceLock third;
    EXPECT_TRUE(third.Acquire(path));
}

TEST_F(TolvaneAppTest, TheProfileIsCreatedPrivateAndAnExistingOneKeepsItsMode) {
    // The test makes no directories for this path, so creating the profile has to include them.
    const std::string path = Path("config/corvix/corvix.ini");
    ASSERT_TRUE(CreatePrivateProfile(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits, so the mode must be
    // exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    Put("other.ini", "[Settings]\r\n");
    ::chmod(Path("other.ini").c_str(), 0640);
    ASSERT_TRUE(CreatePrivateProfile(Path("other.ini")));
    ASSERT_EQ(::stat(Path("other.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read("other.ini"), "[Settings]\r\n");
}

TEST_F(TolvaneAppTest, StartUpCreatesTheProfileUnderTheNameItReads) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // A copy is taken because setenv may invalidate the text getenv pointed to. The pointer is
    // used later only to tell an unset variable from an empty one.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    // Has to follow setenv, as the shell works out its profile path from the variable here.
    StartShellIn(dir_, &prompter_, false);
    const std::string named = Shell().appProfilePath;
    ASSERT_TRUE(CreatePrivateProfile(named));
    if (saved != nullptr)
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");

    // The one file made is the one named, letter for letter: nothing has to
    // fold case to find it.
    EXPECT_EQ(named, Path("config/corvix/corvix.ini"));
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(Path("config/corvix")))
        made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{"corvix.ini"});
}

TEST(RecentFileListTest, NewestFirstFourAtMostARepeatMovesUp) {
    struct Case {
        std::vector<std::string> added;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"/a"}, {"/a"}},
        {{"/a", "/b", "/c", "/d", "/e"}, {"/e", "/d", "/c", "/b"}},
        {{"/a", "/b", "/c", "/a"}, {"/a", "/c", "/b"}},
        {{"/a", "/b", "/c", "/d", "/b"}, {"/b", "/d", "/c", "/a"}},
        {{"/a", "", "/A"}, {"/A", "/a"}},
    };
    // A repeat is taken out before it goes to the front. Adding a, b, c, d and then b again gives
    // b, d, c, a: the list stays at four and "/a" is not pushed out. An empty path is ignored, and
    // paths differing only in case are separate entries.
    for (const Case& c : cases) {
        RecentFileList list;
        for (const std::string& path : c.added)
            list.Add(path);
        EXPECT_EQ(list.Entries(), c.expected) << c.added.size() << " added";
    }
}

TEST(RecentFileListTest, MenuTexts) {
    struct Case {
        size_t index;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {0, "/prog/options.err", "&1 options.err"},
        {3, "/prog/cvx/112504.i01", "&4 /prog/cvx/112504.i01"},
        {1, "/elsewhere/r&d.txt", "&2 /elsewhere/r&&d.txt"},
        {2, "/home/clerk/archive/2004/november/ub112504.sum", "&3 /home/.../ub112504.sum"},
        {0, "/progx/a.txt", "&1 /progx/a.txt"},
    };
    // Only a file directly in the program directory is cut to its name; one in a subdirectory
    // keeps its path. The directory must match as a whole, so "/progx" is not "/prog". A "&" in
    // the path is doubled because a single one marks the menu's access key, and a long path loses
    // its middle to "...".
    for (const Case& c : cases)
        EXPECT_EQ(RecentFileMenuText(c.index, c.path, "/prog"), c.expected) << c.path;
}

class RecentFilesTest : public TolvaneAppTest {
protected:
    void SetUp() override {
        TolvaneAppTest::SetUp();
        // The base fixture only names the profile. Here it is created, so that the list has a file
        // to be stored in.
        ASSERT_TRUE(CreatePrivateProfile(Shell().appProfilePath));
    }
    std::vector<std::string> FileMenu(const CTolvaneApp& app) const {
        std::vector<std::string> texts;
        // The menu is kept in a variable because the loop runs over a part of it; a temporary
        // might be gone before the loop reads it.
        const std::vector<MenuEntry> bar = app.MenuBar();
        for (const MenuEntry& entry : bar.at(0).popup)
            texts.push_back(
                entry.id == kCmdSeparator ? "-" : std::to_string(entry.id) + " " + entry.text);
        return texts;
    }
    // Returns "-" for a missing key, which tells an entry that was never written or was removed
    // from one that is stored empty.
    std::string Stored(int n) const {
        return platform::profile::GetString(Shell().appProfilePath, RecentFileList::kSection,
                                            "File" + std::to_string(n), "-");
    }
};

TEST_F(RecentFilesTest, AFirstStartShowsTheGreyedPlaceholderBeforeExit) {
    CTolvaneApp app(Parts());
    ASSERT_EQ(app.InitInstance("-nochk", kShowNormal), StartResult::RunMessageLoop);
    const std::vector<std::string> menu = FileMenu(app);
    ASSERT_GE(menu.size(), 4u);
    // The placeholder takes 57616, the id that the first recent file has once there is one.
    EXPECT_EQ(std::vector<std::string>(menu.end() - 4, menu.end()),
              (std::vector<std::string>{"-", "57616 Recent File", "-", "57665 E&xit"}));
    EXPECT_TRUE(app.RecentFiles().Entries().empty());
}

TEST_F(RecentFilesTest, OpenedFilesAreListedStoredAndOfferedAtTheNextStart) {
    const std::string dir = Shell().programDir;
    {
        CTolvaneApp app(Parts());
        ASSERT_EQ(app.InitInstance("-nochk", kShowNormal), StartResult::RunMessageLoop);
        // Counted only after the start, which may change the menu itself. Each of the five
        // openings must then add exactly one change.
        const int menusBefore = window_.menuChanges;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            EXPECT_TRUE(app.OpenDocumentFile(dir + "/" + name));
        EXPECT_EQ(window_.menuChanges, menusBefore + 5);
        EXPECT_EQ(Stored(1), dir + "/e.txt");
        EXPECT_EQ(Stored(4), dir + "/b.txt");
        EXPECT_EQ(Stored(5), "-");
    }
    // The first application is gone, so this one can know the files only from the profile.
    CTolvaneApp next(Parts());
    ASSERT_EQ(next.InitInstance("-nochk", kShowNormal), StartResult::RunMessageLoop);
    const std::vector<std::string> menu = FileMenu(next);
    EXPECT_EQ(std::vector<std::string>(menu.end() - 6, menu.end()),
              (std::vector<std::string>{"57616 &1 e.txt", "57617 &2 d.txt", "57618 &3 c.txt",
                                        "57619 &4 b.txt", "-", "57665 E&xit"}));

    // The third entry opens in the viewer and moves to the top.
    dialogs_.calls.clear();
    // The list is e, d, c, b, so offset 2 is c.txt. Moving it to the top gives c, e, d, b and puts
    // e.txt second in the profile.
    EXPECT_TRUE(next.OnCommand(kCmdRecentFile1 + 2));
    EXPECT_EQ(dialogs_.calls, std::vector<std::string>{"open " + dir + "/c.txt"});
    EXPECT_EQ(next.RecentFiles().Entries().front(), dir + "/c.txt");
    EXPECT_EQ(Stored(1), dir + "/c.txt");
    EXPECT_EQ(Stored(2), dir + "/e.txt");
}

TEST_F(RecentFilesTest, AnEntryThatCannotBeOpenedLeavesTheList) {
    // The entries are written before the start because InitInstance reads the list.
    platform::profile::WriteString(Shell().appProfilePath, RecentFileList::kSection, "File1",
                                   "/gone/x.txt");
    platform::profile::WriteString(Shell().appProfilePath, RecentFileList::kSection, "File2",
                                   "/kept/y.txt");
    CTolvaneApp app(Parts());
    ASSERT_EQ(app.InitInstance("-nochk", kShowNormal), StartResult::RunMessageLoop);
    dialogs_.opens = false;
    EXPECT_TRUE(app.OnCommand(kCmdRecentFile1));
    // With the first entry dropped the second moves up to File1, and the File2 key must go too, or
    // the next start would list the file twice.
    EXPECT_EQ(app.RecentFiles().Entries(), std::vector<std::string>{"/kept/y.txt"});
    EXPECT_EQ(Stored(1), "/kept/y.txt");
    EXPECT_EQ(Stored(2), "-");
    // A number past the list does nothing.
    dialogs_.calls.clear();
    // The command still counts as handled, though no file is tried.
    EXPECT_TRUE(app.OnCommand(kCmdRecentFileLast));
    EXPECT_TRUE(dialogs_.calls.empty());
}

} // namespace
} // namespace corvix
