// The Find dialog's model over a processed day whose claim files carry a
// few names: page A (CLM1, claim 1 page 1) "SMITH" in the practice name on
// its first line, "SMITH-1" in the patient control number and "SMITH, JOHN"
// in the patient name on line 2; page B (CLM1, claim 1 page 2) "Smith, Ann"
// as patient name; page C (CLM1, claim 2) "SMITH" as a printed label after
// the last field of line 2; page D (CLM2) "SMITHERS, AL" as patient name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "claims/editor/find_dlg.h"
#include "editor_fixture.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"

namespace corvix::testing {
namespace {

// The panes as the dialog sees them: every mark and repaint, with the
// scroll-to-highlight flag of the moment.
class RecordingFindPanes final : public FindPanes {
public:
    explicit RecordingFindPanes(CEditorDoc*& doc) : doc_(doc) {}
    void SetSearchMark(int32_t column, int32_t line, int32_t length) override {
        marks.emplace_back(column, line, length);
    }
    void RepaintSummary() override { summaryRepaints.push_back(doc_->scrollToHighlight); }
    void RepaintClaim() override { claimRepaints.push_back(doc_->scrollToHighlight); }

    std::vector<std::tuple<int32_t, int32_t, int32_t>> marks;
    std::vector<int> summaryRepaints;
    std::vector<int> claimRepaints;

private:
    CEditorDoc*& doc_;
};

class FindDlgTest : public EditorFixture {
protected:
    // Writes `text` into line `line` (1-based) of page `page` at column
    // `column` (0-based), padding a short line with blanks.
    void Place(std::string& bytes, int page, int line, int32_t column, const std::string& text) {
        size_t at = 0;
        for (int n = 0; n < page * linesPerPage_ + line - 1; ++n)
            at = bytes.find('\n', at) + 1;
        const size_t end = bytes.find("\r\n", at);
        std::string content = bytes.substr(at, end - at);
        if (content.size() < static_cast<size_t>(column) + text.size())
            content.resize(static_cast<size_t>(column) + text.size(), ' ');
        content.replace(static_cast<size_t>(column), text.size(), text);
        bytes.replace(at, end - at, content);
    }
    int32_t Record(const std::string& name) const {
        for (size_t i = 0; i < form_.fields.size(); ++i)
            if (form_.fields[i].name == name) return static_cast<int32_t>(i);
        return -1;
    }
    const FormFieldSpec& Field(const std::string& name) const {
        return form_.fields[static_cast<size_t>(Record(name))];
    }
    // Two columns after the last field of line 2 ends: no field of records
    // 0 to 227 holds it, its end included.
    int32_t LabelColumn() const {
        int32_t end = 0;
        for (int32_t i = 0; i < kFindRecordCount; ++i)
            if (form_.fields[static_cast<size_t>(i)].line == 2)
                end = std::max(end, form_.fields[static_cast<size_t>(i)].column +
                                        form_.fields[static_cast<size_t>(i)].length);
        return end + 2;
    }

    void ChangeClaimFiles(std::string& clm1, std::string& clm2) override {
        Place(clm1, 0, 1, Field("PRACTICE_NAME").column + 10, "SMITH");
        Place(clm1, 0, 2, Field("PATIENT_CONTROL_NUMBER").column + 1, "SMITH-1");
        Place(clm1, 0, 2, Field("PATIENT_NAME").column + 1, "SMITH, JOHN");
        Place(clm1, 1, 2, Field("PATIENT_NAME").column + 1, "Smith, Ann");
        Place(clm1, 2, 2, LabelColumn(), "SMITH");
        Place(clm2, 0, 2, Field("PATIENT_NAME").column + 1, "SMITHERS, AL");
    }

    void OpenFind() {
        Open();
        docPointer_ = doc_.get();
        find_ = std::make_unique<CFindDlg>(*doc_, &panes_);
        find_->OnInitDialog();
    }
    std::string Tag() const { return PageLines()[0].substr(0, 3); }
    std::string LastMessage() const {
        return frame_.messages.empty() ? std::string("(none)") : frame_.messages.back();
    }

    CEditorDoc* docPointer_ = nullptr;
    RecordingFindPanes panes_{docPointer_};
    std::unique_ptr<CFindDlg> find_;
};

// Where one Find stops: the file, page and tag of the page shown and the
// name of the found field ("" for none).
struct Stop {
    int32_t file;
    int32_t page;
    const char* tag;
    const char* field;
};

struct FindCase {
    const char* name;
    const char* fieldText;
    std::vector<Stop> stops;
};

TEST_F(FindDlgTest, FindNextVisitsEveryMatchInOrderThenReportsTheEndWithoutWrapping) {
    const std::vector<FindCase> cases = {
        {"all fields",
         kAllFieldsEntry,
         {{0, 0, "AL1", "PRACTICE_NAME"},
          {0, 0, "AL1", "PATIENT_CONTROL_NUMBER"},
          {0, 0, "AL1", "PATIENT_NAME"},
          {0, 1, "BL1", "PATIENT_NAME"},
          {0, 2, "CL1", ""},
          {1, 0, "DL1", "PATIENT_NAME"}}},
        // The first line holds no part of the patient name, the control
        // number is another field, and the label is no field at all.
        {"patient name",
         "PATIENT_NAME",
         {{0, 0, "AL1", "PATIENT_NAME"},
          {0, 1, "BL1", "PATIENT_NAME"},
          {1, 0, "DL1", "PATIENT_NAME"}}},
        {"empty field text", "", {{0, 0, "AL1", "PRACTICE_NAME"}}},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFind();
        find_->fieldText = c.fieldText;
        find_->SetSearchText("smith");
        for (size_t n = 0; n < c.stops.size(); ++n) {
            SCOPED_TRACE("stop " + std::to_string(n + 1));
            const Stop& stop = c.stops[n];
            if (n == 0)
                find_->OnFind();
            else
                find_->OnFindNext();
            EXPECT_EQ(doc_->Claim()->currentFileIndex, stop.file);
            EXPECT_EQ(doc_->currentPage, stop.page);
            EXPECT_EQ(Tag(), stop.tag);
            EXPECT_EQ(find_->FoundField(), *stop.field == '\0' ? 0 : Record(stop.field));
            EXPECT_EQ(LastMessage(), "");
            EXPECT_EQ(panes_.claimRepaints.back(), 1);
            EXPECT_EQ(doc_->scrollToHighlight, 0);
        }
        if (c.stops.size() < 3) continue;
        // The end, twice; the page and the found field stay.
        const Stop& last = c.stops.back();
        for (int again = 0; again < 2; ++again) {
            find_->OnFindNext();
            EXPECT_EQ(LastMessage(), kEndOfClaimsText);
            EXPECT_EQ(doc_->Claim()->currentFileIndex, last.file);
            EXPECT_EQ(doc_->currentPage, last.page);
            EXPECT_EQ(find_->FoundField(), Record(last.field));
        }
    }
}

TEST_F(FindDlgTest, TheFoundPageSetsTheClaimFlagsAndClearsTheSelectedError) {
    OpenFind();
    doc_->OnGoToNextError();
    ASSERT_GT(doc_->errorDisplayState, 0);
    const int clears = views_->clears;
    find_->SetSearchText("SMITHERS");
    find_->OnFind();
    EXPECT_EQ(Tag(), "DL1");
    // A found page shows the found field alone: no error stays selected.
    EXPECT_EQ(doc_->errorDisplayState, 0);
    EXPECT_EQ(views_->clears, clears + 1);
    EXPECT_EQ(frame_.flags.noNextClaim, 1);
    EXPECT_EQ(frame_.flags.noPreviousClaim, 0);
    // Nothing before it: Find First and a fresh Find Next agree.
    find_->SetSearchText("smith, j");
    find_->OnFindNext();
    EXPECT_EQ(Tag(), "AL1");
    EXPECT_EQ(find_->FoundField(), Record("PATIENT_NAME"));
    EXPECT_EQ(frame_.flags.noPreviousClaim, 1);
    EXPECT_EQ(frame_.flags.noNextClaim, 0);
}

TEST_F(FindDlgTest, AChangedSearchTextStartsOver) {
    OpenFind();
    find_->SetSearchText("smith");
    find_->OnFind();
    find_->OnFindNext();
    find_->OnFindNext();
    ASSERT_EQ(find_->FoundField(), Record("PATIENT_NAME"));
    find_->SetSearchText("smit");
    EXPECT_EQ(find_->FoundField(), 0);
    find_->OnFindNext();
    EXPECT_EQ(Tag(), "AL1");
    EXPECT_EQ(find_->FoundField(), Record("PRACTICE_NAME"));
    // The same text again is no change.
    find_->SetSearchText("smit");
    find_->OnFindNext();
    EXPECT_EQ(find_->FoundField(), Record("PATIENT_CONTROL_NUMBER"));
}

TEST_F(FindDlgTest, TextTypedButNotSavedIsNotFoundAndIsWrittenBackBeforeAnotherPageOpens) {
    OpenFind();
    const FormFieldSpec& field = Field("PATIENT_NAME");
    ApplyFieldText(*doc_->Claim(), field.line, field.column, field.length, "ZORRO");
    find_->SetSearchText("zorro");
    find_->OnFind();
    EXPECT_EQ(LastMessage(), kEndOfClaimsText);
    find_->SetSearchText("smith, ann");
    find_->OnFind();
    EXPECT_EQ(Tag(), "BL1");
    EXPECT_NE(Read("claims/cvx/CLM1.edi").find("ZORRO"), std::string::npos);
    EXPECT_EQ(Read("claims/CLM1.TXT").find("ZORRO"), std::string::npos);
    // Still only the claim files are searched.
    find_->SetSearchText("zorro");
    find_->OnFind();
    EXPECT_EQ(LastMessage(), kEndOfClaimsText);
}

TEST_F(FindDlgTest, AClaimFileThatCannotBeOpenedIsPassedOver) {
    OpenFind();
    ASSERT_TRUE(platform::fs::RemoveFile(Path("claims/CLM1.TXT")).ok());
    find_->SetSearchText("smith");
    find_->OnFind();
    EXPECT_EQ(Tag(), "DL1");
    EXPECT_EQ(find_->FoundField(), Record("PATIENT_NAME"));
    EXPECT_TRUE(prompter_.History().empty());
}

TEST_F(FindDlgTest, APageTheClaimListDoesNotHoldIsNotShownAsAnother) {
    OpenFind();
    // A page added to CLM2 after the run listed its pages.
    std::string bytes = Read("claims/CLM2.TXT");
    for (int line = 1; line <= linesPerPage_; ++line)
        bytes += line == 1 ? "GHOST\r\n" : "\r\n";
    Put("claims/CLM2.TXT", bytes);
    find_->SetSearchText("ghost");
    find_->OnFind();
    EXPECT_EQ(LastMessage(), kEndOfClaimsText);
    EXPECT_EQ(Tag(), "AL1");
    EXPECT_TRUE(panes_.claimRepaints.empty());
}

TEST_F(FindDlgTest, TheSummaryIsSearchedLineByLineAndMarkedUntilItsEnd) {
    OpenFind();
    // Every occurrence of the text in the summary, as an independent
    // reading of the file gives them.
    std::vector<std::pair<int32_t, int32_t>> expected;
    {
        const std::string bytes = Read("claims/cvx/" + summaryName_);
        int32_t n = 0;
        for (size_t at = 0; at < bytes.size(); ++n) {
            const size_t lf = bytes.find('\n', at);
            std::string line = bytes.substr(at, lf - at);
            for (char& ch : line)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            for (size_t col = line.find("MESSAGE OF"); col != std::string::npos;
                 col = line.find("MESSAGE OF", col + 10))
                expected.emplace_back(static_cast<int32_t>(col), n);
            at = lf == std::string::npos ? bytes.size() : lf + 1;
        }
    }
    ASSERT_EQ(expected.size(), 4u);
    find_->ChooseSummary();
    EXPECT_EQ(find_->claimsChoice, -1);
    find_->SetSearchText("Message Of");
    for (size_t n = 0; n < expected.size(); ++n) {
        if (n == 0)
            find_->OnFind();
        else
            find_->OnFindNext();
        ASSERT_EQ(panes_.marks.size(), n + 1);
        EXPECT_EQ(panes_.marks.back(), std::make_tuple(expected[n].first, expected[n].second, 10));
        EXPECT_EQ(panes_.summaryRepaints.back(), 1);
        EXPECT_EQ(LastMessage(), "");
    }
    for (int again = 0; again < 2; ++again) {
        find_->OnFindNext();
        EXPECT_EQ(LastMessage(), kEndOfFileText);
        EXPECT_EQ(panes_.marks.size(), expected.size());
    }
    // Find First starts from the top again; the claims stay untouched.
    find_->OnFind();
    EXPECT_EQ(panes_.marks.back(), std::make_tuple(expected[0].first, expected[0].second, 10));
    EXPECT_TRUE(panes_.claimRepaints.empty());

    // A summary that went away is said so.
    ASSERT_TRUE(platform::fs::RemoveFile(SummaryPath()).ok());
    find_->OnFindNext();
    ASSERT_EQ(prompter_.History().size(), 1u);
    EXPECT_EQ(prompter_.History()[0].text, "Could not open file: " + SummaryPath());
    EXPECT_EQ(prompter_.History()[0].icon, platform::prompt::Icon::Warning);
}

TEST_F(FindDlgTest, ASearchTextOfBlanksOnlyMovesForward) {
    OpenFind();
    find_->ChooseSummary();
    find_->SetSearchText(" ");
    find_->OnFind();
    ASSERT_EQ(panes_.marks.size(), 1u);
    for (int i = 0; i < 200 && LastMessage() != kEndOfFileText; ++i)
        find_->OnFindNext();
    ASSERT_GT(panes_.marks.size(), 100u);
    // Each mark lies after the one before.
    for (size_t i = 1; i < panes_.marks.size(); ++i) {
        const auto& [c0, l0, m0] = panes_.marks[i - 1];
        const int32_t c1 = std::get<0>(panes_.marks[i]);
        const int32_t l1 = std::get<1>(panes_.marks[i]);
        EXPECT_TRUE(l1 > l0 || (l1 == l0 && c1 >= c0 + m0)) << i;
    }
}

TEST_F(FindDlgTest, AnEmptySearchTextFindsNothing) {
    OpenFind();
    find_->SetSearchText("");
    find_->OnFind();
    EXPECT_TRUE(panes_.claimRepaints.empty());
    EXPECT_EQ(LastMessage(), "");
}

TEST_F(FindDlgTest, CancelClearsTheFoundFieldTheMarkAndTheMessage) {
    OpenFind();
    find_->SetSearchText("smith");
    find_->OnFind();
    find_->SetSearchText("nobody");
    find_->OnFind();
    ASSERT_EQ(LastMessage(), kEndOfClaimsText);
    find_->SetSearchText("smith");
    find_->OnFind();
    ASSERT_GT(find_->FoundField(), 0);
    find_->OnCancel();
    EXPECT_EQ(find_->FoundField(), 0);
    EXPECT_EQ(doc_->foundField, 0);
    EXPECT_EQ(panes_.marks.back(), std::make_tuple(-1, -1, 0));
    EXPECT_EQ(LastMessage(), "");
}

TEST_F(FindDlgTest, TheFieldListHoldsAllFieldsAndTheNamedRecordsUpTo227Sorted) {
    OpenFind();
    std::vector<std::string> names;
    for (int32_t i = 0; i < kFindRecordCount; ++i)
        if (!form_.fields[static_cast<size_t>(i)].name.empty())
            names.push_back(form_.fields[static_cast<size_t>(i)].name);
    ASSERT_GT(names.size(), 200u);
    const std::vector<std::string>& list = find_->fieldNames;
    ASSERT_EQ(list.size(), names.size() + 1);
    EXPECT_EQ(list.front(), kAllFieldsEntry);
    EXPECT_TRUE(std::is_sorted(list.begin() + 1, list.end()));
    EXPECT_NE(std::find(list.begin(), list.end(), "PATIENT_NAME"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), form_.fields[kFindRecordCount].name), list.end());
    EXPECT_EQ(find_->fieldText, kAllFieldsEntry);
    EXPECT_EQ(find_->claimsChoice, 0);
    EXPECT_EQ(find_->summaryChoice, -1);
}

} // namespace
} // namespace corvix::testing
