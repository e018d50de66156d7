// The decryption module the report download hands an encrypted reports
// archive to: it turns the file back into the archive the host encrypted,
// in place, with the session's transfer key. The file format (FORMAT.md) is
// what `openssl enc -aes-256-cbc -pbkdf2 -md sha256 -iter 10000` writes, so
// the host side and the tests can use that program as an independent writer
// and reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::vaultex {

// The number of PBKDF2 rounds the key derivation runs; a fixed part of the
// format (the file does not record it).
inline constexpr int kIterations = 10000;
// "Salted__" and the 8-byte salt that open every file.
inline constexpr std::string_view kMagic = "Salted__";
inline constexpr size_t kSaltSize = 8;
inline constexpr size_t kHeaderSize = 16;

// What the caller hands the module: the file to decrypt and the key texts;
// the first key is the one used. The key lives only in memory.
struct DecryptFileRecord {
    std::string fileName;
    std::vector<std::string> keys;
};

// Decrypts `record->fileName` in place: the plain text goes to a temporary
// file beside it, which then replaces it. A file that does not decrypt (no
// header, a wrong key, damaged padding) or cannot be read or replaced stays
// as it was. 1 decrypted, 0 not.
int DecryptWithDesXex3(DecryptFileRecord* record);

// The same on bytes in memory. False (and `plain` empty) when `cipher` does
// not decrypt with `key`.
bool DecryptBytes(std::string_view cipher, std::string_view key, std::string& plain);
// Encrypts `plain` with `key` under a fresh random salt. False only when the
// cipher library fails.
bool EncryptBytes(std::string_view plain, std::string_view key, std::string& cipher);
// Encrypts the file `path` in place (a temporary file and a rename, as the
// decryption). 1 done, 0 not (the file unchanged).
int EncryptFileInPlace(const std::string& path, std::string_view key);

} // namespace platform::vaultex
