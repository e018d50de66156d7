// The provider's dial-in number from dialtor.ini, and the built-in one it
// falls back to.
#include "platform/telephony/dial_in_numbers.h"

#include <gtest/gtest.h>

#include "testsupport/common/temp_dir.h"

namespace {

using platform::telephony::kBuiltInDialInNumber;
using platform::telephony::ProviderDialInNumber;

TEST(DialInNumbers, ProviderDialInNumberFallsBackToTheBuiltInNumber) {
    testsupport::common::TempDir dir("bbs-numbers");
    EXPECT_EQ(ProviderDialInNumber(dir.path()), kBuiltInDialInNumber);
    dir.Put("dialtor.ini", "[Dialing]\r\nDefaultNumber= 1 888 555 0199 \r\n");
    EXPECT_EQ(ProviderDialInNumber(dir.path()), "1 888 555 0199");
    // Hyphen and letters make "555-CALL" undialable, so the whole value is dropped for the
    // built-in number instead of being cut down to its digits.
    dir.Put("dialtor.ini", "[Dialing]\r\nDefaultNumber=555-CALL\r\n");
    EXPECT_EQ(ProviderDialInNumber(dir.path()), kBuiltInDialInNumber);
}

TEST(DialInNumbers, OnlyDigitsAndBlanksAreDialable) {
    EXPECT_TRUE(platform::telephony::IsDialable("1 800 555 0142"));
    // Empty text passes, because the check only looks for characters it does not allow.
    EXPECT_TRUE(platform::telephony::IsDialable(""));
    // A space is the only blank allowed, so a tab fails, and so does the comma that
    // CleanDialString keeps.
    for (const char* bad : {"555-0142", "(800)5550142", "555\t0142", "9,5550142"})
        EXPECT_FALSE(platform::telephony::IsDialable(bad)) << bad;
}

} // namespace
