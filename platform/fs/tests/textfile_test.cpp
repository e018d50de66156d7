#include "platform/fs/textfile.h"

#include <gtest/gtest.h>

#include "platform/fs/text_mode.h"
#include "testsupport/common/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// Texts of every shape around the size where a write stops translating in
// a stack buffer: each line end becomes CR LF, a CR already there stays.
TEST_F(TextFileTest, WriteTranslatesEveryLineEndWhateverTheTextsLength) {
    const auto expected = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    };
    std::vector<std::string> texts = {"\n", "\n\n", "a\r\nb", "\nlead", "trail\n"};
    for (const size_t size : std::vector<size_t>{511, 512, 513, 1024, 1025}) {
        std::string lines;
        while (lines.size() < size)
            lines += lines.size() % 7 == 0 ? '\n' : static_cast<char>('a' + lines.size() % 26);
        texts.push_back(lines);
        texts.push_back(std::string(size, '\n'));
        texts.push_back(std::string(size - 1, 'x') + "\n");
    }
    for (const std::string& text : texts) {
        const std::string p = dir_ + "/t.out";
        {
            fs::TextFile f;
            ASSERT_TRUE(f.Open(p, "w"));
            EXPECT_TRUE(f.Write(text));
            EXPECT_TRUE(f.Write(text));
        }
        EXPECT_EQ(Raw(p), expected(text) + expected(text)) << text.size();
    }
}

// The text-mode rule on its own, against bytes written out by hand: each LF
// becomes CR LF, a CR already there stays, and nothing is put past the end
// it gives.
TEST(TextModeLineEnds, PutsEachLineFeedAsCrLf) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\n", "\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\r\nb"},
        {"\r", "\r"},
        {"\nlead", "\r\nlead"},
        {"trail\n", "trail\r\n"},
        {std::string("nul\0\nafter", 10), std::string("nul\0\r\nafter", 11)},
        {"\x1a\n\xff", "\x1a\r\n\xff"},
    };
    for (const auto& [text, bytes] : cases) {
        std::string room(2 * text.size() + 4, '#');
        char* const end = fs::PutTextModeLineEnds(text, room.data());
        ASSERT_LE(end, room.data() + 2 * text.size()) << text;
        EXPECT_EQ(std::string(room.data(), end), bytes) << text;
        EXPECT_EQ(room.substr(static_cast<size_t>(end - room.data())),
                  std::string(room.size() - static_cast<size_t>(end - room.data()), '#'))
            << text;
    }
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

TEST_F(TextFileTest, ReadAllGivesTheRestFromWhereverTheReaderStands) {
    // Files around the read block sizes, read whole from their first byte
    // and from after their first line, as text and as bytes. The expected
    // text is translated here by hand, independently of the reader.
    const size_t sizes[] = {1, 8191, 8192, 8193, 65535, 65536, 65537, 200003};
    for (size_t size : sizes) {
        std::string raw;
        std::string text;
        for (size_t i = 0; raw.size() < size; ++i) {
            const std::string line = "line " + std::to_string(i) + std::string(i % 37, 'x');
            raw += line + "\r\n";
            text += line + "\n";
        }
        raw += "tail\x1A\r\n";
        text += "tail";
        const std::string p = dir_ + "/all.txt";
        PutRaw(p, raw);
        for (const bool skipFirst : {false, true}) {
            const std::string at = " size " + std::to_string(size) + (skipFirst ? " after" : "");
            fs::TextFile t;
            ASSERT_TRUE(t.Open(p, "r"));
            fs::TextFile b;
            ASSERT_TRUE(b.Open(p, "rb"));
            std::string first;
            std::string expectText = text;
            std::string expectRaw = raw;
            if (skipFirst) {
                ASSERT_TRUE(t.ReadLine(first));
                expectText = text.substr(text.find('\n') + 1);
                ASSERT_TRUE(b.ReadLine(first));
                expectRaw = raw.substr(raw.find('\n') + 1);
            }
            EXPECT_EQ(t.ReadAll(), expectText) << at;
            EXPECT_TRUE(t.Eof()) << at;
            EXPECT_EQ(t.ReadAll(), "") << at;
            EXPECT_EQ(b.ReadAll(), expectRaw) << at;
            EXPECT_EQ(b.LastError().code, 0) << at;
        }
    }
}

TEST_F(TextFileTest, ReadAllReadsOnWhatWasAddedAfterTheSizeWasTaken) {
    // A file read at its end, then grown through another handle: the new
    // bytes are read, as a reader that grows its text block by block reads them.
    const std::string p = dir_ + "/grow.txt";
    PutRaw(p, "first\r\n");
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r"));
    EXPECT_EQ(f.ReadAll(), "first\n");
    {
        std::ofstream more(p, std::ios::binary | std::ios::app);
        more << std::string(70000, 'y') << "\r\n";
    }
    f.Seek(0, SEEK_CUR);
    EXPECT_EQ(f.ReadAll(), std::string(70000, 'y') + "\n");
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

TEST_F(TextFileTest, ReadInChunksTranslatesAcrossBufferEnds) {
    // Lines of every length, so a CR/LF pair falls on every buffer and chunk
    // boundary; a lone CR and a 0x1A with text after it stay as they are.
    std::string raw, text;
    for (int n = 0; raw.size() < 300000; ++n) {
        const std::string body(static_cast<size_t>(n % 97), static_cast<char>('a' + n % 26));
        const std::string extra = n % 11 == 0 ? "\r" : (n % 13 == 0 ? "\x1A" : "");
        raw += body + extra + "\r\n";
        text += body + extra + "\n";
    }
    raw += "end\r\n";
    text += "end\n";
    std::string p = dir_ + "/chunks.txt";
    PutRaw(p, raw);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{100000}}) {
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, "r"));
        std::string got;
        std::vector<char> buf(chunk);
        for (size_t n; (n = f.Read(buf.data(), chunk)) > 0;)
            got.append(buf.data(), n);
        EXPECT_EQ(got, text) << chunk;
        EXPECT_TRUE(f.Eof());
    }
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

namespace {

// The text a reader of `raw` in text mode gets, worked out on the whole file
// at once: it ends at a 0x1A that only blanks, CR, LF and 0x1A follow, and
// CR LF reads as LF.
std::string TextOf(const std::string& raw) {
    size_t end = raw.size();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\x1A') continue;
        if (raw.find_first_not_of(std::string("\x1A \r\n", 4), i + 1) == std::string::npos) {
            end = i;
            break;
        }
    }
    std::string text;
    for (size_t i = 0; i < end; ++i) {
        if (raw[i] == '\r' && i + 1 < end && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    return text;
}

struct CutLine {
    std::string text; // with its '\n' when it was kept
    bool cut = false;
    bool operator==(const CutLine&) const = default;
};

// The lines of a text as GetsDroppingRest gives them: at most maxChars - 1
// characters, the '\n' kept when it fits, the rest of a longer line dropped.
std::vector<CutLine> LinesOf(const std::string& text, size_t maxChars) {
    std::vector<CutLine> lines;
    size_t i = 0;
    while (i < text.size()) {
        CutLine line;
        while (i < text.size() && line.text.size() < maxChars - 1) {
            line.text += text[i++];
            if (line.text.back() == '\n') break;
        }
        if (line.text.back() != '\n') {
            while (i < text.size() && text[i] != '\n') {
                line.cut = true;
                ++i;
            }
            if (i < text.size()) ++i;
        }
        lines.push_back(line);
    }
    return lines;
}

void PrintTo(const CutLine& line, std::ostream* os) {
    *os << testing::PrintToString(line.text) << (line.cut ? " (cut)" : "");
}

// The reader's block size: the cases put what they test at its edges.
constexpr size_t kBlock = 64 * 1024;

// Filler lines of CR LF text so that `piece` starts at offset `at`.
std::string At(size_t at, const std::string& piece) {
    std::string raw;
    while (raw.size() + 82 <= at)
        raw += std::string(80, 'f') + "\r\n";
    if (raw.size() + 2 <= at) raw += std::string(at - raw.size() - 2, 'g') + "\r\n";
    raw.append(at - raw.size(), 'h');
    return raw + piece;
}

// Lines and bytes that the reader's block, its line limit, its CR LF
// handling and the 0x1A rule meet at their edges.
struct EdgeCase {
    const char* what;
    std::string raw;
};
constexpr size_t kLimit = 351;

std::vector<EdgeCase> EdgeCases() {
    return {
        {"a line across the block edge", At(kBlock - 10, std::string(40, 'a') + "\r\nnext\r\n")},
        {"a line ending at the block edge", At(kBlock - 6, "abcd\r\nnext\r\n")},
        {"an end mark at the block edge", At(kBlock - 1, std::string("\x1A\r\n\x1A  ", 6))},
        {"a 0x1A at the block edge before text",
         At(kBlock - 1, std::string("\x1A\r\n  \r\nmore\r\n", 13))},
        {"a 0x1A whose trailer runs past the next block",
         At(kBlock - 3, "ab\x1A" + std::string(70000, ' ') + "z\r\n")},
        {"an end mark after a long trailer",
         At(kBlock - 3, "ab\x1A" + std::string(70000, ' ') + "\r\n")},
        {"CR at the block edge, LF after it", At(kBlock - 1, "\r\nafter\r\n")},
        {"a lone CR at the block edge", At(kBlock - 1, "\rx\r\n")},
        {"a CR before an end mark", At(kBlock - 2, std::string("x\r\x1A\r\n", 5))},
        {"a line of the limit across the edge",
         At(kBlock - 200, std::string(kLimit - 1, 'm') + "\r\nz\r\n")},
        {"a line one over the limit", At(kBlock - 200, std::string(kLimit, 'o') + "\r\nz\r\n")},
        {"a line over the limit across the edge",
         At(kBlock - 5, std::string(500, 'L') + "\r\nz\n")},
        {"a CR at the limit", std::string(kLimit - 1, 'c') + "\r\r\nz\r\n"},
        {"a line longer than a block", std::string(70000, 'w') + "\r\nshort\r\n"},
        {"a last line without a line end at the edge", At(kBlock - 3, "tail")},
        {"a last line without a line end", "one\r\ntail"},
        {"an empty file", ""},
        {"empty lines", "\r\n\n\r\n\r"},
        {"bare LF and NUL bytes", std::string("a\0b\nc\r\rd\n", 10)},
        {"ordinary 0x1A bytes in lines before an end mark",
         "a\x1A"
         "b\r\nc\r\n\x1A\x1A\r\nd\r\n\x1A\r\n  \x1A"},
        {"CR CR LF and LF CR", "x\r\r\ny\n\rz\r\n"},
        {"an ordinary 0x1A in every block",
         At(kBlock - 40, "p\x1Aq\r\n") + At(kBlock, "r\x1As\r\n") + "end\r\n"},
    };
}

} // namespace

TEST_F(TextFileTest, LineViewsAreTheLinesTheCharacterReaderGives) {
    for (const EdgeCase& c : EdgeCases()) {
        SCOPED_TRACE(c.what);
        const std::string p = dir_ + "/view.txt";
        PutRaw(p, c.raw);
        for (const char* mode : {"r", "rb"}) {
            SCOPED_TRACE(mode);
            const bool binary = mode[1] == 'b';
            for (size_t maxChars : {kLimit + 1, size_t{8}}) {
                SCOPED_TRACE(maxChars);
                const std::vector<CutLine> expected =
                    LinesOf(binary ? c.raw : TextOf(c.raw), maxChars);
                fs::TextFile views, chars;
                ASSERT_TRUE(views.Open(p, mode));
                ASSERT_TRUE(chars.Open(p, mode));
                std::vector<CutLine> got, byChar;
                std::string_view view;
                CutLine line;
                bool ended = false;
                while (views.ReadLineView(view, maxChars, &line.cut, &ended)) {
                    line.text = std::string(view) + (ended ? "\n" : "");
                    got.push_back(line);
                    ASSERT_TRUE(chars.GetsDroppingRest(line.text, maxChars, &line.cut));
                    byChar.push_back(line);
                    ASSERT_EQ(views.Tell(), chars.Tell()) << "after line " << got.size();
                }
                EXPECT_FALSE(chars.GetsDroppingRest(line.text, maxChars, &line.cut));
                EXPECT_EQ(got, expected);
                EXPECT_EQ(byChar, expected);
                EXPECT_TRUE(views.Eof());
                EXPECT_EQ(views.Tell(), chars.Tell());
            }
        }
    }
}

TEST_F(TextFileTest, ReadGivesTheTextInPiecesOfAnySize) {
    for (const EdgeCase& c : EdgeCases()) {
        SCOPED_TRACE(c.what);
        const std::string p = dir_ + "/read.txt";
        PutRaw(p, c.raw);
        const std::string expected = TextOf(c.raw);
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{81}, size_t{4096},
                             size_t{70000}, size_t{200000}}) {
            SCOPED_TRACE(piece);
            fs::TextFile f;
            ASSERT_TRUE(f.Open(p, "r"));
            std::string got;
            std::vector<char> buf(piece);
            for (size_t n; (n = f.Read(buf.data(), piece)) > 0;) {
                ASSERT_LE(n, piece);
                got.append(buf.data(), n);
            }
            EXPECT_EQ(got, expected);
            EXPECT_TRUE(f.Eof());
        }
    }
}

// The bytes of `raw` before the end mark of text mode, worked out on the
// whole file at once.
std::string BytesBeforeEndMark(const std::string& raw) {
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\x1A') continue;
        if (raw.find_first_not_of(std::string("\x1A \r\n", 4), i + 1) == std::string::npos)
            return raw.substr(0, i);
    }
    return raw;
}

TEST_F(TextFileTest, ReadBytesGivesTheBytesUpToTheEndMarkInPiecesOfAnySize) {
    for (const EdgeCase& c : EdgeCases()) {
        SCOPED_TRACE(c.what);
        const std::string p = dir_ + "/bytes.txt";
        PutRaw(p, c.raw);
        for (const char* mode : {"r", "rb"}) {
            SCOPED_TRACE(mode);
            const std::string expected = mode[1] == 'b' ? c.raw : BytesBeforeEndMark(c.raw);
            for (size_t piece : {size_t{1}, size_t{2}, size_t{81}, size_t{65536}, size_t{200000}}) {
                SCOPED_TRACE(piece);
                fs::TextFile f;
                ASSERT_TRUE(f.Open(p, mode));
                std::string got;
                std::vector<char> buf(piece);
                for (size_t n; (n = f.ReadBytes(buf.data(), piece)) > 0;) {
                    ASSERT_LE(n, piece);
                    got.append(buf.data(), n);
                }
                EXPECT_EQ(got, expected);
                EXPECT_TRUE(f.Eof());
                EXPECT_TRUE(f.LastError().ok());
            }
        }
    }
}

TEST_F(TextFileTest, WriteBytesLeavesLineEndsAsTheyAre) {
    const std::string p = dir_ + "/bytes.out";
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "w"));
    EXPECT_TRUE(f.Write("a\n"));
    EXPECT_TRUE(f.WriteBytes("b\r\nc\nd\r"));
    EXPECT_TRUE(f.Write("e\n"));
    fs::SetFaultHook([](fs::Op op, const std::string&) { return op == fs::Op::Write ? EIO : 0; });
    EXPECT_FALSE(f.WriteBytes("lost\n"));
    fs::SetFaultHook(nullptr);
    EXPECT_FALSE(f.Close()) << "the failed write is reported by the close";
    EXPECT_EQ(Raw(p), "a\r\nb\r\nc\nd\re\r\n");
}

TEST_F(TextFileTest, LinesReadAgainAfterSeekingBackMeetTheEndMark) {
    // The 0x1A of the first line ends the text (only CR, LF and blanks
    // follow it). The lines after it are read, then the first one again: it
    // is still cut at the mark, though the look for a mark last went over
    // the bytes after it.
    const std::string p = dir_ + "/back.txt";
    PutRaw(p, std::string("x\x1A\r\n  \r\n\r\n", 10));
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r"));
    std::string_view view;
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "x");
    EXPECT_FALSE(f.ReadLineView(view, 400));
    ASSERT_TRUE(f.Seek(2, SEEK_SET));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "");
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "  ");
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    bool ended = true;
    ASSERT_TRUE(f.ReadLineView(view, 400, nullptr, &ended));
    EXPECT_EQ(view, "x");
    EXPECT_FALSE(ended);
    EXPECT_FALSE(f.ReadLineView(view, 400));

    // A write that makes a 0x1A the end mark is met by the next read of the
    // lines looked at before.
    PutRaw(p, "ab\r\ncdef\r\n");
    ASSERT_TRUE(f.Open(p, "r+"));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "ab");
    ASSERT_TRUE(f.Seek(1, SEEK_SET));
    ASSERT_TRUE(f.Write(std::string_view("\x1A\r\n\r\n  ", 6)));
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "a");
    EXPECT_FALSE(f.ReadLineView(view, 400));
}

TEST_F(TextFileTest, SeeksAcrossBlocksReadWriteAndTellWhereTheyWent) {
    // Three blocks of numbered lines; seeks outside the block held go to
    // the stream only when it is next read or written.
    std::string raw;
    for (int n = 0; raw.size() < 3 * kBlock; ++n)
        raw += "line " + std::to_string(n) + "\r\n";
    const std::string p = dir_ + "/blocks.txt";
    PutRaw(p, raw);
    // The line of the text that starts at offset `at`.
    const auto lineAt = [&](size_t at) { return raw.substr(at, raw.find('\r', at) - at); };
    const size_t far = raw.find("line", 2 * kBlock + 100);
    const size_t middle = raw.find("line", kBlock + 7);

    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r+"));
    std::string_view view;
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "line 0");
    ASSERT_TRUE(f.Seek(static_cast<int64_t>(far), SEEK_SET));
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(far));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, lineAt(far));

    // Moved twice before anything is read: the second place counts.
    ASSERT_TRUE(f.Seek(3, SEEK_SET));
    ASSERT_TRUE(f.Seek(static_cast<int64_t>(middle) + 2, SEEK_SET));
    ASSERT_TRUE(f.Seek(-2, SEEK_CUR));
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(middle));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, lineAt(middle));

    // A seek that fails leaves the reader where it stood, moved or not.
    ASSERT_TRUE(f.Seek(static_cast<int64_t>(far), SEEK_SET));
    EXPECT_FALSE(f.Seek(-1, SEEK_SET));
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(far));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, lineAt(far));

    // A write after a seek goes where the seek went.
    ASSERT_TRUE(f.Seek(5, SEEK_SET));
    ASSERT_TRUE(f.Write("Z"));
    ASSERT_TRUE(f.Seek(static_cast<int64_t>(middle), SEEK_SET));
    ASSERT_TRUE(f.Seek(0, SEEK_END));
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(raw.size()));
    ASSERT_TRUE(f.Write("tail\n"));
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "line Z");
    ASSERT_TRUE(f.Close());
    std::string expected = raw + "tail\r\n";
    expected[5] = 'Z';
    EXPECT_TRUE(Raw(p) == expected);
}

TEST_F(TextFileTest, SeekingAndWritingAfterBufferedReads) {
    const std::string p = dir_ + "/seek.txt";
    const std::string raw = At(kBlock - 4, "abcdefgh\r\nlast\r\n");
    PutRaw(p, raw);
    fs::TextFile f;
    ASSERT_TRUE(f.Open(p, "r+"));
    std::string_view view;
    ASSERT_TRUE(f.ReadLineView(view, 400));
    ASSERT_TRUE(f.Seek(kBlock - 4, SEEK_SET));
    ASSERT_TRUE(f.ReadLineView(view, 400));
    EXPECT_EQ(view, "abcdefgh");
    ASSERT_TRUE(f.Seek(-6, SEEK_CUR));
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(kBlock));
    EXPECT_EQ(f.GetChar(), 'e');
    // A write goes where the reader stands, not where the block read ended.
    ASSERT_TRUE(f.Write("G"));
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    EXPECT_EQ(f.GetChar(), 'f');
    ASSERT_TRUE(f.Close());
    std::string expected = raw;
    expected[kBlock + 1] = 'G';
    EXPECT_TRUE(Raw(p) == expected);
}

namespace {

// A stand-in for a claim block: its number's line, made long enough that a
// few of them pass the stream's buffer.
std::string Block(int n) {
    return "block " + std::to_string(n) + " " + std::string(1500, static_cast<char>('a' + n)) +
           "\n";
}

} // namespace

TEST_F(TextFileTest, TellAfterWritesIsTheFilesLengthInEveryWritingMode) {
    // Writes of blocks, lines and single characters, flushed or not, told
    // between them: each Tell is the length the file has once flushed.
    for (const char* mode : {"w", "a", "w+", "a+", "wb", "ab"}) {
        const std::string p = dir_ + "/told.txt";
        PutRaw(p, "kept\r\n");
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, mode)) << mode;
        ASSERT_TRUE(f.Seek(0, SEEK_END));
        const bool text = std::string_view(mode).find('b') == std::string_view::npos;
        for (int n = 0; n < 6; ++n) {
            ASSERT_TRUE(f.Write(Block(n)));
            ASSERT_TRUE(f.PutChar('x'));
            if (n % 2 == 0) {
                ASSERT_TRUE(f.Flush());
            }
            const int64_t told = f.Tell();
            ASSERT_TRUE(f.Flush());
            EXPECT_EQ(told, static_cast<int64_t>(Raw(p).size())) << mode << " " << n;
            EXPECT_EQ(f.Tell(), told) << mode << " " << n;
        }
        ASSERT_TRUE(f.Close());
        std::string expected = std::string_view(mode).starts_with("a") ? "kept\r\n" : "";
        for (int n = 0; n < 6; ++n) {
            std::string block = Block(n);
            if (text) block.insert(block.size() - 1, "\r");
            expected += block + "x";
        }
        EXPECT_TRUE(Raw(p) == expected) << mode;
    }
}

TEST_F(TextFileTest, AppendingStreamsOfOneFileTellWhereTheirWritesLanded) {
    // Two streams append to one file, each write flushed: each stream's Tell
    // after its own write is where that write ended, the other's writes
    // counted, as the system tells it.
    const std::string p = dir_ + "/shared.txt";
    fs::TextFile a;
    fs::TextFile b;
    ASSERT_TRUE(a.Open(p, "a"));
    ASSERT_TRUE(b.Open(p, "a"));
    for (int n = 0; n < 4; ++n) {
        fs::TextFile& f = n % 3 == 0 ? a : b;
        ASSERT_TRUE(f.Write(Block(n)));
        ASSERT_TRUE(f.Flush());
        EXPECT_EQ(f.Tell(), static_cast<int64_t>(Raw(p).size())) << n;
    }
    // A stream opened, written and closed between two writes of another.
    ASSERT_TRUE(a.Write(Block(4)));
    ASSERT_TRUE(a.Flush());
    {
        fs::TextFile c;
        ASSERT_TRUE(c.Open(p, "ab"));
        ASSERT_TRUE(c.Write("between\r\n"));
    }
    ASSERT_TRUE(a.Write(Block(5)));
    ASSERT_TRUE(a.Flush());
    EXPECT_EQ(a.Tell(), static_cast<int64_t>(Raw(p).size()));
    // A truncation through another stream.
    const int64_t cut = static_cast<int64_t>(Raw(p).size()) - 100;
    ASSERT_TRUE(b.Seek(cut, SEEK_SET));
    ASSERT_TRUE(b.Truncate());
    ASSERT_TRUE(a.Write(Block(6)));
    ASSERT_TRUE(a.Flush());
    EXPECT_EQ(a.Tell(), cut + static_cast<int64_t>(Block(6).size()) + 1);
    EXPECT_EQ(a.Tell(), static_cast<int64_t>(Raw(p).size()));
}

TEST_F(TextFileTest, RollBackAfterSeveralWritesCutsExactlyTheFailedOne) {
    // Blocks appended and flushed one by one, each start told without
    // seeking; the fifth block's write fails, or the third's flush is cut
    // short by a failed second write: the file is cut back to that block's
    // start, and writing goes on from there.
    for (const char* mode : {"a", "w", "a+"}) {
        const std::string p = dir_ + "/claims.nsf";
        PutRaw(p, "File Start\r\n");
        fs::TextFile f;
        ASSERT_TRUE(f.Open(p, mode)) << mode;
        ASSERT_TRUE(f.Seek(0, SEEK_END));
        std::string expected = std::string_view(mode) == "w" ? "" : "File Start\r\n";
        const auto crlf = [](std::string s) {
            s.insert(s.size() - 1, "\r");
            return s;
        };
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(f.Tell(), static_cast<int64_t>(expected.size())) << mode << " " << n;
            ASSERT_TRUE(f.Write(Block(n)));
            ASSERT_TRUE(f.Flush());
            expected += crlf(Block(n));
        }
        const int64_t start = f.Tell();
        EXPECT_EQ(start, static_cast<int64_t>(expected.size())) << mode;
        // The block goes in two writes; the second fails.
        int writes = 0;
        fs::SetFaultHook([&](fs::Op op, const std::string& path) {
            return op == fs::Op::Write && path == f.Path() && ++writes == 2 ? ENOSPC : 0;
        });
        EXPECT_TRUE(f.Write(Block(8)));
        EXPECT_FALSE(f.Write(Block(9)));
        fs::SetFaultHook(nullptr);
        ASSERT_TRUE(f.Seek(start, SEEK_SET));
        ASSERT_TRUE(f.Truncate());
        EXPECT_EQ(f.Tell(), start) << mode;
        ASSERT_TRUE(f.Flush());
        EXPECT_TRUE(Raw(p) == expected) << mode;
        ASSERT_TRUE(f.Write(Block(5)));
        ASSERT_TRUE(f.Flush());
        expected += crlf(Block(5));
        EXPECT_EQ(f.Tell(), static_cast<int64_t>(expected.size())) << mode;
        f.Close();
        EXPECT_TRUE(Raw(p) == expected) << mode;
    }
}
