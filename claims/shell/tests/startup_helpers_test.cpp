// The shell's start-up helpers: the titles table, the wait that keeps the user
// interface alive, and the fatal stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/shell/abort_program.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/titles.h"
#include "testsupport/claims/setup_errors.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;
using testsupport::claims::UnwrapSetupErrors;

std::vector<std::string> LoadedTitles() {
    const auto titles = Titles();
    return {titles.begin(), titles.end()};
}

std::string NumberedTitles(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "T" + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(ShellFixture, RelativeSettingsNamesAreTakenInsideTheProgramDirectory) {
    struct Case {
        std::string given;
        std::string used;
    };
    const std::vector<Case> cases = {
        {"claims/", dir_ + "/claims/"},
        {"claims", dir_ + "/claims"},
        {"claims\\in\\", dir_ + "/claims/in/"},
        {"/srv/claims/", "/srv/claims/"},
        {"C:\\CLAIMS\\", "C:\\CLAIMS\\"},
        {"\\claims\\", "\\claims\\"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InProgramDirectory(c.given), c.used) << c.given;

    // The program directory is the one the shell runs in now.
    Shell().programDir = "/opt/practice";
    EXPECT_EQ(InProgramDirectory("claims/"), "/opt/practice/claims/");
}

TEST_F(ShellFixture, TitlesUpToOneHundredLoadWithoutAMessage) {
    Put("titles.dat", NumberedTitles(100));
    EXPECT_EQ(LoadTitles(), 1);
    EXPECT_EQ(Titles().size(), 100u);
    EXPECT_EQ(Titles()[99], "T99");
    EXPECT_EQ(LogCounters().errorPreProc.load(), 0);
    EXPECT_FALSE(Has("options.err"));
}

TEST_F(ShellFixture, TheHundredAndFirstTitleIsIgnoredWithACountedMessage) {
    Put("titles.dat", NumberedTitles(101));
    EXPECT_EQ(LoadTitles(), 1);
    ASSERT_EQ(Titles().size(), 100u);
    EXPECT_EQ(Titles()[99], "T99");
    EXPECT_EQ(LogCounters().errorPreProc.load(), 1);
    const std::vector<std::string> expected = {
        "***ERROR*** Too many titles. Only 100 titles are permitted in titles.dat. Just stop "
        "using them on insurance forms."};
    EXPECT_EQ(UnwrapSetupErrors(Read("options.err")), expected);
    EXPECT_EQ(UnwrapSetupErrors(Read("corvix.out")), expected);
}

TEST_F(ShellFixture, TitleLinesAreCutAtNineTrimmedAndCommentsSkipped) {
    // A three-letter title, seven blanks and a letter: the cut at nine leaves
    // the title and blanks. The last line has no line end and keeps its last
    // character.
    Put("titles.dat", "MRS       X\r\n#DR\r\n  \r\nREV\r\nABCDEFGHIJK\nDR");
    EXPECT_EQ(LoadTitles(), 1);
    EXPECT_EQ(LoadedTitles(), (std::vector<std::string>{"MRS", "REV", "ABCDEFGHI", "DR"}));
    EXPECT_EQ(LogCounters().errorPreProc.load(), 0);
}

TEST_F(ShellFixture, AMissingTitlesFileIsACountedMessageAndAnEmptyTable) {
    EXPECT_EQ(LoadTitles(), 0);
    EXPECT_TRUE(Titles().empty());
    EXPECT_EQ(LogCounters().errorPreProc.load(), 1);
    EXPECT_EQ(UnwrapSetupErrors(Read("options.err")),
              (std::vector<std::string>{"***ERROR*** Can't open 'titles.dat'. Re-install by "
                                        "running SETUP.EXE to restore files."}));
}

TEST_F(ShellFixture, FreeTitlesEmptiesTheTable) {
    Put("titles.dat", "DR\r\n");
    LoadTitles();
    ASSERT_EQ(Titles().size(), 1u);
    FreeTitles();
    EXPECT_TRUE(Titles().empty());
}

// A clock that only the waits move, so the test sees every step.
struct FakeTime {
    int64_t now = 1000;
    std::vector<int64_t> waits;
    int pumps = 0;
};

TEST_F(ShellFixture, WaitPumpingMessagesPumpsAndWaitsUntilTheTimeHasPassed) {
    FakeTime time;
    SetMonotonicClock([&] { return time.now; });
    SetEventWaitHook([&](int64_t ms) {
        time.waits.push_back(ms);
        time.now += ms;
    });
    SetMessagePumpHook([&] { ++time.pumps; });
    WaitPumpingMessages(25);
    EXPECT_EQ(time.now, 1025);
    EXPECT_EQ(time.waits, (std::vector<int64_t>{10, 10, 5}));
    EXPECT_EQ(time.pumps, 4);

    // An event that ends a wait early only means one more pump.
    time.waits.clear();
    time.pumps = 0;
    SetEventWaitHook([&](int64_t ms) {
        time.waits.push_back(ms);
        time.now += ms > 3 ? 3 : ms;
    });
    WaitPumpingMessages(7);
    EXPECT_EQ(time.waits, (std::vector<int64_t>{7, 4, 1}));
    EXPECT_EQ(time.pumps, 4);

    // No time at all still pumps once and never waits.
    time.waits.clear();
    time.pumps = 0;
    WaitPumpingMessages(0);
    EXPECT_TRUE(time.waits.empty());
    EXPECT_EQ(time.pumps, 1);
}

TEST_F(ShellFixture, WaitPumpingMessagesWithoutHooksSleepsOnTheSteadyClock) {
    int pumps = 0;
    SetMessagePumpHook([&] { ++pumps; });
    WaitPumpingMessages(30);
    EXPECT_GE(pumps, 2);
}

using ShellDeathTest = ShellFixture;

TEST_F(ShellDeathTest, AbortProgramPutsTheLogOnDiskAndEndsWithANonZeroStatus) {
    EXPECT_EXIT(
        {
            TheProcessLog().Open("w");
            TheProcessLog().Write("\tFatal error in CPT:error code=200.\n");
            AbortProgram();
        },
        ::testing::ExitedWithCode(kAbortExitCode), "");
    EXPECT_EQ(Read("corvix.out"), "\tFatal error in CPT:error code=200.\r\n");
}

} // namespace
} // namespace corvix
