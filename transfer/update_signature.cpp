/*
 * Checks a file against a detached signature with OpenSSL. The key, the signature and the file are
 * read whole into memory, the PEM key is parsed, its type decides the digest, and one call
 * verifies the lot. A step that fails puts a message for the caller in why and returns false, and
 * success empties why.
 */
#include "transfer/update_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "platform/fs/fs.h"

namespace transfer {

namespace fs = platform::fs;

namespace {

// A signature is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxSignature = 16384;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

} // namespace

bool VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                             const std::string& publicKeyPath, std::string& why) {
    std::string keyText, signature, data;
    if (publicKeyPath.empty()) return why = "no public key is configured", false;
    // The comma operator sets why first and then makes false the value returned.
    if (!fs::ReadFile(publicKeyPath, keyText))
        return why = "cannot read the public key " + publicKeyPath, false;
    if (!fs::ReadFile(signaturePath, signature))
        return why = "cannot read the signature " + signaturePath, false;
    if (signature.empty() || signature.size() > kMaxSignature)
        return why = "the signature " + signaturePath + " is not a signature", false;
    if (!fs::ReadFile(filePath, data)) return why = "cannot read " + filePath, false;

    // The BIO reads straight from keyText without copying it, so keyText must stay alive and
    // unchanged until the key is parsed.
    BIO* bio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
    if (bio == nullptr) return why = "out of memory", false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    // Freed before the key is tested, so a failed parse releases it too.
    BIO_free(bio);
    if (!key) return why = "the public key " + publicKeyPath + " cannot be read", false;

    // Edwards-curve keys sign the message itself; the others its SHA-256.
    const int id = EVP_PKEY_get_base_id(key.get());
    const EVP_MD* md = (id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1)
        return why = "the public key " + publicKeyPath + " cannot verify signatures", false;
    // Edwards-curve keys work only with this one-shot call, not with piecewise updates, which is
    // why data holds the whole file.
    const int ok = EVP_DigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Only 1 means a match; 0 is a mismatch and a negative value an error, so testing for non-zero
    // would accept errors.
    if (ok != 1) return why = "the signature does not match " + filePath, false;
    why.clear();
    return true;
}

} // namespace transfer
