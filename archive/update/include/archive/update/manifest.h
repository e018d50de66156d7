// The release manifest: the small text the provider signs to vouch for the
// files of an update. It names each file with its size and SHA-256 and gives
// the release a serial; one signature by the update key covers the whole
// manifest. A file is vouched for only under the name the manifest gives it
// and only with exactly the bytes it describes, and a release whose serial
// is below the last one applied is not taken, so neither a signed file under
// another program's name nor an older signed release can be put in place.
//
// The form, one item a line (LF or CR LF):
//
//   update-manifest 1
//   serial 42
//   file 5120 3a7bd3...f1b corvlink
//   file 211 9c1e0a...07d Corvlink.ini
//
// The first line names the form. "serial" (once) is the release's number, 1
// or more. Each "file" line gives the size in bytes, the SHA-256 of the bytes
// as 64 hexadecimal digits and, as the rest of the line, the file's name as
// the package stores it ('/' between folders); a name appears once (letter
// case aside). Empty lines and lines that begin with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive::update {

// The names a manifest and its signature travel under: at the root of a
// package, or as downloads of their own before the files they vouch for.
inline constexpr const char* kManifestName = "update.manifest";
inline constexpr const char* kManifestSignatureName = "update.manifest.sig";

struct ManifestEntry {
    std::string name;
    uint64_t size = 0;
    std::string sha256; // 64 lower-case hexadecimal digits
};

struct Manifest {
    int64_t serial = 0;
    std::vector<ManifestEntry> entries;

    // The entry of `name` ('\' taken as '/', letter case aside), or null.
    const ManifestEntry* Find(std::string_view name) const;
};

// Reads a manifest; false, with the reason in `why`, when the text is not one.
bool ParseManifest(std::string_view text, Manifest& manifest, std::string& why);
// The manifest's text in the form above.
std::string FormatManifest(const Manifest& manifest);

// True when `signature` is a valid signature of `data` by the key in the PEM
// file `publicKeyPath`: SHA-256 with an RSA or EC key (as "openssl dgst
// -sha256 -sign" makes it), or a raw Ed25519 or Ed448 signature (as "openssl
// pkeyutl -sign -rawin" makes it). Otherwise false, with the reason in `why`.
bool VerifySignature(std::string_view data, std::string_view signature,
                     const std::string& publicKeyPath, std::string& why);

// The SHA-256 (lower-case hexadecimal) and the size of the file at `path`,
// read in blocks; false, with the reason in `why`, when it cannot be read.
bool HashFile(const std::string& path, std::string& sha256, uint64_t& size, std::string& why);

// A manifest as it arrived with its signature, checked once: read, its
// signature verified against the update key, its serial not below the last
// one applied.
class SignedManifest {
public:
    SignedManifest() = default;
    // Reads both files and checks them; Valid() tells the outcome and Why()
    // the reason when it is not.
    static SignedManifest Load(const std::string& manifestPath, const std::string& signaturePath,
                               const std::string& publicKeyPath, int64_t lastSerial);
    // The same over texts already read.
    static SignedManifest Check(std::string_view text, std::string_view signature,
                                const std::string& publicKeyPath, int64_t lastSerial);

    bool Valid() const { return valid_; }
    const std::string& Why() const { return why_; }
    int64_t Serial() const { return manifest_.serial; }
    const Manifest& Contents() const { return manifest_; }

    // True when the manifest is valid and names `name` with exactly the
    // bytes of the file at `path`; otherwise false, with the reason in `why`.
    bool Vouches(std::string_view name, const std::string& path, std::string& why) const;

private:
    bool valid_ = false;
    std::string why_ = "no manifest came with it";
    Manifest manifest_;
};

} // namespace archive::update
