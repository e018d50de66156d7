#include "platform/fs/textfile.h"

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = platform::fs;

namespace {

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = temp_.path(); }
    void TearDown() override { fs::SetFaultHook(nullptr); }
    std::string Raw(const std::string& p) {
        std::string s;
        EXPECT_TRUE(fs::ReadFile(p, s).ok());
        return s;
    }
    void PutRaw(const std::string& p, const std::string& data) {
        std::ofstream(p, std::ios::binary) << data;
    }
    testsupport::common::TempDir temp_;
    std::string dir_;
};

} // namespace

TEST_F(TextFileTest, WriteThenAppendHasOnlyCrLfLineEnds) {
    std::string p = dir_ + "/log.out";
    {
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, "w"));
        EXPECT_TRUE(f.Write("first\nsecond\n"));
        EXPECT_TRUE(f.Printf("%s %d\n", "third", 3));
    }
    {
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, "a"));
        EXPECT_TRUE(f.Write("fourth\n"));
    }
    EXPECT_EQ(Raw(p), "first\r\nsecond\r\nthird 3\r\nfourth\r\n");
}

TEST_F(TextFileTest, ReadingTranslatesCrLfAndStopsAtATrailingCtrlZ) {
    std::string p = dir_ + "/in.txt";
    PutRaw(p, "one\r\ntwo\rthree\n\r\nlast\x1A \r\n\x1A\x1A\n");
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r"));
    std::string line;
    std::vector<std::string> lines;
    while (f.ReadLine(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two\rthree", "", "last"}));
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.GetChar(), -1);
    EXPECT_EQ(f.Tell(), 21) << "the mark stays unread";

    fs::TextFile b;
    ASSERT_TRUE(b.Open(p, "rb"));
    EXPECT_EQ(b.ReadAll(), "one\r\ntwo\rthree\n\r\nlast\x1A \r\n\x1A\x1A\n");
}

TEST_F(TextFileTest, ACtrlZWithTextAfterItIsAnOrdinaryByte) {
    struct Case {
        std::string raw;
        std::string text;
    };
    const Case cases[] = {
        {"a\x1A"
         "b\r\n",
         "a\x1A"
         "b\n"},
        {"a\x1A \r\n\x1A\x1A\r\nnext\r\n\x1A", "a\x1A \n\x1A\x1A\nnext\n"},
        {"\x1A\x1A\x1A\x1Ax", "\x1A\x1A\x1A\x1Ax"},
        {"\x1A", ""},
        {"x\x1A\x1A", "x"},
        {"x\r\x1A\r\n", "x\r"},
    };
    for (const Case& c : cases) {
        std::string p = dir_ + "/z.txt";
        PutRaw(p, c.raw);
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, "r"));
        EXPECT_EQ(f.ReadAll(), c.text) << testing::PrintToString(c.raw);
        EXPECT_TRUE(f.Eof());
    }
}

TEST_F(TextFileTest, ManyCtrlZBeforeTextAreScannedOnce) {
    // A long run of 0x1A and blanks before text: each mark must not rescan
    // the run (this would take minutes if it did).
    std::string raw(400000, '\x1A');
    for (size_t i = 0; i < raw.size(); i += 2)
        raw[i] = ' ';
    raw += "end";
    std::string p = dir_ + "/many.txt";
    PutRaw(p, raw);
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r"));
    EXPECT_EQ(f.ReadAll(), raw);
}

TEST_F(TextFileTest, TellCountsFileBytes) {
    std::string p = dir_ + "/t.txt";
    PutRaw(p, "ab\r\ncd\r\n");
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r"));
    std::string line;
    ASSERT_TRUE(f.Gets(line, 100));
    EXPECT_EQ(line, "ab\n");
    EXPECT_EQ(f.Tell(), 4);
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    EXPECT_EQ(f.GetChar(), 'a');
    EXPECT_EQ(f.Tell(), 1);
    ASSERT_TRUE(f.Seek(-4, SEEK_END));
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "cd");
}

TEST_F(TextFileTest, GetsHonoursTheMaximum) {
    std::string p = dir_ + "/g.txt";
    PutRaw(p, "abcdef\r\n");
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r"));
    std::string part;
    ASSERT_TRUE(f.Gets(part, 4));
    EXPECT_EQ(part, "abc");
    ASSERT_TRUE(f.Gets(part, 100));
    EXPECT_EQ(part, "def\n");
    EXPECT_FALSE(f.Gets(part, 100));
}

TEST_F(TextFileTest, GetsDroppingRestSkipsToTheNextLine) {
    std::string p = dir_ + "/d.txt";
    // A line that fits exactly, one a character too long, one much too long
    // (CR LF), and a long last line without a line end.
    PutRaw(p, "abc\r\nabcd\nabcdefghij\r\nxy\nabcdefg");
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r"));
    std::string line;
    bool cut = true;
    ASSERT_TRUE(f.GetsDroppingRest(line, 4, &cut));
    EXPECT_EQ(line, "abc");
    EXPECT_FALSE(cut);
    ASSERT_TRUE(f.GetsDroppingRest(line, 4, &cut));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(cut);
    ASSERT_TRUE(f.GetsDroppingRest(line, 4, &cut));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(cut);
    ASSERT_TRUE(f.GetsDroppingRest(line, 4, &cut));
    EXPECT_EQ(line, "xy\n");
    EXPECT_FALSE(cut);
    ASSERT_TRUE(f.GetsDroppingRest(line, 4, &cut));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(cut);
    EXPECT_FALSE(f.GetsDroppingRest(line, 4, &cut));
    EXPECT_FALSE(cut);
}

TEST_F(TextFileTest, NoFollowRefusesALinkAndOpensAFile) {
    const std::string target = dir_ + "/target.txt";
    PutRaw(target, "secret\r\n");
    std::filesystem::create_symlink(target, dir_ + "/link.txt");
    fs::TextFile f;
    EXPECT_FALSE(f.Open(dir_ + "/link.txt", "r", fs::TextFile::kNoFollow));
    EXPECT_EQ(f.LastError().code, ELOOP);
    EXPECT_TRUE(f.Open(dir_ + "/link.txt", "r")); // without the option it is followed
    ASSERT_TRUE(f.Open(target, "r", fs::TextFile::kNoFollow));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "secret");
    // Writing modes take the option too, and write as text.
    ASSERT_TRUE(f.Open(dir_ + "/new.txt", "w", fs::TextFile::kNoFollow));
    EXPECT_TRUE(f.Write("a\n"));
    ASSERT_TRUE(f.Close());
    ASSERT_TRUE(f.Open(dir_ + "/new.txt", "a", fs::TextFile::kNoFollow));
    EXPECT_TRUE(f.Write("b\n"));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(Raw(dir_ + "/new.txt"), "a\r\nb\r\n");
    EXPECT_FALSE(f.Open(dir_ + "/link.txt", "w", fs::TextFile::kNoFollow));
    EXPECT_EQ(Raw(target), "secret\r\n");
}

TEST_F(TextFileTest, CloseReportsAnEarlierFailedWrite) {
    // A file one of whose writes failed lacks part of what it should hold:
    // its close must not say all went well, even when the close itself
    // flushes nothing.
    const std::string p = dir_ + "/report.txt";
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "w"));
    EXPECT_TRUE(f.Write("first\n"));
    fs::SetFaultHook([&](fs::Op op, const std::string& path) {
        return op == fs::Op::Write && path == p ? ENOSPC : 0;
    });
    EXPECT_FALSE(f.Write("second\n"));
    fs::SetFaultHook(nullptr);
    EXPECT_TRUE(f.Write("third\n"));
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(f.LastError().code, ENOSPC);
    // A new open starts clean.
    ASSERT_TRUE(f.Open(p, "a"));
    EXPECT_TRUE(f.Write("fourth\n"));
    EXPECT_TRUE(f.Close());
    // A write the disk refuses only when the buffer is flushed (a full disk)
    // fails the close.
    if (!fs::Exists("/dev/full")) return;
    ASSERT_TRUE(f.Open("/dev/full", "w"));
    EXPECT_TRUE(f.Write("buffered\n"));
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(f.LastError().code, ENOSPC);
}

TEST_F(TextFileTest, ReadWriteModesTruncateAndAppendPlus) {
    std::string p = dir_ + "/rw.txt";
    {
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, "w+"));
        ASSERT_TRUE(f.Write("12345\n67890\n"));
        ASSERT_TRUE(f.Seek(0, SEEK_SET));
        std::string line;
        ASSERT_TRUE(f.ReadLine(line));
        EXPECT_EQ(line, "12345");
        ASSERT_TRUE(f.Truncate());
    }
    EXPECT_EQ(Raw(p), "12345\r\n");
    {
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, "r+"));
        ASSERT_TRUE(f.Write("AB"));
        EXPECT_EQ(f.GetChar(), '3');
    }
    EXPECT_EQ(Raw(p), "AB345\r\n");
    // "a+" drops a trailing end-of-file mark before appending.
    PutRaw(p, "x\r\n\x1A");
    {
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, "a+"));
        ASSERT_TRUE(f.Write("y\n"));
    }
    EXPECT_EQ(Raw(p), "x\r\ny\r\n");
}

TEST_F(TextFileTest, ErrorsCarryTheSystemReason) {
    fs::TextFile f;
    EXPECT_FALSE(f.Open(dir_ + "/missing/file.txt", "r"));
    EXPECT_EQ(f.LastError().code, ENOENT);
    EXPECT_EQ(f.ErrorText(), "No such file or directory");

    // A directory where the file should be.
    EXPECT_FALSE(f.Open(dir_, "w"));
    EXPECT_EQ(f.LastError().code, EISDIR);

    std::string p = dir_ + "/w.txt";
    ASSERT_TRUE(f.Open(p, "w"));
    fs::SetFaultHook(
        [](fs::Op op, const std::string&) { return op == fs::Op::Write ? ENOSPC : 0; });
    EXPECT_FALSE(f.Write("data\n"));
    EXPECT_EQ(f.ErrorText(), fs::ReasonText(ENOSPC));
    fs::SetFaultHook(nullptr);
}

TEST_F(TextFileTest, OpensExistingFilesIgnoringCase) {
    PutRaw(dir_ + "/Corvix1.ini", "[Setup]\r\n");
    fs::TextFile f;
    ASSERT_TRUE(f.Open(dir_ + "/CORVIX1.INI", "r"));
    EXPECT_EQ(f.Path(), dir_ + "/Corvix1.ini");
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "[Setup]");
}
