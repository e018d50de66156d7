// The one extraction every caller uses, over archives written independently:
// BAL archives by hand, ZIP archives by Python's zipfile.
#include "archive/extract/extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/archive/hand_bal.h"
#include "testsupport/archive/hostile_entries.h"
#include "testsupport/common/temp_dir.h"

namespace {

namespace fs = platform::fs;
using archive::ExtractOptions;
using archive::ExtractProblem;
using archive::ExtractToDirectory;
using Kind = archive::ExtractProblem::Kind;

// Gives each test its own temporary directory and collects the reported problems in the order they
// arrive.
class ExtractTest : public ::testing::Test {
protected:
    // The hook is set through a free function and can hold references to a test's locals, so it is
    // cleared here even when a failed ASSERT leaves the test early.
    void TearDown() override { fs::SetFaultHook(nullptr); }

    // The callback captures the fixture, so the options must not be used after the test ends.
    ExtractOptions Recording() {
        ExtractOptions options;
        options.report = [this](const ExtractProblem& p) { problems.push_back(p); };
        return options;
    }
    // Only the path is formed; a test that needs the folder beforehand creates it.
    std::string Target() const { return temp_ / "target"; }

    testsupport::common::TempDir temp_{"extract"};
    std::vector<ExtractProblem> problems;
};

// The shared table of hostile entries, straight through the function; the
// callers' tests drive the same table through each caller.
TEST_F(ExtractTest, HostileEntries) {
    for (const testsupport::archive::HostileArchiveCase& c :
         testsupport::archive::HostileArchiveCases()) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so each starts without the files and problems of the one
        // before.
        std::filesystem::remove_all(Target());
        problems.clear();
        const std::string archivePath = temp_ / "hostile.bal";
        testsupport::archive::ArrangeHostileCase(c, archivePath, Target());
        const archive::ExtractResult result =
            ExtractToDirectory(archivePath, Target(), Recording());
        // Cleared before the checks, so that no fault set up for the case can disturb them.
        fs::SetFaultHook(nullptr);
        std::vector<std::string> lines;
        for (const ExtractProblem& p : problems)
            lines.push_back("'" + p.storedName + "' " + p.path + ": " + p.reason);
        // An empty text means that the outcome matches what the case expects.
        EXPECT_EQ(testsupport::archive::HostileOutcomeDifference(c, result.ok, temp_.path(),
                                                                 Target(), {archivePath}, lines),
                  "");
        // Refused entries count too, since names are recorded before anything is extracted.
        EXPECT_EQ(result.names.size(), c.entries.size());
        EXPECT_EQ(result.detail.empty(), result.ok);
    }
}

// Four objects take four paths: "sub/" strips to an empty name, "dir.txt" meets a directory,
// "stuck.txt" meets a file that cannot be deleted, and "ok.txt" meets nothing.
TEST_F(ExtractTest, EachProblemSaysWhatFailedAndWhere) {
    std::filesystem::create_directories(Target() + "/dir.txt");
    testsupport::common::WriteWholeFile(Target() + "/stuck.txt", "old");
    temp_.Put("a.bal", testsupport::archive::HandWrittenBal(
                           {{"sub/", "x"}, {"dir.txt", "y"}, {"stuck.txt", "z"}, {"ok.txt", "w"}}));
    const std::string stuck = Target() + "/stuck.txt";
    // The hook's value is the error the operation fails with, and 0 lets it proceed. EBUSY is
    // neither EACCES nor EPERM, so the mode is left alone and the delete is not retried.
    fs::SetFaultHook([&](fs::Op op, const std::string& path) {
        return op == fs::Op::Remove && path == stuck ? EBUSY : 0;
    });
    const archive::ExtractResult result =
        ExtractToDirectory(temp_ / "a.bal", Target(), Recording());
    fs::SetFaultHook(nullptr);
    EXPECT_FALSE(result.ok);
    // The name of "sub/" is empty because nothing follows its last separator.
    EXPECT_EQ(result.names, (std::vector<std::string>{"", "dir.txt", "stuck.txt", "ok.txt"}));
    // The first object's problem is the archive's status.
    EXPECT_EQ(result.detail, ": Refused to extract \"\": not a plain file name");
    ASSERT_EQ(problems.size(), 3u);
    // Removals come first, as they happen before anything is written.
    EXPECT_EQ(problems[0].kind, Kind::FileInTheWay);
    EXPECT_EQ(problems[0].storedName, "stuck.txt");
    EXPECT_EQ(problems[0].path, stuck);
    EXPECT_EQ(problems[0].reason, "Device or resource busy");
    // Problems found after the extraction follow in archive order, so "sub/" comes before
    // "dir.txt".
    EXPECT_EQ(problems[1].kind, Kind::RefusedName);
    EXPECT_EQ(problems[1].storedName, "sub/");
    EXPECT_EQ(problems[1].path, "");
    // A directory in the way is left alone; the object cannot be written.
    EXPECT_EQ(problems[2].kind, Kind::ObjectFailed);
    EXPECT_EQ(problems[2].storedName, "dir.txt");
    EXPECT_EQ(problems[2].path, Target() + "/dir.txt");
    EXPECT_NE(problems[2].reason.find("Is a directory"), std::string::npos) << problems[2].reason;
    EXPECT_TRUE(std::filesystem::is_directory(Target() + "/dir.txt"));
    // The delete failed, yet the object's bytes were written over the old file.
    EXPECT_EQ(temp_.Read("target/stuck.txt"), "z");
    EXPECT_EQ(temp_.Read("target/ok.txt"), "w");
}

// Starting from 0404, adding read and write for the owner gives 0404 | 0600 = 0604, while the
// other policy sets 0644 whatever the mode was.
TEST_F(ExtractTest, ReadOnlyPolicyDecidesTheModeOfAFileThatStillCannotGo) {
    struct Case {
        archive::ReadOnlyFile policy;
        mode_t expected;
    } cases[] = {
        {archive::ReadOnlyFile::AddOwnerReadWrite, 0604},
        {archive::ReadOnlyFile::MakeMode644, 0644},
    };
    temp_.Put("a.bal", testsupport::archive::HandWrittenBal({{"r.txt", "new"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        problems.clear();
        // The previous case changed the file's mode and content, so the folder is built afresh.
        std::filesystem::remove_all(Target());
        std::filesystem::create_directories(Target());
        const std::string inTheWay = Target() + "/r.txt";
        testsupport::common::WriteWholeFile(inTheWay, "old");
        ::chmod(inTheWay.c_str(), 0404);
        // Every delete is refused, so the file keeps the mode it was given.
        fs::SetFaultHook([&](fs::Op op, const std::string& path) {
            // EPERM, unlike EBUSY above, takes the path that changes the mode and tries the delete
            // again; the hook refuses that second try as well.
            return op == fs::Op::Remove && path == inTheWay ? EPERM : 0;
        });
        ExtractOptions options = Recording();
        options.readOnly = c.policy;
        ExtractToDirectory(temp_ / "a.bal", Target(), options);
        fs::SetFaultHook(nullptr);
        struct stat st {};
        ASSERT_EQ(::stat(inTheWay.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        // Two deletes were refused but only the last failure is reported. A second problem here
        // would mean that the object could not be written over the file.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].reason, "Operation not permitted");
    }
}

// Covers a directory that breaks off partway and an archive that does not exist; both must return
// before the loop that deletes.
TEST_F(ExtractTest, ArchiveThatCannotBeReadDeletesNothing) {
    std::string archive =
        testsupport::archive::HandWrittenBal({{"keep.txt", "new"}, {"more.txt", "m"}});
    // Cut inside the second record of the directory: the first one reads.
    archive.resize(archive.size() - 20);
    temp_.Put("cut.bal", archive);
    // Bears the name of the record that can still be read, so deleting while the directory is
    // being read would show here.
    temp_.Put("target/keep.txt", "the old file stays");
    for (const char* name : {"cut.bal", "missing.bal"}) {
        SCOPED_TRACE(name);
        const archive::ExtractResult result =
            ExtractToDirectory(temp_ / name, Target(), Recording());
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.detail.empty());
        // Even the name that was read before the cut is not passed on.
        EXPECT_TRUE(result.names.empty());
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(temp_.Read("target/keep.txt"), "the old file stays");
    }
}

TEST_F(ExtractTest, ZipEntriesLandUnderBareNamesAndUnsafeOnesAreRefused) {
    // Python's zipfile stores these names as given, including the ones that climb out of the
    // folder or start at the root.
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('bin/corvix', b'program' * 100)\n"
        "    z.writestr('../../up.txt', b'up')\n"
        "    z.writestr('/abs.txt', b'abs')\n"
        "    z.writestr('..', b'dots')\n";
    const auto run =
        platform::process::RunProgramAndWait({"python3", "-c", script, temp_ / "u.zip"});
    // Without the archive the checks below would mean nothing, so the test stops here if python3
    // cannot be run.
    ASSERT_TRUE(run.started && run.exitCode == 0) << run.error;
    // Differs from "up.txt" only in letter case, to show that the search for a file in the way
    // ignores case.
    temp_.Put("target/UP.TXT", "old");
    ExtractOptions options = Recording();
    options.format = archive::Format::Zip;
    const archive::ExtractResult result = ExtractToDirectory(temp_ / "u.zip", Target(), options);
    EXPECT_FALSE(result.ok);
    // ".." holds no separator, so stripping leaves it unchanged and it is the one name refused;
    // the other three shrink to plain file names.
    EXPECT_EQ(result.names, (std::vector<std::string>{"corvix", "up.txt", "abs.txt", ".."}));
    // The seven bytes of "program" repeated 100 times.
    EXPECT_EQ(temp_.Read("target/corvix").size(), 700u);
    EXPECT_EQ(temp_.Read("target/up.txt"), "up");
    EXPECT_FALSE(temp_.Has("target/UP.TXT"));
    EXPECT_EQ(temp_.Read("target/abs.txt"), "abs");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, Kind::RefusedName);
    EXPECT_EQ(problems[0].storedName, "..");
    // Apart from the archive itself, each regular file below the temporary directory must lie
    // directly in the target, so a "bin" folder kept from the stored name would fail here.
    for (auto& e : std::filesystem::recursive_directory_iterator(temp_.path())) {
        if (!e.is_regular_file()) continue;
        EXPECT_TRUE(e.path().parent_path() == Target() || e.path().filename() == "u.zip")
            << e.path();
    }
}

} // namespace
