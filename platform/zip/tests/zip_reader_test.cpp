// The ZIP reader over archives written byte by byte here (stored members, so
// every header field is known), and the writer checked by Python's zipfile.
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/common/temp_dir.h"

namespace fs = platform::fs;
using platform::zip::ZipEntry;
using platform::zip::ZipReader;
using platform::zip::ZipWriter;

namespace {

// Writes the low byte first, as ZIP stores its numbers: 0x0314 becomes the bytes 14 03. Bits above
// the sixteenth are dropped.
void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, so the signature 0x04034b50 comes out as 50 4b 03 04, the familiar "PK"
// start.
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A ZIP archive of stored members, laid out as the format describes: local
// headers with their data, the central directory, its end record. Every
// member is dated 2024-03-05 14:30:08 and made on Unix with mode 0644.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    // DOS time packs the hour from bit 11, the minute from bit 5 and half the seconds below: 28672
    // + 960 + 4 = 29636. Only even seconds survive this, which is why the sample uses 8.
    const unsigned time = (14u << 11) | (30u << 5) | (8u / 2);
    // DOS date counts years from 1980: 44 in the bits from 9, the month from 5, the day below, so
    // 22528 + 96 + 5 = 22629.
    const unsigned date = ((2024u - 1980u) << 9) | (3u << 5) | 5u;
    std::string body, directory;
    for (const auto& [name, data] : members) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Must be taken before the header is appended, since the directory has to point at the
        // header's first byte. After a first member "a" holding "first", the second starts at 30 +
        // 1 + 5 = 36.
        const uint32_t offset = static_cast<uint32_t>(body.size());
        Put32(body, 0x04034b50);
        Put16(body, 10);
        Put16(body, 0);
        Put16(body, 0);
        Put16(body, time);
        Put16(body, date);
        Put32(body, crc);
        // The compressed and uncompressed sizes are the same because stored data is not packed.
        Put32(body, static_cast<uint32_t>(data.size()));
        Put32(body, static_cast<uint32_t>(data.size()));
        // The length field has 16 bits, which is what limits a name to 65535 bytes.
        Put16(body, static_cast<unsigned>(name.size()));
        Put16(body, 0);
        body += name;
        body += data;

        Put32(directory, 0x02014b50);
        // The high byte 3 marks Unix as the maker, which tells readers how to take the external
        // attributes; the low byte 20 means version 2.0 of the format.
        Put16(directory, (3u << 8) | 20u);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, time);
        Put16(directory, date);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(data.size()));
        Put32(directory, static_cast<uint32_t>(data.size()));
        Put16(directory, static_cast<unsigned>(name.size()));
        // No extra field, no comment, disk 0 and no internal attributes, in that order.
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        // Unix keeps its file mode in the upper 16 bits. A member such as "dir/" gets this
        // regular-file mode too, so only its name marks it as a folder.
        Put32(directory, 0100644u << 16);
        Put32(directory, offset);
        directory += name;
    }
    std::string out = body + directory;
    // With no comment this end record is exactly 22 bytes and closes the file. DamageIsReported
    // relies on that when it finds the two entry counts by counting back from the end.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(members.size()));
    Put16(out, static_cast<unsigned>(members.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    // The directory follows the members directly, so its offset is the length of the body.
    Put32(out, static_cast<uint32_t>(body.size()));
    Put16(out, 0);
    return out;
}

// Copies each entry so that it can be opened once the walk is over. The visitor never stops early,
// so a false result in `intact` means a damaged directory.
std::vector<ZipEntry> Entries(ZipReader& reader, bool* intact = nullptr) {
    std::vector<ZipEntry> entries;
    const bool ok = reader.ForEachEntry([&](const ZipEntry& e) {
        entries.push_back(e);
        return true;
    });
    if (intact) *intact = ok;
    return entries;
}

// The whole data of an entry, or "<damaged>" / "<crc>" for what went wrong.
std::string ReadEntry(ZipReader& reader, const ZipEntry& entry) {
    if (!reader.OpenEntry(entry)) return "<cannot open>";
    std::string out;
    char buf[1000];
    for (;;) {
        // The buffer is smaller than some members on purpose: the 70000-byte one needs at least 70
        // calls, so reading on from where the last call ended is covered as well.
        const int n = reader.Read(buf, sizeof buf);
        if (n < 0) {
            // Closed here as well, so that no entry stays open when the caller goes on with the
            // reader.
            reader.CloseEntry();
            return "<damaged>";
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    // A wrong CRC shows only at the close, after the last byte has been read, so the collected
    // data counts only if this succeeds.
    return reader.CloseEntry() ? out : "<crc>";
}

class ZipReaderTest : public ::testing::Test {
protected:
    // The hook is set through a free function and is not tied to the fixture. Clearing it here
    // also covers a test that an ASSERT left early, so that the next test does not meet its
    // faults.
    void TearDown() override { fs::SetFaultHook(nullptr); }
    testsupport::common::TempDir temp_;
};

} // namespace

TEST_F(ZipReaderTest, WalksEntriesWithNamesOfEveryLengthAndReadsTheOneAfter) {
    // Names of 1024 bytes and more have overrun fixed name buffers and hidden
    // the members behind them; the longest a ZIP entry can carry is 65535.
    const std::vector<std::pair<std::string, std::string>> members = {
        {"a", "first"},
        {std::string(1023, 'n'), "1023"},
        {std::string(1024, 'o'), "1024"},
        {std::string(4096, 'p'), "4096"},
        {std::string(65535, 'q'), std::string(70000, 'Q')},
        {"dir/", ""},
        {"opt.ini", "[A]\r\nk=1\r\n"},
    };
    temp_.Put("t.zip", StoredZip(members));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(temp_ / "t.zip"));
    bool intact = false;
    const std::vector<ZipEntry> entries = Entries(reader, &intact);
    EXPECT_TRUE(intact);
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(entries[i].name, members[i].first) << i;
        EXPECT_EQ(entries[i].uncompressedSize, members[i].second.size()) << i;
        EXPECT_EQ(entries[i].IsFolder(), members[i].first == "dir/") << i;
        // Opens entries after the walk has ended, from the position each one carries, and so
        // checks that this position leads to the right data behind names of every length.
        EXPECT_EQ(ReadEntry(reader, entries[i]), members[i].second) << i;
    }
    // This member sits behind the long names, so correct fields here show that the walk stayed in
    // step with the directory.
    const ZipEntry& last = entries.back();
    EXPECT_EQ(last.method, 0);
    EXPECT_FALSE(last.Encrypted());
    EXPECT_EQ(last.versionMadeBy >> 8, 3);
    EXPECT_EQ(last.externalAttributes >> 16, 0100644u);
    // 10 is the length of the text: three characters, a line end of two, and the same again.
    EXPECT_EQ(last.crc, crc32(0, reinterpret_cast<const Bytef*>("[A]\r\nk=1\r\n"), 10));
    EXPECT_EQ(
        (std::vector<int>{last.year, last.month, last.day, last.hour, last.minute, last.second}),
        (std::vector<int>{2024, 3, 5, 14, 30, 8}));

    // Stopping early is no damage, and the walk can start again.
    int seen = 0;
    // The first entry makes seen 1 and the walk goes on; the second makes it 2 and ends it, yet
    // the result is still true.
    EXPECT_TRUE(reader.ForEachEntry([&](const ZipEntry&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(Entries(reader).size(), members.size());
}

TEST_F(ZipReaderTest, NameEndsAtANulByte) {
    // The length 5 is given because building the string from the literal alone would already stop
    // at the NUL. The header thus claims five name bytes, of which the reader reports two.
    temp_.Put("nul.zip", StoredZip({{std::string("ab\0cd", 5), "x"}}));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(temp_ / "nul.zip"));
    const auto entries = Entries(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "ab");
}

// Damage shows at different stages: wrong data when the entry is closed, a wrong count during the
// walk, and a file that is no archive at Open.
TEST_F(ZipReaderTest, DamageIsReported) {
    std::string zip = StoredZip({{"a.txt", "hello world"}});
    std::string badData = zip;
    // Turns "hello world" into "iello world" while both headers keep the CRC of the original text.
    // Opening and walking still succeed, as neither looks at the data.
    badData[30 + 5] ^= 1; // first byte of the data, after the 30-byte header and the name
    temp_.Put("crc.zip", badData);
    ZipReader reader;
    ASSERT_TRUE(reader.Open(temp_ / "crc.zip"));
    const auto entries = Entries(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(ReadEntry(reader, entries[0]), "<crc>");

    // A directory that claims two entries but holds one.
    std::string shortDirectory = zip;
    // Offsets 8 and 10 in the end record hold the entry count for this disk and the total. Both
    // are raised, so they still agree with each other and only the directory itself contradicts
    // them.
    shortDirectory[shortDirectory.size() - 22 + 8] = 2;
    shortDirectory[shortDirectory.size() - 22 + 10] = 2;
    temp_.Put("short.zip", shortDirectory);
    // The same reader moves on to the next file without a Close in between. Open succeeds because
    // the directory can be found; the missing entry shows only during the walk.
    ASSERT_TRUE(reader.Open(temp_ / "short.zip"));
    // Starts as true, so the false expected below has to come from the walk.
    bool intact = true;
    Entries(reader, &intact);
    EXPECT_FALSE(intact);

    temp_.Put("not.zip", "just some text, no archive at all");
    const fs::Status notZip = reader.Open(temp_ / "not.zip");
    EXPECT_EQ(notZip.code, ZipReader::kNotAnArchive);
    EXPECT_EQ(notZip.message, "not a ZIP archive or damaged");
    // The reader had short.zip open before, so a failed Open must not leave the former archive in
    // place.
    EXPECT_FALSE(reader.IsOpen());

    const fs::Status missing = reader.Open(temp_ / "missing.zip");
    // A system error is a positive errno and cannot be mistaken for kNotAnArchive, which is
    // negative.
    EXPECT_EQ(missing.code, ENOENT);
    EXPECT_EQ(missing.message, "No such file or directory");
}

TEST_F(ZipReaderTest, ArchiveFileIsOpenedAndReadThroughTheFaultHook) {
    temp_.Put("a.zip", StoredZip({{"a.txt", "hello"}}));
    const std::string path = temp_ / "a.zip";
    for (fs::Op failing : {fs::Op::Open, fs::Op::Read}) {
        // The hook is asked before each operation: 0 lets it go ahead, an errno makes it fail with
        // that error. Comparing the path limits the fault to the archive.
        fs::SetFaultHook(
            [&](fs::Op op, const std::string& p) { return op == failing && p == path ? EIO : 0; });
        ZipReader reader;
        // Both faults surface here, since Open already reads the file to find the directory.
        const fs::Status s = reader.Open(path);
        EXPECT_EQ(s.code, EIO) << static_cast<int>(failing);
        EXPECT_EQ(s.message, "Input/output error");
    }
    // A read that fails after the directory was read fails the member.
    fs::SetFaultHook(nullptr);
    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    const auto entries = Entries(reader);
    ASSERT_EQ(entries.size(), 1u);
    fs::SetFaultHook([&](fs::Op op, const std::string&) { return op == fs::Op::Read ? EIO : 0; });
    // Asks only that the data does not come through, as the failure may show when the entry is
    // opened, read or closed, and ReadEntry has a different marker for each.
    EXPECT_NE(ReadEntry(reader, entries[0]), "hello");
}

// The access mode (O_RDONLY, O_WRONLY or O_RDWR) of the descriptors this
// process holds open on `path`, as the kernel reports them.
std::vector<int> OpenAccessModes(const std::string& path) {
    std::vector<int> modes;
    std::error_code ec;
    // The kernel's links name the resolved file, so a temporary folder reached through a symbolic
    // link would never match without this.
    const std::string real = std::filesystem::canonical(path, ec).string();
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link;
        // A descriptor that cannot be read as a link yields an empty path and is passed over.
        if (std::filesystem::read_symlink(fd.path(), link).string() != real) continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        std::string key;
        // Each line there is a key and a value split by white space, so reading word by word finds
        // "flags:" and the next word is its value.
        while (info >> key) {
            if (key != "flags:") continue;
            std::string octal;
            info >> octal;
            // The flags are printed in octal; the mask leaves the access mode and drops the rest,
            // so 0100002 becomes 2, which is O_RDWR.
            modes.push_back(static_cast<int>(std::stol(octal, nullptr, 8)) & O_ACCMODE);
        }
    }
    return modes;
}

TEST_F(ZipReaderTest, AnArchiveIsOpenedForReadingOnly) {
    // Opened read and write, a read-only archive (a set-up file of a program
    // folder installed read-only) could not be read at all.
    temp_.Put("ro.zip", StoredZip({{"a.txt", "hello"}}));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(temp_ / "ro.zip"));
    // Comparing the whole list also checks that the archive is held open by exactly one
    // descriptor.
    EXPECT_EQ(OpenAccessModes(temp_ / "ro.zip"), std::vector<int>{O_RDONLY});
    const auto entries = Entries(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(ReadEntry(reader, entries[0]), "hello");
}

TEST_F(ZipReaderTest, WriterMakesArchivesPythonReadsAndFailsWritesThroughTheHook) {
    const std::string path = temp_ / "w.zip";
    {
        // The inner scope ends the writer's life before Python opens the file.
        ZipWriter writer;
        ASSERT_TRUE(writer.Create(path));
        platform::zip::ZipEntrySpec spec;
        spec.name = "z.txt";
        spec.year = 2020;
        ASSERT_EQ(writer.AddEntry(spec, std::string(50000, 'z')), platform::zip::AddResult::Added);
        ASSERT_TRUE(writer.Close());
    }
    // Python serves as an independent reader: testzip reads every member and checks its CRC. A
    // failed assert ends the script with a non-zero exit code, which is checked apart from whether
    // python3 could be started at all.
    const auto checked =
        platform::process::RunProgramAndWait({"python3", "-c",
                                              "import sys, zipfile\n"
                                              "z = zipfile.ZipFile(sys.argv[1])\n"
                                              "assert z.testzip() is None\n"
                                              "assert z.read('z.txt') == b'z' * 50000\n",
                                              path});
    ASSERT_TRUE(checked.started) << checked.error;
    EXPECT_EQ(checked.exitCode, 0);

    fs::SetFaultHook([&](fs::Op op, const std::string& p) {
        return op == fs::Op::Open && p == path ? EACCES : 0;
    });
    ZipWriter refused;
    const fs::Status s = refused.Create(path);
    EXPECT_EQ(s.code, EACCES);
    EXPECT_EQ(s.message, "Permission denied");

    // The writes fail once the entry is begun: its data and the directory
    // never reach the file. (minizip keeps the entry's header in memory when
    // writing the header itself fails, so the fault starts after it.)
    bool full = false;
    // The hook holds `full` by reference, so it lets writes pass until the source below sets the
    // flag, without being installed again.
    fs::SetFaultHook([&](fs::Op op, const std::string& p) {
        return full && op == fs::Op::Write && p == path ? ENOSPC : 0;
    });
    ZipWriter writer;
    ASSERT_TRUE(writer.Create(path));
    platform::zip::ZipEntrySpec stored;
    stored.name = "a";
    stored.method = platform::zip::Method::Stored;
    // The first call hands over three bytes and sets the flag, the second reports the end. The
    // source itself never fails, so the result has to be ArchiveFailed and not SourceFailed.
    const auto added = writer.AddEntry(stored, [&](void* buffer, size_t) -> int64_t {
        if (full) return 0;
        full = true;
        std::memcpy(buffer, "abc", 3);
        return 3;
    });
    EXPECT_EQ(added, platform::zip::AddResult::ArchiveFailed);
    EXPECT_FALSE(writer.Close());
    // The first failure is kept, so the reason can still be asked for after Close.
    EXPECT_EQ(writer.IoError().code, ENOSPC);
    EXPECT_EQ(writer.IoError().message, "No space left on device");
}

// Each kind of source, as Python's zipfile reads the result: the method, the
// time stamp and the attributes as given; a failing source closes its entry
// and leaves the archive usable.
TEST_F(ZipReaderTest, AddEntryTakesBytesFilesAndReaders) {
    const std::string path = temp_ / "e.zip";
    // The differing tail shows that the last, partly filled read of the 40003 bytes arrives as
    // well.
    temp_.Put("source.txt", std::string(40000, 'f') + "end");
    {
        ZipWriter writer;
        ASSERT_TRUE(writer.Create(path));
        platform::zip::ZipEntrySpec stored;
        stored.name = "stored.txt";
        stored.method = platform::zip::Method::Stored;
        stored.year = 2024, stored.month = 3, stored.day = 5;
        stored.hour = 14, stored.minute = 30, stored.second = 8;
        stored.externalAttributes = 0x01;
        EXPECT_EQ(writer.AddEntry(stored, "as it is"), platform::zip::AddResult::Added);

        fs::File in;
        ASSERT_TRUE(in.Open(temp_ / "source.txt", fs::File::Access::Read));
        platform::zip::ZipEntrySpec file;
        file.name = "dir/file.txt";
        file.level = 9;
        EXPECT_EQ(writer.AddEntry(file, in), platform::zip::AddResult::Added);

        platform::zip::ZipEntrySpec failing;
        failing.name = "failing.txt";
        // Fails on its first call, before giving any bytes. The script below still expects the
        // entry in the list, empty and with a valid CRC, and last.txt after it.
        EXPECT_EQ(writer.AddEntry(failing, [](void*, size_t) -> int64_t { return -1; }),
                  platform::zip::AddResult::SourceFailed);

        platform::zip::ZipEntrySpec last;
        last.name = "last.txt";
        EXPECT_EQ(writer.AddEntry(last, std::string_view("")), platform::zip::AddResult::Added);
        ASSERT_TRUE(writer.Close());
        // A failing source is not an error of the archive file, so nothing is recorded here.
        EXPECT_TRUE(writer.IoError().ok());
    }
    const auto checked = platform::process::RunProgramAndWait(
        {"python3", "-c",
         "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "assert z.testzip() is None\n"
         "assert z.namelist() == ['stored.txt', 'dir/file.txt', 'failing.txt', 'last.txt'], "
         "z.namelist()\n"
         "s = z.getinfo('stored.txt')\n"
         "assert s.compress_type == zipfile.ZIP_STORED\n"
         "assert s.date_time == (2024, 3, 5, 14, 30, 8), s.date_time\n"
         "assert s.external_attr == 1, s.external_attr\n"
         "assert z.read('stored.txt') == b'as it is'\n"
         "f = z.getinfo('dir/file.txt')\n"
         "assert f.compress_type == zipfile.ZIP_DEFLATED\n"
         "assert z.read('dir/file.txt') == b'f' * 40000 + b'end'\n"
         "assert z.read('failing.txt') == b''\n"
         "assert z.read('last.txt') == b''\n",
         path});
    ASSERT_TRUE(checked.started) << checked.error;
    EXPECT_EQ(checked.exitCode, 0);
}

// The stored time stamp keeps the local time with a 0-based month; dates the
// format cannot hold become its earliest date.
TEST(ZipEntryInfo, TimeStampFields) {
    struct Case {
        int year, month, day, hour, minute, second;
        unsigned wantYear, wantMon, wantDay, wantHour, wantMin, wantSec;
    };
    // December goes in as 12 and comes out as 11. One second before 1980 is moved to the start of
    // that year, with its time of day dropped as well, and so is a date of zeros.
    const Case cases[] = {
        {2026, 12, 14, 17, 5, 9, 2026, 11, 14, 17, 5, 9},
        {1980, 1, 1, 0, 0, 0, 1980, 0, 1, 0, 0, 0},
        {1979, 12, 31, 23, 59, 59, 1980, 0, 1, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 1980, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        zip_fileinfo info =
            platform::zip::EntryInfoAt(c.year, c.month, c.day, c.hour, c.minute, c.second);
        // Names the year in a failure message, since the loop runs the same checks for each case.
        SCOPED_TRACE(c.year);
        EXPECT_EQ(info.tmz_date.tm_year, c.wantYear);
        EXPECT_EQ(info.tmz_date.tm_mon, c.wantMon);
        EXPECT_EQ(info.tmz_date.tm_mday, c.wantDay);
        EXPECT_EQ(info.tmz_date.tm_hour, c.wantHour);
        EXPECT_EQ(info.tmz_date.tm_min, c.wantMin);
        EXPECT_EQ(info.tmz_date.tm_sec, c.wantSec);
        // Zero makes minizip build the stamp from tmz_date; any other value would be used in its
        // place.
        EXPECT_EQ(info.dosDate, 0u);
        EXPECT_EQ(info.external_fa, 0u);
    }
}
