/*
 * Turns `openssl enc` files into plain bytes and back, in memory or in place on disk. The file
 * functions read the whole file, hand its bytes to DecryptBytes or EncryptBytes, and write the
 * result through fs::WriteFileAtomically. Those two handle the 16-byte header, derive key and IV
 * from the salt in it, and leave the AES work to RunCipher, which serves both directions. Failures
 * travel back as false or 0, and the file functions wipe their plain-text buffer once they are
 * done with it.
 */
#include "platform/vaultex/vaultex.h"

#include "platform/fs/fs.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace platform::vaultex {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kIvSize = 16;

// The cipher key and the IV, both from one PBKDF2-HMAC-SHA256 run over the
// key text and the salt, as `openssl enc -pbkdf2` derives them.
struct DerivedKey {
    // Bytes 0 to 31 are the key and 32 to 47 the IV. The order is part of the format: swapped,
    // openssl could not read our files.
    std::array<unsigned char, kKeySize + kIvSize> bytes{};
    ~DerivedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    const unsigned char* key() const { return bytes.data(); }
    const unsigned char* iv() const { return bytes.data() + kKeySize; }
};

bool Derive(std::string_view key, const unsigned char* salt, DerivedKey& out) {
    return PKCS5_PBKDF2_HMAC(key.data(), static_cast<int>(key.size()), salt,
                             static_cast<int>(kSaltSize), kIterations, EVP_sha256(),
                             static_cast<int>(out.bytes.size()), out.bytes.data()) == 1;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Appends to `out`, so EncryptBytes can put the header there first. On false `out` may be left
// enlarged and partly written, and both callers clear it.
bool RunCipher(bool encrypt, const DerivedKey& derived, std::string_view in, std::string& out) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, derived.key(), derived.iv(),
                          encrypt ? 1 : 0) != 1)
        return false;
    // The file can exceed what one int length holds only in theory; the
    // cipher is fed in pieces all the same.
    const size_t block = 16;
    size_t start = out.size();
    // One spare block for the padding: encrypting 16 bytes gives 32, encrypting 15 gives 16. The
    // resize at the end cuts `out` to what was written.
    out.resize(start + in.size() + block);
    unsigned char* dest = reinterpret_cast<unsigned char*>(out.data()) + start;
    size_t written = 0;
    size_t offset = 0;
    while (offset < in.size()) {
        size_t piece = std::min<size_t>(in.size() - offset, 1 << 20);
        int n = 0;
        if (EVP_CipherUpdate(ctx.get(), dest + written, &n,
                             reinterpret_cast<const unsigned char*>(in.data()) + offset,
                             static_cast<int>(piece)) != 1)
            return false;
        written += static_cast<size_t>(n);
        offset += piece;
    }
    int n = 0;
    // Encrypting, this writes the padded last block; decrypting, it checks the padding, which is
    // where a wrong key usually shows.
    if (EVP_CipherFinal_ex(ctx.get(), dest + written, &n) != 1) return false;
    written += static_cast<size_t>(n);
    out.resize(start + written);
    return true;
}

} // namespace

bool DecryptBytes(std::string_view cipher, std::string_view key, std::string& plain) {
    plain.clear();
    // A header, then whole cipher blocks, at least one (the padding).
    if (cipher.size() < kHeaderSize + 16 || (cipher.size() - kHeaderSize) % 16 != 0) return false;
    if (cipher.substr(0, kMagic.size()) != kMagic) return false;
    DerivedKey derived;
    if (!Derive(key, reinterpret_cast<const unsigned char*>(cipher.data()) + kMagic.size(),
                derived))
        return false;
    if (!RunCipher(false, derived, cipher.substr(kHeaderSize), plain)) {
        // Blocks before the failing one may already be there as plain text, so they are wiped, not
        // just dropped.
        OPENSSL_cleanse(plain.data(), plain.size());
        plain.clear();
        return false;
    }
    return true;
}

bool EncryptBytes(std::string_view plain, std::string_view key, std::string& cipher) {
    cipher.clear();
    unsigned char salt[kSaltSize];
    if (RAND_bytes(salt, sizeof salt) != 1) return false;
    DerivedKey derived;
    if (!Derive(key, salt, derived)) return false;
    cipher.append(kMagic);
    cipher.append(reinterpret_cast<const char*>(salt), sizeof salt);
    if (!RunCipher(true, derived, plain, cipher)) {
        cipher.clear();
        return false;
    }
    return true;
}

int DecryptWithDesXex3(DecryptFileRecord* record) {
    if (!record || record->keys.empty() || record->fileName.empty()) return 0;
    std::string cipher;
    if (!fs::ReadFile(record->fileName, cipher).ok()) return 0;
    std::string plain;
    if (!DecryptBytes(cipher, record->keys.front(), plain)) return 0;
    bool written = fs::WriteFileAtomically(record->fileName, plain).ok();
    OPENSSL_cleanse(plain.data(), plain.size());
    return written ? 1 : 0;
}

int EncryptFileInPlace(const std::string& path, std::string_view key) {
    std::string plain;
    if (!fs::ReadFile(path, plain).ok()) return 0;
    std::string cipher;
    bool ok = EncryptBytes(plain, key, cipher);
    // Wiped before `ok` is looked at, so the failure path is covered too.
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok) return 0;
    return fs::WriteFileAtomically(path, cipher).ok() ? 1 : 0;
}

} // namespace platform::vaultex
