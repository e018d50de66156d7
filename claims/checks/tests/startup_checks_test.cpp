// The start-up checks over temporary program directories: the settings file
// asked for, the log files that cannot be created, the run-option values and
// the reference objects, the provider-data conversion.
#include "claims/checks/startup_checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/titles.h"
#include "claims/tables/app_options.h"
#include "claims/tables/payor_data.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/setup_errors.h"
#include "testsupport/claims/shell_fixture.h"
#include "testsupport/common/temp_dir.h"

namespace corvix {
namespace {

// Has to match kFillInSetup word for word. That constant sits in an unnamed namespace of the
// source file and cannot be used from here.
const char kFillIn[] = "You need to fill-in the setup in order for you to be able to process "
                       "claims. Please fill the next dialog box and click on the OK button.";

// The setup sheet and the viewer, recorded; the sheet can look at the
// directory while it is "open".
struct RecordingWindows final : StartupWindows {
    std::vector<std::string> calls;
    std::function<void()> whileSheetOpen;
    bool RunSetupSheet(std::string_view title) override {
        calls.push_back("sheet " + std::string(title));
        // Calling an empty std::function throws, so a test that sets no callback must be let
        // through.
        if (whileSheetOpen) whileSheetOpen();
        // AskForSetup does not look at this value, so the recorder can answer false in every test.
        return false;
    }
    void ShowTextDocument(std::string_view path, std::string_view title) override {
        // Only the base name is recorded, because the directory in front of it is a temporary one.
        calls.push_back("show " + std::string(title) + " " + platform::fs::BaseName(path));
    }
};

// Runs RunStartupChecks over a directory that each test fills with the two Put helpers. The checks
// publish process-wide pointers and load titles, so TearDown withdraws them before the base
// fixture is taken down.
class StartupChecksTest : public testsupport::claims::ShellFixture {
protected:
    void TearDown() override {
        FreeReferenceObjects();
        SetAppOptions(nullptr);
        ShellFixture::TearDown();
    }

    // A corvix1.ini that loads without a setup error.
    void PutSettings(const std::string& extra = "") {
        PutSettingsWithClaimDir(dir_ + "/claims/", extra);
    }
    // Takes the claims folder as written, which lets a test give a relative one. No Process line
    // is included, so tests see what the options hold without it.
    void PutSettingsWithClaimDir(const std::string& claimDir, const std::string& extra = "") {
        Put("corvix1.ini", "[Setup]\r\n"
                           "ClaimDir=" +
                               claimDir +
                               "\r\n"
                               "InputFileFormat=Print\r\n"
                               "ClaimFileNameUb=claims.*\r\n"
                               "TextEditor=myedit\r\n"
                               "Upload=YES\r\n"
                               "UBPatientNameOrder=LAST\r\nUBPatientNameType=PERSON\r\n"
                               "UBRespPartyNameOrder=LAST\r\nUBRespPartyNameType=PERSON\r\n"
                               "UBInsuredNameOrder=LAST\r\nUBInsuredNameType=PERSON\r\n"
                               "UBAttendPhysNameOrder=LAST\r\nUBAttendPhysNameType=PERSON\r\n"
                               "UBOtherPhysNameOrder=LAST\r\nUBOtherPhysNameType=PERSON\r\n"
                               "UBOtherPhysBNameOrder=LAST\r\nUBOtherPhysBNameType=PERSON\r\n"
                               "HIPAAPatientRelationCode=NSF\r\nHIPAAFederalTaxIdType=EIN\r\n"
                               "HIPAAProviderIdType=PIN\r\nHIPAAAttendPhysIdType=UPIN\r\n"
                               "HIPAAOtherPhysAIdType=UPIN\r\nHIPAAOtherPhysBIdType=UPIN\r\n" +
                               extra);
    }
    // Without these files the loads could count errors of their own and hide what a test is about.
    // The payer lists may be empty, while the titles file gives two entries.
    void PutReferenceFiles() {
        Put("titles.dat", "MR\r\nMRS\r\n");
        // The regression mode reads its own payer list.
        Put("payor.dat", "");
        Put("payorRegr.dat", "");
    }

    RecordingWindows windows_;
};

TEST_F(StartupChecksTest, WithoutSettingsTheSheetIsAskedForBeforeTheLogFilesExist) {
    PutReferenceFiles();
    std::vector<std::string> seen;
    // Samples the directory at the moment the sheet is open. Each entry reads error file, log
    // file, run type, with a dash for a file that is not there.
    windows_.whileSheetOpen = [&] {
        seen.push_back(std::string(Has("options.err") ? "err" : "-") +
                       (Has("corvix.out") ? " out" : " -") + " run type " +
                       std::to_string(Shell().runType));
    };
    RunStartupChecks({}, windows_);
    ASSERT_FALSE(seen.empty());
    // Neither log file exists yet and the run type is the UB-92 one, set by AskForSetup. Only the
    // first entry is checked, since the sheet is asked for a second time when the load fails too.
    EXPECT_EQ(seen[0], "- - run type 1");
    EXPECT_EQ(windows_.calls[0], "sheet Setup");
    ASSERT_FALSE(prompter_.History().empty());
    EXPECT_EQ(prompter_.History()[0].text, kFillIn);
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Error);
    // The UB-92 type lasts for the sheet only; by the end RunStartupChecks has put kRunNone in its
    // place.
    EXPECT_EQ(Shell().runType, kRunNone);
}

TEST_F(StartupChecksTest, LogFilesThatCannotBeCreatedEndTheChecksWithOneCountedError) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* text;
    };
    const Case cases[] = {
        {"a directory where options.err goes",
         [this] { std::filesystem::create_directory(Path("options.err")); },
         "***ERROR*** Can't open the error file.  Type 'attrib -r options.err' to remove "
         "read-only status"},
        {"too many open files for corvix.out",
         [] {
             // The hook fails the opening of corvix.out alone. options.err is created normally
             // first, so this case reaches the second CreateEmpty and its EMFILE text.
             platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
                 return op == platform::fs::Op::Open && path.ends_with("/corvix.out") ? EMFILE : 0;
             });
         },
         "***ERROR*** Can't open files.  Be sure your C:\\CONFIG.SYS contains the line "
         "'FILES=20' or greater."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has run SetUp once for the whole test, so each case tears down and sets up
        // by hand to begin with fresh counters and shell state.
        TearDown();
        SetUp();
        // Removes a directory as well as a file, in case the previous case left one under this
        // name.
        std::filesystem::remove_all(Path("options.err"));
        PutSettings();
        PutReferenceFiles();
        Put("fields.chk", "previous run");
        c.arrange();
        EXPECT_EQ(RunStartupChecks({}, windows_), 0);
        // Taken off before the assertions: a failing ASSERT leaves the test at once, and the hook
        // would then stay on for later tests.
        platform::fs::SetFaultHook(nullptr);
        EXPECT_EQ(LogCounters().errorPreProc.load(), 1);
        ASSERT_EQ(prompter_.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Warning);
        // Nothing after the log files happened.
        EXPECT_TRUE(Has("fields.chk"));
        EXPECT_TRUE(Titles().empty());
        // Each case compares the whole list of prompts with a single text, so the history must not
        // carry over.
        prompter_ = platform::prompt::ScriptedPrompter();
    }
}

TEST_F(StartupChecksTest, AGoodPracticeFillsTheRunOptionsAndLoadsTheReferenceObjects) {
    PutSettings();
    PutReferenceFiles();
    Put("options.err", "last time's problems");
    Put("corvix.out", "last time's log");
    Put("fields.chk", "previous run");
    // Taken away so that finding it afterwards proves the checks created it.
    std::filesystem::remove_all(Path("claims/cvx"));

    StartupRequests requests;
    requests.checkFile = false;
    requests.test = true;
    EXPECT_EQ(RunStartupChecks(requests, windows_), 1) << Read("options.err");

    EXPECT_TRUE(windows_.calls.empty());
    EXPECT_TRUE(prompter_.History().empty());
    // Empty means two things here: the old text was cut off, and the run itself reported nothing.
    EXPECT_EQ(Read("options.err"), "");
    EXPECT_EQ(Read("corvix.out"), "");
    EXPECT_FALSE(Has("fields.chk"));
    EXPECT_TRUE(std::filesystem::is_directory(Path("claims/cvx")));

    const ShellState& shell = Shell();
    EXPECT_TRUE(shell.testMode);
    EXPECT_FALSE(shell.checkFile);
    EXPECT_EQ(shell.upload, 1);
    // The settings of this test have no Process line, so this 1 is the value the options hold by
    // themselves.
    EXPECT_EQ(shell.process, 1);
    EXPECT_EQ(shell.ubPattern, "claims.*");
    EXPECT_EQ(shell.textEditor, "myedit");
    EXPECT_EQ(shell.dataDir, dir_ + "/");
    EXPECT_EQ(shell.archiveDir, dir_ + "/claims/cvx/");
    EXPECT_EQ(shell.runType, kRunNone);

    ASSERT_NE(AppOptions(), nullptr);
    EXPECT_EQ(AppOptions()->DataDir, dir_ + "/");
    EXPECT_NE(PayorData(), nullptr);
    ASSERT_EQ(Titles().size(), 2u);
    EXPECT_EQ(Titles()[1], "MRS");

    // Withdraws the payers and the titles, the part of start-up that LoadReferenceObjects set up.
    FreeReferenceObjects();
    EXPECT_EQ(PayorData(), nullptr);
    EXPECT_TRUE(Titles().empty());
}

TEST_F(StartupChecksTest, ARelativeClaimsFolderIsTheOneInsideTheProgramDirectory) {
    // The practice runs from wherever it was copied: the current directory
    // plays no part.
    PutSettingsWithClaimDir("claims/");
    PutReferenceFiles();
    std::filesystem::remove_all(Path("claims/cvx"));
    testsupport::common::TempDir elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    // Moves the process to an unrelated folder, so a path resolved against the current directory
    // would end up there. It is moved back before any assertion can leave the test.
    std::filesystem::current_path(elsewhere.path());
    const int result = RunStartupChecks({}, windows_);
    std::filesystem::current_path(before);

    EXPECT_EQ(result, 1) << Read("options.err");
    EXPECT_EQ(Shell().claimsDir, dir_ + "/claims/");
    EXPECT_EQ(Shell().archiveDir, dir_ + "/claims/cvx/");
    EXPECT_TRUE(std::filesystem::is_directory(Path("claims/cvx")));
    // Nothing may be created under the current directory; the archive folder belongs in the
    // program directory.
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "/claims"));
    // The settings keep the relative name, and the copy's own directory.
    ASSERT_NE(AppOptions(), nullptr);
    EXPECT_EQ(AppOptions()->ClaimDir, "claims/");
    const std::string settings = Read("corvix1.ini");
    EXPECT_NE(settings.find("ClaimDir=claims/\r\n"), std::string::npos) << settings;
    // The settings written by this test have no CorvixDir line, so finding one shows that the
    // options were saved back after loading.
    EXPECT_NE(settings.find("CorvixDir=" + dir_), std::string::npos) << settings;
}

TEST_F(StartupChecksTest, AProblemConvertingDoctorDataShowsTheSystemErrors) {
    PutSettings();
    PutReferenceFiles();
    // The code 047 is not accepted, but the record is still converted and carries the complaint in
    // its specialty field.
    Put("doctor.dat", "A 047 B SUB1 JOHN SMITH\r\n");
    EXPECT_EQ(RunStartupChecks({}, windows_), 0);
    // The settings are good, so the viewer is the only window that opens.
    EXPECT_EQ(windows_.calls, std::vector<std::string>{"show OPTIONS.ERR options.err"});
    EXPECT_EQ(Read("drInfo.dat"), "JOHN SMITH|047 Invalid Specialty code|\r\n");
    EXPECT_NE(Read("options.err").find("Invalid specialty code '047' was found for the name"),
              std::string::npos);
    // The two messages and the conversion's own count.
    EXPECT_EQ(LogCounters().errorPreProc.load(), 3);
}

TEST_F(StartupChecksTest, AMissingTitlesFileIsCountedButStartUpGoesOn) {
    PutSettings();
    Put("payor.dat", "");
    EXPECT_EQ(RunStartupChecks({}, windows_), 0);
    // Only a failed conversion opens the viewer; a missing titles file shows in the return value
    // of 0.
    EXPECT_TRUE(windows_.calls.empty());
    // The payers are loaded after the titles, so having them proves that the failure did not stop
    // the sequence.
    EXPECT_NE(PayorData(), nullptr);
}

} // namespace
} // namespace corvix
