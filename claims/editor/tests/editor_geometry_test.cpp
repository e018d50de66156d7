// The editor panes' geometry without a widget: line and column positions,
// the field hit-test with its edges, the edit box's placement and scrolling,
// the key table, the font clamp, and the summary pane's scroll mapping with
// its window reloads, click selection and error highlight, over a processed
// day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claims/editor/editor_geometry.h"
#include "editor_fixture.h"
#include "platform/fs/fs.h"

namespace corvix::testing {
namespace {

// 8-pixel characters, a 12-pixel text and 2 pixels of leading: pitch 14.
const EditorMetrics kMetrics{8, 12, 2};

class EditorGeometryTest : public EditorFixture {
protected:
    CClaim& Claim() { return *doc_->Claim(); }
    int32_t FieldCount() const { return GetClaimFieldCount(); }

    // Replaces the opened summary's text by `lines` numbered lines, as the
    // pane reads it (the error index stays the fixture's).
    void UseLongSummary(int32_t lines) {
        std::string text;
        for (int32_t i = 1; i <= lines; ++i)
            text += "line " + std::to_string(i) + "\n";
        ASSERT_TRUE(platform::fs::WriteFileAtomically(Path("long.sum"), text).ok());
        Claim().summaryPath = Path("long.sum");
        Claim().summaryLineCount = lines;
        Claim().AllocateSummaryWindow(lines);
        Claim().LoadSummaryWindow(0);
    }
};

TEST(EditorGeometry, LinesAndColumnsStandAtMultiplesOfPitchAndWidth) {
    EXPECT_EQ(PageLineY(3, kMetrics), 42);
    EXPECT_EQ(PageColumnX(10, kMetrics), 80);
    FormFieldSpec field;
    field.line = 3;
    field.column = 10;
    field.length = 5;
    EXPECT_EQ(FieldRect(field, kMetrics), (EditorRect{80, 42, 120, 54}));
    EXPECT_EQ(FieldInvertRect(field, kMetrics, {8, 14}), (EditorRect{73, 28, 111, 40}));
}

TEST_F(EditorGeometryTest, AClickHitsAFieldFromItsTopToItsBottomEdgesIncluded) {
    Open();
    // The first field on line 3, clicked at its left edge at every height.
    const FormFieldSpec field = firstOnLine_.at(3);
    const int32_t x = field.column * kMetrics.charWidth;
    struct Case {
        int32_t y;
        bool hit;
    } cases[] = {{41, false}, {42, true}, {48, true}, {54, true}, {55, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const int32_t i = HitTestField(*doc_, FieldCount(), x, c.y, kMetrics);
        if (c.hit) {
            ASSERT_GT(i, 0);
            EXPECT_EQ(doc_->GetFieldLine(i), 3);
        } else {
            EXPECT_TRUE(i == -1 || doc_->GetFieldLine(i) != 3) << i;
        }
    }
}

TEST_F(EditorGeometryTest, TheLastFieldIsHitAndTheSpaceBetweenFieldsIsNot) {
    Open();
    const FormFieldSpec* last = doc_->GetFieldSpec(FieldCount());
    ASSERT_NE(last, nullptr);
    const EditorRect r = FieldRect(*last, kMetrics);
    EXPECT_EQ(
        HitTestField(*doc_, FieldCount(), (r.left + r.right) / 2, (r.top + r.bottom) / 2, kMetrics),
        FieldCount());
    // Below the page's last line nothing stands; nor in the empty first
    // pitch above line 1.
    EXPECT_EQ(HitTestField(*doc_, FieldCount(), 10, (linesPerPage_ + 1) * 14 + 1, kMetrics), -1);
    EXPECT_EQ(HitTestField(*doc_, FieldCount(), 10, 5, kMetrics), -1);
}

TEST_F(EditorGeometryTest, AnErrorFieldIsTheFirstRecordCarryingItsNumber) {
    Open();
    const int32_t number = doc_->GetFieldNumber(10);
    ASSERT_NE(number, 0);
    EXPECT_EQ(FindErrorFieldRecord(*doc_, FieldCount(), number), 10);
    // Field number 0 is what record 0 carries: nothing is highlighted.
    EXPECT_EQ(FindErrorFieldRecord(*doc_, FieldCount(), 0), -1);
    EXPECT_EQ(FindErrorFieldRecord(*doc_, FieldCount(), 9999), -1);
}

TEST(EditorGeometry, ScrollingToAFieldLeavesOneTextHeightAndTenPixelsAbove) {
    FormFieldSpec field;
    field.line = 20;
    field.column = 70;
    field.length = 10;
    // Top 280: 280 - 12 - 10 = 258; the right edge 640 lies beyond a 600
    // pixel client, so the view shows the field's left edge.
    EXPECT_EQ(ScrollToFieldPosition(field, kMetrics, 600), (ScrollPosition{560, 258}));
    EXPECT_EQ(ScrollToFieldPosition(field, kMetrics, 800), (ScrollPosition{0, 258}));
    field.line = 1;
    EXPECT_EQ(ScrollToFieldPosition(field, kMetrics, 800).y, 0);
    // The position an error keeps when its field cannot be found.
    EXPECT_EQ(ErrorFallbackScrollY(10, kMetrics), (12 + 8) * 7);
    EXPECT_EQ(ErrorFallbackScrollY(1, kMetrics), 0);
}

TEST(EditorGeometry, TheEditBoxScrollsTheFieldIntoViewAndCoversIt) {
    struct Case {
        const char* what;
        int32_t line, column, length;
        ScrollPosition from;
        ScrollPosition scroll;
        EditorRect box;
    } cases[] = {
        // 420 pixels show lines 1 to 30; line 60 scrolls down so the field's
        // bottom (60 x 14 + 12 - 475 = 377) stands three pitches and one
        // pixel above the bottom edge (420 - 42 - 1).
        {"line below the window", 60, 10, 5, {0, 0}, {0, 475}, {78, 363, 127, 379}},
        {"visible field", 5, 10, 5, {0, 0}, {0, 0}, {78, 68, 127, 84}},
        {"line above the window", 5, 10, 5, {0, 300}, {0, 42}, {78, 26, 127, 42}},
        {"right edge too close", 5, 70, 10, {0, 0}, {82, 0}, {476, 68, 565, 84}},
        {"start left of the window", 5, 10, 5, {200, 0}, {40, 0}, {38, 68, 87, 84}},
        {"start near column 0", 5, 2, 5, {40, 0}, {0, 0}, {14, 68, 63, 84}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditBoxPlacement p =
            PlaceEditBox(c.line, c.column, c.length, kMetrics, 600, 420, c.from);
        EXPECT_EQ(p.scroll, c.scroll);
        EXPECT_EQ(p.box, c.box);
    }
    const EditBoxPlacement low = PlaceEditBox(60, 10, 5, kMetrics, 600, 420, {0, 0});
    EXPECT_EQ(60 * 14 + 12 - low.scroll.y, 420 - 3 * 14 - 1);
}

TEST_F(EditorGeometryTest, TheBoxOpensWithTheFieldsTextTrimmed) {
    Put("claims/page.txt", "FIRST\r\nNAME   AB  REST\r\n");
    CClaim claim;
    claim.AllocatePageLines(40);
    ASSERT_TRUE(claim.ReadClaim(Path("claims/page.txt"), -1));
    EXPECT_EQ(FieldInitialText(claim, 2, 5, 6), "AB");
    EXPECT_EQ(FieldInitialText(claim, 2, 11, 20), "REST");
    EXPECT_EQ(FieldInitialText(claim, 2, 30, 5), "");
    EXPECT_EQ(FieldInitialText(claim, 9, 0, 5), "");
}

TEST(EditorGeometry, TheKeyTableHonoursTheNavigationFlags) {
    const NavigationFlags open{0, 0, 0, 0};
    const NavigationFlags closed{1, 1, 1, 1};
    struct Case {
        EditorKey key;
        EditorKeyAction whenOpen;
        EditorKeyAction whenClosed;
    } cases[] = {
        {EditorKey::PageUp, EditorKeyAction::ScrollSummaryUp, EditorKeyAction::ScrollSummaryUp},
        {EditorKey::PageDown, EditorKeyAction::ScrollSummaryDown,
         EditorKeyAction::ScrollSummaryDown},
        {EditorKey::Up, EditorKeyAction::ScrollClaimUp, EditorKeyAction::ScrollClaimUp},
        {EditorKey::Down, EditorKeyAction::ScrollClaimDown, EditorKeyAction::ScrollClaimDown},
        {EditorKey::End, EditorKeyAction::NextError, EditorKeyAction::None},
        {EditorKey::Home, EditorKeyAction::PreviousError, EditorKeyAction::None},
        {EditorKey::Left, EditorKeyAction::PreviousClaim, EditorKeyAction::None},
        {EditorKey::Right, EditorKeyAction::NextClaim, EditorKeyAction::None},
        {EditorKey::Other, EditorKeyAction::None, EditorKeyAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(EditorKeyActionFor(c.key, open), c.whenOpen);
        EXPECT_EQ(EditorKeyActionFor(c.key, closed), c.whenClosed);
    }
    // Each move looks at its own flag only.
    EXPECT_EQ(EditorKeyActionFor(EditorKey::End, {0, 0, 1, 0}), EditorKeyAction::None);
    EXPECT_EQ(EditorKeyActionFor(EditorKey::Home, {0, 0, 1, 0}), EditorKeyAction::PreviousError);
    EXPECT_EQ(EditorKeyActionFor(EditorKey::Right, {1, 0, 0, 0}), EditorKeyAction::None);
    EXPECT_EQ(EditorKeyActionFor(EditorKey::Left, {1, 0, 0, 0}), EditorKeyAction::PreviousClaim);
}

TEST(EditorGeometry, FontHeightsAboveTwentyBecomeTwentyAndTheRangeKeepsTwoSparePitches) {
    EXPECT_EQ(ClampFontHeight(28), 20);
    EXPECT_EQ(ClampFontHeight(20), 20);
    EXPECT_EQ(ClampFontHeight(13), 13);
    // Negative heights are character heights and stay.
    EXPECT_EQ(ClampFontHeight(-28), -28);
    const ScrollSizes s = ClaimViewScrollSizes(90, 60, kMetrics);
    EXPECT_EQ(s, (ScrollSizes{720, 62 * 14, 160, 280, 8, 14}));
}

TEST(EditorGeometry, WordsAreRunsOfPrintableBytesAtTheirColumns) {
    EXPECT_EQ(SplitWords("  AB CD\tE\n"), (std::vector<LineWord>{{2, "AB"}, {5, "CD"}, {8, "E"}}));
    EXPECT_EQ(SplitWords("\xC9T\xC9  X"), (std::vector<LineWord>{{0, "\xC9T\xC9"}, {5, "X"}}));
    EXPECT_TRUE(SplitWords("   \r\n").empty());
}

TEST(EditorGeometry, VisibleRowsCoverTheClientAreaWithOneRowAround) {
    EXPECT_EQ(VisiblePageRows(0, 140, 0, 60, kMetrics), (RowRange{0, 11}));
    EXPECT_EQ(VisiblePageRows(0, 140, 280, 60, kMetrics), (RowRange{19, 31}));
    EXPECT_EQ(VisiblePageRows(0, 2000, 0, 60, kMetrics), (RowRange{0, 60}));
}

TEST(EditorGeometry, TheSummaryMappingMatchesItsFormulaAndGivesZeroForEmptyRanges) {
    struct Case {
        SummaryScroll s;
        int32_t y;
        int32_t offset;
        int32_t line;
        int32_t scrollOfLine;
    } cases[] = {
        // Uncapped (factor 1): (400 + 1600) x 320 / 1600, and
        // 1601 x 20 / (400 / 16 + 100).
        {{1600, 400, 16, 100}, 320, 400, 20, 256},
        // 3,000 lines at 16 pixels: capped at 32,000, factor 1.
        {{32000, 400, 16, 3000}, 16000, 24200, 400, 4231},
        {{32000, 400, 16, 3000}, 31600, 47795, 3000, 31736},
        // Zero range, pitch or line count: every position maps to 0.
        {{0, 400, 16, 3000}, 100, 0, 10, 0},
        {{32000, 400, 0, 3000}, 100, 0, 10, 0},
        {{32000, 400, 16, 0}, 100, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s.total);
        EXPECT_EQ(SummaryTextOffset(c.s, c.y), c.offset);
        EXPECT_EQ(SummaryScrollOfLine(c.s, c.line), c.scrollOfLine);
    }
    EXPECT_EQ(SummaryTotalHeight(16, 3000), 32000);
    EXPECT_EQ(SummaryTotalHeight(16, 100), 1600);
    EXPECT_EQ(SummaryScrollSizes(3000, kMetrics).totalHeight, 32000);
    EXPECT_EQ(SummaryScrollSizes(3000, kMetrics).totalWidth, 808);
    EXPECT_FALSE(SummaryClickLine(100, 0).has_value());
    EXPECT_EQ(SummaryClickLine(47, 16), 2);
}

TEST_F(EditorGeometryTest, ScrollingToTheEndOfALongSummaryShowsItsLastLines) {
    Open();
    UseLongSummary(3000);
    const SummaryScroll s{SummaryTotalHeight(16, 3000), 400, 16, 3000};
    ASSERT_EQ(s.total, 32000);
    const int32_t offset = ScrollSummaryTo(Claim(), s, s.total - s.client);
    EXPECT_EQ(Claim().SummaryWindowIndex(), offset / (140 * 16));
    const std::vector<SummaryLineToDraw> lines = SummaryLinesToDraw(Claim(), offset, 0, 400, 16);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "line 3000");
    EXPECT_LE(lines.back().y + 16, 400);
}

TEST_F(EditorGeometryTest, ScrollingFromLine100ToLine400ReloadsTheWindow) {
    Open();
    UseLongSummary(3000);
    const SummaryScroll s{32000, 400, 16, 3000};
    ScrollSummaryTo(Claim(), s, SummaryScrollOfLine(s, 100));
    EXPECT_EQ(Claim().SummaryWindowIndex(), 0);
    const int32_t offset = ScrollSummaryTo(Claim(), s, SummaryScrollOfLine(s, 400));
    EXPECT_EQ(Claim().SummaryWindowIndex(), 2);
    const std::vector<SummaryLineToDraw> lines = SummaryLinesToDraw(Claim(), offset, 0, 400, 16);
    const SummaryLineToDraw* top = nullptr;
    for (const SummaryLineToDraw& line : lines)
        if (line.y >= 0) {
            top = &line;
            break;
        }
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text, "line 400");
    EXPECT_EQ(lines.back().text,
              "line " + std::to_string(top->index + lines.size() - (top - lines.data())));
}

TEST_F(EditorGeometryTest, AClickInAnErrorBlockSelectsItAndInvertsItsLines) {
    Open();
    // The third error's block runs from its line to the next error's, which
    // lies more than nine lines below: ten lines are inverted.
    const int32_t s = Claim().GetErrorSummaryLine(3);
    ASSERT_GT(Claim().GetErrorSummaryLine(4) - s, 10);
    // The block's fourth line, at text offset 0.
    const int32_t clickOffset = (s + 3) * 14 + 5;
    doc_->OnSummaryClick(SummaryClickLine(clickOffset, 14));
    EXPECT_EQ(doc_->currentError, 3);
    EXPECT_GT(doc_->errorDisplayState, 0);
    EXPECT_EQ(doc_->currentPage, 2);
    EXPECT_EQ(doc_->errorBox, "FL20");
    EXPECT_EQ(frame_.flags, (NavigationFlags{0, 0, 0, 0}));
    const std::optional<EditorRect> r = SummaryErrorHighlight(*doc_, 0, kMetrics);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (EditorRect{0, s * 14, 808, (s + 10) * 14}));
    // Scrolled by 100 pixels the rectangle moves up with the text.
    EXPECT_EQ(SummaryErrorHighlight(*doc_, 100, kMetrics)->top, s * 14 - 100);
    // The views repainted with the scroll flag, so the claim view scrolls to
    // the error's field.
    ASSERT_FALSE(views_->scrollFlags.empty());
    EXPECT_EQ(views_->scrollFlags.back(), 1);
}

TEST_F(EditorGeometryTest, AClickOnTheHeaderSelectsNothing) {
    Open();
    for (std::optional<int32_t> line : {std::optional<int32_t>(1), std::optional<int32_t>()}) {
        doc_->OnSummaryClick(line);
        EXPECT_EQ(doc_->currentError, 0);
        EXPECT_EQ(doc_->errorDisplayState, kErrorNotFound);
        EXPECT_FALSE(SummaryErrorHighlight(*doc_, 0, kMetrics).has_value());
        EXPECT_EQ(frame_.flags.noPreviousError, 1);
    }
}

TEST_F(EditorGeometryTest, NextErrorInvertsAtMostTenLinesOfTheLastError) {
    Open();
    for (int i = 0; i < 4; ++i)
        doc_->OnGoToNextError();
    ASSERT_EQ(doc_->currentError, 4);
    const int32_t s = Claim().GetErrorSummaryLine(4);
    const std::optional<EditorRect> r = SummaryErrorHighlight(*doc_, 0, kMetrics);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->top, s * 14);
    EXPECT_EQ(r->bottom, (s + 10) * 14);
}

TEST_F(EditorGeometryTest, PreviousErrorAcrossAWindowBoundaryShowsTheErrorsLines) {
    // 300 lines in front of the first error block put every error past
    // line 300.
    std::string text;
    ASSERT_TRUE(platform::fs::ReadFile(SummaryPath(), text));
    const size_t block = text.find("-----");
    ASSERT_NE(block, std::string::npos);
    text.insert(block, std::string(300, '\n'));
    ASSERT_TRUE(platform::fs::WriteFileAtomically(SummaryPath(), text).ok());
    Open();
    ASSERT_GT(Claim().GetErrorSummaryLine(1), 300);
    for (int i = 0; i < 4; ++i)
        doc_->OnGoToNextError();
    // Back at the start of the summary, then Previous Error to error 3.
    Claim().LoadSummaryWindow(0);
    doc_->OnGoToPreviousError();
    ASSERT_EQ(doc_->currentError, 3);
    const int32_t s = Claim().GetErrorSummaryLine(3);
    const SummaryScroll scroll{SummaryTotalHeight(14, Claim().summaryLineCount), 280, 14,
                               Claim().summaryLineCount};
    const int32_t offset = ScrollSummaryTo(Claim(), scroll, SummaryScrollOfLine(scroll, s - 3));
    const std::vector<SummaryLineToDraw> lines = SummaryLinesToDraw(Claim(), offset, 0, 280, 14);
    std::string shown;
    for (const SummaryLineToDraw& line : lines)
        shown += line.text + "\n";
    EXPECT_NE(shown.find("FL20"), std::string::npos) << shown;
}

TEST_F(EditorGeometryTest, ReprocessWritesTheChangedPageBackBeforeTheMove) {
    Open();
    ApplyFieldText(Claim(), editField_.line, editField_.column, editField_.length, "CHANGED");
    const std::string copy = doc_->WorkingCopyOf(0);
    doc_->PrepareReprocess();
    EXPECT_TRUE(doc_->IsClosed());
    const std::string after = Read("claims/CLM1.TXT");
    EXPECT_NE(after.find("CHANGED"), std::string::npos);
    EXPECT_FALSE(platform::fs::Exists(copy));
}

} // namespace
} // namespace corvix::testing
