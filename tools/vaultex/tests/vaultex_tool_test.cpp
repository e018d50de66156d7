// The vaultex tool: round trips with the openssl program in both directions,
// and a missing key or a file that does not decrypt leaves the file alone.
#include "platform/process/process.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::common::ReadWholeFile;
using testsupport::common::WriteWholeFile;

// Runs `argv` with VAULTEX_KEY set to `key` (unset when null); the exit code.
int RunWithKey(const std::vector<std::string>& argv, const char* key) {
    if (key)
        ::setenv("VAULTEX_KEY", key, 1);
    else
        ::unsetenv("VAULTEX_KEY");
    platform::process::RunResult r = platform::process::RunProgramAndWait(argv);
    ::unsetenv("VAULTEX_KEY");
    return r.started ? r.exitCode : -1;
}

std::vector<std::string> Openssl(bool decrypt, const std::string& in, const std::string& out) {
    std::vector<std::string> argv{"openssl", "enc",    "-aes-256-cbc", "-pbkdf2",
                                  "-md",     "sha256", "-iter",        "10000"};
    if (decrypt) argv.push_back("-d");
    for (const std::string& a : {std::string("-in"), in, std::string("-out"), out,
                                 std::string("-pass"), std::string("env:VAULTEX_KEY")})
        argv.push_back(a);
    return argv;
}

const char* const kKey = "pw1USERIDQv7mLx2Rk9pw1USERID";
const std::string kPlain = std::string("report line\r\n\x00\xff", 15) + std::string(200, 'r');

TEST(VaultexTool, OpensslFileDecryptsAndOursGoesBackThroughOpenssl) {
    testsupport::common::TempDir dir("vaultex-tool");
    WriteWholeFile(dir / "plain", kPlain);
    ASSERT_EQ(RunWithKey(Openssl(false, dir / "plain", dir / "f"), kKey), 0);
    EXPECT_EQ(RunWithKey({VAULTEX_TOOL, "decrypt", dir / "f"}, kKey), 0);
    EXPECT_EQ(ReadWholeFile(dir / "f"), kPlain);

    EXPECT_EQ(RunWithKey({VAULTEX_TOOL, "encrypt", dir / "f"}, kKey), 0);
    EXPECT_NE(ReadWholeFile(dir / "f"), kPlain);
    ASSERT_EQ(RunWithKey(Openssl(true, dir / "f", dir / "back"), kKey), 0);
    EXPECT_EQ(ReadWholeFile(dir / "back"), kPlain);
}

TEST(VaultexTool, RefusalsLeaveTheFileUntouched) {
    testsupport::common::TempDir dir("vaultex-tool");
    WriteWholeFile(dir / "plain", kPlain);
    // A wrong key unpads by chance for about one salt in 256: the salt is
    // fixed to one for which it does not. With a given salt openssl writes no
    // header, so the header is put in front here.
    std::vector<std::string> encrypt = Openssl(false, dir / "plain", dir / "body");
    encrypt.insert(encrypt.begin() + 2, {"-S", "8899aabbccddeeff"});
    ASSERT_EQ(RunWithKey(encrypt, kKey), 0);
    const std::string cipher =
        std::string("Salted__\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16) + ReadWholeFile(dir / "body");
    WriteWholeFile(dir / "f", cipher);
    ASSERT_EQ(RunWithKey(Openssl(true, dir / "f", dir / "back"), kKey), 0);
    ASSERT_EQ(ReadWholeFile(dir / "back"), kPlain);
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        const char* key;
        int exit;
    } cases[] = {
        {"no key", {VAULTEX_TOOL, "decrypt", dir / "f"}, nullptr, 1},
        {"empty key", {VAULTEX_TOOL, "decrypt", dir / "f"}, "", 1},
        {"empty key, encrypt", {VAULTEX_TOOL, "encrypt", dir / "f"}, "", 1},
        {"wrong key", {VAULTEX_TOOL, "decrypt", dir / "f"}, "another key of enough length", 1},
        {"unknown command", {VAULTEX_TOOL, "scramble", dir / "f"}, kKey, 2},
        {"key on the command line", {VAULTEX_TOOL, "decrypt", dir / "f", kKey}, kKey, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunWithKey(c.argv, c.key), c.exit);
        EXPECT_EQ(ReadWholeFile(dir / "f"), cipher);
    }
    EXPECT_EQ(RunWithKey({VAULTEX_TOOL, "decrypt", dir / "missing"}, kKey), 1);
}

} // namespace
