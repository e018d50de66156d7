/*
 * Draws a claim page and its processing summary in two panes, and turns keys, clicks, typed text
 * and menu commands into calls on the document they share. A click in the claim pane goes through
 * hit test, selection and repaint to an in-place edit box, whose text is written back into the
 * claim when the box ends. Painting does more than draw: it retakes the font metrics, can move the
 * scroll bars to an error or a match, and fills the status bar. Flags such as scrollToHighlight
 * and holdScroll_ are set around a synchronous repaint and reset after it, so replacing repaint()
 * with update() would lose them. The window must have its panes built before the document is given
 * its views, and InitialUpdate follows once the window is in place.
 */
#include "editor_views.h"

#include <QApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "claims/shell/main_frame_host.h"
#include "claims/shell/shell_state.h"
#include "editor_font.h"
#include "editor_print_view.h"
#include "find_dlg_view.h"
#include "main_frame.h"
#include "qt_font.h"
#include "qt_text.h"

namespace corvix::app {
namespace {

const QColor kBackground(187, 187, 187);
const QColor kOutlineDark(153, 153, 153);

// Can be null, so callers test the result before using it.
MainFrameHost* Host() {
    return TheMainFrameHost();
}

// The status bar's panes change only when their text does, so that a
// paint never makes the main window paint again.
void SetPane(int pane, const std::string& text) {
    // One cache for the whole program, shared by all editor windows. The pane number indexes it
    // unchecked and must be 0 to 2.
    static std::array<std::string, 3> shown;
    MainFrameHost* host = Host();
    // Leaving before the cache is written means that text which had no host to show it is not
    // remembered as shown.
    if (host == nullptr) return;
    std::string& last = shown[static_cast<size_t>(pane)];
    if (last == text) return;
    last = text;
    if (pane == 0)
        host->SetMessageText(text);
    else if (pane == 1)
        host->SetStatusMessage(text);
}

// XOR with white flips each colour bit, so black text on the grey ground stays readable, and a
// second call on the same rectangle restores it. The save and restore keep the XOR mode from
// leaking into later drawing.
void InvertRect(QPainter& painter, const QRect& r) {
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(r, Qt::white);
    painter.restore();
}

// EditorRect's right and bottom lie just outside the rectangle, while QRect's two-point
// constructor includes its second point. Left 10 and right 20 must give 10 pixels, 10 to 19, hence
// the minus 1.
QRect ToQRect(const EditorRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

EditorKey KeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_PageUp:
        return EditorKey::PageUp;
    case Qt::Key_PageDown:
        return EditorKey::PageDown;
    case Qt::Key_Up:
        return EditorKey::Up;
    case Qt::Key_Down:
        return EditorKey::Down;
    case Qt::Key_End:
        return EditorKey::End;
    case Qt::Key_Home:
        return EditorKey::Home;
    case Qt::Key_Left:
        return EditorKey::Left;
    case Qt::Key_Right:
        return EditorKey::Right;
    default:
        return EditorKey::Other;
    }
}

// The range is what does not fit in the viewport: a total height of 1000 in a viewport of 300
// scrolls from 0 to 700, and content that fits gets 0. Steps are kept at 1 or more so that the
// bars still move when the metrics are 0.
void ApplyScrollSizes(QAbstractScrollArea& area, const ScrollSizes& s) {
    const QSize view = area.viewport()->size();
    area.horizontalScrollBar()->setRange(0, std::max(s.totalWidth - view.width(), 0));
    area.horizontalScrollBar()->setPageStep(std::max(s.pageWidth, 1));
    area.horizontalScrollBar()->setSingleStep(std::max(s.lineWidth, 1));
    area.verticalScrollBar()->setRange(0, std::max(s.totalHeight - view.height(), 0));
    area.verticalScrollBar()->setPageStep(std::max(s.pageHeight, 1));
    area.verticalScrollBar()->setSingleStep(std::max(s.lineHeight, 1));
}

void ShowEditorToolbar() {
    if (MainFrameHost* host = Host()) host->ChooseToolbar(ToolbarChoice::Editor);
}

// The font dialog's choice for both panes: a positive height above 20
// becomes 20, the face is always drawn with fixed pitch.
EditorFont ChosenDocumentFont(const QFont& chosen) {
    LogFont description = FromQFont(chosen, kDisplayDpi);
    // pixelSize() is -1 for a font chosen by point size. The height then comes from the
    // description, without its sign: -16 counts as 16.
    const int32_t pixels =
        chosen.pixelSize() > 0 ? chosen.pixelSize() : std::abs(description.height);
    description.height = pixels;
    return EditorFontOf(description);
}

} // namespace

// Qt rejects a pixel size of 0 or less, so the height is at least 1; the weight is held within 100
// to 900. The TypeWriter hint steers font matching to a monospaced face when the named one is
// missing, which matters because the panes place text at column times character width.
QFont ToQFont(const EditorFont& f) {
    QFont font(ToQt(f.face));
    font.setPixelSize(std::max(f.height, 1));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

EditorMetrics MetricsOf(const QFont& font) {
    const QFontMetrics fm(font);
    EditorMetrics m;
    m.charWidth = fm.averageCharWidth();
    m.height = fm.height();
    // A font that reports a negative leading counts as having none.
    m.leading = std::max(fm.leading(), 0);
    return m;
}

// Maps the Qt key to an editor key, lets the document's navigation flags decide what it does now,
// and carries that out. True means the key is used up and the caller must not pass it to the base
// class.
bool HandleEditorKey(EditorPanes& panes, int qtKey) {
    const EditorKey key = KeyOf(qtKey);
    const EditorKeyAction action = EditorKeyActionFor(key, panes.Doc().Flags());
    CEditorDoc& doc = panes.Doc();
    switch (action) {
    case EditorKeyAction::ScrollSummaryUp:
        if (panes.SummaryPane()) panes.SummaryPane()->ScrollBy(-kKeyScrollPixels);
        return true;
    case EditorKeyAction::ScrollSummaryDown:
        if (panes.SummaryPane()) panes.SummaryPane()->ScrollBy(kKeyScrollPixels);
        return true;
    case EditorKeyAction::ScrollClaimUp:
        if (panes.ClaimPane()) panes.ClaimPane()->ScrollBy(-kKeyScrollPixels);
        return true;
    case EditorKeyAction::ScrollClaimDown:
        if (panes.ClaimPane()) panes.ClaimPane()->ScrollBy(kKeyScrollPixels);
        return true;
    case EditorKeyAction::NextError:
        doc.OnGoToNextError();
        return true;
    case EditorKeyAction::PreviousError:
        doc.OnGoToPreviousError();
        return true;
    case EditorKeyAction::PreviousClaim:
        doc.OnPreviousClaim();
        return true;
    case EditorKeyAction::NextClaim:
        doc.OnNextClaim();
        return true;
    // Leads to the return below. A navigation key with no action still counts as handled there,
    // since QAbstractScrollArea would otherwise scroll the pane with it.
    case EditorKeyAction::None:
        break;
    }
    // The navigation keys whose move is impossible now do nothing.
    return key != EditorKey::Other;
}

// ---- the edit box ------------------------------------------------------------------------------

CEditorChangeDlg::CEditorChangeDlg(CEditorView* view, CClaim* claim, int32_t line, int32_t column,
                                   int32_t length)
    : QLineEdit(view->viewport()), view_(view), claim_(claim), line_(line), column_(column),
      length_(length) {
    // The box is a child of the viewport, so its geometry is in viewport coordinates and it is
    // destroyed with the viewport at the latest.
    setObjectName("EditorChangeBox");
    setFrame(false);
    setMaxLength(std::max(length, 1));
    if (length != 1) {
        setTextMargins(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
        zeroMargins_ = true;
    }
}

void CEditorChangeDlg::Apply() {
    // Set before anything else happens, because hide() takes the focus away and focusOutEvent
    // calls Apply again. Without the flag the text would be written twice and the box ended twice.
    if (applied_) return;
    applied_ = true;
    selectAll();
    ApplyFieldText(*claim_, line_, column_, length_, FromQt(text()));
    // Painted at once, so that the page already shows the new text when the box disappears from
    // above it.
    view_->viewport()->repaint();
    hide();
    // Clears the view's pointer if it still refers to this box. When EndBox made the call, the
    // pointer is already null and EndBox does the deletion.
    view_->BoxEnded();
}

void CEditorChangeDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        Apply();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void CEditorChangeDlg::focusOutEvent(QFocusEvent* event) {
    // QLineEdit finishes its own focus handling first, as Apply hides the box and schedules its
    // deletion.
    QLineEdit::focusOutEvent(event);
    Apply();
}

// ---- what both panes do alike -------------------------------------------------------------------

EditorScrollPane::EditorScrollPane(EditorPanes& panes, QWidget* parent)
    : QAbstractScrollArea(parent), panes_(panes) {
    setFocusPolicy(Qt::StrongFocus);
}

// The scroll bar clamps the value to its range, so a step past either end stops there. In the
// summary pane a changed value also reaches scrollContentsBy, which moves the claim's summary
// window along.
void EditorScrollPane::ScrollBy(int dy) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void EditorScrollPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint());
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void EditorScrollPane::keyPressEvent(QKeyEvent* event) {
    if (!HandleEditorKey(panes_, event->key())) QAbstractScrollArea::keyPressEvent(event);
}

void EditorScrollPane::focusInEvent(QFocusEvent* event) {
    ShowEditorToolbar();
    QAbstractScrollArea::focusInEvent(event);
}

std::optional<QFont> EditorScrollPane::AskFont() {
    // Calling an empty std::function would throw, so a missing chooser is treated like Cancel.
    if (!panes_.ChooseFont()) return std::nullopt;
    return panes_.ChooseFont()(font());
}

// ---- the claim view
// ------------------------------------------------------------------------------

CEditorView::CEditorView(EditorPanes& panes, QWidget* parent) : EditorScrollPane(panes, parent) {
    // paintEvent fills the whole viewport itself, so a background fill by Qt beforehand would be
    // wasted.
    viewport()->setAutoFillBackground(false);
}

// As a child of CEdChild this view is destroyed by the QWidget base, after the window's own
// members and with them the document are gone. It must therefore not reach for panes_.Doc() here.
CEditorView::~CEditorView() {
    // The destroyed view empties the claim and field panes and keeps its
    // font description.
    if (MainFrameHost* host = Host()) {
        host->SetStatusClaim(0, "");
        host->SetStatusMessage("");
    }
    // The name is set in InitialUpdate, after the profile was read. A view that never got that far
    // still holds a default saved_ and would overwrite the stored font with it.
    if (!objectName().isEmpty())
        WriteFontProfile(Shell().appProfilePath, kEditorFontSection, saved_);
}

void CEditorView::InitialUpdate() {
    saved_ = ReadFontProfile(Shell().appProfilePath, kEditorFontSection);
    // This sets the widget's font, from which AskFont starts the chooser; the page is drawn with
    // doc.font. A height of 0 leaves the widget's font as it was.
    if (saved_.height != 0) setFont(ToQFont(saved_, kDisplayDpi));
    setObjectName("ClaimView");
    setWindowTitle("ClaimView");
    // Record 0 is the blank record: it is neither inverted when painting nor opened for editing,
    // so the view starts with no visible selection.
    selected_ = 0;
    Relayout();
}

void CEditorView::Relayout() {
    const CEditorDoc& doc = panes_.Doc();
    // The metrics are taken even without a claim; the scroll range needs the claim's line width
    // and page length and otherwise stays as it was.
    metrics_ = MetricsOf(ToQFont(doc.font));
    const CClaim* claim = doc.Claim();
    if (claim != nullptr)
        ApplyScrollSizes(*this,
                         ClaimViewScrollSizes(claim->lineWidth, claim->linesPerPage, metrics_));
}

ScrollPosition CEditorView::Scroll() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CEditorView::SetScroll(ScrollPosition p) {
    horizontalScrollBar()->setValue(p.x);
    verticalScrollBar()->setValue(p.y);
}

// Must run while the view is painting. A record without a field draws nothing.
void CEditorView::Invert(QPainter& painter, int32_t record, bool scrollTo) {
    const FormFieldSpec* field = panes_.Doc().GetFieldSpec(record);
    if (field == nullptr) return;
    if (scrollTo) {
        const ScrollPosition to = ScrollToFieldPosition(*field, metrics_, viewport()->width());
        // The page under this painter was drawn at the old scroll position, so another paint is
        // queued to redraw it at the new one. Testing for a change first avoids queuing a paint
        // that has nothing to move.
        if (to != Scroll()) {
            SetScroll(to);
            viewport()->update();
        }
    }
    // Worked out after the possible scroll, as the rectangle depends on the current position.
    // Fields more than 20 pixels above or below the viewport are skipped.
    const EditorRect r = FieldInvertRect(*field, metrics_, Scroll());
    if (r.bottom < -20 || r.top > viewport()->height() + 20) return;
    InvertRect(painter, ToQRect(r));
}

void CEditorView::paintEvent(QPaintEvent*) {
    CEditorDoc& doc = panes_.Doc();
    QPainter painter(viewport());
    const QFont font = ToQFont(doc.font);
    painter.setFont(font);
    painter.fillRect(viewport()->rect(), kBackground);
    // Retaken on each paint, so a changed document font takes effect without a separate call.
    metrics_ = MetricsOf(font);
    const CClaim* claim = doc.Claim();
    if (claim == nullptr) return;
    const int32_t index = claim->currentFileIndex;
    if (MainFrameHost* host = Host();
        host != nullptr && index >= 0 && index < static_cast<int32_t>(claim->claimFiles.size()))
        host->SetStatusClaim(doc.currentPage + 1, claim->claimFiles[static_cast<size_t>(index)]);

    // Before the error's page is painted the view stands where the error's
    // summary line puts it; the field, when found, moves it below.
    if (doc.scrollToHighlight == 1 && doc.errorDisplayState > 0)
        SetScroll({Scroll().x,
                   ErrorFallbackScrollY(claim->GetErrorSummaryLine(doc.currentError), metrics_)});

    // Read after the error scroll above, so that text, outlines and clipping all use the final
    // position.
    const ScrollPosition scroll = Scroll();
    const int32_t pitch = metrics_.Pitch();
    const int32_t ascent = QFontMetrics(font).ascent();
    const int32_t top = scroll.y;
    const int32_t bottom = scroll.y + viewport()->height();
    painter.setPen(Qt::black);
    if (!doc.GetSummaryPath().empty() && pitch > 0) {
        const RowRange rows =
            VisiblePageRows(0, viewport()->height(), scroll.y, claim->linesPerPage, metrics_);
        for (int32_t r = rows.first; r < rows.last; ++r) {
            // Row r is drawn one pitch down, from (r + 1) * pitch to (r + 2) * pitch, with 20
            // pixels of slack. With a pitch of 16, row 2 covers 48 to 64 and is skipped when the
            // view starts below 84 or ends above 28.
            if ((r + 2) * pitch + 20 < top || (r + 1) * pitch - 20 > bottom) continue;
            // Each word is placed from its own column, so differences between real glyph widths
            // and the average width do not add up along the line and push text out of its field.
            for (const LineWord& word : SplitWords(claim->PageLineText(r)))
                painter.drawText(QPoint(word.column * metrics_.charWidth - scroll.x,
                                        (r + 1) * pitch - scroll.y + ascent),
                                 ToQt(word.text));
        }
        const int32_t count = GetClaimFieldCount();
        // The bound is inclusive because record 0 is the blank one. The list also ends at the
        // first missing record.
        for (int32_t i = 0; i <= count; ++i) {
            const FormFieldSpec* field = doc.GetFieldSpec(i);
            if (field == nullptr) break;
            if (field->length <= 0) continue;
            const int32_t y = field->line * pitch;
            if (y + pitch < top || y > bottom) continue;
            const int32_t x0 = field->column * metrics_.charWidth - scroll.x;
            const int32_t y0 = y - scroll.y - 1;
            const int32_t x1 = x0 + field->length * metrics_.charWidth - 1;
            const int32_t y1 = y0 + pitch - 1;
            // Dark top and left edges with white bottom and right edges make the field look
            // sunken.
            painter.setPen(kOutlineDark);
            painter.drawLine(x0, y0, x1, y0);
            painter.drawLine(x0, y0, x0, y1);
            painter.setPen(Qt::white);
            painter.drawLine(x0, y1, x1, y1);
            painter.drawLine(x1, y0, x1, y1);
        }
    }

    // The find dialog's match, scrolled to when the find asks for it.
    if (doc.foundField > 0) Invert(painter, doc.foundField, doc.scrollToHighlight == 1);

    // A positive state shows an error, the three not-found codes show a message, and 0 shows the
    // user's own selection.
    const int32_t state = doc.errorDisplayState;
    if (state > 0) {
        const int32_t record =
            FindErrorFieldRecord(doc, GetClaimFieldCount(), ErrorFieldNumber(doc));
        // With no matching field nothing is inverted, the status panes keep their text, and the
        // view stays where the error's summary line put it.
        if (record > 0) {
            SetPane(1, doc.GetFieldSpec(record)->name);
            SetPane(0, "");
            Invert(painter, record, doc.scrollToHighlight == 1);
        }
    } else if (state == kErrorNotFound || state == kPreviousErrorNotFound ||
               state == kNextErrorNotFound) {
        SetPane(1, "");
        SetPane(0, state == kErrorNotFound           ? "Error not found!"
                   : state == kPreviousErrorNotFound ? "Previous error not found!"
                                                     : "Next error not found!");
    } else if (state == 0) {
        // A selection of -1 is never passed to the document. Record 0 may exist but clears the
        // name pane instead of filling it.
        const FormFieldSpec* field = selected_ >= 0 ? doc.GetFieldSpec(selected_) : nullptr;
        SetPane(1, field != nullptr && selected_ > 0 ? field->name : std::string());
        SetPane(0, "");
        if (field != nullptr && selected_ > 0) Invert(painter, selected_, false);
    }
}

bool CEditorView::viewportEvent(QEvent* event) {
    // A press outside the open box ends it first: its text is applied.
    if (event->type() == QEvent::MouseButtonPress && box_ != nullptr && !box_->Applied()) {
        // Event position and box geometry can be compared directly, since the box is a child of
        // the viewport. This runs before the press reaches mousePressEvent.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!box_->geometry().contains(mouse->position().toPoint())) box_->Apply();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CEditorView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(event);
}

void CEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Works on the field selected by the release of the first click.
    OpenFieldEditor();
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void CEditorView::ClickAt(const QPoint& point) {
    // The open box writes its text back before the selection changes and the page is painted
    // again.
    EndBox();
    CEditorDoc& doc = panes_.Doc();
    selected_ = -1;
    const ScrollPosition scroll = Scroll();
    // From viewport to page coordinates, in which the fields are laid out.
    const int32_t x = point.x() + scroll.x;
    const int32_t y = point.y() + scroll.y;
    if (CClaim* claim = doc.Claim()) {
        // Holds the visible part of the page, not the clicked point: a scroll of (0, 320) in a
        // viewport of 600 by 400 gives 0, 320, 600, 720.
        claim->clickRectangle = {scroll.x, scroll.y, scroll.x + viewport()->width(),
                                 scroll.y + viewport()->height()};
    }
    metrics_ = MetricsOf(ToQFont(doc.font));
    selected_ = HitTestField(doc, GetClaimFieldCount(), x, y, metrics_);
    // Must be reset before the repaint, which would otherwise show the error again instead of the
    // new selection.
    doc.errorDisplayState = 0;
    panes_.RepaintAll();
    OpenFieldEditor();
}

// Does nothing without a claim or a selection, so ClickAt may call it after a click between
// fields.
void CEditorView::OpenFieldEditor() {
    CEditorDoc& doc = panes_.Doc();
    CClaim* claim = doc.Claim();
    if (claim == nullptr || selected_ < 0) return;
    metrics_ = MetricsOf(ToQFont(doc.font));
    const int32_t count = GetClaimFieldCount();
    int32_t record = -1;
    const int32_t number = doc.GetFieldNumber(selected_);
    // Several records can carry the same field number; the first one with the selected record's
    // number is the one edited.
    for (int32_t i = 0; i <= count; ++i) {
        if (doc.GetFieldSpec(i) == nullptr) break;
        if (doc.GetFieldNumber(i) == number) {
            record = i;
            break;
        }
    }
    if (record < 0) return;
    const FormFieldSpec& field = *doc.GetFieldSpec(record);
    // The blank record 0 has no room to type into.
    if (field.length <= 0 || field.line <= 0) return;
    const std::string text = FieldInitialText(*claim, field.line, field.column, field.length);
    const EditBoxPlacement placement =
        PlaceEditBox(field.line, field.column, field.length, metrics_, viewport()->width(),
                     viewport()->height(), Scroll());
    // The box's rectangle was computed together with this scroll position, so both have to be
    // applied.
    SetScroll(placement.scroll);
    EndBox();
    box_ = new CEditorChangeDlg(this, claim, field.line, field.column, field.length);
    box_->setFont(ToQFont(doc.font));
    box_->setGeometry(ToQRect(placement.box));
    box_->setText(ToQt(text));
    // With nothing selected, the first key typed adds to the text instead of replacing it.
    // OtherFocusReason below keeps it so, because QLineEdit selects all its text when focused by
    // tab.
    box_->deselect();
    box_->show();
    box_->setFocus(Qt::OtherFocusReason);
}

void CEditorView::EndBox() {
    if (box_ == nullptr) return;
    CEditorChangeDlg* box = box_;
    // Cleared before Apply, which calls back into BoxEnded; that call then finds no box and does
    // not schedule a second deletion. deleteLater is used because one of the box's own event
    // handlers may still be running.
    box_ = nullptr;
    box->Apply();
    box->deleteLater();
}

// Takes effect when the box ended by itself, through a key or loss of focus.
void CEditorView::BoxEnded() {
    if (box_ != nullptr && box_->Applied()) {
        box_->deleteLater();
        box_ = nullptr;
    }
}

void CEditorView::SetFontCommand() {
    CEditorDoc& doc = panes_.Doc();
    const std::optional<QFont> chosen = AskFont();
    if (chosen) {
        doc.font = ChosenDocumentFont(*chosen);
        // The saved description keeps the height as chosen, while the document's font is capped: a
        // choice of 28 pixels is stored as 28 but drawn at 20.
        saved_ = FromQFont(*chosen, kDisplayDpi);
        if (chosen->pixelSize() > 0) saved_.height = chosen->pixelSize();
    }
    // Also a cancelled choice keeps the description in the profile.
    WriteFontProfile(Shell().appProfilePath, kEditorFontSection, saved_);
    // Makes the paints below scroll back to the highlighted field, whose pixel position changes
    // with the font. It is reset at the end so that ordinary paints leave the user's scroll
    // position alone.
    doc.scrollToHighlight = 1;
    Relayout();
    viewport()->repaint();
    if (CEditorErrorView* summary = panes_.SummaryPane()) {
        summary->Relayout();
        summary->viewport()->repaint();
    }
    doc.scrollToHighlight = 0;
}

// ---- the summary pane
// ------------------------------------------------------------------------------

CEditorErrorView::CEditorErrorView(EditorPanes& panes, QWidget* parent)
    : EditorScrollPane(panes, parent) {}

void CEditorErrorView::InitialUpdate() {
    CEditorDoc& doc = panes_.Doc();
    NavigationFlags& flags = doc.Flags();
    // HandleEditorKey passes these flags to EditorKeyActionFor, so they decide which navigation
    // keys act from the start.
    flags = NavigationFlags{0, 1, 0, 1};
    setObjectName("SummaryView");
    setWindowTitle("SummaryView");
    const CClaim* claim = doc.Claim();
    // Counted here and reused by Relayout and ScrollState. Without a summary path, a claim or a
    // loaded summary the pane has 0 lines.
    lines_ = (!doc.GetSummaryPath().empty() && claim != nullptr && claim->summaryLoaded == 1)
                 ? claim->summaryLineCount
                 : 0;
    Relayout();
}

void CEditorErrorView::Relayout() {
    metrics_ = MetricsOf(ToQFont(panes_.Doc().font));
    ApplyScrollSizes(*this, SummaryScrollSizes(lines_, metrics_));
}

// Built from metrics_, so callers that follow a font change must retake the metrics first, as
// paintEvent and ClickAt do.
SummaryScroll CEditorErrorView::ScrollState() const {
    return {SummaryTotalHeight(metrics_.Pitch(), lines_), viewport()->height(), metrics_.Pitch(),
            lines_};
}

// Painting and clicking both convert the scroll bar's value here, so a click lands on the line
// drawn under it.
int32_t CEditorErrorView::TextOffset() const {
    return SummaryTextOffset(ScrollState(), verticalScrollBar()->value());
}

// Stores the mark without repainting; it shows with the next paint.
void CEditorErrorView::SetSearchMark(int32_t column, int32_t line, int32_t length) {
    markColumn_ = column;
    markLine_ = line;
    markLength_ = length;
}

// Qt calls this when a scroll bar's value changes. The claim's summary window has to follow before
// the pane is drawn again, as the text is taken from it.
void CEditorErrorView::scrollContentsBy(int, int) {
    OnScroll();
    viewport()->update();
}

void CEditorErrorView::OnScroll() {
    CClaim* claim = panes_.Doc().Claim();
    if (claim == nullptr) return;
    ScrollSummaryTo(*claim, ScrollState(), verticalScrollBar()->value());
}

void CEditorErrorView::paintEvent(QPaintEvent*) {
    CEditorDoc& doc = panes_.Doc();
    QPainter painter(viewport());
    const QFont font = ToQFont(doc.font);
    painter.setFont(font);
    painter.fillRect(viewport()->rect(), kBackground);
    metrics_ = MetricsOf(font);
    CClaim* claim = doc.Claim();
    if (claim == nullptr) return;
    const int32_t n = doc.currentError;
    const int32_t s = claim->GetErrorSummaryLine(n);
    // Skipped during the pane's own click, so that the clicked line does not move away from under
    // the mouse.
    if (doc.scrollToHighlight == 1 && !holdScroll_) {
        const SummaryScroll state = ScrollState();
        if (markColumn_ == -1) {
            // Aims three lines above the error's line, so that some text before it stays in view.
            verticalScrollBar()->setValue(SummaryScrollOfLine(state, s - 3));
        } else {
            const int32_t right = (markColumn_ + markLength_) * metrics_.charWidth;
            horizontalScrollBar()->setValue(
                right > viewport()->width()
                    ? (markColumn_ + markLength_ - 5) * metrics_.charWidth - viewport()->width()
                    : 0);
            verticalScrollBar()->setValue(SummaryScrollOfLine(state, markLine_ - 3));
        }
        // Called directly because setValue does not trigger scrollContentsBy when the value stays
        // the same, and the lines drawn below must match the position either way.
        OnScroll();
    }
    const int32_t offset = TextOffset();
    const int32_t x = horizontalScrollBar()->value();
    const int32_t ascent = QFontMetrics(font).ascent();
    painter.setPen(Qt::black);
    for (const SummaryLineToDraw& line :
         SummaryLinesToDraw(*claim, offset, 0, viewport()->height(), metrics_.Pitch()))
        for (const LineWord& word : SplitWords(line.text))
            painter.drawText(QPoint(word.column * metrics_.charWidth - x, line.y + ascent),
                             ToQt(word.text));
    if (auto r = SummaryErrorHighlight(doc, offset, metrics_)) InvertRect(painter, ToQRect(*r));
    if (markColumn_ != -1) {
        // An empty match is still shown, one character wide.
        const int32_t length = markLength_ == 0 ? 1 : markLength_;
        const int32_t p = metrics_.Pitch();
        InvertRect(painter,
                   ToQRect({markColumn_ * metrics_.charWidth - x, (markLine_ + 1) * p - offset,
                            (markColumn_ + length) * metrics_.charWidth - x,
                            (markLine_ + 2) * p - offset}));
    }
}

void CEditorErrorView::ClickAt(const QPoint& point) {
    metrics_ = MetricsOf(ToQFont(panes_.Doc().font));
    const int32_t clickOffset = point.y() + TextOffset();
    // Covers repaints made during the call, such as RepaintAll's. A paint merely queued would run
    // after the flag is cleared.
    holdScroll_ = true;
    panes_.Doc().OnSummaryClick(SummaryClickLine(clickOffset, metrics_.Pitch()));
    holdScroll_ = false;
}

void CEditorErrorView::SetFontCommand() {
    CEditorDoc& doc = panes_.Doc();
    const std::optional<QFont> chosen = AskFont();
    // Cancel leaves the font, the layout and both panes untouched.
    if (!chosen) return;
    doc.font = ChosenDocumentFont(*chosen);
    doc.scrollToHighlight = 1;
    Relayout();
    if (CEditorView* view = panes_.ClaimPane()) {
        view->Relayout();
        view->viewport()->repaint();
    }
    viewport()->repaint();
    doc.scrollToHighlight = 0;
}

// ---- the window
// ------------------------------------------------------------------------------------

CEdChild::CEdChild(std::unique_ptr<CEditorDoc> doc, FontChooser chooseFont, QWidget* parent)
    : QWidget(parent), doc_(std::move(doc)), chooseFont_(std::move(chooseFont)) {
    // Without a chooser from the caller the window uses Qt's own dialog. Capturing this is
    // possible because the function is a member and ends with the window.
    if (!chooseFont_) {
        chooseFont_ = [this](const QFont& from) -> std::optional<QFont> {
            bool ok = false;
            const QFont font =
                QFontDialog::getFont(&ok, from, this, "Font", QFontDialog::MonospacedFonts);
            if (!ok) return std::nullopt;
            return font;
        };
    }
    splitter_ = new QSplitter(Qt::Vertical, this);
    claim_ = new CEditorView(*this, splitter_);
    summary_ = new CEditorErrorView(*this, splitter_);
    splitter_->addWidget(claim_);
    splitter_->addWidget(summary_);
    splitter_->setSizes({200, 50});
    claim_->resize(150, 200);
    summary_->resize(150, 50);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    // Comes after both panes exist, since ClearSelectedField and RepaintAll use them without a
    // null test.
    doc_->SetViews(this);
    // printer_ is declared after doc_ and so destroyed before it; that order must stay, as the
    // printer is built on the document.
    printer_ = std::make_unique<CEditorPrinter>(*doc_, this);
    const std::string& path = doc_->GetSummaryPath();
    // Accepts both kinds of slash: "C:\data/sum.txt" gives the title "Claim Editor: sum.txt". A
    // path without a slash is shown whole.
    const size_t slash = path.find_last_of("\\/");
    setWindowTitle(
        ToQt("Claim Editor: " + (slash == std::string::npos ? path : path.substr(slash + 1))));
    find_ = new CFindDlgView(*this, this);
}

CEdChild::~CEdChild() {
    // Detaches the window first, so that the document cannot call back into panes that are being
    // torn down.
    doc_->SetViews(nullptr);
}

// Focus goes to the claim pane last, when both panes are set up; gaining it also shows the editor
// toolbar.
void CEdChild::InitialUpdate() {
    claim_->InitialUpdate();
    summary_->InitialUpdate();
    claim_->setFocus(Qt::OtherFocusReason);
}

// True on the first call and false from then on.
bool CEdChild::TakeFirstActivation() {
    const bool first = firstActivation_;
    firstActivation_ = false;
    return first;
}

void CEdChild::ClearSelectedField() {
    claim_->ClearSelectedField();
}

// Paints before returning, which callers rely on when they set a flag just for the duration of the
// call.
void CEdChild::RepaintAll() {
    claim_->viewport()->repaint();
    summary_->viewport()->repaint();
}

void CEdChild::Reprocess() {
    // Text still in the edit box is part of what is written back.
    claim_->EndBox();
    // A claim file changed under the editor: the editor stays, no run.
    if (!doc_->PrepareReprocess()) return;
    // The callback may destroy this window, so nothing after it may use a member.
    if (closeWindow_) closeWindow_();
    if (MainFrameHost* host = Host()) host->RunProcess(1);
}

// True means the command is known here, not that it succeeded; false lets the caller try
// elsewhere.
bool CEdChild::Command(int command) {
    CEditorDoc& doc = *doc_;
    // Decides which pane's Set Font runs. Focus anywhere else, including in the edit box, counts
    // as the claim pane.
    const bool fromSummary = summary_->hasFocus();
    switch (command) {
    case kCmdPreviousClaim:
        doc.OnPreviousClaim();
        return true;
    case kCmdNextClaim:
        doc.OnNextClaim();
        return true;
    case kCmdPreviousError:
        doc.OnGoToPreviousError();
        return true;
    case kCmdNextError:
        doc.OnGoToNextError();
        return true;
    case kCmdSetEditorFont:
        if (fromSummary)
            summary_->SetFontCommand();
        else
            claim_->SetFontCommand();
        return true;
    case kCmdReprocess:
        Reprocess();
        return true;
    case kCmdSaveClaims:
        doc.OnSaveClaims();
        return true;
    case kCmdFind:
        doc.OnFind();
        find_->ShowModeless();
        return true;
    case kCmdPrintSetup:
        printer_->PrintSetup();
        return true;
    case kCmdPrint:
        printer_->Print(PrintMode::Print);
        return true;
    case kCmdPrintDirect:
        printer_->Print(PrintMode::Direct);
        return true;
    case kCmdPrintPreview:
        printer_->Print(PrintMode::Preview);
        return true;
    default:
        return false;
    }
}

} // namespace corvix::app
