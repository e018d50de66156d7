// The model of the dialog that adds or edits one person or organisation name.
#include "claims/dialogs/org_person_name_dialog.h"

#include <gtest/gtest.h>

#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Drives the name dialog's model without a window, checking the title and the OK state before and
// after Start, and that typed text is put in upper case.
class NameDialogTest : public testsupport::claims::ShellFixture {};

TEST_F(NameDialogTest, TitleAndOk) {
    COrgPersonNameDialog add;
    EXPECT_EQ(add.Title(), "Name");
    add.Start();
    EXPECT_EQ(add.Title(), "Add Name");
    EXPECT_FALSE(add.OkEnabled());
    add.SetNameText("d");
    EXPECT_TRUE(add.OkEnabled());
    EXPECT_EQ(add.name, "D");
    add.SetNameText("");
    EXPECT_FALSE(add.OkEnabled());

    COrgPersonNameDialog edit;
    // Name and type are filled in before Start, which then shows Edit Name and has OK enabled at
    // once.
    edit.name = "ACME";
    edit.typeIndex = 1;
    edit.Start();
    EXPECT_EQ(edit.Title(), "Edit Name");
    EXPECT_TRUE(edit.OkEnabled());
    edit.SetNameText("acme clinic");
    edit.ChooseType(0);
    EXPECT_EQ(edit.name, "ACME CLINIC");
    EXPECT_EQ(edit.typeIndex, 0);
}

} // namespace
} // namespace corvix
