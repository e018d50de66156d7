/*
 * Turns line and column positions into pixel rectangles, scroll positions and row ranges for a
 * claim page and its summary text, and picks the action for an editor key. Most of it is plain
 * arithmetic on the values passed in; ScrollSummaryTo differs in that it may make the claim load
 * another window of summary lines. Page coordinates start at the page's own origin, and functions
 * given a scroll position subtract it to reach view coordinates. For the summary,
 * SummaryTextOffset turns a scroll position into a pixel offset in the whole text, which the
 * drawing and highlight functions then subtract.
 */
#include "claims/editor/editor_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "claims/edits/ub_box_map.h"

namespace corvix {
namespace {

bool IsWordByte(unsigned char c) {
    // White space and control characters end a word; bytes of 128 and above
    // are letters of the claim's code page.
    return c > ' ' && c != 0x7F;
}

int32_t ClampToInt(double v) {
    // The negated comparison also catches NaN, for which v > 0 is false, so NaN gives 0.
    if (!(v > 0)) return 0;
    // This must come before the cast, because converting a double outside the range of int32_t is
    // undefined.
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

} // namespace

int32_t PageLineY(int32_t line, const EditorMetrics& m) {
    return line * m.Pitch();
}

int32_t PageColumnX(int32_t column, const EditorMetrics& m) {
    return column * m.charWidth;
}

// The bottom uses m.height while the top uses the pitch, so the box is as high as the font. With
// charWidth 8, column 10 and length 5 give left 80 and right 120.
EditorRect FieldRect(const FormFieldSpec& field, const EditorMetrics& m) {
    EditorRect r;
    r.left = PageColumnX(field.column, m);
    r.right = PageColumnX(field.column + field.length, m);
    r.top = PageLineY(field.line, m);
    r.bottom = r.top + m.height;
    return r;
}

// Returns the index of the first field containing the page point, or -1. fieldCount is itself
// tried as an index, and a null spec ends the search early. All edges count as inside, so where
// two fields share an edge the lower index wins.
int32_t HitTestField(const CEditorDoc& doc, int32_t fieldCount, int32_t x, int32_t y,
                     const EditorMetrics& m) {
    for (int32_t i = 0; i <= fieldCount; ++i) {
        const FormFieldSpec* field = doc.GetFieldSpec(i);
        if (field == nullptr) break;
        const EditorRect r = FieldRect(*field, m);
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return i;
    }
    return -1;
}

// A match at record 0 returns -1, just as no match does, so a caller cannot tell the two apart.
int32_t FindErrorFieldRecord(const CEditorDoc& doc, int32_t fieldCount, int32_t fieldNumber) {
    if (doc.GetFieldNumber(0) == fieldNumber) return -1;
    for (int32_t i = 1; i <= fieldCount; ++i) {
        if (doc.GetFieldSpec(i) == nullptr) break;
        if (doc.GetFieldNumber(i) == fieldNumber) return i;
    }
    return -1;
}

int32_t ErrorFieldNumber(const CEditorDoc& doc) {
    return LookupUbBoxField(doc.errorBox) + doc.errorLine;
}

// FieldRect in view coordinates, drawn in by one pixel at the left and right so that adjoining
// fields do not touch. With charWidth 8 and no scroll, column 10 and length 5 give 81 to 119.
EditorRect FieldInvertRect(const FormFieldSpec& field, const EditorMetrics& m,
                           ScrollPosition scroll) {
    EditorRect r;
    r.left = PageColumnX(field.column, m) - scroll.x + 1;
    r.right = PageColumnX(field.column + field.length, m) - scroll.x - 1;
    r.top = PageLineY(field.line, m) - scroll.y;
    r.bottom = r.top + m.height;
    return r;
}

ScrollPosition ScrollToFieldPosition(const FormFieldSpec& field, const EditorMetrics& m,
                                     int32_t clientWidth) {
    const EditorRect r = FieldRect(field, m);
    ScrollPosition p;
    // Leaves one field height plus 10 pixels free above the field: top 200 and height 16 give 174.
    // Fields near the top of the page stop at 0.
    p.y = std::max(r.top - (r.bottom - r.top) - 10, 0);
    p.x = r.right > clientWidth ? r.left : 0;
    return p;
}

int32_t ErrorFallbackScrollY(int32_t summaryLine, const EditorMetrics& m) {
    return std::max((m.height + m.charWidth) * (summaryLine - 3), 0);
}

RowRange VisiblePageRows(int32_t top, int32_t bottom, int32_t scrollY, int32_t linesPerPage,
                         const EditorMetrics& m) {
    RowRange rows;
    const int32_t pitch = m.Pitch();
    // A pitch of zero would divide by zero below, so the default range is returned.
    if (pitch <= 0) return rows;
    // One row is added at each end, so rows cut by the edge are included. With pitch 20, top 0,
    // bottom 100 and scrollY 200, the range is 9 to 16 if the page is long enough.
    rows.first = std::max((top + scrollY) / pitch - 1, 0);
    rows.last = std::min((bottom + scrollY) / pitch + 1, linesPerPage);
    // Scrolled past the end of the page, first can exceed the capped last; this keeps the range
    // from running backwards.
    if (rows.last < rows.first) rows.last = rows.first;
    return rows;
}

// Each word keeps its byte offset in the line, so it can be drawn at its own column however many
// blanks come before it. " AB  C" gives AB at 1 and C at 5.
std::vector<LineWord> SplitWords(std::string_view line) {
    std::vector<LineWord> words;
    size_t i = 0;
    while (i < line.size()) {
        if (!IsWordByte(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && IsWordByte(static_cast<unsigned char>(line[end])))
            ++end;
        words.push_back({static_cast<int32_t>(i), std::string(line.substr(i, end - i))});
        i = end;
    }
    return words;
}

ScrollSizes ClaimViewScrollSizes(int32_t lineWidth, int32_t linesPerPage, const EditorMetrics& m) {
    ScrollSizes s;
    s.totalWidth = lineWidth * m.charWidth;
    s.totalHeight = (linesPerPage + 2) * m.Pitch();
    s.pageWidth = 20 * m.charWidth;
    s.pageHeight = 20 * m.Pitch();
    s.lineWidth = m.charWidth;
    s.lineHeight = m.Pitch();
    return s;
}

// Works out the new scroll position first and then places the box relative to it, so both must be
// applied together. With charWidth 8, column 90, length 10, view width 600 and no scroll, 810
// exceeds 585, so x becomes 242 and the box runs from 476 to 565.
EditBoxPlacement PlaceEditBox(int32_t line, int32_t column, int32_t length, const EditorMetrics& m,
                              int32_t viewWidth, int32_t viewHeight, ScrollPosition scroll) {
    const int32_t cw = m.charWidth;
    const int32_t h = m.height;
    const int32_t p = m.Pitch();
    int32_t x = scroll.x;
    int32_t y = scroll.y;
    // The right side is tested first, so a field wider than the view is scrolled to show its end.
    if (cw * (column + length + 1) - x + 2 > viewWidth - 15)
        x = cw * (column + length + 5) - viewWidth + 2;
    else if (cw * (column - 1) - x - 2 < 0)
        x = cw * (column - 5);
    if (line * p - y < 0)
        y = p * (line - 2);
    else if (line * p + h - y + 1 > viewHeight - 15)
        y = (line + 3) * p + h - viewHeight + 1;
    // Fields near the page edge can give negative positions, such as column 2 with charWidth 8
    // giving -24. The clamp must precede the box arithmetic, or box and scroll would disagree.
    x = std::max(x, 0);
    y = std::max(y, 0);

    EditBoxPlacement placement;
    placement.scroll = {x, y};
    placement.box.left = cw * column - x - 2;
    placement.box.top = line * p - y - 2;
    placement.box.right = cw * (column + length) - x + 7;
    placement.box.bottom = line * p - y + h + 2;
    return placement;
}

// The line counts from 1 and the column from 0. Reading stops at a null byte or at the claim's
// line width, whichever comes first.
std::string FieldInitialText(const CClaim& claim, int32_t line, int32_t column, int32_t length) {
    const char* slot = claim.PageLine(line - 1);
    if (slot == nullptr || column < 0 || length <= 0) return {};
    std::string text;
    for (int32_t j = column; j < column + length && j < claim.lineWidth; ++j) {
        if (slot[j] == '\0') break;
        text += slot[j];
    }
    // Without the cast, bytes of 128 and above would be negative where char is signed, and letters
    // would be trimmed as blanks.
    auto isSpaceOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isSpaceOrControl(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && isSpaceOrControl(text[first]))
        ++first;
    text.erase(0, first);
    // Cutting after trimming keeps leading blanks from using up the 119 characters.
    if (text.size() > 119) text.resize(119);
    return text;
}

// The flags hold back the jumps between errors and claims; the scroll keys ignore them.
EditorKeyAction EditorKeyActionFor(EditorKey key, const NavigationFlags& flags) {
    switch (key) {
    case EditorKey::PageUp:
        return EditorKeyAction::ScrollSummaryUp;
    case EditorKey::PageDown:
        return EditorKeyAction::ScrollSummaryDown;
    case EditorKey::Up:
        return EditorKeyAction::ScrollClaimUp;
    case EditorKey::Down:
        return EditorKeyAction::ScrollClaimDown;
    case EditorKey::End:
        return flags.noNextError ? EditorKeyAction::None : EditorKeyAction::NextError;
    case EditorKey::Home:
        return flags.noPreviousError ? EditorKeyAction::None : EditorKeyAction::PreviousError;
    case EditorKey::Left:
        return flags.noPreviousClaim ? EditorKeyAction::None : EditorKeyAction::PreviousClaim;
    case EditorKey::Right:
        return flags.noNextClaim ? EditorKeyAction::None : EditorKeyAction::NextClaim;
    case EditorKey::Other:
        break;
    }
    return EditorKeyAction::None;
}

int32_t ClampFontHeight(int32_t height) {
    return height > kMaxEditorFontHeight ? kMaxEditorFontHeight : height;
}

int32_t SummaryTotalHeight(int32_t pitch, int32_t lines) {
    // The product is taken in 64 bits so that a long summary reaches the clamp without
    // overflowing.
    const int64_t total = static_cast<int64_t>(pitch) * lines;
    return static_cast<int32_t>(std::clamp<int64_t>(total, 0, kMaxSummaryScrollHeight));
}

ScrollSizes SummaryScrollSizes(int32_t lines, const EditorMetrics& m) {
    ScrollSizes s;
    s.totalWidth = 101 * m.charWidth;
    s.totalHeight = SummaryTotalHeight(m.Pitch(), lines);
    s.pageWidth = 20 * m.charWidth;
    s.pageHeight = 20 * m.Pitch();
    s.lineWidth = m.charWidth;
    s.lineHeight = m.Pitch();
    return s;
}

// Scales a scroll position up to text pixels when the scroll range is shorter than the text. With
// 1000 lines, pitch 20, total 10000 and client 400, text is 20000 and factor 2, so y 5000 gives
// 20800 * 5000 / 10000 = 10400.
int32_t SummaryTextOffset(const SummaryScroll& s, int32_t y) {
    if (s.total <= 0) return 0;
    const int64_t text = static_cast<int64_t>(s.lines) * s.pitch;
    const int64_t factor = text / s.total;
    const double offset =
        static_cast<double>(factor * s.client + text) * static_cast<double>(y) / s.total;
    return ClampToInt(std::floor(offset));
}

int32_t SummaryScrollOfLine(const SummaryScroll& s, int32_t line) {
    if (s.total <= 0 || s.pitch <= 0 || s.lines <= 0) return 0;
    const int64_t factor = static_cast<int64_t>(s.lines) * s.pitch / s.total;
    const double divisor = static_cast<double>(factor * s.client) / s.pitch + s.lines;
    if (!(divisor > 0)) return 0;
    return ClampToInt(std::floor((static_cast<double>(s.total) + 1) * line / divisor));
}

std::optional<int32_t> SummaryWindowToReload(int32_t textOffset, int32_t pitch,
                                             int32_t windowIndex) {
    const int64_t step = static_cast<int64_t>(CClaim::kSummaryWindowStep) * pitch;
    if (step <= 0) return std::nullopt;
    // Both ends count as inside, so resting on a boundary causes no reload. With a step of 1000
    // pixels and window 2, offset 3000 keeps the window and 3001 asks for window 3.
    if (textOffset >= step * windowIndex && textOffset <= step * (windowIndex + 1))
        return std::nullopt;
    return static_cast<int32_t>(textOffset / step);
}

// Call this before SummaryLinesToDraw for the same position, since that function takes lines from
// the window the claim currently holds. The offset is returned whether or not a window is loaded.
int32_t ScrollSummaryTo(CClaim& claim, const SummaryScroll& s, int32_t y) {
    const int32_t offset = SummaryTextOffset(s, y);
    if (claim.summaryLoaded != 1 || claim.summaryPath.empty()) return offset;
    if (auto k = SummaryWindowToReload(offset, s.pitch, claim.SummaryWindowIndex()))
        claim.LoadSummaryWindow(*k);
    return offset;
}

std::vector<SummaryLineToDraw> SummaryLinesToDraw(const CClaim& claim, int32_t textOffset,
                                                  int32_t clientTop, int32_t clientBottom,
                                                  int32_t pitch) {
    std::vector<SummaryLineToDraw> lines;
    const int32_t base = CClaim::kSummaryWindowStep * claim.SummaryWindowIndex();
    for (int32_t slot = 1; slot <= CClaim::kSummaryWindowLines; ++slot) {
        // Slots count from 1 within the window, while index counts from 0 over the whole summary.
        const int32_t index = base + slot - 1;
        if (index >= claim.summaryLineCount) break;
        const std::string text = claim.SummaryWindowLine(slot);
        if (!text.empty() && static_cast<unsigned char>(text[0]) >= 128) break;
        const int64_t top = static_cast<int64_t>(index) * pitch - textOffset;
        // The 60 pixels of slack keep lines that are partly in view.
        if (top + 60 <= clientTop || top >= clientBottom + 60) continue;
        if (text.size() <= 1) continue;
        // The drawing position is one pitch below the line's top, and the last character is left
        // out. Index 5 with pitch 20 and textOffset 60 has top 40 and is drawn at 60.
        lines.push_back(
            {index, static_cast<int32_t>(top + pitch), text.substr(0, text.size() - 1)});
    }
    return lines;
}

std::optional<EditorRect> SummaryErrorHighlight(const CEditorDoc& doc, int32_t textOffset,
                                                const EditorMetrics& m) {
    const CClaim* claim = doc.Claim();
    if (claim == nullptr) return std::nullopt;
    const int32_t n = doc.currentError;
    const int32_t s = claim->GetErrorSummaryLine(n);
    int32_t e = claim->GetErrorSummaryLine(n + 1) - 1;
    if (e - s > 9 || n >= claim->GetErrorEnd() - 1) e = s + 9;
    if (s == 0 || doc.errorDisplayState <= 0) return std::nullopt;
    const int32_t p = m.Pitch();
    EditorRect r;
    r.left = 0;
    r.right = 101 * m.charWidth;
    r.top = s * p - textOffset;
    r.bottom = (e + 1) * p - textOffset;
    return r;
}

std::optional<int32_t> SummaryClickLine(int32_t clickOffset, int32_t pitch) {
    if (pitch <= 0) return std::nullopt;
    return clickOffset / pitch;
}

} // namespace corvix
