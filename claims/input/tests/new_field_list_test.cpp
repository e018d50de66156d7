// The new-field list newfield.lst: created empty when missing, read into
// flags, and appended with the fields a file filled that were not listed.
#include "claims/input/new_field_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "claims/input/ub92_form_database.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

// Tests share list_ as the one state: LoadNewFieldList sets its flags, FillFields marks it through
// the form, and SaveNewFieldList writes from it. A test therefore runs load, fill and save in that
// order before it compares the file's bytes.
class NewFieldListTest : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().testMode = true;
    }
    std::string ListPath() const {
        return platform::fs::ResolveCase(Path("claims/cvx/newfield.lst"));
    }
    std::string ListBytes() const {
        std::string bytes;
        // The result of ReadFile is not checked, so an empty string alone does not prove that the
        // file exists. The first test asserts Exists before it compares with "".
        platform::fs::ReadFile(ListPath(), bytes);
        return bytes;
    }
    // A file's claims fill the fields at the given numbers.
    void FillFields(std::initializer_list<int> numbers) {
        auto form = std::make_unique<Ub92FormDatabase>();
        auto record = std::make_unique<Ub92ClaimRecord>();
        // StoreFormLine reaches list_ only through this pointer. The form dies with the call,
        // while list_ keeps the marks for the save.
        form->fieldUse = &list_;
        for (int n : numbers) {
            // The form's fields are indexed by the field number itself, the standard table from 0:
            // number 3 uses fields[3] and StandardFormFields()[2]. Number 0 must not be passed, as
            // 0 - 1 becomes a huge size_t index.
            FormFieldSpec& f = form->fields[static_cast<size_t>(n)];
            f.line = 1;
            f.column = 0;
            f.length = 4;
            f.max_length = StandardFormFields()[static_cast<size_t>(n - 1)].maxLength;
            f.field_number = n;
        }
        StoreFormLine(*form, "FULL", 1, *record);
    }

    NewFieldList list_;
};

TEST_F(NewFieldListTest, AMissingListIsCreatedEmptyAndNewFieldsAreAppended) {
    LoadNewFieldList(list_);
    ASSERT_TRUE(platform::fs::Exists(ListPath()));
    EXPECT_EQ(ListBytes(), "");
    FillFields({17, 3});
    SaveNewFieldList(list_, nullptr);
    // Fields 17 and 3 were filled in that order, but the lines come out by ascending field number,
    // each ended by CR LF.
    EXPECT_EQ(ListBytes(), "3 PRACTICE_CITY on 09/01/2001\r\n17 CID on 09/01/2001\r\n");
}

TEST_F(NewFieldListTest, ListedFieldsAreNotAppendedAgain) {
    Put("claims/cvx/newfield.lst", "3 PRACTICE_CITY on 09/01/2001\r\n17 CID on 09/01/2001\r\n");
    LoadNewFieldList(list_);
    EXPECT_EQ(list_.Flag(3), NewFieldList::kListed);
    EXPECT_EQ(list_.Flag(17), NewFieldList::kListed);
    EXPECT_EQ(list_.Flag(4), NewFieldList::kNotListed);
    FillFields({3, 17, 4});
    SaveNewFieldList(list_, nullptr);
    EXPECT_EQ(ListBytes(), "3 PRACTICE_CITY on 09/01/2001\r\n17 CID on 09/01/2001\r\n"
                           "4 PRACTICE_STATE on 09/01/2001\r\n");
    // The second file reads the list again: field 4 is listed now.
    LoadNewFieldList(list_);
    FillFields({4});
    SaveNewFieldList(list_, nullptr);
    EXPECT_EQ(ListBytes(), "3 PRACTICE_CITY on 09/01/2001\r\n17 CID on 09/01/2001\r\n"
                           "4 PRACTICE_STATE on 09/01/2001\r\n");
}

TEST_F(NewFieldListTest, ReadingStopsAtTheFirstLineOfAnotherShape) {
    Put("claims/cvx/newfield.lst",
        "5 PRACTICE_ZIP on 09/01/2001\n400 NOWHERE on 09/01/2001\n-1 X on 1\n"
        "6 PRACTICE_PHONE at 09/01/2001\n7 WCSSS_1 on 09/01/2001\n");
    LoadNewFieldList(list_);
    EXPECT_EQ(list_.Flag(5), NewFieldList::kListed);
    EXPECT_EQ(list_.Flag(6), NewFieldList::kNotListed);
    // Field 7's line is well formed. That it stays unlisted shows that reading ends at a bad line
    // and does not skip over it.
    EXPECT_EQ(list_.Flag(7), NewFieldList::kNotListed);
}

// Field 0 has no name: its line reads back, and so do the lines after it.
TEST_F(NewFieldListTest, AFieldWithoutANameDoesNotHideTheLinesAfterIt) {
    LoadNewFieldList(list_);
    // The flags are set by hand because FillFields cannot take field 0.
    list_.SetFlag(0, NewFieldList::kNewlyFilled);
    list_.SetFlag(3, NewFieldList::kNewlyFilled);
    SaveNewFieldList(list_, nullptr);
    // The empty name leaves two blanks between the number and "on".
    EXPECT_EQ(ListBytes(), "0  on 09/01/2001\r\n3 PRACTICE_CITY on 09/01/2001\r\n");
    LoadNewFieldList(list_);
    EXPECT_EQ(list_.Flag(0), NewFieldList::kListed);
    EXPECT_EQ(list_.Flag(3), NewFieldList::kListed);
}

TEST_F(NewFieldListTest, TheNameIsTheOneTheFormDatabaseGives) {
    auto form = std::make_unique<Ub92FormDatabase>();
    // The other tests pass no form and get the standard names; here the name must come from the
    // form that is passed.
    form->fields[9].name = "PATIENT_CONTROL_NUMBER";
    list_.SetFlag(9, NewFieldList::kNewlyFilled);
    SaveNewFieldList(list_, form.get());
    EXPECT_EQ(ListBytes(), "9 PATIENT_CONTROL_NUMBER on 09/01/2001\r\n");
}

} // namespace
} // namespace corvix
