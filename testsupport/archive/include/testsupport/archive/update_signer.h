// A provider's update key and its signed release manifests, made the way a
// provider makes them: the key pair and the signature by the openssl
// program, each file's SHA-256 by sha256sum, and the manifest's lines
// written out here, so that the programs' reading of them is checked
// against an independent writer. Every road that applies updates is tested
// with it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/common/files.h"
#include "testsupport/common/run_program.h"

namespace testsupport::archive {

class UpdateSigner {
public:
    enum class Key { Ec, Rsa, Ed25519 };

    // Makes a private key in `keysDir` (made when missing) and writes its
    // public half, PEM, to `publicKeyPath`.
    UpdateSigner(std::string keysDir, const std::string& publicKeyPath, Key key = Key::Ec)
        : keys_(std::move(keysDir)), key_(key) {
        std::filesystem::create_directories(keys_);
        std::vector<std::string> generate{"openssl", "genpkey", "-algorithm"};
        if (key == Key::Ec)
            generate.insert(generate.end(), {"EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
        else if (key == Key::Rsa)
            generate.insert(generate.end(), {"RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
        else
            generate.push_back("ED25519");
        generate.insert(generate.end(), {"-out", PrivateKey()});
        Run(generate);
        Run({"openssl", "pkey", "-in", PrivateKey(), "-pubout", "-out", publicKeyPath});
    }

    std::string PrivateKey() const { return keys_ + "/provider.key"; }

    // The manifest of a release: `serial`, and each file as (its name in the
    // package, the path of its bytes).
    std::string Manifest(long long serial,
                         const std::vector<std::pair<std::string, std::string>>& files) const {
        std::string text = "update-manifest 1\nserial " + std::to_string(serial) + "\n";
        for (const auto& [name, path] : files) {
            const std::string sum = Run({"sha256sum", "-b", path}).substr(0, 64);
            text += "file " + std::to_string(std::filesystem::file_size(path)) + " " + sum + " " +
                    name + "\n";
        }
        return text;
    }

    // Signs the file `manifestPath` into `signaturePath`.
    void Sign(const std::string& manifestPath, const std::string& signaturePath) const {
        if (key_ == Key::Ed25519)
            Run({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", PrivateKey(), "-in",
                 manifestPath, "-out", signaturePath});
        else
            Run({"openssl", "dgst", "-sha256", "-sign", PrivateKey(), "-out", signaturePath,
                 manifestPath});
    }

    // Writes the manifest of `files` with `serial` and its signature into
    // `dir` under the names they travel under ("update.manifest" and
    // "update.manifest.sig"); returns the manifest's path.
    std::string WriteSigned(const std::string& dir, long long serial,
                            const std::vector<std::pair<std::string, std::string>>& files) const {
        const std::string manifest = dir + "/update.manifest";
        testsupport::common::WriteWholeFile(manifest, Manifest(serial, files));
        Sign(manifest, dir + "/update.manifest.sig");
        return manifest;
    }

private:
    // Runs a program found on the search path.
    static std::string Run(const std::vector<std::string>& argv) {
        std::vector<std::string> found{"/usr/bin/env"};
        found.insert(found.end(), argv.begin(), argv.end());
        const testsupport::common::ProgramOutcome r = testsupport::common::RunProgram(found);
        if (r.exitCode != 0)
            throw std::runtime_error(argv[0] + " " + argv[1] + " failed: " + r.err);
        return r.out;
    }

    std::string keys_;
    Key key_;
};

} // namespace testsupport::archive
