// vaultex encrypt|decrypt FILE: encrypts or decrypts FILE in place in the
// format of the report download's decryption module (platform/vaultex
// FORMAT.md). The key comes from the environment variable VAULTEX_KEY only,
// so it never shows in a process list or a shell history.
//
// Exit status: 0 done; 1 no key, or the file could not be read, decrypted or
// replaced (the file is then as it was); 2 usage.
#include "platform/vaultex/vaultex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: vaultex encrypt|decrypt FILE   (key in VAULTEX_KEY)\n", stderr);
    return 2;
}

int Fail(const char* text, const char* file) {
    std::fprintf(stderr, "vaultex: %s%s\n", text, file);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const bool encrypt = std::strcmp(argv[1], "encrypt") == 0;
    if (!encrypt && std::strcmp(argv[1], "decrypt") != 0) return Usage();
    const char* key = std::getenv("VAULTEX_KEY");
    if (!key || !*key) return Fail("VAULTEX_KEY is not set", "");
    const std::string file = argv[2];
    if (encrypt) {
        if (!platform::vaultex::EncryptFileInPlace(file, key))
            return Fail("could not encrypt ", file.c_str());
        return 0;
    }
    platform::vaultex::DecryptFileRecord record{file, {key}};
    if (!platform::vaultex::DecryptWithDesXex3(&record))
        return Fail("could not decrypt (wrong key, damaged or unreadable file): ", file.c_str());
    return 0;
}
