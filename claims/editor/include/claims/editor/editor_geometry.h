// The claim editor's pane geometry without a widget: where page lines,
// columns and fields stand in pixels of the editor's font, which field a
// click hits, where the in-place edit box opens and how the view scrolls to
// it, the key table both panes share, and the summary pane's proportional
// scroll mapping with its summary-window reloads and error highlight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claims/editor/editor_doc.h"
#include "claims/shell/main_frame_host.h"

namespace corvix {

// The metrics of the editor's font in pixels. The pitch of a line is the
// text height plus the internal leading.
struct EditorMetrics {
    int32_t charWidth = 0;
    int32_t height = 0;
    int32_t leading = 0;

    int32_t Pitch() const { return height + leading; }
    bool operator==(const EditorMetrics&) const = default;
};

struct EditorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const EditorRect&) const = default;
};

struct ScrollPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ScrollPosition&) const = default;
};

// ---- the claim view ------------------------------------------------------------------------

// Line L (1-based) of the page stands at y = L x pitch; column C (0-based) at
// x = C x character width. The first pitch of the view stays empty.
int32_t PageLineY(int32_t line, const EditorMetrics& m);
int32_t PageColumnX(int32_t column, const EditorMetrics& m);

// A field's rectangle in view coordinates: columns C to C + N, from its
// line's top down one text height.
EditorRect FieldRect(const FormFieldSpec& field, const EditorMetrics& m);

// The first form record from 0 to `fieldCount` whose rectangle holds the
// point, edges included; -1 when none does (or the form has no records).
int32_t HitTestField(const CEditorDoc& doc, int32_t fieldCount, int32_t x, int32_t y,
                     const EditorMetrics& m);

// The first form record from 1 to `fieldCount` with the field number, or -1;
// also -1 when record 0 carries it (records the form leaves empty).
int32_t FindErrorFieldRecord(const CEditorDoc& doc, int32_t fieldCount, int32_t fieldNumber);

// The field number of the document's selected error: its box's field plus
// the error's line.
int32_t ErrorFieldNumber(const CEditorDoc& doc);

// The rectangle an inverted field takes on screen at the scroll position:
// one pixel inside its columns, its text height from its line's top.
EditorRect FieldInvertRect(const FormFieldSpec& field, const EditorMetrics& m,
                           ScrollPosition scroll);

// The scroll position that shows a field: one text height and 10 pixels
// above its top, and its left edge when its right edge lies beyond the
// client width (else column 0).
ScrollPosition ScrollToFieldPosition(const FormFieldSpec& field, const EditorMetrics& m,
                                     int32_t clientWidth);

// The vertical position the claim view takes before an error's page is
// shown: (text height + character width) x (summary line - 3), not below 0.
// It stays when the error's field cannot be located.
int32_t ErrorFallbackScrollY(int32_t summaryLine, const EditorMetrics& m);

// The 0-based page rows to draw for the visible range from `top` to
// `bottom` (client coordinates) at the scroll position: [first, last).
struct RowRange {
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const RowRange&) const = default;
};
RowRange VisiblePageRows(int32_t top, int32_t bottom, int32_t scrollY, int32_t linesPerPage,
                         const EditorMetrics& m);

// One word of a line: a run of bytes that are neither white space nor
// control characters, with its 0-based column. Blanks are never drawn.
struct LineWord {
    int32_t column = 0;
    std::string text;
    bool operator==(const LineWord&) const = default;
};
std::vector<LineWord> SplitWords(std::string_view line);

// The claim view's scroll range: the page width and two spare pitches below
// the last page line.
struct ScrollSizes {
    int32_t totalWidth = 0;
    int32_t totalHeight = 0;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int32_t lineWidth = 0;
    int32_t lineHeight = 0;
    bool operator==(const ScrollSizes&) const = default;
};
ScrollSizes ClaimViewScrollSizes(int32_t lineWidth, int32_t linesPerPage, const EditorMetrics& m);

// ---- the in-place edit box -----------------------------------------------------------------

// Where the edit box opens over a field (line L, column C, length N), for a
// view of the given size at the scroll position: the view first scrolls so
// that the field is visible, then the box covers the field two pixels
// around (seven to the right). The box rectangle is in view coordinates.
struct EditBoxPlacement {
    ScrollPosition scroll;
    EditorRect box;
    bool operator==(const EditBoxPlacement&) const = default;
};
EditBoxPlacement PlaceEditBox(int32_t line, int32_t column, int32_t length, const EditorMetrics& m,
                              int32_t viewWidth, int32_t viewHeight, ScrollPosition scroll);

// The text the box opens with: the field's N characters from page line L,
// trailing white space and control characters removed, leading white space
// trimmed, at most 119 characters.
std::string FieldInitialText(const CClaim& claim, int32_t line, int32_t column, int32_t length);

// ---- keys ------------------------------------------------------------------------------------

enum class EditorKey { PageUp, PageDown, Up, Down, End, Home, Left, Right, Other };

enum class EditorKeyAction {
    None, // the default handling
    ScrollSummaryUp,
    ScrollSummaryDown,
    ScrollClaimUp,
    ScrollClaimDown,
    NextError,
    PreviousError,
    PreviousClaim,
    NextClaim,
};

// How many pixels the scrolling keys move a pane.
inline constexpr int32_t kKeyScrollPixels = 25;

// Both panes' key table: the page keys scroll the summary pane, the up and
// down arrows the claim view, and End, Home, Left and Right run Next Error,
// Previous Error, Previous Claim and Next Claim unless the main window's
// matching flag says that move is impossible (then nothing happens).
EditorKeyAction EditorKeyActionFor(EditorKey key, const NavigationFlags& flags);

// ---- fonts -----------------------------------------------------------------------------------

// The tallest height the font command accepts.
inline constexpr int32_t kMaxEditorFontHeight = 20;
// A positive height above 20 becomes 20; others stay.
int32_t ClampFontHeight(int32_t height);

// ---- the summary pane ------------------------------------------------------------------------

// The summary's scroll range is capped so the scroll bar stays within a
// 16-bit range.
inline constexpr int32_t kMaxSummaryScrollHeight = 32000;

// The summary pane's scroll state: the range's total height T, the client
// height H, the pitch P and the summary's line count N.
struct SummaryScroll {
    int32_t total = 0;
    int32_t client = 0;
    int32_t pitch = 0;
    int32_t lines = 0;
};

// P x N, at most 32,000.
int32_t SummaryTotalHeight(int32_t pitch, int32_t lines);
// The summary pane's scroll sizes: 101 columns wide, SummaryTotalHeight high.
ScrollSizes SummaryScrollSizes(int32_t lines, const EditorMetrics& m);

// The text offset (pixels from the summary text's top) of scroll position y:
// floor((floor(N x P / T) x H + N x P) x y / T). A zero range maps every
// position to 0.
int32_t SummaryTextOffset(const SummaryScroll& s, int32_t y);
// The scroll position of 1-based line L:
// floor((T + 1) x L / (floor(N x P / T) x H / P + N)). A zero range, pitch or
// line count maps every line to 0; a negative result becomes 0.
int32_t SummaryScrollOfLine(const SummaryScroll& s, int32_t line);

// The summary window a text offset needs: its current index when the offset
// lies within it, else offset / (140 x P).
std::optional<int32_t> SummaryWindowToReload(int32_t textOffset, int32_t pitch,
                                             int32_t windowIndex);

// The summary pane's scroll handling: the text offset of scroll position y,
// with the claim's summary window reloaded from the summary file when the
// offset left it. Only an opened, loaded summary reloads.
int32_t ScrollSummaryTo(CClaim& claim, const SummaryScroll& s, int32_t y);

// One summary line to draw: its 0-based index in the summary, its top in
// client coordinates and its text without the line end.
struct SummaryLineToDraw {
    int32_t index = 0;
    int32_t y = 0;
    std::string text;
    bool operator==(const SummaryLineToDraw&) const = default;
};
// The lines of the claim's summary window that meet the client area (a
// 60-pixel margin on both sides) at text offset o; empty lines are left out.
std::vector<SummaryLineToDraw> SummaryLinesToDraw(const CClaim& claim, int32_t textOffset,
                                                  int32_t clientTop, int32_t clientBottom,
                                                  int32_t pitch);

// The rectangle the summary pane inverts for the selected error (client
// coordinates, at text offset o), or none: the error's summary lines up to
// the next error's, at most ten lines, only while the error display state is
// positive.
std::optional<EditorRect> SummaryErrorHighlight(const CEditorDoc& doc, int32_t textOffset,
                                                const EditorMetrics& m);

// The summary line (counted from 0) a click hits: click offset / P, or none
// when the pitch is zero.
std::optional<int32_t> SummaryClickLine(int32_t clickOffset, int32_t pitch);

} // namespace corvix
