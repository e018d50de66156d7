// Detached signatures of update programs, against an Ed25519 and an RSA key
// this program makes. The input: a byte picking the key, a byte of choices,
// two bytes giving the length of the file's bytes, the file's bytes, then
// the signature's bytes. Choice bit 0 takes the exact signed program as the
// file, bit 1 the exact signature, bit 2 the exact signature with the
// input's signature bytes laid over it by XOR. Only the exact signature of
// the exact bytes verifies.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/temp_dir.h"
#include "transfer/update_signature.h"

namespace {

using testsupport::common::FuzzCheck;

constexpr std::string_view kProgram = "\x7f"
                                      "ELF the update program's bytes\n";

struct Key {
    std::string publicKeyPath;
    std::string signature; // of kProgram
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
    const auto* msg = reinterpret_cast<const unsigned char*>(kProgram.data());
    FuzzCheck(EVP_DigestSign(ctx, nullptr, &length, msg, kProgram.size()) == 1);
    out.signature.resize(length);
    FuzzCheck(EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.signature.data()), &length,
                             msg, kProgram.size()) == 1);
    out.signature.resize(length);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return out;
}

struct Setup {
    testsupport::common::TempDir dir{"signature-fuzz"};
    Key keys[2];
    Setup() {
        keys[0] = MakeKey(dir, "ed25519", EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        keys[1] = MakeKey(dir, "rsa", EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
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
    size_t fileLength = size_t(data[2]) << 8 | data[3];
    std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    if (fileLength > rest.size()) fileLength = rest.size();
    std::string file(rest.substr(0, fileLength));
    std::string signature(rest.substr(fileLength));
    if (choices & 1) file = std::string(kProgram);
    if (choices & 2) {
        signature = key.signature;
    } else if (choices & 4) {
        std::string over = signature;
        signature = key.signature;
        for (size_t i = 0; i < over.size() && i < signature.size(); ++i)
            signature[i] = static_cast<char>(signature[i] ^ over[i]);
    }
    const std::string filePath = setup.dir / "ferrix_update.exe";
    const std::string signaturePath = setup.dir / "ferrix_update.exe.sig";
    testsupport::common::WriteWholeFile(filePath, file);
    testsupport::common::WriteWholeFile(signaturePath, signature);
    std::string why;
    const bool verified =
        transfer::VerifyDetachedSignature(filePath, signaturePath, key.publicKeyPath, why);
    FuzzCheck(verified == (file == kProgram && signature == key.signature));
    FuzzCheck(verified == why.empty());
    return 0;
}
