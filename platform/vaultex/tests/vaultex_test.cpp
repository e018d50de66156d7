// The decryption module against the openssl program, the format's
// independent writer and reader, and its promise to leave a file that does
// not decrypt exactly as it was.
#include "platform/vaultex/vaultex.h"

#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using platform::vaultex::DecryptFileRecord;
using platform::vaultex::DecryptWithDesXex3;
using testsupport::common::ReadWholeFile;
using testsupport::common::WriteWholeFile;

const std::string kKey = "secret1USER1Qv7mLx2Rk9secret1";

// Runs `openssl enc` with the format's options; the key goes through the
// environment, never the command line.
// `salt` (16 hex digits) fixes the salt openssl otherwise draws at random.
bool OpensslEnc(bool decrypt, const std::string& in, const std::string& out, const std::string& key,
                const char* salt = nullptr) {
    ::setenv("VAULTEX_TEST_KEY", key.c_str(), 1);
    std::vector<std::string> argv{"openssl", "enc",    "-aes-256-cbc", "-pbkdf2",
                                  "-md",     "sha256", "-iter",        "10000"};
    if (decrypt) argv.push_back("-d");
    if (salt) {
        argv.emplace_back("-S");
        argv.emplace_back(salt);
    }
    for (const char* a : {"-in", in.c_str(), "-out", out.c_str(), "-pass", "env:VAULTEX_TEST_KEY"})
        argv.emplace_back(a);
    platform::process::RunResult r = platform::process::RunProgramAndWait(argv);
    ::unsetenv("VAULTEX_TEST_KEY");
    return r.started && r.exitCode == 0;
}

// Bytes of every value, and lengths on both sides of a cipher block.
std::string Plain(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

int Decrypt(const std::string& path, const std::string& key) {
    DecryptFileRecord record{path, {key}};
    return DecryptWithDesXex3(&record);
}

size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

class VaultexTest : public ::testing::TestWithParam<size_t> {};

TEST_P(VaultexTest, OpensslWrittenFileDecryptsInPlace) {
    testsupport::common::TempDir dir("vaultex");
    const std::string plain = Plain(GetParam());
    WriteWholeFile(dir / "plain", plain);
    ASSERT_TRUE(OpensslEnc(false, dir / "plain", dir / "insur.inx", kKey));
    ASSERT_NE(ReadWholeFile(dir / "insur.inx"), plain);
    EXPECT_EQ(Decrypt(dir / "insur.inx", kKey), 1);
    EXPECT_EQ(ReadWholeFile(dir / "insur.inx"), plain);
    EXPECT_EQ(FilesIn(dir.path()), 2u); // no temporary file left
}

TEST_P(VaultexTest, OurFileDecryptsWithOpenssl) {
    testsupport::common::TempDir dir("vaultex");
    const std::string plain = Plain(GetParam());
    WriteWholeFile(dir / "file", plain);
    ASSERT_EQ(platform::vaultex::EncryptFileInPlace(dir / "file", kKey), 1);
    const std::string cipher = ReadWholeFile(dir / "file");
    EXPECT_EQ(cipher.substr(0, 8), "Salted__");
    EXPECT_EQ(cipher.size(), 16 + (plain.size() / 16 + 1) * 16);
    ASSERT_TRUE(OpensslEnc(true, dir / "file", dir / "back", kKey));
    EXPECT_EQ(ReadWholeFile(dir / "back"), plain);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VaultexTest, ::testing::Values(0, 1, 15, 16, 17, 70000));

TEST(VaultexFailures, FileThatDoesNotDecryptStaysAsItWas) {
    testsupport::common::TempDir dir("vaultex");
    WriteWholeFile(dir / "plain", Plain(5000));
    // A wrong key or a damaged last block still unpads by chance for about
    // one salt in 256: the salt is fixed to one for which none of them does,
    // so the cases below fail the same way on every run. With a given salt
    // openssl writes no header, so the header is put in front here.
    ASSERT_TRUE(OpensslEnc(false, dir / "plain", dir / "body", kKey, "0011223344556677"));
    const std::string good =
        std::string("Salted__\x00\x11\x22\x33\x44\x55\x66\x77", 16) + ReadWholeFile(dir / "body");
    WriteWholeFile(dir / "good", good);
    ASSERT_TRUE(OpensslEnc(true, dir / "good", dir / "back", kKey));
    ASSERT_EQ(ReadWholeFile(dir / "back"), Plain(5000));
    struct Case {
        const char* what;
        std::string bytes;
        std::string key;
    };
    std::string flipped = good;
    flipped[flipped.size() - 1] ^= 0x5a; // the padding block no longer unpads
    std::string noMagic = good;
    noMagic[0] = 'X';
    const Case cases[] = {
        {"wrong key", good, kKey + "x"},
        {"empty key", good, ""},
        {"damaged last block", flipped, kKey},
        {"cut to a partial block", good.substr(0, good.size() - 5), kKey},
        {"header only", good.substr(0, 16), kKey},
        {"no salt header", noMagic, kKey},
        {"a plain BAL archive", std::string("\x00\x00\x00\x20", 4) + Plain(60), kKey},
        {"empty file", "", kKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(dir / "insur.inx", c.bytes);
        EXPECT_EQ(Decrypt(dir / "insur.inx", c.key), 0);
        EXPECT_EQ(ReadWholeFile(dir / "insur.inx"), c.bytes);
    }
    EXPECT_EQ(FilesIn(dir.path()), 5u);
}

TEST(VaultexFailures, ReplacementThatFailsLeavesTheEncryptedFile) {
    testsupport::common::TempDir dir("vaultex");
    WriteWholeFile(dir / "plain", Plain(300));
    ASSERT_TRUE(OpensslEnc(false, dir / "plain", dir / "insur.inx", kKey));
    const std::string cipher = ReadWholeFile(dir / "insur.inx");
    for (platform::fs::Op op :
         {platform::fs::Op::Open, platform::fs::Op::Write, platform::fs::Op::Rename}) {
        platform::fs::SetFaultHook(
            [&](platform::fs::Op o, const std::string&) { return o == op ? EIO : 0; });
        EXPECT_EQ(Decrypt(dir / "insur.inx", kKey), 0);
        platform::fs::SetFaultHook(nullptr);
        EXPECT_EQ(ReadWholeFile(dir / "insur.inx"), cipher);
        EXPECT_EQ(FilesIn(dir.path()), 2u);
    }
}

TEST(VaultexFailures, RecordWithoutKeyOrFileDoesNothing) {
    testsupport::common::TempDir dir("vaultex");
    WriteWholeFile(dir / "insur.inx", "x");
    DecryptFileRecord noKey{dir / "insur.inx", {}};
    EXPECT_EQ(DecryptWithDesXex3(&noKey), 0);
    DecryptFileRecord missing{dir / "nothing", {kKey}};
    EXPECT_EQ(DecryptWithDesXex3(&missing), 0);
    EXPECT_FALSE(platform::fs::Exists(dir / "nothing"));
    EXPECT_EQ(DecryptWithDesXex3(nullptr), 0);
}

} // namespace
