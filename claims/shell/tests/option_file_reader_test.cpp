// The option-file reader over plain files and over ZIP archives made by
// Python's zipfile, an independent writer.
#include "claims/shell/option_file_reader.h"

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "claims/shell/zip_member.h"
#include "platform/process/process.h"

namespace corvix {
namespace {

namespace stdfs = std::filesystem;

// Gives each test its own temporary directory and the means to fill it with plain files or ZIP
// archives, drain a reader, and list what is on disk.
class OptionFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = temp_.path(); }

    std::string Put(const std::string& name, const std::string& bytes) {
        temp_.Put(name, bytes);
        return temp_ / name;
    }
    // Writes a ZIP archive `archive` whose members are (name, bytes) pairs.
    void Zip(const std::string& archive,
             const std::vector<std::pair<std::string, std::string>>& members, bool stored = false) {
        // With -c, the script sees the archive path as sys.argv[1], "s" or "d" for the method as
        // sys.argv[2], and name and contents in turn from index 3. The contents travel as program
        // arguments, so they cannot hold a zero byte.
        std::vector<std::string> argv{
            "python3", "-c",
            "import sys, zipfile\n"
            "method = zipfile.ZIP_STORED if sys.argv[2] == 's' else zipfile.ZIP_DEFLATED\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
            "    for i in range(3, len(sys.argv), 2):\n"
            "        z.writestr(sys.argv[i], sys.argv[i + 1].encode('latin-1'))\n",
            dir_ + "/" + archive, stored ? "s" : "d"};
        for (const auto& [name, bytes] : members) {
            argv.push_back(name);
            argv.push_back(bytes);
        }
        auto result = platform::process::RunProgramAndWait(argv);
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(result.started) << result.error;
        ASSERT_EQ(result.exitCode, 0);
    }
    // Collects the lines up to and including the end marker. The guard stops after 1000 reads, so
    // a reader that never reaches its end makes the comparison fail instead of hanging the test.
    std::vector<std::string> AllLines(COptionFileReader& reader) {
        std::vector<std::string> lines;
        for (int guard = 0; guard < 1000; ++guard) {
            std::string line = reader.ReadLine();
            lines.push_back(line);
            if (line == kOptionFileEnd) break;
        }
        return lines;
    }
    std::vector<std::string> DirectoryEntries() const {
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::common::TempDir temp_;
    std::string dir_;
};

// Holds the awkward forms in one text: a line that is all comment, comments with and without a
// blank before them, blanks around entries and headers, and a "#" inside a word. The final CR LF
// matters, because it produces the one empty line before the end.
const char kAddressList[] = "# abbreviations used by the address parser\r\n"
                            "[street abbreviations]\r\n"
                            "AVENUE AVE   # the common one\r\n"
                            "\r\n"
                            "  STREET ST  \r\n"
                            "[unit abbreviations]  \r\n"
                            "SUITE STE#no blank before the comment\r\n"
                            "  [ last section ]\r\n"
                            "ROOM RM\r\n"
                            "APT#1 APT\r\n";

TEST_F(OptionFileReaderTest, CleansLinesAndEndsWithOneEmptyLine) {
    Put("address.list", kAddressList);
    COptionFileReader reader(dir_, "address.list", "Address Abbreviations", false);
    ASSERT_TRUE(reader.Open());
    // The ten lines give ten results, then an empty one after the last line end, then the marker.
    // A comment line comes back empty rather than being skipped, and "APT#1 APT" is cut to "APT".
    // As everything from "#" on is removed, no line of a file can be mistaken for the marker.
    EXPECT_EQ(AllLines(reader),
              (std::vector<std::string>{"", "[street abbreviations]", "AVENUE AVE", "", "STREET ST",
                                        "[unit abbreviations]", "SUITE STE", "[ last section ]",
                                        "ROOM RM", "APT", "", "#end of file"}));
    // Once at the end it stays there.
    EXPECT_EQ(reader.ReadLine(), "#end of file");
    EXPECT_EQ(reader.GetErrorText(), "");
}

TEST_F(OptionFileReaderTest, LastLineWithoutLineEndIsFollowedByTheEndAtOnce) {
    // No line end follows "two", so the extra empty line of the test above does not appear.
    Put("a.rules", "one\ntwo");
    COptionFileReader reader(dir_, "a.rules", "Rules", false);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"one", "two", "#end of file"}));

    Put("empty.rules", "");
    COptionFileReader empty(dir_, "empty.rules", "Rules", false);
    ASSERT_TRUE(empty.Open());
    // An empty file still yields one empty line before the marker, unlike a missing one.
    EXPECT_EQ(AllLines(empty), (std::vector<std::string>{"", "#end of file"}));
}

TEST_F(OptionFileReaderTest, LongLinesComeInPiecesOf999AndTextModeStopsAtATrailing1A) {
    std::string longLine(1500, 'x');
    // The 1500 characters split into 999 + 501, and the CR LF after them does not add a line. What
    // follows "after" gives a single empty line and then the end; no 1A character reaches the
    // caller.
    Put("long.rules", longLine + "\r\nafter\r\n\x1a \r\n\x1a");
    COptionFileReader reader(dir_, "long.rules", "Rules", false);
    ASSERT_TRUE(reader.Open());
    auto lines = AllLines(reader);
    // Asserted first because the checks below index the lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(999, 'x'));
    EXPECT_EQ(lines[1], std::string(501, 'x'));
    EXPECT_EQ(lines[2], "after");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "#end of file");
}

TEST_F(OptionFileReaderTest, FindSectionAndCountSectionLines) {
    Put("address.list", kAddressList);
    COptionFileReader reader(dir_, "address.list", "Address Abbreviations", false);
    ASSERT_TRUE(reader.Open());

    // The name may be given with or without its brackets. On success the next ReadLine returns the
    // line after the header.
    ASSERT_TRUE(reader.FindSection("street abbreviations"));
    EXPECT_EQ(reader.ReadLine(), "AVENUE AVE");
    // The count keeps the position.
    EXPECT_EQ(reader.CountSectionLines("street abbreviations"), 2);
    // Empty lines are not counted: the street section has 2 for AVENUE and STREET, despite the
    // blank line between them, and this one has 1 for SUITE.
    EXPECT_EQ(reader.CountSectionLines("[unit abbreviations]"), 1);
    // The last section counts to the end of the file.
    EXPECT_EQ(reader.CountSectionLines("[ last section ]"), 2);
    EXPECT_EQ(reader.CountSectionLines("missing"), 0);
    // Reading goes on right after AVENUE AVE, although the counts ran through other sections and
    // one searched for a missing name.
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLine(), "STREET ST");

    // A header with blanks around it matches once trimmed; names are exact.
    EXPECT_TRUE(reader.FindSection("unit abbreviations"));
    EXPECT_EQ(reader.ReadLine(), "SUITE STE");
    // A failed search, unlike a count, does move the position: it leaves the reader at the end.
    EXPECT_FALSE(reader.FindSection("Unit Abbreviations"));
    EXPECT_EQ(reader.ReadLine(), "#end of file");
    // Found from the end of the file, so a search starts again at the top. The blanks inside the
    // brackets are part of the name.
    EXPECT_TRUE(reader.FindSection("[ last section ]"));
    EXPECT_EQ(reader.ReadLine(), "ROOM RM");
}

TEST_F(OptionFileReaderTest, MissingPlainFileReadsAsEmptyAndClosedReaderHasNothing) {
    COptionFileReader reader(dir_, "nowhere.rules", "Rules", false);
    // Before Open the reader already answers with the marker, so a loop that reads up to it still
    // ends.
    EXPECT_EQ(reader.ReadLine(), "#end of file");
    EXPECT_FALSE(reader.FindSection("x"));
    // A missing plain file is no error: Open succeeds and the reader has no lines. The zipped form
    // treats the same situation as a failure.
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.GetErrorText(), "");
    EXPECT_FALSE(reader.FindSection("x"));
    EXPECT_EQ(reader.CountSectionLines("x"), 0);
    EXPECT_EQ(reader.ReadLine(), "#end of file");
}

TEST_F(OptionFileReaderTest, ZippedFileIsReadFromMemoryAndLeavesNothingBehind) {
    // The wanted member comes second, so it has to be picked by name and not by position.
    Zip("address.list", {{"README.txt", "not this one\r\n"}, {"address.list", kAddressList}});
    // Taken after the archive is made, so that any difference later comes from the reader.
    auto before = DirectoryEntries();
    COptionFileReader reader(dir_, "address.list", "Address Abbreviations", true);
    ASSERT_TRUE(reader.Open()) << reader.GetErrorText();
    EXPECT_EQ(DirectoryEntries(), before); // no scratch folder, nothing extracted
    // Counting and searching need to move back and forth, which has to work on the unpacked text
    // just as on a plain file.
    EXPECT_EQ(reader.CountSectionLines("street abbreviations"), 2);
    ASSERT_TRUE(reader.FindSection("unit abbreviations"));
    EXPECT_EQ(reader.ReadLine(), "SUITE STE");
    reader.Close();
    EXPECT_EQ(DirectoryEntries(), before);
}

TEST_F(OptionFileReaderTest, ZippedMemberIsFoundIgnoringCaseAndStoredMembersRead) {
    // The member is PIN.RULES while the reader asks for pin.rules. Storing it uncompressed also
    // covers the second way of holding member data.
    Zip("pin.rules", {{"PIN.RULES", "@%24 9n\n"}}, /*stored=*/true);
    COptionFileReader reader(dir_, "pin.rules", "Provider Pin Format Rules", true);
    ASSERT_TRUE(reader.Open()) << reader.GetErrorText();
    EXPECT_EQ(reader.ReadLine(), "@%24 9n");
}

TEST_F(OptionFileReaderTest, MissingOrDamagedArchiveCannotBeOpened) {
    // One message serves all four failures; it names the kind of file and the file, not the cause.
    const std::string expected = "Could not open Provider Pin Format Rules file <pin.rules>.";
    {
        COptionFileReader reader(dir_, "pin.rules", "Provider Pin Format Rules", true);
        EXPECT_FALSE(reader.Open());
        EXPECT_EQ(reader.GetErrorText(), expected);
        // After a failed Open the reader behaves like one that was never opened.
        EXPECT_EQ(reader.ReadLine(), "#end of file");
    }
    {
        // Plain text where an archive should be.
        Put("pin.rules", "@%24 9n\n");
        COptionFileReader reader(dir_, "pin.rules", "Provider Pin Format Rules", true);
        EXPECT_FALSE(reader.Open());
        EXPECT_EQ(reader.GetErrorText(), expected);
    }
    {
        // An archive without the member.
        Zip("pin.rules", {{"other.rules", "x 1n\n"}});
        COptionFileReader reader(dir_, "pin.rules", "Provider Pin Format Rules", true);
        EXPECT_FALSE(reader.Open());
        EXPECT_EQ(reader.GetErrorText(), expected);
    }
    {
        // A member whose stored data was damaged fails its CRC check.
        Zip("pin.rules", {{"pin.rules", "@%24 9n,inv'000000000'\n"}}, /*stored=*/true);
        // The member was stored uncompressed so that its text can be found and altered in the raw
        // bytes of the archive.
        std::string bytes;
        {
            // The inner block closes the stream before the same file is written again.
            std::ifstream in(dir_ + "/pin.rules", std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        size_t at = bytes.find("@%24");
        ASSERT_NE(at, std::string::npos);
        // Offset 5 from "@" is the "9" of "9n". Changing it to "8" keeps all sizes the same, so
        // nothing but the checksum can reveal the damage.
        bytes[at + 5] = '8';
        Put("pin.rules", bytes);
        COptionFileReader reader(dir_, "pin.rules", "Provider Pin Format Rules", true);
        EXPECT_FALSE(reader.Open());
        EXPECT_EQ(reader.GetErrorText(), expected);
    }
    // After all the failed opens the archive is still the sole entry, so no partly unpacked file
    // was left.
    EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"pin.rules"}));
}

// The limit applies to the unpacked size: 100000 equal bytes deflate to far less than 4096, yet
// the member is refused.
TEST(ZipMember, RefusesMembersAboveTheLimit) {
    testsupport::common::TempDir temp;
    const std::string& dir = temp.path();
    auto result = platform::process::RunProgramAndWait(
        {"python3", "-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    z.writestr('big.rules', b'0' * 100000)\n",
         dir + "/big.zip"});
    ASSERT_EQ(result.exitCode, 0);
    std::string contents, error;
    EXPECT_FALSE(ReadZipMember(dir + "/big.zip", "big.rules", contents, error, 4096));
    EXPECT_EQ(error, "the member is too large");
    // A refused member must not hand over a part of its text.
    EXPECT_TRUE(contents.empty());
    // Without the last argument the default limit applies, and it admits 100000 bytes. The
    // archive's path is also matched regardless of case, since the file on disk is big.zip.
    EXPECT_TRUE(ReadZipMember(dir + "/BIG.ZIP", "big.rules", contents, error));
    EXPECT_EQ(contents.size(), 100000u);
}

} // namespace
} // namespace corvix
