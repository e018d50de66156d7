// The release manifest: its form read and written, and its signature checked
// against keys and signatures the openssl program made, with the serial rule.
#include "archive/update/manifest.h"

#include <gtest/gtest.h>

#include "testsupport/archive/update_signer.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

using archive::update::Manifest;
using archive::update::SignedManifest;
using testsupport::archive::UpdateSigner;
using testsupport::common::TempDir;
using testsupport::common::WriteWholeFile;

const std::string kHashA = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
// Upper case on purpose, so that the reading test can show the hash being lowered. Neither hash is
// compared with a file here; the form tests need only 64 hex digits.
const std::string kHashB = "3E23E8160039594A33894F6564E1B1348BBD7A0088D42C4ACB73EEAED59C009D";

TEST(ManifestForm, ReadsWhatAProviderWrites) {
    // Carriage returns, a comment, an empty line and a name with a blank in it are mixed into one
    // text, which must still give one serial and two entries.
    const std::string text = "update-manifest 1\r\n"
                             "# release of 12 March\r\n"
                             "serial 42\r\n"
                             "\r\n"
                             "file 1 " +
                             kHashA + " corvlink\r\nfile 1 " + kHashB + " sub dir/Corvlink.ini\r\n";
    Manifest m;
    std::string why;
    ASSERT_TRUE(archive::update::ParseManifest(text, m, why)) << why;
    EXPECT_EQ(m.serial, 42);
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(m.entries[1].name, "sub dir/Corvlink.ini");
    EXPECT_EQ(m.entries[1].sha256,
              "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d");
    // Found as files are: letter case aside, either separator.
    ASSERT_NE(m.Find("SUB DIR\\corvlink.INI"), nullptr);
    EXPECT_EQ(m.Find("SUB DIR\\corvlink.INI")->sha256, m.entries[1].sha256);
    // The lookup compares the whole path, so the file name without its folder finds nothing.
    EXPECT_EQ(m.Find("corvlink.ini"), nullptr);
    // The text written back has plain newlines, no comment or empty line, and lower-case hashes,
    // while names keep their letter case.
    EXPECT_EQ(archive::update::FormatManifest(m), "update-manifest 1\nserial 42\nfile 1 " + kHashA +
                                                      " corvlink\nfile 1 " + m.entries[1].sha256 +
                                                      " sub dir/Corvlink.ini\n");
}

TEST(ManifestForm, RefusesWhatIsNotOne) {
    const std::string head = "update-manifest 1\nserial 3\n";
    const struct {
        std::string text;
        std::string why;
    } cases[] = {
        {"", "the text is not an update manifest"},
        {"update-manifest 2\nserial 3\n", "the text is not an update manifest"},
        {"update-manifest 1\n", "the manifest gives no serial"},
        {"update-manifest 1\nserial 0\n", "line 2 of the manifest has no serial of 1 or more"},
        {"update-manifest 1\nserial -4\n", "line 2 of the manifest has no serial of 1 or more"},
        {head + "serial 4\n", "line 3 of the manifest gives a second serial"},
        {head + "file x " + kHashA + " a\n", "line 3 of the manifest has no size"},
        {head + "file 1 " + kHashA.substr(1) + " a\n", "line 3 of the manifest has no SHA-256"},
        {head + "file 1 " + kHashA + " \n", "line 3 of the manifest names no file"},
        {head + "file 1 " + kHashA + " a\nfile 1 " + kHashA + " A\n",
         "line 4 of the manifest names A a second time"},
        {head + "run rm -rf\n", "line 3 of the manifest is not understood"},
    };
    for (const auto& c : cases) {
        // Prints the text of the case with a failure, since the loop runs them all through the
        // same two checks.
        SCOPED_TRACE(c.text);
        Manifest m;
        std::string why;
        EXPECT_FALSE(archive::update::ParseManifest(c.text, m, why));
        EXPECT_EQ(why, c.why);
    }
}

// Signed as a provider signs: with the openssl program, by each kind of key
// the programs take.
TEST(SignedManifestTest, VouchesOnlyForTheNamedBytesOfACurrentRelease) {
    // Ec and Rsa keys take the SHA-256 branch of VerifySignature, Ed25519 the one without a
    // digest, so both need a run.
    for (UpdateSigner::Key key :
         {UpdateSigner::Key::Ec, UpdateSigner::Key::Rsa, UpdateSigner::Key::Ed25519}) {
        SCOPED_TRACE(static_cast<int>(key));
        TempDir dir{"manifest"};
        UpdateSigner signer(dir / "keys", dir / "update.pub", key);
        // The two contents have the same length and differ only in the case of the last letter.
        // The size check cannot tell them apart, so the hash must.
        dir.Put("corvlink", "the new front end");
        dir.Put("other", "the new front enD");
        dir.Put("release/.keep", "");
        signer.WriteSigned(dir / "release", 7, {{"corvlink", dir / "corvlink"}});
        const std::string manifest = dir / "release/update.manifest";
        const std::string signature = dir / "release/update.manifest.sig";

        // The last serial applied equals the manifest's own, the lowest release still accepted.
        const SignedManifest m = SignedManifest::Load(manifest, signature, dir / "update.pub", 7);
        ASSERT_TRUE(m.Valid()) << m.Why();
        EXPECT_EQ(m.Serial(), 7);
        std::string why;
        EXPECT_TRUE(m.Vouches("corvlink", dir / "corvlink", why)) << why;
        // The same bytes under another program's name.
        EXPECT_FALSE(m.Vouches("corvix", dir / "corvlink", why));
        EXPECT_EQ(why, "the signed manifest does not name it");
        // Other bytes of the same size under the named name.
        EXPECT_FALSE(m.Vouches("corvlink", dir / "other", why));
        EXPECT_EQ(why, "its bytes are not the ones the signed manifest names");

        // A later release was applied already: this one is older.
        const SignedManifest older =
            SignedManifest::Load(manifest, signature, dir / "update.pub", 8);
        EXPECT_FALSE(older.Valid());
        EXPECT_EQ(older.Why(), "its release 7 is older than release 8, the last applied");
        // Name and bytes both match here, so the refusal can come only from the manifest being
        // invalid.
        EXPECT_FALSE(older.Vouches("corvlink", dir / "corvlink", why));

        // One byte of the manifest changed: the signature no longer holds.
        std::string text = testsupport::common::ReadWholeFile(manifest);
        // The edited text is still a well-formed manifest, and the last serial of 0 passed below
        // rules out a refusal for age. Only the signature is left to catch the change.
        text.replace(text.find("serial 7"), 8, "serial 9");
        WriteWholeFile(manifest, text);
        const SignedManifest changed =
            SignedManifest::Load(manifest, signature, dir / "update.pub", 0);
        EXPECT_FALSE(changed.Valid());
        EXPECT_EQ(changed.Why(), "the signature does not match the manifest");
    }
}

// Each case changes one thing and expects its own reason, so a refusal on other grounds does not
// count as a pass.
TEST(SignedManifestTest, AnotherKeyOrNoKeyOrNoSignatureVouchesForNothing) {
    TempDir dir{"manifest"};
    UpdateSigner provider(dir / "keys", dir / "update.pub");
    UpdateSigner stranger(dir / "other-keys", dir / "stranger.pub");
    dir.Put("corvix", "program");
    // The manifest is signed by the stranger and then checked with the provider's key, so what
    // fails is the match between signature and key, not the form of either.
    stranger.WriteSigned(dir.path(), 1, {{"corvix", dir / "corvix"}});
    const std::string manifest = dir / "update.manifest";
    const std::string signature = dir / "update.manifest.sig";
    EXPECT_EQ(SignedManifest::Load(manifest, signature, dir / "update.pub", 0).Why(),
              "the signature does not match the manifest");
    // An empty key path is refused before the signature is looked at, so the stranger's signature
    // does not affect this reason.
    EXPECT_EQ(SignedManifest::Load(manifest, signature, "", 0).Why(),
              "no public key is configured");
    // The manifest is there and is read first, so the reason names the signature as what is
    // lacking.
    EXPECT_EQ(SignedManifest::Load(manifest, dir / "missing.sig", dir / "update.pub", 0).Why(),
              "the manifest comes without its signature");
    // An empty signature file differs from an absent one: Load can read it, and VerifySignature
    // then refuses it for its size.
    WriteWholeFile(signature, "");
    EXPECT_EQ(SignedManifest::Load(manifest, signature, dir / "update.pub", 0).Why(),
              "the signature is not a signature");
    // A default object already carries a reason, so a caller that was given no manifest can report
    // it like any other refusal.
    EXPECT_EQ(SignedManifest().Why(), "no manifest came with it");
}

} // namespace
