// Tests of the claims processor's archive calls over real files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "archive/bal/al_archive.h"
#include "archive/bal/al_zip_archive.h"
#include "claims/archive/calls/archive_calls.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_process.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "testsupport/archive/hostile_entries.h"
#include "testsupport/common/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using corvix::CompressFiles;
using corvix::ExtractArchive;

// Works in a fresh temporary directory that is also the shell's program directory, so relative
// file names and relative targets given to the archive calls resolve inside it. Faults are
// injected through the file layer's hook, and the shell's state is reset before and after each
// test.
class ArchiveCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        corvix::TheShellProcess().Reset();
        corvix::Shell().programDir = dir_;
    }
    void TearDown() override {
        // Cleared here as well as in the tests, because a failed ASSERT leaves a test before its
        // own clearing line, and the hooks below capture locals of the test by reference.
        platform::fs::SetFaultHook(nullptr);
        corvix::TheShellProcess().Reset();
    }
    std::string P(const std::string& name) const { return temp_ / name; }
    void Write(const std::string& name, const std::string& bytes) { temp_.Put(name, bytes); }
    std::string Read(const std::string& name) const { return temp_.Read(name); }
    // Returns the stored names in archive order by reading the directory without extracting
    // anything. The archive class and the extract kit must both match the format, so the two
    // choices have to change together.
    std::vector<std::string> Names(const std::string& archive, int format) {
        std::unique_ptr<archive::bal::ALArchiveBase> a;
        if (format == 0)
            a = std::make_unique<archive::bal::ALBalArchive>(P(archive));
        else
            a = std::make_unique<archive::bal::ALZipArchive>(P(archive));
        archive::bal::ALEntryCollection list(nullptr, format == 0
                                                          ? archive::bal::MakeBalExtractKit()
                                                          : archive::bal::MakeZipExtractKit());
        a->ReadDirectory(list);
        std::vector<std::string> names;
        for (auto& e : list)
            names.push_back(e->GetName());
        return names;
    }

    testsupport::common::TempDir temp_;
    std::string dir_;
};

TEST_F(ArchiveCallsTest, NoMatchingFileGivesAnEmptyArchive) {
    // A pattern that matches nothing counts as success and still writes a file. The length 12 is
    // given because the literal holds zero bytes, at the first of which the string would otherwise
    // end.
    EXPECT_TRUE(CompressFiles(dir_, "nothing*.out", "combined.bal", 0));
    EXPECT_EQ(Read("combined.bal"), std::string("\0\0\0\4\1\0\0\0\0\0\0\0", 12));
}

TEST_F(ArchiveCallsTest, CommaListStoresBareNamesOnceAndRoundTrips) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Write("U12345.out", std::string(70000, 'c') + "end");
        Write("ledrio.dat", "statement");
        const std::string archive = format == 0 ? "pack.bal" : "pack.zip";
        // The third name follows a tab instead of a comma and differs from the first only in case,
        // so both separators are covered and the duplicate is dropped: three names give two
        // entries.
        ASSERT_TRUE(CompressFiles(dir_, "U12345.out,ledrio.dat\tu12345.OUT", archive, format));
        EXPECT_EQ(Names(archive, format), (std::vector<std::string>{"U12345.out", "ledrio.dat"}));

        stdfs::create_directory(P("out"));
        ASSERT_TRUE(ExtractArchive(dir_, archive, P("out"), format));
        EXPECT_EQ(Read("out/U12345.out"), Read("U12345.out"));
        EXPECT_EQ(Read("out/ledrio.dat"), "statement");
        // Removed so that the second format unpacks into a new directory; files left by the first
        // pass would let the comparisons succeed without an extraction.
        stdfs::remove_all(P("out"));
    }
}

TEST_F(ArchiveCallsTest, FailedCompressionIsFalse) {
    Write("a.out", "data");
    // The hook returns an errno value to make an operation fail and 0 to let it go through. Here
    // only writes to the archive fail, as on a full disk, while reading a.out still works.
    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.find("full.bal") != std::string::npos ? ENOSPC
                                                                                           : 0;
    });
    EXPECT_FALSE(CompressFiles(dir_, "a.out", "full.bal", 0));
    // The hook is still set but does not match x.bal. The source is found too, since a.out is
    // looked up in the program directory, so the failure comes from the directory the archive
    // should go into.
    EXPECT_FALSE(CompressFiles(dir_ + "/missing-dir", "a.out", "x.bal", 0));
}

TEST_F(ArchiveCallsTest, MissingOrInvalidArchiveIsFalse) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string detail;
    // This call ends at the test for a regular file, before the archive is opened. The text it
    // leaves in detail is replaced by the next call.
    EXPECT_FALSE(ExtractArchive(dir_, "none.bal", dir_, 0, &detail));
    Write("junk.bal", "this is not an archive");
    // The slash is passed along because ExtractArchive appends a backslash to a directory without
    // a separator, and the text expected below contains the path exactly as it was joined.
    EXPECT_FALSE(ExtractArchive(dir_ + "/", "junk.bal", dir_, 0, &detail));
    EXPECT_EQ(detail, dir_ + "/junk.bal is not a valid archive file");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    // The target is handed to the archive as a path, so the working directory must be the same
    // after both failures.
    EXPECT_STREQ(cwd, after);
}

TEST_F(ArchiveCallsTest, ReadOnlyFileInTheTargetIsReplaced) {
    Write("opt.txt", "new contents");
    ASSERT_TRUE(CompressFiles(dir_, "opt.txt", "o.bal", 0));
    stdfs::create_directory(P("t"));
    // The old file differs from the stored name in case, so the extraction has to find it without
    // regard to case before it can replace it.
    Write("t/OPT.TXT", "old");
    chmod(P("t/OPT.TXT").c_str(), 0444);
    // Deleting a read-only file fails until it is made writable.
    const std::string target = P("t/OPT.TXT");
    // POSIX lets a file be deleted whatever its own mode is, so the refusal is simulated: removal
    // fails with EACCES until the owner's write bit is set. Other operations and paths are
    // untouched.
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        if (op != platform::fs::Op::Remove || path != target) return 0;
        struct stat st {};
        stat(path.c_str(), &st);
        return (st.st_mode & S_IWUSR) ? 0 : EACCES;
    });
    ASSERT_TRUE(ExtractArchive(dir_, "o.bal", P("t"), 0));
    platform::fs::SetFaultHook(nullptr);
    // The old spelling is gone and the file carries the name stored in the archive. No problem is
    // counted, because making the file writable was enough.
    EXPECT_FALSE(stdfs::exists(target));
    EXPECT_EQ(Read("t/opt.txt"), "new contents");
    EXPECT_EQ(corvix::LogCounters().hcfa.load(), 0);
}

TEST_F(ArchiveCallsTest, FileThatCannotBeRemovedIsLoggedAndWrittenOver) {
    Write("opt.txt", "new contents");
    ASSERT_TRUE(CompressFiles(dir_, "opt.txt", "o.bal", 0));
    stdfs::create_directory(P("t"));
    // The old text has 28 characters and the new one 12, so a file written over without being cut
    // would show an old tail in the comparison below.
    Write("t/opt.txt", "old contents that are longer");
    // Problems are written only while the process log is open; with it closed they would just be
    // counted.
    ASSERT_TRUE(corvix::TheProcessLog().Open("w"));
    const std::string target = P("t/opt.txt");
    platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Remove && path == target ? EACCES : 0;
    });
    // A file that cannot be removed is a reported problem but not a failed extraction, so the
    // result stays true.
    ASSERT_TRUE(ExtractArchive(dir_, "o.bal", P("t"), 0));
    platform::fs::SetFaultHook(nullptr);
    corvix::TheProcessLog().Close();
    EXPECT_EQ(Read("t/opt.txt"), "new contents");
    EXPECT_EQ(corvix::LogCounters().hcfa.load(), 1);
    EXPECT_EQ(Read("corvix.out"), "***ERROR***: Unable to remove a file while decompressing '" +
                                      target + "'. Notify Pellora Claims.\r\n");
}

TEST_F(ArchiveCallsTest, ObjectsWithDirectoriesLandFlatInTheTarget) {
    stdfs::create_directories(P("src/sub"));
    Write("src/sub/deep.txt", "deep");
    Write("src/top.txt", "top");
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        // Stored with their directories (no stripping).
        archive::bal::ALEntryCollection list(
            nullptr, format == 0 ? archive::bal::MakeBalCreateKit(4)
                                 : archive::bal::MakeZipCreateKit(6, 15, 8));
        list.AddWildCardPattern("*.txt", true, P("src"));
        ASSERT_EQ(list.size(), 2u);
        std::unique_ptr<archive::bal::ALArchiveBase> a;
        if (format == 0)
            a = std::make_unique<archive::bal::ALBalArchive>(P("d.arc"));
        else
            a = std::make_unique<archive::bal::ALZipArchive>(P("d.arc"));
        ASSERT_EQ(a->Create(list), 2);
        // The archive object is released before the same file is opened again for reading.
        a.reset();
        // The entries carry their full paths here, unlike those made by CompressFiles, which
        // strips them. This gives the extraction below directories to drop.
        EXPECT_EQ(Names("d.arc", format),
                  (std::vector<std::string>{P("src/top.txt"), P("src/sub/deep.txt")}));

        stdfs::create_directory(P("flat"));
        ASSERT_TRUE(ExtractArchive(dir_, "d.arc", P("flat"), format));
        EXPECT_EQ(Read("flat/deep.txt"), "deep");
        EXPECT_EQ(Read("flat/top.txt"), "top");
        EXPECT_FALSE(stdfs::exists(P("flat/sub")));
        stdfs::remove_all(P("flat"));
    }
}

TEST_F(ArchiveCallsTest, RelativeTargetStandsForTheProgramDirectory) {
    Write("n.txt", "note");
    ASSERT_TRUE(CompressFiles(dir_, "n.txt", "n.bal", 0));
    // The source is deleted first, so the n.txt read back can only come from the archive.
    stdfs::remove(P("n.txt"));
    // The target has neither a leading separator nor a drive letter, so it is replaced by the
    // program directory and no tempUnzip is created.
    ASSERT_TRUE(ExtractArchive(dir_, "n.bal", "tempUnzip", 0));
    EXPECT_EQ(Read("n.txt"), "note");
    EXPECT_FALSE(stdfs::exists(P("tempUnzip")));
}

TEST_F(ArchiveCallsTest, TraversingNamesStayInsideTheTarget) {
    // "../x" and an absolute name are reduced to bare names; ".." is refused.
    // An archive whose one object is stored under its full path; its name is
    // then replaced in the directory bytes.
    Write("x", "escaped?");
    archive::bal::ALEntryCollection list(nullptr, archive::bal::MakeBalCreateKit(4));
    ASSERT_EQ(list.AddWildCardPattern(P("x"), false), 1);
    archive::bal::ALBalArchive a(P("h.bal"));
    ASSERT_EQ(a.Create(list), 1);
    std::string bytes = Read("h.bal");
    const std::string name = P("x");
    const size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    for (const std::string& hostile :
         {std::string("../x"), std::string("/etc/x"), std::string("..")}) {
        SCOPED_TRACE(hostile);
        // The two bytes before the name hold its length, high byte first, and are rewritten with
        // it: "../x" gives 0 and 4. Without that the reader would take the wrong number of name
        // bytes.
        std::string h = bytes.substr(0, at - 2);
        h += static_cast<char>(hostile.size() >> 8);
        h += static_cast<char>(hostile.size() & 0xFF);
        h += hostile + bytes.substr(at + name.size());
        Write("h2.bal", h);
        // The target lies one level below t, so a "../x" that was followed would appear as t/x,
        // which is checked below.
        stdfs::create_directories(P("t/inner"));
        const bool ok = ExtractArchive(dir_, "h2.bal", P("t/inner"), 0);
        EXPECT_EQ(ok, hostile != "..");
        EXPECT_FALSE(stdfs::exists(P("t/x")));
        if (ok) {
            EXPECT_EQ(Read("t/inner/x"), "escaped?");
        }
        stdfs::remove_all(P("t"));
    }
}

// The hostile entries every caller of the extraction is driven through: each
// problem is one line of the process log and one system error.
TEST_F(ArchiveCallsTest, HostileEntriesAreRefusedAndEachProblemLogged) {
    for (const testsupport::archive::HostileArchiveCase& c :
         testsupport::archive::HostileArchiveCases()) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(P("t"));
        testsupport::archive::ArrangeHostileCase(c, P("hostile.bal"), P("t"));
        ASSERT_TRUE(corvix::TheProcessLog().Open("w"));
        // The counter runs on from case to case, so only its growth is compared with the number of
        // expected reports.
        const int before = corvix::LogCounters().hcfa.load();
        const bool ok = ExtractArchive(dir_, "hostile.bal", P("t"), 0);
        // Cleared before the log is closed and read back, so that a fault meant for the extraction
        // cannot disturb those steps.
        platform::fs::SetFaultHook(nullptr);
        corvix::TheProcessLog().Close();
        std::vector<std::string> lines;
        const std::string log = Read("corvix.out");
        // Splits the log at its CR LF line ends; end + 2 steps over the pair. Text after the last
        // line end would not be collected.
        for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(log.substr(at, end - at));
        EXPECT_EQ(testsupport::archive::HostileOutcomeDifference(
                      c, ok, dir_, P("t"), {P("hostile.bal"), P("corvix.out")}, lines),
                  "");
        EXPECT_EQ(corvix::LogCounters().hcfa.load() - before, static_cast<int>(c.reports.size()));
    }
}

} // namespace
