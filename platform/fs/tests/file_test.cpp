/*
 * Exercises the byte-level file handle on files in a temporary directory: contents and positions,
 * access modes, injected failures, unique names and moves. Results are checked from outside the
 * handle too, by reading the file back through the fixture's directory object or asking the system
 * with stat, fstat and fcntl. The fault hook is set through a free function rather than on a
 * handle, so it outlives the handle and the test body unless it is cleared, which the fixture does
 * after each test.
 */
#include "platform/fs/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "testsupport/common/temp_dir.h"

namespace fs = platform::fs;
using Access = fs::File::Access;

namespace {

class FileTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves the test body at once, skipping its own clearing of the hook. Without
    // this, a later call could run a lambda whose captured locals are gone.
    void TearDown() override { fs::SetFaultHook(nullptr); }
    testsupport::common::TempDir temp_;
};

} // namespace

TEST_F(FileTest, WritesReadsSeeksAndSizesBytesUntranslated) {
    const std::string path = temp_ / "data.bin";
    // The length is given because the text holds a NUL, where the plain constructor would stop
    // after six bytes.
    const std::string bytes("a\r\nb\n\x1a\0z", 8);
    {
        fs::File f;
        ASSERT_TRUE(f.Open(path, Access::Create)) << f.ErrorText();
        ASSERT_TRUE(f.Write(bytes));
        EXPECT_EQ(f.Size(), 8);
        EXPECT_EQ(f.Tell(), 8);
        // Overwrites offsets 1 and 2, the CR and LF, so the size stays 8.
        ASSERT_TRUE(f.WriteAt(1, "XY", 2));
        EXPECT_EQ(f.Tell(), 8) << "WriteAt leaves the position alone";
        ASSERT_TRUE(f.Close());
        EXPECT_FALSE(f.IsOpen());
    }
    std::string expected = bytes;
    expected.replace(1, 2, "XY");
    EXPECT_EQ(temp_.Read("data.bin"), expected);

    fs::File f;
    ASSERT_TRUE(f.Open(path, Access::Read));
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "aXY");
    // Offsets 5 to 7 are left of the 8 bytes, hence 3 although 16 were asked for.
    EXPECT_EQ(f.ReadAt(5, buf, sizeof buf), 3) << "a read past the end returns what there is";
    EXPECT_EQ(std::string(buf, 3), std::string("\x1a\0z", 3));
    EXPECT_EQ(f.Tell(), 3);
    EXPECT_EQ(f.Seek(-2, SEEK_END), 6);
    EXPECT_EQ(f.Read(buf, sizeof buf), 2);
    EXPECT_EQ(f.Read(buf, sizeof buf), 0) << "0 at the end";
    EXPECT_FALSE(f.Write("no", 2)) << "a file opened for reading is not written";
    EXPECT_EQ(f.LastError().code, EBADF);
}

TEST_F(FileTest, AccessModesCreateTruncateAndRefuseAsAsked) {
    const std::string path = temp_ / "m.bin";
    fs::File f;
    EXPECT_FALSE(f.Open(path, Access::Read));
    EXPECT_EQ(f.LastError().code, ENOENT);
    EXPECT_EQ(f.ErrorText(), "No such file or directory");
    EXPECT_FALSE(f.Open(path, Access::ReadWrite));
    EXPECT_EQ(f.LastError().code, ENOENT);

    ASSERT_TRUE(f.Open(path, Access::CreateNew, 0, 0600));
    ASSERT_TRUE(f.Write("12345"));
    struct stat st {};
    ASSERT_EQ(::fstat(f.Descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    f.Close();

    EXPECT_FALSE(f.Open(path, Access::CreateNew));
    EXPECT_EQ(f.LastError().code, EEXIST);
    // From here the handle is reopened without Close, relying on Open to close the file it held.
    ASSERT_TRUE(f.Open(path, Access::OpenOrCreate));
    EXPECT_EQ(f.Size(), 5) << "OpenOrCreate keeps the contents";
    ASSERT_TRUE(f.Open(path, Access::ReadWrite));
    ASSERT_TRUE(f.Truncate(2));
    EXPECT_EQ(f.Size(), 2);
    ASSERT_TRUE(f.Open(path, Access::Create));
    EXPECT_EQ(f.Size(), 0) << "Create empties an existing file";
    f.Close();

    const std::string link = temp_ / "link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // The link leads to an existing file, so only the option makes this open fail; the plain open
    // below follows the same link.
    EXPECT_FALSE(f.Open(link, Access::Create, fs::File::kNoFollow));
    EXPECT_EQ(f.LastError().code, ELOOP);
    EXPECT_TRUE(f.Open(link, Access::Read));
}

TEST_F(FileTest, FaultHookFailsOpenReadAndWriteWithTheReasonText) {
    const std::string path = temp_ / "f.bin";
    temp_.Put("f.bin", "contents");
    struct Case {
        fs::Op op;
        int err;
    } cases[] = {{fs::Op::Open, EACCES}, {fs::Op::Read, EIO}, {fs::Op::Write, ENOSPC}};
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        fs::SetFaultHook([&](fs::Op op, const std::string& p) {
            seen.push_back(p);
            return op == c.op ? c.err : 0;
        });
        fs::File f;
        const bool opened = f.Open(path, Access::ReadWrite);
        char buf[4];
        if (c.op == fs::Op::Open) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(f.IsOpen());
        } else {
            ASSERT_TRUE(opened);
            // Comparing the outcome with the case lets one body serve both: the faulted operation
            // must fail and the others must still work.
            EXPECT_EQ(f.Read(buf, sizeof buf) < 0, c.op == fs::Op::Read);
            EXPECT_EQ(f.ReadAt(0, buf, sizeof buf) < 0, c.op == fs::Op::Read);
            EXPECT_EQ(f.Write("x", 1), c.op != fs::Op::Write);
            EXPECT_EQ(f.WriteAt(0, "x", 1), c.op != fs::Op::Write);
            // Truncate counts as a write for the hook.
            EXPECT_EQ(f.Truncate(0), c.op != fs::Op::Write);
        }
        // In the Read case three successful calls come after the failure, so this also requires
        // that success leaves the last error in place.
        EXPECT_EQ(f.LastError().code, c.err);
        EXPECT_EQ(f.ErrorText(), std::strerror(c.err));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), path) << "the hook is told the path";
        fs::SetFaultHook(nullptr);
        // The Read case really wrote to the file and truncated it, so the contents are restored
        // for the next case.
        temp_.Put("f.bin", "contents");
    }
    // An injected write failure leaves the file untouched.
    fs::SetFaultHook(
        [](fs::Op op, const std::string&) { return op == fs::Op::Write ? ENOSPC : 0; });
    fs::File f;
    ASSERT_TRUE(f.Open(path, Access::ReadWrite));
    EXPECT_FALSE(f.Write("XXXXXXXXXX"));
    f.Close();
    EXPECT_EQ(temp_.Read("f.bin"), "contents");
}

TEST_F(FileTest, CreateUniqueMakesNewPrivateFilesAndHonoursTheHook) {
    const std::string pattern = temp_ / "part-XXXXXX";
    fs::File a, b;
    ASSERT_TRUE(a.CreateUnique(pattern)) << a.ErrorText();
    ASSERT_TRUE(b.CreateUnique(pattern)) << b.ErrorText();
    EXPECT_NE(a.Path(), b.Path());
    // Drops the six replaced characters; the rest of the pattern must be unchanged.
    EXPECT_EQ(a.Path().substr(0, a.Path().size() - 6), temp_ / "part-");
    struct stat st {};
    ASSERT_EQ(::stat(a.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(a.Write("abc"));
    a.Close();
    EXPECT_EQ(temp_.Read(fs::BaseName(a.Path())), "abc");

    fs::SetFaultHook([](fs::Op op, const std::string&) { return op == fs::Op::Open ? EMFILE : 0; });
    fs::File c;
    EXPECT_FALSE(c.CreateUnique(pattern));
    EXPECT_EQ(c.LastError().code, EMFILE);
    fs::SetFaultHook(nullptr);
    EXPECT_FALSE(c.CreateUnique(temp_ / "no-placeholder"));
    EXPECT_EQ(c.LastError().code, EINVAL);
}

TEST_F(FileTest, MovedHandleOwnsTheDescriptorOnce) {
    fs::File a;
    ASSERT_TRUE(a.Open(temp_ / "x", Access::Create));
    const int fd = a.Descriptor();
    fs::File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(b.Descriptor(), fd);
    EXPECT_TRUE(b.Write("ok"));
    fs::File c;
    c = std::move(b);
    EXPECT_TRUE(c.Close());
    EXPECT_TRUE(c.Close()) << "closing twice is harmless";
    // Must come before anything else is opened, since the system may hand the same number out
    // again.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is closed exactly once";
}
