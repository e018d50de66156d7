/*
 * Checks how the shell finds, runs and judges outside programs: openssl, the upgrade programs, the
 * 837 translator and the claims filter. Most tests copy a fake script into the fixture's program
 * directory, call the shell function, then read the fake's record file for the arguments it got,
 * and the prompter, error counters or log for what the shell reported. A file put beside a fake,
 * such as a .exit file, steers how its run ends, so it must exist before the run. Environment
 * variables belong to the whole process, so changes to them are undone. One test runs the system's
 * own openssl.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_profile.h"
#include "claims/shell/outside_programs.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "testsupport/claims/shell_fixture.h"
#include "testsupport/common/wait_for_text.h"

namespace corvix::testing {
using testsupport::claims::ShellFixture;

namespace {

namespace stdfs = std::filesystem;
using platform::prompt::Answer;
using platform::prompt::Buttons;
using platform::prompt::Icon;

// The phrase expected when the application profile sets none. Tests also search command lines and
// messages for it, to prove that it does not appear there.
const char kDefaultPhrase[] = "7e1c0a9d5b3f8e2a6c4d1b9f0e7a3c5d8b2f6a4e";

// Without CORVIX_SOURCE_DIR the fakes are looked up from the current directory, so the tests must
// then be run from the top of the source tree.
std::string SourceDir() {
    const char* source = std::getenv("CORVIX_SOURCE_DIR");
    return source ? source : ".";
}

// Empty pieces are kept, so an empty argument still counts: "a b\t" split at the tab gives "a b"
// and "". An empty text gives one empty piece, never an empty list.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Keeps the search path across each test, because one test points PATH at a directory without
// programs and later tests in the same process need the real one.
class OutsideProgramsTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        ShellFixture::TearDown();
    }
    // Copies a fake program of testsupport into the program directory under
    // the name given.
    void InstallFake(const std::string& name, const std::string& script = "fake_program.py") {
        stdfs::copy_file(SourceDir() + "/testsupport/claims/programs/" + script, Path(name),
                         stdfs::copy_options::overwrite_existing);
        // The mode is set outright, so that the copy can be executed whatever mode the script has
        // in the source tree.
        stdfs::permissions(Path(name), stdfs::perms(0755));
    }
    // The lines of the fake's record: each run's arguments, tab-separated.
    std::vector<std::string> Records(const std::string& name) {
        std::string text = Read(name + ".record");
        std::vector<std::string> lines = Split(text, '\n');
        // Each record line ends in a newline, so splitting leaves an empty last piece. It is
        // dropped here to make the size of the list the number of lines.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    std::vector<std::string> Boxes() const { return prompter_.Texts(); }

    std::string savedPath_;
};

TEST_F(OutsideProgramsTest, ProgramsOfTheProgramDirectoryAreFoundIgnoringCase) {
    Put("OpenSSL", "x");
    Put("patcher", "x");
    stdfs::create_directories(Path("UPGRADE"));
    // The .exe ending is dropped before comparing, and the path returned has the spelling found on
    // disk, not the one asked for.
    EXPECT_EQ(FindProgramInDirectory(dir_, "openssl.exe"), dir_ + "/OpenSSL");
    EXPECT_EQ(FindProgramInDirectory(dir_, "PATCHER.EXE"), dir_ + "/patcher");
    EXPECT_EQ(FindProgramInDirectory(dir_, "UPGRADE.exe"), ""); // a directory
    EXPECT_EQ(FindProgramInDirectory(dir_, "837Translator.exe"), "");
    EXPECT_EQ(FindProgramInDirectory(dir_, ""), "");
}

TEST_F(OutsideProgramsTest, RunnerChecksTheExitCodeOnlyWhenAsked) {
    InstallFake("ferrix");
    // With this file the fake's run counts as failed, but only where the exit code is looked at.
    Put("ferrix.exit", "5");
    const std::vector<std::string> argv = {Path("ferrix"), "a b", ""};
    // Send's run of the transfer client: any end is done, and nothing shown.
    EXPECT_EQ(RunProgramAndWait(argv, false), 1);
    EXPECT_TRUE(Boxes().empty());
    // The blank inside "a b" and the empty last argument both arrive intact: the record is "a b",
    // a tab, then nothing.
    EXPECT_EQ(Records("ferrix"), std::vector<std::string>{"a b\t"});

    EXPECT_EQ(RunProgramAndWait(argv, true), 0);
    ASSERT_EQ(prompter_.History().size(), 1u);
    // The message quotes the program, and also arguments that hold a blank or are empty. Plain
    // ones stay bare, as the openssl messages in later tests show.
    EXPECT_EQ(prompter_.History()[0].text, "The external program '\"" + Path("ferrix") +
                                               "\" \"a b\" \"\"' was unable to execute. Please "
                                               "call technical support to resolve this problem!");
    EXPECT_EQ(prompter_.History()[0].icon, Icon::Warning);

    // A program that cannot start fails either way.
    EXPECT_EQ(RunProgramAndWait({Path("nothing-here")}, false), 0);
    // One box from the checked run and one from the failed start: passing false silences a bad
    // exit code, not a program that could not be started.
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(OutsideProgramsTest, OpensslGetsThePassPhraseFromADescriptorOnly) {
    InstallFake("openssl", "fake_openssl.py");
    Put("plain.txt", "claims\n");
    ASSERT_EQ(EncryptFile("plain.txt", "secret.out"), 1);
    EXPECT_EQ(Read("secret.out"), "FAKE-ENC:claims\n");
    std::vector<std::string> lines = Records("openssl");
    // The openssl fake writes two lines for a run: its arguments after the tag ARGS, and the
    // phrase it read after the tag PHRASE.
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> args = Split(lines[0], '\t');
    // The tag, eleven fixed arguments up to -pass, then the descriptor and the -in and -out pairs:
    // 1 + 11 + 5 = 17.
    ASSERT_EQ(args.size(), 17u) << lines[0];
    const std::vector<std::string> expected = {"ARGS",    "enc",       "-e",      "-bf",
                                               "-nosalt", "-md",       "md5",     "-provider",
                                               "legacy",  "-provider", "default", "-pass"};
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 12), expected);
    // The descriptor's number can differ from run to run, so only the start is compared. A result
    // of 0 from rfind with position 0 means that the text begins with "fd:".
    EXPECT_EQ(args[12].rfind("fd:", 0), 0u) << args[12];
    EXPECT_EQ(args[13], "-in");
    // The caller gave a bare file name; openssl gets it as a full path in the program directory.
    EXPECT_EQ(args[14], Path("plain.txt"));
    EXPECT_EQ(args[15], "-out");
    EXPECT_EQ(args[16], Path("secret.out"));
    EXPECT_EQ(lines[1], std::string("PHRASE\t") + kDefaultPhrase);
    // Arguments can be read by other processes on many systems, so the phrase must stay out of the
    // command line.
    EXPECT_EQ(lines[0].find(kDefaultPhrase), std::string::npos);
    EXPECT_TRUE(Boxes().empty());

    // The phrase is a setting of the application profile.
    Shell().appProfilePath = Path("corvix.ini");
    ASSERT_TRUE(platform::profile::WriteString(Shell().appProfilePath, "Options", "PassPhrase",
                                               std::string_view("practice phrase 42")));
    // Clears the first run's record, so that the two lines counted below can only come from the
    // second run.
    platform::fs::RemoveFile(Path("openssl.record"));
    ASSERT_EQ(EncryptFile("plain.txt", "secret.out"), 1);
    lines = Records("openssl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "PHRASE\tpractice phrase 42");
    EXPECT_EQ(lines[0].find("practice phrase"), std::string::npos);
}

TEST_F(OutsideProgramsTest, StartUpNamesTheProfileThePhraseIsReadFrom) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // A later setenv may invalidate what getenv returned, so the value is copied. The pointer
    // itself is used afterwards only to tell whether the variable was set.
    const std::string previous = saved != nullptr ? saved : "";
    const char* savedHome = std::getenv("HOME");
    const std::string previousHome = savedHome != nullptr ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    EXPECT_EQ(ClaimsProcessorProfilePath(), Path("config") + "/corvix/corvix.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", Path("home").c_str(), 1);
    // A relative XDG_CONFIG_HOME does not count, and the path falls back to .config under HOME.
    EXPECT_EQ(ClaimsProcessorProfilePath(), Path("home") + "/.config/corvix/corvix.ini");

    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    // Emptied first, so that the path checked below can only have been filled in by StartShellIn.
    Shell().appProfilePath.clear();
    StartShellIn(dir_, &prompter_, false);
    EXPECT_EQ(Shell().appProfilePath, Path("config") + "/corvix/corvix.ini");
    EXPECT_EQ(UploadPassPhrase(), kDefaultPhrase) << "no profile yet: the default";
    std::filesystem::create_directories(Path("config/corvix"));
    ASSERT_TRUE(platform::profile::WriteString(Shell().appProfilePath, "Options", "PassPhrase",
                                               std::string_view("from the profile")));
    // The new phrase is seen without a second start, so it is read from the profile when asked for
    // and not kept from start-up.
    EXPECT_EQ(UploadPassPhrase(), "from the profile");
    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (saved != nullptr)
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (savedHome != nullptr)
        ::setenv("HOME", previousHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// With one name for input and output, openssl writes to crypttmp and the result then takes the
// input's place. Writing straight onto the input could destroy it before it was read or when the
// run fails.
TEST_F(OutsideProgramsTest, EncryptionInPlaceGoesThroughATemporaryFile) {
    InstallFake("openssl", "fake_openssl.py");
    Put("upload.out", "plain text");
    ASSERT_EQ(EncryptFile("upload.out", "upload.out"), 1);
    EXPECT_EQ(Read("upload.out"), "FAKE-ENC:plain text");
    EXPECT_FALSE(Has("crypttmp"));
    std::vector<std::string> args = Split(Records("openssl")[0], '\t');
    // Field 16 is the value of -out, counting the ARGS tag as field 0.
    EXPECT_EQ(args.at(16), Path("crypttmp"));

    // A failed run leaves the input as it was and no temporary file.
    Put("openssl.fail", "");
    // The first run left the file encrypted, so the plain text is put back before the run that is
    // made to fail.
    Put("upload.out", "plain text");
    EXPECT_EQ(EncryptFile("upload.out", "upload.out"), 0);
    EXPECT_EQ(Read("upload.out"), "plain text");
    EXPECT_FALSE(Has("crypttmp"));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("The external program '\"" + Path("openssl") + "\" enc -e -bf", 0),
              0u)
        << Boxes()[0];
}

TEST_F(OutsideProgramsTest, MissingOpensslShowsTheRunnersMessage) {
    // No openssl in the program directory, and none on the search path.
    setenv("PATH", Path("empty").c_str(), 1);
    Put("plain.txt", "claims");
    EXPECT_EQ(EncryptFile("plain.txt", "secret.out"), 0);
    EXPECT_FALSE(Has("secret.out"));
    ASSERT_EQ(Boxes().size(), 1u);
    const std::string text = Boxes()[0];
    // With no program found the name stays a bare "openssl". The text is checked in two pieces,
    // before and after the descriptor's number, which is not known here.
    EXPECT_EQ(text.rfind("The external program '\"openssl\" enc -e -bf -nosalt -md md5 -provider "
                         "legacy -provider default -pass fd:",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("-in " + Path("plain.txt") + " -out " + Path("secret.out") +
                        "' was unable to execute. Please call technical support to resolve this "
                        "problem!"),
              std::string::npos)
        << text;
    // The message repeats the whole command line, so it is one more place where the phrase could
    // show.
    EXPECT_EQ(text.find(kDefaultPhrase), std::string::npos);
}

TEST_F(OutsideProgramsTest, RealOpensslEncryptsWithTheLegacyBlowfish) {
    // The system's openssl, decrypting with the phrase from a descriptor of
    // its own, gives the plain text back.
    Put("plain.txt", std::string(5000, 'x') + "end\n");
    // No fake is installed here, so openssl comes from the search path; it must offer the legacy
    // provider for this to pass. The text has 5004 bytes, no multiple of Blowfish's 8-byte block,
    // so the padding of the last block is tried as well.
    ASSERT_EQ(EncryptFile("plain.txt", "secret.out"), 1) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_NE(Read("secret.out"), Read("plain.txt"));
    ASSERT_EQ(RunOpenssl("secret.out", "back.txt", "-d"), 1);
    EXPECT_EQ(Read("back.txt"), Read("plain.txt"));
}

TEST_F(OutsideProgramsTest, UpgradeStartsOnlyAfterOk) {
    InstallFake("patcher");
    InstallFake("UPGRADE");
    const std::string notice = "An upgrade to Pellora Claims Claim Processor was just downloaded. "
                               "\nWhen you hit Ok, your system will be automatically upgraded";
    // One row of the upgrade table. The presence of patch.cvx decides between patcher and UPGRADE,
    // and the answer or a batch run decides whether the chosen one starts at all.
    struct Case {
        const char* name;
        bool patch;
        bool batch;
        Answer answer;
        int result;
        const char* started; // null: nothing
    };
    const Case cases[] = {
        {"patch, OK", true, false, Answer::Ok, 1, "patcher"},
        {"patch, Cancel", true, false, Answer::Cancel, 0, nullptr},
        {"installer, OK", false, false, Answer::Ok, 1, "UPGRADE"},
        {"installer, Cancel", false, false, Answer::Cancel, 0, nullptr},
        {"batch run", true, true, Answer::Ok, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed for each row, as the marker of an earlier patch row would otherwise turn an
        // installer row into a patch.
        platform::fs::RemoveFile(Path("patch.cvx"));
        if (c.patch) Put("patch.cvx", "");
        Shell().batchRun = c.batch;
        // Lives only for this pass of the loop, so the shell is handed the fixture's prompter
        // again at the end of the pass.
        platform::prompt::ScriptedPrompter prompter({c.answer});
        SetShellPrompter(&prompter);
        EXPECT_EQ(StartUpgrade(dir_), c.result);
        if (c.batch) {
            // A batch run has nobody to answer: although OK is scripted, no question is asked and
            // the refusal goes to the log.
            EXPECT_TRUE(prompter.History().empty());
            EXPECT_NE(Read("corvix.out").find("The downloaded upgrade was not started"),
                      std::string::npos);
        } else {
            ASSERT_EQ(prompter.History().size(), 1u);
            EXPECT_EQ(prompter.History()[0].text, notice);
            EXPECT_EQ(prompter.History()[0].caption, "Upgrade Notice:");
            EXPECT_EQ(prompter.History()[0].buttons, Buttons::OkCancel);
        }
        if (c.started) {
            // Started without waiting: its record shows it ran.
            EXPECT_TRUE(testsupport::common::WaitForFileToHold(
                Path(std::string(c.started) + ".record"), "\n"));
            // Expected records are deleted as they are found, so a record left after the loop
            // means a start that should not have happened.
            platform::fs::RemoveFile(Path(std::string(c.started) + ".record"));
        }
        // Nothing else was started (a started program would be recorded
        // before the next case's wait ends).
        SetShellPrompter(&prompter_);
    }
    EXPECT_FALSE(Has("patcher.record"));
    EXPECT_FALSE(Has("UPGRADE.record"));
}

TEST_F(OutsideProgramsTest, TranslatorRunsOverTheInputWithTheSummaryPath) {
    // The run type decides which counter an error raises and the UB92 tag of its log line.
    Shell().runType = kRunUb92;
    const std::string claims = dir_ + "/claims/";
    // Missing: the box and a UB-92 error, nothing run.
    EXPECT_FALSE(Run837Translator(claims, "in837", ".txt"));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "The external program '" + dir_ +
                              "/837Translator' is not present. Please call technical support to "
                              "resolve this problem!");
    EXPECT_EQ(LogCounters().ub92.load(), 1);

    InstallFake("837Translator");
    EXPECT_TRUE(Run837Translator(claims, "in837", ".txt"));
    // The fake gets two arguments: the input path, joined from directory, name and ending, and the
    // summary path below the claims directory.
    EXPECT_EQ(Records("837Translator"),
              std::vector<std::string>{claims + "in837.txt\t" + claims + "cvx/ub090101.sum"});
    EXPECT_EQ(Boxes().size(), 1u);

    Put("837Translator.exit", "5");
    // The log is open only around the failing run, and closed before corvix.out is read back.
    ASSERT_TRUE(TheProcessLog().Open("w"));
    EXPECT_FALSE(Run837Translator(claims, "IN837", ".txt"));
    TheProcessLog().Close();
    // The box for the missing program is still counted; the failed run adds two, the runner's
    // general message and then the translator's own.
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[1].rfind("The external program '", 0), 0u);
    // Only the message text is lower-cased.
    const std::string problem =
        "Problem running the 837 Translator <" +
        platform::text::LowerAscii("\"" + dir_ + "/837Translator\" " + claims + "IN837.txt " +
                                   claims + "cvx/ub090101.sum") +
        ">. Notify Corvix.";
    EXPECT_EQ(Boxes()[2], problem);
    EXPECT_EQ(LogCounters().ub92.load(), 2);
    EXPECT_NE(Read("corvix.out").find("UB92: ***ERROR*** " + problem), std::string::npos);
}

TEST_F(OutsideProgramsTest, ClaimsFilterRunsWhenPresent) {
    // No run type is set in this test, and its one failure is counted under hcfa.
    const std::string claims = dir_ + "/claims/";
    // Absent: silent, nothing counted.
    EXPECT_TRUE(RunClaimsFilter(claims, "claims", ".txt"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(LogCounters().hcfa.load(), 0);

    // The batch form: a script found under any case.
    InstallFake("Filter");
    EXPECT_TRUE(RunClaimsFilter(claims, "claims", ".txt"));
    // Unlike the translator, the filter gets the input path alone, with no summary path.
    EXPECT_EQ(Records("Filter"), std::vector<std::string>{claims + "claims.txt"});
    EXPECT_TRUE(Boxes().empty());

    Put("Filter.exit", "5");
    ASSERT_TRUE(TheProcessLog().Open("w"));
    EXPECT_FALSE(RunClaimsFilter(claims, "claims", ".txt"));
    TheProcessLog().Close();
    ASSERT_EQ(Boxes().size(), 2u);
    const std::string command =
        platform::text::LowerAscii("\"" + dir_ + "/Filter\" " + claims + "claims.txt");
    EXPECT_EQ(Boxes()[1], "Problem running the claims filter <" + command + ">. Notify Corvix.");
    EXPECT_EQ(LogCounters().hcfa.load(), 1);
    // The log line is worded differently from the box, but both hold the same lower-cased command.
    EXPECT_NE(Read("corvix.out")
                  .find("HCFA: ***ERROR*** Couldn't run the claims filter " + command + "\r\n"),
              std::string::npos);
}

} // namespace
} // namespace corvix::testing
