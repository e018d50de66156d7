// The claim-list builder's own rules: the New Mexico Medicaid provider
// numbers, the Cimarron family, and a form of no lines per page. Whole files
// are checked through ub92dump against goldens.
#include "claims/input/print_image_claim_list.h"
#include <cctype>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "claims/record/carrier_class.h"
#include "claims/shell/progress_display.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

TEST(PadMedicaidIdToNine, NewMexicoMedicaidIdsHaveNineDigits) {
    struct Case {
        const char* id;
        int32_t carrierClass;
        int32_t state;
        const char* expected;
    };
    const Case cases[] = {
        {"12345", CARR_MEDICAID, 33, "000012345"},
        {"0123456789", CARR_MEDICAID, 33, "123456789"},
        {"1234567890", CARR_MEDICAID, 33, "1234567890"},
        {"", CARR_CONSULTEC, 33, "000000000"},
        {"123456789", CARR_CONSULTEC, 33, "123456789"},
        {"12345", CARR_MEDICAID, 32, "12345"},
        {"12345", CARR_MEDICARE, 33, "12345"},
        {"00000000001", CARR_CONSULTEC, 33, "000000001"},
    };
    for (const Case& c : cases) {
        std::string id = c.id;
        PadMedicaidIdToNine(id, c.carrierClass, c.state);
        EXPECT_EQ(id, c.expected) << c.id << " " << c.carrierClass << " " << c.state;
    }
}

class RecordingProgress : public ProgressDisplay {
public:
    void SetStatusLine(std::string_view text) override {
        events.push_back("status " + std::string(text));
    }
    void SetPhaseLine(std::string_view text) override {
        events.push_back("phase " + std::string(text));
    }
    void SetClaimCounter(std::string_view text) override {
        events.push_back("claim " + std::string(text));
    }
    void SetOfCounter(std::string_view text) override {
        events.push_back("of " + std::string(text));
    }
    std::vector<std::string> events;
};

class ClaimListTest : public testsupport::claims::ShellFixture {};

// A form of no lines per page reads no line; the builder must still end.
TEST_F(ClaimListTest, AFormOfNoLinesEndsAtOnce) {
    Put("ub.txt", "131 850123456\n");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("ub.txt"), "r"));
    auto form = std::make_unique<Ub92FormDatabase>();
    auto record = std::make_unique<Ub92ClaimRecord>();
    CInsuranceTable insurances;
    CInsuranceFileTable files;
    CInsOpt options;
    PrintImageClaimListContext context{&insurances, &files, &options, nullptr};
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    RecordingProgress progress;
    SetCurrentInputFile("ub", ".txt");
    EXPECT_TRUE(BuildPrintImageClaimList(&progress, file, *form, *record, context, list, first));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(first, nullptr);
    const std::vector<std::string> expected = {"claim ", "of ", "phase Building claim list",
                                               "phase Sorting claim list", "of 0"};
    EXPECT_EQ(progress.events, expected);
}

// A page whose payer has no insurance (nor a file) is shown in both boxes
// and left out of the list, and building goes on with the next page.
TEST_F(ClaimListTest, APageWithoutAnInsuranceIsLeftOut) {
    auto form = std::make_unique<Ub92FormDatabase>();
    form->linesPerPage = 2;
    auto place = [&](int number, int line, int column, int length) {
        FormFieldSpec& f = form->fields[static_cast<size_t>(number)];
        f = FormFieldSpec{};
        f.line = line;
        f.column = column;
        f.length = length;
        f.max_length = StandardFormFields()[static_cast<size_t>(number - 1)].maxLength;
        f.field_number = number;
    };
    place(10, 1, 0, 6);   // TYPE_OF_BILL
    place(12, 1, 10, 17); // FEDERAL_TAX_ID
    place(98, 2, 0, 4);   // REVENUE_CODE_1
    place(213, 2, 10, 8); // TOTAL_CHARGES_1
    Put("ub.txt", "131       850123456\n0001      10.00\n"
                  "131       850123456\n0001      10.00\n");
    platform::fs::TextFile file;
    ASSERT_TRUE(file.Open(Path("ub.txt"), "r"));
    auto record = std::make_unique<Ub92ClaimRecord>();
    // Only Medicare has an insurance and a file; a blank payer is looked up
    // as paper, which has neither.
    CInsuranceTable insurances;
    insurances.Build({{2, CARR_MEDICARE, 33, CARR_MEDICARE, 33, "UBDOC2", 0, 'C', "MEDICARE"}});
    CInsuranceFileTable files;
    InsuranceFileStruct medicare;
    medicare.carrierId = CARR_MEDICARE;
    medicare.stateId = 33;
    files.Build(insurances, {medicare});
    const size_t boxesBefore = prompter_.History().size();
    CInsOpt options;
    PrintImageClaimListContext context{&insurances, &files, &options, nullptr};
    Ub92ClaimList list;
    CInsuranceFile* first = nullptr;
    SetCurrentInputFile("ub", ".txt");
    EXPECT_TRUE(BuildPrintImageClaimList(nullptr, file, *form, *record, context, list, first));
    EXPECT_EQ(list.Count(), 0u);
    const std::vector<std::string> boxes = {
        "Can't find insurance in list!!!", "Can't find insurance file in list!!!",
        "Can't find insurance in list!!!", "Can't find insurance file in list!!!"};
    std::vector<std::string> shown = prompter_.Texts();
    shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(boxesBefore));
    EXPECT_EQ(shown, boxes);
}

// The list pass keeps each page it read whole, every line as the print-line
// reader gives it, with where the page ends; a page it did not read whole
// (the file ended within it) is not kept, nor a page past the bound.
TEST_F(ClaimListTest, PagesReadWholeAreKeptForTheClaimPass) {
    auto form = std::make_unique<Ub92FormDatabase>();
    form->linesPerPage = 2;
    FormFieldSpec& bill = form->fields[10];
    bill.line = 1;
    bill.length = 6;
    bill.max_length = 6;
    bill.field_number = 10;
    const std::string first = "131       850123456\r\n0001,     10.00\r\n";
    const std::string second = "131 " + std::string(400, 'x') + "\r\nlower\tcase\n";
    Put("ub.txt", first + second + "131\r\n");
    CInsuranceTable insurances;
    CInsuranceFileTable files;
    CInsOpt options;
    SetCurrentInputFile("ub", ".txt");
    for (const size_t bound : {PrintImagePages::kDefaultBound, size_t{34}}) {
        SCOPED_TRACE(bound);
        platform::fs::TextFile file;
        ASSERT_TRUE(file.Open(Path("ub.txt"), "r"));
        auto record = std::make_unique<Ub92ClaimRecord>();
        PrintImagePages pages(bound);
        PrintImageClaimListContext context{&insurances, &files, &options, nullptr};
        context.pages = &pages;
        Ub92ClaimList list;
        CInsuranceFile* firstFile = nullptr;
        BuildPrintImageClaimList(nullptr, file, *form, *record, context, list, firstFile);

        const int64_t secondAt = static_cast<int64_t>(first.size());
        const int64_t thirdAt = secondAt + static_cast<int64_t>(second.size());
        const PrintImagePages::Page* page = pages.Find(0);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->end, secondAt);
        ASSERT_EQ(page->lines, 2u);
        EXPECT_EQ(pages.Line(*page, 0), "131       850123456");
        EXPECT_EQ(pages.Line(*page, 1), "0001,     10.00");
        EXPECT_FALSE(pages.Cut(*page, 0));
        // The claim pass cuts the fields by whether a line holds a comma.
        EXPECT_FALSE(pages.HasComma(*page, 0));
        EXPECT_TRUE(pages.HasComma(*page, 1));
        EXPECT_EQ(pages.Find(1), nullptr);
        EXPECT_EQ(pages.Find(thirdAt), nullptr) << "the file ended within the page";
        page = pages.Find(secondAt);
        if (bound < PrintImagePages::kDefaultBound) {
            EXPECT_EQ(page, nullptr) << "past the bound";
            continue;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->end, thirdAt);
        EXPECT_EQ(pages.Line(*page, 0), "131 " + std::string(346, 'X'));
        EXPECT_TRUE(pages.Cut(*page, 0));
        EXPECT_EQ(pages.Line(*page, 1), "LOWER        CASE");
        EXPECT_FALSE(pages.Cut(*page, 1));
        EXPECT_FALSE(pages.HasComma(*page, 0));
        EXPECT_FALSE(pages.HasComma(*page, 1));
    }
}

// The kept pages of one file serve the next file's list pass with only that
// file's pages: a larger file first, then a smaller one, then a larger one
// again.
TEST_F(ClaimListTest, KeptPagesHoldOnlyTheLastFilesPages) {
    auto form = std::make_unique<Ub92FormDatabase>();
    form->linesPerPage = 2;
    const auto pageOf = [](char c) {
        return std::string(40, c) + "\r\n" + std::string(30, static_cast<char>(c + 1)) + "\r\n";
    };
    const std::string large = pageOf('A') + pageOf('C') + pageOf('E');
    const std::string small = pageOf('a');
    const std::string larger = large + pageOf('G');
    CInsuranceTable insurances;
    CInsuranceFileTable files;
    CInsOpt options;
    PrintImagePages pages;
    for (const std::string* text : {&large, &small, &larger}) {
        Put("ub.txt", *text);
        SetCurrentInputFile("ub", ".txt");
        platform::fs::TextFile file;
        ASSERT_TRUE(file.Open(Path("ub.txt"), "r"));
        auto record = std::make_unique<Ub92ClaimRecord>();
        PrintImageClaimListContext context{&insurances, &files, &options, nullptr};
        context.pages = &pages;
        Ub92ClaimList list;
        CInsuranceFile* firstFile = nullptr;
        BuildPrintImageClaimList(nullptr, file, *form, *record, context, list, firstFile);
        file.Close();

        const size_t pageBytes = small.size();
        const size_t count = text->size() / pageBytes;
        for (size_t n = 0; n < 5; ++n) {
            SCOPED_TRACE(testing::Message() << text->size() << " page " << n);
            const PrintImagePages::Page* page = pages.Find(static_cast<int64_t>(n * pageBytes));
            if (n >= count) {
                EXPECT_EQ(page, nullptr);
                continue;
            }
            ASSERT_NE(page, nullptr);
            const char c = (*text)[n * pageBytes];
            EXPECT_EQ(pages.Line(*page, 0), std::string(40, static_cast<char>(std::toupper(c))));
            EXPECT_EQ(pages.Line(*page, 1),
                      std::string(30, static_cast<char>(std::toupper(c + 1))));
        }
    }
}

} // namespace
} // namespace corvix
