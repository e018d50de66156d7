/*
 * Decides whether a file on disk is the one that a signed release list names. Load reads the list
 * and its signature within size limits and hands both to Check, which verifies the signature over
 * the raw text, then parses that text, then compares its serial with the last one applied. Only a
 * result that passed these three steps lets Vouches look up a name and compare the file's size and
 * SHA-256 with the entry. Parsing and lookup share one spelling of names, so letter case and the
 * kind of slash make no difference.
 */
#include "archive/update/manifest.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace archive::update {

namespace fs = platform::fs;
namespace text = platform::text;

namespace {

// The whole first line must equal this, number included, so "update-manifest 2" is refused.
// FormatManifest writes the same constant, which keeps its output readable by ParseManifest.
constexpr std::string_view kFormLine = "update-manifest 1";
// A manifest names a release's files: far smaller than this.
constexpr size_t kMaxManifest = 1 << 20;
// Each new entry is compared with those before it, so this limit bounds the parsing time as well
// as the memory.
constexpr size_t kMaxEntries = 10000;
// A signature is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxSignature = 16384;
constexpr size_t kHashBlock = 65536;

// Lets a unique_ptr own the OpenSSL key, so that each early return in VerifySignature frees it.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// A name as the manifest and a package compare it.
std::string Comparable(std::string_view name) {
    std::string out = text::LowerAscii(name);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <class Number> bool ParseNumber(std::string_view s, Number& out) {
    // from_chars takes a leading '-' for signed types, so signs are refused first. It also stops
    // quietly at the first character that is no digit: "12x" would give 12, which the comparison
    // of `end` below refuses. A number too large for the type sets `ec`.
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// The next blank-separated word of `line` from `at`.
std::string_view Word(std::string_view line, size_t& at) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(at, end - at);
    // Steps over exactly one blank, so a second blank in a row yields an empty word and the size
    // or hash check fails. At the end of the line `at` equals its size, where substr still gives
    // an empty rest instead of throwing.
    at = end < line.size() ? end + 1 : end;
    return word;
}

std::string HexOf(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // The high half comes first: byte 0xCA gives 12 and 10, hence "ca".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

// The pointer leads into `entries`, so it holds only while that vector is left unchanged.
const ManifestEntry* Manifest::Find(std::string_view name) const {
    const std::string wanted = Comparable(name);
    for (const ManifestEntry& e : entries)
        if (Comparable(e.name) == wanted) return &e;
    return nullptr;
}

// On failure `manifest` may already hold the serial and the entries read before the bad line, so
// use it only when this returns true.
bool ParseManifest(std::string_view textIn, Manifest& manifest, std::string& why) {
    manifest = Manifest{};
    if (textIn.size() > kMaxManifest) return why = "the manifest is too large", false;
    bool formSeen = false;
    bool serialSeen = false;
    size_t lineNumber = 0;
    for (size_t at = 0; at < textIn.size();) {
        size_t end = textIn.find('\n', at);
        if (end == std::string_view::npos) end = textIn.size();
        std::string_view line = textIn.substr(at, end - at);
        // A last line without a newline has `end` at the text's size, so `at` lands one past it
        // and the loop ends.
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = "line " + std::to_string(lineNumber) + " of the manifest";
        if (!formSeen) {
            // Tested before comments and blank lines are skipped, so nothing may stand ahead of
            // the form line.
            if (line != kFormLine) return why = "the text is not an update manifest", false;
            formSeen = true;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        size_t pos = 0;
        const std::string_view keyword = Word(line, pos);
        if (keyword == "serial") {
            int64_t serial = 0;
            if (serialSeen) return why = where + " gives a second serial", false;
            // Takes the whole rest of the line, not one word, so "serial 42 x" is refused, and so
            // is a trailing blank.
            if (!ParseNumber(line.substr(pos), serial) || serial < 1)
                return why = where + " has no serial of 1 or more", false;
            manifest.serial = serial;
            serialSeen = true;
        } else if (keyword == "file") {
            ManifestEntry e;
            if (!ParseNumber(Word(line, pos), e.size)) return why = where + " has no size", false;
            const std::string_view hash = Word(line, pos);
            if (hash.size() != 64 ||
                !std::all_of(hash.begin(), hash.end(), [](char c) { return IsHexDigit(c); }))
                return why = where + " has no SHA-256", false;
            // Vouches compares this as text with the lower-case digits of HexOf, so upper-case
            // input must be lowered here.
            e.sha256 = text::LowerAscii(hash);
            // The name is last on the line because it runs to the end and may contain blanks.
            e.name = std::string(line.substr(pos));
            if (e.name.empty() || e.name.find('\0') != std::string::npos)
                return why = where + " names no file", false;
            // Find would return only the first of two such entries, leaving the other's size and
            // hash without effect.
            if (manifest.Find(e.name) != nullptr)
                return why = where + " names " + e.name + " a second time", false;
            if (manifest.entries.size() >= kMaxEntries)
                return why = "the manifest names too many files", false;
            manifest.entries.push_back(std::move(e));
        } else {
            return why = where + " is not understood", false;
        }
    }
    // Only an empty text gets here: the first line of any other text either matched or returned
    // above.
    if (!formSeen) return why = "the text is not an update manifest", false;
    if (!serialSeen) return why = "the manifest gives no serial", false;
    why.clear();
    return true;
}

std::string FormatManifest(const Manifest& manifest) {
    std::string out = std::string(kFormLine) + "\n";
    out += "serial " + std::to_string(manifest.serial) + "\n";
    for (const ManifestEntry& e : manifest.entries)
        out += "file " + std::to_string(e.size) + " " + e.sha256 + " " + e.name + "\n";
    return out;
}

bool VerifySignature(std::string_view data, std::string_view signature,
                     const std::string& publicKeyPath, std::string& why) {
    if (publicKeyPath.empty()) return why = "no public key is configured", false;
    std::string keyText;
    if (!fs::ReadFile(publicKeyPath, keyText))
        return why = "cannot read the public key " + publicKeyPath, false;
    if (signature.empty() || signature.size() > kMaxSignature)
        return why = "the signature is not a signature", false;

    // The BIO reads straight from `keyText` without copying it, so the string must stay unchanged
    // until the key is parsed.
    BIO* bio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
    if (bio == nullptr) return why = "out of memory", false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!key) return why = "the public key " + publicKeyPath + " cannot be read", false;

    // Edwards-curve keys sign the message itself; the others its SHA-256.
    const int id = EVP_PKEY_get_base_id(key.get());
    // OpenSSL requires a null digest for these two key types and verifies them only in one call
    // over the whole message, so the EVP_DigestVerify below cannot be split into updates.
    const EVP_MD* md = (id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1)
        return why = "the public key " + publicKeyPath + " cannot verify signatures", false;
    // The result is 1 for a match, 0 for a mismatch and may be negative for an error, so testing
    // it as a plain boolean would let errors pass.
    const int ok = EVP_DigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (ok != 1) return why = "the signature does not match the manifest", false;
    why.clear();
    return true;
}

bool HashFile(const std::string& path, std::string& sha256, uint64_t& size, std::string& why) {
    fs::File file;
    if (!file.Open(path, fs::File::Access::Read))
        return why = "cannot read " + path + ": " + file.ErrorText(), false;
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return why = "SHA-256 is not available", false;
    std::vector<unsigned char> block(kHashBlock);
    size = 0;
    for (;;) {
        const int64_t got = file.Read(block.data(), block.size());
        if (got < 0) return why = "cannot read " + path + ": " + file.ErrorText(), false;
        if (got == 0) break;
        EVP_DigestUpdate(ctx.get(), block.data(), static_cast<size_t>(got));
        // Counted from the bytes that were hashed, so size and hash describe the same read.
        size += static_cast<uint64_t>(got);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return why = "SHA-256 is not available", false;
    sha256 = HexOf(digest, length);
    return true;
}

SignedManifest SignedManifest::Load(const std::string& manifestPath,
                                    const std::string& signaturePath,
                                    const std::string& publicKeyPath, int64_t lastSerial) {
    std::string textRead, signature;
    SignedManifest m;
    // Looked at before reading, so that an oversized file is not loaded into memory first.
    if (fs::FileSize(manifestPath) > static_cast<int64_t>(kMaxManifest)) {
        m.why_ = "the manifest is too large";
        return m;
    }
    if (fs::FileSize(signaturePath) > static_cast<int64_t>(kMaxSignature)) {
        m.why_ = "the signature is not a signature";
        return m;
    }
    if (!fs::ReadFile(manifestPath, textRead)) {
        m.why_ = "cannot read the manifest " + manifestPath;
        return m;
    }
    if (!fs::ReadFile(signaturePath, signature)) {
        m.why_ = "the manifest comes without its signature";
        return m;
    }
    return Check(textRead, signature, publicKeyPath, lastSerial);
}

SignedManifest SignedManifest::Check(std::string_view textIn, std::string_view signature,
                                     const std::string& publicKeyPath, int64_t lastSerial) {
    SignedManifest m;
    // The signature first: nothing of an unsigned text is believed.
    if (!VerifySignature(textIn, signature, publicKeyPath, m.why_)) return m;
    if (!ParseManifest(textIn, m.manifest_, m.why_)) return m;
    // An equal serial passes, so the last release can be applied again: with 7 applied, 7 is
    // accepted and 6 is not. On refusal `manifest_` is already filled, but `valid_` stays unset
    // and Vouches tests that first.
    if (m.manifest_.serial < lastSerial) {
        m.why_ = "its release " + std::to_string(m.manifest_.serial) + " is older than release " +
                 std::to_string(lastSerial) + ", the last applied";
        return m;
    }
    m.valid_ = true;
    m.why_.clear();
    return m;
}

bool SignedManifest::Vouches(std::string_view name, const std::string& path,
                             std::string& why) const {
    // Hands on the reason the manifest itself was refused, so the caller learns that and not
    // merely that this file failed.
    if (!valid_) return why = why_, false;
    const ManifestEntry* entry = manifest_.Find(name);
    if (entry == nullptr) return why = "the signed manifest does not name it", false;
    std::string sha256;
    uint64_t size = 0;
    if (!HashFile(path, sha256, size, why)) return false;
    if (size != entry->size || sha256 != entry->sha256)
        return why = "its bytes are not the ones the signed manifest names", false;
    why.clear();
    return true;
}

} // namespace archive::update
