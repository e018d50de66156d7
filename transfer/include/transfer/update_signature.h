// Checks the detached signature that must come with a delivered update
// program before it may start without asking: a signature over the file's
// bytes, made with the provider's private key, checked against the public
// key the settings name.
#pragma once

#include <string>

namespace transfer {

// True when `signaturePath` holds a valid signature of the bytes of
// `filePath` by the key in the PEM file `publicKeyPath`: SHA-256 with an RSA
// or EC key (as "openssl dgst -sha256 -sign" makes it), or a raw Ed25519 or
// Ed448 signature. Otherwise false, with the reason in `why`.
bool VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                             const std::string& publicKeyPath, std::string& why);

} // namespace transfer
