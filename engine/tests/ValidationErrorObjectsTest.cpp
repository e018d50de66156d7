// Validation error objects over records made by hand.
#include "CValidationErrorList.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Each getter is checked against a distinct value, so two swapped fields would show up: 4 is the
// segment number and 1037 the error number.
TEST(ValidationErrorObjects, TextsStopAtAZeroAndNarrowTextsAreWindows1252) {
    std::vector<msglib::ValidationError> records;
    // The length of 10 (3 + 1 + 6) is needed to get "hidden" into the record; without it the
    // literal would end at the zero and the cut would go untested. Byte E9 is U+00E9 in
    // Windows-1252.
    records.emplace_back("A/F\xE9", std::u16string(u"Bad\0hidden", 10), 1037, 4, "0.1");
    ComPtr<IValidationErrorList> list;
    ASSERT_EQ(NewValidationErrorList(std::move(records), list.out()), S_OK);
    ComPtr<IValidationError> e;
    ASSERT_EQ(list->Item(0, e.out()), S_OK);
    Bstr text, path, numerical;
    EXPECT_EQ(e->get_Error(text.out()), S_OK);
    EXPECT_EQ(text.view(), u"Bad");
    EXPECT_EQ(e->get_Path(path.out()), S_OK);
    EXPECT_EQ(path.view(), u"A/F\u00E9");
    EXPECT_EQ(e->get_NumericalPath(numerical.out()), S_OK);
    EXPECT_EQ(numerical.view(), u"0.1");
    LONG number = 0;
    EXPECT_EQ(e->get_SegmentNumber(&number), S_OK);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(e->get_ErrorNumber(&number), S_OK);
    EXPECT_EQ(number, 1037);
    EXPECT_EQ(e->get_Error(nullptr), E_POINTER);
}

} // namespace
} // namespace engine
