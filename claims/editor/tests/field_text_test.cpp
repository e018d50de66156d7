// Typing into a form field: the edit box's text written into the page line,
// padded to the field, a short line padded up to it, and a line that ended
// inside the field ended right after the text.
#include <gtest/gtest.h>

#include <string>

#include "claims/editor/claim.h"
#include "claims/editor/editor_doc.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::ShellFixture;

class FieldTextTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Put("ub92_db.dat", "2\n");
    }
};

TEST_F(FieldTextTest, TextGoesIntoTheFieldAndTheLineEndsWhereTheRuleSays) {
    struct Case {
        const char* what;
        std::string line;
        int32_t column, length;
        std::string text;
        std::string expected;
    } cases[] = {
        {"field inside the line", "NAME AB    REST", 5, 5, "ABC", "NAME ABC   REST\n"},
        {"blank text", "NAME AB    REST", 5, 5, "", "NAME       REST\n"},
        {"short line padded up to the field", "0123456789", 40, 6, "XY",
         "0123456789" + std::string(30, ' ') + "XY\n"},
        {"line ending inside the field", "HEAD 0123", 5, 10, "XY", "HEAD XY\n"},
        {"full field ending the line", "HEAD 0123456789", 5, 10, "XY", "HEAD XY        \n"},
        {"text cut to the field", "A  B", 1, 2, "WXYZ", "AWXB\n"},
        {"text growing the line", "KEY AB", 4, 14, "ABCDEFGHIJKLMN", "KEY ABCDEFGHIJKLMN\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("claims/page.txt", "FIRST\r\n" + c.line + "\r\n");
        CClaim claim;
        claim.AllocatePageLines(60);
        ASSERT_TRUE(claim.ReadClaim(Path("claims/page.txt"), -1));
        ApplyFieldText(claim, 2, c.column, c.length, c.text);
        EXPECT_EQ(claim.PageLineText(1), c.expected);
        EXPECT_EQ(claim.PageLineText(0), "FIRST\n");
        EXPECT_EQ(claim.pageChanged, 1);
        EXPECT_EQ(claim.editsPending, 1);
    }
}

TEST_F(FieldTextTest, AFieldReachingPastTheSlotStaysInsideIt) {
    Put("claims/page.txt", "SHORT\r\n");
    CClaim claim;
    claim.AllocatePageLines(12);
    ASSERT_TRUE(claim.ReadClaim(Path("claims/page.txt"), -1));
    ApplyFieldText(claim, 1, 8, 10, "ABCDEFGHIJ");
    EXPECT_EQ(claim.PageLineText(0), "SHORT   ABCD");
    // The next line's slot is untouched.
    EXPECT_EQ(claim.PageLineText(1), " \n");
}

} // namespace
} // namespace corvix
