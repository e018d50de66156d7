// The transfer key and the [Dialtor] settings of dialtor.ini.
#include "bbs/DialtorSettings.h"

#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using dialtor::MakeTransferKey;

TEST(TransferKey, PartsRepeatInTurnUntilTwentyFourCharacters) {
    struct Case {
        const char* password;
        const char* user;
        const char* filler;
        const char* key;
    } cases[] = {
        // One round is enough: 7 + 5 + 12 characters.
        {"secret1", "user1", "ABCDEFGHIJKL", "secret1USER1ABCDEFGHIJKL"},
        // Short parts: a second round, appended whole.
        {"pw", "ab", "0123456789", "pwAB0123456789pwAB0123456789"},
        {"p", "x", "1234567890", "pX1234567890pX1234567890"},
        // Only ASCII letters change case; digits and signs stay.
        {"Pass", "mIx-3d", "0123456789", "PassMIX-3D0123456789PassMIX-3D0123456789"},
        // An empty part is skipped in every round.
        {"", "", "0123456789", "012345678901234567890123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(MakeTransferKey(c.password, c.user, c.filler), c.key);
    }
    EXPECT_EQ(MakeTransferKey("", "", ""), "");
    EXPECT_GE(MakeTransferKey("a", "b", dialtor::DefaultDialtorSettings().keyFiller).size(), 24u);
}

TEST(DialtorSettings, FileValuesReplaceTheBuiltInOnes) {
    testsupport::common::TempDir dir("dialtor-settings");
    const dialtor::DialtorSettings defaults = dialtor::DefaultDialtorSettings();
    EXPECT_EQ(defaults.validationUser, "tevo4");
    EXPECT_EQ(defaults.validationPassword, "rusk582");
    EXPECT_EQ(defaults.keyFiller.size(), 10u);

    // No file: the built-in values.
    dialtor::DialtorSettings none = dialtor::ReadDialtorSettings(dir / "dialtor.ini");
    EXPECT_EQ(none.validationUser, defaults.validationUser);
    EXPECT_EQ(none.keyFiller, defaults.keyFiller);

    dir.Put("DIALTOR.INI", "[Telephony]\r\nKeyFiller=not this one\r\n"
                           "[dialtor]\r\nvalidationuser=valid9\r\nValidationPassword=\r\n"
                           "KeyFiller=\"0000011111\"\r\n");
    const std::string path = dialtor::DialtorIniPath(dir.path());
    EXPECT_EQ(path, dir / "DIALTOR.INI");
    dialtor::DialtorSettings read = dialtor::ReadDialtorSettings(path);
    EXPECT_EQ(read.validationUser, "valid9");
    EXPECT_EQ(read.validationPassword, "rusk582"); // empty keeps the built-in value
    EXPECT_EQ(read.keyFiller, "0000011111");
}

} // namespace
