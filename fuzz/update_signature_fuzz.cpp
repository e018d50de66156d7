// Signed release manifests, against an Ed25519 and an RSA update key this
// program makes. The input: a byte picking the key, a byte of choices, two
// bytes giving the length of the manifest's text, the text, then the
// signature's bytes. Choice bit 0 takes the exact signed manifest as the
// text, bit 1 the exact signature, bit 2 the exact signature with the
// input's signature bytes laid over it by XOR, bit 3 makes a later release
// the last one applied. Only the exact signature of the exact manifest of a
// release not older than the last applied holds, and only it vouches for the
// file it names; any text that reads as a manifest reads the same once
// written out again.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/update/manifest.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/temp_dir.h"

namespace {

using archive::update::Manifest;
using archive::update::SignedManifest;
using testsupport::common::FuzzCheck;

constexpr std::string_view kProgram = "\x7f"
                                      "ELF the update program's bytes\n";
// The manifest of release 7 naming kProgram as "corvlink" (its SHA-256 is
// written out here, as a provider's tool would).
const std::string& SignedText() {
    static const std::string text = [] {
        unsigned char digest[32];
        unsigned int n = 0;
        EVP_Digest(kProgram.data(), kProgram.size(), digest, &n, EVP_sha256(), nullptr);
        std::string hex;
        for (unsigned i = 0; i < n; ++i) {
            static const char* d = "0123456789abcdef";
            hex += d[digest[i] >> 4];
            hex += d[digest[i] & 15];
        }
        return "update-manifest 1\nserial 7\nfile " + std::to_string(kProgram.size()) + " " + hex +
               " corvlink\n";
    }();
    return text;
}

struct Key {
    std::string publicKeyPath;
    std::string signature; // of SignedText()
};

Key MakeKey(const testsupport::common::TempDir& dir, const char* name, EVP_PKEY* key) {
    FuzzCheck(key != nullptr);
    Key out;
    out.publicKeyPath = dir / (std::string(name) + ".pem");
    BIO* bio = BIO_new(BIO_s_mem());
    FuzzCheck(bio != nullptr && PEM_write_bio_PUBKEY(bio, key) == 1);
    char* text = nullptr;
    long n = BIO_get_mem_data(bio, &text);
    testsupport::common::WriteWholeFile(out.publicKeyPath, std::string_view(text, size_t(n)));
    BIO_free(bio);

    const bool edwards = EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    FuzzCheck(ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, edwards ? nullptr : EVP_sha256(),
                                                   nullptr, key) == 1);
    size_t length = 0;
    const auto* msg = reinterpret_cast<const unsigned char*>(SignedText().data());
    FuzzCheck(EVP_DigestSign(ctx, nullptr, &length, msg, SignedText().size()) == 1);
    out.signature.resize(length);
    FuzzCheck(EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.signature.data()), &length,
                             msg, SignedText().size()) == 1);
    out.signature.resize(length);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return out;
}

struct Setup {
    testsupport::common::TempDir dir{"signature-fuzz"};
    Key keys[2];
    std::string programPath = dir / "corvlink";
    Setup() {
        keys[0] = MakeKey(dir, "ed25519", EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        keys[1] = MakeKey(dir, "rsa", EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
        testsupport::common::WriteWholeFile(programPath, kProgram);
    }
};

const Setup& TheSetup() {
    static const Setup setup;
    return setup;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 8192) return 0;
    const Setup& setup = TheSetup();
    const Key& key = setup.keys[data[0] % 2];
    const uint8_t choices = data[1];
    size_t textLength = size_t(data[2]) << 8 | data[3];
    std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    if (textLength > rest.size()) textLength = rest.size();
    std::string text(rest.substr(0, textLength));
    std::string signature(rest.substr(textLength));
    if (choices & 1) text = SignedText();
    if (choices & 2) {
        signature = key.signature;
    } else if (choices & 4) {
        std::string over = signature;
        signature = key.signature;
        for (size_t i = 0; i < over.size() && i < signature.size(); ++i)
            signature[i] = static_cast<char>(signature[i] ^ over[i]);
    }
    const int64_t lastSerial = (choices & 8) ? 8 : 7;

    const SignedManifest m = SignedManifest::Check(text, signature, key.publicKeyPath, lastSerial);
    const bool exact = text == SignedText() && signature == key.signature;
    FuzzCheck(m.Valid() == (exact && lastSerial <= 7));
    FuzzCheck(m.Valid() == m.Why().empty());
    std::string why;
    FuzzCheck(m.Vouches("corvlink", setup.programPath, why) == m.Valid());
    FuzzCheck(!m.Vouches("corvix", setup.programPath, why));

    // Whatever reads as a manifest reads the same once written out again.
    Manifest parsed;
    if (archive::update::ParseManifest(text, parsed, why)) {
        Manifest again;
        FuzzCheck(
            archive::update::ParseManifest(archive::update::FormatManifest(parsed), again, why));
        FuzzCheck(again.serial == parsed.serial && again.entries.size() == parsed.entries.size());
        for (size_t i = 0; i < again.entries.size(); ++i)
            FuzzCheck(again.entries[i].name == parsed.entries[i].name &&
                      again.entries[i].size == parsed.entries[i].size &&
                      again.entries[i].sha256 == parsed.entries[i].sha256);
    }
    return 0;
}
