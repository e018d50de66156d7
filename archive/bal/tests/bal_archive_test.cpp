// Tests of the archive objects: the BAL layout byte for byte, Create,
// ReadDirectory and Extract with their failures, hostile archives, names,
// time stamps, engines and the ZIP archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

#include "archive/bal/al_archive.h"
#include "archive/bal/al_zip_archive.h"
#include "platform/fs/fs.h"

namespace {

namespace stdfs = std::filesystem;
using namespace archive::bal;

using testsupport::common::TempDir;

// The stream is a temporary, so the bytes are flushed and the file closed by the end of the
// statement. Later steps may then open the file, or set its time stamp, at once.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that can't be opened also reads as "", so a test that must tell an empty file from an
// absent one needs stdfs::exists as well.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The loop variable is unsigned char on purpose: with a signed char a byte such as 0xFF would
// shift to a negative index into the digits.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// zlib's crc32 inverts the register at its end; the complement here undoes that, giving the raw
// register that GetCrc32 and the directory records hold. For empty data zlib gives 0 and this
// gives 0xFFFFFFFF, the register's starting value.
uint32_t CrcRegister(const std::string& data) {
    return ~static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Independent writer of archive bytes for hand-made and hostile archives.
struct Bytes {
    std::string b;
    // Appends the low 8 bits. Like the other writers it returns the object itself, so a record can
    // be written as one chain in field order.
    Bytes& u8(unsigned v) {
        b += static_cast<char>(v);
        return *this;
    }
    // High byte first: 256 becomes 01 00, and -1 becomes FF FF through the masks.
    Bytes& s16(int v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    // Takes 64 bits so that unsigned registers and sizes above 0x7FFFFFFF arrive unchanged, and
    // writes the low 32 bits: -8 becomes FF FF FF F8.
    Bytes& s32(int64_t v) {
        return u8((v >> 24) & 0xFF).u8((v >> 16) & 0xFF).u8((v >> 8) & 0xFF).u8(v & 0xFF);
    }
    // A 16-bit length, then the bytes without a terminator: "A.OUT" becomes 00 05 and five
    // characters, and "" becomes 00 00.
    Bytes& str(const std::string& s) {
        s16(static_cast<int>(s.size()));
        b += s;
        return *this;
    }
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
};

// One directory record for MakeArchive. A test names just the fields it wants to falsify; a field
// left at -1 is computed from the object, so the rest of the archive stays consistent.
struct Record {
    std::string name;
    int engine = 0; // 0 copy, 1 Brevant
    // Written just for engine 1; with another engine number the engine data blob is empty and this
    // value is ignored.
    int level = -1; // Brevant engine data
    // The type byte: 1 is a disk file, 0 memory, and 0x80 on top marks the entry as encrypted, so
    // 0x81 is an encrypted disk file.
    int storage = 1;
    // 64 bits wide so that a value the reader sees as negative can still be asked for: 0xFFFFFFF0
    // passes the ">= 0" test in MakeArchive and is stored as FF FF FF F0, which is -16 as a signed
    // 32-bit number.
    int64_t size = -1; // defaults to the object's length
    int64_t csize = -1;
    int64_t crc = -1;    // defaults to the register of the object
    int64_t offset = -1; // defaults to where the object lies
    int32_t stamp = 0;
    int attributes = 0x08;
};

// A whole archive of stored (copy-engine) objects.
std::string MakeArchive(std::vector<std::pair<Record, std::string>> items) {
    Bytes objects;
    std::vector<int64_t> offsets;
    for (auto& [r, data] : items) {
        // Offsets count from the start of the archive, whose first four bytes hold the directory's
        // position. Two objects of 5 bytes therefore lie at 4 and 9.
        offsets.push_back(4 + static_cast<int64_t>(objects.b.size()));
        objects.raw(data);
    }
    Bytes dir;
    // The directory header takes six bytes: version 0x0100, a zero number and an empty string.
    // Tests that patch bytes by index count on this length.
    dir.s16(256).s16(0).str("");
    for (size_t i = 0; i < items.size(); ++i) {
        auto& [r, data] = items[i];
        dir.str(r.name).u8(r.engine);
        // The engine data is a blob led by its length: two bytes of level for Brevant, length 0
        // otherwise. An unknown engine number gets the empty form too, so a reader can still skip
        // to the next field.
        if (r.engine == 1)
            dir.s16(2).s16(r.level);
        else
            dir.s16(0);
        // The storage type is followed by the storage's own blob, here with length 0.
        dir.u8(r.storage).s16(0);
        // Size and compressed size both default to the object's length, because a copied object is
        // stored as it stands.
        dir.s32(r.size >= 0 ? r.size : static_cast<int64_t>(data.size()));
        dir.s32(r.csize >= 0 ? r.csize : static_cast<int64_t>(data.size()));
        dir.s32(r.crc >= 0 ? r.crc : CrcRegister(data));
        dir.s32(r.offset >= 0 ? r.offset : offsets[i]);
        dir.str("").s32(r.stamp).s16(r.attributes);
    }
    // An empty name where the next record would begin ends the directory.
    dir.str("");
    Bytes all;
    // The directory follows the last object, so its position is 4 plus the length of all objects;
    // with no items that is 4.
    all.s32(4 + static_cast<int64_t>(objects.b.size())).raw(objects.b).raw(dir.b);
    return all.b;
}

// Seconds since 1970 of the local calendar for a file time.
int32_t LocalCalendarSeconds(time_t t) {
    // localtime_r splits the time into local fields and timegm reads those fields as if they were
    // universal time, so the zone offset stays in the result. At UTC+1, time 0 shows as 01:00:00
    // and gives 3600.
    struct tm local {};
    localtime_r(&t, &local);
    return static_cast<int32_t>(timegm(&local));
}

// The file time extraction gives back for a stored time stamp.
time_t ExpectedFileTime(int32_t stamp) {
    // The zone offset is taken from the present moment and not from the stamp's own date, which is
    // the rule of ALTimeDate::ToFileTime. Across a daylight-saving change the two can differ by an
    // hour.
    const time_t now = time(nullptr);
    struct tm here {};
    localtime_r(&now, &here);
    time_t t = stamp - here.tm_gmtoff;
    // Rounds down to an even second. The doubled remainder keeps this right for negative times,
    // where C++ gives a negative remainder: -3 has remainder 1 here and becomes -4.
    return t - (((t % 2) + 2) % 2);
}

// Sets access and modification time alike. A failed ASSERT in a helper leaves just the helper; the
// calling test is marked as failed but runs on.
void SetFileTime(const std::string& path, time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t FileTime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

// ---- layout --------------------------------------------------------------------------------

TEST(BalLayout, EmptyListGivesTwelveBytes) {
    TempDir dir;
    ALBalArchive archive(dir / "empty.bal");
    ALEntryCollection list(nullptr, MakeBalCreateKit(4));
    EXPECT_EQ(archive.Create(list), 0);
    EXPECT_EQ(archive.mStatus.GetStatusCode(), 0);
    EXPECT_EQ(archive.mStatus.GetStatusDetail(), "No errors");
    // Read in fields: 00000004 is the directory's position, 0100 the version, 0000 the zero
    // number, 0000 the empty string and the last 0000 the empty name that ends the directory.
    EXPECT_EQ(Hex(ReadBytes(dir / "empty.bal")), "000000040100000000000000");
}

// A compressor that writes a given object, as the format example has it.
class FixedObjectCompressor : public ALCompressor {
public:
    explicit FixedObjectCompressor(std::string object) : mObject(std::move(object)) {}
    int EngineType() const override { return AL_COMPRESSION_BREVANT; }
    const char* EngineName() const override { return "Brevant"; }
    int32_t Compress(ALStorage& input, ALStorage& output) override {
        // The register has to start here and run to the end of the input, since the Compress
        // contract leaves it to the engine and Create records the result. The loop drops the data
        // but moves all of it through the register; for the 100-byte file it reads 100 bytes and
        // then gets 0.
        input.InitCrc32();
        unsigned char buffer[256];
        while (input.Read(buffer, sizeof buffer) > 0) {
        }
        // The output gets the given object whatever the input was, so the test knows each byte of
        // the archive without depending on what the real engine produces.
        return output.Write(reinterpret_cast<const unsigned char*>(mObject.data()),
                            static_cast<int32_t>(mObject.size()));
    }
    int32_t WriteEngineData(ALStorage& archive) const override {
        // The same blob a Brevant entry of level 4 has: length 2, then the level.
        archive.WriteShort(2);
        return archive.WriteShort(4);
    }
    std::unique_ptr<ALCompressor> Clone(int) const override {
        return std::make_unique<FixedObjectCompressor>(mObject);
    }
    ALStatus& Status() override { return mStatus; }

private:
    std::string mObject;
    ALStatus mStatus;
};

TEST(BalLayout, DirectoryRecordOfTheExampleFile) {
    TempDir dir;
    std::string data(100, '\0');
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<char>('A' + i % 26);
    WriteBytes(dir / "A.OUT", data);
    const time_t mtime = 1300000000; // any time after 1970
    // This must follow WriteBytes, because writing the file would set its modification time anew.
    SetFileTime(dir / "A.OUT", mtime);
    // With the owner's write bit set the file isn't read-only, so the attribute word expected
    // below is 8, the archive bit alone.
    chmod((dir / "A.OUT").c_str(), 0644);

    ALEntryCollection list(nullptr, MakeBalCreateKit(4));
    list.AddEntry(std::make_unique<ALFile>(dir / "A.OUT"),
                  std::make_unique<FixedObjectCompressor>(std::string(50, 'z')), nullptr, nullptr);
    // The entry carries the full path of the temporary file; without stripping, the record would
    // hold that path and its length would vary from run to run.
    list.SetStripPath(true);
    ALBalArchive archive(dir / "a.bal");
    ASSERT_EQ(archive.Create(list), 1) << archive.mStatus.GetStatusDetail();

    const std::string bytes = ReadBytes(dir / "a.bal");
    // 101 bytes are 4 for the directory's position, 50 for the object, 6 for the header, 39 for
    // the record and 2 for the closing empty name.
    ASSERT_EQ(bytes.size(), 101u);
    // 0x36 is 54, just past the object: 4 + 50.
    EXPECT_EQ(Hex(bytes.substr(0, 4)), "00000036");
    EXPECT_EQ(bytes.substr(4, 50), std::string(50, 'z'));
    EXPECT_EQ(Hex(bytes.substr(54, 6)), "010000000000");
    Bytes record;
    // The explicit length 2 keeps the leading zero byte, at which a plain C string would end. The
    // literal is split before "A.OUT" because a hex escape takes in following hex digits, and 'A'
    // is one.
    record.raw(std::string("\x00\x05", 2) + "A.OUT")
        .u8(1)
        .s16(2)
        .s16(4)
        .u8(1)
        .s16(0)
        .s32(100)
        .s32(50);
    // The last fields are the register of the uncompressed data, the object's offset 4, an empty
    // string, the local calendar stamp and the attributes.
    record.s32(CrcRegister(data)).s32(4).s16(0).s32(LocalCalendarSeconds(mtime)).s16(8);
    ASSERT_EQ(record.b.size(), 39u);
    EXPECT_EQ(Hex(bytes.substr(60, 39)), Hex(record.b));
    EXPECT_EQ(Hex(bytes.substr(99)), "0000");
}

TEST(BalLayout, RealObjectsReadBackAtEveryLevel) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "CLAIM " + std::to_string(i % 97) + " PAYER MEDICARE\r\n";
    WriteBytes(dir / "claims.txt", text);
    // An object of zero length goes through each level too, next to one that repeats itself
    // heavily.
    WriteBytes(dir / "empty.txt", "");
    for (int level : {-1, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(level);
        ALEntryCollection list(nullptr, MakeBalCreateKit(static_cast<int16_t>(level)));
        ASSERT_EQ(list.AddWildCardFiles("claims.txt,empty.txt", false, dir.path()), 2);
        list.SetStripPath(true);
        ALBalArchive archive(dir / "l.bal");
        ASSERT_EQ(archive.Create(list), 2) << archive.mStatus.GetStatusDetail();

        ALEntryCollection read(nullptr, MakeBalExtractKit());
        ALBalArchive in(dir / "l.bal");
        ASSERT_EQ(in.ReadDirectory(read), 2);
        EXPECT_EQ(read[0].GetName(), "claims.txt");
        EXPECT_EQ(read[0].GetStorage()->mSize, static_cast<int64_t>(text.size()));
        EXPECT_EQ(read[0].mCrc32, CrcRegister(text));
        EXPECT_EQ(read[0].mOffset, 4);
        // Objects lie back to back in list order, so the second begins where the compressed bytes
        // of the first end.
        EXPECT_EQ(read[1].mOffset, 4 + read[0].mCompressedSize);
        // The extract kit's prototype has level 4, and the level in each record has to replace it.
        // For the levels other than 4 this fails if the engine data is skipped instead of read.
        // The cast relies on the entry being a Brevant one.
        EXPECT_EQ(static_cast<ALBrevantDecompressor*>(read[0].GetDecompressor())->GetLevel(),
                  level);
        // On later rounds the directory is already there, which create_directory accepts without
        // an error; extraction then replaces the files of the round before.
        stdfs::create_directory(dir / "out");
        in.SetExtractDirectory(dir / "out");
        EXPECT_EQ(in.Extract(read), 2) << in.mStatus.GetStatusDetail();
        EXPECT_EQ(ReadBytes(dir / "out/claims.txt"), text);
        EXPECT_EQ(ReadBytes(dir / "out/empty.txt"), "");
    }
}

// ---- Create ----------------------------------------------------------------------------------

TEST(BalCreate, DuplicateInTheListIsStoredOnceAndReported) {
    TempDir dir;
    WriteBytes(dir / "A.OUT", "payload");
    ALEntryCollection list(nullptr, MakeBalCreateKit(4));
    // A tab separates names as a comma does. Both spellings find the one file on disk, as lookup
    // ignores case, so the list holds two entries for it.
    ASSERT_EQ(list.AddWildCardFiles("A.OUT\ta.out", false, dir.path()), 2);
    list.SetStripPath(true);
    ALBalArchive archive(dir / "d.bal");
    // A duplicate makes the result negative although the archive is written in full; the read
    // further down shows that it holds the object once.
    const int32_t result = archive.Create(list);
    EXPECT_EQ(result, -1976);
    EXPECT_EQ(archive.mStatus.GetStatusDetail(),
              dir / "A.OUT: Duplicate entry in list passed to Create()");

    ALEntryCollection read(nullptr, MakeBalExtractKit());
    ALBalArchive in(dir / "d.bal");
    EXPECT_EQ(in.ReadDirectory(read), 1);
}

TEST(BalCreate, TheArchiveItselfIsNotStored) {
    TempDir dir;
    WriteBytes(dir / "one.txt", "1");
    // The older archive is on disk before the wildcard search, so "*.*" lists it as an ordinary
    // file, and Create has to notice that it is its own target.
    WriteBytes(dir / "ARC.BAL", "an older archive");
    ALEntryCollection list(nullptr, MakeBalCreateKit(4));
    ASSERT_EQ(list.AddWildCardFiles("*.*", false, dir.path()), 2);
    // The same path written another way: backslashes, other case.
    std::string archiveName = dir.path() + "\\arc.bal";
    ALBalArchive archive(archiveName);
    ASSERT_EQ(archive.Create(list), 1) << archive.mStatus.GetStatusDetail();
    ALEntryCollection read(nullptr, MakeBalExtractKit());
    // Reading under the upper-case name shows that Create wrote to the existing file, not to a
    // second one named arc.bal. The stored name keeps its directory, as stripping was not asked
    // for.
    ALBalArchive in(dir / "ARC.BAL");
    ASSERT_EQ(in.ReadDirectory(read), 1);
    EXPECT_EQ(read[0].GetName(), dir / "one.txt");
}

TEST(BalCreate, ReplacesAnExistingArchiveWhole) {
    TempDir dir;
    WriteBytes(dir / "x.bal", std::string(5000, 'q'));
    ALEntryCollection list(nullptr, MakeBalCreateKit(4));
    ALBalArchive archive(dir / "x.bal");
    EXPECT_EQ(archive.Create(list), 0);
    // Twelve bytes is the size of an empty archive, so nothing of the 5000 old bytes is left
    // behind the new end.
    EXPECT_EQ(ReadBytes(dir / "x.bal").size(), 12u);
}

TEST(BalCreate, MissingFileAndWriteFailureEndCreateWithAStatus) {
    TempDir dir;
    WriteBytes(dir / "a.txt", std::string(20000, 'a'));
    {
        ALEntryCollection list(nullptr, MakeBalCreateKit(4));
        // The entry is built by hand because a wildcard search would not list a file that doesn't
        // exist. The missing file then shows up when Create opens it, as -1201.
        list.AddEntry(std::make_unique<ALFile>(dir / "gone.txt"),
                      std::make_unique<ALBrevantCompressor>(), nullptr, nullptr);
        ALBalArchive archive(dir / "m.bal");
        EXPECT_EQ(archive.Create(list), -1201);
        EXPECT_NE(archive.mStatus.GetStatusDetail().find("gone.txt"), std::string::npos);
    }
    {
        // The hook makes writes fail with ENOSPC when the path contains w.bal; 0 lets other
        // operations go through, so the source file a.txt is still read normally.
        platform::fs::SetFaultHook([&](platform::fs::Op op, const std::string& path) {
            return op == platform::fs::Op::Write && path.find("w.bal") != std::string::npos ? ENOSPC
                                                                                            : 0;
        });
        ALEntryCollection list(nullptr, MakeBalCreateKit(4));
        list.AddWildCardFiles("a.txt", false, dir.path());
        ALBalArchive archive(dir / "w.bal");
        EXPECT_LT(archive.Create(list), 0);
        // The hook outlives this block unless it is removed, and would then act on later file work
        // in the same process.
        platform::fs::SetFaultHook(nullptr);
        EXPECT_NE(archive.mStatus.GetStatusDetail().find("No space left on device"),
                  std::string::npos)
            << archive.mStatus.GetStatusDetail();
    }
    {
        ALEntryCollection list(nullptr, MakeBalCreateKit(4));
        // No compressor is given, which is different from the copy engine: Create refuses the
        // entry with -1998.
        list.AddEntry(std::make_unique<ALFile>(dir / "a.txt"), nullptr, nullptr, nullptr);
        ALBalArchive archive(dir / "n.bal");
        EXPECT_EQ(archive.Create(list), -1998);
        EXPECT_EQ(archive.mStatus.GetStatusDetail(), "No compression engine for storage object");
    }
}

// ---- reading -----------------------------------------------------------------------------------

struct InvalidCase {
    const char* what;
    std::string bytes;
};

TEST(BalRead, InvalidArchivesAreRefused) {
    TempDir dir;
    // With the 5-byte object the directory starts at 9, so its version number lies in bytes 9 and
    // 10.
    const std::string good = MakeArchive({{Record{"a.txt"}, "hello"}});
    std::string badVersion = good;
    badVersion[4 + 5] = 0x02; // version 0x0200
    // The offset cases replace just the first four bytes through good.substr(4), and the record
    // cases falsify one field each, so a refusal can be put down to that one value. The size
    // 0xFFFFFFF0 reads back as -16.
    std::vector<InvalidCase> cases = {
        {"empty file", ""},
        {"three bytes", "abc"},
        {"version 0x0200", badVersion},
        {"directory offset past the end", Bytes().s32(100000).raw(good.substr(4)).b},
        {"negative directory offset", Bytes().s32(-8).raw(good.substr(4)).b},
        {"object offset past the end",
         MakeArchive({{Record{.name = "a.txt", .offset = 5000}, "hello"}})},
        {"object longer than the file",
         MakeArchive({{Record{.name = "a.txt", .csize = 5000}, "hello"}})},
        {"negative size", MakeArchive({{Record{.name = "a.txt", .size = 0xFFFFFFF0}, "hello"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "bad.bal", c.bytes);
        ALEntryCollection list(nullptr, MakeBalExtractKit());
        ALBalArchive archive(dir / "bad.bal");
        // Each kind of damage gives the same code and text; the individual cause isn't reported.
        EXPECT_EQ(archive.ReadDirectory(list), -1980);
        EXPECT_EQ(archive.mStatus.GetStatusDetail(), dir / "bad.bal is not a valid archive file");
        // Extract after a refused directory must end in a negative status too, and not count as an
        // extraction of nothing.
        EXPECT_LT(archive.Extract(list), 0);
    }
}

TEST(BalRead, TruncatedDirectoryEndsWithAStorageError) {
    TempDir dir;
    const std::string good = MakeArchive({{Record{"a.txt"}, "hello"}, {Record{"b.txt"}, "world"}});
    // The whole archive is 96 bytes: 20 before the first record, two records of 37 and the closing
    // 2. The cuts run from 95, which loses half of the closing name, down to 21, which leaves one
    // byte of the first name length.
    for (size_t cut = good.size() - 1; cut > 4 + 10 + 6; --cut) {
        WriteBytes(dir / "t.bal", good.substr(0, cut));
        ALEntryCollection list(nullptr, MakeBalExtractKit());
        ALBalArchive archive(dir / "t.bal");
        EXPECT_LT(archive.ReadDirectory(list), 0) << cut;
    }
}

TEST(BalRead, StringLengthAbove32767IsRefused) {
    TempDir dir;
    std::string bytes = MakeArchive({{Record{"a.txt"}, "hello"}});
    // Byte 15 is the high byte of the first name's length: 4 for the position, 5 for the object
    // and 6 for the header. As a signed 16-bit number 0x8005 is -32763, so the length is refused
    // before any characters are read.
    bytes[4 + 5 + 6] = static_cast<char>(0x80); // name length 0x8005
    WriteBytes(dir / "s.bal", bytes);
    ALEntryCollection list(nullptr, MakeBalExtractKit());
    ALBalArchive archive(dir / "s.bal");
    EXPECT_EQ(archive.ReadDirectory(list), -1993);
    EXPECT_EQ(archive.mStatus.GetStatusDetail(),
              "Error reading string lengthin ReadString() for object " + (dir / "s.bal"));
}

// ---- Extract -----------------------------------------------------------------------------------

TEST(BalExtract, AlteredObjectFailsWithTheCheckValueAndStaysOnDisk) {
    TempDir dir;
    std::string bytes = MakeArchive({{Record{"A.OUT"}, "original data"}});
    // Index 7 is the fourth byte of the object. The length stays as it was, so the directory is
    // still valid and the check value is what reveals the change.
    bytes[4 + 3] ^= 0x20; // 'g' -> 'G'
    WriteBytes(dir / "c.bal", bytes);
    ALEntryCollection list(nullptr, MakeBalExtractKit());
    ALBalArchive archive(dir / "c.bal");
    ASSERT_EQ(archive.ReadDirectory(list), 1);
    archive.SetExtractDirectory(dir.path());
    EXPECT_EQ(archive.Extract(list), -1984);
    // The message shows the raw registers, not the usual inverted CRC-32, so the expected values
    // come from CrcRegister as well.
    char expected[128];
    std::snprintf(expected, sizeof expected, "A.OUT: CRC32 was supposed to be %08x, was %08x",
                  CrcRegister("original data"), CrcRegister("oriGinal data"));
    EXPECT_EQ(archive.mStatus.GetStatusDetail(), expected);
    // The failed file is kept with what was expanded; a caller who wants it gone must delete it.
    EXPECT_EQ(ReadBytes(dir / "A.OUT"), "oriGinal data");
}

TEST(BalExtract, DamagedBrevantObjectCannotGrowPastItsSize) {
    TempDir dir;
    // A block header announcing 65535 codes of one long match.
    std::string object = std::string("\xff\xff", 2) + std::string(40, '\0');
    // The compressed size defaults to the 42 bytes really present, so ReadDirectory accepts the
    // record and the damage first shows during expansion, which the size of 10 has to bound.
    Record r{.name = "big.txt", .engine = 1, .level = 4, .size = 10, .crc = 0};
    WriteBytes(dir / "g.bal", MakeArchive({{r, object}}));
    ALEntryCollection list(nullptr, MakeBalExtractKit());
    ALBalArchive archive(dir / "g.bal");
    ASSERT_EQ(archive.ReadDirectory(list), 1);
    archive.SetExtractDirectory(dir.path());
    EXPECT_EQ(archive.Extract(list), -1984);
    EXPECT_LE(ReadBytes(dir / "big.txt").size(), 10u);
}

TEST(BalExtract, UnsafeNamesAreRefusedWhateverTheOptions) {
    TempDir dir;
    stdfs::create_directory(dir / "target");
    const std::string outside = dir / "escaped";
    // Each name is tried with and without stripping, because stripping turns some of them into
    // plain names: "../escaped" becomes "escaped", while ".." stays ".." and "sub/" and "C:"
    // become empty.
    for (bool strip : {false, true}) {
        for (const std::string& name :
             {std::string("../escaped"), outside, std::string(".."), std::string("."),
              std::string("sub/"), std::string("C:"), std::string("..\\escaped")}) {
            SCOPED_TRACE(name + (strip ? " stripped" : ""));
            WriteBytes(dir / "h.bal",
                       MakeArchive({{Record{name}, "x"}, {Record{"fine.txt"}, "ok"}}));
            ALEntryCollection list(nullptr, MakeBalExtractKit());
            ALBalArchive archive(dir / "h.bal");
            // Names are not judged on reading; both entries are listed and the refusal comes with
            // Extract.
            ASSERT_EQ(archive.ReadDirectory(list), 2);
            list.SetStripPathOnExtract(strip);
            archive.SetExtractDirectory(dir / "target");
            const int32_t result = archive.Extract(list);
            const std::string bare = ALPathName::StripPath(name);
            // With stripping, a name whose bare form is accepted lands inside the target
            // directory, and both entries count. In the other cases the result is the refusal
            // code.
            if (strip && IsSafeBareName(bare)) {
                EXPECT_EQ(result, 2);
                EXPECT_EQ(ReadBytes(dir / ("target/" + bare)), "x");
                // Removed so that the next name with the same bare form can't pass on a file left
                // from this round.
                stdfs::remove(dir / ("target/" + bare));
            } else {
                EXPECT_EQ(result, AL_UNSAFE_NAME);
            }
            // Refusing one entry doesn't end the run: the one after it is still extracted.
            EXPECT_EQ(ReadBytes(dir / "target/fine.txt"), "ok");
            EXPECT_FALSE(stdfs::exists(outside));
            EXPECT_FALSE(stdfs::exists(dir / "target/sub"));
        }
    }
}

TEST(BalExtract, LinkInTheTargetIsNotFollowed) {
    TempDir dir;
    stdfs::create_directory(dir / "target");
    WriteBytes(dir / "victim", "keep");
    // The link has the name of the entry, so creating the output by simply opening that path would
    // overwrite the file it points to.
    stdfs::create_symlink(dir / "victim", dir / "target/a.txt");
    WriteBytes(dir / "l.bal", MakeArchive({{Record{"a.txt"}, "new"}}));
    ALEntryCollection list(nullptr, MakeBalExtractKit());
    ALBalArchive archive(dir / "l.bal");
    ASSERT_EQ(archive.ReadDirectory(list), 1);
    archive.SetExtractDirectory(dir / "target");
    EXPECT_LT(archive.Extract(list), 0);
    EXPECT_EQ(ReadBytes(dir / "victim"), "keep");
}

TEST(BalExtract, EncryptedAndUnknownEngineEntriesAreRefused) {
    TempDir dir;
    WriteBytes(dir / "e.bal", MakeArchive({{Record{.name = "secret", .storage = 0x81}, "abc"},
                                           {Record{.name = "odd", .engine = 7}, "abc"},
                                           {Record{"plain"}, "abc"}}));
    ALEntryCollection list(nullptr, MakeBalExtractKit());
    ALBalArchive archive(dir / "e.bal");
    ASSERT_EQ(archive.ReadDirectory(list), 3);
    // The 0x80 bit of the type byte becomes the entry's encrypted flag.
    EXPECT_TRUE(list[0].IsEncrypted());
    // The kit has no prototype for engine 7. The entry is listed all the same, with no
    // decompressor, and is refused when extracted.
    EXPECT_EQ(list[1].GetDecompressor(), nullptr);
    archive.SetExtractDirectory(dir.path());
    // Two entries fail for different reasons. The archive reports the first one, and the second
    // keeps its own code on its storage.
    EXPECT_EQ(archive.Extract(list), -1974);
    EXPECT_EQ(archive.mStatus.GetStatusDetail(),
              "secret: Attempt to extract an object without decryption engine");
    EXPECT_EQ(list[1].GetStorage()->mStatus.GetStatusCode(), -1998);
    EXPECT_EQ(list[1].GetStorage()->mStatus.GetStatusDetail(),
              "Attempt to decompress without a decompressor");
    EXPECT_EQ(ReadBytes(dir / "plain"), "abc");
    // The encrypted entry is refused before its output file is created.
    EXPECT_FALSE(stdfs::exists(dir / "secret"));
}

TEST(BalExtract, TimeStampAndAttributesComeBack) {
    TempDir dir;
    const int32_t stamp = 1000000001; // odd seconds: DOS time keeps even ones
    WriteBytes(dir / "t.bal",
               MakeArchive({{Record{.name = "ro.txt", .stamp = stamp, .attributes = 0x09}, "r"},
                            {Record{.name = "rw.txt", .stamp = stamp, .attributes = 0x08}, "w"},
                            {Record{.name = "none.txt", .attributes = 0x11}, "n"}}));
    ALEntryCollection list(nullptr, MakeBalExtractKit());
    ALBalArchive archive(dir / "t.bal");
    ASSERT_EQ(archive.ReadDirectory(list), 3);
    // In memory the stamp keeps its odd second; the rounding to even seconds happens when the file
    // time is set.
    EXPECT_EQ(list[0].GetStorage()->mTimeDate.ToLong(), stamp);
    archive.SetExtractDirectory(dir.path());
    ASSERT_EQ(archive.Extract(list), 3) << archive.mStatus.GetStatusDetail();
    EXPECT_EQ(FileTime(dir / "ro.txt"), ExpectedFileTime(stamp));
    EXPECT_EQ(FileTime(dir / "rw.txt"), ExpectedFileTime(stamp));
    struct stat st {};
    stat((dir / "ro.txt").c_str(), &st);
    // These checks read the mode bits and don't try to write, so they hold for a privileged user
    // too. Attribute 0x09 is read-only plus archive.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    stat((dir / "rw.txt").c_str(), &st);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    stat((dir / "none.txt").c_str(), &st);
    // 0x11 sets the read-only bit together with ATTR_NO_ATTRIBUTES, which takes precedence: the
    // file stays writable.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

TEST(BalExtract, IntoMemoryStorages) {
    WriteBytes("/dev/null", "");
    std::string bytes =
        MakeArchive({{Record{"a"}, "alpha"}, {Record{.name = "m", .storage = 0}, "mem"}});
    ALBalArchive archive(std::make_unique<ALMemory>("mem.bal", bytes));
    ALEntryCollection list(nullptr, MakeBalExtractKit());
    ASSERT_EQ(archive.ReadDirectory(list), 2);
    // Storage type 0 in the record makes the extract kit supply a memory object, so this entry
    // needs no replacement.
    EXPECT_EQ(list[1].GetStorage()->Type(), AL_MEMORY_OBJECT);
    auto memory = std::make_unique<ALMemory>("a");
    // The size read from the record went away with the old storage that SetStorage replaces; a new
    // storage starts at -1, unknown, so it is given here by hand.
    memory->mSize = 5;
    list[0].SetStorage(std::move(memory));
    ASSERT_EQ(archive.Extract(list), 2);
    EXPECT_EQ(static_cast<ALMemory*>(list[0].GetStorage())->data(), "alpha");
    EXPECT_EQ(static_cast<ALMemory*>(list[1].GetStorage())->data(), "mem");
}

// ---- names, marks, time stamps, engines -------------------------------------------------------

TEST(AlPathName, CompareMatchAndStrip) {
    EXPECT_EQ(ALPathName("C:\\Dir\\File.TXT").Compare("c:/dir/file.txt"), 0);
    EXPECT_NE(ALPathName("File.TXT", AL_MIXED).Compare("file.txt"), 0);
    EXPECT_EQ(ALPathName("File.TXT", AL_MIXED).Compare("File.TXT"), 0);
    EXPECT_EQ(ALPathName("abc", AL_UPPER).GetName(), "ABC");
    // In the upper and lower modes the other name is brought to the same case, so the spelling
    // given at construction still compares equal.
    EXPECT_EQ(ALPathName("abc", AL_UPPER).Compare("abc"), 0);
    EXPECT_EQ(ALPathName("ABC", AL_LOWER).GetName(), "abc");

    // The table pins down both roles of the backslash: in "c:\x\A.BAL" it is a separator equal to
    // a slash, while directly before '*' it makes the star literal, so "a\*b" matches "a*b" but
    // not "axb".
    struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"combined.out", "*.out", true},
        {"combined.out", "COMBINED.*", true},
        {"combined", "combined.*", true},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {"dir\\a.txt", "dir/*.txt", true},
        {"c:\\x\\a.bal", "c:\\x\\A.BAL", true},
        {"b1", "b[0-9]", true},
        {"bx", "b[0-9]", false},
        {"bx", "b[^0-9]", true},
        {"a*b", "a\\*b", true},
        {"axb", "a\\*b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ALPathName(c.name).WildCardMatch(c.pattern), c.match)
            << c.name << " " << c.pattern;

    EXPECT_EQ(ALPathName::StripPath("C:\\dir\\sub/A.OUT"), "A.OUT");
    EXPECT_EQ(ALPathName::StripPath("C:A.OUT"), "A.OUT");
    EXPECT_EQ(ALPathName::StripPath("A.OUT"), "A.OUT");
    EXPECT_EQ(ALPathName::StripPath("dir/"), "");
    ALPathName n("x/y.txt");
    n.StripPath();
    EXPECT_EQ(n.GetName(), "y.txt");
    EXPECT_EQ(n.GetOldName(), "x/y.txt");
}

TEST(AlEntryCollection, WildcardsMarksAndDuplicates) {
    TempDir dir;
    for (const char* n : {"a.out", "b.out", "c.txt", "README"})
        WriteBytes(dir / n, n);
    stdfs::create_directory(dir / "sub");
    WriteBytes(dir / "sub/d.out", "d");
    ALEntryCollection list(nullptr, MakeBalCreateKit(4));
    EXPECT_EQ(list.AddWildCardFiles("*.out, \"c.txt\"", false, dir.path()), 3);
    // As in DOS, "*.*" also takes a name without a dot, here README. The directory "sub" is not
    // counted.
    EXPECT_EQ(list.AddWildCardFiles("*.*", false, dir.path()), 4);
    EXPECT_EQ(list.AddWildCardFiles("nothing.here", false, dir.path()), 0);
    // With recursion the pattern finds sub/d.out besides a.out and b.out.
    EXPECT_EQ(list.AddWildCardPattern("*.out", true, dir.path()), 3);
    EXPECT_EQ(list.size(), 10u);
    // The ten entries are a.out and b.out three times each, c.txt twice, and README and d.out
    // once. Five names remain, so five entries lose their mark.
    EXPECT_EQ(list.UnmarkDuplicates(), 5);
    int marked = 0;
    for (auto& e : list)
        marked += e->IsMarked();
    EXPECT_EQ(marked, 5);
    // The count covers entries that match, marked or not: three of a.out, three of b.out and one
    // d.out. Names here are full paths, so '*' matches across slashes.
    EXPECT_EQ(list.SetMarks("*.OUT", false), 7);
    EXPECT_EQ(list.SetMarks(nullptr, true), 10);
}

// Reads of every size, small ones served from the storage's buffer and
// large ones straight from the file, interleaved with a seek back: each
// gives the file's bytes at its place, and the register covers exactly the
// bytes handed out.
TEST(AlStorage, ReadsOfEverySizeGiveTheFileInOrder) {
    TempDir temp("al-storage");
    std::string bytes(200000, '\0');
    // The i / 251 term breaks the pattern that would otherwise repeat after 256 bytes; without it,
    // data taken from a place off by a multiple of 256 would look right.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    const std::string path = temp / "object.bin";
    WriteBytes(path, bytes);
    for (bool inMemory : {false, true}) {
        std::unique_ptr<ALStorage> storage;
        if (inMemory)
            storage = std::make_unique<ALMemory>("object.bin", bytes);
        else
            storage = std::make_unique<ALFile>(path);
        ASSERT_EQ(storage->Open(), 0);
        storage->InitCrc32();
        std::string got;
        // The sizes lie around the 4096-byte buffer and well above it, and small ones follow large
        // ones so that the switch between buffered and direct reads is crossed in both directions.
        // They add up to 157845, less than the file, so none of these reads may come up short.
        const int32_t sizes[] = {1, 4095, 4096, 3, 10000, 65536, 17, 4097, 70000};
        for (int32_t size : sizes) {
            std::string piece(static_cast<size_t>(size), '\0');
            const int32_t n = storage->Read(reinterpret_cast<unsigned char*>(piece.data()), size);
            ASSERT_GE(n, 0);
            got.append(piece.data(), static_cast<size_t>(n));
            EXPECT_EQ(storage->Tell(), static_cast<int64_t>(got.size()));
        }
        EXPECT_EQ(got, bytes.substr(0, got.size()));
        EXPECT_EQ(got.size(), 157845u);
        EXPECT_EQ(storage->GetCrc32(),
                  ~static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(got.data()),
                                               static_cast<uInt>(got.size()))));
        // Back into what was read, then past the end in one large read.
        ASSERT_EQ(storage->Seek(100), 0);
        std::string rest(300000, '\0');
        const int32_t n = storage->Read(reinterpret_cast<unsigned char*>(rest.data()), 300000);
        // A read past the end returns what is there, 200000 - 100 bytes, and is not an error; the
        // next one returns 0.
        ASSERT_EQ(n, 199900);
        EXPECT_EQ(rest.substr(0, 199900), bytes.substr(100));
        EXPECT_EQ(storage->Tell(), 200000);
        EXPECT_EQ(storage->Read(reinterpret_cast<unsigned char*>(rest.data()), 5000), 0);
        storage->Close();
    }
}

TEST(AlTimeDate, ConversionsFollowTheCalendar) {
    // The last row is one second beyond the largest signed 32-bit value. It wraps to INT32_MIN,
    // and FromLong has to turn that back into 2038, not into a date before 1970.
    struct {
        ALTimeDate t;
        int32_t value;
    } cases[] = {
        {{1970, 1, 1, 0, 0, 1}, 1},
        {{2000, 2, 29, 23, 59, 59}, 951868799},
        {{2026, 12, 14, 6, 30, 0}, 1797229800},
        {{2038, 1, 19, 3, 14, 8}, INT32_MIN}, // 32-bit arithmetic wraps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.t.ToLong(), c.value);
        const ALTimeDate back = ALTimeDate::FromLong(c.value);
        EXPECT_EQ(back.ToLong(), c.value);
        EXPECT_EQ(back.year, c.t.year);
        EXPECT_EQ(back.day, c.t.day);
        EXPECT_EQ(back.second, c.t.second);
    }
    // Dates before 1970 give 0, the same value as an unset stamp. For that reason the table begins
    // at second 1: 1970-01-01 00:00:00 itself can't be told from "no time stamp".
    EXPECT_EQ((ALTimeDate{1969, 12, 31, 23, 0, 0}).ToLong(), 0);
    EXPECT_EQ(ALTimeDate{}.ToLong(), 0);
    EXPECT_FALSE(ALTimeDate::FromLong(0).IsSet());
}

TEST(AlEngines, DeflateAndInflateRoundTrip) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + "\n";
    ALMemory input("in", text), packed("packed"), output("out");
    input.Open();
    packed.Create();
    ALDeflateCompressor deflater(6, 15, 8);
    ASSERT_EQ(deflater.Compress(input, packed), 0);
    EXPECT_EQ(input.GetCrc32(), CrcRegister(text));
    // Writes go through the storage's buffer, and Close flushes what is left of it, so it has to
    // come before the packed bytes are opened for reading.
    packed.Close();
    packed.Open();
    output.Create();
    ALInflateDecompressor inflater;
    ASSERT_EQ(
        inflater.Decompress(packed, output, packed.GetSize(), static_cast<int64_t>(text.size())),
        0);
    // Closed before data() is compared, as the last part may still be in the buffer. The register
    // is still readable after the Close.
    output.Close();
    EXPECT_EQ(output.data(), text);
    EXPECT_EQ(output.GetCrc32(), CrcRegister(text));

    // Expansion stops at the expected size.
    packed.Seek(0);
    ALMemory small("small");
    small.Create();
    // The limit of 100 is below the real length, which gives -1989. The bytes up to the limit have
    // been written by then, so the output holds exactly 100.
    EXPECT_EQ(inflater.Decompress(packed, small, packed.GetSize(), 100), -1989);
    small.Close();
    EXPECT_EQ(small.data().size(), 100u);
}

// ---- ZIP
// -----------------------------------------------------------------------------------------

TEST(ZipArchive, CreateReadAndExtract) {
    TempDir dir;
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += std::to_string(i * 7919 % 1000) + ",";
    WriteBytes(dir / "big.txt", big);
    WriteBytes(dir / "empty", "");
    // Without write bits the file is stored as read-only, which the attribute check after
    // ReadDirectory looks for.
    chmod((dir / "empty").c_str(), 0444);
    ALEntryCollection list(nullptr, MakeZipCreateKit(6, 15, 8));
    ASSERT_EQ(list.AddWildCardFiles("big.txt,empty", false, dir.path()), 2);
    list.SetStripPath(true);
    ALZipArchive archive(dir / "a.zip");
    ASSERT_EQ(archive.Create(list), 2) << archive.mStatus.GetStatusDetail();

    ALEntryCollection read(nullptr, MakeZipExtractKit());
    ALZipArchive in(dir / "a.zip");
    ASSERT_EQ(in.ReadDirectory(read), 2);
    EXPECT_EQ(read[0].GetName(), "big.txt");
    EXPECT_EQ(read[0].GetDecompressor()->EngineType(), AL_COMPRESSION_DEFLATE);
    EXPECT_LT(read[0].mCompressedSize, static_cast<int64_t>(big.size()));
    EXPECT_EQ(read[1].GetStorage()->mAttributes & ATTR_READ_ONLY, ATTR_READ_ONLY);
    stdfs::create_directory(dir / "out");
    in.SetExtractDirectory(dir / "out");
    ASSERT_EQ(in.Extract(read), 2) << in.mStatus.GetStatusDetail();
    EXPECT_EQ(ReadBytes(dir / "out/big.txt"), big);
    // Asks for existence because ReadBytes would give "" for a missing file as well.
    EXPECT_TRUE(stdfs::exists(dir / "out/empty"));

    // The text begins with the letters of a ZIP signature but has no central directory, so the
    // refusal must not depend on the first two bytes. The code and text are those of a bad BAL
    // archive.
    WriteBytes(dir / "not.zip", "PK but not really a zip file at all");
    ALEntryCollection none(nullptr, MakeZipExtractKit());
    ALZipArchive bad(dir / "not.zip");
    EXPECT_EQ(bad.ReadDirectory(none), -1980);
    EXPECT_EQ(bad.mStatus.GetStatusDetail(), dir / "not.zip is not a valid archive file");
}

} // namespace
