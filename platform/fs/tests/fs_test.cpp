/*
 * Tests the path, directory, rename, read and write functions of platform::fs, mostly against real
 * files in a temporary directory. The pure string functions and the ownership check run from
 * tables of inputs and expected results, while the rest create files, call one operation and then
 * look at what is on disk. Failures that a real disk seldom gives are forced through a fault hook
 * that returns an errno value, or 0 to let the operation go ahead. That hook and the environment
 * variables outlive a single test, so tests that change them have to put them back.
 */
#include "platform/fs/fs.h"
#include "platform/fs/within.h"

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = platform::fs;

namespace {

// GoogleTest builds a new fixture object for each test, so every test has its own temp_ and can
// reuse file names such as "pipe" or "missing".
class FsFixture : public ::testing::Test {
protected:
    void SetUp() override { dir_ = temp_.path(); }
    // Runs even when an ASSERT_ macro leaves a test early. Without it the hook would stay
    // installed for later tests, and one that captured locals by reference would then use
    // variables that are gone.
    void TearDown() override { fs::SetFaultHook(nullptr); }
    // Writes a file below the temporary directory and returns its full path. Tests pass names such
    // as "Data/sub/Claims.TXT" without creating the folders first.
    std::string Put(const std::string& rel, const std::string& data = "x") {
        temp_.Put(rel, data);
        return temp_ / rel;
    }
    testsupport::common::TempDir temp_;
    std::string dir_;
};
// The suite keeps its name: its tests are TempDir.<name>.
using TempDir = FsFixture;

} // namespace

// Dropping the drive letter does not add a root: "c:a.txt" becomes the relative "a.txt", while
// "C:\claims\a.txt" is absolute because of the backslash after the colon.
TEST(Paths, MapAndJoin) {
    struct Case {
        const char* in;
        const char* out;
    } maps[] = {
        {"C:\\claims\\a.txt", "/claims/a.txt"},
        {"c:a.txt", "a.txt"},
        {"data\\sub\\", "data/sub/"},
        {"/already/linux", "/already/linux"},
        {"", ""},
    };
    for (const auto& c : maps)
        EXPECT_EQ(fs::MapWindowsPath(c.in), c.out) << c.in;

    EXPECT_EQ(fs::JoinPath("dir", "name"), "dir/name");
    EXPECT_EQ(fs::JoinPath("dir/", "name"), "dir/name");
    // Both arguments are mapped, and the separator already ending the first one is not doubled.
    EXPECT_EQ(fs::JoinPath("dir\\", "sub\\name"), "dir/sub/name");
    // An absolute second part replaces the directory instead of being put below it.
    EXPECT_EQ(fs::JoinPath("dir", "/abs"), "/abs");
    EXPECT_EQ(fs::JoinPath("", "name"), "name");
    EXPECT_EQ(fs::BaseName("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(fs::DirName("/a/b.txt"), "/a");
    EXPECT_EQ(fs::DirName("b.txt"), "");
    // A file directly in the root keeps "/" as its directory, so it is not confused with a name
    // that has no directory part.
    EXPECT_EQ(fs::DirName("/b.txt"), "/");
}

// DOS rules differ from shell globs: "*.*" also matches names without a dot, "*." matches only
// those, and "abc.*" matches plain "ABC". Case is ignored, and each ? here takes exactly one
// character, so "claim?.dat" refuses "claim12.dat".
TEST(Wildcards, DosMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.txt", true},
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"claim?.dat", "CLAIM1.DAT", true},
        {"claim?.dat", "claim12.dat", false},
        {"*", "", true},
        {"?", "", false},
        {"*.", "README", true},
        {"*.", "a.b", false},
        {"abc.*", "ABC", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*.c??", "x.C00", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(TempDir, ResolveCaseFindsExistingNamesAndKeepsNewOnes) {
    Put("Data/Corvix1.ini");
    Put("Data/sub/Claims.TXT");
    EXPECT_EQ(fs::ResolveCase(dir_ + "/DATA/CORVIX1.INI"), dir_ + "/Data/Corvix1.ini");
    EXPECT_EQ(fs::ResolveCase(dir_ + "\\data\\SUB\\claims.txt"), dir_ + "/Data/sub/Claims.TXT");
    // A missing file keeps the caller's spelling from the first unknown part.
    EXPECT_EQ(fs::ResolveCase(dir_ + "/DATA/NEW/File.OUT"), dir_ + "/Data/NEW/File.OUT");
    EXPECT_TRUE(fs::Exists(dir_ + "/data/corvix1.INI"));
    EXPECT_TRUE(fs::IsDirectory(dir_ + "/DATA/SUB"));
    // The check above shows that this path is found, so false here means the kind is wrong and not
    // that the lookup failed.
    EXPECT_FALSE(fs::IsRegularFile(dir_ + "/DATA/SUB"));
}

TEST_F(TempDir, ResolveCasePrefersTheExactNameThenByteOrder) {
    // Needs a case-sensitive file system; elsewhere these three calls would write one and the same
    // file.
    Put("abc.txt", "lower");
    Put("ABC.txt", "upper");
    Put("Abc.txt", "mixed");
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir_ + "/abc.txt"), "lower");
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir_ + "/Abc.txt"), "mixed");
    // No exact match: the first in byte order ("ABC" < "Abc" < "abc").
    EXPECT_EQ(fs::ResolveCase(dir_ + "/aBC.TXT"), dir_ + "/ABC.txt");
}

TEST_F(TempDir, FindFilesSortedAndFiltered) {
    Put("b.txt");
    Put("A.TXT");
    Put("README");
    Put("notes.doc");
    Put("Sub.txt/inner");
    // Sub.txt matches the pattern too but is left out, because directories are not listed unless
    // asked for. Byte order puts capitals first, which is why README comes before b.txt below.
    EXPECT_EQ(fs::FindFiles(dir_, "*.txt"), (std::vector<std::string>{"A.TXT", "b.txt"}));
    EXPECT_EQ(fs::FindFiles(dir_, "*.*"),
              (std::vector<std::string>{"A.TXT", "README", "b.txt", "notes.doc"}));
    EXPECT_EQ(fs::FindFiles(dir_, "*.txt", fs::FindKind::Directories),
              (std::vector<std::string>{"Sub.txt"}));
    // Four files and the directory Sub.txt; Sub.txt/inner is not counted, as the search does not
    // descend.
    EXPECT_EQ(fs::FindFiles(dir_, "*", fs::FindKind::Any).size(), 5u);
    EXPECT_TRUE(fs::FindFiles(dir_ + "/missing", "*").empty());
}

TEST_F(TempDir, RenameNoReplaceRefusesAnExistingTarget) {
    std::string a = Put("a", "one");
    std::string b = Put("b", "two");
    fs::Status s = fs::RenameNoReplace(a, b);
    EXPECT_EQ(s.code, EEXIST);
    EXPECT_FALSE(s.message.empty());
    EXPECT_EQ(testsupport::common::ReadWholeFile(b), "two");
    EXPECT_EQ(testsupport::common::ReadWholeFile(a), "one");
    EXPECT_TRUE(fs::RenameNoReplace(a, dir_ + "/c").ok());
    EXPECT_FALSE(fs::Exists(a));
    EXPECT_EQ(testsupport::common::ReadWholeFile(dir_ + "/c"), "one");
    EXPECT_TRUE(fs::RenameReplace(dir_ + "/c", b).ok());
    EXPECT_EQ(testsupport::common::ReadWholeFile(b), "one");
}

TEST_F(TempDir, WriteFileAtomicallyReplacesWholeAndLeavesNoTemporary) {
    std::string p = Put("out.dat", "old contents");
    // The explicit length keeps the NUL inside the text: 3 + 1 + 4 = 8 bytes. Built from the
    // literal alone, the string would end after "new".
    ASSERT_TRUE(fs::WriteFileAtomically(p, std::string("new\0data", 8)).ok());
    EXPECT_EQ(testsupport::common::ReadWholeFile(p), std::string("new\0data", 8));
    // Lists every kind of entry, so a temporary left in this directory would show up as a second
    // name.
    EXPECT_EQ(fs::FindFiles(dir_, "*", fs::FindKind::Any), (std::vector<std::string>{"out.dat"}));

    // A failed rename leaves the old file and no temporary behind.
    fs::SetFaultHook([](fs::Op op, const std::string&) { return op == fs::Op::Rename ? EIO : 0; });
    fs::Status s = fs::WriteFileAtomically(p, "newer");
    EXPECT_EQ(s.code, EIO);
    EXPECT_EQ(s.message, fs::ReasonText(EIO));
    fs::SetFaultHook(nullptr);
    EXPECT_EQ(testsupport::common::ReadWholeFile(p), std::string("new\0data", 8));
    EXPECT_EQ(fs::FindFiles(dir_, "*", fs::FindKind::Any).size(), 1u);
}

TEST_F(TempDir, WriteFileAtomicallyWithModeSetsItOnNewAndReplacedFiles) {
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        // EXPECT and not ASSERT, since ASSERT_ macros can only be used in functions that return
        // void.
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    std::string fresh = dir_ + "/secret.ini";
    ASSERT_TRUE(fs::WriteFileAtomically(fresh, "a=1\r\n", 0600).ok());
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(testsupport::common::ReadWholeFile(fresh), "a=1\r\n");

    // A file left readable by everyone is tightened when it is rewritten.
    std::string loose = Put("loose.ini", "old");
    // Set explicitly so that the starting mode does not depend on the umask of whoever runs the
    // tests.
    ASSERT_EQ(chmod(loose.c_str(), 0644), 0);
    ASSERT_TRUE(fs::WriteFileAtomically(loose, "new", 0600).ok());
    EXPECT_EQ(modeOf(loose), 0600u);
    EXPECT_EQ(testsupport::common::ReadWholeFile(loose), "new");

    // Without a mode the replaced file keeps its own.
    ASSERT_EQ(chmod(loose.c_str(), 0640), 0);
    ASSERT_TRUE(fs::WriteFileAtomically(loose, "newer").ok());
    EXPECT_EQ(modeOf(loose), 0640u);
}

TEST_F(TempDir, WriteFileAtomicallyKeepsLinksAndPipes) {
    // Through a link: the file it leads to gets the new contents, the link stays.
    std::string real = Put("real.ini", "old");
    std::string link = dir_ + "/link.ini";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(fs::WriteFileAtomically(link, "new").ok());
    struct stat st {};
    // lstat describes the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testsupport::common::ReadWholeFile(real), "new");

    // A pipe is written into, not replaced by a file.
    std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is opened first and without blocking, since one thread plays both sides: a
    // blocking open would wait for a writer that never comes. The 16 bytes written next fit in the
    // pipe's buffer, so they can be read afterwards.
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::Status s = fs::WriteFileAtomically(pipe, "through the pipe");
    EXPECT_TRUE(s.ok()) << s.message;
    ASSERT_EQ(stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    char buf[64] = {};
    ssize_t n = read(reader, buf, sizeof buf);
    close(reader);
    // A failed read returns -1, which as a size_t would be an enormous length.
    EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "through the pipe");
}

TEST_F(TempDir, ReadFileGivesEveryByteOfFilesPipesAndUnsizedFiles) {
    // Regular files of sizes around the read block, with NULs and line ends,
    // come back byte for byte; what was in the string before is replaced.
    for (size_t size :
         {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(300001)}) {
        std::string data(size, '\0');
        // The i / 7 term makes the pattern repeat every 1792 bytes instead of every 256. As 65536
        // is no multiple of 1792, a 64 KiB block that is repeated or misplaced changes the
        // contents.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        const std::string path = Put("sized" + std::to_string(size), data);
        std::string got = "left over";
        ASSERT_TRUE(fs::ReadFile(path, got).ok()) << size;
        EXPECT_EQ(got.size(), size);
        // Compared inside EXPECT_TRUE so that a failure does not print up to 300001 bytes.
        EXPECT_TRUE(got == data) << size;
    }

    // A file whose length says nothing of its contents is read to its end.
    std::string status;
    // Files under /proc report a size of 0, so a reader relying on the size alone would return
    // nothing.
    ASSERT_TRUE(fs::ReadFile("/proc/self/status", status).ok());
    EXPECT_NE(status.find("Name:"), std::string::npos);

    // A pipe is read until its writer closes it.
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // More than a Linux pipe holds by default (65536 bytes), so the writer blocks until the reader
    // drains it and needs a process of its own.
    const std::string sent(200000, 'p');
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = open(pipe.c_str(), O_WRONLY);
        size_t done = 0;
        // A write to a pipe may take only part of the data, so each round goes on from the bytes
        // already sent.
        while (fd >= 0 && done < sent.size()) {
            ssize_t n = write(fd, sent.data() + done, sent.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // Ends the child at once; returning would run the rest of the test a second time and clean
        // up the directory the parent still uses.
        _exit(done == sent.size() ? 0 : 1);
    }
    std::string got;
    EXPECT_TRUE(fs::ReadFile(pipe, got).ok());
    int status_code = 0;
    // Must follow the read: waiting first would deadlock, with the child stuck on a full pipe.
    ASSERT_EQ(waitpid(writer, &status_code, 0), writer);
    EXPECT_TRUE(WIFEXITED(status_code) && WEXITSTATUS(status_code) == 0);
    EXPECT_TRUE(got == sent) << got.size();

    // A missing file is an error.
    EXPECT_FALSE(fs::ReadFile(dir_ + "/missing", got).ok());
}

TEST_F(TempDir, FaultHookFailsTheNamedOperationOnly) {
    std::string p = Put("victim", "data");
    // Both the operation and the path must match, so removing another file still works while the
    // hook is set.
    fs::SetFaultHook([&](fs::Op op, const std::string& path) {
        return (op == fs::Op::Remove && path == p) ? EACCES : 0;
    });
    EXPECT_EQ(fs::RemoveFile(p).code, EACCES);
    EXPECT_TRUE(fs::Exists(p));
    std::string other = Put("other");
    EXPECT_TRUE(fs::RemoveFile(other).ok());
    fs::SetFaultHook(nullptr);
    EXPECT_TRUE(fs::RemoveFile(p).ok());
    EXPECT_EQ(fs::RemoveFile(p).code, ENOENT);
    EXPECT_EQ(fs::ReasonText(ENOENT), "No such file or directory");
}

TEST(Trust, OnlyRootOrTheCallerAndNoOtherWriter) {
    struct Case {
        uid_t uid;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {0, S_IFREG | 0755, ""},
        {geteuid(), S_IFDIR | 0700, ""},
        {0, S_IFREG | 0444, ""},
        {0, S_IFDIR | 0775, "is writable by group or others"},
        {0, S_IFDIR | 0757, "is writable by group or others"},
        {0, S_IFDIR | 01777, "is writable by group or others"},
        {geteuid() + 4242, S_IFREG | 0755, "belongs to another user"},
    };
    for (const Case& c : cases) {
        // Filled in by hand, so files owned by root or another user can be tested without the
        // rights to create them. The sticky bit is no excuse: 01777 gets the same reason as 0757.
        struct stat st {};
        st.st_uid = c.uid;
        st.st_mode = c.mode;
        EXPECT_EQ(fs::UntrustedReason(st), c.reason)
            << std::oct << c.mode << " " << std::dec << c.uid;
    }
}

TEST_F(TempDir, WithinADirectoryFollowsLinksAndClimbs) {
    namespace stdfs = std::filesystem;
    const std::string practice = dir_ + "/practice";
    const std::string outside = dir_ + "/outside";
    stdfs::create_directories(practice + "/REAL");
    stdfs::create_directories(outside);
    stdfs::create_directory_symlink(outside, practice + "/LINKOUT");
    stdfs::create_directory_symlink(practice + "/REAL", practice + "/LINKIN");
    struct Case {
        std::string path;
        bool inside;
    };
    // Links are followed before comparing, and ".." is applied even after a part that does not
    // exist: NEW/../REAL stays inside, NEW/../../outside leaves. The last row shows that a shared
    // name prefix is not enough.
    const Case cases[] = {
        {practice, true},
        {practice + "/REAL", true},
        {practice + "/real/new/deeper", true}, // found ignoring case; missing below
        {practice + "/LINKIN/x.nsf", true},
        {practice + "/NEW/../REAL", true},
        {practice + "/LINKOUT", false},
        {practice + "/linkout/missing/UB090101.NSF", false},
        {practice + "/../outside", false},
        {practice + "/NEW/../../outside", false},
        {dir_ + "/practice2", false}, // a sibling whose name begins the same
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs::IsWithinDirectory(practice, c.path), c.inside) << c.path;
    // The practice folder itself named through a link.
    stdfs::create_directory_symlink(practice, dir_ + "/alias");
    EXPECT_TRUE(fs::IsWithinDirectory(dir_ + "/alias", practice + "/REAL"));
    EXPECT_FALSE(fs::IsWithinDirectory(dir_ + "/alias/", practice + "/LINKOUT/a"));
}

TEST(UserConfigPathTest, FromAnAbsoluteXdgFolderElseTheHomeFolder) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
    // Copies each value, because the pointer from getenv may not survive the setenv calls below. A
    // variable that was unset keeps nullopt, which differs from one set to an empty text.
    for (Saved& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v;

    struct Case {
        const char* xdg; // nullptr: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"/cfg", "/home/ann", "/cfg/corvix/corvix.ini"},
        {"relative/cfg", "/home/ann", "/home/ann/.config/corvix/corvix.ini"},
        {"", "/home/ann", "/home/ann/.config/corvix/corvix.ini"},
        {nullptr, "/home/bob", "/home/bob/.config/corvix/corvix.ini"},
    };
    for (const Case& c : cases) {
        if (c.xdg) {
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        ::setenv("HOME", c.home, 1);
        // EXPECT lets the loop go on after a mismatch, so the variables are still restored below.
        EXPECT_EQ(platform::fs::UserConfigPath("corvix.ini"), c.expected)
            << (c.xdg ? c.xdg : "(unset)");
    }

    for (const Saved& s : saved) {
        if (s.value) {
            ::setenv(s.name, s.value->c_str(), 1);
        } else {
            ::unsetenv(s.name);
        }
    }
}
